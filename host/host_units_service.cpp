// host_units_service.cpp — the units service's conversion face (IHostConversionService): default
// and two-point conversions, the conversion blob of the binary streams, the conversion record;
// and the host's application of units-change messages (0x800C0083) to a data document.
//
// The blob: int32 marker 0x434E5600 (a null conversion, nothing follows) or 0x434E5601, then
// double scale, double offset, int32 input prefix code, int32 decimals, double low, double high,
// int32 pass-through, int32 output prefix code, int16 converting (0 or 1), int16 two-point (0 or
// 1), int32 input factor exponent and output factor exponent are not stored (they follow from
// the codes), then six texts: input unit, output unit, raw 1, raw 2, calibrated 1, calibrated 2,
// each a uint32 count of UTF-16 units (at most 256) and the units. Anything else does not read
// back: the read fails and hands out nothing.
#include <cmath>
#include <cstring>

#include "foundation/bin_stream.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/host_objects.h"
#include "host/kiv_host.h"
#include "platform/com/com_object.h"

namespace Kiv {

namespace {

constexpr std::int32_t kNullMarker = 0x434E5600;
constexpr std::int32_t kConversionMarker = 0x434E5601;
constexpr std::uint32_t kMaxBlobText = 256;

std::u16string TextOf(LPCWSTR text) { return text != nullptr ? std::u16string(text) : u""; }

void WriteText(IBinOutStream* out, const std::u16string& text) {
  out->WriteLong(static_cast<std::int32_t>(text.size()));
  if (!text.empty()) out->WriteBytes(text.data(), static_cast<std::uint32_t>(text.size() * 2));
}

bool ReadText(IBinInStream* in, std::u16string& text) {
  std::uint32_t n = 0;
  if (in->ReadULong(&n) != S_OK || n > kMaxBlobText) return false;
  text.assign(n, u'\0');
  return n == 0 || (in->ReadBytes(text.data(), n * 2) == S_OK && in->GetStatus() == S_OK);
}

class ConversionService final : public IHostConversionService {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IHostConversionService) return E_NOINTERFACE;
    *out = static_cast<IHostConversionService*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT CreateDefaultConversion(IHostUnitsConversion** conversion) override {
    if (conversion == nullptr) return E_POINTER;
    *conversion = MakeConversionObject(HostDataDocument::Conversion{});
    return S_OK;
  }

  HRESULT CreateTwoPointConversion(DWORD, const UnitsInputDescription* input, LPCWSTR inputUnit,
                                   LPCWSTR raw1, LPCWSTR raw2, LPCWSTR calibrated1,
                                   LPCWSTR calibrated2, LPCWSTR unit, LONG prefixCode,
                                   LONG passThrough, SHORT,
                                   IHostUnitsConversion** conversion) override {
    if (conversion == nullptr) return E_POINTER;
    *conversion = nullptr;
    if (input == nullptr) return E_POINTER;
    HostDataDocument::Conversion c;
    const HRESULT hr = MakeTwoPointConversion(
        *input, TextOf(inputUnit), TextOf(raw1), TextOf(raw2), TextOf(calibrated1),
        TextOf(calibrated2), TextOf(unit), prefixCode, passThrough, &c);
    if (FAILED(hr)) return hr;
    *conversion = MakeConversionObject(c);
    return S_OK;
  }

  HRESULT WriteConversion(IBinOutStream* out, IHostUnitsConversion* conversion) override {
    if (out == nullptr) return E_POINTER;
    if (conversion == nullptr) return out->WriteLong(kNullMarker);
    HostDataDocument::Conversion c;
    if (!ReadConversionObject(conversion, &c)) return E_INVALIDARG;
    // What the reader would refuse is not written: a text longer than it reads (a long unit).
    for (const std::u16string* t :
         {&c.input.text, &c.display.text, &c.raw1, &c.raw2, &c.calibrated1, &c.calibrated2})
      if (t->size() > kMaxBlobText) return E_INVALIDARG;
    out->WriteLong(kConversionMarker);
    out->WriteDouble(c.scale);
    out->WriteDouble(c.offset);
    out->WriteLong(c.input.prefixCode);
    out->WriteLong(c.description.decimals);
    out->WriteDouble(c.description.low);
    out->WriteDouble(c.description.high);
    out->WriteLong(c.passThrough);
    out->WriteLong(c.display.prefixCode);
    out->WriteShort(c.set ? 1 : 0);
    out->WriteShort(c.twoPoint ? 1 : 0);
    for (const std::u16string* t :
         {&c.input.text, &c.display.text, &c.raw1, &c.raw2, &c.calibrated1, &c.calibrated2})
      WriteText(out, *t);
    return out->GetStatus();
  }

  HRESULT ReadConversion(IBinInStream* in, IHostUnitsConversion** conversion) override {
    if (conversion == nullptr) return E_POINTER;
    *conversion = nullptr;
    if (in == nullptr) return E_POINTER;
    std::int32_t marker = 0;
    if (in->ReadLong(&marker) != S_OK || in->GetStatus() != S_OK) return E_FAIL;
    if (marker == kNullMarker) return S_OK;
    if (marker != kConversionMarker) return E_FAIL;
    HostDataDocument::Conversion c;
    std::int16_t converting = 0, twoPoint = 0;
    in->ReadDouble(&c.scale);
    in->ReadDouble(&c.offset);
    in->ReadLong(&c.input.prefixCode);
    in->ReadLong(&c.description.decimals);
    in->ReadDouble(&c.description.low);
    in->ReadDouble(&c.description.high);
    in->ReadLong(&c.passThrough);
    in->ReadLong(&c.display.prefixCode);
    in->ReadShort(&converting);
    in->ReadShort(&twoPoint);
    if (in->GetStatus() != S_OK || (converting != 0 && converting != 1) ||
        (twoPoint != 0 && twoPoint != 1) || !std::isfinite(c.scale) || !std::isfinite(c.offset))
      return E_FAIL;
    for (std::u16string* t :
         {&c.input.text, &c.display.text, &c.raw1, &c.raw2, &c.calibrated1, &c.calibrated2})
      if (!ReadText(in, *t)) return E_FAIL;
    c.set = converting != 0;
    c.twoPoint = twoPoint != 0;
    c.description.prefixCode = c.input.prefixCode;
    c.inputFactor = HostPrefixFactor(c.input.prefixCode);
    c.outputFactor = HostPrefixFactor(c.display.prefixCode);
    *conversion = MakeConversionObject(c);
    return S_OK;
  }

  HRESULT GetConversionRecordSize(ULONG* size) override {
    if (size == nullptr) return E_POINTER;
    *size = Host::Instance().ConversionRecordSize();
    return S_OK;
  }

  HRESULT GetConversionRecord(IHostUnitsConversion* conversion, void* out) override {
    if (out == nullptr) return E_POINTER;
    HostDataDocument::Conversion c;
    if (!ReadConversionObject(conversion, &c)) return E_INVALIDARG;
    UnitsConversionRecord r{};
    r.scale = c.scale;
    r.offset = c.offset;
    r.input = c.description;
    r.input.prefixCode = c.input.prefixCode;
    r.inputUnit = SysAllocString(c.input.text.c_str());
    r.inputPrefix = HostPrefixLetter(c.input.prefixCode);
    r.passThrough = c.passThrough;
    r.outputPrefixCode = c.display.prefixCode;
    r.stateWord = (c.twoPoint ? 0x10000u : 0u) | (c.set ? 1u : 0u);
    r.unit = SysAllocString(c.display.text.c_str());
    r.outputPrefix = HostPrefixLetter(c.display.prefixCode);
    r.raw1 = SysAllocString(c.raw1.c_str());
    r.raw2 = SysAllocString(c.raw2.c_str());
    r.calibrated1 = SysAllocString(c.calibrated1.c_str());
    r.calibrated2 = SysAllocString(c.calibrated2.c_str());
    std::memcpy(out, &r, sizeof r);
    return S_OK;
  }

};

}  // namespace

HRESULT AnswerConversionService(Host&, void** out) {
  // Stateless: the record size is the current host's.
  static ConversionService face;
  return face.QueryInterface(IID_IHostConversionService, out);
}

void Host::ApplyUnitsChange(IMessage* message, IMessageHandler* target) {
  UnitsChange record;
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (SUCCEEDED(message->GetData(&data, &size)) && data != nullptr)
    record.payload.assign(data, data + size);
  ComPtr<IUnknown> attached;
  if (message->GetAttachedObject(attached.ReleaseAndGetAddressOf()) == S_OK && attached) {
    if (auto* handle = dynamic_cast<PropertyHandle*>(attached.Get())) {
      record.propertyId = handle->PropertyId();
      record.key1 = handle->Key1();
      record.key2 = handle->Key2();
    }
  }
  UnitsChangePayload payload;
  const bool parsed =
      ParseUnitsChangePayload(record.payload.data(), record.payload.size(), payload);
  // The data document of the module document the message was sent to.
  ComPtr<ICustomDocument> document;
  target->QueryInterface(IID_ICustomDocument, document.ReleaseAndGetVoidAddress());
  if (parsed && document) {
    for (HostDocument* host : DocumentAttachService::Instance().Attached()) {
      if (host->Document() != document.Get() || host->Site() == nullptr) continue;
      ComPtr<ITrellDataDocument> data;
      host->Site()->QueryInterface(IID_ITrellDataDocument, data.ReleaseAndGetVoidAddress());
      if (auto* hostData = dynamic_cast<HostDataDocument*>(data.Get()))
        record.applied = hostData->ApplyUnitsChange(payload);
      break;
    }
  }
  unitsChanges_.push_back(std::move(record));
}

}  // namespace Kiv
