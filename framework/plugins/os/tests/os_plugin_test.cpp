/*
 * Checks the os plugin in two ways: through its commands on a fake context, and by feeding literal
 * strings to the os_facts functions. Values that depend on the host are tested just for being
 * non-empty, while the literal cases pin the exact mappings. A last test compares the command
 * table with the manifest.
 */
#include "framework/plugins/os_plugin.hpp"
#include "framework/plugins/testing/fakes.hpp"
#include "framework/plugins/testing/manifest.hpp"

#include <gtest/gtest.h>

namespace framework::plugins {
namespace {

using testing::call;

TEST(OsPluginTest, ReportsLinuxFacts) {
    testing::FakeContext context;
    OsPlugin plugin;
    ASSERT_TRUE(plugin.initialize(context).has_value());
    EXPECT_EQ(call(plugin, "platform")->answer().value, "linux");
    EXPECT_EQ(call(plugin, "os_type")->answer().value, "linux");
    EXPECT_EQ(call(plugin, "family")->answer().value, "unix");
    EXPECT_EQ(call(plugin, "exe_extension")->answer().value, "");
    EXPECT_FALSE(call(plugin, "version")->answer().value.get<std::string>().empty());
    EXPECT_FALSE(call(plugin, "arch")->answer().value.get<std::string>().empty());
}

TEST(OsPluginTest, ArchitectureVersionAndLocaleFromTheirSources) {
    const std::pair<const char*, const char*> machines[] = {{"x86_64", "x86_64"},
                                                            {"i686", "x86"},
                                                            {"aarch64", "aarch64"},
                                                            {"armv7l", "arm"},
                                                            {"riscv64", "riscv64"}};
    for (auto [machine, expected] : machines)
        EXPECT_EQ(os_facts::architecture(machine), expected);

    EXPECT_EQ(os_facts::release_version("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"), "12");
    // Without a VERSION_ID line there is no version, which is what sends the plugin on to its next
    // source.
    EXPECT_EQ(os_facts::release_version("ID=arch\n"), std::nullopt);

    EXPECT_EQ(os_facts::locale_tag(nullptr, nullptr, "de_AT.UTF-8"), "de-AT");
    // LC_ALL wins over the other two, and the cut falls at the dot, so both the encoding and the
    // modifier go.
    EXPECT_EQ(os_facts::locale_tag("en_GB.UTF-8@euro", "fr_FR", "de_DE"), "en-GB");
    // An empty LC_ALL counts as unset, and the search stops at LC_MESSAGES before it sees LANG=C.
    EXPECT_EQ(os_facts::locale_tag("", "pt_BR", "C"), "pt-BR");
    EXPECT_EQ(os_facts::locale_tag(nullptr, nullptr, "C.UTF-8"), std::nullopt);
    EXPECT_EQ(os_facts::locale_tag(nullptr, nullptr, nullptr), std::nullopt);
}

TEST(OsPluginCommands, TableNamesExactlyTheManifestsCommands) {
    OsPlugin plugin;
    EXPECT_EQ(plugin.commands().names(), testing::manifest_commands());
}

} // namespace
} // namespace framework::plugins
