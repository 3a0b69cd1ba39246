#pragma once
// The landmarks of WeChat's UI Automation tree that the features look for,
// in one table: the features take their constants from here and `vexel
// doctor` checks every row, so a landmark added to a feature is checked by
// the doctor without a second list.
//
// A landmark is one element: a control type (Unknown: any) and a property
// that must equal one of its `values` (alternatives that different builds
// or states use, tried in order), or start with, end with or contain one,
// optionally below another landmark. `context` names the state of WeChat in
// which it shows ("" for the main window at rest); the doctor calls a
// landmark missing only when another landmark of its context is on screen.
//
// Some landmarks are WeChat's own words inside content that may or may not
// be there (the mark in a greeting row's Name, a pending request's mark, a
// search heading that only shows with results of its kind). Nothing else
// tells that such content is on screen, so each has a context of its own
// (or shares one with what shows only beside it): the doctor finds it or
// calls it not shown, never missing.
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

enum class Match {
  automation_id,
  automation_id_prefix,
  automation_id_suffix,
  class_name,
  class_name_contains,
  name,
  name_contains,
};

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
// A burst of messages can fill the chat without one.
inline constexpr std::string_view TIME_SHOWN = "an open chat shows a time stamp or notice";
// Text inputs of every kind have these classes (the verification window's
// too), so one showing tells nothing of an open chat.
inline constexpr std::string_view INPUT_SHOWN = "a window shows a text input";
inline constexpr std::string_view BUBBLE_SHOWN = "an open chat shows a picture, file or link";
inline constexpr std::string_view SEARCH_POPUP_OPEN = "the search popup is open";
inline constexpr std::string_view CONTACTS_TAB_OPEN = "the contacts tab is shown";
inline constexpr std::string_view PROFILE_POPUP_OPEN = "a profile popup is open";
inline constexpr std::string_view APPLY_WINDOW_OPEN = "the add-friend application window is open";
inline constexpr std::string_view VERIFY_WINDOW_OPEN = "the friend verification window is open";
inline constexpr std::string_view GROUP_PANEL_OPEN = "a group's detail panel is open";
inline constexpr std::string_view MEMBER_PICKER_OPEN = "the member picker is open";
inline constexpr std::string_view INVITE_CONFIRM_OPEN = "a group asks to confirm an invitation";
inline constexpr std::string_view GREETING_CHAT_OPEN = "a greeting chat is open";
inline constexpr std::string_view REQUEST_SHOWN = "a friend request's detail is shown";
inline constexpr std::string_view NICKNAME_CONFIRM_OPEN = "a new group nickname awaits confirmation";
inline constexpr std::string_view ANNOUNCEMENT_WINDOW_OPEN = "a group's announcement window is open";
inline constexpr std::string_view ANNOUNCEMENT_SHOWN = "the announcement window shows an announcement";
inline constexpr std::string_view ANNOUNCEMENT_EDITING = "an announcement is being edited";
inline constexpr std::string_view PUBLISH_CONFIRM_OPEN = "an announcement awaits confirmation to publish";
// Contexts of WeChat's words in content that may be absent.
inline constexpr std::string_view GREETING_LISTED = "the chat list shows a greeting";
inline constexpr std::string_view REQUEST_PENDING = "the contact list shows a pending friend request";
inline constexpr std::string_view CONTACTS_FOUND = "the search popup lists contacts";
inline constexpr std::string_view GROUPS_FOUND = "the search popup lists groups";
inline constexpr std::string_view FUNCTIONS_FOUND = "the search popup lists functions";
inline constexpr std::string_view NETWORK_FOUND = "the search popup offers web results";
inline constexpr std::string_view HISTORY_FOUND = "the search popup lists chat history";
inline constexpr std::string_view FREQUENT_FOUND = "the search popup lists frequent chats";
inline constexpr std::string_view MORE_RESULTS = "a search heading holds more results than it shows";
inline constexpr std::string_view MORE_MEMBERS = "a group's panel holds more members than it shows";

namespace f = feature;
// X(constant, label, match, control type, context, within, features, values...)
// `within`: another landmark the element must lie below (nullptr: anywhere).
#define VEXEL_LANDMARKS(X)                                                                                        \
  X(SESSION_LIST, "chat list", automation_id, List, "", nullptr,                                                  \
    f::SEND | f::SESSION_SCAN | f::GREETING_MONITOR | f::FRIEND_REQUESTS | f::ADD_CONTACT | f::LISTENER_WINDOWS, \
    "session_list")                                                                                               \
  X(SESSION_LIST_NAME, "chat list name", name, List, "", nullptr, f::LISTENER_WINDOWS, "会话")                    \
  X(SESSION_ITEM, "chat row", automation_id_prefix, ListItem, "", nullptr,                                        \
    f::SEND | f::SESSION_SCAN | f::GREETING_MONITOR | f::FRIEND_REQUESTS | f::ADD_CONTACT, "session_item_")      \
  X(GREETING_MARK, "greeting mark", name_contains, ListItem, GREETING_LISTED, &SESSION_LIST,                      \
    f::GREETING_MONITOR | f::ADD_CONTACT, "以上是打招呼的消息")                                                   \
  X(SEARCH_BOX, "search box", name, Edit, "", nullptr, f::SEND | f::SEARCH | f::GROUP_PANEL | f::MEMBER_PICKER,  \
    "搜索")                                                                                                       \
  X(CHATS_TAB, "chats tab", name, Button, "", nullptr, f::ADD_CONTACT | f::FRIEND_REQUESTS, "微信")              \
  X(CONTACTS_TAB, "contacts tab", name, Button, "", nullptr, f::FRIEND_REQUESTS, "通讯录")                        \
  X(CLOSE_BUTTON, "window close button", name, Button, "", nullptr, f::MEMBER_PICKER, "关闭")                     \
  X(CHAT_INPUT, "chat input", automation_id, Edit, OPEN_CHAT, nullptr, f::SEND | f::LISTENER_WINDOWS,            \
    "chat_input_field", "input_field", "msg_input", "edit_input")                                                 \
  X(CHAT_INPUT_CLASS, "chat input class", class_name, Edit, INPUT_SHOWN, nullptr, f::SEND, "mmui::XTextEdit",    \
    "mmui::XValidatorTextEdit", "mmui::XEditEx", "mmui::XRichEdit")                                               \
  X(CHAT_TITLE, "open chat's title", automation_id_suffix, Text, OPEN_CHAT, nullptr,                            \
    f::SEND | f::ADD_CONTACT | f::FRIEND_REQUESTS, "current_chat_name_label")                                     \
  X(MESSAGE_LIST, "message list", automation_id, List, OPEN_CHAT, nullptr, f::HISTORY | f::LISTENER_WINDOWS,     \
    "chat_message_list")                                                                                          \
  X(CHAT_INFO_BUTTON, "chat info button", name, Button, OPEN_CHAT, nullptr, f::GROUP_PANEL | f::MEMBER_PICKER,   \
    "聊天信息", "群聊信息", "信息", "详情")                                                                       \
  X(TEXT_MESSAGE, "text message", class_name, Unknown, MESSAGES_SHOWN, nullptr,                                  \
    f::HISTORY | f::LISTENER_WINDOWS, "mmui::ChatTextItemView")                                                   \
  X(TIME_OR_NOTICE, "time stamp or notice", class_name, Unknown, TIME_SHOWN, nullptr,                            \
    f::HISTORY | f::LISTENER_WINDOWS, "mmui::ChatItemView")                                                       \
  X(BUBBLE_MESSAGE, "other message bubble", class_name, Unknown, BUBBLE_SHOWN, nullptr,                          \
    f::HISTORY | f::LISTENER_WINDOWS, "mmui::ChatBubbleItemView")                                                 \
  X(SEARCH_POPUP, "search popup", class_name, Window, SEARCH_POPUP_OPEN, nullptr, f::SEND | f::SEARCH,           \
    "mmui::SearchContentPopover", "mmui::SearchPopover", "mmui::XSearchPopup", "mmui::XPopupWindow")             \
  X(SEARCH_RESULT_LIST, "search result list", automation_id, List, SEARCH_POPUP_OPEN, &SEARCH_POPUP,              \
    f::SEND | f::SEARCH, "search_list", "search_result_list", "result_list", "list")                              \
  X(SEARCH_RESULT, "search result", automation_id_prefix, Unknown, SEARCH_POPUP_OPEN, nullptr,                   \
    f::SEND | f::SEARCH, "search_item_")                                                                          \
  X(SEARCH_RESULT_ROW, "search result row", class_name_contains, Unknown, SEARCH_POPUP_OPEN, nullptr,             \
    f::SEND | f::SEARCH, "SearchContentCellView")                                                                 \
  X(SEARCH_RESULT_CELL, "search result cell", class_name, Unknown, SEARCH_POPUP_OPEN, &SEARCH_POPUP,             \
    f::SEND | f::SEARCH, "mmui::XTableCell")                                                                      \
  X(CONTACTS_HEADING, "contacts heading", name, Unknown, CONTACTS_FOUND, &SEARCH_POPUP, f::SEND | f::SEARCH,      \
    "联系人")                                                                                                     \
  X(GROUPS_HEADING, "groups heading", name, Unknown, GROUPS_FOUND, &SEARCH_POPUP, f::SEND | f::SEARCH, "群聊")    \
  X(FUNCTIONS_HEADING, "functions heading", name, Unknown, FUNCTIONS_FOUND, &SEARCH_POPUP, f::SEND | f::SEARCH,   \
    "功能")                                                                                                       \
  X(FUNCTION_RESULT, "function result", automation_id_prefix, Unknown, FUNCTIONS_FOUND, nullptr,                  \
    f::SEND | f::SEARCH, "search_item_function")                                                                  \
  X(NETWORK_HEADING, "web results heading", name, Unknown, NETWORK_FOUND, &SEARCH_POPUP, f::SEND | f::SEARCH,     \
    "搜索网络结果")                                                                                               \
  X(HISTORY_HEADING, "chat history heading", name, Unknown, HISTORY_FOUND, &SEARCH_POPUP, f::SEND | f::SEARCH,    \
    "聊天记录")                                                                                                   \
  X(FREQUENT_HEADING, "frequent chats heading", name, Unknown, FREQUENT_FOUND, &SEARCH_POPUP,                     \
    f::SEND | f::SEARCH, "最常使用")                                                                              \
  X(VIEW_ALL, "view-all row", name_contains, Unknown, MORE_RESULTS, &SEARCH_POPUP, f::SEND | f::SEARCH,           \
    "查看全部")                                                                                                   \
  X(CONTACT_LIST, "contact list", automation_id, List, CONTACTS_TAB_OPEN, nullptr, f::FRIEND_REQUESTS,           \
    "primary_table_.contact_list")                                                                                \
  X(PENDING_REQUEST, "pending request mark", name_contains, Unknown, REQUEST_PENDING, &CONTACT_LIST,              \
    f::FRIEND_REQUESTS, "等待验证")                                                                               \
  X(VERIFY_BUTTON, "go-to-verification button", name, Button, REQUEST_SHOWN, nullptr, f::FRIEND_REQUESTS,         \
    "前往验证")                                                                                                   \
  X(NOT_FRIEND_BANNER, "not-a-friend banner", name_contains, Unknown, GREETING_CHAT_OPEN, nullptr,                \
    f::ADD_CONTACT, "对方还不是你的朋友")                                                                         \
  X(ADD_TO_CONTACTS, "add-to-contacts button", name_contains, Unknown, GREETING_CHAT_OPEN, nullptr,               \
    f::ADD_CONTACT, "添加到通讯录")                                                                               \
  X(PROFILE_POPUP, "profile popup", class_name_contains, Window, PROFILE_POPUP_OPEN, nullptr, f::ADD_CONTACT,     \
    "ProfileUniquePop")                                                                                           \
  X(ADD_FRIEND_BUTTON, "add-friend button", automation_id_suffix, Unknown, PROFILE_POPUP_OPEN, nullptr,          \
    f::ADD_CONTACT, ".ContactProfileBottomUi.add_friend_button")                                                  \
  X(ADD_FRIEND_BUTTON_ID, "add-friend button's full id", automation_id, Unknown, PROFILE_POPUP_OPEN, nullptr,     \
    f::ADD_CONTACT, "fixed_height_v1_view.content_v_view.ContactProfileBottomUi.add_friend_button")               \
  X(APPLY_WINDOW, "add-friend application window", name_contains, Window, APPLY_WINDOW_OPEN, nullptr,             \
    f::ADD_CONTACT, "申请添加朋友")                                                                               \
  X(APPLY_CONFIRM, "application confirm button", name_contains, Button, APPLY_WINDOW_OPEN, &APPLY_WINDOW,         \
    f::ADD_CONTACT, "确定")                                                                                       \
  X(VERIFY_WINDOW, "friend verification window", name_contains, Window, VERIFY_WINDOW_OPEN, nullptr,              \
    f::FRIEND_REQUESTS, "通过朋友验证")                                                                           \
  X(GROUP_PANEL, "group detail panel", class_name, Group, GROUP_PANEL_OPEN, nullptr,                             \
    f::GROUP_PANEL | f::ANNOUNCEMENTS, "mmui::ChatRoomMemberInfoView", "mmui::GroupInfoView",                     \
    "mmui::ChatRoomInfoView", "mmui::XGroupDetailPanel")                                                          \
  X(GROUP_PANEL_CLASS_PART, "group detail panel class part", class_name_contains, Unknown, GROUP_PANEL_OPEN,      \
    nullptr, f::SEND | f::SEARCH, "ChatRoomMemberInfoView", "GroupInfoView", "ChatRoomInfoView")                  \
  X(MEMBER_CELL, "member cell", class_name, Unknown, GROUP_PANEL_OPEN, nullptr, f::GROUP_PANEL | f::MEMBER_PICKER, \
    "mmui::ChatMemberCell")                                                                                       \
  X(MEMBER_LIST, "member list", automation_id, List, GROUP_PANEL_OPEN, nullptr, f::GROUP_PANEL,                   \
    "chat_member_list", "member_list", "group_member_list", "list")                                               \
  X(VIEW_MORE, "view-more button", name_contains, Unknown, MORE_MEMBERS, nullptr, f::GROUP_PANEL, "查看更多")     \
  X(NICKNAME_ROW, "own nickname row", name_contains, Unknown, GROUP_PANEL_OPEN, nullptr, f::GROUP_PANEL,          \
    "我在本群的昵称")                                                                                             \
  X(DO_NOT_DISTURB_ROW, "do-not-disturb toggle", name_contains, Unknown, GROUP_PANEL_OPEN, nullptr,               \
    f::GROUP_PANEL, "消息免打扰")                                                                                 \
  X(PIN_CHAT_ROW, "pin toggle", name_contains, Unknown, GROUP_PANEL_OPEN, nullptr, f::GROUP_PANEL, "置顶聊天")    \
  X(NICKNAME_CONFIRM, "nickname confirm button", name, Button, NICKNAME_CONFIRM_OPEN, nullptr, f::GROUP_PANEL,    \
    "修改")                                                                                                       \
  X(ANNOUNCEMENT_ROW, "announcement row", name_contains, Unknown, GROUP_PANEL_OPEN, &GROUP_PANEL,                 \
    f::ANNOUNCEMENTS, "群公告")                                                                                   \
  X(ANNOUNCEMENT_WINDOW, "announcement window", name_contains, Window, ANNOUNCEMENT_WINDOW_OPEN, nullptr,         \
    f::ANNOUNCEMENTS, "公告")                                                                                     \
  X(EDIT_ANNOUNCEMENT, "edit-announcement button", name, Unknown, ANNOUNCEMENT_SHOWN, &ANNOUNCEMENT_WINDOW,       \
    f::ANNOUNCEMENTS, "编辑群公告")                                                                               \
  X(ANNOUNCEMENT_FIELD, "announcement field", automation_id, Edit, ANNOUNCEMENT_EDITING, &ANNOUNCEMENT_WINDOW,    \
    f::ANNOUNCEMENTS, "xeditorInputId", "announcement_input", "edit_input", "input_field")                        \
  X(ANNOUNCEMENT_FIELD_CLASS, "announcement field class", class_name, Edit, ANNOUNCEMENT_EDITING,                 \
    &ANNOUNCEMENT_WINDOW, f::ANNOUNCEMENTS, "mmui::XTextEdit", "mmui::XValidatorTextEdit", "mmui::XEditEx")       \
  X(ANNOUNCEMENT_DONE, "announcement done button", name, Unknown, ANNOUNCEMENT_EDITING, &ANNOUNCEMENT_WINDOW,     \
    f::ANNOUNCEMENTS, "完成")                                                                                     \
  X(PUBLISH_CANCEL, "publish dialog cancel button", name_contains, Button, PUBLISH_CONFIRM_OPEN,                  \
    &ANNOUNCEMENT_WINDOW, f::ANNOUNCEMENTS, "取消")                                                               \
  X(PUBLISH_CANCEL_ID, "publish dialog cancel id", automation_id, Unknown, PUBLISH_CONFIRM_OPEN, nullptr,         \
    f::ANNOUNCEMENTS, "js_wrap_btn")                                                                              \
  X(MEMBER_PICKER, "member picker", class_name, Unknown, MEMBER_PICKER_OPEN, nullptr, f::MEMBER_PICKER,          \
    "mmui::SessionPickerWindow")                                                                                  \
  X(PICKER_LIST, "picker list", automation_id, Unknown, MEMBER_PICKER_OPEN, nullptr, f::MEMBER_PICKER,            \
    "sp_search_result_list", "sp_to_select_contact_list")                                                         \
  X(PICKER_CONFIRM, "picker confirm button", automation_id, Unknown, MEMBER_PICKER_OPEN, nullptr,                 \
    f::MEMBER_PICKER, "confirm_btn")                                                                              \
  X(PICKER_CANCEL, "picker cancel button", automation_id, Unknown, MEMBER_PICKER_OPEN, nullptr, f::MEMBER_PICKER, \
    "cancel_btn")                                                                                                 \
  X(PICKER_CANCEL_NAME, "picker cancel button name", name, Button, MEMBER_PICKER_OPEN, &MEMBER_PICKER,            \
    f::MEMBER_PICKER, "取消")                                                                                     \
  X(INVITE_BUTTON, "invite button", name, Button, INVITE_CONFIRM_OPEN, nullptr, f::MEMBER_PICKER, "邀请")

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
