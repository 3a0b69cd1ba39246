#pragma once
// The landmark table against every state a flow passes through on the
// simulated WeChat: at each input WeChat receives, before it reacts, its
// windows are searched for every landmark as `vexel doctor` searches them.
#include <memory>
#include <set>
#include <string>

#include "support/sim_scene.h"

namespace testsupport {

class LandmarkWatch {
 public:
  // Watches from now on, for as long as the scene lives.
  explicit LandmarkWatch(sim::TestScene& scene);

  // Looks once more (the state the last input left).
  void look();
  // Ids of the landmarks found at some look.
  const std::set<std::string>& found() const;
  // "ID: context" of the landmarks called missing at some look. The main
  // window at rest is left out: the contacts tab hides the chat list.
  const std::set<std::string>& missing() const;

 private:
  struct Seen {
    std::set<std::string> found;
    std::set<std::string> missing;
  };
  std::shared_ptr<Seen> seen_;
};

}  // namespace testsupport
