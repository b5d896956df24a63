#include "hostclient/ui/ui_seams.h"

#include "hostclient/module_state.h"
#include "hostclient/ui/comment.h"
#include "hostclient/ui/resource_module.h"
#include "hostclient/window_seams.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/winuser.h"

namespace {

void PlatformMessageBox(const WCHAR* text, const WCHAR* caption) {
  try {
    MessageBoxW(nullptr, text, caption, MB_OK);
  } catch (...) {
    // A headless process without a scripted answer: the caller has reported on standard error.
  }
}

int PlatformOwnedMessageBox(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type) {
  try {
    return MessageBoxW(owner, text, caption, type);
  } catch (...) {
    return IDOK;  // headless without a scripted answer
  }
}

int ScreenDcBitsPerPixel() {
  HDC dc = GetDC(nullptr);
  const int bits = dc ? GetDeviceCaps(dc, BITSPIXEL) : 32;
  if (dc) ReleaseDC(nullptr, dc);
  return bits;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long DaysFromCivil(long long year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

// The platform's system time (its clock) in whole seconds since 1970.
double PlatformSystemTimeSeconds() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  const long long days = DaysFromCivil(now.wYear, now.wMonth, now.wDay);
  return static_cast<double>(days * 86400 + now.wHour * 3600 + now.wMinute * 60 + now.wSecond);
}

// Makes the saved cursor current again and moves the cursor onto its own position, which makes
// the system draw it anew.
void PlatformRestoreCursor(HCURSOR saved) {
  if (saved != nullptr) SetCursor(saved);
  POINT at{};
  if (GetCursorPos(&at)) SetCursorPos(at.x, at.y);
}

HCURSOR PlatformShowWaitCursor() { return SetCursor(LoadCursorW(nullptr, IDC_WAIT)); }

IUnknown* MakeEventComment(IUnknown* recordData, const void* event, LONG value, ULONGLONG reference,
                           DWORD eventTypeId) {
  auto* comment =
      new TrellClient::EventDataCommentTP(recordData, event, value, reference, eventTypeId);
  comment->AddRef();
  return static_cast<ITrellCommentEx*>(comment);
}

IMessage* MakeShowCommentMessage(IUnknown* comment, DWORD flags) {
  ITrellCommentEx* face = nullptr;
  if (comment == nullptr ||
      FAILED(comment->QueryInterface(IID_ITrellCommentEx, reinterpret_cast<void**>(&face))) ||
      face == nullptr)
    return nullptr;
  auto* message = new ShowComment2Msg(face, flags);
  face->Release();  // the sender keeps the comment alive while the message is sent
  message->AddRef();
  return message;
}

}  // namespace

void InstallHostclientUiSeams() {
  WindowSeams::SetRestoreCursor(&PlatformRestoreCursor);
  WindowSeams::SetShowWaitCursor(&PlatformShowWaitCursor);
  WindowSeams::SetEventComment(&MakeEventComment);
  WindowSeams::SetShowCommentMessage(&MakeShowCommentMessage);
  WindowSeams::SetSystemTimeSeconds(&PlatformSystemTimeSeconds);
  WindowSeams::SetMessageBox(&PlatformMessageBox);
  WindowSeams::SetOwnedMessageBox(&PlatformOwnedMessageBox);
  WindowSeams::SetScreenBitsPerPixel(&ScreenDcBitsPerPixel);
  ModuleState::SetProcessHooks(&ModuleState::CreateResourceModule,
                               &ModuleState::DeleteResourceModule);
}
