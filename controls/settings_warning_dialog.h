// settings_warning_dialog.h — the modal "invalid settings" message (template "INVALIDSETTINGSDLG"
// of this library) and the bitmap static it shows the error marker with.
//
// QorControls::DialogSettingsWarningDlg: caption "Vireonix", the system error icon (IDI_HAND) in
// control 1001, the marker bitmap (resource 201 of this library) in control 1002, the reason the
// caller gives (the refused setting's rule, in the words every other door uses) in control 1003; centred on the
// work area of the monitor nearest it and kept inside that work area. The user runs it modally
// (Execute).
//
// QorControls::BitmapWindow: a static that paints a bitmap it owns with the colour of its pixel
// (0, 0) left out, over COLOR_3DFACE. In mode 4 (kSizeToBitmap) it takes the bitmap's size at
// setup, keeping its place. User-interface thread only.
#pragma once
#include <memory>
#include <string>

#include "controls/dialog_base.h"
#include "platform/owl/controls.h"
#include "platform/owl/gdi_objects.h"

namespace QorControls {

class BitmapWindow : public owl::TStatic {
 public:
  static constexpr int kSizeToBitmap = 4;

  // Binds the parent dialog's control `resourceId`; the bitmap is resource `bitmapName` of
  // `bitmapModule` (none when it cannot be loaded: the control then shows its face colour).
  BitmapWindow(owl::TWindow* parent, int resourceId, HINSTANCE bitmapModule, LPCWSTR bitmapName,
               int mode);
  ~BitmapWindow() override;

  void SetupWindow() override;
  void EvPaint() override;
  bool EvEraseBkgnd(HDC dc) override;

  const owl::TBitmap* Bitmap() const { return bitmap_.get(); }
  // The part of the bitmap drawn onto the client area.
  RECT SourceRect() const { return source_; }
  int Mode() const { return mode_; }

  DECLARE_RESPONSE_TABLE(BitmapWindow);

 private:
  int mode_;
  std::unique_ptr<owl::TBitmap> bitmap_;
  RECT source_{0, 0, 0, 0};
};

class DialogSettingsWarningDlg : public Qor::DialogBase {
 public:
  static constexpr int kIconId = 1001, kMarkerId = 1002, kReasonId = 1003, kMarkerBitmap = 201;

  explicit DialogSettingsWarningDlg(owl::TWindow* parent, std::u16string reason = {});
  void SetupWindow() override;

  owl::TStatic* Icon() const { return icon_; }
  BitmapWindow* Marker() const { return marker_; }

 private:
  std::u16string reason_;
  owl::TStatic* icon_;     // owned by the dialog as its child
  BitmapWindow* marker_;   // owned by the dialog as its child
};

}  // namespace QorControls
