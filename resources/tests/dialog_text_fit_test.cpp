// Every dialog template of the module, built at 96 and 144 DPI: the text of each static, button,
// check box, radio button and group box fits its control in the dialog's font, with the
// platform's margins (a check box's glyph, a push button's edges). A text between bars is a
// placeholder that the page replaces; its inner text is measured.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/kernel/module.h"
#include "platform/win/kernel/resources.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/text_fit.h"
#include "platform/win/user/winuser.h"

namespace {

// The templates' names in the resource script, in script order.
std::vector<std::string> TemplateNames() {
  std::ifstream in(CARDYX_RC_SCRIPT);
  std::stringstream text;
  text << in.rdbuf();
  const std::string script = text.str();
  std::vector<std::string> names;
  const std::regex dialog(R"((^|\n)(\w+)\s+DIALOGEX\b)");
  for (auto it = std::sregex_iterator(script.begin(), script.end(), dialog);
       it != std::sregex_iterator(); ++it)
    names.push_back((*it)[2].str());
  return names;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

INT_PTR CALLBACK QuietProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Controls whose text cannot fit the layout's geometry, by template and control id, with the
// reason. Kept short: a layout that clips is mended, not listed.
const std::map<std::pair<std::string, int>, const char*> kExceptions = {
    // The analysis step's three-paragraph description is taller than its 48 units: the page sets
    // it in the hint font and grows it to its text, moving the controls below (the workflow
    // pane's test checks the page as shown).
    {{"139", 1074}, "the page fits the description's height to its text"},
};

struct DpiCase {
  const char* name;
  UINT dpi;
};

class DialogTextFit : public ::testing::TestWithParam<DpiCase> {
 protected:
  void SetUp() override {
    sw::ResetDesktop();
    RECT place{100, 100, 900, 700};
    if (GetParam().dpi != 96) {
      sw::AddMonitor(
          {{1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}, GetParam().dpi, GetParam().dpi});
      place = RECT{2000, 100, 2800, 700};
    }
    owner_ = CreateWindowExW(0, u"Static", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, place.left,
                             place.top, place.right - place.left, place.bottom - place.top, nullptr,
                             nullptr, nullptr, nullptr);
  }
  void TearDown() override { DestroyWindow(owner_); }
  HWND owner_ = nullptr;
};

TEST_P(DialogTextFit, EveryLabelFitsItsControl) {
  const std::vector<std::string> names = TemplateNames();
  ASSERT_GE(names.size(), 20u);
  int measured = 0;
  for (const std::string& name : names) {
    const std::u16string wide = Wide(name);
    const bool numeric = std::isdigit(static_cast<unsigned char>(name[0])) != 0;
    LPCWSTR resource = numeric ? MAKEINTRESOURCEW(std::stoi(name)) : wide.c_str();
    HWND dlg = CreateDialogParamW(ThisModuleHandle(), resource, owner_, QuietProc, 0);
    ASSERT_NE(dlg, nullptr) << name;
    // Placeholders show their inner text, as the page's replacement would.
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      WCHAR text[512] = {};
      const int n = GetWindowTextW(c, text, 512);
      if (n >= 2 && text[0] == u'|' && text[n - 1] == u'|') {
        const std::u16string inner(text + 1, text + n - 1);
        SetWindowTextW(c, inner.c_str());
      }
      if (sw::MeasureControlText(c)) ++measured;
    }
    for (const sw::TextFit& fit : sw::ClippedTexts(dlg, false)) {
      if (kExceptions.count({name, fit.id})) continue;
      ADD_FAILURE() << "template " << name << ", control " << fit.id << " \"" << Narrow(fit.text)
                    << "\": needs " << fit.needed.cx << " x " << fit.needed.cy << " px, has "
                    << fit.room.cx << " x " << fit.room.cy;
    }
    DestroyWindow(dlg);
  }
  EXPECT_GT(measured, 100);
}

INSTANTIATE_TEST_SUITE_P(Dpi, DialogTextFit,
                         ::testing::Values(DpiCase{"Dpi96", 96}, DpiCase{"Dpi144", 144}),
                         [](const auto& info) { return std::string(info.param.name); });

// The measurement itself, on controls of known geometry: a check box's text has the control's
// width less the glyph and its gap; a word-wrapped static may take as many lines as it is high.
TEST(ControlTextFit, CheckBoxLosesItsGlyphAndWrappedStaticsTakeLines) {
  sw::ResetDesktop();
  HWND top = CreateWindowExW(0, u"Static", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                             nullptr, nullptr, nullptr, nullptr);
  HWND probe = CreateWindowExW(0, u"Static", u"Wide", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, 0,
                               0, 300, 20, top, nullptr, nullptr, nullptr);
  const auto probeFit = sw::MeasureControlText(probe);
  ASSERT_TRUE(probeFit);
  const int textWidth = probeFit->needed.cx, lineHeight = probeFit->needed.cy;
  ASSERT_GT(textWidth, 0);
  HWND box = CreateWindowExW(0, u"Button", u"Wide", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 30,
                             sw::kCheckTextOffset + textWidth, 20, top, nullptr, nullptr, nullptr);
  EXPECT_TRUE(sw::MeasureControlText(box)->Fits());
  SetWindowPos(box, nullptr, 0, 0, sw::kCheckTextOffset + textWidth - 1, 20,
               SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_EQ(sw::ClippedTexts(top, true).size(), 1u);
  EXPECT_EQ(sw::ClippedTexts(top, true)[0].control, box);
  // "Wide Wide" wraps onto two lines in a static one word wide: fits in two lines' height.
  HWND wrapped = CreateWindowExW(0, u"Static", u"Wide Wide", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 60,
                                 textWidth + 2, 2 * lineHeight, top, nullptr, nullptr, nullptr);
  EXPECT_TRUE(sw::MeasureControlText(wrapped)->Fits());
  SetWindowPos(wrapped, nullptr, 0, 0, textWidth + 2, 2 * lineHeight - 1,
               SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_FALSE(sw::MeasureControlText(wrapped)->Fits());
  // Hidden controls count only when asked for.
  ShowWindow(box, SW_HIDE);
  EXPECT_EQ(sw::ClippedTexts(top, true).size(), 1u);
  EXPECT_EQ(sw::ClippedTexts(top, false).size(), 2u);
  DestroyWindow(top);
}

}  // namespace
