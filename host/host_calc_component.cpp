// host_calc_component.cpp — the data document's calculation component, made by the host's
// channel calculations (host/channel_calc.h), and what it learns of the document's calculation
// types: type id N is named "vchN" in formula texts and opens as the type's calculation.
#include "host/channel_calc.h"
#include "host/host_data_document.h"

namespace Kiv {

IUnknown* MakeCalculationComponent(HostDataDocument& document) {
  IUnknown* component =
      CreateCalculationComponent(document.Document(), static_cast<ITrellDataDocument*>(&document));
  if (CalculationComponentApi* api = CalculationComponentOf(component)) {
    HostDataDocument* doc = &document;  // the document holds the component
    CalcTypeResolver resolver;
    resolver.name = [doc](LONG id) -> std::u16string {
      if (doc->TypeName(id).empty()) return {};
      std::u16string name = u"vch";
      for (char c : std::to_string(id)) name.push_back(static_cast<char16_t>(c));
      return name;
    };
    resolver.open = [doc](int vch, int record) -> IUnknown* {
      IUnknown* opened = nullptr;
      if (FAILED(doc->Evaluate(vch, kAddressKindCalcType, record, &opened))) return nullptr;
      return opened;
    };
    resolver.install = [doc](LONG id, const std::u16string& text) -> HRESULT {
      return doc->InstallFormula(id, kAddressKindCalcType, text.c_str());
    };
    api->SetCalcTypeResolver(std::move(resolver));
  }
  return component;
}

}  // namespace Kiv
