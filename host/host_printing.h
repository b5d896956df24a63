// host_printing.h — the host's printing service (IKivPrintService, from the application
// services): prints a module printout on a stand-in printer and shows its preview.
//
// Print (any flags; kKivPrintNow prints at once, the only way the stand-in prints): the printout
// gets the page set, the page rectangle and a printer context (SetDeviceContexts(page, printer,
// null)), is asked its page count, and every page below it that the printout has and selects is
// printed between StartPage and EndPage of one document named with the printout's title. The job
// keeps the pages (display lists) and can be written as a PDF.
//
// Preview: the printout gets a screen-sized preview context that answers the printer's
// capabilities and maps the page rectangle onto a white sheet centred on a grey background
// (SetDeviceContexts(page, preview, printer)); the page count is asked and the preview page is
// drawn. The picture can be written as a PNG.
//
// Page set: empty by default (every page). Everything runs on the host's user-interface thread.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/bitset.h"
#include "hostclient/printout_interfaces.h"
#include "platform/win/gdi/gdi.h"

namespace Kiv {

class PrintService final : public IKivPrintService {
 public:
  PrintService();
  ~PrintService();
  PrintService(const PrintService&) = delete;
  PrintService& operator=(const PrintService&) = delete;

  // The service lives as long as its host: AddRef and Release only count.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Print(IKivPrintout* printout, DWORD flags) override;
  HRESULT Preview(IKivPrintout* printout) override;

  // ---- Settings (tests and the vireonix command) -------------------------------------------
  // The printer of the next jobs (600 dpi A4 until set).
  void SetPrinter(const gdi::PrinterSettings& settings) { printer_ = settings; }
  const gdi::PrinterSettings& Printer() const { return printer_; }
  // The page rectangle handed to printouts; by default the printer's whole printable area.
  void SetPageRect(std::optional<RECT> page) { pageRect_ = page; }
  RECT PageRect() const;
  // The pages the user chose (0-based); empty: every page.
  void SetPageSet(const Qor::Bitset& pages) { pageSet_ = pages; }
  // The page the preview shows (0 until set).
  void SetPreviewPage(int page) { previewPage_ = page; }
  // The size of the preview (the screen's resolution until set).
  void SetPreviewSize(SIZE size) { previewSize_ = size; }

  // ---- What was done ------------------------------------------------------------------------
  struct Job {
    std::u16string title;
    DWORD flags = 0;
    LONG pageCount = 0;
    std::vector<LONG> printedPages;  // the page numbers, in print order
    std::vector<gdi::PrintedPage> pages;
    RECT page{0, 0, 0, 0};
    gdi::DeviceCaps caps;
    HRESULT result = S_OK;
  };
  const std::vector<Job>& Jobs() const { return jobs_; }
  // Writes a job's pages as a PDF, one PDF page per printed page at the printer's resolution.
  bool SaveJobAsPdf(size_t job, const std::string& path) const;

  struct PreviewRecord {
    std::u16string title;
    LONG pageCount = 0;
    LONG page = 0;
    RECT sheet{0, 0, 0, 0};  // where the page lies on the preview, in preview pixels
    gdi::SurfacePtr pixels;
    std::vector<gdi::Op> ops;
  };
  const std::vector<PreviewRecord>& Previews() const { return previews_; }
  bool SavePreviewAsPng(size_t preview, const std::string& path) const;

 private:
  gdi::PrinterSettings printer_;
  std::optional<RECT> pageRect_;
  Qor::Bitset pageSet_;
  int previewPage_ = 0;
  std::optional<SIZE> previewSize_;
  std::vector<Job> jobs_;
  std::vector<PreviewRecord> previews_;
};

}  // namespace Kiv
