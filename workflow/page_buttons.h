// page_buttons.h — the image buttons of the step pages: a push button of a page's template shown
// with an image of the module's resources, a point button ("take this value from the selection")
// fitted to the row of its edit, and the command of the detector-settings button 1092.
//
// User-interface thread only.
#pragma once
#include <memory>

#include "controls/bitmap_button.h"
#include "platform/images/gdiplus.h"
#include "platform/win/user/winuser.h"

namespace Cardyx {

class CardyxDocument;

// The images of the page buttons (module resources): the arrow of a point button, the gear of
// the detector-settings button.
inline constexpr UINT kPointButtonBitmap = 126;
inline constexpr UINT kSettingsButtonBitmap = 138;

// Subclasses push button `id` of `dialog` as `button` and gives it `image`, loaded from bitmap
// `bitmapId` of the module's resources when `image` is still empty (so one image can serve
// several buttons). The caller keeps both for the page's life. False when the button is missing
// or the image cannot be loaded (the button then stays a plain push button).
bool SetUpImageButton(HWND dialog, int id, UINT bitmapId, WTLControls::CWtlBitmapButton& button,
                      std::unique_ptr<Gdiplus::Bitmap>& image);

// Gives button `buttonId` the height of edit `editId` plus 2 pixels, its top 1 pixel above the
// edit's top; its left edge and width are kept. Nothing when either control is missing.
void FitPointButtonToEdit(HWND dialog, int buttonId, int editId);

// Sends OpenCardyxSettings (command 276, no value, message flags 4) through the document's
// message sender: the host opens the analysis settings.
void SendOpenCardyxSettings(CardyxDocument& document);

}  // namespace Cardyx
