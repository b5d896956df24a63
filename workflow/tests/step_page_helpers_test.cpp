// The step pages' window helpers: numbers written into edit boxes, warning balloons at check boxes,
// edits and buttons, and the two questions before a volume calibration, over a module document on
// a two-record recording of the stand-in host.
#include "workflow/step_page_helpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "document/calibration_models.h"
#include "document/cardyx_document.h"
#include "document/cuvette_saline_models.h"
#include "document/setting_ids.h"
#include "document/step_models.h"
#include "document/twyn_models.h"
#include "document/view_models.h"
#include "document/workflow_setup.h"
#include "foundation/special_numbers.h"
#include "foundation/ui/window_utils.h"
#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "hostclient/channel_calc_helpers.h"
#include "hostclient/document_class.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/golden.h"
#include "testsuite/test_host.h"

namespace {

using Cardyx::CardyxDocument;
using Kiv::HostDataDocument;

// Reads at most 255 characters plus the terminator; a longer text is cut. A result of zero gives
// an empty string.
std::u16string WindowText(HWND window) {
  WCHAR text[256] = {};
  const int n = GetWindowTextW(window, text, 256);
  return std::u16string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

// A clean desktop and a stand-in host for each test.
class WindowTest : public ::testing::Test {
 protected:
  // The desktop and theme are reset both before and after a test, so neither an earlier test's
  // leftovers nor this one's windows reach another.
  void SetUp() override {
    sw::ResetDesktop();
    theme::Reset();
  }
  void TearDown() override {
    sw::ResetDesktop();
    theme::Reset();
  }
  TestSuite::TestHost host_;
};

using SetEditDoubleTest = WindowTest;

// Each step starts from the text the previous one left, which makes "unchanged" and "cleared"
// distinguishable: InvalidNumber() must keep "abc", and EmptyNumber() must wipe a box that still
// shows "-inf".
TEST_F(SetEditDoubleTest, NumbersAreWrittenAndTheTwoNaNsKeepTheirMeaning) {
  HWND edit = CreateWindowExW(0, u"EDIT", u"abc", WS_POPUP, 0, 0, 80, 20, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  Cardyx::SetEditDouble(Cardyx::InvalidNumber(), edit);
  EXPECT_EQ(WindowText(edit), u"abc");  // what the user typed stays
  Cardyx::SetEditDouble(12.3456, edit);
  // The value is rounded, not cut, which would give 12.345. This number fits both three decimals
  // and five significant digits, so it does not tell the two apart.
  EXPECT_EQ(WindowText(edit), u"12.346");
  // An ordinary quiet NaN must act like InvalidNumber() and leave the box alone; only the
  // EmptyNumber() value clears it.
  Cardyx::SetEditDouble(std::numeric_limits<double>::quiet_NaN(), edit);
  EXPECT_EQ(WindowText(edit), u"12.346");
  Cardyx::SetEditDouble(-std::numeric_limits<double>::infinity(), edit);
  EXPECT_EQ(WindowText(edit), u"-inf");
  Cardyx::SetEditDouble(Cardyx::EmptyNumber(), edit);
  EXPECT_EQ(WindowText(edit), u"");
  DestroyWindow(edit);
}

// How a balloon was created and where its tail points (read before it can close).
struct BalloonRecord {
  HWND createdParent = nullptr, window = nullptr;
  std::u16string createdTitle, createdContent;
  // Starts as a non-null marker that is never dereferenced, so a null found later proves that
  // Create ran and was passed null.
  const POINT* createdAnchor = reinterpret_cast<const POINT*>(1);
  UINT createdOptions = 0, createdFormat = 0;
  POINT tipOnScreen{0, 0};
  bool hasIcon = false;
};

// Stands in for the real balloon: the helper under test calls the virtual Create, which notes the
// arguments and then lets the base class build the window.
struct RecordingBalloon : WTL::CBalloonHelp {
  bool Create(HWND parent, LPCWSTR title, LPCWSTR content, const POINT* anchor, UINT options,
              LPCWSTR url, UINT timeoutMs, UINT format) override {
    record.createdParent = parent;
    record.createdTitle = title;
    record.createdContent = content;
    record.createdAnchor = anchor;
    record.createdOptions = options;
    record.createdFormat = format;
    // The base call has to come before the readings below, since the window handle, its rectangle
    // and the tail exist only once the window is created.
    const bool created = WTL::CBalloonHelp::Create(parent, title, content, anchor, options, url,
                                                   timeoutMs, format);
    RECT r{};
    ::GetWindowRect(m_hWnd, &r);
    // TailTip() is relative to the balloon window, so the window's corner is added: a left edge at
    // 250 and a tip at 77 give screen x 327.
    record.tipOnScreen = POINT{r.left + TailTip().x, r.top + TailTip().y};
    record.hasIcon = IconList() != nullptr;
    record.window = m_hWnd;
    return created;
  }
  BalloonRecord record;
};

class BalloonTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The dialog is a popup without a border, so its client area starts at its window corner.
    // Child positions simply add up: the check box lies at screen (320, 260), the edit box at
    // (320, 220) and the button at (420, 220).
    dialog_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 300, 200, 260, 120,
                              nullptr, nullptr, nullptr, nullptr);
    checkBox_ = CreateWindowExW(0, u"BUTTON", u"Sampling complete",
                                WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 20, 60, 150, 20, dialog_,
                                nullptr, nullptr, nullptr);
    edit_ = CreateWindowExW(0, u"EDIT", u"1.5", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 20, 80, 22,
                            dialog_, nullptr, nullptr, nullptr);
    button_ = CreateWindowExW(0, u"BUTTON", u"Get", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 120,
                              20, 60, 24, dialog_, nullptr, nullptr, nullptr);
  }
  // Shows a balloon at `control` and answers its record (the balloon stays open).
  BalloonRecord Show(HWND control, const char16_t* title, const char16_t* text) {
    auto* balloon = new RecordingBalloon;
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a record.
    EXPECT_TRUE(Cardyx::ShowWarningBalloonOn(balloon, control, Qor::String(title),
                                             Qor::String(text)));
    // The record is returned by value, so a test can go on reading it after destroying the
    // balloon's window.
    return balloon->record;
  }
  // Works in screen coordinates, like tipOnScreen. The edit box at (320, 220), 80 by 22, has its
  // centre at (360, 231).
  static POINT Centre(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    return {r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
  }
  HWND dialog_ = nullptr, checkBox_ = nullptr, edit_ = nullptr, button_ = nullptr;
};

TEST_F(BalloonTest, CheckBoxesArePointedInsideTheirCornerOtherControlsAtTheirCentre) {
  const BalloonRecord atCheck = Show(checkBox_, u"Check", u"Tick this box.");
  EXPECT_EQ(atCheck.createdParent, checkBox_);
  EXPECT_EQ(atCheck.createdTitle, u"Check");
  EXPECT_EQ(atCheck.createdContent, u"Tick this box.");
  EXPECT_EQ(atCheck.createdAnchor, nullptr);  // the anchor is set before Create
  EXPECT_EQ(atCheck.createdOptions, 0x7E00u);
  EXPECT_EQ(atCheck.createdFormat, 0x2111u);
  EXPECT_TRUE(atCheck.hasIcon);
  // The tip must be 7 pixels in from the box's top left corner, at (327, 267). The centre of this
  // wide control would be (395, 270), so the check tells the two placements apart.
  EXPECT_EQ(atCheck.tipOnScreen.x, 300 + 20 + 7);  // the dialog's client is its window here
  EXPECT_EQ(atCheck.tipOnScreen.y, 200 + 60 + 7);
  DestroyWindow(atCheck.window);

  // An edit box and a push button are both tried. The button shares the BUTTON window class with
  // the check box, so this also shows that the class alone does not select the corner placement.
  for (HWND control : {edit_, button_}) {
    const BalloonRecord centred = Show(control, u"Value", u"Type a number.");
    const POINT centre = Centre(control);
    EXPECT_EQ(centred.tipOnScreen.x, centre.x);
    EXPECT_EQ(centred.tipOnScreen.y, centre.y);
    DestroyWindow(centred.window);
  }
}

TEST_F(BalloonTest, TextsFromTheStringTableAndFromAStatus) {
  // Created here but shown only further down, with the status texts; the resource form takes no
  // balloon from the caller.
  auto* balloon = new RecordingBalloon;
  // The Res form loads both texts; check them through a balloon shown the same way.
  ASSERT_TRUE(Cardyx::ShowWarningBalloonRes(button_, 406, 407));
  // The resource form gives back no balloon object, so its window is looked up by class name and
  // its title read as the window text.
  HWND shown = FindWindowExW(nullptr, nullptr, u"XPBalloonHelp", nullptr);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(WindowText(shown), u"No Pressure Selection");
  DestroyWindow(shown);
  const Cardyx::ModelStatus status{true, Qor::String(u"Not A Number"),
                                   Qor::String(u"The first value is not a number.")};
  ASSERT_TRUE(Cardyx::ShowWarningBalloonOn(balloon, edit_, status.caption, status.message));
  EXPECT_EQ(balloon->record.createdTitle, u"Not A Number");
  // This balloon and the one before it are closed so that the last search by class name cannot be
  // satisfied by a leftover and must find the one ShowStatusBalloon made.
  DestroyWindow(balloon->record.window);
  ASSERT_TRUE(Cardyx::ShowStatusBalloon(edit_, status));
  EXPECT_NE(FindWindowExW(nullptr, nullptr, u"XPBalloonHelp", nullptr), nullptr);
}

TEST_F(BalloonTest, PictureOfTheBalloonAtACheckBox) {
  const BalloonRecord balloon =
      Show(checkBox_, u"No Pressure Selection",
           u"Select some pressure data in the Trell View before pressing this button");
  // The screen from (0, 160): the dialog, then the balloon over it.
  constexpr int kLeft = 0, kTop = 160, kWidth = 740, kHeight = 260;
  // The surface stands for the part of the screen that starts at (0, 160), with a plain background
  // where no window is pasted.
  gdi::Surface screen(kWidth, kHeight, 0xFF3A6EA5);
  // Copies a window's rendering to its screen position, replacing what was there without blending.
  // The dialog at (300, 200) lands at (300, 40) in the picture. Later calls cover earlier ones, so
  // windows are pasted from back to front.
  auto paste = [&](HWND window) {
    const gdi::Surface s = sw::RenderWindow(window);
    RECT r{};
    GetWindowRect(window, &r);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const int sx = r.left - kLeft + x, sy = r.top - kTop + y;
        // Pixels that fall outside the picture are dropped; without the test a balloon reaching
        // past the edge would write outside the surface.
        if (sx >= 0 && sy >= 0 && sx < kWidth && sy < kHeight) screen.At(sx, sy) = s.At(x, y);
      }
  };
  paste(dialog_);
  // Taken between the two pastes, to give the state without the balloon for the pixel comparison
  // at the end.
  const gdi::Surface dialogOnly = screen;
  paste(balloon.window);
  imagecheck::WritePicture(screen, "workflow_balloon_check_box");
  // The balloon covers the check box's corner region below its tip, not the edit box above it.
  RECT b{};
  GetWindowRect(balloon.window, &b);
  // The balloon's window must start at or above and at or left of the tip, so the tip is not
  // outside it on those two sides.
  EXPECT_LE(b.top, balloon.tipOnScreen.y);
  EXPECT_LE(b.left, balloon.tipOnScreen.x);
  // Screen point (325, 225) lies inside the edit box and is (325, 65) in the picture. An equal
  // pixel before and after the second paste shows that the balloon left it as it was.
  EXPECT_EQ(screen.At(300 + 25 - kLeft, 200 + 25 - kTop), dialogOnly.At(325 - kLeft, 225 - kTop));
  DestroyWindow(balloon.window);
}

// The module document on a recording: pressure (0) and volume (1) in two records.
class VolumeChecksTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The model class list outlives the fixture, so a class is pushed only when its id is not
    // there yet. This has to be done before the document is created further down.
    for (Cardyx::ModelClassObjBase* c :
         {&Cardyx::WorkflowSetupModelClass(), &Cardyx::PressureCalibModelClass(),
          &Cardyx::ConductanceCalibModelClass(), &Cardyx::SamplingStepModelClass(),
          &Cardyx::CuvetteCalibModelClass(), &Cardyx::SalineCalibModelClass(),
          &Cardyx::AnalysisStepModelClass(), &Cardyx::WorkflowViewModelClass(),
          &Cardyx::AlphaCalibModelClass(), &Cardyx::VolumeCalibModelClass(),
          &Cardyx::KnownVolumeCalibModelClass(), &Cardyx::PhaseCalibModelClass(),
          &Cardyx::MagnitudeCalibModelClass(), &Cardyx::TwynAdmittanceCalibModelClass(),
          &Cardyx::TwynConductanceCalibModelClass(), &Cardyx::RhoCalibrationModelClass()})
      if (Cardyx::FindModelClassObject(c->ModelId()) == nullptr) Cardyx::PushModelClassObject(c);
    classObject_ = RegisterCardyxDocumentClass<CardyxDocument>(nullptr);
    classObject_->AddRef();
    auto doc = std::make_unique<HostDoc::DataDocument>(0.001);
    doc->AddChannel(u"Pressure", u"mmHg");
    doc->AddChannel(u"Volume", u"RVU");
    doc->AddChannel(u"Empty", u"V");
    // Samples are set for channels 0 and 1 only. Channel 2 stays empty in both records and serves
    // as the channel without blocks.
    for (int b = 0; b < 2; ++b) {
      const int block = doc->AddRecord();
      doc->SetSamples(block, 0, std::vector<float>(100, 1.0f));
      doc->SetSamples(block, 1, std::vector<float>(100, 2.0f));
    }
    data_ = new HostDataDocument(std::move(doc));  // one reference, the test's
    ICustomDocument* created = nullptr;
    // If this fails, SetUp stops with document_ still null; TearDown runs nevertheless and
    // therefore checks the pointers.
    ASSERT_EQ(classObject_->CreateDocument(nullptr, static_cast<ITrellDataDocument*>(data_), 0,
                                           &created),
              S_OK);
    document_ = static_cast<CardyxDocument*>(created);
    *document_->GetWorkflowSetupModel()->GetChannelSetting(Cardyx::kSettingPressureChannel) = 0;
    SetVolumeChannel(1);
  }
  // Released in the reverse order of creation: the document before the data it was opened on, then
  // the class object. The desktop is reset last.
  void TearDown() override {
    if (document_ != nullptr) document_->Release();
    if (data_ != nullptr) data_->Release();
    classObject_->Release();
    WindowTest::TearDown();
  }
  // Takes the zero-based index, while the message texts count from one: index 1 appears there as
  // "channel 2".
  void SetVolumeChannel(std::int32_t channel) {
    *document_->GetWorkflowSetupModel()->GetChannelSetting(Cardyx::kSettingVolumeChannel) =
        channel;
  }

  KivDocumentClass<CardyxDocument>* classObject_ = nullptr;
  HostDataDocument* data_ = nullptr;
  CardyxDocument* document_ = nullptr;
};

// Compared as a whole, so wording, spaces and the blank line before the question must match
// exactly. The channel number in it belongs to index 1.
constexpr const char16_t* kRewriteText =
    u"The blocks in this channel have inconsistent units. In order to calibrate channel 2, "
    u"Cardyx will select a suitable unit for the whole channel and adjust its unit conversion. "
    u"Any existing unit conversion settings on this channel will be overwritten and lost.\n\n"
    u"Do you wish to continue with the calibration?";

// True means that the user refused and the caller must stop. False has two causes, nothing to ask
// or the answer Yes, so the message box log is needed to tell them apart.
TEST_F(VolumeChecksTest, RewriteIsAskedOnlyWhenTheBlocksDifferInUnits) {
  EXPECT_FALSE(Cardyx::ConfirmVolumeUnitRewrite(*document_));  // one shared units object
  SetVolumeChannel(2);                                          // a channel without blocks
  EXPECT_FALSE(Cardyx::ConfirmVolumeUnitRewrite(*document_));
  EXPECT_TRUE(sw::test::MessageBoxLog().empty());

  SetVolumeChannel(1);
  // Block 0 keeps RVU while block 1 now has L, the difference that makes the question appear.
  data_->SetUnitsConversion(1, 1, 2.0, 0.0, {u"L", 6});  // block 1 has units of its own
  // A visible top-level window is needed so that the question has a known owner; the assertion
  // after it makes sure the lookup finds this one before the log is compared with it.
  HWND owner = CreateWindowExW(0, u"STATIC", u"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                               300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(GetTopmostWindow(), owner);
  // The answer has to be queued before the call, because the box is answered from the script while
  // the helper is still inside it.
  sw::test::AnswerMessageBox(IDYES);
  EXPECT_FALSE(Cardyx::ConfirmVolumeUnitRewrite(*document_));  // go on
  sw::test::AnswerMessageBox(IDNO);
  EXPECT_TRUE(Cardyx::ConfirmVolumeUnitRewrite(*document_));  // stop
  const auto& log = sw::test::MessageBoxLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].owner, owner);
  EXPECT_EQ(log[0].caption, u"Cardyx");
  EXPECT_EQ(log[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(log[0].text, kRewriteText);
  // With two log entries and no answer left over, each of the two calls asked once and used its
  // own answer.
  EXPECT_EQ(sw::test::PendingScripts(), 0u);
}

// Without a calculation the helper answers false and shows nothing. The formula then placed on
// channel index 1 reads ch1, the pressure, because formulas count channels from one; its source is
// thus another channel, which the reported rule forbids.
TEST_F(VolumeChecksTest, AChannelCalculationOnTheVolumeChannelIsReported) {
  EXPECT_FALSE(Cardyx::ReportVolumeChannelCalculation(*document_));
  EXPECT_TRUE(sw::test::MessageBoxLog().empty());
  // A plain formula on the volume channel does not allow calibration.
  ASSERT_TRUE(SetChannelCalculationText(document_->RecordComponent(), Qor::String(u"ch1 * 2"),
                                        Qor::String(u"twice the pressure"),
                                        RecordChannelAddress(1)));
  // This box offers only OK, so the true result reports that a calculation is in the way and does
  // not depend on a choice by the user.
  sw::test::AnswerMessageBox(IDOK);
  EXPECT_TRUE(Cardyx::ReportVolumeChannelCalculation(*document_));
  const auto& log = sw::test::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].caption, u"Cardyx");
  EXPECT_EQ(log[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
  EXPECT_EQ(log[0].text,
            u"The channel calculation on channel 2 is not compatible with volume calibration. "
            u"Channel calculations must be on their source channel, and have the same unit as "
            u"their underlying data.\n\nYou must disable this channel calculation before you can "
            u"apply cuvette calibration.");
}

}  // namespace
