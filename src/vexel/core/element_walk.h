#pragma once
// A depth-first walk of an element tree that passes over branches it
// cannot read. WeChat's tree changes while it is read, and on Windows a
// busy client answers with time-outs or E_FAIL as well as with vanished
// elements; any of them ends only the branch it happened in.
#include <functional>

#include "platform/uia.h"

namespace vexel {

// Pre-order, children in order; the start is depth 0 and visited first when
// `include_self`; nothing deeper than `max_depth`. The visitor returns
// false to end the walk. The tree is read in one request with
// `properties`, which the visited elements answer from that read; when the
// request as a whole fails (a busy client), the walk reads element by
// element instead, so only the branch that fails is lost.
void walk_elements(const uia::Element& start, int max_depth, bool include_self,
                   const std::function<bool(const uia::Element&, int depth)>& visit,
                   uia::Properties properties = uia::kAllProperties);

}  // namespace vexel
