// host_data_units.cpp — the data document's units: units objects, per-block conversions and the
// current units provider (IHostUnitsProvider).
#include "host/host_data_document.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "host/formula/derivative_filter.h"
#include "host/formula/formula.h"
#include "host/host_data_document_parts.h"
#include "host/kiv_host.h"
#include "platform/com/bstr.h"
#include "platform/win/kernel/code_pages.h"

namespace Kiv {

using namespace data_document_parts;

namespace {

// ---- Units objects ----------------------------------------------------------------------------

class HostUnits final : public HostObject<IHostUnits> {
 public:
  HostUnits(HostUnit display, HostUnit recorded, bool converted)
      : display_(std::move(display)), recorded_(std::move(recorded)), converted_(converted) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostUnits) return Answer<IHostUnits>(this, out);
    return E_NOINTERFACE;
  }
  HRESULT GetUnitText(BSTR* text) override {
    if (text == nullptr) return E_POINTER;
    *text = NewBstr(display_.text);
    return S_OK;
  }
  HRESULT GetPrefixCode(LONG* code) override {
    if (code == nullptr) return E_POINTER;
    *code = display_.prefixCode;
    return S_OK;
  }
  HRESULT GetDescription(LONG which, BSTR* text, LONG* prefixCode) override {
    if (text == nullptr || prefixCode == nullptr) return E_POINTER;
    if (which != 0 && which != 1) return E_INVALIDARG;
    const HostUnit& u = which == 0 ? display_ : recorded_;
    *text = NewBstr(u.text);
    *prefixCode = u.prefixCode;
    return S_OK;
  }
  HRESULT GetStateFlag(LONG* flag) override {
    if (flag == nullptr) return E_POINTER;
    *flag = converted_ ? 1 : 0;
    return S_OK;
  }

 private:
  HostUnit display_, recorded_;
  bool converted_;
};

class HostConversion final : public HostObject<IHostUnitsConversion, IHostUnitsBearer> {
 public:
  // Takes over one reference to `units`, the shared units object of the conversion.
  HostConversion(HostDataDocument::Conversion c, IHostUnits* units)
      : c_(std::move(c)), units_(units) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostUnitsConversion)
      return Answer<IHostUnitsConversion>(this, out);
    if (iid == IID_IHostUnitsBearer) return Answer<IHostUnitsBearer>(this, out);
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
  HRESULT GetScaling(double* scale, double* offset) override {
    if (scale == nullptr || offset == nullptr) return E_POINTER;
    *scale = c_.scale;
    *offset = c_.offset;
    return S_OK;
  }
  HRESULT GetUnitsObject(DWORD property, IHostUnits** units) override {
    if (units == nullptr) return E_POINTER;
    *units = nullptr;
    if (property != kUnitsProperty) return E_INVALIDARG;
    units_->AddRef();
    *units = units_;
    return S_OK;
  }

 private:
  ~HostConversion() override { units_->Release(); }
  HostDataDocument::Conversion c_;
  IHostUnits* units_;
};

bool SameUnit(const HostUnit& a, const HostUnit& b) {
  return a.text == b.text && a.prefixCode == b.prefixCode;
}
bool SameConversion(const HostDataDocument::Conversion& a, const HostDataDocument::Conversion& b) {
  return a.scale == b.scale && a.offset == b.offset && SameUnit(a.display, b.display) &&
         SameUnit(a.recorded, b.recorded) && a.set == b.set;
}

}  // namespace

IHostUnits* data_document_parts::MakeUnits(const HostDataDocument::Conversion& c) {
  return new HostUnits(c.display, c.recorded, c.set);
}

IHostUnits* MakeUnitName(HostUnit unit) { return new HostUnits(unit, unit, false); }

// A block's conversion: its scaling and, as a units bearer, its display units.
HRESULT data_document_parts::UnitsBearerAt(const HostDataDocument& doc, LONG channel, LONG block,
                                          IHostUnitsBearer** units) {
  if (units == nullptr) return E_POINTER;
  *units = nullptr;
  HostDataDocument::Conversion c;
  if (!doc.ConversionAt(channel, block, &c)) return S_FALSE;
  IHostUnits* shared = doc.UnitsObjectAt(channel, block);
  *units = new HostConversion(std::move(c), shared);
  return S_OK;
}

IHostUnits* HostDataDocument::UnitsObjectAt(LONG channel, LONG block) const {
  Conversion c;
  if (!ConversionAt(channel, block, &c)) return nullptr;
  // Blocks without a conversion of their own share the channel's default units object.
  const std::pair<LONG, LONG> key =
      conversions_.count({channel, block}) != 0 ? std::pair{channel, block}
                                                : std::pair{channel, kUnitsAnyBlock};
  auto it = unitsObjects_.find(key);
  if (it != unitsObjects_.end() && !SameConversion(it->second.first, c)) {
    it->second.second->Release();
    unitsObjects_.erase(it);
    it = unitsObjects_.end();
  }
  if (it == unitsObjects_.end()) it = unitsObjects_.emplace(key, std::pair{c, MakeUnits(c)}).first;
  it->second.second->AddRef();
  return it->second.second;
}

void HostDataDocument::ReleaseUnitsObjects() {
  for (auto& [key, entry] : unitsObjects_) entry.second->Release();
  unitsObjects_.clear();
}

// ---- Units ------------------------------------------------------------------------------------

bool HostDataDocument::ConversionAt(LONG channel, LONG block, Conversion* conversion) const {
  if (!ValidChannel(channel)) return false;
  if (block != kUnitsAnyBlock &&
      (!ValidRecord(block) || document_->Samples(block, channel).empty()))
    return false;
  Conversion c;
  c.recorded = HostUnit{document_->Channel(channel).unit, 1};
  c.display = c.recorded;
  auto it = conversions_.find({channel, block});
  if (it == conversions_.end()) it = conversions_.find({channel, kUnitsAnyBlock});
  if (it != conversions_.end()) {
    c = it->second;
    c.recorded = HostUnit{document_->Channel(channel).unit, 1};
  }
  *conversion = c;
  return true;
}

void HostDataDocument::SetUnitsConversion(LONG channel, LONG block, double scale, double offset,
                                          HostUnit unit) {
  Conversion c;
  c.scale = scale;
  c.offset = offset;
  c.display = std::move(unit);
  c.set = true;
  conversions_[{channel, block}] = std::move(c);
}

HRESULT HostDataDocument::GetUnitsConversion(LONG channel, LONG block,
                                             IHostUnitsConversion** conversion) {
  if (conversion == nullptr) return E_POINTER;
  *conversion = nullptr;
  Conversion c;
  if (!ConversionAt(channel, block, &c)) return S_FALSE;
  IHostUnits* shared = UnitsObjectAt(channel, block);
  *conversion = new HostConversion(std::move(c), shared);
  return S_OK;
}

HRESULT HostDataDocument::GetCurrentUnitsProvider(IHostUnitsProvider** provider) {
  if (provider == nullptr) return E_POINTER;
  *provider = nullptr;
  if (!unitsProviderAvailable_) return E_NOINTERFACE;
  return Answer<IHostUnitsProvider>(this, reinterpret_cast<void**>(provider));
}

HRESULT HostDataDocument::GetChannelUnits(DWORD, LONG channel, IHostUnits** units) {
  if (units == nullptr) return E_POINTER;
  *units = nullptr;
  Conversion c;
  if (!ConversionAt(channel, kUnitsAnyBlock, &c)) return E_INVALIDARG;
  *units = UnitsObjectAt(channel, kUnitsAnyBlock);
  return S_OK;
}

}  // namespace Kiv
