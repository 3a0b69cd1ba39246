// The whole message pipeline through the client: a processor registered as
// one of the client's services, listening through the group listener.
#include "vexel/client.h"
#include "vexel/features/messaging/group_listener.h"
#include "vexel/features/messaging/group_processor.h"

namespace vexel {

std::shared_ptr<WeChatGroupProcessor> WeChatClient::process_groups(
    const std::vector<std::string>& groups, const std::vector<std::shared_ptr<MessageHandler>>& handlers,
    bool ignore_client_sent, bool block) {
  return process_groups(groups, handlers, ignore_client_sent, block, ProcessorOptions{});
}

std::shared_ptr<WeChatGroupProcessor> WeChatClient::process_groups(
    const std::vector<std::string>& groups, const std::vector<std::shared_ptr<MessageHandler>>& handlers,
    bool ignore_client_sent, bool block, const ProcessorOptions& options) {
  if (!is_connected()) connect();
  auto processor = std::make_shared<WeChatGroupProcessor>(*this, groups, handlers, make_group_listener,
                                                          ignore_client_sent, options);
  _register_service(processor);
  processor->start(block);
  return processor;
}

}  // namespace vexel
