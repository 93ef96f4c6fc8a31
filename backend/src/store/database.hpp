#pragma once

#include <cstdint>
#include <lumvo_server/result.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace lumvo::backend {

struct Null {};
// A value bound to a statement parameter. Every value that comes from a request reaches
// SQLite this way, never as SQL text.
using SqlValue = std::variant<Null, std::int64_t, double, std::string, std::vector<unsigned char>>;

class Statement;

namespace detail {
struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const;
};
// A compiled statement kept by its connection for the next request with the same SQL.
struct CachedStatement {
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> stmt;
    bool in_use = false;
};
// Hands a cached statement back: reset (ending its read) and unbound, ready for reuse.
struct CachedStatementReturn {
    void operator()(CachedStatement* cached) const;
};
struct SqlHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view sql) const {
        return std::hash<std::string_view>{}(sql);
    }
};
} // namespace detail

// One SQLite connection, used by one thread at a time (the hub's writer lock or a reader
// lease sees to that).
class Database {
  public:
    static lumvo::Result<Database> open(const std::string& path);
    // A connection that only reads (PRAGMA query_only), for reads beside the writer: in
    // WAL mode each reader sees the last committed state without waiting for the writer.
    static lumvo::Result<Database> open_reader(const std::string& path);

    Database(Database&&) noexcept = default;
    Database& operator=(Database&&) noexcept = default;
    ~Database();

    // Runs SQL text written by us (schema files, pragmas); never request data.
    lumvo::Result<void> exec_script(std::string_view sql);
    // Compiles `sql` once per connection and reuses it while it is not in use elsewhere.
    lumvo::Result<Statement> prepare(std::string_view sql);
    // Prepares, binds in order and runs to the end a statement that returns no rows: for
    // writes, whose every failure (constraint, trigger, full disk, commit) comes back here.
    lumvo::Result<void> run(std::string_view sql, std::initializer_list<SqlValue> values);
    // Applies the schema files whose version is above the stored user_version.
    lumvo::Result<void> migrate();
    std::int64_t changes() const;

    // Runs `work` (which answers a lumvo::Result) between BEGIN IMMEDIATE and COMMIT.
    // An error from `work` or from the commit rolls every change back, so rows that belong
    // together are stored together or not at all. A successful answer that refuses the
    // request is still committed: refusals may have written on purpose. An exception from
    // `work` rolls back too before it goes on: a transaction left open would swallow every
    // later write of the connection and refuse every later transaction.
    template <typename Work> auto transaction(Work&& work) -> decltype(work()) {
        LUMVO_TRY_VOID(exec_script("BEGIN IMMEDIATE"));
        OpenTransaction open{*this};
        auto outcome = work();
        if (!outcome.has_value())
            return outcome;
        LUMVO_TRY_VOID(exec_script("COMMIT"));
        open.finished = true;
        return outcome;
    }

  private:
    // Rolls back on every way out of `transaction` but a successful commit.
    struct OpenTransaction {
        Database& db;
        bool finished = false;
        explicit OpenTransaction(Database& database) : db(database) {}
        OpenTransaction(const OpenTransaction&) = delete;
        OpenTransaction& operator=(const OpenTransaction&) = delete;
        ~OpenTransaction() {
            if (!finished)
                db.roll_back();
        }
    };
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    explicit Database(sqlite3* db) : m_db(db) {}
    static lumvo::Result<Database> open_with(const std::string& path, int flags,
                                             std::string_view pragmas);
    // Ends the open transaction. SQLite may have rolled it back by itself already, so an
    // error here ("no transaction is active") says nothing new.
    void roll_back();
    std::unique_ptr<sqlite3, Closer> m_db;
    // Declared after m_db so the statements are finalized before the connection closes.
    // Bounded: the REST service builds SQL from the query, and its shapes are many.
    std::unordered_map<std::string, detail::CachedStatement, detail::SqlHash, std::equal_to<>>
        m_statements;
};

class Statement {
  public:
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;

    // Binds in order, starting at parameter 1.
    Statement& bind(std::initializer_list<SqlValue> values);
    Statement& bind_at(int index, const SqlValue& value);
    // Steps once: true when a row is available.
    lumvo::Result<bool> step();
    // Steps to the end; for statements that return no rows.
    lumvo::Result<void> run();

    bool is_null(int column) const;
    std::string text(int column) const;
    // The text without a copy; valid until the next step, reset or type conversion.
    std::string_view text_view(int column) const;
    std::optional<std::string> optional_text(int column) const;
    std::int64_t integer(int column) const;
    std::vector<unsigned char> blob(int column) const;
    int column_count() const;
    std::string column_name(int column) const;
    // SQLITE_INTEGER, SQLITE_TEXT, ... of the current row's value.
    int column_type(int column) const;

  private:
    friend class Database;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt), m_owned(stmt) {}
    Statement(sqlite3* db, detail::CachedStatement& cached)
        : m_db(db), m_stmt(cached.stmt.get()), m_cached(&cached) {}
    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    // Exactly one of the two is set: a statement of its own, or one borrowed from the cache.
    std::unique_ptr<sqlite3_stmt, detail::StatementFinalizer> m_owned;
    std::unique_ptr<detail::CachedStatement, detail::CachedStatementReturn> m_cached;
    std::string m_bind_error;
};

} // namespace lumvo::backend
