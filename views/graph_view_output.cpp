// The outputs of the graph views: the graph rendered off-screen, copied as an enhanced metafile
// and printed; the regression as text and the command that copies it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "controls/bmp_txt_button.h"
#include "document/cardyx_document.h"
#include "document/edit_numbers.h"
#include "hostclient/host_commands.h"
#include "hostclient/host_services.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/printout_interfaces.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/ui/kiv_printout.h"
#include "platform/com/hglobal.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/clipboard.h"
#include "views/cardyx_graph_view_base.h"
#include "views/graph_view_printout.h"
#include "views/view_texts.h"

namespace Cardyx {

// ---- rendering --------------------------------------------------------------------------------

void CardyxGraphViewBase::RenderGraph(HDC target, HDC reference, const RECT& rect) {
  // Only the outermost call clears rendering_ again: a nested call finds it already set, so outer
  // is false and the flag stays up until the first caller ends.
  const bool outer = !rendering_;
  rendering_ = true;
  {
    // Draws through a temporary engine: the view sets up its axes, data and plotters as for the
    // window, then the live graph's unit factors, limits, ranges, domains, labels and units are
    // copied over them. The output therefore shows the same section of the graph as the screen,
    // whatever the setup steps chose.
    MGraph1::Graph2DDrawer engine;
    SetupAxes(engine);
    OnDataChanged(engine);
    BuildPlotters(engine);
    const MGraph1::Graph2DDrawer& live = graph_->Engine();
    engine.SetXUnitFactor(live.XUnitTransform().scale);
    engine.SetYUnitFactor(live.YUnitTransform().scale);
    double low = 0, high = 0;
    live.GetXRangeLimits(&low, &high);
    engine.SetXRangeLimits(low, high);
    live.GetYRangeLimits(&low, &high);
    engine.SetYRangeLimits(low, high);
    live.GetXRange(&low, &high);
    engine.SetXRange(low, high);
    live.GetYRange(&low, &high);
    engine.SetYRange(low, high);
    live.GetXDomain(&low, &high);
    engine.SetXDomain(low, high);
    live.GetYDomain(&low, &high);
    engine.SetYDomain(low, high);
    engine.SetXLabel(live.GetXLabel());
    engine.SetYLabel(live.GetYLabel());
    engine.SetXUnits(live.GetXUnits());
    engine.SetYUnits(live.GetYUnits());
    // A rectangle with a negative width or height skips the layout; an empty one (0 by 0) is still
    // laid out.
    if (rect.right - rect.left >= 0 && rect.bottom - rect.top >= 0) engine.Layout(rect);
    // Margins are fitted to the reference device when there is one, as the target may be a
    // metafile or a preview page whose text measures differ from the real device's.
    engine.FitMarginsToDC(reference != nullptr ? reference : target);
    engine.DrawTo(target, reference != nullptr ? reference : target, rect);
    // The temporary engine's plotters and markers go with it; the live graph builds its own again
    // (the block series were bound to this pass).
  }
  // Done while rendering_ is still set, and for nested calls too. The window is invalidated only
  // if it exists.
  MarkDirty(kUpdatePlotters);
  if (graph_->GetHandle() != nullptr) ::InvalidateRect(graph_->GetHandle(), nullptr, FALSE);
  if (outer) rendering_ = false;
}

LONG CardyxGraphViewBase::CopyGraph() {
  // The answer is 1 on every path, so callers can't tell from it whether anything was copied.
  if (!::OpenClipboard(HWindow)) return 1;
  ::EmptyClipboard();
  const owl::TRect client = GetClientRect();
  const int w = client.right - client.left, h = client.bottom - client.top;
  HDC screen = ::GetDC(HWindow);
  const long horzSize = ::GetDeviceCaps(screen, HORZSIZE), horzRes = ::GetDeviceCaps(screen, HORZRES);
  const long vertSize = ::GetDeviceCaps(screen, VERTSIZE), vertRes = ::GetDeviceCaps(screen, VERTRES);
  // The frame is in hundredths of a millimetre: pixels × device millimetres × 100 / device pixels.
  // A view 800 pixels wide on a screen of 508 mm and 1920 pixels gives 800 × 508 × 100 / 1920 =
  // 21166, about 212 mm. A resolution of 0 gives 0 instead of a division by zero.
  const RECT frame{0, 0, horzRes > 0 ? static_cast<LONG>(w * horzSize * 100L / horzRes) : 0,
                   vertRes > 0 ? static_cast<LONG>(h * vertSize * 100L / vertRes) : 0};
  HDC metafile = ::CreateEnhMetaFileW(screen, nullptr, &frame, nullptr);
  if (metafile != nullptr) {
    RenderGraph(metafile, screen, RECT{0, 0, w, h});
    HENHMETAFILE emf = ::CloseEnhMetaFile(metafile);
    // Once SetClipboardData succeeds the system owns the metafile; it is deleted here only when
    // the call fails.
    if (emf != nullptr && ::SetClipboardData(CF_ENHMETAFILE, emf) == nullptr)
      ::DeleteEnhMetaFile(emf);
  }
  ::ReleaseDC(HWindow, screen);
  ::CloseClipboard();
  return 1;
}

// ---- printing ---------------------------------------------------------------------------------

Qor::String CardyxGraphViewBase::PrintoutTitle() {
  Qor::String title;
  IDocumentSite* site = nullptr;
  void* face = nullptr;
  // The host document is asked for the site first, then the view's own document. QueryInterface
  // hands over a reference, so the second path adds one itself and the single Release below suits
  // both.
  if (HostDocument() != nullptr &&
      SUCCEEDED(HostDocument()->QueryInterface(IID_IDocumentSite, &face)) && face != nullptr) {
    site = static_cast<IDocumentSite*>(face);
  } else if (HasDocument() && Document()->SiteInterface() != nullptr) {
    site = Document()->SiteInterface();
    site->AddRef();
  }
  if (site != nullptr) {
    BSTR text = nullptr;
    if (SUCCEEDED(site->GetDocumentTitle(&text)) && text != nullptr)
      title = Qor::String(std::u16string_view(text, SysStringLen(text)));
    SysFreeString(text);
    site->Release();
  }
  // With no site or no title the text starts with ": " followed by the view name.
  std::u16string full(title.View());
  full.append(u": ").append(GetViewName().View());
  return Qor::String(std::u16string_view(full));
}

LONG CardyxGraphViewBase::PrintGraph(bool preview) {
  IHostAppServices* app = GetHostAppServices();
  IKivPrintService* service = nullptr;
  if (app == nullptr || FAILED(app->GetPrintService(&service)) || service == nullptr) return 1;
  // This reference keeps the printout alive through the service call; after the Release below it
  // lives on only if someone else holds it.
  auto* printout = new CardyxGraphViewBasePrintout(HostDocument(), this, PrintoutTitle());
  printout->AddRef();
  if (preview)
    service->Preview(printout);
  else
    service->Print(printout, 1);
  printout->Release();
  service->Release();
  return 1;
}

CardyxGraphViewBasePrintout::CardyxGraphViewBasePrintout(IUnknown* hostObject,
                                                         CardyxGraphViewBase* view,
                                                         const Qor::String& title)
    : KivSinglePagePrintout(hostObject, title), view_(view) {
  // View and printout hold plain pointers to each other, with no reference on the view, so each
  // side has to tell the other when it goes.
  view_->AddPrintout(this);
}

CardyxGraphViewBasePrintout::~CardyxGraphViewBasePrintout() {
  // A null view_ means the view has already let go of the printout, and there is no list left to
  // leave.
  if (view_ != nullptr) view_->RemovePrintout(this);
}

void CardyxGraphViewBasePrintout::DrawPage(int, owl::TDC& dc, const RECT& clip) {
  if (view_ == nullptr) return;  // the view was closed while the host held the printout
  // With a printer DC, margins are fitted to the printer even if dc is another device; without
  // one, RenderGraph measures on dc itself.
  view_->RenderGraph(dc.GetHDC(), PrinterDC() != nullptr ? PrinterDC()->GetHDC() : nullptr,
                     clip);
}

void CardyxGraphViewBase::AddPrintout(CardyxGraphViewBasePrintout* printout) {
  printouts_.push_back(printout);
}
void CardyxGraphViewBase::RemovePrintout(CardyxGraphViewBasePrintout* printout) {
  printouts_.erase(std::remove(printouts_.begin(), printouts_.end(), printout), printouts_.end());
}
void CardyxGraphViewBase::DetachPrintouts() {
  // The loop walks printouts_ itself, so DetachView must not lead to RemovePrintout, which would
  // erase from the vector during the walk.
  for (CardyxGraphViewBasePrintout* p : printouts_) p->DetachView();
  printouts_.clear();
}

// ---- regression text --------------------------------------------------------------------------

Qor::String CardyxGraphViewBase::FormatRegressionText(double intercept, double slope,
                                                      double rSquared) {
  const double yScale = GetYScale();
  // The slope is y per x, so it is divided by the x scale and multiplied by the y scale; the
  // intercept takes the y scale alone. With scales of 1000 for x and 1e6 for y, a slope of 0.002
  // becomes 0.002 / 1000 × 1e6 = 2, and an intercept of -3e-6 becomes -3.
  const double s = slope / GetXScale() * yScale;
  const double a = intercept * yScale;
  std::u16string text(GetYShortName().View());
  text += u" = ";
  text += ViewTexts::Number(s);
  text += u" * ";
  text += GetXShortName().View();
  // The sign goes into the operator and the number is written without it, so -3 reads " - 3" and
  // not " + -3"; zero takes the plus.
  text += a >= 0 ? u" + " : u" - ";
  text += ViewTexts::Number(std::fabs(a));
  text += ViewTexts::RSquaredClause(rSquared, ViewTexts::Number);
  return Qor::String(std::u16string_view(text));
}

bool CardyxGraphViewBase::GetRegressionText(Qor::String& text) {
  double intercept = 0, slope = 0, r2 = 0;
  // On failure the caller's text is left as it was.
  if (!ComputeRegression(intercept, slope, r2)) return false;
  text = FormatRegressionText(intercept, slope, r2);
  return true;
}

bool CardyxGraphViewBase::IsRegressionCopyable() {
  if (!HasDocument() || IsOnlineAnalysis()) return false;
  double intercept = 0, slope = 0, r2 = 0;
  return ComputeRegression(intercept, slope, r2);
}

void CardyxGraphViewBase::OnCopyRegressionEnable(IKivCommandEnabler* enabler) {
  const Qor::String text = ViewTexts::CopyRegressionText(GetViewName());
  enabler->SetText(text.c_str());
  enabler->Enable(IsRegressionCopyable() ? VARIANT_TRUE : VARIANT_FALSE);
}

void CardyxGraphViewBase::OnCopyRegression() {
  Qor::String text;
  if (!HasDocument() || !GetRegressionText(text)) return;
  // Room for the terminator is included: 10 characters take 22 bytes, of which memcpy fills 20 and
  // the next line writes the last two.
  const SIZE_T bytes = (text.Length() + 1) * sizeof(char16_t);
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (block == nullptr) return;
  void* memory = ::GlobalLock(block);
  if (memory == nullptr) {
    ::GlobalFree(block);
    return;
  }
  std::memcpy(memory, text.c_str(), bytes - sizeof(char16_t));
  static_cast<char16_t*>(memory)[text.Length()] = u'\0';
  ::GlobalUnlock(block);
  // The block is filled before the clipboard is opened, so a failure up to here leaves the
  // clipboard's old content in place.
  if (!::OpenClipboard(HWindow)) {
    ::GlobalFree(block);
    return;
  }
  ::EmptyClipboard();
  // The block belongs to the system after a successful call and is freed here only on failure.
  if (::SetClipboardData(CF_UNICODETEXT, block) == nullptr) ::GlobalFree(block);
  ::CloseClipboard();
}

// ---- the copy-regression command ----------------------------------------------------------------

void RegisterCopyRegressionCommand(KivCommandRegistrarPair* pair) {
  if (pair == nullptr) return;
  IKivMenuService* menus = GetHostMenuService();
  if (menus == nullptr) return;
  IKivCommand* command = nullptr;
  try {
    menus->CreateMenuEntry(GetCardyxId(kCopyRegressionCommand), 10,
                           u"Edit|Copy PV Regression^DATA_21", u"", &command);
  } catch (...) {
    // An exception is treated like a null result: the command is not registered and start-up goes
    // on.
    command = nullptr;
  }
  if (command == nullptr) return;
  if (pair->registrar != nullptr) pair->registrar->AddCommand(command);
  void* display = nullptr;
  DWORD state = 0;
  // The pair's flag is set to 1 only when the command reports a nonzero state; otherwise it keeps
  // the value the caller gave it.
  if (SUCCEEDED(command->QueryInterface(IID_IKivCommandDisplay, &display)) && display != nullptr) {
    if (SUCCEEDED(static_cast<IKivCommandDisplay*>(display)->GetState(&state)) && state != 0)
      pair->flag = 1;
    static_cast<IKivCommandDisplay*>(display)->Release();
  }
  // Gives up the reference from CreateMenuEntry, after its last use here.
  command->Release();
}

}  // namespace Cardyx
