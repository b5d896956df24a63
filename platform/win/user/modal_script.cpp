// modal_script.cpp — scripted answers to modal UI and their logs.
#include "platform/win/user/modal_script.h"

#include <deque>
#include <string>

#include "platform/base/utf.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_impl.h"

namespace sw::test {
namespace {

struct Scripts {
  std::deque<std::pair<int, ModalDriver>> dialogs;  // template id or -1 for any
  std::deque<int> message_boxes;
  std::deque<std::pair<UINT, std::function<void()>>> menus;
  std::vector<MessageBoxRecord> box_log;
  std::vector<PopupMenuRecord> menu_log;
  std::vector<ModalRecord> modal_log;
};

Scripts& S() {
  static Scripts scripts;
  return scripts;
}

}  // namespace

void OnModal(ModalDriver driver) { S().dialogs.emplace_back(-1, std::move(driver)); }
void OnModal(int template_id, ModalDriver driver) {
  S().dialogs.emplace_back(template_id, std::move(driver));
}
void AnswerMessageBox(int answer) { S().message_boxes.push_back(answer); }
const std::vector<MessageBoxRecord>& MessageBoxLog() { return S().box_log; }
void AnswerPopupMenu(UINT command, std::function<void()> whileOpen) {
  S().menus.emplace_back(command, std::move(whileOpen));
}
const std::vector<PopupMenuRecord>& PopupMenuLog() { return S().menu_log; }
const std::vector<ModalRecord>& ModalLog() { return S().modal_log; }

size_t PendingScripts() { return S().dialogs.size() + S().message_boxes.size() + S().menus.size(); }
size_t PendingModalDrivers() { return S().dialogs.size(); }
size_t PendingMessageBoxAnswers() { return S().message_boxes.size(); }
size_t PendingPopupMenuAnswers() { return S().menus.size(); }

void ResetScripts() { S() = Scripts{}; }

namespace detail {

UINT AnswerPopupMenu(PopupMenuRecord record) {
  if (S().menus.empty()) {
    std::string items;
    for (const auto& it : record.items) items += " '" + Utf16ToUtf8(it.text) + "'";
    throw UnexpectedModal("popup menu with no scripted answer; items:" + items);
  }
  auto [answer, whileOpen] = std::move(S().menus.front());
  S().menus.pop_front();
  record.answer = answer;
  S().menu_log.push_back(record);
  if (whileOpen) whileOpen();
  return record.answer;
}

int AnswerMessageBox(MessageBoxRecord record) {
  if (S().message_boxes.empty())
    throw UnexpectedModal("message box with no scripted answer: '" + Utf16ToUtf8(record.caption) +
                          "': '" + Utf16ToUtf8(record.text) + "'");
  record.answer = S().message_boxes.front();
  S().message_boxes.pop_front();
  S().box_log.push_back(record);
  return record.answer;
}

void RunModal(HWND dialog, int template_id) {
  auto& q = S().dialogs;
  auto it = q.begin();
  for (; it != q.end(); ++it)
    if (it->first == template_id) break;
  if (it == q.end())
    for (it = q.begin(); it != q.end(); ++it)
      if (it->first == -1) break;
  WCHAR caption[256] = {};
  GetWindowTextW(dialog, caption, 256);
  if (it == q.end())
    throw UnexpectedModal("modal dialog " + std::to_string(template_id) + " '" +
                          Utf16ToUtf8(caption) + "' with no scripted driver");
  ModalDriver driver = std::move(it->second);
  q.erase(it);
  sw::PumpUntilIdle();
  driver(dialog);
  sw::PumpUntilIdle();
}

void LogModal(ModalRecord record) { S().modal_log.push_back(std::move(record)); }

}  // namespace detail
}  // namespace sw::test
