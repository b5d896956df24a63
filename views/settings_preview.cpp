// settings_preview.cpp — Cardyx::DataPreviewBase and Cardyx::SettingsPreview.
#include "views/settings_preview.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <sstream>

#include "analysis/cardyx_data.h"
#include "analysis/formula_texts.h"
#include "document/analysis_run.h"
#include "document/cardyx_document.h"
#include "document/model_base.h"
#include "document/setting_ids.h"
#include "graph/graph_scale.h"
#include "hostclient/channel_calc_helpers.h"
#include "hostclient/host_channels.h"
#include "hostclient/host_services.h"
#include "hostclient/sampling_interfaces.h"
#include "platform/com/bstr.h"
#include "tracedraw/drawer_base.h"
#include "tracedraw/preview_window.h"
#include "tracedraw/trace_drawers.h"

namespace Cardyx {

namespace {

constexpr std::int32_t kNoChannelValue = static_cast<std::int32_t>(0x80000000u);
constexpr PreviewChannelRef kNoChannelRef{kNoChannelValue, static_cast<LONG>(0xC0000000u)};
constexpr std::uint64_t kNoLaneChannel = (0xC0000000ull << 32) | 0x80000000u;
constexpr DWORD kGraticulePaletteProperty = 0x800C000A;
constexpr int kTemporaryChannels = 2;
constexpr int kMinimumLeftColumn = 60;  // px left of the lanes for the scale labels
constexpr int kColumnMargin = 8;        // px beside the preview control in that column
// The display mode the preview draws in when the host data document reports none.
constexpr LONG kDefaultDisplayMode = 2;

std::u16string Decimal(std::int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string TakeBstr(BSTR text) {
  std::u16string result = text != nullptr ? std::u16string(text) : std::u16string();
  SysFreeString(text);
  return result;
}

// The live source of the window (the sampling service it was given), or null.
IHostSamplingService* LiveSource(TrellDraw::PreviewDataWinWButtons* window) {
  return window != nullptr ? window->SamplingService() : nullptr;
}

}  // namespace

bool SamePreviewUnit(const PreviewUnitEntry& a, const PreviewUnitEntry& b) {
  auto prefix = [](std::int32_t index) { return index == 8 ? 1 : index; };
  if (a.flag != b.flag || prefix(a.prefixIndex) != prefix(b.prefixIndex)) return false;
  return a.text == b.text;  // two empty texts compare equal here too
}

std::u16string PreviewPrefixText(std::int32_t prefixIndex) {
  static const char16_t* const kPrefixes[] = {u"?", u"",  u"a", u"f", u"p", u"n", u"\u00B5", u"m",
                                              u"",  u"k", u"M", u"G", u"T", u"P", u"E"};
  if (prefixIndex < 0 || prefixIndex > 14) return std::u16string();
  return kPrefixes[prefixIndex];
}

std::u16string BuildPreviewDetectorText(const ModelBaseNoTpl& setup) {
  return BuildEdpDetectorFormula(ReadSetupSettings(setup), true, kEndOfData, kEndOfData)
      .ToStdString();
}

// ---- DataPreviewBase ---------------------------------------------------------------------------

DataPreviewBase::DataPreviewBase() = default;

DataPreviewBase::~DataPreviewBase() {
  if (window_ != nullptr) {
    window_->Destroy();
    delete window_;
  }
}

ULONGLONG DataPreviewBase::DrawAddress(const PreviewChannelRef& channel) {
  // A temporary channel N is the data source's calculation type N + 1.
  if (static_cast<DWORD>(channel.kind) == kPreviewChannelKind)
    return MakeChannelAddress(static_cast<DWORD>(channel.channel + 1), kAddressKindCalcType);
  return MakeChannelAddress(static_cast<DWORD>(channel.channel), static_cast<DWORD>(channel.kind));
}

void DataPreviewBase::Init(ITrellDataDocument* hostData, IUnknown* sourceObject,
                           owl::TWindow* parent) {
  hostData_ = hostData;
  sourceObject_ = sourceObject;
  parent_ = parent;
  dataSource_.Reset();
  ComPtr<IHostPreviewSourceObject> source;
  if (sourceObject_ != nullptr &&
      SUCCEEDED(sourceObject_->QueryInterface(IID_IHostPreviewSourceObject,
                                              source.ReleaseAndGetVoidAddress())) &&
      source)
    source->GetDataSource(kPreviewDataSourceKind, dataSource_.ReleaseAndGetAddressOf());
  CreatePreviewWindow(kWindowOptions);
  if (window_ == nullptr || hostData_ == nullptr) return;
  ComPtr<IHostPreviewDisplay> display;
  if (FAILED(
          hostData_->QueryInterface(IID_IHostPreviewDisplay, display.ReleaseAndGetVoidAddress())))
    display.Reset();
  // The host's display mode becomes the lanes' unit mode: the pane's and every lane's.
  LONG mode = kDefaultDisplayMode;
  if (LONG reported = 0; display && display->GetDisplayMode(&reported) == S_OK) mode = reported;
  window_->SetLaneUnitMode(mode);
  window_->InvalidateControls();
  if (!display) return;
  ComPtr<IHostLiveData> live;
  LONG state = 1, count = 0;
  ComPtr<IUnknown> source2;
  ComPtr<IHostSamplingService> service;
  if (display->GetLiveData(live.ReleaseAndGetAddressOf()) == S_OK && live &&
      SUCCEEDED(live->GetState(&state)) && SUCCEEDED(live->GetCount(&count)) && state == 0 &&
      count > 0 && SUCCEEDED(live->GetSource(source2.ReleaseAndGetAddressOf())) && source2)
    source2->QueryInterface(IID_IHostSamplingService, service.ReleaseAndGetVoidAddress());
  window_->SetSamplingService(service.Get());
}

void DataPreviewBase::CreatePreviewWindow(std::uint32_t options) {
  auto* made = new TrellDraw::PreviewDataWinWButtons(parent_, dataSource_.Get(), options);
  made->Attr.Style |= WS_CLIPSIBLINGS;
  if (window_ != nullptr) {
    window_->Destroy();
    delete window_;
  }
  window_ = made;
}

void DataPreviewBase::PlaceOverControl(int controlId) {
  if (window_ == nullptr || parent_ == nullptr || parent_->HWindow == nullptr) return;
  HWND control = ::GetDlgItem(parent_->HWindow, controlId);
  if (control == nullptr) return;
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, parent_->HWindow, reinterpret_cast<POINT*>(&r), 2);
  if (window_->HWindow == nullptr) {
    window_->SetLaneCount(1);
    window_->Attr.X = r.left;
    window_->Attr.Y = r.top;
    window_->Attr.W = r.right - r.left;
    window_->Attr.H = r.bottom - r.top;
    if (!window_->Create()) return;
  }
  // The preview control sits in the left column, under the scale labels; the zoom control and
  // the scroll bar in the row below the lanes, inside the placeholder.
  int left = kMinimumLeftColumn;
  if (Qor::UIElement* control2 = window_->PreviewControl())
    left = std::max<int>(left, control2->GetDesiredSize().cx + kColumnMargin);
  window_->SetPaneRect(r);
  const int zoomHeight =
      window_->ZoomControl() != nullptr ? window_->ZoomControl()->GetDesiredSize().cy : 0;
  ::SetWindowPos(window_->HWindow, HWND_TOP, r.left + left, r.top,
                 std::max<int>(1, static_cast<int>(r.right - r.left) - left),
                 std::max<int>(1, static_cast<int>(r.bottom - r.top) - zoomHeight - 2), 0);
  // The controls the pane made lie over the dialog's group box as the preview window does: made
  // after the dialog's own controls, they stand below them in the z-order, where a control that
  // clips its siblings (a gadget window) would show nothing of itself under the group box.
  for (const Qor::UIElement* element :
       std::initializer_list<const Qor::UIElement*>{window_->ScrollBar(), window_->ZoomControl(),
                                                    window_->PreviewControl(),
                                                    window_->TraceControl()}) {
    if (element != nullptr && element->Handle() != nullptr)
      ::SetWindowPos(element->Handle(), HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  if (Qor::UIElement* control2 = window_->PreviewControl())
    control2->Enable(window_->SamplingService() != nullptr);
  LONG block = 0;
  RecordPosition start, end;
  double compression = 1.0;
  if (hostData_ != nullptr && GetPreviewRange(hostData_, &block, &start, &end, &compression)) {
    std::int32_t n = 1, d = 1;
    ApproximateRational(compression, &n, &d);
    window_->ApplyRatio(MakeRational(n, d), 0);
    window_->ScrollToPosition(RecordSample{start.block, start.offset}, 2);
  }
  Refresh();
}

void DataPreviewBase::Refresh() { InstallFormulas(BuildFormulaList(), BuildUnitList()); }

void DataPreviewBase::SetVerticalRange(int scale, const GraphScaleRange& range) {
  if (window_ == nullptr) return;
  if (TrellDraw::ChannelPane* lane = window_->Lane(0)) {
    const LONG number = scale == 0 ? 1 : 2;
    if (lane->Scale(static_cast<int>(number)) == nullptr) {
      ComPtr<IGraphScale> made;
      MGraph1::CreateGraphScale(made.ReleaseAndGetAddressOf(), 0, 0, 0);
      lane->SetScale(static_cast<int>(number), made.Get());
    }
    lane->rangeWord &= ~TrellDraw::kRangeAutomaticFirst;
    // A plateau at the range's minimum lies on the lane's last row and is drawn.
    lane->ShowRangeOnRows(number, range);
  }
}

void DataPreviewBase::ClearWindow() {
  if (window_ == nullptr) return;
  for (int i = 0; i < window_->LaneCount(); ++i)
    if (TrellDraw::ChannelPane* lane = window_->Lane(i)) lane->ChannelId(1) = kNoLaneChannel;
  window_->ClearDrawerList();
  window_->MarkChildrenDirty();
}

bool DataPreviewBase::EnsureTemporaryChannels() {
  if (!channels_.empty()) {
    names_[0] = u"vch" + Decimal(static_cast<std::int64_t>(channels_[0].channel) + 1);
    return true;
  }
  ComPtr<IHostChannelNames> names;
  if (!dataSource_ ||
      FAILED(dataSource_->QueryInterface(IID_IHostChannelNames, names.ReleaseAndGetVoidAddress())) ||
      !names)
    return false;
  channels_.assign(kTemporaryChannels, kNoChannelRef);
  names_.assign(kTemporaryChannels, std::u16string());
  for (int i = 0; i < kTemporaryChannels; ++i) {
    BSTR name = nullptr;
    if (FAILED(names->AllocateName(&name, &channels_[i]))) channels_[i] = kNoChannelRef;
    names_[i] = TakeBstr(name);
  }
  return true;
}

void DataPreviewBase::InstallFormulas(const std::vector<std::u16string>& formulas,
                                      const std::vector<PreviewUnitEntry>& units) {
  if (installed_ && formulas == formulas_ && units.size() == units_.size() &&
      std::equal(units.begin(), units.end(), units_.begin(), &SamePreviewUnit))
    return;
  IHostSamplingService* live = LiveSource(window_);
  const bool restart = live != nullptr && live->Stop(0) == S_OK;
  ClearWindow();
  BeforeInstall();
  IKivServiceProvider* provider = GetHostServiceProvider();
  ComPtr<IHostChannelCalcAccess> access;
  if (dataSource_)
    dataSource_->QueryInterface(IID_IHostChannelCalcAccess, access.ReleaseAndGetVoidAddress());
  int processed = 0;
  bool refused = false;
  for (std::size_t i = 0; i < formulas.size(); ++i) {
    ComPtr<IHostFormulaEvaluator> evaluator;
    if (provider != nullptr)
      provider->CreateObject(RunTimeClassId(GetFormulaCalcClassId()), nullptr,
                             IID_IHostFormulaEvaluator, evaluator.ReleaseAndGetVoidAddress());
    if (!evaluator ||
        FAILED(evaluator->Parse(dataSource_.Get(), formulas[i].c_str(), kNoChannelRef))) {
      BSTR message = nullptr;
      if (evaluator) evaluator->GetErrorMessage(&message);
      ReportFormulaError(u"The equation you entered is not valid", TakeBstr(message),
                         u"Invalid Equation");
      refused = true;
      break;
    }
    AfterParse();
    const PreviewChannelRef channel = i < channels_.size() ? channels_[i] : kNoChannelRef;
    if (!formulas[i].empty()) {
      ComPtr<IUnknown> calculation;
      ComPtr<IHostPreviewCalculation> face;
      const PreviewUnitEntry unit = i < units.size() ? units[i] : PreviewUnitEntry{};
      const std::u16string unitText = PreviewPrefixText(unit.prefixIndex) + unit.text;
      if (provider != nullptr &&
          SUCCEEDED(provider->CreateObject(RunTimeClassId(GetChannelCalcClassId()), nullptr,
                                           IID_IUnknown, calculation.ReleaseAndGetVoidAddress())) &&
          calculation &&
          SUCCEEDED(calculation->QueryInterface(IID_IHostPreviewCalculation,
                                                face.ReleaseAndGetVoidAddress())) &&
          face &&
          SUCCEEDED(face->SetPreviewFormula(formulas[i].c_str(), unitText.c_str(), kCalcTop,
                                            kCalcBottom, kCalcDecimals, kCalcKindEvents)))
        InstallChannelCalculation(dataSource_.Get(),
                                  MakeChannelAddress(static_cast<DWORD>(channel.channel),
                                                     static_cast<DWORD>(channel.kind)),
                                  calculation.Get());
    } else if (access) {
      ComPtr<IUnknown> calculation;
      ComPtr<IHostCalcRemoval> removal;
      if (access->GetChannelCalculation(channel, calculation.ReleaseAndGetAddressOf()) == S_OK &&
          calculation &&
          SUCCEEDED(calculation->QueryInterface(IID_IHostCalcRemoval,
                                                removal.ReleaseAndGetVoidAddress())) &&
          removal)
        removal->RemoveFromChannel();
    }
    ++processed;
  }
  if (refused) {
    // The lists are not kept: the next refresh tries again.
    installed_ = false;
    formulas_.clear();
    units_.clear();
  } else {
    installed_ = true;
    formulas_ = formulas;
    units_ = units;
    BuildDrawers(processed);
    if (window_ != nullptr && window_->HWindow != nullptr) {
      window_->UpdateVisibleRange();
      window_->Update(TrellDraw::kFullUpdate);
      ::InvalidateRect(window_->HWindow, nullptr, FALSE);
    }
  }
  if (restart) live->Start(kSamplingPositionUnset, VARIANT_TRUE);
}

void DataPreviewBase::ReadDisplaySettings() {
  graticuleColour_ = RGB(192, 192, 192);
  traceColour_ = RGB(0, 0, 0);
  if (hostData_ == nullptr) return;
  ChannelDisplayAttributes attributes = [&] {
    ComPtr<IUnknown> views;
    hostData_->GetViewIntermediate(views.ReleaseAndGetAddressOf());
    return LoadChannelDisplayAttributes(views.Get());
  }();
  (void)kGraticulePaletteProperty;  // read as the attributes' palette colour
  if (attributes.displaySettings != nullptr) graticuleColour_ = attributes.paletteColour;
  ComPtr<IHostPreviewDisplay> display;
  COLORREF colour = 0;
  if (SUCCEEDED(hostData_->QueryInterface(IID_IHostPreviewDisplay,
                                          display.ReleaseAndGetVoidAddress())) &&
      display && SUCCEEDED(display->GetChannelColour(GetPressureChannel().channel, &colour)))
    traceColour_ = colour;
}

bool DataPreviewBase::GetPreviewValueRange(const PreviewChannelRef& channel, double& low,
                                           double& high) {
  if (static_cast<DWORD>(channel.kind) != kPreviewChannelKind || !dataSource_) return false;
  ComPtr<IHostChannelCalcAccess> access;
  ComPtr<IUnknown> calculation;
  ComPtr<IHostCalcInformation> info;
  LONG block = 0;
  RecordPosition start, end;
  double compression = 1.0;
  if (FAILED(dataSource_->QueryInterface(IID_IHostChannelCalcAccess,
                                         access.ReleaseAndGetVoidAddress())) ||
      !access || access->GetChannelCalculation(channel, calculation.ReleaseAndGetAddressOf()) != S_OK ||
      !calculation ||
      FAILED(calculation->QueryInterface(IID_IHostCalcInformation, info.ReleaseAndGetVoidAddress())) ||
      !info || hostData_ == nullptr ||
      !GetPreviewRange(hostData_, &block, &start, &end, &compression))
    return false;
  double l = NAN, h = NAN;
  if (info->GetValueRange(HostPosition{start.offset, start.block}, HostPosition{end.offset, end.block},
                          &l, &h) != S_OK)
    return false;
  low = std::min(low, l);
  high = std::max(high, h);
  return true;
}

// ---- SettingsPreview ---------------------------------------------------------------------------

SettingsPreview::~SettingsPreview() {
  ComPtr<IHostChannelNames> names;
  if (dataSource_ &&
      SUCCEEDED(dataSource_->QueryInterface(IID_IHostChannelNames, names.ReleaseAndGetVoidAddress())) &&
      names) {
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (i < channels_.size() && channels_[i].channel != kNoChannelValue) {
        const std::u16string allocated =
            u"vch" + Decimal(static_cast<std::int64_t>(channels_[i].channel) + 1);
        names->FreeName(allocated.c_str());
      }
  }
}

void SettingsPreview::SetModel(ModelBaseNoTpl& setup, CardyxDocument& document) {
  setup_ = &setup;
  document_ = &document;
}

PreviewChannelRef SettingsPreview::GetPressureChannel() {
  const std::int32_t* channel =
      setup_ != nullptr ? setup_->GetChannelSetting(kSettingPressureChannel) : nullptr;
  return PreviewChannelRef{channel != nullptr ? *channel : kNoChannelValue,
                        static_cast<LONG>(0xC0000000u)};
}

std::vector<std::u16string> SettingsPreview::BuildFormulaList() {
  std::vector<std::u16string> list(2);
  if (setup_ == nullptr) return list;
  list[0] = BuildPreviewDetectorText(*setup_);
  const bool haveChannels = EnsureTemporaryChannels();
  if (ReadInt(*setup_, kSettingDetectionSource) != 1 && haveChannels)
    list[1] = u"PVMaxDet(" + names_[0] + u")";
  return list;
}

std::vector<PreviewUnitEntry> SettingsPreview::BuildUnitList() {
  return {PreviewUnitEntry{0, 1, u"Pressure"}, PreviewUnitEntry{0, 1, u"Volume"}};
}

void SettingsPreview::BuildDrawers(int /*count*/) {
  ++drawerBuilds_;
  ReadDisplaySettings();
  ClearWindow();
  if (window_ == nullptr) return;
  const PreviewChannelRef pressure = GetPressureChannel();
  const std::uint64_t pressureAddress =
      MakeChannelAddress(static_cast<DWORD>(pressure.channel), static_cast<DWORD>(pressure.kind));
  if (TrellDraw::ChannelPane* lane = window_->Lane(0)) lane->ChannelId(1) = pressureAddress;
  window_->AddDrawer(ComPtr<ITrellRecordDrawerFace>(
                         new TrellDraw::GraticuleDrawer(pressureAddress, scaleNumber_,
                                                        graticuleColour_))
                         .Get());
  window_->AddDrawer(ComPtr<ITrellRecordDrawerFace>(
                         new TrellDraw::PolyLineTraceDrawer(pressureAddress, scaleNumber_,
                                                            traceColour_))
                         .Get());
  for (std::size_t i = 0; i < channels_.size(); ++i)
    window_->AddDrawer(
        ComPtr<ITrellRecordDrawerFace>(new TrellDraw::EventDrawer(DrawAddress(channels_[i])))
            .Get());
  GraphScaleRange range{};
  double low = DBL_MAX, high = -DBL_MAX;
  if ((!channels_.empty() && GetPreviewValueRange(channels_[0], low, high) && low <= high) ||
      PressureValueRange(low, high)) {
    // A twentieth of the span above and below: the trace's peaks and troughs stand clear of the
    // lane's top and bottom rows.
    const double margin = 0.05 * (high - low);
    range.minimum = low - margin;
    range.maximum = high + margin;
    SetVerticalRange(0, range);
  }
}

bool SettingsPreview::PressureValueRange(double& low, double& high) {
  const PreviewChannelRef pressure = GetPressureChannel();
  LONG block = 0;
  RecordPosition start, end;
  double compression = 1.0;
  if (document_ == nullptr || pressure.channel < 0 || hostData_ == nullptr ||
      !GetPreviewRange(hostData_, &block, &start, &end, &compression))
    return false;
  ResultsHost* host = document_->Results().Host();
  IEnumFloatEx* reader =
      host != nullptr ? host->OpenSamples(pressure.channel, start.block, start.offset) : nullptr;
  if (reader == nullptr) return false;
  // To the stretch's end in its first record, else to that record's end.
  LONG left = end.block == start.block ? end.offset - start.offset : LONG_MAX;
  float lo = FLT_MAX, hi = -FLT_MAX;
  std::vector<float> samples(4096);
  while (left > 0) {
    LONG got = 0;
    const LONG want = static_cast<LONG>(std::min<std::int64_t>(left, samples.size()));
    const HRESULT hr = reader->Next(want, samples.data(), &got);
    got = std::clamp<LONG>(got, 0, want);
    for (LONG i = 0; i < got; ++i) {
      const float v = samples[static_cast<std::size_t>(i)];
      if (!std::isfinite(v)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    left -= got;
    if (hr != S_OK || got == 0) break;
  }
  reader->Release();
  if (lo > hi) return false;
  double a = lo, b = hi;
  document_->ToConvertedValue(pressure.channel, a);
  document_->ToConvertedValue(pressure.channel, b);
  low = std::min(a, b);
  high = std::max(a, b);
  return low <= high;
}

}  // namespace Cardyx
