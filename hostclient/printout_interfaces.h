// printout_interfaces.h — printing through the host: the printout object the module hands to the
// host (IKivPrintout, IKivPrintoutEx, IKivPrintoutType) and the host's printing service
// (IKivPrintService, from the application services) that drives it.
//
// Shared by the module and the host: the module implements the printouts (hostclient/ui's
// KivPrintout and what derives from it), the host implements the printing service. A job runs on
// the host's user-interface thread: the service hands the printout its page set
// (IKivPrintoutType::SetPageSet), its device contexts and page rectangle (SetDeviceContexts), asks
// the page count (GetPageCount) and then prints each page it wants (HasPage, PrintPage). Slots are
// in the order below; every operation answers an HRESULT; out interface pointers and BSTRs carry
// one reference the caller releases or frees.
#pragma once
#include "foundation/bitset.h"
#include "platform/base/windef.h"
#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

// The printout object.
struct IKivPrintout : IUnknown {
  // What kind of printout this is (2: one page; 3: a table grid).
  virtual HRESULT GetKind(LONG* kind) = 0;
  // The title the host shows and names the job with (a new BSTR).
  virtual HRESULT GetTitle(BSTR* title) = 0;
  // The page rectangle and the device contexts of the job. `drawing` is the context pages are
  // drawn into; `printer`, when not null, is the printer whose resolution the pages are laid out
  // for (a preview draws into a screen context for a printer). Both handles stay the host's; the
  // printout only wraps them until the next call. A null `drawing` leaves the printout without
  // contexts.
  virtual HRESULT SetDeviceContexts(const RECT* page, HDC drawing, HDC printer) = 0;
  // The number of pages, counted now from the contexts of SetDeviceContexts.
  virtual HRESULT GetPageCount(LONG* count) = 0;
  // Before and after the host's job (S_OK; nothing to do for the module's printouts).
  virtual HRESULT BeginPrinting() = 0;
  virtual HRESULT EndPrinting() = 0;
  // S_OK when the page exists (below the last page count), else S_FALSE.
  virtual HRESULT HasPage(LONG page) = 0;
  // Draws the page into the drawing context within `clip` (the rectangle the host prints).
  virtual HRESULT PrintPage(LONG page, const RECT* clip) = 0;
  // Before and after each page (S_OK).
  virtual HRESULT BeginPage(LONG page) = 0;
  virtual HRESULT EndPage(LONG page) = 0;
  // The page's own paper settings: E_NOTIMPL (the job's settings hold).
  virtual HRESULT GetPageSetup(LONG page, void* setup) = 0;
  // The host object the printout was made for (one added reference; nothing for a null pointer).
  virtual HRESULT GetHostObject(IUnknown** object) = 0;
};

// The printout interface the host asks for first; no operations beyond IKivPrintout's.
struct IKivPrintoutEx : IKivPrintout {};

// The pages and flags of a job.
struct IKivPrintoutType : IUnknown {
  // The pages the user chose; the printout keeps a copy. An empty set means every page.
  virtual HRESULT SetPageSet(IQorBitset* pages) = 0;
  // S_OK when the page set is empty or holds the page, else S_FALSE.
  virtual HRESULT IsPageSelected(LONG page) = 0;
  // flags = value | (flags & ~mask).
  virtual HRESULT SetFlags(DWORD value, DWORD mask) = 0;
  virtual HRESULT GetFlags(DWORD* flags) = 0;
};

// Print flag: print on the current printer at once, without asking the user.
inline constexpr DWORD kKivPrintNow = 1;

// The host's printing service (IHostAppServices::GetPrintService). Both operations keep a
// reference to the printout only while they run.
struct IKivPrintService : IUnknown {
  // Prints every selected page of the printout as one job.
  virtual HRESULT Print(IKivPrintout* printout, DWORD flags) = 0;
  // Shows the printout's pages on the screen as they will be printed.
  virtual HRESULT Preview(IKivPrintout* printout) = 0;
};

inline constexpr IID IID_IKivPrintout = {
    0x5D3A0C11, 0x7B24, 0x4E61, {0x8F, 0x2A, 0x61, 0x0B, 0x3C, 0x94, 0x7E, 0x01}};
inline constexpr IID IID_IKivPrintoutEx = {
    0x5D3A0C12, 0x7B24, 0x4E61, {0x8F, 0x2A, 0x61, 0x0B, 0x3C, 0x94, 0x7E, 0x02}};
inline constexpr IID IID_IKivPrintoutType = {
    0x5D3A0C13, 0x7B24, 0x4E61, {0x8F, 0x2A, 0x61, 0x0B, 0x3C, 0x94, 0x7E, 0x03}};
inline constexpr IID IID_IKivPrintService = {
    0x5D3A0C14, 0x7B24, 0x4E61, {0x8F, 0x2A, 0x61, 0x0B, 0x3C, 0x94, 0x7E, 0x04}};
