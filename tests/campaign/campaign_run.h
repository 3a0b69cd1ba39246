#pragma once
// One campaign run: the plan of its seed played on a fresh simulated
// desktop on virtual time, in this process, and judged.
#include <cstdint>
#include <string>
#include <vector>

#include "campaign_judge.h"
#include "campaign_plan.h"

namespace campaign {

struct RunOutcome {
  Plan plan;
  // The attacks that struck (a triggered attack the flow ended before
  // never does).
  std::vector<Attack::Kind> struck;
  bool succeeded = false;
  // The flow's answer: its result, or its failure's kind and message.
  std::string answer;
  Verdict verdict;
};

// `trace`: the transcript and the answer go to standard error.
RunOutcome play(std::uint64_t seed, bool trace = false);

}  // namespace campaign
