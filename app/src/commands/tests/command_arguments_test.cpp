/*
 * Checks how commands refuse arguments they cannot read and pass over those they do not use. Two
 * of the tests send calls through call_command, which dispatches on a ThreadRuntime and waits for
 * the first recorded answer, while recording services keep what was done to the clipboard,
 * notifier and launcher. Another calls describe_json_value directly and needs no runtime. Where
 * recorders are read, the runtime is joined first, so that no command thread is still at work.
 */
#include "command_test_support.hpp"
#include "commands/command_arguments.hpp"

#include <gtest/gtest.h>

namespace lumvo::testing {
namespace {

using nlohmann::json;

// One call together with the full text it must be rejected with.
struct ArgumentCase {
    const char* command;
    // Sent as given, including values that are no object; null stands here when the call carries
    // bytes instead of arguments.
    json args;
    // Left empty for a call that carries no binary body.
    framework::Bytes body;
    const char* rejection;
};

// Every call here fails while its arguments are read, so no service may be touched.
TEST(CommandArguments, RejectsTheFirstUnreadableArgumentWithItsExactText) {
    // Must not be empty, or the call would look like one without a body. The values themselves do
    // not matter, since the first key read is a string and is refused.
    const framework::Bytes some_bytes{1, 2, 3};
    // Inside an object, a brace list such as {-1} builds a JSON array, so the refusal concerns the
    // element and says "expected u8", not "expected a sequence". The save_file row with a null
    // fileName and a string as content shows that reading stops at the first failure: only
    // fileName is named. The numbers go through json::parse to fix their kind: "1e3" becomes a
    // floating point value shown as 1000.0, and the two long integers are the largest unsigned and
    // the smallest signed 64-bit values, the latter having no direct C++ literal.
    const ArgumentCase cases[] = {
        {"copy_to_clipboard",
         json::object(),
         {},
         "invalid args `text` for command `copy_to_clipboard`: command copy_to_clipboard "
         "missing required key text"},
        {"open_file",
         {{"path", 5}},
         {},
         "invalid args `path` for command `open_file`: invalid type: integer `5`, expected a "
         "string"},
        {"copy_to_clipboard",
         {{"text", nullptr}},
         {},
         "invalid args `text` for command `copy_to_clipboard`: invalid type: null, expected a "
         "string"},
        {"save_file",
         json::object(),
         {},
         "invalid args `fileName` for command `save_file`: command save_file missing required "
         "key fileName"},
        {"save_file",
         {{"fileName", "a.txt"}},
         {},
         "invalid args `content` for command `save_file`: command save_file missing required "
         "key content"},
        {"save_file",
         {{"fileName", "a.txt"}, {"content", "abc"}},
         {},
         "invalid args `content` for command `save_file`: invalid type: string \"abc\", "
         "expected a sequence"},
        {"save_file",
         {{"fileName", "a.txt"}, {"content", {1, 256}}},
         {},
         "invalid args `content` for command `save_file`: invalid value: integer `256`, "
         "expected u8"},
        {"save_file",
         {{"fileName", "a.txt"}, {"content", {-1}}},
         {},
         "invalid args `content` for command `save_file`: invalid value: integer `-1`, "
         "expected u8"},
        {"save_file",
         {{"fileName", "a.txt"}, {"content", {1.5}}},
         {},
         "invalid args `content` for command `save_file`: invalid type: floating point `1.5`, "
         "expected u8"},
        {"save_file",
         {{"fileName", "a.txt"}, {"content", {"7"}}},
         {},
         "invalid args `content` for command `save_file`: invalid type: string \"7\", expected "
         "u8"},
        {"save_file",
         {{"fileName", "a.txt"}, {"content", {nullptr}}},
         {},
         "invalid args `content` for command `save_file`: invalid type: null, expected u8"},
        {"save_file",
         {{"fileName", nullptr}, {"content", "not read"}},
         {},
         "invalid args `fileName` for command `save_file`: invalid type: null, expected a "
         "string"},
        {"save_file",
         {{"fileName", 7}},
         {},
         "invalid args `fileName` for command `save_file`: invalid type: integer `7`, expected a "
         "string"},
        {"show_notification",
         json::object(),
         {},
         "invalid args `title` for command `show_notification`: command show_notification "
         "missing required key title"},
        {"show_notification",
         {{"title", "Lumvo"}},
         {},
         "invalid args `body` for command `show_notification`: command show_notification "
         "missing required key body"},
        {"show_notification",
         {{"title", true}, {"body", "b"}},
         {},
         "invalid args `title` for command `show_notification`: invalid type: boolean `true`, "
         "expected a string"},
        {"show_notification",
         {{"title", json::array()}, {"body", "b"}},
         {},
         "invalid args `title` for command `show_notification`: invalid type: sequence, "
         "expected a string"},
        {"show_notification",
         {{"title", "t"}, {"body", json::object()}},
         {},
         "invalid args `body` for command `show_notification`: invalid type: map, expected a "
         "string"},
        {"generate_qr_code",
         {{"data", json::parse("1e3")}},
         {},
         "invalid args `data` for command `generate_qr_code`: invalid type: floating point "
         "`1000.0`, expected a string"},
        {"generate_qr_code",
         {{"data", json::parse("-0.25")}},
         {},
         "invalid args `data` for command `generate_qr_code`: invalid type: floating point "
         "`-0.25`, expected a string"},
        {"generate_qr_code",
         {{"data", json::parse("18446744073709551615")}},
         {},
         "invalid args `data` for command `generate_qr_code`: invalid type: integer "
         "`18446744073709551615`, expected a string"},
        {"generate_qr_code",
         {{"data", json::parse("-9223372036854775808")}},
         {},
         "invalid args `data` for command `generate_qr_code`: invalid type: integer "
         "`-9223372036854775808`, expected a string"},
        // Arguments that are no object have no keys at all.
        {"open_file",
         json::array({"/tmp/x"}),
         {},
         "invalid args `path` for command `open_file`: command open_file missing required key "
         "path"},
        {"open_file",
         nullptr,
         {},
         "invalid args `path` for command `open_file`: command open_file missing required key "
         "path"},
        {"generate_qr_code",
         "data",
         {},
         "invalid args `data` for command `generate_qr_code`: command generate_qr_code missing "
         "required key data"},
        // A byte buffer in place of the argument object.
        {"copy_to_clipboard", nullptr, some_bytes,
         "invalid args `text` for command `copy_to_clipboard`: command copy_to_clipboard "
         "expected a value for key text but the IPC call used a bytes payload"},
        {"save_file", nullptr, some_bytes,
         "invalid args `fileName` for command `save_file`: command save_file expected a value "
         "for key fileName but the IPC call used a bytes payload"},
        {"open_file", nullptr, some_bytes,
         "invalid args `path` for command `open_file`: command open_file expected a value for "
         "key path but the IPC call used a bytes payload"},
        {"show_notification", nullptr, some_bytes,
         "invalid args `title` for command `show_notification`: command show_notification "
         "expected a value for key title but the IPC call used a bytes payload"},
        {"generate_qr_code", nullptr, some_bytes,
         "invalid args `data` for command `generate_qr_code`: command generate_qr_code expected "
         "a value for key data but the IPC call used a bytes payload"},
    };
    // Declared before the environment, which keeps only a reference to it.
    ThreadRuntime runtime;
    RecordedServices recorded;
    // A known text, so that a copy_to_clipboard call that wrote despite its bad argument would
    // show up at the end.
    recorded.clipboard->set_text("before");
    const CommandEnvironment environment{runtime, recorded.services()};
    for (const auto& c : cases) {
        // Names the row in a failure message, since the rows share the same assertions.
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        // A command the dispatcher does not take comes back as "declined" and a lost answer as "no
        // answer". Both are unresolved too, so it is the comparison of the text that tells them
        // from a real rejection.
        const Answer answer = call_command(environment, c.command, c.args, c.body);
        EXPECT_FALSE(answer.resolved);
        EXPECT_EQ(answer.value, c.rejection);
    }
    // An answer can arrive while its command's thread is still finishing. Joining waits for that,
    // so the checks below also see anything a command did after rejecting.
    runtime.join();
    EXPECT_EQ(recorded.clipboard->text(), "before");
    EXPECT_TRUE(recorded.notifier->shown().empty());
    EXPECT_TRUE(recorded.launcher->opened().empty());
}

// Quotes, backslashes and control characters must come out escaped, while printable characters
// beyond ASCII stay as they are.
TEST(CommandArguments, DescribesStringsWithEscapes) {
    const struct {
        json value;
        const char* description;
    } cases[] = {
        {"plain", R"(string "plain")"},
        {"a\"b\\c", R"(string "a\"b\\c")"},
        {"line\nfeed\ttab\rreturn", R"(string "line\nfeed\ttab\rreturn")"},
        {std::string("nul\0esc\x1b del\x7f", 13), R"(string "nul\0esc\u{1b} del\u{7f}")"},
        {"c1\xC2\x85 é €", "string \"c1\\u{85} é €\""},
        {"", R"(string "")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe_json_value(c.value), c.description);
    }
}

// Extra members, wrong types under names the command does not read, and arguments that are no
// object at all must not make a call fail.
TEST(CommandArguments, IgnoresMembersACommandDoesNotRead) {
    ThreadRuntime runtime;
    RecordedServices recorded;
    // The outer spaces and the line break show that the text comes back untrimmed.
    recorded.clipboard->set_text(" two\nlines ");
    const CommandEnvironment environment{runtime, recorded.services()};

    // In the second value "text" is a number, which copy_to_clipboard would refuse; read_clipboard
    // never looks at it.
    for (const json& args : {json::object(), json{{"text", 5}, {"app", "other"}}, json(nullptr),
                             json(42), json::array({1, 2})}) {
        const Answer answer = call_command(environment, "read_clipboard", args);
        EXPECT_TRUE(answer.resolved) << args.dump();
        EXPECT_EQ(answer.value, " two\nlines ");
    }
    // Here one member is needed and two are not: path must still be found beside them.
    const Answer opened =
        call_command(environment, "open_file", {{"path", "/tmp/a"}, {"app", 1}, {"extra", {1, 2}}});
    EXPECT_TRUE(opened.resolved);
    runtime.join();
    // Comparing the whole list also proves that the launcher was called exactly once, with the
    // path unchanged.
    EXPECT_EQ(recorded.launcher->opened(), std::vector<std::string>{"/tmp/a"});
}

} // namespace
} // namespace lumvo::testing
