// graph_view_printout.h — Cardyx::CardyxGraphViewBasePrintout, the one-page printout of a graph
// view: the page is the view's graph rendered into the host's drawing context (with the printer
// context as reference when there is one) within the rectangle the host gives.
//
// The printout holds the view without a reference; the view tells every printout it made when it
// is destroyed, after which a page draws nothing, so the host may keep a printout past the view.
#pragma once
#include "hostclient/ui/kiv_printout.h"

namespace Cardyx {

class CardyxGraphViewBase;

class CardyxGraphViewBasePrintout final : public KivSinglePagePrintout {
 public:
  CardyxGraphViewBasePrintout(IUnknown* hostObject, CardyxGraphViewBase* view,
                              const Qor::String& title);
  void DrawPage(int page, owl::TDC& dc, const RECT& clip) override;
  void DetachView() { view_ = nullptr; }
  CardyxGraphViewBase* View() const { return view_; }

 private:
  ~CardyxGraphViewBasePrintout() override;
  CardyxGraphViewBase* view_;
};

}  // namespace Cardyx
