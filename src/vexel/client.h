#pragma once
// The library's single entry point: one connection to WeChat's main window,
// the chat and group pages (made afresh on each connect), the long-running
// services started through the client and one registry of the messages it
// sent, shared by everything that sends and listens through it.
//
// A scope connects when needed and always disconnects when it ends, also
// when an error leaves it; the error goes on to the caller:
//
//   vexel::WeChatClient client;
//   {
//     auto scope = client.scope();
//     client.chat_window().send_to("Alice", "hello");
//   }
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexel/core/wechat_window.h"
#include "vexel/features/chat/chat_window.h"
#include "vexel/features/groups/group_manager.h"
#include "vexel/outgoing_message_registry.h"

namespace vexel {

class MessageHandler;
class WeChatGroupProcessor;
struct ProcessorOptions;

// Something started through the client that runs until stopped.
class ClientService {
 public:
  virtual ~ClientService() = default;
  // Asks the service to stop and waits a bounded time for it.
  virtual void stop() = 0;
  // Waits until the service's threads have ended; after stop() only the
  // work in progress remains, so this ends.
  virtual void join() {}
};

// The registry's time to live on a client.
inline constexpr double CLIENT_OUTGOING_TTL_SECONDS = 120.0;

class WeChatClient {
 public:
  // With `auto_connect` a connection error leaves the constructor.
  explicit WeChatClient(bool auto_connect = false);
  // Stops services still running; logs nothing.
  ~WeChatClient();
  WeChatClient(const WeChatClient&) = delete;
  WeChatClient& operator=(const WeChatClient&) = delete;

  // Connects the window and makes new pages. Errors of the window's
  // connect reach the caller and leave the pages as they were.
  bool connect();
  // Stops the services in the order they were started (and waits until
  // none of their threads uses the window or the pages any more),
  // disconnects the window and drops the pages.
  void disconnect();

  WeChatWindow& window() { return window_; }
  // Both throw WeChatNotFoundError "未连接到微信" while not connected.
  ChatWindow& chat_window();
  GroupManager& group_manager();
  bool is_connected() const { return window_.is_connected(); }
  OutgoingMessageRegistry& outgoing_registry() { return outgoing_registry_; }

  // Connects when needed, then starts a processor over `groups` with the
  // handlers and the group listener (registered first, so disconnect()
  // stops it even when its start fails).
  std::shared_ptr<WeChatGroupProcessor> process_groups(
      const std::vector<std::string>& groups, const std::vector<std::shared_ptr<MessageHandler>>& handlers,
      bool ignore_client_sent = true, bool block = false);
  std::shared_ptr<WeChatGroupProcessor> process_groups(
      const std::vector<std::string>& groups, const std::vector<std::shared_ptr<MessageHandler>>& handlers,
      bool ignore_client_sent, bool block, const ProcessorOptions& options);

  // Keeps a started service so that disconnect() stops it.
  void _register_service(std::shared_ptr<ClientService> service);

  // Connected for its life; disconnects when it ends, whatever ends it.
  class Scope {
   public:
    explicit Scope(WeChatClient& client);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    WeChatClient& client() { return client_; }

   private:
    WeChatClient& client_;
  };
  // Connects when not connected (its error leaves here, nothing to undo).
  Scope scope() { return Scope(*this); }

 private:
  void stop_services();

  WeChatWindow window_;
  std::unique_ptr<ChatWindow> chat_window_;
  std::unique_ptr<GroupManager> group_manager_;
  std::vector<std::shared_ptr<ClientService>> services_;
  OutgoingMessageRegistry outgoing_registry_{CLIENT_OUTGOING_TTL_SECONDS};
};

}  // namespace vexel
