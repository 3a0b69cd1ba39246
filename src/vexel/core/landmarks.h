#pragma once
// The landmarks of WeChat's UI Automation tree that the features look for,
// in one table: the features take their constants from here and `vexel
// doctor` checks every row, so a landmark added to a feature is checked by
// the doctor without a second list.
//
// A landmark is one element: a control type (Unknown: any) and a property
// that must equal one of its `values` (alternatives that different builds
// use, tried in order), or start or end with one, optionally below another
// landmark. `context` names the state of WeChat in which it shows ("" for
// the main window at rest); the doctor calls a landmark missing only when
// another landmark of its context is on screen.
#include <span>
#include <string_view>

#include "platform/uia.h"

namespace vexel::landmarks {

// Features, as the doctor names them; a landmark's `features` is a set of these.
namespace feature {
inline constexpr unsigned SEND = 1u << 0;
inline constexpr unsigned SEARCH = 1u << 1;
inline constexpr unsigned SESSION_SCAN = 1u << 2;
inline constexpr unsigned GREETING_MONITOR = 1u << 3;
inline constexpr unsigned FRIEND_REQUESTS = 1u << 4;
inline constexpr unsigned ADD_CONTACT = 1u << 5;
inline constexpr unsigned GROUP_PANEL = 1u << 6;
inline constexpr unsigned MEMBER_PICKER = 1u << 7;
inline constexpr unsigned ANNOUNCEMENTS = 1u << 8;
inline constexpr unsigned HISTORY = 1u << 9;
inline constexpr unsigned LISTENER_WINDOWS = 1u << 10;
}  // namespace feature

struct FeatureName {
  unsigned bit;
  std::string_view name;
};
inline constexpr FeatureName FEATURES[] = {
    {feature::SEND, "send"},
    {feature::SEARCH, "search"},
    {feature::SESSION_SCAN, "session scan"},
    {feature::GREETING_MONITOR, "greeting monitor"},
    {feature::FRIEND_REQUESTS, "friend requests"},
    {feature::ADD_CONTACT, "add contact"},
    {feature::GROUP_PANEL, "group panel"},
    {feature::MEMBER_PICKER, "member picker"},
    {feature::ANNOUNCEMENTS, "announcements"},
    {feature::HISTORY, "history"},
    {feature::LISTENER_WINDOWS, "listener windows"},
};

enum class Match { automation_id, automation_id_prefix, automation_id_suffix, class_name, name };

struct Landmark {
  std::string_view id;     // the constant's name
  std::string_view label;  // what the doctor prints
  Match match;
  uia::ControlType type;
  std::string_view context;
  const Landmark* within;
  unsigned features;
  std::span<const std::string_view> values;

  // The first (or only) value.
  constexpr std::string_view value() const { return values.front(); }
  // Whether an element with these properties is this landmark.
  bool matches(uia::ControlType element_type, std::string_view name, std::string_view automation_id,
               std::string_view class_name) const;
};

// Contexts: where a landmark shows.
inline constexpr std::string_view OPEN_CHAT = "a chat is open";
inline constexpr std::string_view MESSAGES_SHOWN = "an open chat shows text messages";
inline constexpr std::string_view BUBBLE_SHOWN = "an open chat shows a picture, file or link";
inline constexpr std::string_view SEARCH_POPUP_OPEN = "the search popup is open";
inline constexpr std::string_view CONTACTS_TAB_OPEN = "the contacts tab is shown";
inline constexpr std::string_view PROFILE_POPUP_OPEN = "a profile popup is open";
inline constexpr std::string_view APPLY_WINDOW_OPEN = "the add-friend application window is open";
inline constexpr std::string_view VERIFY_WINDOW_OPEN = "the friend verification window is open";
inline constexpr std::string_view GROUP_PANEL_OPEN = "a group's detail panel is open";
inline constexpr std::string_view MEMBER_PICKER_OPEN = "the member picker is open";

namespace f = feature;
// X(constant, label, match, control type, context, within, features, values...)
// `within`: another landmark the element must lie below (nullptr: anywhere).
#define VEXEL_LANDMARKS(X)                                                                                        \
  X(SESSION_LIST, "chat list", automation_id, List, "", nullptr,                                                  \
    f::SEND | f::SESSION_SCAN | f::GREETING_MONITOR | f::FRIEND_REQUESTS | f::ADD_CONTACT | f::LISTENER_WINDOWS, \
    "session_list")                                                                                               \
  X(SESSION_ITEM, "chat row", automation_id_prefix, ListItem, "", nullptr,                                        \
    f::SEND | f::SESSION_SCAN | f::GREETING_MONITOR | f::FRIEND_REQUESTS | f::ADD_CONTACT, "session_item_")      \
  X(SEARCH_BOX, "search box", name, Edit, "", nullptr, f::SEND | f::SEARCH | f::GROUP_PANEL | f::MEMBER_PICKER,  \
    "搜索")                                                                                                       \
  X(CHATS_TAB, "chats tab", name, Button, "", nullptr, f::ADD_CONTACT | f::FRIEND_REQUESTS, "微信")              \
  X(CONTACTS_TAB, "contacts tab", name, Button, "", nullptr, f::FRIEND_REQUESTS, "通讯录")                        \
  X(CHAT_INPUT, "chat input", automation_id, Edit, OPEN_CHAT, nullptr, f::SEND | f::LISTENER_WINDOWS,            \
    "chat_input_field", "input_field", "msg_input", "edit_input")                                                 \
  X(CHAT_INPUT_CLASS, "chat input class", class_name, Edit, OPEN_CHAT, nullptr, f::SEND, "mmui::XTextEdit",      \
    "mmui::XValidatorTextEdit", "mmui::XEditEx", "mmui::XRichEdit")                                               \
  X(CHAT_TITLE, "open chat's title", automation_id_suffix, Text, OPEN_CHAT, nullptr,                            \
    f::SEND | f::ADD_CONTACT | f::FRIEND_REQUESTS, "current_chat_name_label")                                     \
  X(MESSAGE_LIST, "message list", automation_id, List, OPEN_CHAT, nullptr, f::HISTORY | f::LISTENER_WINDOWS,     \
    "chat_message_list")                                                                                          \
  X(CHAT_INFO_BUTTON, "chat info button", name, Button, OPEN_CHAT, nullptr, f::GROUP_PANEL | f::MEMBER_PICKER,   \
    "聊天信息", "群聊信息", "信息", "详情")                                                                       \
  X(TEXT_MESSAGE, "text message", class_name, Unknown, MESSAGES_SHOWN, nullptr,                                  \
    f::HISTORY | f::LISTENER_WINDOWS, "mmui::ChatTextItemView")                                                   \
  X(TIME_OR_NOTICE, "time stamp or notice", class_name, Unknown, MESSAGES_SHOWN, nullptr,                        \
    f::HISTORY | f::LISTENER_WINDOWS, "mmui::ChatItemView")                                                       \
  X(BUBBLE_MESSAGE, "other message bubble", class_name, Unknown, BUBBLE_SHOWN, nullptr,                          \
    f::HISTORY | f::LISTENER_WINDOWS, "mmui::ChatBubbleItemView")                                                 \
  X(SEARCH_POPUP, "search popup", class_name, Window, SEARCH_POPUP_OPEN, nullptr, f::SEND | f::SEARCH,           \
    "mmui::SearchContentPopover", "mmui::SearchPopover", "mmui::XSearchPopup", "mmui::XPopupWindow")             \
  X(SEARCH_RESULT, "search result", automation_id_prefix, Unknown, SEARCH_POPUP_OPEN, nullptr,                   \
    f::SEND | f::SEARCH, "search_item_")                                                                          \
  X(SEARCH_RESULT_CELL, "search result cell", class_name, Unknown, SEARCH_POPUP_OPEN, &SEARCH_POPUP,             \
    f::SEND | f::SEARCH, "mmui::XTableCell")                                                                      \
  X(CONTACT_LIST, "contact list", automation_id, List, CONTACTS_TAB_OPEN, nullptr, f::FRIEND_REQUESTS,           \
    "primary_table_.contact_list")                                                                                \
  X(ADD_FRIEND_BUTTON, "add-friend button", automation_id_suffix, Unknown, PROFILE_POPUP_OPEN, nullptr,          \
    f::ADD_CONTACT, ".ContactProfileBottomUi.add_friend_button")                                                  \
  X(APPLY_WINDOW, "add-friend application window", name, Window, APPLY_WINDOW_OPEN, nullptr, f::ADD_CONTACT,     \
    "申请添加朋友")                                                                                               \
  X(VERIFY_WINDOW, "friend verification window", name, Window, VERIFY_WINDOW_OPEN, nullptr, f::FRIEND_REQUESTS,  \
    "通过朋友验证")                                                                                               \
  X(GROUP_PANEL, "group detail panel", class_name, Group, GROUP_PANEL_OPEN, nullptr,                             \
    f::GROUP_PANEL | f::ANNOUNCEMENTS, "mmui::ChatRoomMemberInfoView", "mmui::GroupInfoView",                     \
    "mmui::ChatRoomInfoView", "mmui::XGroupDetailPanel")                                                          \
  X(MEMBER_CELL, "member cell", class_name, Unknown, GROUP_PANEL_OPEN, nullptr, f::GROUP_PANEL | f::MEMBER_PICKER, \
    "mmui::ChatMemberCell")                                                                                       \
  X(ANNOUNCEMENT_ROW, "announcement row", name, Unknown, GROUP_PANEL_OPEN, &GROUP_PANEL, f::ANNOUNCEMENTS,       \
    "群公告")                                                                                                     \
  X(MEMBER_PICKER, "member picker", class_name, Unknown, MEMBER_PICKER_OPEN, nullptr, f::MEMBER_PICKER,          \
    "mmui::SessionPickerWindow")

#define VEXEL_LANDMARK_DEFINE(NAME, LABEL, MATCH, TYPE, CONTEXT, WITHIN, FEATURES, ...)                \
  inline constexpr std::string_view NAME##_VALUES[] = {__VA_ARGS__};                                   \
  inline constexpr Landmark NAME{#NAME,    LABEL,    Match::MATCH,  uia::ControlType::TYPE, CONTEXT, \
                                 WITHIN,   FEATURES, NAME##_VALUES};
VEXEL_LANDMARKS(VEXEL_LANDMARK_DEFINE)
#undef VEXEL_LANDMARK_DEFINE

#define VEXEL_LANDMARK_ENTRY(NAME, ...) &NAME,
// Every landmark, in the table's order.
inline constexpr const Landmark* ALL[] = {VEXEL_LANDMARKS(VEXEL_LANDMARK_ENTRY)};
#undef VEXEL_LANDMARK_ENTRY

}  // namespace vexel::landmarks
