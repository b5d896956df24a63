// host_commands.h — thin host calls for commands, menus, properties, progress and message boxes.
//
// Each function is a fixed sequence of host calls. A missing host service makes them return
// without an object (the out pointer null; ShowHostMessageBox answers IDOK = 1); they throw
// nothing of their own. Created objects belong to the caller (one reference each); an out
// parameter that already holds an object has it released first. The command-registrar service,
// the property service and the progress factory's number are obtained once per process and never
// released.
#pragma once
#include "hostclient/kiv_interfaces.h"

// The registrar of one class's menu commands, with a flag set when a created command reports a
// non-zero command number.
struct KivCommandRegistrarPair {
  BYTE flag = 0;
  IKivCommandRegistrar* registrar = nullptr;  // one reference
};

// Obtains (once) the command-registrar service, numbered service 0x80000014, and asks it for a
// registrar for (guid, handler, classObject). The pair's flag starts 0; a registrar already held
// by the pair is released first.
void GetViewCommandRegistrar(KivCommandRegistrarPair* pair, REFGUID guid,
                             IKivCommandHandler* handler, IUnknown* classObject);

// A menu entry through the command factory (numbered service 0x80000013), command number 0 and
// kind 2; `text` is the menu path, except that "-" is passed in the separator position.
void CreateMenuSeparator(IKivCommand** out, LPCWSTR text);

// A command through the command factory with (number, the module's instance handle, resourceId,
// menuPath, option2, text1, text2, option1, 0, 0). With a run-time id of 0 the command's own
// non-zero command number becomes its id; the id is then set on the command, on its second id
// interface (first argument 0) when it has one, and the extra option object goes to its option
// interface when it has one.
void CreateMenuCommand(IKivCommand** out, DWORD number, UINT resourceId, LPCWSTR menuPath,
                       DWORD runTimeId, DWORD option1, DWORD option2, IUnknown* extraOptions,
                       LPCWSTR text1, LPCWSTR text2);
// CreateMenuCommand with run-time id 0 and no extra option.
void CreateMenuCommandWithOptions(IKivCommand** out, DWORD number, UINT resourceId,
                                  LPCWSTR menuPath, DWORD option1, DWORD option2, LPCWSTR text1,
                                  LPCWSTR text2);
// A submenu entry: number 0, run-time id 0, options 2 and 0, empty texts.
void CreateMenuCommandNoId(IKivCommand** out, UINT resourceId, LPCWSTR menuPath);
// Number given, run-time id 0, options 2 and 0, empty texts, no menu path.
void CreateMenuCommandDefault(IKivCommand** out, DWORD number, UINT resourceId);

// The host property service (numbered service 0x8000000A), obtained once; null when missing.
IPropertyService* GetHostPropertyService();
// The service's open-handle operation with (propertyId, key1, key2, 0).
void OpenHostPropertyHandle(IUnknown** out, DWORD propertyId, DWORD key1, DWORD key2);
// The service's get-object operation with (propertyId, key low 32 bits, key high 32 bits,
// IID_IKivPropertyObject).
void GetHostPropertyObject(IUnknown** out, DWORD propertyId, ULONGLONG key);

// A progress object from the host's progress factory (numbered service (index of
// KivRunTimeIdGUID) × 65536 + 16), created with (1, title, text, text2, 1). The third argument is
// ignored. Callers use the titles "Processing", "Exporting Table View", "Adding to Data Pad" and
// "Copying".
void CreateHostProgress(IProgress** out, LPCWSTR title, LPCWSTR text, LPCWSTR ignored,
                        LPCWSTR text2);

inline constexpr DWORD kHostMessageBoxStyle = 0x2010;  // MB_TASKMODAL | MB_ICONHAND
// The host's message box with (code, text, caption, 0x2010, helpValue, out result, code2, 0,
// owner); the answer, or 1 (IDOK) without showing anything when the application services are
// missing. The two codes are the host's to read (0 for a plain message; a failed sampling start
// passes 0xA004820F and its error code).
LONG ShowHostMessageBox(DWORD code, LPCWSTR text, LPCWSTR caption, DWORD code2, DWORD helpValue,
                        LONG_PTR owner);

// Tells the host that the module is about to open the clipboard to copy a table: the sixth
// operation of the host's clipboard-watch service (numbered service 0x8000001A, obtained once per
// process and kept without a reference) with 0. Nothing happens without the service.
void NotifyHostBeforeClipboardCopy();
