// setup_dialog_fixture.h — what the settings dialog tests share: copies of models 1 and 13 of the
// view fixture's document, the dialog run modally under the scripted driver over them, the
// helpers a user's typing needs, model records, and a comma-decimal edit locale for one scope.
#pragma once
#include <functional>
#include <locale>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "document/model_base.h"
#include "document/setting_ids.h"
#include "foundation/bin_stream.h"
#include "foundation/locale_info.h"
#include "platform/win/kernel/locale_record.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/ui_test.h"
#include "views/cardyx_setup_dialog.h"
#include "views/tests/view_fixture.h"

namespace ViewTesting {

class SetupDialogTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    SetSetupChannels(0, 1);
    MakeCopies();
  }
  void TearDown() override {
    setup_.reset();
    tau_.reset();
    owner_.reset();
    ViewTest::TearDown();
  }
  // Fresh copies of the document's models 1 and 13 (CopyModel: detached, assigned).
  void MakeCopies() {
    setup_ = Cardyx::CopyModel(*doc_->GetModel(Cardyx::kModelSetup));
    tau_ = Cardyx::CopyModel(*doc_->GetModel(Cardyx::kModelTau));
    ASSERT_TRUE(setup_ && tau_);
  }
  // Runs the dialog over the copies; `driver` acts on it while it is up.
  INT_PTR RunDialog(const std::function<void(HWND, Cardyx::CardyxSetupDialog&)>& driver) {
    if (!owner_) owner_ = std::make_unique<owl::TWindow>(docWindow_);
    Cardyx::CardyxSetupDialog dialog(owner_.get(), *doc_, *setup_, *tau_);
    sw::test::OnModal(Cardyx::CardyxSetupDialog::kTemplateId,
                      [&](HWND d) { driver(d, dialog); });
    return dialog.Execute();
  }
  static std::u16string Text(HWND d, int id) {
    char16_t text[256] = {};
    GetWindowTextW(GetDlgItem(d, id), text, 256);
    return text;
  }
  // Replaces an edit's text the way a user does: select everything, then type.
  static void Retype(HWND d, int id, std::u16string_view text) {
    HWND edit = GetDlgItem(d, id);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    if (text.empty()) {
      ui::Key(VK_DELETE);
      SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
    } else {
      ui::Type(edit, text);
    }
  }
  // OK pressed as the keyboard presses it (the error marker's balloon, when it is up, takes the
  // mouse's first click for itself).
  static void PressOk(HWND d) { SendMessageW(GetDlgItem(d, IDOK), BM_CLICK, 0, 0); }
  double Setting(int id) const { return *setup_->GetDoubleSetting(id); }
  std::int32_t Int(int id) const {
    if (const std::int32_t* v = setup_->GetIntSetting(id)) return *v;
    return *setup_->GetChannelSetting(id);
  }
  void SetInt(int id, std::int32_t value) { *setup_->GetIntSetting(id) = value; }
  void SetTau(std::int32_t value) { *tau_->GetIntSetting(Cardyx::kSettingTauModel) = value; }
  std::int32_t TauSetting() const { return *tau_->GetIntSetting(Cardyx::kSettingTauModel); }
  static std::vector<BYTE> Record(const Cardyx::ModelBaseNoTpl& model) {
    std::stringbuf buffer;
    Qor::BinOStream out(&buffer);
    out.WriteHeader();
    model.SaveSettings(out);
    model.SaveState(out);
    const std::string bytes = buffer.str();
    return std::vector<BYTE>(bytes.begin(), bytes.end());
  }

  // The user's locale with a decimal comma as the process's edit locale while it lives.
  class CommaLocale {
   public:
    CommaLocale() {
      // The process's settings are read once, on first use: read here, before the comma is the
      // user's, so that tests run after this one (in any order) see the usual settings.
      Qor::LocaleInfo::Instance();
      LocaleRecord comma;
      comma.decimalSeparator = u",";
      comma.thousandsSeparator = u".";
      comma.listSeparator = u";";
      scoped_.emplace(comma);
      previous_ = std::locale::global(std::locale::classic());
      info_.emplace(true);
    }
    ~CommaLocale() {
      info_.reset();
      std::locale::global(previous_);
      scoped_.reset();
    }

   private:
    std::optional<ScopedLocaleRecord> scoped_;
    std::optional<Qor::LocaleInfo> info_;
    std::locale previous_;
  };

  std::shared_ptr<Cardyx::ModelBaseNoTpl> setup_, tau_;
  std::unique_ptr<owl::TWindow> owner_;
};

}  // namespace ViewTesting
