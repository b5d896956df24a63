/*
 * Runs a module's printout against a printer context, or against a screen surface mapped to look
 * like the printed page. Both paths follow one order: read the title, hand over the page set, set
 * the contexts, ask the page count, draw, then clear the contexts before they are deleted. The
 * printout is held by a reference throughout. Each run that gets its printer context appends a
 * record, failed runs included, and the save methods later read those records by index.
 */
#include "host/host_printing.h"

#include <algorithm>

#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"

namespace Kiv {

namespace {

// The preview: the sheet is fitted into the preview with this margin on every side (pixels), on
// a grey background, as a print preview shows its page.
constexpr int kPreviewMarginPx = 16;
constexpr COLORREF kPreviewBackground = RGB(128, 128, 128);

// The title string belongs to this function once GetTitle returns, so it is copied and then freed.
// A failed call or a null title gives an empty text.
std::u16string TitleOf(IKivPrintout* printout) {
  BSTR title = nullptr;
  std::u16string text;
  if (SUCCEEDED(printout->GetTitle(&title)) && title) text = title;
  SysFreeString(title);
  return text;
}

// Hands the page set to the printout when it takes one.
void GivePageSet(IKivPrintout* printout, const Qor::Bitset& pages) {
  // A printout without IKivPrintoutType is left alone; PageWanted then accepts every page it has.
  IKivPrintoutType* type = nullptr;
  if (SUCCEEDED(printout->QueryInterface(IID_IKivPrintoutType,
                                         reinterpret_cast<void**>(&type))) &&
      type) {
    IQorBitset* set = pages.AddRefInterface();
    type->SetPageSet(set);
    set->Release();
    type->Release();
  }
}

// HasPage decides first, and the selection is asked only for a page that exists. Only an exact
// S_OK counts as yes, so S_FALSE, although a success code, skips the page.
bool PageWanted(IKivPrintout* printout, LONG page) {
  if (printout->HasPage(page) != S_OK) return false;
  IKivPrintoutType* type = nullptr;
  if (FAILED(printout->QueryInterface(IID_IKivPrintoutType, reinterpret_cast<void**>(&type))) ||
      !type) {
    return true;
  }
  const bool selected = type->IsPageSelected(page) == S_OK;
  type->Release();
  return selected;
}

}  // namespace

PrintService::PrintService() = default;
PrintService::~PrintService() = default;

HRESULT PrintService::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  // No reference is taken here because AddRef and Release return constants; the pointer stays
  // usable only while the host keeps the service.
  if (iid == IID_IUnknown || iid == IID_IKivPrintService) {
    *out = static_cast<IKivPrintService*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

RECT PrintService::PageRect() const {
  if (pageRect_) return *pageRect_;
  const gdi::DeviceCaps caps = gdi::PrinterCaps(printer_);
  return RECT{0, 0, caps.horzRes, caps.vertRes};
}

HRESULT PrintService::Print(IKivPrintout* printout, DWORD flags) {
  if (printout == nullptr) return E_POINTER;
  HDC printer = gdi::CreatePrinterDC(printer_);
  if (printer == nullptr) return E_FAIL;
  printout->AddRef();
  Job job;
  job.title = TitleOf(printout);
  job.flags = flags;
  job.page = PageRect();
  job.caps = gdi::PrinterCaps(printer_);
  GivePageSet(printout, pageSet_);
  job.result = printout->SetDeviceContexts(&job.page, printer, nullptr);
  if (SUCCEEDED(job.result)) job.result = printout->GetPageCount(&job.pageCount);
  if (SUCCEEDED(job.result)) {
    const DOCINFOW info{sizeof(DOCINFOW), job.title.c_str(), nullptr, nullptr, 0};
    ::StartDocW(printer, &info);
    printout->BeginPrinting();
    // A failing PrintPage still gets its EndPage calls and its entry in printedPages; the loop
    // test then ends the job. With five pages and a failure on page 2, pages 3 and 4 are not
    // tried.
    for (LONG p = 0; p < job.pageCount && SUCCEEDED(job.result); ++p) {
      if (!PageWanted(printout, p)) continue;
      ::StartPage(printer);
      printout->BeginPage(p);
      job.result = printout->PrintPage(p, &job.page);
      printout->EndPage(p);
      ::EndPage(printer);
      job.printedPages.push_back(p);
    }
    printout->EndPrinting();
    ::EndDoc(printer);
    // The pages are copied out of the context here, before DeleteDC ends it.
    if (const auto* pages = gdi::GetPrintedPages(printer)) job.pages = *pages;
  }
  // The printout keeps no handle of a context that is about to go.
  const RECT none{0, 0, 0, 0};
  printout->SetDeviceContexts(&none, nullptr, nullptr);
  ::DeleteDC(printer);
  printout->Release();
  const HRESULT result = job.result;
  jobs_.push_back(std::move(job));
  return result;
}

HRESULT PrintService::Preview(IKivPrintout* printout) {
  if (printout == nullptr) return E_POINTER;
  const gdi::DeviceCaps caps = gdi::PrinterCaps(printer_);
  HDC printer = gdi::CreatePrinterDC(printer_);
  if (printer == nullptr) return E_FAIL;
  const gdi::DeviceCaps& screen = gdi::ScreenCaps();
  const SIZE size = previewSize_.value_or(SIZE{screen.horzRes, screen.vertRes});
  // The size is raised to at least 1 by 1, so a zero or negative preview size still gives a
  // surface.
  auto surface = std::make_shared<gdi::Surface>(std::max<LONG>(1, size.cx),
                                                std::max<LONG>(1, size.cy),
                                                gdi::OpaqueFromColorref(kPreviewBackground));
  HDC preview = gdi::CreatePreviewDC(surface, caps);
  printout->AddRef();

  PreviewRecord record;
  record.title = TitleOf(printout);
  const RECT page = PageRect();
  // At least 1, since both values are divisors below.
  const int pageW = std::max(1, static_cast<int>(page.right - page.left));
  const int pageH = std::max(1, static_cast<int>(page.bottom - page.top));
  // The sheet: the page's shape, as large as fits within the margins, centred.
  const int roomW = std::max(1, static_cast<int>(surface->width) - 2 * kPreviewMarginPx);
  const int roomH = std::max(1, static_cast<int>(surface->height) - 2 * kPreviewMarginPx);
  // Width is tried first, then height if the sheet is too tall. A 4000 x 6000 page on a 1000 x 800
  // preview has room 968 x 768: full width would need height 1452, so the sheet becomes 512 x 768
  // at left 244, top 16. The products are 64-bit so that large sizes don't overflow.
  int sheetW = roomW, sheetH = static_cast<int>(static_cast<long long>(roomW) * pageH / pageW);
  if (sheetH > roomH) {
    sheetH = roomH;
    sheetW = static_cast<int>(static_cast<long long>(roomH) * pageW / pageH);
  }
  sheetW = std::max(1, sheetW), sheetH = std::max(1, sheetH);
  const int left = (surface->width - sheetW) / 2, top = (surface->height - sheetH) / 2;
  record.sheet = RECT{left, top, left + sheetW, top + sheetH};
  // The sheet is filled while coordinates are still pixels. The mapping set afterwards sends the
  // page's top left corner to the sheet's, and its extent to the sheet's size.
  HBRUSH white = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  ::FillRect(preview, &record.sheet, white);
  ::SetMapMode(preview, MM_ANISOTROPIC);
  ::SetWindowOrgEx(preview, page.left, page.top, nullptr);
  ::SetWindowExtEx(preview, pageW, pageH, nullptr);
  ::SetViewportOrgEx(preview, left, top, nullptr);
  ::SetViewportExtEx(preview, sheetW, sheetH, nullptr);

  GivePageSet(printout, pageSet_);
  HRESULT result = printout->SetDeviceContexts(&page, preview, printer);
  if (SUCCEEDED(result)) result = printout->GetPageCount(&record.pageCount);
  // A preview page at or beyond the count falls back to page 0.
  record.page = previewPage_ < record.pageCount ? previewPage_ : 0;
  // Only HasPage is asked, not the selection, so an unselected page can be previewed. A page the
  // printout lacks leaves the sheet blank without changing the result.
  if (SUCCEEDED(result) && printout->HasPage(record.page) == S_OK)
    result = printout->PrintPage(record.page, &page);
  const RECT none{0, 0, 0, 0};
  printout->SetDeviceContexts(&none, nullptr, nullptr);
  record.pixels = surface;
  if (auto ops = gdi::GetDisplayList(preview)) record.ops = *ops;
  ::DeleteDC(preview);
  ::DeleteDC(printer);
  printout->Release();
  previews_.push_back(std::move(record));
  return result;
}

bool PrintService::SaveJobAsPdf(size_t job, const std::string& path) const {
  // A job that failed before its first page has nothing to write and gives false.
  if (job >= jobs_.size() || jobs_[job].pages.empty()) return false;
  const Job& j = jobs_[job];
  return gdi::SavePagesAsPdf(j.pages, j.caps.horzRes, j.caps.vertRes, j.caps.dpiX, path);
}

bool PrintService::SavePreviewAsPng(size_t preview, const std::string& path) const {
  if (preview >= previews_.size() || !previews_[preview].pixels) return false;
  return gdi::SaveSurfaceAsPng(*previews_[preview].pixels, path);
}

}  // namespace Kiv
