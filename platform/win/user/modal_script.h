// modal_script.h — the scripted driver that answers modal UI in tests: modal dialogs, message
// boxes and popup menus. Each modal call takes the next matching script entry; a modal UI with
// no entry throws sw::test::UnexpectedModal (the test fails with the UI's description). Every
// modal UI is logged.
#pragma once
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win/user/winuser.h"

namespace sw::test {

class UnexpectedModal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A modal dialog: the driver runs once the dialog is shown (after WM_INITDIALOG) and acts on it
// as a user would (ui::Type, ui::Click ...). When the driver returns, pending messages are
// pumped; a dialog still open then is an error (UnexpectedModal). Drivers registered with a
// template id answer only that dialog; the others answer any dialog, first registered first.
using ModalDriver = std::function<void(HWND dialog)>;
void OnModal(ModalDriver driver);
void OnModal(int template_id, ModalDriver driver);

// Message boxes take the next answer (IDOK, IDYES ...).
void AnswerMessageBox(int answer);
// With `on`, a modal dialog that only tells something, as a message box does (static texts, an
// icon or picture, push buttons; nothing to type or choose), and that no driver registered for
// its template id answers, takes the next message box answer instead: its texts are the box's
// text (logged in MessageBoxLog), and the button of the answer's id is pressed, or its only
// button whatever the answer. Without an answer it throws UnexpectedModal with its caption and
// text, as a message box does. Off by default (ResetScripts turns it off).
void AnswerMessageDialogsAsBoxes(bool on);
struct MessageBoxRecord {
  HWND owner;
  std::u16string text;
  std::u16string caption;
  UINT flags;
  int answer;
};
const std::vector<MessageBoxRecord>& MessageBoxLog();

// Popup menus take the next command (0 = dismissed). `whileOpen`, when given, runs while the
// menu is up, before it closes (e.g. to post the click that closes it).
void AnswerPopupMenu(UINT command, std::function<void()> whileOpen = nullptr);
struct PopupMenuRecord {
  struct Item {
    UINT id;
    UINT flags;
    std::u16string text;
    HMENU submenu;
  };
  UINT flags = 0;
  int x = 0;
  int y = 0;
  HWND owner = nullptr;
  std::optional<RECT> exclude;
  std::vector<Item> items;
  UINT answer = 0;
};
const std::vector<PopupMenuRecord>& PopupMenuLog();

struct ModalRecord {
  HWND dialog;
  int template_id;  // -1 when built from memory without an id
  std::u16string caption;
  INT_PTR result;
};
const std::vector<ModalRecord>& ModalLog();

// Script entries not yet used (tests check it is zero at the end), all of them and by kind.
size_t PendingScripts();
size_t PendingModalDrivers();
size_t PendingMessageBoxAnswers();
size_t PendingPopupMenuAnswers();
// Clears scripts and logs (ResetDesktop does it too).
void ResetScripts();

namespace detail {
UINT AnswerPopupMenu(PopupMenuRecord record);
int AnswerMessageBox(MessageBoxRecord record);
// Runs the driver for a shown modal dialog; throws UnexpectedModal when none is registered or
// when the dialog is still open after it.
void RunModal(HWND dialog, int template_id);
void LogModal(ModalRecord record);
}  // namespace detail

}  // namespace sw::test
