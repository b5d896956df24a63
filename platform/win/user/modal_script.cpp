// modal_script.cpp — scripted answers to modal UI and their logs.
#include "platform/win/user/modal_script.h"

#include <deque>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/win/user/controls.h"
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
  bool message_dialogs_as_boxes = false;
};

Scripts& S() {
  static Scripts scripts;
  return scripts;
}

// The texts and push buttons of a dialog that only tells something (static texts, icons or
// pictures, group boxes, push buttons); false for one with anything to type into or choose.
bool ReadMessageDialog(HWND dialog, std::u16string& text, std::vector<HWND>& buttons) {
  struct Scan {
    HWND dialog;
    std::u16string text;
    std::vector<HWND> buttons;
    bool input = false;
  } scan{dialog, {}, {}, false};
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Scan*>(param);
        if (GetParent(child) != s->dialog) return TRUE;
        WCHAR name[32] = {};
        GetClassNameW(child, name, 32);
        std::u16string cls(name);
        for (char16_t& c : cls)
          if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        const DWORD style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
        if (cls == u"static") {
          const DWORD type = style & SS_TYPEMASK;
          if (type == SS_ICON || type == SS_BITMAP || !IsWindowVisible(child)) return TRUE;
          WCHAR line[512] = {};
          GetWindowTextW(child, line, 512);
          if (line[0] != 0) {
            if (!s->text.empty()) s->text += u' ';
            s->text += line;
          }
        } else if (cls == u"button") {
          const DWORD type = style & BS_TYPEMASK;
          if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
            s->buttons.push_back(child);
          else if (type != BS_GROUPBOX)
            s->input = true;
        } else {
          s->input = true;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&scan));
  text = std::move(scan.text);
  buttons = std::move(scan.buttons);
  return !scan.input && !buttons.empty();
}

}  // namespace

void AnswerMessageDialogsAsBoxes(bool on) { S().message_dialogs_as_boxes = on; }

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
  WCHAR caption[256] = {};
  GetWindowTextW(dialog, caption, 256);
  // A dialog that only tells something is answered as a message box is, before any driver meant
  // for any dialog (such a driver types into a control this one has not got).
  std::u16string text;
  std::vector<HWND> buttons;
  if (it == q.end() && S().message_dialogs_as_boxes && ReadMessageDialog(dialog, text, buttons)) {
    sw::PumpUntilIdle();
    const int answer =
        AnswerMessageBox(MessageBoxRecord{GetWindow(dialog, GW_OWNER), text, caption, MB_OK, 0});
    HWND press = buttons.size() == 1 ? buttons.front() : nullptr;
    for (HWND button : buttons)
      if (GetDlgCtrlID(button) == answer) press = button;
    if (press == nullptr)
      throw UnexpectedModal("message dialog '" + Utf16ToUtf8(caption) + "': '" +
                            Utf16ToUtf8(text) + "' has no button for the answer " +
                            std::to_string(answer));
    const int id = GetDlgCtrlID(press);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(press));
    sw::PumpUntilIdle();
    return;
  }
  if (it == q.end())
    for (it = q.begin(); it != q.end(); ++it)
      if (it->first == -1) break;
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
