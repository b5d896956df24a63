#include "views/view_pictures.h"

#include <memory>
#include <string_view>

#include "document/cardyx_document.h"
#include "hostclient/ui/window_picture.h"
#include "platform/com/com_object.h"
#include "views/loop_view.h"
#include "views/hemodynamics_table_view.h"
#include "views/relation_plot_views.h"
#include "views/saline_cal_view.h"

namespace Cardyx {

namespace {

using Maker = CardyxViewBase* (*)(owl::TWindow* parent, IUnknown* hostDocument);

template <class View>
CardyxViewBase* Make(owl::TWindow* parent, IUnknown* hostDocument) {
  return new View(parent, nullptr, nullptr, hostDocument, nullptr);
}

struct Entry {
  std::u16string_view name;
  Maker make;
};
constexpr Entry kEntries[] = {{u"prsw", &Make<CardyxPRSWGraphView>},
                              {u"dpdt", &Make<CardyxdPdTMaxEDVGraphView>},
                              {u"pva-edv", &Make<CardyxPVAEDVView>},
                              {u"pva-esp", &Make<CardyxPVAESPView>},
                              {u"loop", &Make<CardyxAnalysisGraphView>},
                              {u"saline", &Make<CardyxSalineCalGraphView>},
                              {u"table", &Make<CardyxHemodynamicsTableView>}};

const Entry* Find(LPCWSTR name) {
  if (name == nullptr) return nullptr;
  for (const Entry& e : kEntries)
    if (e.name == std::u16string_view(name)) return &e;
  return nullptr;
}

// The view inside an alias of the caller's window; the alias deletes the view with it.
class ViewPicture final : public WindowPicture {
 public:
  using WindowPicture::WindowPicture;

 private:
  ~ViewPicture() override = default;
};

}  // namespace

bool IsViewPicture(LPCWSTR name) { return Find(name) != nullptr; }

HRESULT MakeViewPicture(CardyxDocument& document, LPCWSTR name, HWND parent, LONG width,
                        LONG height, IUnknown** picture) {
  if (picture == nullptr) return E_POINTER;
  *picture = nullptr;
  const Entry* entry = Find(name);
  if (entry == nullptr) return E_INVALIDARG;
  auto* made = new ViewPicture(parent);
  made->AddRef();  // the caller's reference
  CardyxViewBase* view =
      entry->make(&made->Parent(), static_cast<ICardyxDocInterface*>(&document));
  view->Attr.Style |= WS_CHILD | WS_VISIBLE;
  view->Attr.X = 0;
  view->Attr.Y = 0;
  view->Attr.W = width;
  view->Attr.H = height;
  if (!view->Create()) {
    made->Release();
    return E_FAIL;
  }
  *picture = made;
  return S_OK;
}

}  // namespace Cardyx
