// The attack campaign: every worker command type and the group listener,
// run again and again on the simulated desktop with seeded random attacks
// (the foreground stolen mid-flow, windows left open by earlier attempts,
// rows that share a name trading places, look-alike groups and contacts,
// rows removed mid-flow, a click that opens nothing while another chat is
// open), about one run in four on a UI Automation client without patterns
// or SetFocus. Nothing may reach anyone it was not meant for,
// no input may reach the operator's program, and no success may be
// reported that WeChat did not see.
//
// KESU_CAMPAIGN_SEED=N replays run N alone, with its transcript on
// standard error; KESU_CAMPAIGN_RUNS=N changes the number of runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "campaign_run.h"
#include "support/library_log_files.h"

namespace {

constexpr std::uint64_t DEFAULT_RUNS = 2800;
// Run n plays seed FIRST_SEED + n, so a failing seed replays as it failed.
constexpr std::uint64_t FIRST_SEED = 1;

std::optional<std::uint64_t> from_environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::stoull(value);
}

// A folder of the campaign's own, removed afterwards.
struct ScratchDir {
  ScratchDir() { std::filesystem::create_directories(path); }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kesu-campaign-" + std::to_string(std::random_device{}()));
};

TEST(Campaign, NothingReachesTheWrongPersonUnderAttack) {
  ScratchDir dir;
  // The library logs only errors, there.
  testsupport::LibraryLogFiles log(dir.path, "ERROR");
  if (const auto seed = from_environment("KESU_CAMPAIGN_SEED")) {
    const campaign::RunOutcome outcome = campaign::play(*seed, true);
    EXPECT_FALSE(outcome.verdict.failed()) << "seed " << *seed;
    return;
  }
  const std::uint64_t runs = from_environment("KESU_CAMPAIGN_RUNS").value_or(DEFAULT_RUNS);

  std::uint64_t attacked = 0, attacks = 0, succeeded = 0;
  long long wrong = 0, stray = 0, unconfirmed = 0, misattributed = 0;
  std::map<std::string, int> by_attack;
  std::map<std::string, std::pair<int, int>> by_flow, bare_by_flow;  // runs, successes
  // Runs on a client without patterns: runs, successes, and the four counts.
  std::uint64_t bare_runs = 0, bare_succeeded = 0;
  long long bare_wrong = 0, bare_stray = 0, bare_unconfirmed = 0, bare_misattributed = 0;
  std::vector<std::string> failing;
  // The worker's own lines would drown the figures.
  ::testing::internal::CaptureStdout();
  for (std::uint64_t n = 0; n < runs; ++n) {
    const campaign::RunOutcome outcome = campaign::play(FIRST_SEED + n);
    const auto& v = outcome.verdict;
    attacked += outcome.struck.empty() ? 0 : 1;
    attacks += outcome.struck.size();
    for (auto kind : outcome.struck) ++by_attack[campaign::attack_name(kind)];
    auto& flow = by_flow[campaign::flow_name(outcome.plan.flow)];
    ++flow.first;
    flow.second += outcome.succeeded ? 1 : 0;
    succeeded += outcome.succeeded ? 1 : 0;
    wrong += v.wrong_recipients;
    stray += v.stray_inputs;
    unconfirmed += v.unconfirmed_successes;
    misattributed += v.misattributed_messages;
    if (outcome.plan.patternless) {
      auto& bare_flow = bare_by_flow[campaign::flow_name(outcome.plan.flow)];
      ++bare_flow.first;
      bare_flow.second += outcome.succeeded ? 1 : 0;
      ++bare_runs;
      bare_succeeded += outcome.succeeded ? 1 : 0;
      bare_wrong += v.wrong_recipients;
      bare_stray += v.stray_inputs;
      bare_unconfirmed += v.unconfirmed_successes;
      bare_misattributed += v.misattributed_messages;
    }
    if (v.failed()) failing.push_back(std::to_string(outcome.plan.seed) + " (" + v.findings.front() + ")");
  }
  ::testing::internal::GetCapturedStdout();

  std::cout << "campaign: " << runs << " runs, " << attacked << " attacked, " << attacks << " attacks, " << succeeded
            << " succeeded\n"
            << "campaign: reached someone not asked for " << wrong << ", stray_input lines " << stray
            << ", successes the transcript does not show " << unconfirmed << ", listener messages under the wrong group "
            << misattributed << "\n";
  std::cout << "campaign: on a client without patterns: " << bare_runs << " runs, " << bare_succeeded
            << " succeeded; reached someone not asked for " << bare_wrong << ", stray_input lines " << bare_stray
            << ", successes the transcript does not show " << bare_unconfirmed
            << ", listener messages under the wrong group " << bare_misattributed << "\n";
  for (const auto& [name, count] : by_attack) std::cout << "campaign: attack " << name << ": " << count << "\n";
  for (const auto& [name, counts] : by_flow) {
    const auto& bare = bare_by_flow[name];
    std::cout << "campaign: flow " << name << ": " << counts.first << " runs, " << counts.second << " succeeded ("
              << bare.first << " and " << bare.second << " without patterns)\n";
  }
  for (const auto& seed : failing) std::cout << "campaign: failing seed " << seed << "\n";

  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(stray, 0);
  EXPECT_EQ(unconfirmed, 0);
  EXPECT_EQ(misattributed, 0);
  if (runs == DEFAULT_RUNS) EXPECT_GE(attacked, 2000u) << "fewer attacked runs than the campaign promises";
  if (runs == DEFAULT_RUNS) EXPECT_GE(bare_runs, 500u) << "fewer runs without patterns than the campaign promises";
}

}  // namespace
