// static_text_error_provider.h — QorControls::StaticTextErrorProvider, a static text whose error
// icon follows the end of its text: the icon's left edge lies 5 pixels after the text (measured in
// the static's font, the stock SYSTEM_FONT when it has none), vertically centred on the static
// (top = static y + (static height - icon height) / 2 + 1); without text the icon sits at the
// static's own top-left. The icon moves when the text is set through SetText and when the static
// moves. User-interface thread only.
#pragma once
#include <string>

#include "controls/error_provider.h"
#include "platform/owl/controls.h"

namespace QorControls {

class StaticTextErrorProvider : public owl::TStatic {
 public:
  // The error icon: an error provider made with id 1, 12 x 12, flags 9 (error icon, balloon), as
  // a sibling of the static (a child of the same parent); the static owns it.
  class MoveableErrProv : public ErrorProvider {
   public:
    MoveableErrProv(owl::TWindow* parent, int x, int y)
        : ErrorProvider(parent, 1, x, y, kDesignSize, kDesignSize, nullptr,
                        kErrorIcon | kBalloon) {}
  };

  static constexpr int kGap = 5;  // px between the text's end and the icon

  // A new static text at (x, y, w, h) with its icon at the same place until it is set up.
  StaticTextErrorProvider(owl::TWindow* parent, int id, LPCWSTR text, int x, int y, int w, int h,
                          owl::TModule* module = nullptr);
  // Binds the parent dialog's control `resourceId`.
  StaticTextErrorProvider(owl::TWindow* parent, int resourceId, owl::TModule* module = nullptr);
  ~StaticTextErrorProvider() override;

  // Sets the text and moves the icon after it; both windows are repainted when the move works.
  void SetText(LPCWSTR text);
  // Sets the icon's title and message and shows it, or hides it.
  void SetError(bool show, const std::u16string& title, const std::u16string& message);

  void SetupWindow() override;
  void EvMove(const owl::TPoint& clientOrigin) override;

  MoveableErrProv* ErrorIcon() const { return icon_; }
  // Where the icon belongs now, in the parent's client coordinates.
  POINT IconPlace() const;

  DECLARE_RESPONSE_TABLE(StaticTextErrorProvider);

 private:
  bool MoveIcon();
  MoveableErrProv* icon_;
};

}  // namespace QorControls
