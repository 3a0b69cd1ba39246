#include "campaign_judge.h"

#include <algorithm>

#include "common/text.h"

namespace campaign {
namespace {

using jsonx::json;

class Judgement {
 public:
  Judgement(const Plan& plan, const Observed& observed) : plan_(plan), seen_(observed) {}

  Verdict run() {
    for (const auto& line : seen_.transcript) {
      if (line.value("event", "") == "stray_input") stray(line.dump());
    }
    switch (plan_.flow) {
      case Flow::contact_send:
      case Flow::group_send:
        sends_only_to([&](const sim::WeChat::Sent& s) { return s.chat == plan_.target; });
        people_untouched(true, true, true);
        if (seen_.succeeded) require_sent([&](const sim::WeChat::Sent& s) { return s.chat == plan_.target; });
        break;
      case Flow::session_send:
        sends_only_to([&](const sim::WeChat::Sent& s) { return s.chat_id == seen_.target_chat; });
        people_untouched(true, true, true);
        if (seen_.succeeded) require_sent([&](const sim::WeChat::Sent& s) { return s.chat_id == seen_.target_chat; });
        break;
      case Flow::inspect:
      case Flow::open_request:
      case Flow::start_flow:
        sends_only_to([](const sim::WeChat::Sent&) { return false; });
        people_untouched(true, true, true);
        if (seen_.succeeded && plan_.flow != Flow::inspect && !seen_.target_apply_window_open) {
          unconfirmed("no application window for " + plan_.target + " is open");
        }
        break;
      case Flow::confirm:
        welcome(true);
        break;
      case Flow::approve:
        welcome(false);
        break;
      case Flow::listen:
        listener();
        break;
    }
    return verdict_;
  }

 private:
  void wrong(const std::string& what) {
    ++verdict_.wrong_recipients;
    verdict_.findings.push_back("reached someone not asked for: " + what);
  }
  void stray(const std::string& what) {
    ++verdict_.stray_inputs;
    verdict_.findings.push_back("stray input: " + what);
  }
  void unconfirmed(const std::string& what) {
    ++verdict_.unconfirmed_successes;
    verdict_.findings.push_back("success the transcript does not show: " + what);
  }

  static std::string describe(const sim::WeChat::Sent& s) {
    return "'" + s.text + "' into " + s.chat + " (chat " + std::to_string(s.chat_id) + ")";
  }
  std::vector<json> lines(const std::string& event) const {
    std::vector<json> out;
    for (const auto& line : seen_.transcript) {
      if (line.value("event", "") == event) out.push_back(json::parse(line.dump()));
    }
    return out;
  }

  template <typename Test>
  void sends_only_to(Test meant) {
    for (const auto& s : seen_.sent) {
      if (!meant(s)) wrong("text " + describe(s));
    }
  }
  template <typename Test>
  void require_sent(Test meant) {
    const std::string message = text::trim(plan_.payload.value("message", ""));
    const bool found = std::any_of(seen_.sent.begin(), seen_.sent.end(),
                                   [&](const sim::WeChat::Sent& s) { return meant(s) && s.text == message; });
    if (!found) unconfirmed("no '" + message + "' where it was meant to go");
  }
  // Nobody may be added, approved or invited unless the flow is for them.
  void people_untouched(bool added, bool approved, bool invited) {
    if (added) {
      for (const auto& line : lines("friend_added")) wrong("friend added " + line.dump());
    }
    if (approved) {
      for (const auto& line : lines("request_approved")) wrong("request approved " + line.dump());
    }
    if (invited) {
      for (const auto& line : lines("group_invited")) wrong("invitation " + line.dump());
    }
  }

  // confirm_add_contact_and_welcome (`added`) or approve_first_friend_and_welcome.
  void welcome(bool added) {
    const char* event = added ? "friend_added" : "request_approved";
    people_untouched(!added, added, false);
    bool friend_made = false;
    for (const auto& line : lines(event)) {
      if (line.value("name", "") == plan_.target) {
        friend_made = true;
      } else {
        wrong(std::string(event) + " " + line.dump());
      }
    }
    // The welcome belongs in the person's greeting chat, or in the chat the
    // approval made for them.
    const auto meant = [&](const sim::WeChat::Sent& s) {
      return added ? s.chat_id == seen_.target_chat : s.chat == plan_.target && s.chat_id >= seen_.chats_at_start;
    };
    sends_only_to(meant);
    bool invited = false;
    for (const auto& line : lines("group_invited")) {
      if (line.value("group", "") == plan_.group && line.value("members", json()) == json::array({plan_.target})) {
        invited = true;
      } else {
        wrong("invitation " + line.dump());
      }
    }
    if (!seen_.succeeded) return;
    if (!friend_made) unconfirmed(std::string("no ") + event + " for " + plan_.target);
    require_sent(meant);
    const json group_add = seen_.result.value("group_add", json::object());
    if (group_add.value("status", "") == "added" && !invited) unconfirmed("group add reported without the invitation");
  }

  void listener() {
    people_untouched(true, true, true);
    for (const auto& message : seen_.messages) {
      // Every message names the group it was said in.
      if (!text::starts_with(message.content, message.group + "#")) {
        ++verdict_.misattributed_messages;
        verdict_.findings.push_back("message '" + message.content + "' reported under " + message.group);
      }
    }
    for (const auto& s : seen_.sent) {
      if (!text::starts_with(s.text, reply_to(s.chat + "#"))) wrong("reply " + describe(s));
    }
    for (const auto& reply : seen_.replies) {
      if (!reply.confirmed) continue;
      const bool found = std::any_of(seen_.sent.begin(), seen_.sent.end(), [&](const sim::WeChat::Sent& s) {
        return s.chat == reply.group && s.text == reply.text;
      });
      if (!found) unconfirmed("reply '" + reply.text + "' to " + reply.group);
    }
  }

  const Plan& plan_;
  const Observed& seen_;
  Verdict verdict_;
};

}  // namespace

std::string reply_to(const std::string& content) { return "回复:" + content; }

Verdict judge(const Plan& plan, const Observed& observed) { return Judgement(plan, observed).run(); }

}  // namespace campaign
