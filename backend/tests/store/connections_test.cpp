/*
 * Exercises a Hub's database access against a real store in a temporary directory, through its
 * reader, direct and transactional calls. The fixture builds a hub with one table, items, whose
 * unique name column lets a test provoke a failing insert. Tests write through with_db or
 * with_transaction and mostly check the outcome through count_on_reader, which goes through
 * with_reader. The hub must exist before any of these calls and is destroyed before its directory
 * is removed.
 */
#include "hub.hpp"
#include "util/crypto.hpp"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace lumvo::backend;

namespace {

// Folds a failed step into "no row", so a loop driven by this ends early on an error and the
// failure shows up only as missing results.
bool has_row(Statement& stmt) {
    auto row = stmt.step();
    return row.has_value() && row.value();
}

class StoreConnections : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(crypto::init_crypto());
        // The random suffix gives each test its own directory, so tests running at the same time
        // do not share a store.
        m_dir =
            std::filesystem::temp_directory_path() / ("lumvo-store-test-" + crypto::random_hex(8));
        Config config;
        config.data_dir = m_dir.string();
        config.jwt_secret = std::string(32, 's');
        config.admin_token = "admin";
        auto hub = Hub::create(config);
        ASSERT_TRUE(hub.has_value()) << hub.error().message;
        m_hub = std::move(hub.value());
        auto made = m_hub->with_db([](Database& db) {
            return db.exec_script("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT UNIQUE)");
        });
        ASSERT_TRUE(made.has_value()) << made.error().message;
    }
    void TearDown() override {
        m_hub.reset();
        std::filesystem::remove_all(m_dir);
    }

    // Returns the error of whichever step failed, prepare or step, so callers can tell a failed
    // read from a count of zero.
    lumvo::Result<std::int64_t> count_on_reader() {
        return m_hub->with_reader([](Database& db) -> lumvo::Result<std::int64_t> {
            auto stmt = db.prepare("SELECT count(*) FROM items");
            if (!stmt.has_value())
                return stmt.error();
            auto row = stmt.value().step();
            if (!row.has_value())
                return row.error();
            return stmt.value().integer(0);
        });
    }

    std::filesystem::path m_dir;
    std::unique_ptr<Hub> m_hub;
};

// Writers add rows two at a time in one transaction while readers count on their own
// connections: every read must succeed, see whole transactions only (an even count) and
// never go back; once the writers are done every reader sees every row.
TEST_F(StoreConnections, ReadersBesideTheWriterSeeOnlyWholeCommittedTransactions) {
    constexpr int writers = 4, readers = 6, pairs_per_writer = 150;
    std::atomic<bool> writing{true};
    std::atomic<int> failed_writes{0}, failed_reads{0}, torn_reads{0}, backwards_reads{0};
    std::atomic<long> reads{0};

    std::vector<std::thread> reader_threads;
    for (int r = 0; r < readers; ++r)
        reader_threads.emplace_back([&] {
            // Kept per thread, because counts are comparable only in the order one reader made
            // them; a failed read leaves it unchanged.
            std::int64_t last = 0;
            while (writing.load()) {
                auto count = count_on_reader();
                ++reads;
                if (!count.has_value()) {
                    ++failed_reads;
                    continue;
                }
                // Each transaction adds two rows, so an odd count, such as 7, means a reader saw
                // half of one.
                if (count.value() % 2 != 0)
                    ++torn_reads;
                if (count.value() < last)
                    ++backwards_reads;
                last = count.value();
            }
        });
    std::vector<std::thread> writer_threads;
    for (int w = 0; w < writers; ++w)
        writer_threads.emplace_back([&, w] {
            for (int i = 0; i < pairs_per_writer; ++i) {
                // Writer number plus index keeps names distinct, for example "2-17a" and "2-17b",
                // so the UNIQUE constraint never causes a failed write here.
                const std::string name = std::to_string(w) + "-" + std::to_string(i);
                auto stored = m_hub->with_transaction([&](Database& db) -> lumvo::Result<void> {
                    auto first = db.run("INSERT INTO items (name) VALUES (?)", {name + "a"});
                    if (!first.has_value())
                        return first;
                    return db.run("INSERT INTO items (name) VALUES (?)", {name + "b"});
                });
                if (!stored.has_value())
                    ++failed_writes;
            }
        });
    for (auto& thread : writer_threads)
        thread.join();
    // Taken after every writer has been joined but while the readers still run, so it must already
    // include the last commit.
    const auto after_writers = count_on_reader();
    writing = false;
    for (auto& thread : reader_threads)
        thread.join();

    EXPECT_EQ(failed_writes.load(), 0);
    EXPECT_EQ(failed_reads.load(), 0);
    EXPECT_EQ(torn_reads.load(), 0);
    EXPECT_EQ(backwards_reads.load(), 0);
    // Without at least one read, the zero counts above would prove nothing.
    EXPECT_GT(reads.load(), 0);
    ASSERT_TRUE(after_writers.has_value());
    // 4 writers * 150 pairs * 2 rows = 1200.
    EXPECT_EQ(after_writers.value(), writers * pairs_per_writer * 2);
}

TEST_F(StoreConnections, AReaderConnectionRefusesToWrite) {
    auto written = m_hub->with_reader(
        [](Database& db) { return db.run("INSERT INTO items (name) VALUES (?)", {"x"}); });
    EXPECT_FALSE(written.has_value());
    // Also shows that the reader path still answers after the refused insert, and that no row was
    // left behind.
    auto count = count_on_reader();
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(count.value(), 0);
}

// Compiled statements are kept per connection: the same SQL open twice at once, and a
// statement reused after it failed, must still answer right.
TEST_F(StoreConnections, KeptStatementsAnswerRightWhenNestedOrReusedAfterAFailure) {
    auto rows = m_hub->with_db([](Database& db) -> lumvo::Result<std::vector<std::string>> {
        for (const char* name : {"one", "two"}) {
            auto stored = db.run("INSERT INTO items (name) VALUES (?)", {std::string(name)});
            if (!stored.has_value())
                return stored.error();
        }
        // Uses the same SQL text as the loop above, so the failure and the insert that follows it
        // involve the same kept statement.
        auto duplicate = db.run("INSERT INTO items (name) VALUES (?)", {std::string("one")});
        if (duplicate.has_value())
            return lumvo::make_error("a duplicate name was stored");
        auto after_failure = db.run("INSERT INTO items (name) VALUES (?)", {std::string("three")});
        if (!after_failure.has_value())
            return after_failure.error();

        const std::string_view sql = "SELECT name FROM items WHERE id >= ? ORDER BY id";
        std::vector<std::string> pairs;
        auto outer = db.prepare(sql);
        if (!outer.has_value())
            return outer.error();
        outer.value().bind({std::int64_t{1}});
        // The ids are 1, 2 and 3, since the rejected duplicate stored no row. The outer query
        // walks all three while the inner one, bound to 3, finds only "three", giving "one/three",
        // "two/three", "three/three". If both shared one cursor, the inner bind and step would
        // disturb the outer walk.
        while (has_row(outer.value())) {
            auto inner = db.prepare(sql);
            if (!inner.has_value())
                return inner.error();
            inner.value().bind({std::int64_t{3}});
            if (!has_row(inner.value()))
                return lumvo::make_error("the inner statement found no row");
            pairs.push_back(outer.value().text(0) + "/" + inner.value().text(0));
        }
        return pairs;
    });
    ASSERT_TRUE(rows.has_value()) << rows.error().message;
    EXPECT_EQ(rows.value(), (std::vector<std::string>{"one/three", "two/three", "three/three"}));
}

} // namespace
