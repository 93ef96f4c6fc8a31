/*
 * Wraps SQLite connections and compiled statements so that failures come back as Result values and
 * handles free themselves. Both ways of opening go through open_with. prepare lends out a
 * statement from the connection's cache or compiles a separate one; the caller binds values,
 * steps, and reads columns of the current row. A bind error is held back until the first step. A
 * lent statement points into its connection's cache, so it must be gone before the Database is.
 */
#include "store/database.hpp"

#include "store/schema.hpp"

#include <sqlite3.h>

namespace lumvo::backend {

namespace {
// The handle can be null when SQLite had no memory even to create it.
lumvo::Error sqlite_error(sqlite3* db, std::string_view what) {
    return lumvo::make_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}
// Enough for every fixed statement of the server; SQL built from REST queries beyond it
// is compiled for the one request.
constexpr std::size_t statement_cache_limit = 64;
} // namespace

void Database::Closer::operator()(sqlite3* db) const {
    // With close_v2, a connection that still has unfinalized statements is released only when the
    // last of them is finalized.
    sqlite3_close_v2(db);
}
void detail::StatementFinalizer::operator()(sqlite3_stmt* stmt) const {
    sqlite3_finalize(stmt);
}
void detail::CachedStatementReturn::operator()(CachedStatement* cached) const {
    // reset returns the error of the last step again; step has already reported it, so it is
    // ignored. reset keeps the bound values, hence the separate clearing: a later user who binds
    // fewer parameters gets NULLs, not the previous request's values.
    sqlite3_reset(cached->stmt.get());
    sqlite3_clear_bindings(cached->stmt.get());
    cached->in_use = false;
}

Database::~Database() = default;

lumvo::Result<Database> Database::open_with(const std::string& path, int flags,
                                            std::string_view pragmas) {
    // SQLite counts every allocation under one process-wide mutex unless told not to, and
    // the I/O threads read side by side. Only takes effect before SQLite's first use.
    static const int memstatus_off = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)memstatus_off;
    sqlite3* raw = nullptr;
    // No connection mutex: a connection is only ever used by one thread at a time.
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned before rc is checked, because SQLite usually hands out a handle even when opening
    // fails; it holds the error message and still has to be closed.
    Database db(raw);
    if (rc != SQLITE_OK)
        return sqlite_error(raw, "cannot open " + path);
    sqlite3_busy_timeout(raw, 5000);
    LUMVO_TRY_VOID(db.exec_script(pragmas));
    return db;
}

// WAL mode is stored in the database file, but synchronous and foreign_keys belong to the
// connection and must be set at every open.
lumvo::Result<Database> Database::open(const std::string& path) {
    return open_with(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                     "PRAGMA foreign_keys=ON;");
}

// Without SQLITE_OPEN_CREATE a missing file is an error, so the database must have been created
// through open first.
lumvo::Result<Database> Database::open_reader(const std::string& path) {
    return open_with(path, SQLITE_OPEN_READWRITE, "PRAGMA query_only=ON;");
}

lumvo::Result<void> Database::exec_script(std::string_view sql) {
    // sqlite3_exec needs a terminating NUL, which a string_view does not promise.
    std::string text(sql);
    char* message = nullptr;
    if (sqlite3_exec(m_db.get(), text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string error = message ? message : "unknown error";
        sqlite3_free(message);
        return lumvo::make_error("SQL failed: " + error);
    }
    return lumvo::ok();
}

lumvo::Result<Statement> Database::prepare(std::string_view sql) {
    auto found = m_statements.find(sql);
    if (found != m_statements.end() && !found->second.in_use) {
        found->second.in_use = true;
        return Statement(m_db.get(), found->second);
    }
    // A statement is not cached when the same SQL is already lent out or the cache is full.
    // Nothing is evicted: the first 64 distinct texts keep their places for the connection's life.
    const bool keep = found == m_statements.end() && m_statements.size() < statement_cache_limit;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(m_db.get(), sql.data(), static_cast<int>(sql.size()),
                           keep ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr) != SQLITE_OK)
        return sqlite_error(m_db.get(), "prepare failed");
    if (!keep)
        return Statement(m_db.get(), stmt);
    // The entry is made only after compiling succeeded, so faulty SQL takes no place. References
    // to unordered_map elements survive rehashing, so lent statements stay valid while the cache
    // grows.
    auto& cached = m_statements[std::string(sql)];
    cached.stmt.reset(stmt);
    cached.in_use = true;
    return Statement(m_db.get(), cached);
}

lumvo::Result<void> Database::run(std::string_view sql, std::initializer_list<SqlValue> values) {
    LUMVO_TRY(stmt, prepare(sql));
    return stmt.bind(values).run();
}

lumvo::Result<void> Database::migrate() {
    LUMVO_TRY(version_stmt, prepare("PRAGMA user_version"));
    LUMVO_TRY_VOID(version_stmt.step());
    // A new database has user_version 0. With 2 stored, files 1 and 2 are skipped and later ones
    // applied in the order schema_files gives them.
    const std::int64_t current = version_stmt.integer(0);
    for (const auto& file : schema_files()) {
        if (file.version <= current)
            continue;
        // The file and its version bump commit together or not at all.
        std::string script = "BEGIN;\n" + std::string(file.sql) +
                             "\nPRAGMA user_version = " + std::to_string(file.version) +
                             ";\nCOMMIT;";
        auto applied = exec_script(script);
        // exec stops at the failing statement and leaves the transaction open, so it is ended
        // here. Versions applied before stay committed, and the next call resumes at the failed
        // one.
        if (!applied.has_value()) {
            (void)exec_script("ROLLBACK;");
            return lumvo::make_error("schema version " + std::to_string(file.version) + ": " +
                                     applied.error().message);
        }
    }
    return lumvo::ok();
}

void Database::roll_back() {
    (void)exec_script("ROLLBACK");
}

std::int64_t Database::changes() const {
    return sqlite3_changes64(m_db.get());
}

Statement& Statement::bind(std::initializer_list<SqlValue> values) {
    int index = 1;
    for (const auto& value : values)
        bind_at(index++, value);
    return *this;
}

Statement& Statement::bind_at(int index, const SqlValue& value) {
    sqlite3_stmt* stmt = m_stmt;
    // SQLITE_TRANSIENT makes SQLite copy text and blobs at once, so the values may be temporaries
    // that are gone before the first step.
    int rc = std::visit(
        [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>)
                return sqlite3_bind_null(stmt, index);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return sqlite3_bind_int64(stmt, index, v);
            else if constexpr (std::is_same_v<T, double>)
                return sqlite3_bind_double(stmt, index, v);
            else if constexpr (std::is_same_v<T, std::string>)
                return sqlite3_bind_text64(stmt, index, v.data(), v.size(), SQLITE_TRANSIENT,
                                           SQLITE_UTF8);
            else
                return sqlite3_bind_blob64(stmt, index, v.data(), v.size(), SQLITE_TRANSIENT);
        },
        value);
    // Only the first failure is kept. It lets bind calls be chained, and step then refuses to
    // execute the statement at all.
    if (rc != SQLITE_OK && m_bind_error.empty())
        m_bind_error = std::string("bind failed: ") + sqlite3_errmsg(m_db);
    return *this;
}

lumvo::Result<bool> Statement::step() {
    if (!m_bind_error.empty())
        return lumvo::make_error(m_bind_error);
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    return sqlite_error(m_db, "statement failed");
}

lumvo::Result<void> Statement::run() {
    for (;;) {
        LUMVO_TRY(row, step());
        if (!row)
            return lumvo::ok();
    }
}

bool Statement::is_null(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::string Statement::text(int column) const {
    return std::string(text_view(column));
}

std::string_view Statement::text_view(int column) const {
    // The order matters: fetching the text may convert the value to UTF-8, and the byte count must
    // be that of the converted text. NULL gives an empty view, so is_null is needed to tell it
    // from an empty string.
    const auto* data = sqlite3_column_text(m_stmt, column);
    int size = sqlite3_column_bytes(m_stmt, column);
    return data ? std::string_view(reinterpret_cast<const char*>(data),
                                   static_cast<std::size_t>(size))
                : std::string_view();
}

std::optional<std::string> Statement::optional_text(int column) const {
    // Asked before the text is fetched, since a conversion can leave the column's reported type
    // undefined.
    if (is_null(column))
        return std::nullopt;
    return text(column);
}

std::int64_t Statement::integer(int column) const {
    // SQLite answers 0 for NULL.
    return sqlite3_column_int64(m_stmt, column);
}

std::vector<unsigned char> Statement::blob(int column) const {
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(m_stmt, column));
    int size = sqlite3_column_bytes(m_stmt, column);
    // SQLite gives a null pointer for a zero-length blob as well as for NULL; both become an empty
    // vector.
    return data ? std::vector<unsigned char>(data, data + size) : std::vector<unsigned char>();
}

int Statement::column_count() const {
    return sqlite3_column_count(m_stmt);
}

std::string Statement::column_name(int column) const {
    const char* name = sqlite3_column_name(m_stmt, column);
    return name ? name : "";
}

int Statement::column_type(int column) const {
    return sqlite3_column_type(m_stmt, column);
}

} // namespace lumvo::backend
