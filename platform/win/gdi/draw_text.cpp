// draw_text.cpp — DrawTextW: line splitting, word breaking, tabs, mnemonic prefixes, end
// ellipsis, alignment and DT_CALCRECT, measured with the same advances text output uses.
//
// Layout rules: lines break at CR, LF or CR LF (not with DT_SINGLELINE); DT_WORDBREAK breaks a
// line at the last space that keeps it within the rectangle's width (a single word wider than the
// rectangle stays whole and overflows); spaces at a break are dropped. Each line is as high as the
// font's ascent + descent. Tabs expand to multiples of 8 average character widths from the start
// of the line. DT_END_ELLIPSIS shortens each line that does not fit to the longest prefix that
// fits with "..." appended.
#include <algorithm>
#include <cmath>

#include "platform/win/gdi/objects.h"

namespace gdi {
namespace {

struct Line {
  std::u16string text;
  int prefix = -1;  // index of the mnemonic character in text, or -1
};

class Layout {
 public:
  Layout(const FontState& f, UINT format, int charExtra)
      : f_(f), format_(format), extra_(charExtra) {
    tab_ = std::max(1, 8 * MeasureFont(f).aveCharWidth);
  }
  int Width(const std::u16string& s) const {
    int x = 0;
    for (char16_t c : s) {
      if (c == u'\t' && (format_ & DT_EXPANDTABS))
        x = (x / tab_ + 1) * tab_;
      else
        x += GlyphAdvance(f_, c) + extra_;
    }
    return x;
  }
  int Tab() const { return tab_; }

 private:
  const FontState& f_;
  UINT format_;
  int extra_;
  int tab_;
};

std::vector<Line> SplitLines(const std::u16string& text, UINT format) {
  std::vector<Line> lines(1);
  const bool prefixes = !(format & DT_NOPREFIX);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!(format & DT_SINGLELINE) && (c == u'\r' || c == u'\n')) {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      lines.emplace_back();
      continue;
    }
    if (prefixes && c == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        lines.back().text += u'&';
        ++i;
      } else if (i + 1 < text.size()) {
        lines.back().prefix = static_cast<int>(lines.back().text.size());
      }
      continue;
    }
    lines.back().text += c;
  }
  return lines;
}

std::vector<Line> WrapLine(const Line& line, const Layout& layout, int width) {
  std::vector<Line> out;
  std::u16string rest = line.text;
  int prefix = line.prefix;
  while (true) {
    if (layout.Width(rest) <= width || rest.find(u' ') == std::u16string::npos) {
      out.push_back(Line{rest, prefix});
      break;
    }
    // The longest run that fits and ends before a space.
    size_t cut = std::u16string::npos;
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == u' ' && layout.Width(rest.substr(0, i)) <= width) cut = i;
      if (rest[i] == u' ' && layout.Width(rest.substr(0, i)) > width) break;
    }
    if (cut == std::u16string::npos || cut == 0) {
      // The first word alone is too wide: it stays whole on its line.
      cut = rest.find(u' ');
      if (cut == 0) {
        rest.erase(0, rest.find_first_not_of(u' '));
        if (prefix >= 0) prefix = -1;
        continue;
      }
    }
    out.push_back(
        Line{rest.substr(0, cut), prefix >= 0 && prefix < static_cast<int>(cut) ? prefix : -1});
    size_t next = rest.find_first_not_of(u' ', cut);
    if (next == std::u16string::npos) break;
    prefix = prefix >= static_cast<int>(next) ? prefix - static_cast<int>(next) : -1;
    rest = rest.substr(next);
  }
  return out;
}

void Ellipsize(Line& line, const Layout& layout, int width) {
  if (layout.Width(line.text) <= width) return;
  std::u16string base = line.text;
  while (!base.empty() && layout.Width(base + u"...") > width) base.pop_back();
  line.text = base + u"...";
  if (line.prefix >= static_cast<int>(base.size())) line.prefix = -1;
}

}  // namespace
}  // namespace gdi

using namespace gdi;

int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rect, UINT format) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || !rect || (!text && count != 0)) return 0;
  std::u16string str;
  if (text) {
    if (count < 0) {
      while (text[str.size()]) str += text[str.size()];
    } else {
      str.assign(text, text + count);
    }
  }
  const FontState font = ResolveDcFont(*dc);
  const Layout layout(font, format, dc->st.charExtra);
  const RECT dev = ToDevice(*dc, *rect);
  const int width = dev.right - dev.left;
  std::vector<Line> lines;
  for (const Line& l : SplitLines(str, format)) {
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
      for (const Line& w : WrapLine(l, layout, width)) lines.push_back(w);
    } else {
      lines.push_back(l);
    }
  }
  if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
    for (Line& l : lines) Ellipsize(l, layout, width);
    if ((format & DT_MODIFYSTRING) && text && count != 0 && lines.size() == 1) {
      // Write the shortened text back, within the caller's buffer length.
      auto* out = const_cast<LPWSTR>(text);
      const size_t cap = count < 0 ? str.size() : static_cast<size_t>(count);
      const std::u16string& t = lines[0].text;
      size_t n = std::min(cap, t.size());
      std::copy(t.begin(), t.begin() + n, out);
      if (count < 0 && n < cap + 1) out[n] = 0;
    }
  }
  const int lineHeight = font.ascent + font.descent;
  int maxWidth = 0;
  for (const Line& l : lines) maxWidth = std::max(maxWidth, layout.Width(l.text));
  const bool empty = str.empty();
  const int height = empty ? 0 : lineHeight * static_cast<int>(lines.size());
  auto toLogicalLen = [&](int len, bool vertical) {
    const POINT o = ToLogical(*dc, 0, 0);
    const POINT p = vertical ? ToLogical(*dc, 0, len) : ToLogical(*dc, len, 0);
    return vertical ? std::abs(p.y - o.y) : std::abs(p.x - o.x);
  };
  if (format & DT_CALCRECT) {
    const int logicalWidth = toLogicalLen(maxWidth, false);
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
      rect->right = rect->left + logicalWidth;
    } else {
      rect->right = rect->left + logicalWidth;
    }
    rect->bottom = rect->top + toLogicalLen(height, true);
    return toLogicalLen(height, true);
  }
  {
    Op marker = MakeOp(*dc, OpKind::kMarker, "DrawText");
    marker.rect = dev;
    marker.text = str;
    marker.options = format;
    Emit(*dc, std::move(marker));
  }
  int y = dev.top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      y = dev.top + (dev.bottom - dev.top - lineHeight) / 2;
    else if (format & DT_BOTTOM)
      y = dev.bottom - lineHeight;
  }
  const UINT savedAlign = dc->st.align;
  dc->st.align = TA_LEFT | TA_TOP;
  const DcState saved = dc->st;
  // Lay out in device space: an identity mapping while drawing the lines.
  dc->st.mapMode = MM_TEXT;
  dc->st.wOrg = dc->st.vOrg = POINT{0, 0};
  dc->st.wExt = dc->st.vExt = SIZE{1, 1};
  FontObject* fo = LookupFont(saved.font);
  // Keep the font's device size: substitute a font of the resolved device height.
  HFONT deviceFont = nullptr;
  if (fo && saved.mapMode != MM_TEXT) {
    LOGFONTW lf = fo->lf;
    lf.lfHeight = -font.emHeight;
    deviceFont = CreateFontIndirectW(&lf);
    dc->st.font = deviceFont;
  }
  for (const Line& l : lines) {
    const int w = layout.Width(l.text);
    int x = dev.left;
    if (format & DT_CENTER)
      x = dev.left + (width - w) / 2;
    else if (format & DT_RIGHT)
      x = dev.right - w;
    const UINT eto = (format & DT_NOCLIP) ? 0u : static_cast<UINT>(ETO_CLIPPED);
    if ((format & DT_EXPANDTABS) && l.text.find(u'\t') != std::u16string::npos) {
      int cx = 0;
      std::u16string seg;
      auto flush = [&]() {
        if (!seg.empty())
          TextOutInternal(*dc, x + cx - layout.Width(seg), y, eto, &dev, seg, nullptr, "DrawText");
        seg.clear();
      };
      for (char16_t c : l.text) {
        if (c == u'\t') {
          flush();
          cx = (cx / layout.Tab() + 1) * layout.Tab();
        } else {
          seg += c;
          cx += GlyphAdvance(font, c) + dc->st.charExtra;
        }
      }
      flush();
    } else {
      TextOutInternal(*dc, x, y, eto, &dev, l.text, nullptr, "DrawText");
    }
    if (l.prefix >= 0 && !(format & DT_HIDEPREFIX)) {
      const int px = x + layout.Width(l.text.substr(0, l.prefix));
      const int pw = GlyphAdvance(font, l.text[l.prefix]);
      Op ul = MakeOp(*dc, OpKind::kFillRect, "DrawText");
      ul.rect = RECT{px, y + font.ascent + 1, px + pw, y + font.ascent + 2};
      ul.brush = BrushState{};
      ul.brush.color = dc->st.text;
      if (!(format & DT_NOCLIP)) {
        ul.clipped = true;
        ul.clip = dc->st.clip ? dc->st.clip->Intersect(Region(dev)).Rects() : Region(dev).Rects();
      }
      Emit(*dc, std::move(ul));
    }
    y += lineHeight;
  }
  const HFONT keepFont = saved.font;
  dc->st = saved;
  dc->st.font = keepFont;
  dc->st.align = savedAlign;
  if (deviceFont) DeleteObject(deviceFont);
  return empty ? 0 : toLogicalLen(height, true);
}
