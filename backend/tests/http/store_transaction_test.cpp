#include "store/database.hpp"
#include "util/utf8.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

using namespace lumvo::backend;

namespace {

class TransactionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("lumvo-transaction-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        auto db = Database::open((m_dir / "store.sqlite").string());
        ASSERT_TRUE(db.has_value()) << db.error().message;
        m_db.emplace(std::move(db).value());
        ASSERT_TRUE(m_db->exec_script("CREATE TABLE notes (text TEXT NOT NULL)").has_value());
    }
    void TearDown() override {
        m_db.reset();
        std::filesystem::remove_all(m_dir);
    }

    // What another connection sees: only committed rows.
    std::int64_t committed_rows() {
        auto other = Database::open((m_dir / "store.sqlite").string());
        if (!other.has_value())
            return -1;
        auto count = other.value().prepare("SELECT count(*) FROM notes");
        if (!count.has_value())
            return -1;
        auto row = count.value().step();
        return row.has_value() && row.value() ? count.value().integer(0) : -1;
    }

    std::filesystem::path m_dir;
    std::optional<Database> m_db;
};

TEST_F(TransactionTest, AThrowingWorkRollsBackAndLeavesTheConnectionUsable) {
    EXPECT_THROW(m_db->transaction([&]() -> lumvo::Result<void> {
        EXPECT_TRUE(
            m_db->run("INSERT INTO notes (text) VALUES (?)", {std::string("lost")}).has_value());
        throw std::runtime_error("failed half way");
    }),
                 std::runtime_error);

    // Had the transaction stayed open, BEGIN would fail here and the plain write below would
    // never be committed.
    auto next = m_db->transaction([&]() -> lumvo::Result<void> {
        return m_db->run("INSERT INTO notes (text) VALUES (?)", {std::string("kept")});
    });
    EXPECT_TRUE(next.has_value()) << next.error().message;
    EXPECT_TRUE(
        m_db->run("INSERT INTO notes (text) VALUES (?)", {std::string("plain")}).has_value());
    EXPECT_EQ(committed_rows(), 2);
}

TEST_F(TransactionTest, AnErrorRollsBackAndASuccessCommits) {
    auto failed = m_db->transaction([&]() -> lumvo::Result<void> {
        EXPECT_TRUE(
            m_db->run("INSERT INTO notes (text) VALUES (?)", {std::string("lost")}).has_value());
        return m_db->run("INSERT INTO notes (text) VALUES (?)", {Null{}}); // NOT NULL
    });
    EXPECT_FALSE(failed.has_value());
    EXPECT_EQ(committed_rows(), 0);
    auto stored = m_db->transaction([&]() -> lumvo::Result<void> {
        return m_db->run("INSERT INTO notes (text) VALUES (?)", {std::string("kept")});
    });
    EXPECT_TRUE(stored.has_value());
    EXPECT_EQ(committed_rows(), 1);
}

TEST(Utf8, TellsWellFormedTextFromTheRest) {
    struct Case {
        std::string_view text;
        bool valid;
    };
    for (auto [text, valid] : {
             Case{"", true}, Case{"plain@example.test", true},
             Case{"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80", true}, // é € 😀
             Case{"\xEF\xBF\xBF", true},                               // U+FFFF
             Case{"\xF4\x8F\xBF\xBF", true},                           // U+10FFFF
             Case{"a\xFF@example.test", false},                        // never a lead byte
             Case{"\xC0\xAF", false},                                  // overlong "/"
             Case{"\xE0\x80\xAF", false},                              // overlong, 3 bytes
             Case{"\xED\xA0\x80", false},                              // surrogate
             Case{"\xF4\x90\x80\x80", false},                          // above U+10FFFF
             Case{"\xE2\x82", false},                                  // cut short
             Case{"\xE2\x28\xA1", false},                              // bad continuation
         })
        EXPECT_EQ(is_valid_utf8(text), valid) << testing::PrintToString(std::string(text));
}

} // namespace
