// uxtheme.cpp — theme handles, the themed look, buffered animation and the test switches.
#include "platform/theme/uxtheme.h"

#include <map>
#include <mutex>
#include <tuple>
#include <unordered_set>

#include "platform/base/utf.h"

namespace {

struct ThemeHandle {
  std::string cls;
};

struct AnimationBuffer {
  HDC target = nullptr;
  RECT rect{0, 0, 0, 0};
  HDC to = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
};

using PartKey = std::tuple<std::string, int, int>;
using ColorKey = std::tuple<std::string, int, int, int>;

struct State {
  std::mutex mutex;
  bool themed = false;
  bool finalState = false;
  std::map<std::string, HRESULT> failures;
  std::map<PartKey, SIZE> sizes;
  std::map<ColorKey, COLORREF> colors;
  std::unordered_set<ThemeHandle*> handles;
  std::unordered_set<AnimationBuffer*> buffers;
  std::vector<std::string> log;
  int paintInit = 0;
};

void Defaults(State& s) {
  s.themed = false;
  s.finalState = false;
  s.failures.clear();
  s.log.clear();
  s.sizes = {
      {{"TOOLTIP", TTP_CLOSE, 0}, SIZE{14, 14}},
      {{"TOOLTIP", TTP_BALLOONSTEM, 0}, SIZE{21, 21}},
      {{"BUTTON", BP_CHECKBOX, 0}, SIZE{13, 13}},
      {{"BUTTON", BP_RADIOBUTTON, 0}, SIZE{13, 13}},
  };
  s.colors = {
      {{"TOOLTIP", 0, 0, TMT_TEXTCOLOR}, RGB(0, 0, 0)},
      {{"TOOLTIP", 0, 0, TMT_BORDERCOLOR}, RGB(204, 204, 204)},
      {{"TOOLTIP", 0, 0, TMT_FILLCOLOR}, RGB(255, 255, 255)},
      {{"BUTTON", 0, 0, TMT_TEXTCOLOR}, RGB(0, 0, 0)},
      {{"BUTTON", 0, 0, TMT_BORDERCOLOR}, RGB(173, 173, 173)},
      {{"BUTTON", 0, 0, TMT_BORDERCOLORHINT}, RGB(204, 204, 204)},
      {{"BUTTON", 0, 0, TMT_FILLCOLOR}, RGB(225, 225, 225)},
      {{"TEXTSTYLE", 0, 0, TMT_TEXTCOLOR}, RGB(0, 0, 0)},
      {{"TOOLBAR", 0, 0, TMT_FILLCOLOR}, RGB(240, 240, 240)},
      {{"TOOLBAR", 0, 0, TMT_BORDERCOLOR}, RGB(160, 160, 160)},
  };
}

State& S() {
  static State* s = [] {
    auto* st = new State;
    Defaults(*st);
    return st;
  }();
  return *s;
}

// A theme class name as the table and the log spell it: UTF-8, ASCII letters in upper case.
std::string ClassName(std::u16string_view s) {
  std::string out = Utf16ToUtf8(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

// The failure injected for `fn`, or S_OK.
HRESULT Injected(State& s, const char* fn) {
  auto it = s.failures.find(fn);
  return it == s.failures.end() ? S_OK : it->second;
}

ThemeHandle* Handle(State& s, HTHEME h) {
  auto* p = static_cast<ThemeHandle*>(h);
  return s.handles.count(p) ? p : nullptr;
}

// A part's colour: exact (part, state), then the class default (0, 0).
bool FindColor(State& s, const std::string& cls, int part, int state, int prop, COLORREF* out) {
  for (auto key : {ColorKey{cls, part, state, prop}, ColorKey{cls, part, 0, prop},
                   ColorKey{cls, 0, 0, prop}}) {
    auto it = s.colors.find(key);
    if (it != s.colors.end()) {
      *out = it->second;
      return true;
    }
  }
  return false;
}

}  // namespace

HTHEME OpenThemeData(HWND, LPCWSTR classList) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!s.themed || !classList || FAILED(Injected(s, "OpenThemeData"))) return nullptr;
  std::u16string list(classList);
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(u';', start);
    if (end == std::u16string::npos) end = list.size();
    std::string name = ClassName(list.substr(start, end - start));
    const size_t colons = name.rfind("::");
    if (colons != std::string::npos) name = name.substr(colons + 2);
    if (name == "BUTTON" || name == "TOOLBAR" || name == "TOOLTIP" || name == "TEXTSTYLE" ||
        name == "EXPLORER") {
      auto* h = new ThemeHandle{name};
      s.handles.insert(h);
      s.log.push_back("OpenThemeData " + name);
      return h;
    }
    start = end + 1;
  }
  return nullptr;
}

HRESULT CloseThemeData(HTHEME theme) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  ThemeHandle* h = Handle(s, theme);
  if (!h) return E_HANDLE;
  s.handles.erase(h);
  s.log.push_back("CloseThemeData " + h->cls);
  delete h;
  return S_OK;
}

BOOL IsAppThemed() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.themed ? TRUE : FALSE;
}
BOOL IsThemeActive() { return IsAppThemed(); }

HRESULT SetWindowTheme(HWND, LPCWSTR subAppName, LPCWSTR) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.log.push_back("SetWindowTheme " + (subAppName ? ClassName(subAppName) : std::string()));
  return Injected(s, "SetWindowTheme");
}

namespace {
// "<call> <class> <part>/<state>", the call log's line for a call on one part.
std::string PartCall(const char* call, const std::string& cls, int part, int state) {
  return std::string(call) + " " + cls + " " + std::to_string(part) + "/" + std::to_string(state);
}
}  // namespace

HRESULT DrawThemeBackground(HTHEME theme, HDC hdc, int part, int state, const RECT* rect,
                            const RECT* clip) {
  std::string cls;
  COLORREF fill = RGB(240, 240, 240), border = RGB(160, 160, 160);
  {
    State& s = S();
    std::lock_guard lock(s.mutex);
    ThemeHandle* h = Handle(s, theme);
    if (!h || !rect || !gdi::IsValidDc(hdc)) return E_INVALIDARG;
    if (HRESULT hr = Injected(s, "DrawThemeBackground"); FAILED(hr)) return hr;
    cls = h->cls;
    FindColor(s, cls, part, state, TMT_FILLCOLOR, &fill);
    FindColor(s, cls, part, state, TMT_BORDERCOLOR, &border);
    s.log.push_back(PartCall("DrawThemeBackground", cls, part, state));
  }
  auto list = gdi::GetDisplayList(hdc);
  gdi::Op marker;
  marker.kind = gdi::OpKind::kMarker;
  marker.label =
      "ThemeBackground " + cls + " " + std::to_string(part) + "/" + std::to_string(state);
  POINT p[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  LPtoDP(hdc, p, 2);
  marker.rect = RECT{p[0].x, p[0].y, p[1].x, p[1].y};
  list->push_back(marker);
  const int saved = SaveDC(hdc);
  if (clip) IntersectClipRect(hdc, clip->left, clip->top, clip->right, clip->bottom);
  HBRUSH f = CreateSolidBrush(fill), b = CreateSolidBrush(border);
  FillRect(hdc, rect, f);
  FrameRect(hdc, rect, b);
  DeleteObject(f);
  DeleteObject(b);
  RestoreDC(hdc, saved);
  return S_OK;
}

HRESULT DrawThemeParentBackground(HWND, HDC hdc, const RECT* rect) {
  if (!gdi::IsValidDc(hdc)) return E_INVALIDARG;
  {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (HRESULT hr = Injected(s, "DrawThemeParentBackground"); FAILED(hr)) return hr;
  }
  RECT r{};
  if (rect)
    r = *rect;
  else
    GetClipBox(hdc, &r);
  FillRect(hdc, &r, GetSysColorBrush(COLOR_3DFACE));
  return S_OK;
}

HRESULT DrawThemeText(HTHEME theme, HDC hdc, int part, int state, LPCWSTR text, int count,
                      DWORD textFlags, DWORD, const RECT* rect) {
  {
    State& s = S();
    std::lock_guard lock(s.mutex);
    ThemeHandle* h = Handle(s, theme);
    if (!h || !rect) return E_INVALIDARG;
    if (HRESULT hr = Injected(s, "DrawThemeText"); FAILED(hr)) return hr;
    s.log.push_back(PartCall("DrawThemeText", h->cls, part, state));
  }
  RECT r = *rect;
  const int mode = SetBkMode(hdc, TRANSPARENT);
  DrawTextW(hdc, text, count, &r, textFlags);
  SetBkMode(hdc, mode);
  return S_OK;
}

HRESULT GetThemeTextExtent(HTHEME theme, HDC hdc, int part, int state, LPCWSTR text, int count,
                           DWORD textFlags, const RECT* bounding, RECT* extent) {
  {
    State& s = S();
    std::lock_guard lock(s.mutex);
    ThemeHandle* h = Handle(s, theme);
    if (!h || !extent) return E_INVALIDARG;
    if (HRESULT hr = Injected(s, "GetThemeTextExtent"); FAILED(hr)) return hr;
    s.log.push_back(PartCall("GetThemeTextExtent", h->cls, part, state));
  }
  RECT r = bounding ? *bounding : RECT{0, 0, 0, 0};
  if (!gdi::IsValidDc(hdc)) return E_INVALIDARG;
  DrawTextW(hdc, text, count, &r, textFlags | DT_CALCRECT);
  *extent = r;
  return S_OK;
}

HRESULT GetThemePartSize(HTHEME theme, HDC, int part, int state, const RECT*, THEMESIZE,
                         SIZE* out) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  ThemeHandle* h = Handle(s, theme);
  if (!h || !out) return E_INVALIDARG;
  if (HRESULT hr = Injected(s, "GetThemePartSize"); FAILED(hr)) return hr;
  s.log.push_back(PartCall("GetThemePartSize", h->cls, part, state));
  for (auto key : {PartKey{h->cls, part, state}, PartKey{h->cls, part, 0}}) {
    auto it = s.sizes.find(key);
    if (it != s.sizes.end()) {
      *out = it->second;
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT GetThemeBackgroundRegion(HTHEME theme, HDC, int part, int state, const RECT* rect,
                                 HRGN* region) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  ThemeHandle* h = Handle(s, theme);
  if (!h || !rect || !region) return E_INVALIDARG;
  if (HRESULT hr = Injected(s, "GetThemeBackgroundRegion"); FAILED(hr)) return hr;
  s.log.push_back(PartCall("GetThemeBackgroundRegion", h->cls, part, state));
  const bool balloon = h->cls == "TOOLTIP" && (part == TTP_BALLOON || part == TTP_BALLOONTITLE);
  *region = balloon
                ? CreateRoundRectRgn(rect->left, rect->top, rect->right + 1, rect->bottom + 1, 8, 8)
                : CreateRectRgnIndirect(rect);
  return *region ? S_OK : E_OUTOFMEMORY;
}

HRESULT GetThemeColor(HTHEME theme, int part, int state, int propId, COLORREF* color) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  ThemeHandle* h = Handle(s, theme);
  if (!h || !color) return E_INVALIDARG;
  if (HRESULT hr = Injected(s, "GetThemeColor"); FAILED(hr)) return hr;
  return FindColor(s, h->cls, part, state, propId, color) ? S_OK : E_FAIL;
}

// ---- Buffered paint ----------------------------------------------------------------------------
HRESULT BufferedPaintInit() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  ++s.paintInit;
  return S_OK;
}

HRESULT BufferedPaintUnInit() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (s.paintInit == 0) return E_FAIL;
  --s.paintInit;
  return S_OK;
}

HANIMATIONBUFFER BeginBufferedAnimation(HWND, HDC target, const RECT* rect, BP_BUFFERFORMAT,
                                        BP_PAINTPARAMS*, BP_ANIMATIONPARAMS*, HDC* from, HDC* to) {
  if (from) *from = nullptr;
  if (to) *to = nullptr;
  {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (!s.finalState || !rect || !to || !gdi::IsValidDc(target)) return nullptr;
  }
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  if (w <= 0 || h <= 0) return nullptr;
  auto* buf = new AnimationBuffer;
  buf->target = target;
  buf->rect = *rect;
  buf->to = CreateCompatibleDC(target);
  buf->bitmap = CreateCompatibleBitmap(target, w, h);
  buf->old = SelectObject(buf->to, buf->bitmap);
  SetWindowOrgEx(buf->to, rect->left, rect->top, nullptr);
  *to = buf->to;
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.buffers.insert(buf);
  return buf;
}

HRESULT EndBufferedAnimation(HANIMATIONBUFFER buffer, BOOL updateTarget) {
  auto* buf = static_cast<AnimationBuffer*>(buffer);
  {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (!s.buffers.count(buf)) return E_INVALIDARG;
    s.buffers.erase(buf);
  }
  const RECT& r = buf->rect;
  if (updateTarget) {
    BitBlt(buf->target, r.left, r.top, r.right - r.left, r.bottom - r.top, buf->to, r.left, r.top,
           SRCCOPY);
  }
  SelectObject(buf->to, buf->old);
  DeleteObject(buf->bitmap);
  DeleteDC(buf->to);
  delete buf;
  return S_OK;
}

BOOL BufferedPaintRenderAnimation(HWND, HDC) { return FALSE; }
HRESULT BufferedPaintStopAllAnimations(HWND) { return S_OK; }

namespace theme {

void SetThemed(bool themed) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.themed = themed;
}
void SetAnimationPaintsFinalState(bool finalState) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.finalState = finalState;
}
void FailCall(const std::string& function, HRESULT hr) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.failures[function] = hr;
}
void ClearFailures() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.failures.clear();
}
void SetPartSize(const std::string& themeClass, int part, int state, SIZE size) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.sizes[PartKey{themeClass, part, state}] = size;
}
void SetPartColor(const std::string& themeClass, int part, int state, int propId, COLORREF c) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.colors[ColorKey{themeClass, part, state, propId}] = c;
}
void ClearPartColor(const std::string& themeClass, int part, int state, int propId) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.colors.erase(ColorKey{themeClass, part, state, propId});
}
void Reset() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  Defaults(s);
}
const std::vector<std::string>& CallLog() { return S().log; }
int BufferedPaintInitCount() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.paintInit;
}

}  // namespace theme
