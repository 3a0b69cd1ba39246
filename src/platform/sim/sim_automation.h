#pragma once
// UI Automation over the simulated desktop: element handles that hold the
// node weakly, so an element whose node was removed reads as vanished.
#include <memory>

#include "platform/sim/sim_desktop.h"
#include "platform/uia.h"

namespace sim {

class SimElement : public uia::ElementRef {
 public:
  // A null node is the desktop root.
  SimElement(Desktop& desktop, std::shared_ptr<Node> node);

  std::string name() const override;
  std::string automation_id() const override;
  std::string class_name() const override;
  uia::ControlType control_type() const override;
  platform::Rect bounding_rectangle() const override;
  platform::ProcessId process_id() const override;
  platform::WindowHandle native_window_handle() const override;
  bool is_enabled() const override;
  std::vector<int> runtime_id() const override;
  bool is_offscreen() const override;
  std::vector<std::shared_ptr<uia::ElementRef>> children() const override;
  std::shared_ptr<uia::ElementRef> parent() const override;
  bool same_element(const uia::ElementRef& other) const override;
  void set_focus() override;
  bool supports(uia::PatternKind pattern) const override;
  bool is_selected() const override;
  void select() override;
  std::string value() const override;
  uia::ToggleState toggle_state() const override;
  std::vector<uia::CachedNode> read_subtree(uia::Properties properties, int max_depth,
                                            bool include_self) const override;
  bool reads_subtrees_whole() const override { return desktop_.automation_client.whole_subtrees; }

  // The node behind the element (null for the root); throws when vanished.
  std::shared_ptr<Node> node() const;
  bool is_root() const { return root_; }

 private:
  Desktop& desktop_;
  void read_below(const std::shared_ptr<Node>& node, int depth, int max_depth, uia::Properties properties,
                  std::vector<uia::CachedNode>& out) const;

  std::weak_ptr<Node> node_;
  bool root_;
};

class Automation : public uia::Automation {
 public:
  explicit Automation(Desktop& desktop) : desktop_(desktop) {}
  uia::Element element_from_handle(platform::WindowHandle handle) override;
  uia::Element root() override;
  uia::Element focused_element() override;
  // The element for a node of the scene.
  uia::Element element_for(Node& node);

 private:
  Desktop& desktop_;
};

}  // namespace sim
