#include "agent/database.h"

#include <sqlite3.h>

#include <utility>

#include "common/path_text.h"

namespace agent {

namespace {

[[noreturn]] void throw_error(sqlite3* handle, const std::string& what) {
  std::string message = what;
  if (handle) {
    message += ": ";
    message += sqlite3_errmsg(handle);
  }
  throw DatabaseError(message);
}

}  // namespace

Database Database::open(const std::filesystem::path& file) {
  sqlite3* handle = nullptr;
  const std::string name = fileio::path_to_utf8(file);
  const int rc =
      sqlite3_open_v2(name.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Database db(handle);  // owns the handle even when opening failed
  if (rc != SQLITE_OK) throw_error(handle, "cannot open " + name);
  sqlite3_extended_result_codes(handle, 1);
  return db;
}

Database::Database(Database&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), cache_(std::move(other.cache_)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, nullptr);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

Database::~Database() { release(); }

void Database::release() {
  if (cache_) {
    for (auto& entry : *cache_) sqlite3_finalize(entry.second.stmt);
    cache_->clear();
  }
  if (handle_) sqlite3_close_v2(handle_);
  handle_ = nullptr;
}

void Database::exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(handle_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw DatabaseError("database statement failed: " + message);
  }
}

int Database::changes() const { return sqlite3_changes(handle_); }

Statement::Statement(Database& db, const char* sql) : db_(db) {
  auto& cache = *db.cache_;
  auto found = cache.find(std::string_view(sql));
  if (found != cache.end() && !found->second.in_use) {
    stmt_ = found->second.stmt;
    cached_in_use_ = &found->second.in_use;
    *cached_in_use_ = true;
    return;
  }
  if (sqlite3_prepare_v3(db.handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    fail("cannot prepare statement");
  }
  if (found == cache.end()) {
    auto& entry = cache[sql];
    entry.stmt = stmt_;
    entry.in_use = true;
    cached_in_use_ = &entry.in_use;
  }
}

Statement::~Statement() {
  if (cached_in_use_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *cached_in_use_ = false;
  } else {
    sqlite3_finalize(stmt_);
  }
}

Statement& Statement::bind(int index, std::string_view value) {
  if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    fail("cannot bind value");
  }
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail("cannot bind value");
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail("database step failed");
}

void Statement::run() {
  while (step()) {
  }
}

std::optional<std::string> Statement::text(int column) const {
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  return std::string(data ? data : "", static_cast<std::size_t>(size));
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

void Statement::fail(const char* what) const { throw_error(db_.handle(), what); }

}  // namespace agent
