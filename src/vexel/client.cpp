#include "vexel/client.h"

#include <exception>
#include <string>

#include "vexel/core/errors.h"
#include "vexel/utils/logger.h"

namespace vexel {
namespace {

const Logger& logger() { return get_logger("vexel.client"); }

}  // namespace

WeChatClient::WeChatClient(bool auto_connect) {
  if (auto_connect) connect();
}

WeChatClient::~WeChatClient() {
  try {
    stop_services();
  } catch (const std::exception&) {
  }
}

bool WeChatClient::connect() {
  logger().info("正在连接微信...");
  window_.connect();
  chat_window_ = std::make_unique<ChatWindow>(window_);
  group_manager_ = std::make_unique<GroupManager>(window_);
  return true;
}

void WeChatClient::stop_services() {
  // Every service gets its stop, even after one of them failed to stop.
  auto services = std::move(services_);
  services_.clear();
  for (auto& service : services) {
    try {
      service->stop();
    } catch (const std::exception& e) {
      logger().error(std::string("停止服务失败: ") + e.what());
    }
  }
  // The window and the pages go next; no service thread may still be in them.
  for (auto& service : services) service->join();
}

void WeChatClient::disconnect() {
  stop_services();
  window_.disconnect();
  chat_window_.reset();
  group_manager_.reset();
  logger().info("已断开微信连接");
}

ChatWindow& WeChatClient::chat_window() {
  if (!chat_window_) throw WeChatNotFoundError("未连接到微信");
  return *chat_window_;
}

GroupManager& WeChatClient::group_manager() {
  if (!group_manager_) throw WeChatNotFoundError("未连接到微信");
  return *group_manager_;
}

void WeChatClient::_register_service(std::shared_ptr<ClientService> service) {
  if (service) services_.push_back(std::move(service));
}

WeChatClient::Scope::Scope(WeChatClient& client) : client_(client) {
  if (!client_.is_connected()) client_.connect();
}

WeChatClient::Scope::~Scope() {
  try {
    client_.disconnect();
  } catch (const std::exception&) {
    // Never replace the error that may be leaving the scope.
  }
}

}  // namespace vexel
