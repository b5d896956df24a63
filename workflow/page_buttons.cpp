// page_buttons.cpp — the image buttons of the step pages.
#include "workflow/page_buttons.h"

#include "document/cardyx_document.h"
#include "platform/win/kernel/module.h"
#include "workflow/step_page_helpers.h"

namespace Cardyx {
namespace {
// Dresses push buttons of a page's template with resource images, lines a point button up with its
// edit, and sends the command that opens the analysis settings.
constexpr WORD kOpenCardyxSettings = 276;
constexpr DWORD kOpenSettingsFlags = 4;

RECT RectInDialog(HWND dialog, HWND control) {
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}
}  // namespace

bool SetUpImageButton(HWND dialog, int id, UINT bitmapId, WTLControls::CWtlBitmapButton& button,
                      std::unique_ptr<Gdiplus::Bitmap>& image) {
  HWND control = ::GetDlgItem(dialog, id);
  if (!control || !button.SubclassWindow(control)) return false;
  // An image that is already loaded is reused whatever bitmapId says, so buttons with different
  // pictures need separate image pointers.
  if (!image)
    image.reset(Gdiplus::Bitmap::FromResource(
        ThisModuleHandle(), MAKEINTRESOURCEW(static_cast<UINT_PTR>(bitmapId))));
  if (!image) return false;
  button.SetImage(image.get());
  return true;
}

void FitPointButtonToEdit(HWND dialog, int buttonId, int editId) {
  HWND button = ::GetDlgItem(dialog, buttonId);
  HWND edit = ::GetDlgItem(dialog, editId);
  if (!button || !edit) return;
  // Both rectangles are in dialog client coordinates, as SetWindowPos expects for a child. An edit
  // from 40 to 60 gives a button top of 39 and a height of 22.
  const RECT b = RectInDialog(dialog, button);
  const RECT e = RectInDialog(dialog, edit);
  ::SetWindowPos(button, nullptr, b.left, e.top - 1, b.right - b.left, (e.bottom - e.top) + 2,
                 SWP_NOACTIVATE | SWP_NOZORDER);
}

void SendOpenCardyxSettings(CardyxDocument& document) {
  SendStepCommand(document, kOpenCardyxSettings, kOpenSettingsFlags);
}

}  // namespace Cardyx
