// dialog.h — the stand-in's own entry points for dialogs: building a dialog from a parsed
// template, running one modally under the scripted driver (modal_script.h), and where dialog
// templates named by resource come from.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/win/kernel/templates.h"
#include "platform/win/user/winuser.h"

namespace sw {

// Dialog templates as the kernel's template reader gives them (platform/win/kernel/templates.h).
using ::DialogItemTemplate;
using ::DialogTemplate;

// The dialog base units of a font: bx the average width of the 52 letters A-Z a-z, rounded to
// the nearest pixel ((width / 26 + 1) / 2), by the font's character height (tmHeight).
SIZE FontBaseUnits(HFONT font);

// Builds the dialog (controls in template order, dialog units mapped with the base units of the
// template's font at the monitor's DPI (DS_SETFONT; otherwise 6 x 13 at 96 DPI scaled by the
// DPI), x = dlu * bx / 4 and y = dlu * by / 8 rounded), sends WM_SETFONT and WM_INITDIALOG,
// and shows it when WS_VISIBLE. `template_id` (-1 when unknown) is what scripted drivers match.
// nullptr when a control cannot be created (unless DS_NOFAILCREATE) or WM_INITDIALOG destroyed
// the dialog.
HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND parent,
                              DLGPROC proc, LPARAM init_param, int template_id = -1);
// Builds, shows and runs the dialog modally (its owner disabled meanwhile), returning the code
// given to EndDialog; -1 when it cannot be built. Throws sw::test::UnexpectedModal when no
// driver is scripted or the driver leaves the dialog open; the dialog is destroyed either way.
INT_PTR DialogBoxFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND parent,
                              DLGPROC proc, LPARAM init_param, int template_id = -1);

// The bytes of a module resource (user-interface language first, then FindResourceW's choice).
std::optional<std::vector<std::uint8_t>> LoadResourceBytes(HINSTANCE instance, LPCWSTR type,
                                                           LPCWSTR name);

// Where DialogBoxParamW/CreateDialogParamW find a template by module and name or id. By default
// the module's RT_DIALOG resource; tests may install their own loader (nullptr restores the
// default).
using DialogTemplateLoader =
    std::function<std::optional<std::vector<std::uint8_t>>(HINSTANCE, LPCWSTR)>;
void SetDialogTemplateLoader(DialogTemplateLoader loader);
std::optional<DialogTemplate> LoadDialogTemplate(HINSTANCE instance, LPCWSTR name);

}  // namespace sw
