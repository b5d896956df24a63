// clipboard.cpp — the clipboard.
#include "platform/win/user/clipboard.h"

#include <map>

#include "platform/com/hglobal.h"
#include "platform/win/user/window_impl.h"

namespace {

struct Clipboard {
  bool open = false;
  HWND owner = nullptr;
  bool emptied_by_opener = false;
  int fail_opens = 0;
  std::map<UINT, HANDLE> data;
};

Clipboard& C() {
  static Clipboard clipboard;
  return clipboard;
}

void FreeData(UINT format, HANDLE h) {
  if (format == CF_UNICODETEXT || format == CF_TEXT) GlobalFree(h);
  // Metafiles and bitmaps stay the drawing library's objects (deleted by their owners).
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
  auto& c = C();
  if (c.fail_opens > 0) {
    --c.fail_opens;
    return FALSE;
  }
  if (c.open) return FALSE;
  c.open = true;
  c.owner = owner;
  c.emptied_by_opener = false;
  return TRUE;
}

BOOL CloseClipboard() {
  auto& c = C();
  if (!c.open) return FALSE;
  c.open = false;
  c.owner = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  auto& c = C();
  if (!c.open) return FALSE;
  for (auto& [f, h] : c.data) FreeData(f, h);
  c.data.clear();
  c.emptied_by_opener = true;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  auto& c = C();
  if (!c.open || !c.emptied_by_opener || !data) return nullptr;
  if (auto it = c.data.find(format); it != c.data.end() && it->second != data)
    FreeData(format, it->second);
  c.data[format] = data;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  auto& c = C();
  if (!c.open) return nullptr;
  auto it = c.data.find(format);
  return it == c.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) { return C().data.count(format) ? TRUE : FALSE; }

HWND GetOpenClipboardWindow() { return C().open ? C().owner : nullptr; }

namespace sw::clipboard {

void FailNextOpens(int n) { C().fail_opens = n; }
bool IsOpen() { return C().open; }

std::u16string Text() {
  auto it = C().data.find(CF_UNICODETEXT);
  if (it == C().data.end()) return {};
  const auto* p = static_cast<const char16_t*>(GlobalLock(it->second));
  if (!p) return {};
  size_t max = GlobalSize(it->second) / sizeof(char16_t);
  std::u16string out;
  for (size_t i = 0; i < max && p[i]; ++i) out += p[i];
  GlobalUnlock(it->second);
  return out;
}

HENHMETAFILE EnhMetaFile() {
  auto it = C().data.find(CF_ENHMETAFILE);
  return it == C().data.end() ? nullptr : static_cast<HENHMETAFILE>(it->second);
}

void Reset() {
  // The clipboard owns the blocks it was given: free them with the rest of its state.
  for (auto& [f, h] : C().data) FreeData(f, h);
  C() = Clipboard{};
}

}  // namespace sw::clipboard
