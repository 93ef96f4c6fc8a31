/*
 * Checks how device information is worded: two helpers turn a reported version and host name into
 * text, then the whole command is called by name. The helper tests are tables of input and
 * expected output, so a new case is a new row. The command test supplies a fixed host, which keeps
 * the expected JSON independent of the machine that runs it.
 */
#include "command_test_support.hpp"
#include "commands/device_info.hpp"

#include <gtest/gtest.h>

namespace lumvo::testing {
namespace {

using nlohmann::json;

TEST(DeviceInfo, VersionBecomesThreeNumbersOrStaysAsItIs) {
    const struct {
        std::optional<std::string> reported;
        const char* shown;
    } cases[] = {
        {"14.5", "14.5.0"},
        {"15.0.1", "15.0.1"},
        {"10.09", "10.9.0"},
        {"14", "14.0.0"},
        {"14.5.", "14.5.0"},
        {"  14.5 \n", "14.5.0"},
        {" 15.0.1", "15.0.1"},
        {"+3.+4", "3.4.0"},
        {"12", "12.0.0"},
        {"22.04", "22.4.0"},
        {"14.5b", "14.5b"},
        {"1.2.3.4", "1.2.3.4"},
        {"14..5", "14..5"},
        {"14.5..", "14.5.."},
        {".", "."},
        {"18446744073709551616", "18446744073709551616"},
        {"18446744073709551615", "18446744073709551615.0.0"},
        {"-1", "-1"},
        {"++1", "++1"},
        {"bookworm/sid", "bookworm/sid"},
        {"  ", "  "},
        {"", "Unknown"},
        {std::nullopt, "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os_version_text(c.reported), c.shown) << c.reported.value_or("(none)");
    }
}

// A lone \xE9 and the overlong pair \xC0\xAF are not UTF-8, so they give the fallback name. An
// empty host name is valid text and stays empty.
TEST(DeviceInfo, NameIsTheHostNameWhenItIsUtf8) {
    const struct {
        std::optional<std::string> host;
        const char* name;
    } cases[] = {
        {"Work-Laptop.Example.ORG", "Work-Laptop.Example.ORG"},
        {"", ""},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"caf\xE9", "Mac"},
        {"bad\xC0\xAF", "Mac"},
        {std::nullopt, "Mac"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(device_name(c.host), c.name);
    }
}

TEST(DeviceInfo, CommandAnswersTheSameObjectWhateverTheCallCarries) {
    ThreadRuntime runtime;
    RecordedServices recorded;
    recorded.host_info =
        std::make_shared<framework::platform::headless::FixedHostInfo>("Desk.Local", "linux", "12");
    const CommandEnvironment environment{runtime, recorded.services()};
    const std::string expected = R"({"name":"Desk.Local","platform":"linux","version":"12.0.0"})";

    for (const json& args : {json::object(), json(nullptr), json(5), json("x"), json::array({1}),
                             json{{"name", "other"}}}) {
        const Answer answer = call_command(environment, "get_device_info", args);
        EXPECT_TRUE(answer.resolved);
        EXPECT_EQ(answer.value.dump(), expected) << args.dump();
    }
    const Answer with_bytes =
        call_command(environment, "get_device_info", nullptr, framework::Bytes{1, 2});
    EXPECT_TRUE(with_bytes.resolved);
    EXPECT_EQ(with_bytes.value.dump(), expected);
}

} // namespace
} // namespace lumvo::testing
