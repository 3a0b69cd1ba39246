// The memory floor of a worker-like process: a program that loads and
// initialises libcurl and SQLite (the two libraries every worker needs) and
// then idles. The idle-worker benchmark measures it beside the worker, so
// the worker's own cost is seen apart from the machine's.
// Usage: memory_floor DATABASE_PATH
#include <curl/curl.h>
#include <sqlite3.h>

#include <cstdio>

#include "platform/clock.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: memory_floor DATABASE_PATH\n");
    return 2;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* easy = curl_easy_init();
  sqlite3* db = nullptr;
  if (!easy || sqlite3_open(argv[1], &db) != SQLITE_OK ||
      sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS t (k TEXT PRIMARY KEY, v TEXT)", nullptr, nullptr, nullptr) !=
          SQLITE_OK) {
    std::fprintf(stderr, "memory_floor: cannot initialise libcurl or SQLite\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  // Ended by the benchmark.
  for (;;) platform::clock().sleep(3600);
}
