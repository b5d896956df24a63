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
#include "hostclient/units_map.h"
#include "platform/com/com_object.h"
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

// A private face that hands out the conversion object itself (objects of this host only).
inline constexpr IID IID_HostConversionImpl = {
    0x5E7C31FF, 0x2B4A, 0x4D19, {0xA3, 0x52, 0x48, 0x4F, 0x53, 0x54, 0x00, 0xFF}};

BSTR NewText(const std::u16string& text) { return NewBstr(text); }

class HostConversion final : public HostObject<IHostUnitsConversionEx, IHostUnitsBearer> {
 public:
  // Takes over one reference to `units`, the shared units object of the conversion.
  HostConversion(HostDataDocument::Conversion c, IHostUnits* units)
      : c_(std::move(c)), units_(units) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostUnitsConversion ||
        iid == IID_IHostUnitsConversionEx)
      return Answer<IHostUnitsConversionEx>(this, out);
    if (iid == IID_IHostUnitsBearer) return Answer<IHostUnitsBearer>(this, out);
    // The pointer handed out has the class's own type, not that of an interface, since
    // ReadConversionObject casts the void* straight back to HostConversion*. With two interface
    // bases, another pointer type could carry a different address.
    if (iid == IID_HostConversionImpl) {
      *out = this;
      return S_OK;  // no reference: the caller holds one through the interface it asked
    }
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
  HRESULT QueryUnits(UnitsInputDescription* input, BSTR* inputUnit, UnitsOutputSide* output,
                     BSTR* outputUnit) override {
    if (input == nullptr || inputUnit == nullptr || output == nullptr || outputUnit == nullptr)
      return E_POINTER;
    *input = c_.description;
    // The description has a prefix code of its own; the one of the input unit is written over it,
    // so that the code and the unit text returned belong together.
    input->prefixCode = c_.input.prefixCode;
    *inputUnit = NewText(c_.input.text);
    output->scale = c_.scale;
    output->offset = c_.offset;
    output->passThrough = c_.passThrough;
    output->prefixCode = c_.display.prefixCode;
    output->converting = c_.set ? 1 : 0;
    *outputUnit = NewText(c_.display.text);
    return S_OK;
  }
  HRESULT GetTwoPoint(BSTR* raw1, BSTR* raw2, BSTR* calibrated1, BSTR* calibrated2,
                      SHORT* flag) override {
    if (raw1 == nullptr || raw2 == nullptr || calibrated1 == nullptr || calibrated2 == nullptr ||
        flag == nullptr)
      return E_POINTER;
    *raw1 = NewText(c_.raw1);
    *raw2 = NewText(c_.raw2);
    *calibrated1 = NewText(c_.calibrated1);
    *calibrated2 = NewText(c_.calibrated2);
    *flag = c_.twoPoint ? 1 : 0;
    return S_OK;
  }
  HRESULT GetTwoPointFlag(SHORT* flag) override {
    if (flag == nullptr) return E_POINTER;
    *flag = c_.twoPoint ? 1 : 0;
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
  const HostDataDocument::Conversion& Value() const { return c_; }

 private:
  ~HostConversion() override { units_->Release(); }
  HostDataDocument::Conversion c_;
  IHostUnits* units_;
};

bool SameUnit(const HostUnit& a, const HostUnit& b) {
  return a.text == b.text && a.prefixCode == b.prefixCode;
}
bool SameConversion(const HostDataDocument::Conversion& a, const HostDataDocument::Conversion& b) {
  // UnitsObjectFor uses this to decide whether a kept units object still fits. The numbers are
  // compared exactly, so the smallest change of scale leads to a new object; the input side and
  // the two-point texts take no part.
  return a.scale == b.scale && a.offset == b.offset && SameUnit(a.display, b.display) &&
         SameUnit(a.recorded, b.recorded) && a.set == b.set;
}

// A number of the classic locale at the start of `text` (after blanks); the rest after it.
bool ReadLeadingNumber(const std::u16string& text, double* value, std::u16string* rest) {
  // For a text such as "100 mV" the value is 100 and the rest is mV, with the blanks on both sides
  // of it cut off. Both outputs are set after the last check, so a failure leaves them as they
  // were.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  std::string ascii;
  std::size_t j = i;
  for (; j < text.size(); ++j) {
    const char16_t c = text[j];
    // A sign belongs to the number at its start or right after an e, so 1e-3 is read whole, while
    // 5-3 stops before the minus and leaves -3 as the rest.
    const bool sign = (c == u'-' || c == u'+') &&
                      (j == i || text[j - 1] == u'e' || text[j - 1] == u'E');
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'e' || c == u'E' || sign)) break;
    ascii.push_back(static_cast<char>(c));
  }
  if (ascii.empty()) return false;
  std::istringstream in(ascii);
  in.imbue(std::locale::classic());
  double v = 0.0;
  if (!(in >> v)) return false;
  // Everything taken must be the number (no "1e" or "1.2.3" left over).
  if (in.peek() != std::char_traits<char>::eof()) return false;
  if (!std::isfinite(v)) return false;
  *value = v;
  while (j < text.size() && (text[j] == u' ' || text[j] == u'\t')) ++j;
  *rest = text.substr(j);
  while (!rest->empty() && (rest->back() == u' ' || rest->back() == u'\t')) rest->pop_back();
  return true;
}

}  // namespace

char16_t HostPrefixLetter(LONG code) { return HostDoc::PrefixCodeLetter(code); }
LONG HostPrefixCodeOf(char16_t letter) { return HostDoc::PrefixLetterCode(letter); }
double HostPrefixFactor(LONG code) { return HostDoc::PrefixCodeFactor(code); }
std::u16string HostUnitText(const HostUnit& unit) {
  std::u16string text;
  // A prefix without a unit is not shown: code 7 with V gives mV, but code 7 with an empty text
  // gives an empty text.
  if (const char16_t p = HostPrefixLetter(unit.prefixCode); p != 0 && !unit.text.empty())
    text.push_back(p);
  return text + unit.text;
}
HostUnit SplitRecordedUnit(const std::u16string& unit) {
  HostDoc::RecordedUnit split = HostDoc::SplitRecordedUnit(unit);
  return HostUnit{std::move(split.unit), static_cast<LONG>(split.prefixCode)};
}

IHostUnitsConversion* MakeConversionObject(const HostDataDocument::Conversion& c) {
  // MakeUnits gives a new reference, which the conversion takes over and releases in its
  // destructor. This units object belongs to the one conversion and does not enter unitsObjects_.
  return new HostConversion(c, data_document_parts::MakeUnits(c));
}

bool ReadConversionObject(IUnknown* object, HostDataDocument::Conversion* c) {
  if (object == nullptr) return false;
  void* self = nullptr;
  // An object that does not answer the private id is refused. The id hands out a bare pointer
  // without a reference, so nothing is released here, and the value is copied while the caller
  // still holds the object.
  if (object->QueryInterface(IID_HostConversionImpl, &self) != S_OK || self == nullptr)
    return false;
  *c = static_cast<HostConversion*>(self)->Value();
  return true;
}

// Puts a straight line through two points. With raw texts 1 mV and 3 mV, calibrated values 10 and
// 20, g = 0.001 and d = 1, the inputs are r1 = 0.001 and r2 = 0.003, so scale = 10 / 0.002 = 5000
// and offset = 10 - 5000 * 0.001 = 5. The result is written after the last check, so a refused
// input leaves *conversion untouched.
HRESULT MakeTwoPointConversion(const UnitsInputDescription& input, const std::u16string& inputUnit,
                               const std::u16string& raw1, const std::u16string& raw2,
                               const std::u16string& calibrated1,
                               const std::u16string& calibrated2, const std::u16string& unit,
                               LONG prefixCode, LONG passThrough,
                               HostDataDocument::Conversion* conversion) {
  // Both raw texts have to carry this unit, prefix included, because the one factor g is applied
  // to both: 3 V is refused where the input is in mV.
  const std::u16string prefixed = HostUnitText(HostUnit{inputUnit, input.prefixCode});
  double r[2], k[2];
  std::u16string rest;
  const std::u16string* raws[2] = {&raw1, &raw2};
  for (int i = 0; i < 2; ++i) {
    if (!ReadLeadingNumber(*raws[i], &r[i], &rest)) return E_INVALIDARG;
    // "u" stands for the micro sign in typed texts.
    if (rest != prefixed &&
        !(input.prefixCode == 6 && !rest.empty() && rest[0] == u'u' &&
          rest.substr(1) == inputUnit))
      return E_INVALIDARG;
  }
  const std::u16string* cals[2] = {&calibrated1, &calibrated2};
  // The calibrated texts are bare numbers. Their unit comes in separately through unit and
  // prefixCode, so anything but blanks after the number is an error.
  for (int i = 0; i < 2; ++i)
    if (!ReadLeadingNumber(*cals[i], &k[i], &rest) || !rest.empty()) return E_INVALIDARG;
  const double g = HostPrefixFactor(input.prefixCode), d = HostPrefixFactor(prefixCode);
  const double r1 = r[0] * g, r2 = r[1] * g, c1 = k[0] * d, c2 = k[1] * d;
  // Equal inputs give no slope, and the division below would be by zero. The finite check after it
  // catches points so close or values so large that the result overflows.
  if (r1 == r2) return E_INVALIDARG;
  HostDataDocument::Conversion c;
  c.scale = (c2 - c1) / (r2 - r1);
  c.offset = c1 - c.scale * r1;
  if (!std::isfinite(c.scale) || !std::isfinite(c.offset)) return E_INVALIDARG;
  c.set = true;
  c.inputFactor = g;
  c.outputFactor = d;
  c.input = HostUnit{inputUnit, input.prefixCode};
  c.description = input;
  c.display = HostUnit{unit, prefixCode};
  c.recorded = c.input;
  c.passThrough = passThrough;
  c.twoPoint = true;
  // The texts are kept as typed for GetTwoPoint, since scale and offset alone do not tell which
  // points were entered.
  c.raw1 = raw1;
  c.raw2 = raw2;
  c.calibrated1 = calibrated1;
  c.calibrated2 = calibrated2;
  *conversion = std::move(c);
  return S_OK;
}

namespace {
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
  // The units object has to be fetched before c is moved into the new conversion. The conversion
  // is made anew on each call, but its units object is the one kept in unitsObjects_.
  IHostUnits* shared = doc.UnitsObjectFor(channel, block, c);
  *units = new HostConversion(std::move(c), shared);
  return S_OK;
}

IHostUnits* HostDataDocument::UnitsObjectAt(LONG channel, LONG block) const {
  Conversion c;
  if (!ConversionAt(channel, block, &c)) return nullptr;
  return UnitsObjectFor(channel, block, c);
}

// Returns the object with a reference for the caller, besides the one the map keeps. While the
// conversion stays the same, calls with the same key answer the same object.
IHostUnits* HostDataDocument::UnitsObjectFor(LONG channel, LONG block, const Conversion& c) const {
  // Blocks without a conversion of their own share the channel's default units object.
  const std::pair<LONG, LONG> key =
      conversions_.count({channel, block}) != 0 ? std::pair{channel, block}
                                                : std::pair{channel, kUnitsAnyBlock};
  auto it = unitsObjects_.find(key);
  // A kept object that no longer fits loses the map's reference; a caller that still holds it goes
  // on with the old units.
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
  // The maps hold raw pointers with one reference per entry, so each has to be released before
  // clear(). A conversion that ends here gives back its own reference to its units object, apart
  // from the one in unitsObjects_.
  for (auto& [key, handed] : handedConversions_) handed.object->Release();
  handedConversions_.clear();
  for (auto& [key, entry] : unitsObjects_) entry.second->Release();
  unitsObjects_.clear();
}

// ---- Units ------------------------------------------------------------------------------------

bool HostDataDocument::HasUnits(LONG channel, LONG block) const {
  return ValidChannel(channel) &&
         (block == kUnitsAnyBlock ||
          (ValidRecord(block) && !document_->Samples(block, channel).empty()));
}

bool HostDataDocument::ConversionAt(LONG channel, LONG block, Conversion* conversion) const {
  if (!HasUnits(channel, block)) return false;
  const std::u16string& recorded = document_->Channel(channel).unit;
  // Reported as a host does: split into prefix code and unit ("mV" as {"V", 7}).
  HostUnit recordedUnit = SplitRecordedUnit(recorded);
  // A conversion of the block itself goes before the channel-wide one. With neither, a default
  // Conversion is reported that shows the recorded unit.
  auto it = conversions_.find({channel, block});
  if (it == conversions_.end()) it = conversions_.find({channel, kUnitsAnyBlock});
  // Filled in place, one copy of the kept conversion: drawers ask for it at every value read.
  Conversion& c = *conversion;
  if (it != conversions_.end()) {
    c = it->second;
  } else {
    c = Conversion{};
    c.display = recordedUnit;
  }
  // The input side is always the channel's own recorded unit.
  if (!c.twoPoint) {
    // A two-point conversion keeps the input unit it was made with, because its raw texts and its
    // input factor refer to that unit.
    c.input = recordedUnit;
    c.description.prefixCode = recordedUnit.prefixCode;
  }
  c.recorded = std::move(recordedUnit);
  return true;
}

std::u16string HostDataDocument::ShownUnitText(LONG channel, LONG block) const {
  Conversion c;
  return ConversionAt(channel, block, &c) ? HostUnitText(c.display) : std::u16string();
}

// The returned function captures this and looks the conversion up at each call, so it sees later
// changes but must not outlive the document. When it returns false, gain and offset are left as
// they were.
std::function<bool(int, double&, double&)> HostDataDocument::ChannelConversionOf(
    LONG block) const {
  // ConversionAt's scaling without the unit texts it also fills: formulas ask for every channel
  // they read, on every record. A record being sampled has the conversion of its channels
  // although the formula may be opened before their first samples arrive.
  return [this, block](int channel, double& gain, double& offset) {
    if (conversions_.empty() || !ValidChannel(channel)) return false;
    if (block != kUnitsAnyBlock &&
        (!ValidRecord(block) ||
         (document_->Samples(block, channel).empty() && !document_->IsSampling(block))))
      return false;
    auto it = conversions_.find({channel, block});
    if (it == conversions_.end()) it = conversions_.find({channel, kUnitsAnyBlock});
    if (it == conversions_.end() || !it->second.set) return false;
    // The input factor goes into the gain and not into the offset. Scale 5000 with factor 0.001
    // gives gain 5; with offset 5, a stored 2 lies at 2 * 5 + 5 = 15, halfway between the points 1
    // to 10 and 3 to 20.
    gain = it->second.scale * it->second.inputFactor;
    offset = it->second.offset;
    return true;
  };
}

double HostDataDocument::Display(const Conversion& c, double stored) {
  if (!c.set) return stored;
  return UnitsMap::ToDisplay(stored, c.scale, c.offset, c.inputFactor, c.outputFactor);
}

// Takes scale and offset as given and leaves the input side to ConversionAt, which fills in the
// recorded unit at each read. The higher version makes GetUnitsConversion build a new object and
// changes the version under which EvaluateAt asks for kept events.
void HostDataDocument::SetUnitsConversion(LONG channel, LONG block, double scale, double offset,
                                          HostUnit unit) {
  Conversion c;
  c.scale = scale;
  c.offset = offset;
  c.display = std::move(unit);
  c.set = true;
  conversions_[{channel, block}] = std::move(c);
  ++conversionsVersion_;
}

void HostDataDocument::ChangeChannelUnits(LONG channel, double scale, double offset,
                                          HostUnit unit) {
  // The conversion is stored before the notice goes out, so a listener that reads back gets the
  // new units. Blocks with a conversion of their own keep it. The change lives on the stack, so
  // its address is good during the Notify call alone.
  SetUnitsConversion(channel, kUnitsAnyBlock, scale, offset, std::move(unit));
  HostChannelUnitsChange change;
  change.channel = channel;
  change.block = kUnitsAnyBlock;
  Notify(DataEventId(34), reinterpret_cast<LONG_PTR>(&change));
}

bool HostDataDocument::SetBlockConversion(LONG channel, LONG block, IHostUnitsConversion* object) {
  Conversion c;
  if (!ValidChannel(channel) || !ReadConversionObject(object, &c)) return false;
  conversions_[{channel, block}] = std::move(c);
  ++conversionsVersion_;
  return true;
}

HRESULT HostDataDocument::GetBlockConversion(LONG channel, LONG block, DWORD,
                                             IHostUnitsConversion** conversion) {
  return GetUnitsConversion(channel, block, conversion);
}

HRESULT HostDataDocument::GetNewDataConversion(LONG channel, IHostUnitsConversion** conversion) {
  if (conversion == nullptr) return E_POINTER;
  *conversion = nullptr;
  if (!unitsProviderAvailable_) return E_NOINTERFACE;
  return GetUnitsConversion(channel, kUnitsAnyBlock, conversion);
}

HRESULT HostDataDocument::SetChannelConversion(LONG channel, LONG kind,
                                               IHostUnitsConversion* conversion) {
  Conversion c;
  if (kind != 1 || !ValidChannel(channel) || !ReadConversionObject(conversion, &c))
    return E_INVALIDARG;
  // Conversions of single blocks go too: one left behind would go before the channel-wide one in
  // ConversionAt, and its block would not follow the change.
  for (auto it = conversions_.begin(); it != conversions_.end();)
    it = it->first.first == channel ? conversions_.erase(it) : std::next(it);
  // An object whose set mark is off leaves the channel without a conversion, back in its recorded
  // unit. The observer is called last, when the map and the version are already up to date.
  if (c.set) conversions_[{channel, kUnitsAnyBlock}] = std::move(c);
  ++conversionsVersion_;
  if (conversionObserver_) conversionObserver_(channel);
  return S_OK;
}

// With flag 0, c stays a default Conversion; otherwise it is built from the description. Both go
// through a conversion object into SetChannelConversion, so block conversions are removed and the
// observer is told as for other callers. A false result leaves the conversions as they were.
bool HostDataDocument::ApplyUnitsChange(const UnitsChangePayload& payload) {
  if (!ValidChannel(payload.channel)) return false;
  Conversion c;
  if (payload.flag != 0) {
    // "raw1->calibrated1;raw2->calibrated2 unit"
    const std::u16string& d = payload.description;
    // For "1 mV->10;3 mV->20 N", a1 is 4, semi 8, a2 13 and blank 17, which gives the raw texts 1
    // mV and 3 mV, the calibrated values 10 and 20 and the unit N. The blank is looked for from
    // the second arrow on, because raw texts may hold blanks too.
    const std::size_t a1 = d.find(u"->"), semi = d.find(u';'),
                      a2 = semi == std::u16string::npos ? semi : d.find(u"->", semi),
                      blank = a2 == std::u16string::npos ? a2 : d.find(u' ', a2);
    // An arrow found after the semicolon belongs to the second point, so a1 > semi means that the
    // first point has none. The substr lengths below rely on this order.
    if (a1 == std::u16string::npos || semi == std::u16string::npos || a1 > semi ||
        a2 == std::u16string::npos || blank == std::u16string::npos)
      return false;
    Conversion channelDefault;
    ConversionAt(payload.channel, kUnitsAnyBlock, &channelDefault);
    const HostUnit input = SplitRecordedUnit(document_->Channel(payload.channel).unit);
    UnitsInputDescription description;
    description.prefixCode = input.prefixCode;
    const char16_t outputPrefix = payload.outputPrefix.empty() ? 0 : payload.outputPrefix[0];
    if (FAILED(MakeTwoPointConversion(description, input.text, d.substr(0, a1),
                                      d.substr(semi + 1, a2 - semi - 1),
                                      d.substr(a1 + 2, semi - a1 - 2),
                                      d.substr(a2 + 2, blank - a2 - 2), d.substr(blank + 1),
                                      HostPrefixCodeOf(outputPrefix), payload.passThrough, &c)))
      return false;
  }
  ComPtr<IHostUnitsConversion> object(MakeConversionObject(c), false);
  return SetChannelConversion(payload.channel, 1, object.Get()) == S_OK;
}

HRESULT HostDataDocument::GetUnitsConversion(LONG channel, LONG block,
                                             IHostUnitsConversion** conversion) {
  if (conversion == nullptr) return E_POINTER;
  *conversion = nullptr;
  if (!HasUnits(channel, block)) return S_FALSE;
  const std::u16string& recordedUnit = document_->Channel(channel).unit;
  // The first request makes an empty entry here, and its null object leads into the branch below.
  // The recorded unit is compared besides the version, because it is part of what the object
  // reports and can differ without a new conversion being set.
  HandedConversion& handed = handedConversions_[{channel, block}];
  if (handed.object == nullptr || handed.conversionsVersion != conversionsVersion_ ||
      handed.recordedUnit != recordedUnit) {
    Conversion c;
    ConversionAt(channel, block, &c);
    IHostUnits* shared = UnitsObjectFor(channel, block, c);
    IHostUnitsConversion* made = new HostConversion(std::move(c), shared);
    if (handed.object != nullptr) handed.object->Release();
    handed.object = made;
    handed.conversionsVersion = conversionsVersion_;
    handed.recordedUnit = recordedUnit;
    ++unitsConversionsMade_;
  }
  ++unitsConversionsAnswered_;
  // One reference stays with handedConversions_ until the object is replaced or
  // ReleaseUnitsObjects runs; this one is the caller's to release.
  handed.object->AddRef();
  *conversion = handed.object;
  return S_OK;
}

HRESULT HostDataDocument::GetCurrentUnitsProvider(IHostUnitsProvider** provider) {
  if (provider == nullptr) return E_POINTER;
  *provider = nullptr;
  if (!unitsProviderAvailable_) return E_NOINTERFACE;
  return Answer<IHostUnitsProvider>(this, reinterpret_cast<void**>(provider));
}

// An invalid channel is an error here, while GetUnitsConversion answers S_FALSE for it. The units
// object comes back with a reference for the caller.
HRESULT HostDataDocument::GetChannelUnits(DWORD, LONG channel, IHostUnits** units) {
  if (units == nullptr) return E_POINTER;
  *units = nullptr;
  Conversion c;
  if (!ConversionAt(channel, kUnitsAnyBlock, &c)) return E_INVALIDARG;
  *units = UnitsObjectFor(channel, kUnitsAnyBlock, c);
  return S_OK;
}

}  // namespace Kiv
