// Every text the module's windows draw for `vireonix render` lies whole inside the area it is
// clipped to: each text call's box (its reference point, alignment, advances and the font's em
// square down to the baseline, turned by its escapement) against the effective clip the drawing
// layer recorded with it, followed through the blits that copy offscreen buffers into windows
// (where a stale clip can still cut it), and only what the finished picture shows counts. A text
// whose box lies on its window's surface but wholly outside its clip (a line of a wrapped text
// below its control, a row below its list's bottom) counts as cut, as does a text that a later
// paint covers only in part (a control over another's text), no text ends in an ellipsis
// right after a number (a cut number reads as another value), and none is cut to an ellipsis
// before any whole word of it ("S..." of "Stop", DrawText's dots alone), and no table's heading
// is shortened to one at all. A scroll bar's arrows
// are whole inside their clip and as long as the bar is thick, or half a shorter bar's length
// each, never under half its thickness.
// Every view and dialog, at 96 and 144 DPI, at a small size (500x300, 750x450 at 144 DPI), the
// default and the largest, at the smallest size plot takes (400x300, at 96 and 144 DPI, also
// scaled by 1e12), at 320x240 and at render's smallest, 100x100, over the bundled recording with
// its pressure and volume as recorded and scaled by 1e-12 and 1e12, and the Loop View at 144 DPI
// from 100 to 120 px wide. The pictures are written beside the check ($CARDYX_UI_OUT).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/picture_job.h"
#include "host/cli/plot_command.h"
#include "host/cli/render_command.h"
#include "host/tests/scaled_recording.h"
#include "platform/base/utf.h"
#include "platform/images/image_codecs.h"
#include "platform/win/gdi/gdi.h"
#include "testsuite/imagecheck/golden.h"

namespace picture_clip_test {

namespace {

namespace fs = std::filesystem;

struct ClipCase {
  const char* name;
  unsigned dpi;
  int width, height;
  double magnitude;            // pressure and volume scaled by it
  const char* only = nullptr;  // only this window (else every window)
};

std::string Describe(const RECT& r) {
  std::ostringstream s;
  s << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
  return s.str();
}

// The box of a text op's glyph bodies in device space: its advances across, and from the top of
// the em square (the ascent less the internal leading) down to the baseline, about the reference
// point and turned counter-clockwise by the font's escapement. Descenders and the leading above
// capitals are left out: a row of a list or a table cell may end within a font's descent.
RECT TextBox(const gdi::Op& op) {
  const int leading = std::max(0, op.font.ascent + op.font.descent - op.font.emHeight);
  RECT body = op.rect;
  body.top = op.rect.top + leading;
  body.bottom = op.rect.top + op.font.ascent;
  if (op.font.escapement == 0 || op.points.empty()) return body;
  const POINT ref = op.points[0];
  const double angle = op.font.escapement / 10.0 * M_PI / 180.0;
  const double c = std::cos(angle), s = std::sin(angle);
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  for (const double dx : {double(body.left - ref.x), double(body.right - ref.x)}) {
    for (const double dy : {double(body.top - ref.y), double(body.bottom - ref.y)}) {
      const double x = ref.x + dx * c + dy * s;
      const double y = ref.y - dx * s + dy * c;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return RECT{static_cast<LONG>(std::lround(left)), static_cast<LONG>(std::lround(top)),
              static_cast<LONG>(std::lround(right)), static_cast<LONG>(std::lround(bottom))};
}

bool Blank(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' '; });
}

// Whether a drawn text ends in an ellipsis right after a word holding a digit: a number cut
// short ("2.247e…") or one whose end the reader cannot tell ("12…" of "123").
bool EllipsisAfterANumber(const std::u16string& text) {
  if (text.empty() || text.back() != u'\u2026') return false;
  const std::size_t space = text.find_last_of(u' ', text.size() - 1);
  const std::size_t start = space == std::u16string::npos ? 0 : space + 1;
  return text.find_first_of(u"0123456789", start) != std::u16string::npos;
}

// Whether a drawn text is cut to an ellipsis before any whole word of it: the ellipsis alone
// ("\u2026"), or, where DrawText shortened a single line to fit (`shortened`: the text drawn is
// not the one it was given) and spelled its ellipsis "...", the dots alone or one word cut with
// them ("S..." of "Stop"). Such a text names nothing: it is drawn whole or not at all. Dots a
// caption holds itself ("Options...") are drawn as given and are no ellipsis.
bool EllipsisBeforeAWholeWord(const std::u16string& text, bool shortened) {
  const auto kept = [&](std::size_t dots) {
    const std::u16string rest = text.substr(0, text.size() - dots);
    const std::size_t first = rest.find_first_not_of(u' ');
    return first == std::u16string::npos ? std::u16string() : rest.substr(first);
  };
  if (shortened && text.size() >= 3 && text.compare(text.size() - 3, 3, u"...") == 0) {
    const std::u16string word = kept(3);
    return word.empty() || word.find(u' ') == std::u16string::npos;
  }
  return !text.empty() && text.back() == u'\u2026' && kept(1).empty();
}

// The screen's DPI as it was, put back when the test ends: a render sets it for the process,
// and the tests after this one in the same process draw at the DPI they expect.
class KeepScreenDpi {
 public:
  ~KeepScreenDpi() { Vireonix::SetScreenDpi(static_cast<unsigned>(dpi_)); }

 private:
  int dpi_ = gdi::ScreenCaps().dpiX;
};

// The error stream of a render run: keeps what is written and calls `onName` with the picture
// each progress line ("\rDrawing NAME (i of n)") names, as it is flushed.
class ProgressNames : public std::streambuf {
 public:
  explicit ProgressNames(std::function<void(const std::string&)> onName)
      : onName_(std::move(onName)) {}
  const std::string& Text() const { return text_; }
  const std::vector<std::string>& Names() const { return names_; }

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof()) text_ += static_cast<char>(c);
    return c;
  }
  int sync() override {
    static const std::string kDrawing = "Drawing ";
    const std::size_t at = text_.find(kDrawing, seen_);
    const std::size_t end = at == std::string::npos ? at : text_.find(" (", at);
    if (end != std::string::npos) {
      names_.push_back(text_.substr(at + kDrawing.size(), end - at - kDrawing.size()));
      onName_(names_.back());
      seen_ = end;
    }
    return 0;
  }

 private:
  std::function<void(const std::string&)> onName_;
  std::string text_;
  std::size_t seen_ = 0;
  std::vector<std::string> names_;
};

class PictureClipTest : public ::testing::TestWithParam<ClipCase> {
  KeepScreenDpi dpi_;
};

TEST_P(PictureClipTest, EveryTextOfEveryWindowIsWholeInsideItsClip) {
  const ClipCase& c = GetParam();
  const fs::path dir =
      fs::temp_directory_path() / ("picture_clip_" + std::to_string(::getpid()) + "_" + c.name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path example = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
  Vireonix::RenderOptions options;
  options.analysis.recording = example;
  if (c.magnitude != 1.0) {
    options.analysis.recording = dir / "scaled.txt";
    HostTests::WriteScaledRecording(example, options.analysis.recording, c.magnitude);
  }
  options.analysis.outDir = dir / "out";
  options.names = Vireonix::RenderNames();
  if (c.only != nullptr) options.names = {c.only};
  options.width = c.width;
  options.height = c.height;
  options.dpi = c.dpi;

  // The texts each surface shows, followed through the blits that copy offscreen buffers into
  // windows; a later paint over a text's box replaces it. What remains at the end is what the
  // pictures showed, each text whole or not.
  struct Shown {
    std::string text;
    RECT box;  // surface pixels
    bool whole;
  };
  // Keyed by each surface's address and serial: a buffer freed and another made at its address
  // (a button's buffer after the one before it) starts with nothing shown.
  using SurfaceKey = std::pair<const gdi::Surface*, std::uint64_t>;
  std::map<SurfaceKey, std::vector<Shown>> shown;
  // The size grips drawn on each surface (surface pixels): a text shown over one has its
  // ridges through it.
  std::map<SurfaceKey, std::vector<RECT>> grips;
  // The scroll bar track filled last on each surface (device space of its DC).
  std::map<SurfaceKey, RECT> tracks;
  std::size_t texts = 0;
  const auto covered = [](const RECT& box, const std::vector<RECT>& clip, std::size_t* inside) {
    std::size_t in = 0, pixels = 0;
    for (LONG y = box.top; y < box.bottom; ++y) {
      for (LONG x = box.left; x < box.right; ++x) {
        ++pixels;
        in += std::any_of(clip.begin(), clip.end(), [&](const RECT& c) {
          return c.left <= x && x < c.right && c.top <= y && y < c.bottom;
        });
      }
    }
    *inside = in;
    return in == pixels;
  };
  const auto overlaps = [](const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  };
  const auto shift = [](RECT r, LONG dx, LONG dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  };
  std::string picture;  // the one being drawn, as the run's progress lines name it
  std::u16string drawTextGiven;  // the text of the last single-line DrawText
  gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind, const gdi::Surface* target) {
    if (target == nullptr) return;
    const LONG ox = op.surfaceOrigin.x, oy = op.surfaceOrigin.y;
    // A text's box as far as it lies on the surface: what lies beyond has no pixels to show or to
    // be painted over.
    const auto onSurface = [target](const RECT& r) {
      return RECT{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0),
                  std::min<LONG>(r.right, target->width), std::min<LONG>(r.bottom, target->height)};
    };
    // The clip as rectangles in device space: the effective clip's own when it is not one box.
    std::vector<RECT> clip = op.clipIsBox ? std::vector<RECT>{op.clipBox} : op.clipRects;
    std::vector<Shown>& list = shown[{target, target->serial}];
    std::vector<RECT>& gripList = grips[{target, target->serial}];
    // A scroll bar's track is filled in the scroll bar colour before its arrows are drawn at
    // its ends: an arrow inside the last track filled on the surface is a scroll bar's (a spin
    // button's arrows, wider than high by design, have no track).
    if ((op.kind == gdi::OpKind::kFillRect) && op.brush.color == GetSysColor(COLOR_SCROLLBAR))
      tracks[{target, target->serial}] = op.rect;
    // A scroll arrow is whole inside its clip (not cut by the window's edge or a window over
    // it), and a scroll bar's arrow is as long as its bar is thick: a bar too short for its two
    // arrows squashes them.
    if (op.kind == gdi::OpKind::kMarker && op.label == "DrawFrameControl" &&
        (op.options >> 16) == DFC_SCROLL && (op.options & 0x1F) <= DFCS_SCROLLRIGHT) {
      const LONG w = op.rect.right - op.rect.left, h = op.rect.bottom - op.rect.top;
      const auto track = tracks.find({target, target->serial});
      const bool ofABar = track != tracks.end() && track->second.left <= op.rect.left &&
                          op.rect.right <= track->second.right &&
                          track->second.top <= op.rect.top &&
                          op.rect.bottom <= track->second.bottom;
      if (ofABar) {
        // Each arrow as long as the bar is thick, or, on a bar shorter than two of those, half
        // the bar's length (as the platform shrinks them), and never shorter than half its
        // thickness (a bar that short is hidden).
        const RECT& bar = track->second;
        const UINT kind = op.options & 0x1F;
        const bool vertical = kind == DFCS_SCROLLUP || kind == DFCS_SCROLLDOWN;
        const LONG thickness = vertical ? bar.right - bar.left : bar.bottom - bar.top;
        const LONG length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
        const LONG along = vertical ? h : w, across = vertical ? w : h;
        if (across != thickness || along != std::min(thickness, length / 2) ||
            along < thickness / 2)
          ADD_FAILURE() << picture << ": a scroll arrow " << Describe(shift(op.rect, ox, oy))
                        << " is squashed (its bar " << Describe(shift(bar, ox, oy)) << ")";
      }
      std::size_t inside = 0;
      if (!covered(op.rect, op.clipIsBox ? std::vector<RECT>{op.clipBox} : op.clipRects, &inside) &&
          inside > 0)
        ADD_FAILURE() << picture << ": a scroll arrow " << Describe(shift(op.rect, ox, oy))
                      << " is cut by its clip " << Describe(shift(op.clipBox, ox, oy));
    }
    if (op.kind == gdi::OpKind::kMarker && op.label == "DrawFrameControl" &&
        (op.options >> 16) == DFC_SCROLL &&
        ((op.options & 0x1F) == DFCS_SCROLLSIZEGRIP ||
         (op.options & 0x1F) == DFCS_SCROLLSIZEGRIPRIGHT))
      gripList.push_back(shift(op.rect, ox, oy));
    // What this op paints over hides the texts there.
    std::vector<RECT> painted;
    if (op.kind == gdi::OpKind::kFillRect || op.kind == gdi::OpKind::kBlit ||
        op.kind == gdi::OpKind::kGradient) {
      painted.push_back(op.rect);
    } else if (op.kind == gdi::OpKind::kFillRegion) {
      painted = op.rects;
    }
    std::vector<Shown> arriving;
    if (op.kind == gdi::OpKind::kBlit && op.sourceSurface != nullptr &&
        op.rect.right - op.rect.left == op.sourceRect.right - op.sourceRect.left &&
        op.rect.bottom - op.rect.top == op.sourceRect.bottom - op.sourceRect.top) {
      // The source's texts inside the copied rectangle arrive, cut by the rectangle and the clip.
      for (const Shown& t : shown[{op.sourceSurface, op.sourceSurface->serial}]) {
        if (!overlaps(t.box, op.sourceRect)) continue;
        const RECT device =
            shift(t.box, op.rect.left - op.sourceRect.left, op.rect.top - op.sourceRect.top);
        std::vector<RECT> within = clip;
        for (RECT& c : within)
          c = RECT{std::max(c.left, op.rect.left), std::max(c.top, op.rect.top),
                   std::min(c.right, op.rect.right), std::min(c.bottom, op.rect.bottom)};
        std::size_t inside = 0;
        const bool whole = covered(device, within, &inside);
        if (inside > 0)
          arriving.push_back({t.text, onSurface(shift(device, ox, oy)), t.whole && whole});
      }
    }
    for (const RECT& p : painted) {
      for (const RECT& c : clip) {
        const RECT area = shift(RECT{std::max(p.left, c.left), std::max(p.top, c.top),
                                     std::min(p.right, c.right), std::min(p.bottom, c.bottom)},
                                ox, oy);
        if (area.right <= area.left || area.bottom <= area.top) continue;
        // A paint that covers a text only in part leaves the rest of it showing, cut.
        const auto within = [&area](const RECT& b) {
          return area.left <= b.left && b.right <= area.right && area.top <= b.top &&
                 b.bottom <= area.bottom;
        };
        for (Shown& t : list) {
          if (overlaps(t.box, area) && !within(t.box) && t.whole) {
            t.whole = false;
            t.text += " (covered in part by " + op.label + " " + Describe(area) + ")";
          }
        }
        std::erase_if(list, [&](const Shown& t) { return within(t.box); });
        if (op.label != "DrawFrameControl")
          std::erase_if(gripList, [&](const RECT& g) { return within(g); });
      }
    }
    list.insert(list.end(), arriving.begin(), arriving.end());
    if (op.kind == gdi::OpKind::kMarker && op.label == "DrawText")
      drawTextGiven = (op.options & DT_SINGLELINE) ? op.text : std::u16string();
    if (op.kind != gdi::OpKind::kText || Blank(op.text)) return;
    if (EllipsisAfterANumber(op.text))
      ADD_FAILURE() << picture << ": \"" << Utf16ToUtf8(op.text) << "\" ends a number with \u2026";
    // The text DrawText was given for a single line, where it draws one (to tell the ellipsis
    // it adds from dots of the text's own).
    const bool shortened = !drawTextGiven.empty() && op.text != drawTextGiven;
    if (EllipsisBeforeAWholeWord(op.text, shortened))
      ADD_FAILURE() << picture << ": \"" << Utf16ToUtf8(op.text)
                    << "\" ends in \u2026 before a whole word of it";
    // The tables' headings ("SW (mmHg*µL)", "Known volume (µL)") are drawn whole or not at all,
    // never shortened to an ellipsis ("S…", "CO (…").
    if ((picture == "table" || picture == "cuvette") && op.text.back() == u'\u2026')
      ADD_FAILURE() << picture << ": \"" << Utf16ToUtf8(op.text) << "\" is shortened";
    // A text is cut by the rectangle an ExtTextOut clips to as well.
    if ((op.options & ETO_CLIPPED) && !op.rects.empty()) {
      const RECT& r = op.rects[0];
      for (RECT& c : clip)
        c = RECT{std::max(c.left, r.left), std::max(c.top, r.top), std::min(c.right, r.right),
                 std::min(c.bottom, r.bottom)};
    }
    const RECT box = TextBox(op);
    std::size_t inside = 0;
    const bool whole = covered(box, clip, &inside);
    // Nothing of it is drawn: not a cut text where it lies off the surface it was drawn for (a
    // window out of sight), but one drawn on it outside its clip (a line of a wrapped text below
    // its control, a row below its list's bottom, a label under a sibling window) is.
    if (inside == 0) {
      const RECT on = shift(box, ox, oy);
      if (on.left < 0 || on.top < 0 || on.right > target->width || on.bottom > target->height)
        return;
      list.push_back(
          {Utf16ToUtf8(op.text) + " (outside its clip " + Describe(shift(op.clipBox, ox, oy)) + ")",
           on, false});
      return;
    }
    ++texts;
    const RECT on = onSurface(shift(box, ox, oy));
    // A text drawn over another replaces it (the same text drawn again), but not one already
    // cut that it covers only in part: what shows of that one stays cut (a button's text whose
    // lower half a group box's title paints over).
    std::erase_if(list, [&](const Shown& t) {
      const bool inside = on.left <= t.box.left && t.box.right <= on.right &&
                          on.top <= t.box.top && t.box.bottom <= on.bottom;
      return overlaps(t.box, on) && (t.whole || inside);
    });
    list.push_back({Utf16ToUtf8(op.text), on, whole});
  });
  // Every window in one run over one analysis of the recording; the run's progress lines
  // ("Drawing NAME (i of n)", written before each picture is drawn) say which picture the texts
  // belong to, so that what is cut names its picture.
  const auto judge = [&] {
    for (const auto& [surface, list] : shown) {
      for (const Shown& t : list) {
        if (!t.whole)
          ADD_FAILURE() << picture << ": \"" << t.text << "\" is cut: " << Describe(t.box);
        for (const RECT& g : grips[surface]) {
          if (overlaps(t.box, g))
            ADD_FAILURE() << picture << ": \"" << t.text << "\" " << Describe(t.box)
                          << " lies over the size grip " << Describe(g);
        }
      }
    }
    shown.clear();
    grips.clear();
    tracks.clear();
  };
  ProgressNames progress([&](const std::string& name) {
    judge();
    picture = name;
  });
  std::ostream err(&progress);
  std::ostringstream out;
  const int code = Vireonix::RunRender(options, CARDYX_MODULE_PATH, out, err, true);
  judge();
  gdi::SetOpObserver(nullptr);
  ASSERT_EQ(code, 0) << progress.Text();
  EXPECT_EQ(progress.Names(), options.names);
  EXPECT_GT(texts, c.only != nullptr ? 10u : 100u);

  // The pictures beside the check, for people to look at.
  for (const std::string& name : options.names) {
    std::ifstream file(dir / "out" / (name + ".png"), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    const auto picture = img::DecodePng(bytes);
    if (picture)
      imagecheck::WritePicture(*picture, std::string("picture_clip_") + c.name + "_" + name);
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureClipTest,
    ::testing::Values(
        ClipCase{"Dpi96Small", 96, 500, 300, 1.0}, ClipCase{"Dpi96Default", 96, 1200, 600, 1.0},
        ClipCase{"Dpi96Largest", 96, 4096, 4096, 1.0}, ClipCase{"Dpi144Small", 144, 750, 450, 1.0},
        ClipCase{"Dpi144Default", 144, 1200, 600, 1.0},
        ClipCase{"Dpi144Largest", 144, 4096, 4096, 1.0},
        ClipCase{"Dpi96Tiny", 96, 1200, 600, 1e-12}, ClipCase{"Dpi96Huge", 96, 1200, 600, 1e12},
        ClipCase{"Dpi144Tiny", 144, 1200, 600, 1e-12}, ClipCase{"Dpi144Huge", 144, 1200, 600, 1e12},
        ClipCase{"Dpi96SmallTiny", 96, 500, 300, 1e-12},
        ClipCase{"Dpi144SmallHuge", 144, 750, 450, 1e12},
        // The smallest size plot takes (400x300), 320x240 and the smallest
        // render takes (100x100), each a case of its own.
        ClipCase{"Dpi96Loop320", 96, 320, 240, 1.0}, ClipCase{"Dpi144Loop320", 144, 320, 240, 1.0},
        ClipCase{"Dpi96Least", 96, 100, 100, 1.0}, ClipCase{"Dpi144Least", 144, 100, 100, 1.0},
        ClipCase{"Dpi96Plot400", 96, 400, 300, 1.0}, ClipCase{"Dpi144Plot400", 144, 400, 300, 1.0},
        ClipCase{"Dpi96Plot400Huge", 96, 400, 300, 1e12},
        ClipCase{"Dpi144Plot600Huge", 144, 600, 400, 1e12}),
    [](const auto& info) { return std::string(info.param.name); });

// The cuvette view alone at the smallest sizes, drawn first in its run: its calibration text in a
// box too small for its lines, its buttons over each other and its bottom row past the window's
// edge were all texts whole inside their own clips.
INSTANTIATE_TEST_SUITE_P(
    Cuvette, PictureClipTest,
    ::testing::Values(ClipCase{"Dpi96Cuvette320", 96, 320, 240, 1.0, "cuvette"},
                      ClipCase{"Dpi96Cuvette400", 96, 400, 300, 1.0, "cuvette"},
                      ClipCase{"Dpi144Cuvette320", 144, 320, 240, 1.0, "cuvette"},
                      ClipCase{"Dpi144Cuvette400", 144, 400, 300, 1.0, "cuvette"}),
    [](const auto& info) { return std::string(info.param.name); });

// One window alone at the sizes where a part of it was squeezed out: the table's loop rows with
// their headings left (wide and low, low and narrow), the cuvette view's group box over the
// button above it (wide and low), the saline view's size grip over its unit.
INSTANTIATE_TEST_SUITE_P(
    Squeezed, PictureClipTest,
    ::testing::Values(ClipCase{"Dpi144TableLow", 144, 1000, 200, 1.0, "table"},
                      ClipCase{"Dpi144Table300x210", 144, 300, 210, 1.0, "table"},
                      ClipCase{"Dpi144Table300x230", 144, 300, 230, 1.0, "table"},
                      ClipCase{"Dpi144Table140x200", 144, 140, 200, 1.0, "table"},
                      ClipCase{"Dpi96Table300x150", 96, 300, 150, 1.0, "table"},
                      ClipCase{"Dpi96TableDefault", 96, 1200, 600, 1.0, "table"},
                      ClipCase{"Dpi96CuvetteLow", 96, 1000, 120, 1.0, "cuvette"},
                      ClipCase{"Dpi96Saline333", 96, 333, 211, 1.0, "saline"}),
    [](const auto& info) { return std::string(info.param.name); });

// The Loop View in a frame about as narrow as its loop list, 600 px high, at 144 DPI, pixel by
// pixel from 100 to 120 px: its graph, narrower than its y axis, showed the axis title cut along
// its lines by the window's edge (106 to 118 px) and fragments of it (105 px).
std::vector<ClipCase> NarrowLoopCases() {
  static std::deque<std::string> names;  // the cases keep pointers to them
  std::vector<ClipCase> cases;
  for (int width = 100; width <= 120; ++width) {
    names.push_back("Dpi144Loop" + std::to_string(width) + "x600");
    cases.push_back(ClipCase{names.back().c_str(), 144, width, 600, 1.0, "loop"});
  }
  // The table as narrow, its summary's numbers in the column the window's edge cuts: a number
  // whole or a fill of '#' for the part the window shows (a "3" was half cut at 115 px).
  for (int width = 100; width <= 130; ++width) {
    names.push_back("Dpi144Table" + std::to_string(width) + "x400");
    cases.push_back(ClipCase{names.back().c_str(), 144, width, 400, 1.0, "table"});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Narrow, PictureClipTest, ::testing::ValuesIn(NarrowLoopCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace picture_clip_test

namespace picture_clip_test {
namespace {

// A dialog's picture is the dialog in its own size, whatever --size: the copy-choice dialog drawn
// in a frame smaller than itself comes out whole, as large as in the default frame.
// The sampling pane's button caption ("Stop" while the host samples) where the pane is about as
// wide as its button, at 96 and 144 DPI: whole or not drawn, never cut to "S..." or to the dots
// the drawing layer's DrawText adds; and every text of the pane passes the ellipsis rules above.
TEST(SamplingPaneCaption, IsWholeOrNotDrawnAtEveryNarrowWidth) {
  const KeepScreenDpi keep;
  const fs::path dir = fs::temp_directory_path() / ("sampling_caption_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  HostTests::WriteRecordingHead(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt",
                                dir.string() + ".txt", 450);
  int whole = 0;
  for (const unsigned dpi : {96u, 144u}) {
    for (const int width : {100, 105, 110, 120, 130, 140, 160}) {
      SCOPED_TRACE(std::to_string(width) + "x100 at " + std::to_string(dpi) + " DPI");
      std::vector<std::pair<std::u16string, bool>> texts;  // with whether DrawText shortened it
      std::u16string given;
      gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind, const gdi::Surface*) {
        if (op.kind == gdi::OpKind::kMarker && op.label == "DrawText") given = op.text;
        if (op.kind == gdi::OpKind::kText && !Blank(op.text))
          texts.emplace_back(op.text, !given.empty() && op.text != given);
      });
      Vireonix::RenderOptions options;
      options.analysis.recording = dir.string() + ".txt";
      options.analysis.outDir = dir;
      options.names = {"sampling"};
      options.width = width;
      options.height = 100;
      options.dpi = dpi;
      std::ostringstream out, err;
      const int code = Vireonix::RunRender(options, CARDYX_MODULE_PATH, out, err, false);
      gdi::SetOpObserver(nullptr);
      ASSERT_EQ(code, 0) << err.str();
      for (const auto& [t, shortened] : texts) {
        EXPECT_FALSE(EllipsisBeforeAWholeWord(t, shortened)) << Utf16ToUtf8(t);
        EXPECT_FALSE(EllipsisAfterANumber(t)) << Utf16ToUtf8(t);
        EXPECT_TRUE(t == u"Stop") << Utf16ToUtf8(t);
        whole += t == u"Stop" ? 1 : 0;
      }
      std::ifstream file(dir / "sampling.png", std::ios::binary);
      const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                            std::istreambuf_iterator<char>());
      const auto picture = img::DecodePng(bytes);
      ASSERT_TRUE(picture.has_value());
      imagecheck::WritePicture(*picture, "sampling_caption_" + std::to_string(width) + "_" +
                                             std::to_string(dpi) + "dpi");
    }
  }
  // Where the pane is wide enough the caption is there.
  EXPECT_GT(whole, 0);
  fs::remove_all(dir);
  fs::remove(dir.string() + ".txt");
}

TEST(DialogPictureSize, CopyChoiceIsTheDialogsOwnSizeWhateverTheFrame) {
  const KeepScreenDpi keep;
  const fs::path dir = fs::temp_directory_path() / ("dialog_size_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  for (const unsigned dpi : {96u, 144u}) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    for (const auto& [width, height] : {std::pair{1200, 600}, {240, 400}, {100, 100}}) {
      Vireonix::RenderOptions options;
      options.analysis.recording = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
      options.analysis.outDir = dir;
      options.names = {"copy-choice"};
      options.width = width;
      options.height = height;
      options.dpi = dpi;
      std::ostringstream out, err;
      ASSERT_EQ(Vireonix::RunRender(options, CARDYX_MODULE_PATH, out, err, false), 0) << err.str();
      std::ifstream file(dir / "copy-choice.png", std::ios::binary);
      const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                            std::istreambuf_iterator<char>());
      const auto picture = img::DecodePng(bytes);
      ASSERT_TRUE(picture.has_value());
      sizes.emplace_back(picture->width, picture->height);
    }
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    // The dialog's template is 148 dialog units wide: far more than 200 pixels at either DPI.
    EXPECT_GT(sizes[0].first, 200u);
    EXPECT_EQ(sizes[1], sizes[0]);
    EXPECT_EQ(sizes[2], sizes[0]);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace picture_clip_test

namespace picture_clip_test {
namespace {

// `vireonix plot` writes its axis numbers by the views' rule: the recording scaled by 1e20 gives
// pressures up to 8e21 mmHg and volumes up to 5.6e21 µL, numbers the views' axes write as "8e21";
// as recorded the same axes read "80" and "50". Its texts are taken from the drawing calls.
TEST(PlotAxisNumbers, BeyondAWidthTheNumbersAreScientificAsInTheViews) {
  const fs::path dir = fs::temp_directory_path() / ("plot_numbers_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path example = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
  HostTests::WriteScaledRecording(example, dir / "huge.txt", 1e20);
  struct Case {
    fs::path recording;
    std::vector<std::u16string> present;
  };
  for (const Case& c :
       {Case{example, {u"80", u"50", u"0"}}, Case{dir / "huge.txt", {u"8e21", u"5e21", u"0"}}}) {
    SCOPED_TRACE(c.recording.filename().string());
    std::vector<std::u16string> texts;
    gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind, const gdi::Surface*) {
      if (op.kind == gdi::OpKind::kText) texts.push_back(op.text);
    });
    Vireonix::PlotOptions options;
    options.analysis.recording = c.recording;
    options.analysis.outDir = dir / "out";
    std::ostringstream out, err;
    const int code = Vireonix::RunPlot(options, CARDYX_MODULE_PATH, out, err, false);
    gdi::SetOpObserver(nullptr);
    ASSERT_EQ(code, 0) << err.str();
    for (const std::u16string& want : c.present) {
      EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << Utf16ToUtf8(want);
    }
    // No number written in full beyond nine characters.
    for (const std::u16string& text : texts) {
      const bool number =
          !text.empty() && text.find_first_not_of(u"-0123456789.") == std::u16string::npos;
      if (number) {
        EXPECT_LE(text.size(), 9u) << Utf16ToUtf8(text);
      }
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace picture_clip_test

namespace picture_clip_test {
namespace {

// `render --what preview` of a two-hour recording (50 Hz): the host samples 5 s of it into the
// preview, which shows them at a ratio where they are seen (the latest ten seconds fit the window),
// not at the whole recording's, where they would be a sliver one pixel wide; the time axis under
// them has its numbers.
TEST(PreviewPicture, TheSampledSecondsOfATwoHourRecordingAreSeenWithTheirTimes) {
  const fs::path dir = fs::temp_directory_path() / ("preview_long_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::ofstream out(dir / "two_hours.txt");
    out << "Time [s]\tPressure [mmHg]\tVolume [uL]\n";
    char line[80];
    for (int i = 0; i < 2 * 3600 * 50; ++i) {
      const double t = i / 50.0;
      const double s = std::sin(2 * M_PI * 1.5 * t);
      std::snprintf(line, sizeof line, "%.2f\t%.2f\t%.2f\n", t, 5 + 115 * (s > 0 ? s * s : 0),
                    205 + 95 * std::cos(2 * M_PI * 1.5 * t - 0.6));
      out << line;
    }
  }
  std::vector<std::u16string> texts;
  gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind, const gdi::Surface*) {
    if (op.kind == gdi::OpKind::kText) texts.push_back(op.text);
  });
  Vireonix::RenderOptions options;
  options.analysis.recording = dir / "two_hours.txt";
  options.analysis.outDir = dir / "out";
  options.names = {"preview"};
  std::ostringstream out, err;
  const int code = Vireonix::RunRender(options, CARDYX_MODULE_PATH, out, err, false);
  gdi::SetOpObserver(nullptr);
  ASSERT_EQ(code, 0) << err.str();
  std::ifstream file(dir / "out" / "preview.png", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
  const auto picture = img::DecodePng(bytes);
  ASSERT_TRUE(picture.has_value());
  imagecheck::WritePicture(*picture, "picture_preview_two_hours");
  // 5 s at 50 Hz: 250 samples, one a column at 1:1.
  int traceColumns = 0;
  for (int x = 0; x < picture->width; ++x) {
    bool red = false;
    for (int y = 0; y < picture->height && !red; ++y)
      red = picture->ColorAt(x, y) == RGB(200, 0, 0);
    traceColumns += red ? 1 : 0;
  }
  EXPECT_GE(traceColumns, 200);
  for (const std::u16string second : {u"0", u"1", u"2", u"3", u"4"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), second), texts.end()) << Utf16ToUtf8(second);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace picture_clip_test

namespace picture_clip_test {
namespace {

// One process drawing pictures at 144 and at 96 DPI in turn (as the tests of one program do):
// each view's controls take the view font made for the picture's own DPI, not the font of
// whichever DPI came first, which at 96 DPI overran the boxes of the saline view and the table's
// buttons. Each box is drawn in a font 1.5 times as tall at 144 DPI, and each DPI's font is the
// same whenever it comes.
TEST(ViewFont, EachPictureTakesTheFontOfItsOwnDpi) {
  const KeepScreenDpi keep;
  const fs::path dir = fs::temp_directory_path() / ("view_font_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  struct Box {
    std::string picture;
    std::u16string text;
  };
  for (const Box& box :
       {Box{"saline", u"Enable saline calibration"}, Box{"table", u"Add to Data Pad"}}) {
    SCOPED_TRACE(box.picture);
    std::vector<int> heights;
    for (const unsigned dpi : {144u, 96u, 144u, 96u}) {
      int height = 0;
      gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind, const gdi::Surface*) {
        if (op.kind == gdi::OpKind::kText && op.text == box.text)
          height = op.font.ascent + op.font.descent;
      });
      Vireonix::RenderOptions options;
      options.analysis.recording = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
      options.analysis.outDir = dir;
      options.names = {box.picture};
      options.dpi = dpi;
      std::ostringstream out, err;
      const int code = Vireonix::RunRender(options, CARDYX_MODULE_PATH, out, err, false);
      gdi::SetOpObserver(nullptr);
      ASSERT_EQ(code, 0) << err.str();
      heights.push_back(height);
    }
    SCOPED_TRACE(::testing::PrintToString(heights));
    EXPECT_GT(heights[1], 0);
    EXPECT_EQ(heights[2], heights[0]);
    EXPECT_EQ(heights[3], heights[1]);
    EXPECT_NEAR(heights[0], heights[1] * 1.5, 1.5);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace picture_clip_test

namespace picture_clip_test {
namespace {

// The Hemodynamics Table and the cuvette view's table at render's smallest size, at 320x240 and at
// plot's smallest, at 96 and 144 DPI, as PNG and as SVG: every number a cell shows is one the
// default size shows (a number cut short is none of them), a number that does not fit its cell
// is a fill of '#', and some do not fit there.
TEST(TableNumbers, AtTheSmallestSizesANumberIsWholeOrAFillOfHashes) {
  const KeepScreenDpi keep;
  const fs::path dir = fs::temp_directory_path() / ("table_numbers_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const std::regex number(R"(\s*[-+\u2212]?(\d[\d,]*\.?\d*|\.\d+)([eE][-+]?\d+)?%?\s*)");
  const std::regex hashes("#+");
  const auto draw = [&](int width, int height, unsigned dpi, bool svg) {
    std::map<std::string, std::vector<std::string>> texts;  // by picture
    std::string picture;
    gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind, const gdi::Surface*) {
      if (op.kind == gdi::OpKind::kText && !Blank(op.text))
        texts[picture].push_back(Utf16ToUtf8(op.text));
    });
    ProgressNames progress([&](const std::string& name) { picture = name; });
    std::ostream err(&progress);
    Vireonix::RenderOptions options;
    options.analysis.recording = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
    options.analysis.outDir = dir;
    options.names = {"table", "cuvette"};
    options.width = width;
    options.height = height;
    options.dpi = dpi;
    options.svg = svg;
    std::ostringstream out;
    const int code = Vireonix::RunRender(options, CARDYX_MODULE_PATH, out, err, true);
    gdi::SetOpObserver(nullptr);
    EXPECT_EQ(code, 0) << progress.Text();
    return texts;
  };
  // The numbers of the default size: its texts' words (a line of a wrapped equation at a small
  // size is one of its words).
  std::map<std::string, std::set<std::string>> whole;
  for (const auto& [picture, texts] : draw(1200, 600, 96, false)) {
    for (const std::string& t : texts) {
      std::istringstream words(t);
      for (std::string w; words >> w;)
        if (std::regex_match(w, number)) whole[picture].insert(w);
    }
  }
  ASSERT_GT(whole["table"].size(), 20u);
  ASSERT_GT(whole["cuvette"].size(), 5u);
  int filled = 0;
  for (const bool svg : {false, true}) {
    for (const unsigned dpi : {96u, 144u}) {
      for (const auto& [width, height] : {std::pair{100, 100}, {320, 240}, {400, 300}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " at " +
                     std::to_string(dpi) + " DPI" + (svg ? ", SVG" : ""));
        for (const auto& [picture, texts] : draw(width, height, dpi, svg)) {
          for (const std::string& t : texts) {
            if (std::regex_match(t, hashes)) {
              ++filled;
            } else if (std::regex_match(t, number)) {
              std::istringstream words(t);
              std::string w;
              words >> w;
              EXPECT_TRUE(whole[picture].count(w)) << picture << ": " << t;
            }
            EXPECT_FALSE(EllipsisAfterANumber(Utf8ToUtf16(t))) << picture << ": " << t;
          }
        }
      }
    }
  }
  EXPECT_GT(filled, 0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace picture_clip_test

namespace picture_clip_test {
namespace {

std::u16string Trimmed(const std::u16string& text) {
  const std::size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) return {};
  return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

// The table's row labels stand on their cells' line: each summary label ("Avg", "Min", "Max",
// "Count") and each loop row's number starts as far below the top of its row as the cells' texts
// start below theirs, and its whole line, descenders included (the g of "Avg"), lies inside its
// clip. Centred in a box inset by a pixel, a line as tall as the row sat a pixel lower at 96 DPI
// and lost its descenders' last row to the box's edge.
TEST(TableRowLabels, StandOnTheirCellsLineWithTheirDescenders) {
  const KeepScreenDpi keep;
  const fs::path dir = fs::temp_directory_path() / ("row_labels_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  for (const unsigned dpi : {96u, 144u}) {
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    std::map<std::u16string, LONG> labels;  // each label's top below its row's top
    std::set<LONG> cells;                   // the cells' texts' tops below their rows' tops
    LONG rowTop = 0;                        // the top of the row label's box last filled
    gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind, const gdi::Surface* target) {
      if (target == nullptr) return;
      if (op.kind == gdi::OpKind::kFillRect) rowTop = op.rect.top;
      if (op.kind != gdi::OpKind::kText || Blank(op.text)) return;
      if (op.label == "DrawText") {
        labels[Trimmed(op.text)] = op.rect.top - rowTop;
        // The line from its top to its descent inside the clip and the box it is drawn in.
        RECT clip = op.clipBox;
        if ((op.options & ETO_CLIPPED) && !op.rects.empty()) {
          const RECT& r = op.rects[0];
          clip = RECT{std::max(clip.left, r.left), std::max(clip.top, r.top),
                      std::min(clip.right, r.right), std::min(clip.bottom, r.bottom)};
        }
        EXPECT_LE(clip.top, op.rect.top) << Utf16ToUtf8(op.text);
        EXPECT_GE(clip.bottom, op.rect.top + op.font.ascent + op.font.descent)
            << Utf16ToUtf8(op.text);
      } else if ((op.options & ETO_OPAQUE) && !op.rects.empty()) {
        cells.insert(op.rect.top - op.rects[0].top);
      }
    });
    Vireonix::RenderOptions options;
    options.analysis.recording = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
    options.analysis.outDir = dir;
    options.names = {"table"};
    options.dpi = dpi;
    std::ostringstream out, err;
    const int code = Vireonix::RunRender(options, CARDYX_MODULE_PATH, out, err, false);
    gdi::SetOpObserver(nullptr);
    ASSERT_EQ(code, 0) << err.str();
    ASSERT_EQ(cells.size(), 1u) << ::testing::PrintToString(cells);
    for (const std::u16string name : {u"Avg", u"Min", u"Max", u"Count", u"1", u"2", u"10"}) {
      ASSERT_TRUE(labels.count(name)) << Utf16ToUtf8(name);
      EXPECT_EQ(labels[name], *cells.begin()) << Utf16ToUtf8(name);
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace picture_clip_test
