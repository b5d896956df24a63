// legacy_settings.cpp — the readers of the old settings and state stream layouts.
#include "document/legacy_settings.h"

#include <charconv>
#include <cmath>
#include <map>
#include <string>
#include <system_error>

#include "document/calibrators.h"
#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "document/settings_streams.h"
#include "foundation/special_numbers.h"
#include "foundation/xqor.h"
#include "hostclient/nearly_equal.h"
#include "platform/base/utf.h"

namespace Cardyx {

namespace {

constexpr std::int32_t kEndMark = 123456;
constexpr std::int32_t kNewestLegacySettings = 22;  // kind 0: 23 and above are newer
constexpr std::int32_t kNewestLegacyState = 12;     // kind 1: 13 and above are newer
// The smallest a string record can be (a count without text).
constexpr std::uint64_t kMinStringBytes = 4;
constexpr DataPosition kUnsetPosition{0x7FFFFFFF, 0x7FFFFFFF};

// The reader's failures, thrown inside a reader and turned into its result.
struct LegacyFailure {
  HRESULT code;
};

// The binary reader over the stream with the layouts' field forms. Every read checks the sticky
// state: a short read anywhere fails the load as a damaged stream.
class LegacyReader {
 public:
  explicit LegacyReader(IStream* stream) : in_(stream) {}

  std::int32_t Int() {
    std::int32_t v = 0;
    in_ >> v;
    Check();
    return v;
  }
  bool Flag() { return Int() != 0; }
  double Double() {
    double v = 0;
    in_ >> v;
    Check();
    return v;
  }
  Qor::String String() {
    Qor::String s;
    in_ >> s;
    Check();
    return s;
  }
  void Skip(int ints) {
    for (int i = 0; i < ints; ++i) Int();
  }
  // A count of elements of at least `elementBytes` each; damaged when the bytes left cannot hold
  // it (negative counts are left to the caller).
  void CheckFits(std::int64_t count, std::uint64_t elementBytes) {
    if (count > 0 && !FitsInRemaining(in_, static_cast<std::uint64_t>(count), elementBytes))
      throw LegacyFailure{QOR_E_INCONSISTENTRECORD};
  }
  Qor::BinIStream& Stream() { return in_; }
  // At the layout's last field: bytes after it are a damaged stream (no layout wrote any).
  void CheckEnd() {
    if (in_.BytesRemaining() > 0) throw LegacyFailure{QOR_E_INCONSISTENTRECORD};
  }

 private:
  void Check() {
    if (!in_.Good()) throw LegacyFailure{QOR_E_INCONSISTENTRECORD};
  }
  Qor::StorageBinIStreamLite in_;
};

// A number in the classic locale, the whole text (surrounding blanks aside); nothing otherwise.
bool ParseLegacyNumber(const Qor::String& text, double& value) {
  std::string s = Utf16ToUtf8(std::u16string(text.View()));
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return false;
  s = s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
  double v = 0;
  const auto result = std::from_chars(s.data(), s.data() + s.size(), v);
  if (result.ec != std::errc() || result.ptr != s.data() + s.size()) return false;
  value = v;
  return true;
}

// A setting of a scratch model through the setter rule (locked settings are left alone).
template <SettingType T>
void Set(ScratchModels& scratch, int modelId, int settingId, const SettingMemberType<T>& value) {
  if (ModelBaseNoTpl* model = scratch.Get(modelId))
    SetSettingValue<T>(*model, settingId, value, true);
}
void SetBool(ScratchModels& s, int model, int id, bool v) {
  Set<SettingType::kBool>(s, model, id, v);
}
void SetInt(ScratchModels& s, int model, int id, std::int32_t v) {
  Set<SettingType::kInt>(s, model, id, v);
}
void SetDouble(ScratchModels& s, int model, int id, double v) {
  Set<SettingType::kDouble>(s, model, id, v);
}
void SetPosition(ScratchModels& s, int model, int id, DataPosition v) {
  Set<SettingType::kDataPosition>(s, model, id, v);
}

// Commits the document's models that the reader changed, in the given order. A model whose check
// refuses what the stream holds keeps the values as read (as a refused commit keeps a page's
// values) and its edit is closed without events.
void CommitModels(CardyxDocument& document, const ScratchModels& scratch,
                  std::initializer_list<int> order) {
  for (int id : order) {
    if (!scratch.Has(id)) continue;
    std::shared_ptr<ModelBaseNoTpl> model = document.GetModel(id);
    if (!model) continue;
    model->Commit();
    if (model->HasSnapshot()) {
      const bool suspended = model->IsCommitSuspended();
      model->SetCommitSuspended(true);
      model->Commit();
      model->SetCommitSuspended(suspended);
    }
  }
}

// Runs a reader body: its failures become the result, and nothing was applied.
template <class Body>
HRESULT RunLegacyReader(Body body) {
  try {
    return body();
  } catch (const LegacyFailure& failure) {
    return failure.code;
  }
}

// The old cuvette table of kind 0: known volumes in microlitres (a header string first).
DoubleVector ReadKnownVolumeTexts(LegacyReader& in) {
  if (in.Int() > 1) throw LegacyFailure{QOR_E_NEWERVERSION};
  const std::int32_t n = in.Int();
  in.CheckFits(n, kMinStringBytes);
  DoubleVector volumes;
  for (std::int32_t i = 0; i < n; ++i) {
    const Qor::String text = in.String();
    if (i == 0) continue;  // the header
    double v = 0;
    if (text.View().empty() || !ParseLegacyNumber(text, v))
      volumes.push_back(EmptyNumber());
    else
      volumes.push_back(v * 1e-6);
  }
  return volumes;
}

}  // namespace

bool GetParamTypeFlag(const LegacyColumnFlags& flags, int number) {
  int byte = -1;
  if (number >= 1 && number <= 21)
    byte = number - 1;
  else if (number >= 22 && number <= 25)
    byte = number + 5;
  else if (number >= 26 && number <= 29)
    byte = number - 3;
  else if (number == 30 || number == 31)
    byte = number + 1;
  if (byte < 0) return true;
  return flags.bytes[static_cast<std::size_t>(byte)] != 0;
}

HRESULT LoadLegacySettingsStream(IStream* stream, CardyxDocument& document) {
  return RunLegacyReader([&]() -> HRESULT {
    LegacyReader in(stream);
    std::int32_t v = in.Int();
    if (v > kNewestLegacySettings) return QOR_E_NEWERVERSION;
    if (v == 0) return QOR_E_INCONSISTENTRECORD;
    if (v < 0) v = 1;
    ScratchModels scratch(document);
    // Old recordings open without the guided workflow.
    SetBool(scratch, kModelSetup, kSettingGuidedWorkflow, false);

    const std::int32_t pressureChannel = in.Int();
    const std::int32_t volumeChannel = in.Int();
    double peakHeight = in.Double();
    const double period = in.Double();
    if (v < 13) document.ToUnconvertedValue(pressureChannel, peakHeight);
    Set<SettingType::kChannel>(scratch, kModelSetup, kSettingPressureChannel, pressureChannel);
    Set<SettingType::kChannel>(scratch, kModelSetup, kSettingVolumeChannel, volumeChannel);
    SetDouble(scratch, kModelSetup, kSettingMinPeakHeight, peakHeight);
    SetDouble(scratch, kModelSetup, kSettingMinPeriod, period);

    bool analysisExists = in.Flag();
    DataPosition start = kUnsetPosition, end = kUnsetPosition;
    start.record = in.Int();
    start.tick = in.Int();
    end.record = in.Int();
    end.tick = in.Int();
    const bool loopMarkers = in.Flag();
    bool online = in.Flag();
    if (v <= 12 && online) end = kUnsetPosition;
    std::int32_t region = in.Int();
    if (v <= 11 && region == 0 && online) {
      region = 1;
      start = DataPosition{0, 0};
      end = DataPosition{0, 0};
      online = false;
      analysisExists = false;
    }
    SetBool(scratch, kModelSetup, kSettingAnalysisExists, analysisExists);
    SetPosition(scratch, kModelSetup, kSettingRegionStart, start);
    SetPosition(scratch, kModelSetup, kSettingRegionEnd, end);
    SetBool(scratch, kModelSetup, kSettingLoopMarkers, loopMarkers);
    SetBool(scratch, kModelSetup, kSettingOnlineMode, online);
    SetInt(scratch, kModelSetup, kSettingAnalysisRegion, region);

    if (v >= 2) {
      SetBool(scratch, kModelLoopView, kSettingEspvrShown, in.Flag());
      SetBool(scratch, kModelLoopView, kSettingEdpvrShown, in.Flag());
      const std::int32_t espvr = in.Int();
      if (espvr == 0 || espvr == 1) SetInt(scratch, kModelLoopView, kSettingEspvrType, espvr);
      const std::int32_t edpvr = in.Int();
      if (edpvr == 0) SetInt(scratch, kModelLoopView, kSettingEdpvrType, kEdpvrLinear);
      if (edpvr == 2) SetInt(scratch, kModelLoopView, kSettingEdpvrType, kEdpvrExponential);
    }
    LegacyColumnFlags flags;
    auto readFlags = [&](std::size_t from, std::size_t count) {
      for (std::size_t i = from; i < from + count; ++i) flags.bytes[i] = in.Flag() ? 1 : 0;
    };
    auto setFlags = [&](std::size_t from, std::size_t count, std::uint8_t value) {
      for (std::size_t i = from; i < from + count; ++i) flags.bytes[i] = value;
    };
    readFlags(0, 23);
    std::int32_t selectedLoop = -1;
    if (v >= 3) {
      readFlags(23, 4);
      selectedLoop = in.Int();
    } else {
      setFlags(23, 4, 1);
    }
    if (v >= 7)
      readFlags(27, 4);
    else
      setFlags(27, 4, 1);
    if (v >= 20)
      readFlags(31, 2);
    else
      setFlags(31, 2, 0);
    // An index below -1 names no loop: it reads as none. One past the loops is kept, as a saved
    // document keeps it (the loops may not be found yet); whatever uses it checks it against the
    // loops there are.
    SetInt(scratch, kModelSetup, kSettingSelectedLoop, selectedLoop < -1 ? -1 : selectedLoop);
    if (ModelBaseNoTpl* table = scratch.Get(kModelHemoTable)) {
      if (const IntSet* present = table->GetIntSetSetting(kSettingTableColumns)) {
        IntSet columns = *present;
        for (int i = 0; i <= 31; ++i) {
          if (GetParamTypeFlag(flags, i))
            columns.insert(i);
          else
            columns.erase(i);
        }
        SetSettingValue<SettingType::kIntSet>(*table, kSettingTableColumns, columns, true);
      }
    }

    if (v >= 4) {
      Set<SettingType::kDoubleVector>(scratch, kModelCuvetteCalib, kSettingCuvetteKnownVolumes,
                                      ReadKnownVolumeTexts(in));
      in.Int();
      in.String();
      in.Skip(v >= 5 ? 4 : 3);
      if (in.Int() != kEndMark) return E_FAIL;
    }
    if (v >= 6) {
      std::int32_t source = in.Int();
      if (source != 0 && source != 1) source = 0;
      SetInt(scratch, kModelSetup, kSettingDetectionSource, source);
      in.Int();
    }
    if (v >= 8) {
      SetBool(scratch, kModelSalineCalib, kSettingSalineApplied, in.Flag());
      SetDouble(scratch, kModelSalineCalib, kSettingParallelVolume, in.Double());
    }
    if (v >= 9) {
      SetBool(scratch, kModelHemoTable, kSettingTableOption57, in.Flag());
      SetBool(scratch, kModelCuvetteCalib, kSettingCuvetteApplied, in.Flag());
    }
    if (v < 10)
      SetInt(scratch, kModelSetup, kSettingDetectionSource, 0);
    else
      Set<SettingType::kString>(scratch, kModelSetup, kSettingQrsSource, in.String());
    if (v >= 12) SetInt(scratch, kModelSetup, kSettingPeriodUnit, in.Int());
    if (v >= 14) {
      struct Line {
        bool applied;
        double slope, intercept;
      };
      const std::int32_t k = in.Int();
      in.CheckFits(k, 24);
      std::map<std::int32_t, Line> lines;
      for (std::int32_t i = 0; i < k; ++i) {
        const std::int32_t channel = in.Int();
        Line line{};
        line.applied = in.Flag();
        line.slope = in.Double();
        line.intercept = in.Double();
        lines[channel] = line;
      }
      auto found = lines.find(volumeChannel);
      if (found != lines.end()) {
        SetBool(scratch, kModelCuvetteCalib, kSettingCuvetteApplied, found->second.applied);
        SetDouble(scratch, kModelCuvetteCalib, kSettingCuvetteSlope, found->second.slope * 1e-6);
        SetDouble(scratch, kModelCuvetteCalib, kSettingCuvetteIntercept,
                  found->second.intercept * 1e-6);
      }
    }
    in.Int();  // the trailer, not compared
    in.CheckEnd();

    // The layout read in full: the models take their values and are committed.
    scratch.Edit();
    document.RegisterInternalChannelsForLoad();
    CommitModels(
        document, scratch,
        {kModelSetup, kModelLoopView, kModelHemoTable, kModelCuvetteCalib, kModelSalineCalib});
    return S_OK;
  });
}

HRESULT LoadLegacyStateStream(IStream* stream, CardyxDocument& document) {
  return RunLegacyReader([&]() -> HRESULT {
    LegacyReader in(stream);
    std::int32_t v = in.Int();
    if (v > kNewestLegacyState) return QOR_E_NEWERVERSION;
    if (v == 0) return QOR_E_INCONSISTENTRECORD;
    if (v < 0) v = 1;
    ScratchModels scratch(document);

    // Excluded loops: {ignored, n, m} with n + m = 0 and n not negative, then n flags.
    in.Int();
    const std::int32_t n = in.Int();
    const std::int32_t m = in.Int();
    if (n < 0 || static_cast<std::int64_t>(n) + m != 0) return QOR_E_INCONSISTENTRECORD;
    in.CheckFits(n, 4);
    IndexSet excluded;
    for (std::int32_t i = 0; i < n; ++i)
      if (in.Int() == 1) excluded.insert(i);
    Set<SettingType::kIndexSet>(scratch, kModelLoopView, kSettingExcludedLoops, excluded);

    CalibratorBase::ConversionMap volumeMap, pressureMap;
    if (v >= 2) {
      if (in.Int() > 1) return QOR_E_NEWERVERSION;
      const std::int32_t rows = in.Int();
      if (rows < 0) return QOR_E_INCONSISTENTRECORD;
      ModelBaseNoTpl* cuvette = scratch.Get(kModelCuvetteCalib);
      const DoubleVector* present =
          cuvette != nullptr ? cuvette->GetDoubleVectorSetting(kSettingCuvetteKnownVolumes)
                             : nullptr;
      DoubleVector volumes = present != nullptr ? *present : DoubleVector{};
      ValueMatrix readings;
      auto readingOf = [](const Qor::String& text) {
        double value = 0;
        return !text.View().empty() && ParseLegacyNumber(text, value) ? value : EmptyNumber();
      };
      if (v >= 3) {
        const std::int32_t columns = in.Int();
        if (columns < 0) return QOR_E_INCONSISTENTRECORD;
        in.CheckFits(static_cast<std::int64_t>(rows) * columns, kMinStringBytes);
        for (std::int32_t i = 0; columns > 0 && i < rows; ++i) {
          for (std::int32_t c = 0; c < columns; ++c) {
            const Qor::String text = in.String();
            if (c == 1) {
              if (volumes.size() <= static_cast<std::size_t>(i))
                volumes.resize(static_cast<std::size_t>(i) + 1, EmptyNumber());
              double value = 0;
              if (text.View().empty())
                volumes[static_cast<std::size_t>(i)] = EmptyNumber();
              else if (ParseLegacyNumber(text, value))
                volumes[static_cast<std::size_t>(i)] = value;
            } else if (c == 2) {
              readings.SetCell(0, i, readingOf(text));
            }
          }
        }
      } else {
        in.CheckFits(static_cast<std::int64_t>(rows) * 3, kMinStringBytes);
        for (std::int32_t i = 0; i < rows; ++i)
          for (int c = 0; c < 3; ++c) readings.SetCell(0, i, readingOf(in.String()));
      }
      if (cuvette != nullptr) {
        if (present == nullptr || !SettingEqual(volumes, *present))
          SetSettingValue<SettingType::kDoubleVector>(*cuvette, kSettingCuvetteKnownVolumes,
                                                      volumes, true);
        SetSettingValue<SettingType::kMatrix>(*cuvette, kSettingCuvetteReadings, readings, true);
      }

      double slope = in.Double();
      const double intercept = in.Double();
      if (v < 6) {
        if (NearlyEqual(slope, 0.0)) slope = 1.0;
        SetDouble(scratch, kModelCuvetteCalib, kSettingCuvetteIntercept, intercept);
        SetDouble(scratch, kModelCuvetteCalib, kSettingCuvetteSlope, slope);
      }
      if (v >= 4) {
        in.Double();
        in.Double();
      }
      if (v >= 5) in.Skip(4);
      if (v >= 7) {
        DataPosition start = kUnsetPosition, end = kUnsetPosition;
        start.record = in.Int();
        start.tick = in.Int();
        end.record = in.Int();
        end.tick = in.Int();
        SetPosition(scratch, kModelSetup, kSettingRegionStart, start);
        SetPosition(scratch, kModelSetup, kSettingRegionEnd, end);
      }
      if (v >= 8) {
        const HRESULT hr = CalibratorBase::ReadRecord(in.Stream(), volumeMap);
        if (hr != S_OK) return hr;
      }
      if (v >= 10) {
        const HRESULT hr = CalibratorBase::ReadRecord(in.Stream(), pressureMap);
        if (hr != S_OK) return hr;
      }
      if (in.Int() != kEndMark) return E_FAIL;
    }

    in.CheckEnd();
    // The layout read in full: the models take their values, then the calibrator steps.
    scratch.Edit();
    if (v >= 2) {
      VolumeCalibrator& volume = document.GetVolumeCalibrator();
      const std::int32_t volumeChannel = document.GetVolumeChannel();
      if (v >= 8)
        volume.ReplaceConversions(std::move(volumeMap));
      else if (volume.IsCalibrationCurrent(volumeChannel))
        volume.CreateDefaultConversion(volumeChannel);
      else
        volume.CaptureBaseConversion(volumeChannel);
      if (v < 9) ConvertLegacyCuvetteCalibration(document);
      PressureCalibrator& pressure = document.GetPressureCalibrator();
      if (v >= 10)
        pressure.ReplaceConversions(std::move(pressureMap));
      else
        pressure.CaptureBaseConversion(document.GetPressureChannel());
    }
    CommitModels(document, scratch, {kModelSetup, kModelLoopView, kModelCuvetteCalib});
    return S_OK;
  });
}

void ConvertLegacyCuvetteCalibration(CardyxDocument& document) {
  std::shared_ptr<ModelBaseNoTpl> cuvette = document.GetModel(kModelCuvetteCalib);
  std::shared_ptr<ModelBaseNoTpl> setup = document.GetWorkflowSetupModel();
  if (!cuvette || !setup) return;
  const std::int32_t channel = document.GetVolumeChannel();
  ComPtr<IHostUnitsConversion> conversion(
      document.GetVolumeCalibrator().GetUsableChannelConversion(channel), false);
  ConversionUnits units;
  bool convertReadings = false;
  if (conversion && QueryConversionUnits(conversion.Get(), units)) {
    const double g = *cuvette->GetDoubleSetting(kSettingCuvetteSlope);
    const double h = *cuvette->GetDoubleSetting(kSettingCuvetteIntercept);
    const double scale = units.output.scale, offset = units.output.offset;
    double slope = 1e-6, intercept = 0.0;
    if (!NearlyEqual(g, 0.0)) {
      slope = g / scale;
      intercept = h - g * offset / scale;
    }
    SetCuvetteSlopeSetting(*cuvette, slope);
    SetCuvetteInterceptSetting(*cuvette, intercept);
    convertReadings = units.output.converting != 0;
  } else {
    const bool* exists = setup->GetBoolSetting(kSettingAnalysisExists);
    conversion = ComPtr<IHostUnitsConversion>(
        exists != nullptr && *exists ? document.GetChannelUnitsConversion(channel) : nullptr,
        false);
    convertReadings =
        conversion && QueryConversionUnits(conversion.Get(), units) && units.output.converting != 0;
  }
  if (!convertReadings) return;
  ValueMatrix readings = *cuvette->GetMatrixSetting(kSettingCuvetteReadings);
  for (double& value : readings.values)
    if (!std::isnan(value)) value = units.output.scale * value + units.output.offset;
  SetCuvetteConductanceMatrixSetting(*cuvette, readings);
}

}  // namespace Cardyx
