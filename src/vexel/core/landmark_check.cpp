#include "vexel/core/landmark_check.h"

#include <exception>
#include <map>

#include "common/text.h"

namespace vexel {
namespace {

// Deep enough for every landmark of WeChat 4.x (the message items sit ~12 down).
constexpr int kTreeDepth = 64;
// What names a chat or a person (in a chat row's automation id, around a
// mark in a row's Name) stays out of paths, so the doctor's output can be
// sent on.
constexpr std::string_view kPrivateMark = "…";

std::string path_step(const uia::Element& element) {
  std::string type = element.control_type_name();
  if (text::ends_with(type, "Control") && type.size() > 7) type.resize(type.size() - 7);
  const std::string id = element.automation_id();
  if (!id.empty()) {
    if (landmarks::SESSION_ITEM.matches(element.control_type(), "", id, "")) {
      return type + "#" + std::string(landmarks::SESSION_ITEM.value()) + std::string(kPrivateMark);
    }
    return type + "#" + id;
  }
  const std::string cls = element.class_name();
  return cls.empty() ? type : type + "." + cls;
}

// The landmark's own text as it stands in a Name that contains it, the
// rest of the Name (a chat's or a person's) left out: "…等待验证".
std::string part_shown(std::string_view name, const landmarks::Landmark& landmark) {
  for (std::string_view value : landmark.values) {
    const std::size_t at = name.find(value);
    if (at == std::string_view::npos) continue;
    const bool before = at > 0;
    const bool after = at + value.size() < name.size();
    return std::string(before ? kPrivateMark : "") + std::string(value) + std::string(after ? kPrivateMark : "");
  }
  return "";
}

std::string joined(const std::vector<std::string>& steps) {
  std::string out;
  for (const auto& step : steps) out += (out.empty() ? "" : " > ") + step;
  return out;
}

// Whether an ancestor (all but the last entry) is `landmark`.
bool below(const std::vector<std::vector<const landmarks::Landmark*>>& matched, const landmarks::Landmark* landmark) {
  for (std::size_t i = 0; i + 1 < matched.size(); ++i) {
    for (const auto* m : matched[i]) {
      if (m == landmark) return true;
    }
  }
  return false;
}

}  // namespace

std::vector<LandmarkFinding> find_landmarks(const std::vector<uia::Element>& windows) {
  std::vector<LandmarkFinding> findings;
  for (const landmarks::Landmark* landmark : landmarks::ALL) findings.push_back({landmark, false, true, ""});
  for (const uia::Element& window : windows) {
    std::vector<uia::WalkEntry> entries;
    try {
      entries = window.read_subtree(uia::kIdentity, kTreeDepth, true);
    } catch (const std::exception&) {
      continue;  // the window went away: its landmarks count as not found
    }
    std::vector<std::string> steps;
    // The landmarks each element on the way down is.
    std::vector<std::vector<const landmarks::Landmark*>> matched;
    for (const auto& entry : entries) {
      try {
        const auto depth = static_cast<std::size_t>(entry.depth);
        steps.resize(depth);
        matched.resize(depth);
        steps.push_back(path_step(entry.element));
        matched.emplace_back();
        const uia::ControlType type = entry.element.control_type();
        const std::string name = entry.element.name();
        const std::string id = entry.element.automation_id();
        const std::string cls = entry.element.class_name();
        for (auto& finding : findings) {
          const landmarks::Landmark& landmark = *finding.landmark;
          if (!landmark.matches(type, name, id, cls)) continue;
          if (landmark.within && !below(matched, landmark.within)) continue;
          matched.back().push_back(&landmark);
          if (finding.found) continue;
          finding.found = true;
          finding.path = joined(steps);
          // Tabs and buttons differ only by their Name, which is the landmark's own text.
          if (landmark.match == landmarks::Match::name) finding.path += " \"" + name + "\"";
          if (landmark.match == landmarks::Match::name_contains) {
            finding.path += " \"" + part_shown(name, landmark) + "\"";
          }
        }
      } catch (const std::exception&) {
        // an element that vanished during the read: passed over
      }
    }
  }
  // A context is on screen when any landmark of it was found.
  std::map<std::string_view, bool> context_shown;
  for (const auto& finding : findings) {
    context_shown[finding.landmark->context] |= finding.found;
  }
  for (auto& finding : findings) {
    finding.shown = finding.landmark->context.empty() || context_shown[finding.landmark->context];
  }
  return findings;
}

std::vector<FeatureFindings> findings_by_feature(const std::vector<LandmarkFinding>& findings) {
  std::vector<FeatureFindings> out;
  for (const auto& feature : landmarks::FEATURES) {
    FeatureFindings group{std::string(feature.name), true, {}};
    for (const auto& finding : findings) {
      if (!(finding.landmark->features & feature.bit)) continue;
      group.landmarks.push_back(finding);
      if (finding.missing()) group.ok = false;
    }
    out.push_back(std::move(group));
  }
  return out;
}

}  // namespace vexel
