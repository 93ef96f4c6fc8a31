/*
 * Compares the compiled-in access table with an expected listing kept in a text file, then checks
 * its counts and key order separately. listing_of() turns the table into lines and
 * expected_listing() reads the file, so a mismatch shows up as two readable lines. The order of
 * the lines is part of the comparison: allowed, denied, command scopes, global scopes, and last
 * the application-commands flag.
 */
#include "lumvo/resolved_access_table.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The comma goes in only once there is text before it: "main" and "send" give "main,send", and no
// labels give an empty string.
std::string join(std::span<const std::string_view> labels) {
    std::string out;
    for (auto label : labels) {
        out += (out.empty() ? "" : ",") + std::string(label);
    }
    return out;
}

// The compiled-in table, one line per entry, in the listing's format.
std::vector<std::string> listing_of(const framework::AccessTableData& table) {
    std::vector<std::string> lines;
    auto commands = [&](std::string_view kind, std::span<const framework::AccessCommandData> list) {
        for (const auto& command : list) {
            // One line per entry, not per command, so a command with two entries appears twice
            // under the same key.
            for (const auto& entry : command.entries) {
                auto context = entry.context == framework::AccessContext::local
                                   ? std::string("local")
                                   : "remote:" + std::string(entry.remote_url);
                lines.push_back(std::string(kind) + " " + std::string(command.key) + " " + context +
                                " windows=" + join(entry.windows) + " webviews=" +
                                join(entry.webviews) + " scope=" + std::to_string(entry.scope_id));
            }
        }
    };
    // Allowed values come before denied ones, and a record with neither adds no line.
    auto scope = [&](const std::string& prefix, const framework::ScopeRecordData& record) {
        for (auto value : record.allow) {
            lines.push_back(prefix + " allow " + std::string(value));
        }
        for (auto value : record.deny) {
            lines.push_back(prefix + " deny " + std::string(value));
        }
    };
    commands("allowed", table.allowed);
    commands("denied", table.denied);
    for (const auto& command_scope : table.command_scopes) {
        scope("command-scope " + std::to_string(command_scope.id), command_scope.scope);
    }
    for (const auto& global : table.global_scopes) {
        scope("global-scope " + std::string(global.manifest_key), global.scope);
    }
    lines.push_back(std::string("application-commands ") +
                    (table.application_commands ? "true" : "false"));
    return lines;
}

std::vector<std::string> expected_listing() {
    std::ifstream file(LUMVO_EXPECTED_ACCESS_TABLE);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        // Blank lines and lines starting with '#' are skipped. A file that cannot be opened gives
        // an empty list, which the test below rejects.
        if (!line.empty() && !line.starts_with('#')) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(ResolvedAccessTable, EqualsTheExpectedListing) {
    auto expected = expected_listing();
    ASSERT_FALSE(expected.empty()) << "cannot read " << LUMVO_EXPECTED_ACCESS_TABLE;
    auto actual = listing_of(lumvo::resolved_access_table());
    // Stops at the first difference, since one extra line would make each later pair differ too.
    // The reported number counts only the lines kept, so comments in the file shift it.
    for (std::size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
        ASSERT_EQ(actual[i], expected[i])
            << "first difference at line " << i + 1 << " of the listing";
    }
    // Catches the case where one listing is just the beginning of the other, which the loop cannot
    // see.
    EXPECT_EQ(actual.size(), expected.size());
}

TEST(ResolvedAccessTable, HasTheExpectedShape) {
    const auto& table = lumvo::resolved_access_table();
    std::size_t entries = 0;
    std::size_t doubled = 0;
    for (std::size_t i = 0; i < table.allowed.size(); ++i) {
        entries += table.allowed[i].entries.size();
        // Counts commands with exactly two entries. The totals below fit together as 158 single
        // and 15 double commands: 158 + 30 = 188 entries for 173 keys.
        doubled += table.allowed[i].entries.size() == 2 ? 1 : 0;
        if (i > 0) {
            // Strictly less, so a repeated key fails as well as a misplaced one.
            EXPECT_LT(table.allowed[i - 1].key, table.allowed[i].key) << "keys out of byte order";
        }
    }
    EXPECT_EQ(table.allowed.size(), 173u);
    EXPECT_EQ(entries, 188u);
    EXPECT_EQ(doubled, 15u);
    EXPECT_TRUE(table.denied.empty());
    EXPECT_EQ(table.command_scopes.size(), 1u);
    EXPECT_EQ(table.global_scopes.size(), 2u);
}

} // namespace
