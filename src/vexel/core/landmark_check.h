#pragma once
// Checks the landmark table against WeChat's windows: for each feature, each
// landmark it needs, found (with the element path) or not.
#include <string>
#include <vector>

#include "platform/uia.h"
#include "vexel/core/landmarks.h"

namespace vexel {

struct LandmarkFinding {
  const landmarks::Landmark* landmark = nullptr;
  bool found = false;
  // Whether the landmark's context is on screen; a landmark that is not
  // found is missing only when it is.
  bool shown = true;
  // Steps from the window's element down to the landmark's, " > " between
  // them: the control type, then "#AutomationId" or ".ClassName"; a
  // landmark known by its Name ends with that Name in quotes, one known by
  // a text in its Name with that text alone ("…等待验证"). Empty when not
  // found.
  std::string path;

  bool missing() const { return !found && shown; }
};

struct FeatureFindings {
  std::string feature;
  bool ok = true;
  std::vector<LandmarkFinding> landmarks;
};

// Every landmark of the table, looked for in the windows' elements (each read
// in one batched request), in the table's order.
std::vector<LandmarkFinding> find_landmarks(const std::vector<uia::Element>& windows);

// The findings grouped by feature, in the features' order; a feature is ok
// when none of its landmarks is missing.
std::vector<FeatureFindings> findings_by_feature(const std::vector<LandmarkFinding>& findings);

}  // namespace vexel
