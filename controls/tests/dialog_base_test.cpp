// Qor::DialogBase: the template comes in the user-interface language (the parent's OWL application
// language first, then the host's), falling back to a registered language.
#include "controls/dialog_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/tests/controls_test_support.h"
#include "host/kiv_host.h"
#include "platform/owl/module.h"
#include "platform/owl/window.h"
#include "platform/rc/rc_binary.h"
#include "platform/win/kernel/resources.h"

namespace {

constexpr int kDialogId = 4711;
constexpr int kLabelId = 100;

// Texts are cut at 127 characters plus the terminator. The zeroed buffer makes a failed read, as
// for a missing label, come back as an empty string.
std::u16string WindowText(HWND hwnd) {
  WCHAR buffer[128] = {};
  GetWindowTextW(hwnd, buffer, 128);
  return buffer;
}

// Registers one dialog id in English (0x0409) and German (0x0407) with different texts, so that
// the title and label of a built dialog tell which template was taken.
class DialogBaseTest : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    english_ = Encode(u"Loop settings", u"Pressure");
    german_ = Encode(u"Schleifeneinstellungen", u"Druck");
    // The entries keep raw pointers into english_ and german_, so both vectors must be filled
    // first and stay unchanged until TearDown unregisters them.
    items_ = {{RT_DIALOG, MAKEINTRESOURCEW(kDialogId), 0x0409, english_.data(),
               static_cast<DWORD>(english_.size())},
              {RT_DIALOG, MAKEINTRESOURCEW(kDialogId), 0x0407, german_.data(),
               static_cast<DWORD>(german_.size())}};
    ASSERT_TRUE(RegisterModuleResources(module_, items_.data(), items_.size()));
  }
  void TearDown() override {
    UnregisterModuleResources(module_, items_.data());
    ControlsTest::TearDown();
  }

  static std::vector<std::uint8_t> Encode(const std::u16string& title,
                                          const std::u16string& label) {
    sw::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION;
    t.cx = 120;
    t.cy = 40;
    t.title = title;
    sw::DialogItemTemplate item;
    item.style = WS_CHILD | WS_VISIBLE;
    item.x = 5;
    item.y = 5;
    item.cx = 80;
    item.cy = 10;
    item.id = kLabelId;
    item.windowClass.isOrdinal = true;
    item.windowClass.ordinal = kClassAtomStatic;
    item.title.text = label;
    t.items.push_back(item);
    return rc::EncodeDialog(t);
  }

  // Creates the dialog modeless and answers its title and label.
  static std::pair<std::u16string, std::u16string> Built(Qor::DialogBase& dialog) {
    // EXPECT rather than ASSERT, because an ASSERT macro can't be used in a function that returns
    // a value; the check below then stops a failed Create from reaching the window calls.
    EXPECT_TRUE(dialog.Create());
    if (!dialog.HWindow) return {};
    auto result = std::make_pair(WindowText(dialog.HWindow),
                                 WindowText(GetDlgItem(dialog.HWindow, kLabelId)));
    dialog.Destroy(IDCANCEL);
    return result;
  }

  // A made-up handle, not a loaded module: it is the key under which the registration and
  // owlModule_ meet. It must stay declared before owlModule_, which is initialised from it.
  HMODULE module_ = reinterpret_cast<HMODULE>(0x7E5C000);
  owl::TModule owlModule_{module_};
  std::vector<std::uint8_t> english_, german_;
  std::vector<ResourceItem> items_;
};

TEST_F(DialogBaseTest, HostLanguageChoosesTheTemplate) {
  // Set before the constructor, since the template's language is asked for before any window is
  // created.
  Host().SetUiLanguage(0x0407);
  Qor::DialogBase german(nullptr, kDialogId, &owlModule_);
  EXPECT_EQ(german.TemplateLanguage(), 0x0407);
  EXPECT_EQ(Built(german),
            std::make_pair(std::u16string(u"Schleifeneinstellungen"), std::u16string(u"Druck")));

  Host().SetUiLanguage(0x0409);
  // This dialog names the template through MAKEINTRESOURCEW instead of a plain int, which covers
  // the other way to pass the id.
  Qor::DialogBase english(nullptr, MAKEINTRESOURCEW(kDialogId), &owlModule_);
  EXPECT_EQ(Built(english),
            std::make_pair(std::u16string(u"Loop settings"), std::u16string(u"Pressure")));
}

TEST_F(DialogBaseTest, UnregisteredLanguageFallsBackToARegisteredOne) {
  Host().SetUiLanguage(0x0410);  // Italian: not registered
  Qor::DialogBase dialog(nullptr, kDialogId, &owlModule_);
  ASSERT_TRUE(dialog.HasTemplate());
  // Either language passes: the test fixes that a fallback happens, not which one is picked.
  EXPECT_TRUE(dialog.TemplateLanguage() == 0x0409 || dialog.TemplateLanguage() == 0x0407);
  const auto [title, label] = Built(dialog);
  EXPECT_TRUE(title == u"Loop settings" || title == u"Schleifeneinstellungen") << "title";
}

TEST_F(DialogBaseTest, ParentApplicationLanguageWinsOverTheHost) {
  // Host and application disagree, 0x0407 against 0x0409, so the answer shows which of them takes
  // precedence.
  Host().SetUiLanguage(0x0407);
  owl::TApplication app(module_);  // an OWL application answers 0x0409
  owl::TWindow parent(nullptr, u"Parent", &app);
  parent.Attr.Style = WS_POPUP | WS_VISIBLE;
  parent.Attr.W = 200;
  parent.Attr.H = 100;
  ASSERT_TRUE(parent.Create());
  EXPECT_EQ(Qor::DialogBase::UiLanguageFor(&parent), 0x0409);
  Qor::DialogBase dialog(&parent, kDialogId, &owlModule_);
  EXPECT_EQ(dialog.TemplateLanguage(), 0x0409);
  EXPECT_EQ(Built(dialog).second, u"Pressure");

  // A parent of a plain module (no application) leaves the choice to the host.
  owl::TWindow plain(nullptr, u"Plain", &owlModule_);
  plain.Attr.Style = WS_POPUP;
  ASSERT_TRUE(plain.Create());
  EXPECT_EQ(Qor::DialogBase::UiLanguageFor(&plain), 0x0407);
}

TEST_F(DialogBaseTest, MissingTemplateBuildsNothing) {
  // Id 4712 is not registered; Execute then answers -1 instead of running a modal loop.
  Qor::DialogBase dialog(nullptr, kDialogId + 1, &owlModule_);
  EXPECT_FALSE(dialog.HasTemplate());
  EXPECT_FALSE(dialog.Create());
  EXPECT_EQ(dialog.Execute(), -1);
}

}  // namespace
