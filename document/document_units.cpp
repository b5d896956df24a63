// document_units.cpp — the document's calibrators and unit binding: creating and deleting the four
// calibrators, handing a channel's conversion to the host (BindChannelUnits) and restoring the
// uncalibrated units on the host's event 0x80000002.
#include <algorithm>
#include <cmath>

#include "document/calibrators.h"
#include "document/cardyx_document.h"
#include "document/edit_numbers.h"
#include "document/setting_ids.h"
#include "foundation/xqor.h"
#include "hostclient/channel_calc_helpers.h"
#include "hostclient/host_commands.h"

namespace Cardyx {

namespace {

constexpr HRESULT kUnitsSizeMismatch = static_cast<HRESULT>(0xA0048210u);
constexpr DWORD kUnitsChangeProperty = 0x800C0083u;

// A copied conversion record whose texts are freed on every way out.
struct RecordCopy {
  UnitsConversionRecord record{};
  ~RecordCopy() { FreeUnitsConversionRecord(record); }
};

std::u16string TextOf(BSTR text) { return text != nullptr ? std::u16string(text) : u""; }

std::u16string CharText(WCHAR c) { return c != 0 ? std::u16string(1, c) : std::u16string(); }

}  // namespace

void CardyxDocument::CreateCalibrators() {
  volumeCalibrator_ = new VolumeCalibrator(*this);
  pressureCalibrator_ = new PressureCalibrator(*this);
  phaseCalibrator_ = new PhaseCalibrator(*this);
  magnitudeCalibrator_ = new MagnitudeAdmittanceCalibrator(*this);
}

void CardyxDocument::DeleteCalibrators() {
  delete magnitudeCalibrator_;
  delete phaseCalibrator_;
  delete pressureCalibrator_;
  delete volumeCalibrator_;
  magnitudeCalibrator_ = nullptr;
  phaseCalibrator_ = nullptr;
  pressureCalibrator_ = nullptr;
  volumeCalibrator_ = nullptr;
}

bool CardyxDocument::BindChannelUnits(ITrellDataDocument* data, std::int32_t channel,
                                      CalibratorBase* calibrator) {
  if (channel == kNoChannel) return false;
  ComPtr<IHostUnitsConversion> conversion;
  IHostConversionService* service = GetConversionService();
  if (calibrator != nullptr) {
    if (calibrator->IsCalibrationCurrent(channel)) return false;
    calibrator->BuildConversion(channel, conversion.ReleaseAndGetAddressOf());
  } else if (service != nullptr) {
    service->CreateDefaultConversion(conversion.ReleaseAndGetAddressOf());
  }
  return HandChannelConversion(data, channel, conversion.Get());
}

bool CardyxDocument::HandChannelConversion(ITrellDataDocument* data, std::int32_t channel,
                                           IHostUnitsConversion* conversion) {
  if (channel == kNoChannel || conversion == nullptr || data == nullptr) return false;
  IHostConversionService* service = GetConversionService();
  if (TestChannelCalcFlags(data, channel, true)) {
    // A raw channel (or a calculation that allows it) takes the conversion directly.
    ComPtr<IHostChannelConversions> host;
    if (FAILED(data->QueryInterface(IID_IHostChannelConversions,
                                    host.ReleaseAndGetVoidAddress())) ||
        !host)
      return false;
    host->SetChannelConversion(channel, 1, conversion);
    return true;
  }

  // A calculated channel: the host applies the change to the calculation through its messages.
  ULONG size = 0;
  if (service == nullptr || FAILED(service->GetConversionRecordSize(&size)) ||
      size != sizeof(UnitsConversionRecord))
    throw XQor(Qor::String(u"Units size mismatch in UnitConvHandle::Bind()"), kUnitsSizeMismatch);
  RecordCopy copy;
  if (FAILED(service->GetConversionRecord(conversion, &copy.record))) return false;
  ComPtr<IUnknown> handle;
  if (IPropertyService* properties = GetHostPropertyService())
    properties->OpenHandle(kUnitsChangeProperty, static_cast<DWORD>(channel), 2, 0,
                           handle.ReleaseAndGetAddressOf());
  const UnitsConversionRecord& r = copy.record;
  UnitsChangePayload payload;
  payload.channel = channel;
  payload.flag = (r.stateWord >> 16) != 0 ? 1 : 0;
  payload.description = TextOf(r.raw1) + u"->" + TextOf(r.calibrated1) + u";" + TextOf(r.raw2) +
                        u"->" + TextOf(r.calibrated2) + u" " + TextOf(r.unit);
  payload.inputPrefix = CharText(r.inputPrefix);
  payload.outputPrefix = CharText(r.outputPrefix);
  payload.passThrough = r.passThrough;
  const std::vector<BYTE> bytes = BuildUnitsChangePayload(payload);
  SendWithObject({kUnitsChangeMessage, 0, static_cast<DWORD>(bytes.size()), bytes.data()},
                 handle.Get(), 0);
  return true;
}

bool CardyxDocument::LargestVolumeBeforeSaline(double* litres) {
  return volumeCalibrator_ != nullptr &&
         volumeCalibrator_->LargestVolumeBeforeSaline(GetVolumeChannel(), litres);
}

bool CardyxDocument::LargestCalibratedValue(int modelId, double* value) {
  // Building the conversion asks the model whether it is applied, which checks its values, which
  // asks here again: that inner question is not answered.
  if (modelId != kModelPressureCalib || pressureCalibrator_ == nullptr || measuringCalibration_)
    return false;
  measuringCalibration_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{measuringCalibration_};
  const std::int32_t channel = GetPressureChannel();
  double low = 0.0, high = 0.0;
  if (channel == kNoChannel || !RecordedChannelExtremes(DataDocument(), channel, &low, &high))
    return false;
  ComPtr<IHostUnitsConversion> conversion;
  ConversionUnits units;
  if (!pressureCalibrator_->BuildConversion(channel, conversion.ReleaseAndGetAddressOf()) ||
      !conversion || !QueryConversionUnits(conversion.Get(), units) ||
      units.output.converting == 0)
    return false;
  // Recorded values in base units through the line, shown in the output's prefixed unit.
  const double d = GetUnitPrefixFactor(units.output.prefixCode);
  const double a = (units.output.scale * low + units.output.offset) / d;
  const double b = (units.output.scale * high + units.output.offset) / d;
  *value = std::max(std::fabs(a), std::fabs(b));
  return true;
}

void CardyxDocument::RestoreUncalibratedChannel(int modelId, int appliedSetting,
                                                std::int32_t channel) {
  std::shared_ptr<ModelBaseNoTpl> model = GetModel(modelId);
  if (!model) return;
  const bool* applied = model->GetBoolSetting(appliedSetting);
  if (applied == nullptr) return;
  const bool first = *applied;
  if (first) {
    BindChannelUnits(DataDocument(), channel, nullptr);
    if (!model->IsLocked(appliedSetting) && *model->GetBoolSetting(appliedSetting) != first) {
      model->SnapshotModel();
      *model->GetBoolSetting(appliedSetting) = first;
    }
  }
  model->Commit();
}

void CardyxDocument::RestoreUncalibratedUnits(LONG_PTR) {
  if (!FromOwnHostDocument()) return;
  RestoreUncalibratedChannel(kModelVolumeCalib, kSettingVolumeApplied, GetVolumeChannel());
  RestoreUncalibratedChannel(kModelPressureCalib, kSettingPressureApplied, GetPressureChannel());
  UpdateOnlineSink();
  NotifyViews();
}

}  // namespace Cardyx
