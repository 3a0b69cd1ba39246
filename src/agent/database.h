#pragma once
// Thin RAII layer over one SQLite connection. Every statement binds its
// values; nothing is ever spliced into SQL text. Outside an explicit
// transaction SQLite commits each statement on its own, which is what keeps
// every write of the worker durable the moment it returns.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace agent {

// A database failure: a locked or unwritable file, a constraint violation.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Database {
 public:
  // Opens or creates the file.
  static Database open(const std::filesystem::path& file);

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Runs SQL without parameters (schema, transaction control).
  void exec(const char* sql);
  sqlite3* handle() const { return handle_; }
  // Rows changed by the last INSERT/UPDATE/DELETE.
  int changes() const;

 private:
  friend class Statement;
  // Prepared statements kept for reuse, by SQL text: the worker runs the
  // same few queries every pass, and compiling them cost more than running
  // them.
  struct CachedStatement {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };
  using StatementCache = std::map<std::string, CachedStatement, std::less<>>;

  explicit Database(sqlite3* handle) : handle_(handle), cache_(std::make_unique<StatementCache>()) {}
  void release();

  sqlite3* handle_ = nullptr;
  std::unique_ptr<StatementCache> cache_;
};

// A prepared statement, taken from the connection's cache when it is free
// and given back reset. Parameters are numbered from 1, columns from 0.
class Statement {
 public:
  Statement(Database& db, const char* sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, std::int64_t value);

  // Advances to the next row; false when there is none (or the statement
  // was a write that finished).
  bool step();
  // Runs a statement that returns no rows.
  void run();

  std::optional<std::string> text(int column) const;
  std::int64_t integer(int column) const;

 private:
  [[noreturn]] void fail(const char* what) const;
  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool* cached_in_use_ = nullptr;  // set while borrowing the cached statement
};

}  // namespace agent
