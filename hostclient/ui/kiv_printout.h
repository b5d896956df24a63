// kiv_printout.h — KivPrintout, the printout object the module hands to the host's printing
// service, and KivSinglePagePrintout, a printout of one page.
//
// The host drives a printout through IKivPrintout and IKivPrintoutType (hostclient/
// printout_interfaces.h): it gives the page set, the page rectangle and the device contexts, asks
// the page count and then has each page drawn. What derives from KivPrintout supplies the pages:
// DrawPage draws one page, CountPages says how many there are (1 unless overridden).
//
// Reference counted (interlocked, deleted at zero; the creator takes the first reference). The
// printout holds one reference to the host object it was made for. The device-context wrappers are
// the printout's own; the handles inside them stay the host's. User-interface thread only.
#pragma once
#include <memory>

#include "foundation/bitset.h"
#include "foundation/qor_string.h"
#include "foundation/unknown_imp.h"
#include "hostclient/printout_interfaces.h"
#include "platform/owl/dc.h"

// Printout kinds (GetKind).
inline constexpr LONG kKivPrintoutSinglePage = 2;
inline constexpr LONG kKivPrintoutTable = 3;

class KivPrintout : public IKivPrintoutEx, public IKivPrintoutType, public Qor::CComObjectRoot {
 public:
  // `hostObject` (nullable) is held with one reference until destruction.
  KivPrintout(IUnknown* hostObject, const Qor::String& title, LONG kind);
  KivPrintout(const KivPrintout&) = delete;
  KivPrintout& operator=(const KivPrintout&) = delete;

  // IUnknown: IKivPrintoutEx, IKivPrintout and IKivPrintoutType.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IKivPrintout
  HRESULT GetKind(LONG* kind) override;
  HRESULT GetTitle(BSTR* title) override;
  HRESULT SetDeviceContexts(const RECT* page, HDC drawing, HDC printer) override;
  HRESULT GetPageCount(LONG* count) override;
  HRESULT BeginPrinting() override { return S_OK; }
  HRESULT EndPrinting() override { return S_OK; }
  HRESULT HasPage(LONG page) override;
  // DrawPage on the drawing context, then the pen, brush and font that were selected into it
  // before are selected again.
  HRESULT PrintPage(LONG page, const RECT* clip) override;
  HRESULT BeginPage(LONG) override { return S_OK; }
  HRESULT EndPage(LONG) override { return S_OK; }
  HRESULT GetPageSetup(LONG, void*) override { return E_NOTIMPL; }
  HRESULT GetHostObject(IUnknown** object) override;

  // IKivPrintoutType
  HRESULT SetPageSet(IQorBitset* pages) override;
  HRESULT IsPageSelected(LONG page) override;
  HRESULT SetFlags(DWORD value, DWORD mask) override;
  HRESULT GetFlags(DWORD* flags) override;

  // Draws page `page` (0-based) on `dc`, within `clip`.
  virtual void DrawPage(int page, owl::TDC& dc, const RECT& clip) = 0;
  // The number of pages (asked by GetPageCount, after SetDeviceContexts).
  virtual int CountPages() { return 1; }

  const Qor::String& Title() const { return title_; }
  // The page rectangle of the last SetDeviceContexts ({0, 0, 0, 0} before).
  const RECT& TargetRect() const { return target_; }
  // The contexts of the last SetDeviceContexts (null before, or after a null drawing handle).
  owl::TDC* DrawingDC() const { return drawing_.get(); }
  owl::TPrintDC* PrinterDC() const { return printer_.get(); }
  // The context whose resolution pages are laid out for: the printer when there is one, else the
  // drawing context; null without contexts.
  owl::TDC* LayoutDC() const;
  int PageCount() const { return pageCount_; }

 protected:
  ~KivPrintout() override;

 private:
  Qor::Bitset pageSet_;
  RECT target_{0, 0, 0, 0};
  Qor::String title_;
  std::unique_ptr<owl::TPrintDC> printer_;
  std::unique_ptr<owl::TDC> drawing_;  // declared after printer_: a preview context refers to it
  DWORD flags_ = 0;
  LONG kind_;
  IUnknown* hostObject_;
  int pageCount_ = 0;
};

// A printout of one page, with a page set of its own.
class KivSinglePagePrintout : public KivPrintout {
 public:
  KivSinglePagePrintout(IUnknown* hostObject, const Qor::String& title)
      : KivPrintout(hostObject, title, kKivPrintoutSinglePage) {}
};
