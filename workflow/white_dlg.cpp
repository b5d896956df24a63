// white_dlg.cpp — the white dialog's brushes.
#include "workflow/white_dlg.h"

#include <algorithm>
#include <vector>

namespace Qor {
namespace {
// A 32-bit pixel of a bitmap from a COLORREF (0x00BBGGRR) : 0xAARRGGBB, opaque.
std::uint32_t Pixel(COLORREF c) {
  return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
         (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}
}  // namespace

int WhiteDlgFooterTop(HWND dialog) {
  HWND button = ::GetDlgItem(dialog, 1);
  if (!button) button = ::GetDlgItem(dialog, 2);
  if (!button) return -1;
  RECT client{}, r{};
  ::GetClientRect(dialog, &client);
  ::GetWindowRect(button, &r);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  // As far above the button as the client bottom lies below it.
  return std::max(0, static_cast<int>(r.top - (client.bottom - r.bottom)));
}

HBRUSH MakeWhiteDlgBrush(HWND dialog, HBITMAP* bitmap) {
  RECT client{};
  ::GetClientRect(dialog, &client);
  const int height = std::max(1, static_cast<int>(client.bottom - client.top));
  std::vector<std::uint32_t> rows(static_cast<size_t>(height), Pixel(kWhiteDlgBackground));
  const int top = WhiteDlgFooterTop(dialog);
  if (top >= 0 && top < height) {
    std::fill(rows.begin() + top, rows.end(), Pixel(kWhiteDlgFooter));
    rows[static_cast<size_t>(top)] = Pixel(kWhiteDlgFooterLine);
  }
  *bitmap = ::CreateBitmap(1, height, 1, 32, rows.data());
  return *bitmap ? ::CreatePatternBrush(*bitmap) : nullptr;
}

HBRUSH WhiteDlgControlColour(HDC dc, HWND control) {
  ::SetBkMode(dc, TRANSPARENT);
  const int id = ::GetDlgCtrlID(control);
  ::SetDCBrushColor(dc, (id == 1 || id == 2) ? kWhiteDlgFooter : kWhiteDlgBackground);
  return static_cast<HBRUSH>(::GetStockObject(DC_BRUSH));
}

}  // namespace Qor
