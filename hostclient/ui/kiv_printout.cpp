/*
 * Keeps the state of one print job and turns the host's calls into page drawing by a derived
 * class. SetDeviceContexts must come first, since PrintPage refuses to draw without a context;
 * GetPageCount then stores the count that HasPage tests against. The page set and the flags are
 * kept independently of that sequence.
 */
#include "hostclient/ui/kiv_printout.h"

#include "platform/win/gdi/wingdi.h"
#include "platform/win/kernel/sync.h"

KivPrintout::KivPrintout(IUnknown* hostObject, const Qor::String& title, LONG kind)
    : title_(title), kind_(kind), hostObject_(hostObject) {
  if (hostObject_) hostObject_->AddRef();
}

KivPrintout::~KivPrintout() {
  drawing_.reset();
  printer_.reset();
  if (hostObject_) hostObject_->Release();
}

HRESULT KivPrintout::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  // Both interface bases share one reference count, and IUnknown is answered through
  // IKivPrintoutEx so that the identity stays the same.
  if (iid == IID_IUnknown || iid == IID_IKivPrintoutEx || iid == IID_IKivPrintout) {
    *out = static_cast<IKivPrintoutEx*>(this);
  } else if (iid == IID_IKivPrintoutType) {
    *out = static_cast<IKivPrintoutType*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG KivPrintout::AddRef() { return static_cast<ULONG>(InternalAddRef()); }

ULONG KivPrintout::Release() {
  const LONG n = InternalRelease();
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT KivPrintout::GetKind(LONG* kind) {
  if (kind == nullptr) return E_POINTER;
  *kind = kind_;
  return S_OK;
}

HRESULT KivPrintout::GetTitle(BSTR* title) {
  if (title == nullptr) return E_POINTER;
  *title = SysAllocStringLen(title_.c_str(), static_cast<UINT>(title_.Length()));
  // An empty title gives an empty, non-null BSTR, so null here does mean that the allocation
  // failed.
  return *title ? S_OK : E_OUTOFMEMORY;
}

HRESULT KivPrintout::SetDeviceContexts(const RECT* page, HDC drawing, HDC printer) {
  if (page == nullptr) return E_POINTER;
  target_ = *page;
  // The drawing context goes first because a preview context refers to the printer context.
  drawing_.reset();
  printer_.reset();
  // A null drawing handle leaves both contexts cleared, even when a printer handle came with it;
  // the page rectangle is still stored.
  if (drawing == nullptr) return S_OK;
  if (printer != nullptr) {
    printer_ = std::make_unique<owl::TPrintDC>(printer);
    drawing_ = std::make_unique<owl::TPrintPreviewDC>(drawing, *printer_);
  } else {
    drawing_ = std::make_unique<owl::TDC>(drawing);
  }
  return S_OK;
}

owl::TDC* KivPrintout::LayoutDC() const {
  if (printer_) return printer_.get();
  return drawing_.get();
}

HRESULT KivPrintout::GetPageCount(LONG* count) {
  if (count == nullptr) return E_POINTER;
  pageCount_ = CountPages();
  *count = pageCount_;
  return S_OK;
}

HRESULT KivPrintout::HasPage(LONG page) {
  // The unsigned comparison also rejects negative pages, as -1 becomes 0xFFFFFFFF. With 3 pages, 0
  // to 2 pass; before GetPageCount the stored count is 0 and none do.
  return static_cast<ULONG>(page) < static_cast<ULONG>(pageCount_) ? S_OK : S_FALSE;
}

HRESULT KivPrintout::PrintPage(LONG page, const RECT* clip) {
  if (clip == nullptr) return E_POINTER;
  if (!drawing_) return E_UNEXPECTED;
  const HDC dc = drawing_->GetHDC();
  // DrawPage may leave its own objects selected, so the host's are noted first and put back
  // afterwards.
  const HGDIOBJ pen = ::GetCurrentObject(dc, OBJ_PEN);
  const HGDIOBJ brush = ::GetCurrentObject(dc, OBJ_BRUSH);
  const HGDIOBJ font = ::GetCurrentObject(dc, OBJ_FONT);
  DrawPage(static_cast<int>(page), *drawing_, *clip);
  ::SelectObject(dc, pen);
  ::SelectObject(dc, brush);
  ::SelectObject(dc, font);
  return S_OK;
}

HRESULT KivPrintout::GetHostObject(IUnknown** object) {
  if (object == nullptr) return S_OK;
  *object = hostObject_;
  if (hostObject_) hostObject_->AddRef();
  return S_OK;
}

HRESULT KivPrintout::SetPageSet(IQorBitset* pages) {
  pageSet_.Adopt(Qor::BitsetRep::CopyFromInterface(pages));
  return S_OK;
}

HRESULT KivPrintout::IsPageSelected(LONG page) {
  // An empty page set places no restriction, so each page counts as selected.
  if (pageSet_.BitLength() == 0) return S_OK;
  return pageSet_.Test(static_cast<std::uint32_t>(page)) ? S_OK : S_FALSE;
}

HRESULT KivPrintout::SetFlags(DWORD value, DWORD mask) {
  // Clears the masked bits, then sets those of value: flags 5 with value 2 and mask 3 become 2 | 4
  // = 6.
  flags_ = value | (flags_ & ~mask);
  return S_OK;
}

HRESULT KivPrintout::GetFlags(DWORD* flags) {
  if (flags == nullptr) return E_POINTER;
  *flags = flags_;
  return S_OK;
}
