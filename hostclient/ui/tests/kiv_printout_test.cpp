// KivPrintout as the host drives it: its interfaces and reference count, kind and title, the
// device contexts, pages and page set, flags, the host object; and a job and a preview through
// the stand-in host's printing service.
#include <gtest/gtest.h>

#include <vector>

#include "hostclient/host_services.h"
#include "hostclient/ui/kiv_printout.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/wingdi.h"
#include "testsuite/test_host.h"

namespace {

// An object that counts its references.
struct CountedObject : IUnknown {
  // Refuses every interface and nulls the result, so a holder can only count references on this
  // object, not reach another face of it.
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  // Only lowers the count and deletes nothing, so the object can live on a test's stack and its
  // count can still be read after the last holder has let go.
  ULONG Release() override { return static_cast<ULONG>(--refs); }
  // Starts at 1 for the test's own reference; a reading of 2 therefore means one other holder.
  int refs = 1;
};

// Draws a black rectangle inset by 10 on each page (with its own pen and brush selected), and
// records the pages and rectangles it was asked for.
class BoxPrintout : public KivPrintout {
 public:
  BoxPrintout(IUnknown* host, int pages, bool* destroyed)
      : KivPrintout(host, u"Doc: Boxes", kKivPrintoutTable), pages_(pages), destroyed_(destroyed) {}
  int CountPages() override { return pages_; }
  // Records what it was asked for before it draws. It leaves its pen and brush selected on return,
  // which lets a test see whether PrintPage puts the earlier selection back.
  void DrawPage(int page, owl::TDC& dc, const RECT& clip) override {
    drawn.push_back(page);
    clips.push_back(clip);
    // The resolution is read through the drawing context, so the recorded value shows whether that
    // context answers for itself or for a printer.
    caps.push_back(dc.GetDeviceCaps(LOGPIXELSX));
    ::SelectObject(dc, ::CreatePen(PS_SOLID, 5, RGB(0, 0, 0)));
    ::SelectObject(dc, ::GetStockObject(BLACK_BRUSH));
    // The box follows the whole target rectangle, not the clip: a 400 x 300 page gives a box from
    // (10, 10) to (390, 290).
    const RECT& r = TargetRect();
    ::Rectangle(dc, r.left + 10, r.top + 10, r.right - 10, r.bottom - 10);
  }
  std::vector<int> drawn;
  std::vector<RECT> clips;
  std::vector<int> caps;

 protected:
  // Protected, so a printout is destroyed through Release rather than by a direct delete. The flag
  // belongs to the test and must outlive the printout; null means nobody is watching.
  ~BoxPrintout() override {
    if (destroyed_) *destroyed_ = true;
  }

 private:
  int pages_;
  bool* destroyed_;
};

// Supplies only the drawing; the kind and the page count of 1 come from the base class.
class OnePage : public KivSinglePagePrintout {
 public:
  using KivSinglePagePrintout::KivSinglePagePrintout;
  void DrawPage(int, owl::TDC&, const RECT&) override {}
};

Qor::Bitset Pages(std::initializer_list<std::uint32_t> pages) {
  Qor::Bitset set;
  for (auto p : pages) set.Set(p);
  return set;
}

TEST(KivPrintout, AnswersItsInterfacesAndHoldsTheHostObject) {
  CountedObject host;
  bool destroyed = false;
  auto* printout = new BoxPrintout(&host, 3, &destroyed);
  // A new printout holds no reference yet, and this call takes the first one. Without it, the
  // first balanced AddRef and Release pair would destroy the object.
  printout->AddRef();
  EXPECT_EQ(host.refs, 2);
  IKivPrintout* plain = nullptr;
  IKivPrintoutEx* ex = nullptr;
  IKivPrintoutType* type = nullptr;
  IUnknown* unknown = nullptr;
  ASSERT_EQ(printout->QueryInterface(IID_IKivPrintout, reinterpret_cast<void**>(&plain)), S_OK);
  ASSERT_EQ(printout->QueryInterface(IID_IKivPrintoutEx, reinterpret_cast<void**>(&ex)), S_OK);
  ASSERT_EQ(printout->QueryInterface(IID_IKivPrintoutType, reinterpret_cast<void**>(&type)), S_OK);
  ASSERT_EQ(printout->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // Starts non-null so that the check below proves a refused query clears the pointer.
  void* other = &host;
  EXPECT_EQ(printout->QueryInterface(IID_IKivPrintService, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  // One reference from AddRef plus four from the successful queries; the refused query adds none.
  EXPECT_EQ(printout->RefCount(), 5);

  LONG kind = 0;
  EXPECT_EQ(plain->GetKind(&kind), S_OK);
  EXPECT_EQ(kind, kKivPrintoutTable);
  BSTR title = nullptr;
  EXPECT_EQ(ex->GetTitle(&title), S_OK);
  EXPECT_EQ(std::u16string(title), u"Doc: Boxes");
  SysFreeString(title);
  IUnknown* hostObject = nullptr;
  EXPECT_EQ(plain->GetHostObject(&hostObject), S_OK);
  EXPECT_EQ(hostObject, &host);
  // The test's own reference, the printout's, and the one GetHostObject added for its caller, who
  // has to release it.
  EXPECT_EQ(host.refs, 3);
  hostObject->Release();
  EXPECT_EQ(plain->GetHostObject(nullptr), S_OK);
  EXPECT_EQ(plain->GetPageSetup(0, nullptr), E_NOTIMPL);
  for (HRESULT hr : {plain->BeginPrinting(), plain->EndPrinting(), plain->BeginPage(0),
                     plain->EndPage(0)})
    EXPECT_EQ(hr, S_OK);

  // These four releases undo the four queries and bring the count from 5 to 1, so the printout
  // must survive them. The next Release destroys it, and that gives back its reference on the host
  // object.
  plain->Release(), ex->Release(), type->Release(), unknown->Release();
  EXPECT_FALSE(destroyed);
  printout->Release();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(host.refs, 1);
}

TEST(KivPrintout, SinglePageKindAndCount) {
  auto* printout = new OnePage(nullptr, u"One");
  printout->AddRef();
  LONG kind = 0, count = 0;
  printout->GetKind(&kind);
  EXPECT_EQ(kind, kKivPrintoutSinglePage);
  // Before the count no page exists.
  EXPECT_EQ(printout->HasPage(0), S_FALSE);
  // GetPageCount has to come before HasPage is useful: it stores the count that HasPage compares
  // with. Pages are numbered from 0, so a count of 1 admits page 0 only.
  EXPECT_EQ(printout->GetPageCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(printout->HasPage(0), S_OK);
  EXPECT_EQ(printout->HasPage(1), S_FALSE);
  EXPECT_EQ(printout->HasPage(-1), S_FALSE);  // compared without sign
  CountedObject dummy;
  // Starts non-null to show that a printout without a host object writes null and still succeeds.
  IUnknown* hostObject = &dummy;
  EXPECT_EQ(printout->GetHostObject(&hostObject), S_OK);
  EXPECT_EQ(hostObject, nullptr);
  printout->Release();
}

TEST(KivPrintout, PageSetSelectsPagesAndFlagsMask) {
  auto* printout = new OnePage(nullptr, u"One");
  printout->AddRef();
  EXPECT_EQ(printout->IsPageSelected(7), S_OK);  // empty set: every page
  Qor::Bitset set = Pages({1, 3});
  IQorBitset* rep = set.AddRefInterface();
  EXPECT_EQ(printout->SetPageSet(rep), S_OK);
  // The test gives up only the reference it got from AddRefInterface; the printout does not depend
  // on it.
  rep->Release();
  set.Set(2);  // the printout keeps its own copy
  EXPECT_EQ(printout->IsPageSelected(1), S_OK);
  EXPECT_EQ(printout->IsPageSelected(2), S_FALSE);
  EXPECT_EQ(printout->IsPageSelected(3), S_OK);
  EXPECT_EQ(printout->IsPageSelected(500), S_FALSE);
  // A set with the fill set selects the pages beyond its words.
  Qor::Bitset every = Qor::Bitset::Every();
  every.Set(0, false);
  rep = every.AddRefInterface();
  printout->SetPageSet(rep);
  rep->Release();
  EXPECT_EQ(printout->IsPageSelected(0), S_FALSE);
  EXPECT_EQ(printout->IsPageSelected(500), S_OK);
  // A null set removes the selection, so page 0, excluded a moment ago, is selected again.
  printout->SetPageSet(nullptr);
  EXPECT_EQ(printout->IsPageSelected(0), S_OK);

  // Starts at 1 so that reading 0 proves GetFlags wrote the value.
  DWORD flags = 1;
  EXPECT_EQ(printout->GetFlags(&flags), S_OK);
  EXPECT_EQ(flags, 0u);
  // The first argument holds the new bits and the second the mask of bits that may change;
  // starting from 0 this gives 0xF0.
  printout->SetFlags(0xF0, 0xFF);
  printout->SetFlags(0x0C, 0x3C);  // 0x0C | (0xF0 & ~0x3C)
  printout->GetFlags(&flags);
  // 0xF0 & ~0x3C keeps 0xC0, and adding 0x0C gives 0xCC: bits outside the mask survive.
  EXPECT_EQ(flags, 0xCCu);
  printout->Release();
}

TEST(KivPrintout, DrawsOnTheContextsItWasGivenAndRestoresTheSelection) {
  auto* printout = new BoxPrintout(nullptr, 2, nullptr);
  printout->AddRef();
  // The clip is narrower than the page, so the checks below can tell which of the two reached
  // DrawPage and which became the target rectangle.
  const RECT page{0, 0, 400, 300}, clip{0, 0, 200, 300};
  EXPECT_EQ(printout->PrintPage(0, &clip), E_UNEXPECTED);  // no context yet
  gdi::PrinterSettings settings;
  settings.dpiX = settings.dpiY = 300;
  HDC printer = gdi::CreatePrinterDC(settings);
  auto surface = std::make_shared<gdi::Surface>(400, 300);
  HDC screen = gdi::CreateSurfaceDC(surface, POINT{0, 0}, RECT{0, 0, 400, 300},
                                    gdi::DcKind::kMemory);

  // A drawing context alone: pages are laid out for it.
  EXPECT_EQ(printout->SetDeviceContexts(&page, screen, nullptr), S_OK);
  EXPECT_EQ(printout->PrinterDC(), nullptr);
  EXPECT_EQ(printout->LayoutDC(), printout->DrawingDC());
  // Noted before printing, because DrawPage selects others and PrintPage must bring these back.
  const HGDIOBJ pen = ::GetCurrentObject(screen, OBJ_PEN);
  const HGDIOBJ brush = ::GetCurrentObject(screen, OBJ_BRUSH);
  EXPECT_EQ(printout->PrintPage(1, &clip), S_OK);
  EXPECT_EQ(::GetCurrentObject(screen, OBJ_PEN), pen);
  EXPECT_EQ(::GetCurrentObject(screen, OBJ_BRUSH), brush);
  // The centre of the page lies in the box. Its x of 200 is already past the clip's right edge, so
  // the clip is handed to DrawPage without confining what it draws.
  EXPECT_EQ(surface->ColorAt(200, 150), RGB(0, 0, 0));
  EXPECT_EQ(surface->ColorAt(5, 5), RGB(255, 255, 255));

  // With a printer: the drawing context answers the printer's resolution (a preview).
  EXPECT_EQ(printout->SetDeviceContexts(&page, screen, printer), S_OK);
  ASSERT_NE(printout->PrinterDC(), nullptr);
  EXPECT_EQ(printout->LayoutDC(), printout->PrinterDC());
  EXPECT_EQ(printout->PrintPage(0, &clip), S_OK);
  EXPECT_EQ(printout->drawn, (std::vector<int>{1, 0}));
  // Both pages went to the same screen context: 96 is its own resolution, 300 the printer's once
  // one was given.
  EXPECT_EQ(printout->caps, (std::vector<int>{96, 300}));
  EXPECT_EQ(printout->clips[1].right, 200);
  EXPECT_EQ(printout->TargetRect().right, 400);

  // A null drawing handle leaves it without contexts.
  EXPECT_EQ(printout->SetDeviceContexts(&page, nullptr, nullptr), S_OK);
  EXPECT_EQ(printout->DrawingDC(), nullptr);
  EXPECT_EQ(printout->SetDeviceContexts(nullptr, screen, nullptr), E_POINTER);
  printout->Release();
  ::DeleteDC(screen);
  ::DeleteDC(printer);
}

TEST(HostPrintService, PrintsTheSelectedPagesAndPreviewsOne) {
  TestSuite::TestHost host;
  IKivPrintService* service = nullptr;
  ASSERT_EQ(GetHostAppServices()->GetPrintService(&service), S_OK);
  Kiv::PrintService& printing = host->Printing();
  gdi::PrinterSettings settings;
  settings.dpiX = settings.dpiY = 100;
  // 254 mm is 10 inches and 127 mm is 5 inches, at 100 dots per inch.
  settings.pageWidthMm = 254, settings.pageHeightMm = 127;  // 1000 x 500 printer pixels
  printing.SetPrinter(settings);
  EXPECT_EQ(printing.PageRect().right, 1000);
  EXPECT_EQ(printing.PageRect().bottom, 500);

  auto* printout = new BoxPrintout(nullptr, 3, nullptr);
  // The test's own reference keeps the printout alive after the job, so its records can still be
  // read.
  printout->AddRef();
  printing.SetPageSet(Pages({0, 2}));
  EXPECT_EQ(service->Print(printout, kKivPrintNow), S_OK);
  ASSERT_EQ(printing.Jobs().size(), 1u);
  const auto& job = printing.Jobs()[0];
  EXPECT_EQ(job.title, u"Doc: Boxes");
  EXPECT_EQ(job.flags, kKivPrintNow);
  // The count covers the whole document, while the printed pages are only those in the page set.
  EXPECT_EQ(job.pageCount, 3);
  EXPECT_EQ(job.printedPages, (std::vector<LONG>{0, 2}));
  ASSERT_EQ(job.pages.size(), 2u);
  EXPECT_EQ(printout->caps, (std::vector<int>{100, 100}));
  // The rectangle on paper, in printer pixels; the printout keeps no context after the job.
  bool box = false;
  // The box's far corner is the page's, 1000 x 500, less the inset of 10.
  for (const auto& op : job.pages[0].ops)
    box = box || (op.kind == gdi::OpKind::kRectangle && op.rect.right == 990 && op.rect.bottom == 490);
  EXPECT_TRUE(box);
  EXPECT_EQ(printout->DrawingDC(), nullptr);
  const std::string pdf = ::testing::TempDir() + "/boxes.pdf";
  EXPECT_TRUE(printing.SaveJobAsPdf(0, pdf));
  // Only job 0 exists, so index 1 is refused.
  EXPECT_FALSE(printing.SaveJobAsPdf(1, pdf));

  // The preview: a 2:1 sheet centred on grey, the box drawn scaled onto it.
  printing.SetPageSet(Qor::Bitset());
  // The sheet is 400 wide, leaving 16 on each side of 432. At 2:1 it is 200 high, leaving (400 -
  // 200) / 2 = 100 above and below.
  printing.SetPreviewSize(SIZE{432, 400});
  printing.SetPreviewPage(1);
  EXPECT_EQ(service->Preview(printout), S_OK);
  ASSERT_EQ(printing.Previews().size(), 1u);
  const auto& preview = printing.Previews()[0];
  EXPECT_EQ(preview.page, 1);
  EXPECT_EQ(preview.sheet.left, 16);
  EXPECT_EQ(preview.sheet.right, 416);
  EXPECT_EQ(preview.sheet.top, 100);
  EXPECT_EQ(preview.sheet.bottom, 300);
  EXPECT_EQ(printout->caps.back(), 100);  // the printer's resolution, on the preview
  EXPECT_EQ(preview.pixels->ColorAt(5, 5), RGB(128, 128, 128));
  // The scale is 400 / 1000 = 0.4, so the inset of 10 becomes 4 and the box starts at (20, 104);
  // this pixel lies between the sheet's edge and the box.
  EXPECT_EQ(preview.pixels->ColorAt(17, 101), RGB(255, 255, 255));  // sheet, outside the box
  EXPECT_EQ(preview.pixels->ColorAt(216, 200), RGB(0, 0, 0));       // inside the box
  printout->Release();
  service->Release();
}

}  // namespace
