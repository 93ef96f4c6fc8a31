#pragma once

#include <string>
#include <utility>
#include <variant>

// The server side's own value-or-error type. lumvo-backend and lumvo-phone share no code
// with the desktop, so this is theirs, not the framework's.
namespace lumvo {

// A failure as a human-readable text, which is what a command line or a log line shows.
struct Error {
    std::string message;
};

inline Error make_error(std::string message) {
    return Error{std::move(message)};
}

// A value or an Error. No implicit bool conversion: callers ask `has_value()` so that a
// forgotten check reads as such.
template <typename T> class [[nodiscard]] Result {
  public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return m_state.index() == 0; }
    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const Error& error() const { return std::get<1>(m_state); }

  private:
    std::variant<T, Error> m_state;
};

template <> class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_failed(true) {}

    bool has_value() const { return !m_failed; }
    const Error& error() const { return m_error; }

  private:
    Error m_error;
    bool m_failed = false;
};

inline Result<void> ok() {
    return {};
}

// Propagating an error inside a function that returns a Result (or an Error):
//
//     LUMVO_TRY(row, database.read_row(id)); // declares `row`, the value
//     LUMVO_TRY_VOID(database.write(row));   // a Result<void>, or a value not needed
//
// LUMVO_TRY declares `<name>_result` and `<name>` in the enclosing scope, so it stands as a
// statement of its own, never as the body of an unbraced `if`. Plain macros rather than
// statement expressions, which -Wpedantic refuses.
#define LUMVO_TRY(variable, expression)                                                            \
    auto variable##_result = (expression);                                                         \
    if (!variable##_result.has_value())                                                            \
        return variable##_result.error();                                                          \
    auto variable = std::move(variable##_result).value()

#define LUMVO_TRY_VOID(expression)                                                                 \
    do {                                                                                           \
        auto lumvo_try_result = (expression);                                                      \
        if (!lumvo_try_result.has_value())                                                         \
            return lumvo_try_result.error();                                                       \
    } while (false)

} // namespace lumvo
