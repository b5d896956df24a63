#include "views/view_pictures.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "analysis/channel_calculation.h"
#include "document/calibrators.h"
#include "document/cardyx_document.h"
#include "document/edit_numbers.h"
#include "document/model_base.h"
#include "document/setting_ids.h"
#include "document/step_helpers.h"
#include "hostclient/calc_interfaces.h"
#include "hostclient/host_channels.h"
#include "hostclient/recording_interfaces.h"
#include "hostclient/run_interfaces.h"
#include "hostclient/ui/window_picture.h"
#include "platform/com/com_object.h"
#include "views/cardyx_setup_dialog.h"
#include "views/channel_calc_dialog.h"
#include "views/copy_choice_dialog.h"
#include "views/cuvette_cal_table_data.h"
#include "views/cuvette_cal_view.h"
#include "views/hemodynamics_table_view.h"
#include "views/loop_view.h"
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
                              {u"cuvette", &Make<CuvetteView>},
                              {u"table", &Make<CardyxHemodynamicsTableView>}};

constexpr std::u16string_view kCopyChoice = u"copy-choice";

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

// The dialogs shown as pictures. A dialog is not one of its parent window's children, so the
// picture owns it. A dialog edits data of the picture's own (copies of the models, a new
// calculation's settings), which the picture keeps until the dialog is gone.
constexpr std::u16string_view kSettingsPicture = u"settings";
constexpr std::u16string_view kSettingsEcgPicture = u"settings-ecg";
constexpr std::u16string_view kChannelCalcPicture = u"channel-calc";

bool IsDialogName(LPCWSTR name) {
  if (name == nullptr) return false;
  const std::u16string_view n(name);
  return n == kSettingsPicture || n == kSettingsEcgPicture || n == kChannelCalcPicture;
}

class DialogPicture final : public WindowPicture {
 public:
  using WindowPicture::WindowPicture;
  std::shared_ptr<ModelBaseNoTpl> setup, tau;
  std::unique_ptr<CardyxChannelCalculation::Settings> calculation;
  std::unique_ptr<Qor::DialogBase> dialog;

 private:
  ~DialogPicture() override {
    // The dialog before what it edits. Deleting a dialog object leaves its window, so the window
    // goes first, while the object still answers its messages.
    if (dialog) dialog->Destroy();
    dialog.reset();
    DestroyWindows();
  }
};

// The settings dialog over copies of models 1 and 13: detection from the pressure signal, or
// (fromEcg) from the QRS events of the first channel of the dialog's QRS list (S_FALSE when the
// host has none). The channel-calculation dialog over a new calculation's settings.
HRESULT MakeDialogPicture(CardyxDocument& document, std::u16string_view name, HWND parent,
                          IUnknown** picture) {
  // Adopts the one reference the picture is made with: released on failure, the caller's on
  // success.
  ComPtr<DialogPicture> made(new DialogPicture(parent), false);
  if (name == kChannelCalcPicture) {
    made->calculation = std::make_unique<CardyxChannelCalculation::Settings>(0);
    made->dialog = std::make_unique<CardyxChannelCalculationDlg>(
        &made->Parent(), 0, document.DataDocument(), *made->calculation);
  } else {
    made->setup = CopyModel(*document.GetModel(kModelSetup));
    made->tau = CopyModel(*document.GetModel(kModelTau));
    if (!made->setup || !made->tau) return E_FAIL;
    std::int32_t* source = made->setup->GetIntSetting(kSettingDetectionSource);
    if (source == nullptr) return E_FAIL;
    *source = 0;
    if (name == kSettingsEcgPicture) {
      QrsSourceMap sources;
      FillQrsSourceMap(document.DataDocument(), sources);
      Qor::String* qrs = made->setup->GetStringSetting(kSettingQrsSource);
      if (sources.empty() || qrs == nullptr) return S_FALSE;
      *source = 1;
      *qrs = Qor::String(sources.begin()->second);
    }
    made->dialog =
        std::make_unique<CardyxSetupDialog>(&made->Parent(), document, *made->setup, *made->tau);
  }
  Qor::DialogBase* dialog = made->dialog.get();
  if (!dialog->Create()) return E_FAIL;
  ::SetWindowPos(dialog->GetHandle(), nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(dialog->GetHandle(), SW_SHOWNA);
  *picture = made.Detach();
  return S_OK;
}

// The mean of `channel` over ticks [start, end) of `record` read through the recording's sample
// reader; NaN when nothing can be read.
double RecordedMean(IHostRecording* recording, LONG channel, LONG record, LONG start, LONG end) {
  ComPtr<IEnumFloatEx> reader;
  if (recording == nullptr ||
      FAILED(recording->OpenSamples(channel, record, start, reader.ReleaseAndGetAddressOf())) ||
      !reader)
    return std::nan("");
  std::vector<float> values(static_cast<std::size_t>(std::max<LONG>(end - start, 0)));
  LONG got = 0;
  reader->Next(static_cast<LONG>(values.size()), values.data(), &got);
  if (got <= 0) return std::nan("");
  double sum = 0;
  for (LONG i = 0; i < got; ++i) sum += values[static_cast<std::size_t>(i)];
  return sum / got;
}

// The copy-choice dialog as a child of the picture's window, centred in it.
HRESULT MakeCopyChoicePicture(HWND parent, LONG width, LONG height, IUnknown** picture) {
  // Adopts the one reference the picture is made with: released on failure, the caller's on
  // success.
  ComPtr<DialogPicture> made(new DialogPicture(parent), false);
  made->dialog =
      std::make_unique<ResultsViewCopyDlg>(&made->Parent(), ResultsViewCopyDlg::kCopyGraph);
  Qor::DialogBase* dialog = made->dialog.get();
  if (!dialog->Create()) return E_FAIL;
  HWND h = dialog->GetHandle();
  const LONG_PTR style = ::GetWindowLongPtrW(h, GWL_STYLE);
  ::SetWindowLongPtrW(h, GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_POPUP)) | WS_CHILD);
  ::SetParent(h, parent);
  RECT r{};
  ::GetWindowRect(h, &r);
  const LONG w = r.right - r.left, hgt = r.bottom - r.top;
  ::SetWindowPos(h, nullptr, std::max<LONG>((width - w) / 2, 0), std::max<LONG>((height - hgt) / 2, 0),
                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  *picture = made.Detach();
  return S_OK;
}

}  // namespace

void FillCuvetteFromSelections(CardyxDocument& document, CuvetteView& view) {
  ComPtr<IHostRecording> recording =
      QueryComFace<IHostRecording>(document.DataDocument(), IID_IHostRecording);
  LONG length = 0;
  double interval = 0.001;
  if (!recording || FAILED(recording->GetRecordLength(0, &length)) ||
      FAILED(recording->GetSampleInterval(0, &interval)) || interval <= 0 || length <= 0)
    return;
  const LONG second = static_cast<LONG>(1.0 / interval + 0.5);
  const LONG channel = document.GetVolumeChannel();
  // Eight stretches of one second spread over the record, ordered by their mean.
  struct Stretch {
    LONG start, end;
    double mean;
  };
  std::vector<Stretch> stretches;
  for (int i = 0; i < 8; ++i) {
    const LONG start = static_cast<LONG>((static_cast<long long>(length) - second) * i / 7);
    const LONG end = std::min(start + second, length);
    stretches.push_back({start, end, RecordedMean(recording.Get(), channel, 0, start, end)});
  }
  std::stable_sort(stretches.begin(), stretches.end(),
                   [](const Stretch& a, const Stretch& b) { return a.mean < b.mean; });
  ComPtr<IHostSelectionEdit> selection =
      QueryComFace<IHostSelectionEdit>(document.SelectionComponent(), IID_IHostSelectionEdit);
  const std::shared_ptr<ModelBaseNoTpl> model = document.GetModel(kModelCuvetteCalib);
  if (!model || view.Data() == nullptr) return;
  for (std::int32_t j = 0; j < 4; ++j) {
    view.CellEdited(TableView::kMainArea,
                    TableView::MakeCell(static_cast<std::uint32_t>(j + 1), 1u),
                    FormatDoubleForEdit(10.0 * (j + 1)).c_str());
    for (std::int32_t k = 0; k < 2; ++k) {
      const Stretch& s = stretches[static_cast<std::size_t>(2 * j + k)];
      if (selection) {
        selection->ResetSelection();
        const HostSelectionKind kind;
        selection->SetTimeRange({s.start, 0}, {s.end, 0}, &kind);
      }
      const TableView::SelectedColumnRows cell{k + 2, j + 1, j + 2};
      view.SelectionChanged(TableView::kMainArea, &cell, 1);
      view.AddSelectionToCuvetteCell();
      const ValueMatrix* readings = model->GetMatrixSetting(kSettingCuvetteReadings);
      if (readings != nullptr && std::isnan(readings->Cell(k, j)) && std::isfinite(s.mean)) {
        // The stretch's mean as a reading: in base units, through the stages before the line.
        ValueMatrix filled = *readings;
        filled.SetCell(
            k, j,
            document.GetVolumeCalibrator().CuvetteInput(
                channel, s.mean * GetChannelUnit(document, channel, false).PrefixFactor()));
        SetCuvetteConductanceMatrixSetting(*model, filled);
        model->Commit();
      }
    }
  }
  // The picture shows the table from its first column, without a selection.
  if (ComPtr<ITableViewManager> manager = view.Manager()) {
    const TableView::SelectedColumnRows first{1, 1, 2};
    manager->SelectCells(0, &first);
    manager->SelectRows(0, 0, 0);
  }
  const TableView::SelectedColumnRows none{0, 0, 0};
  view.SelectionChanged(TableView::kMainArea, &none, 1);
  view.Refresh(0x18);
}

namespace {

bool IsCopyChoice(LPCWSTR name) { return name != nullptr && std::u16string_view(name) == kCopyChoice; }

}  // namespace

bool IsViewPicture(LPCWSTR name) {
  return Find(name) != nullptr || IsDialogName(name) || IsCopyChoice(name);
}

HRESULT MakeViewPicture(CardyxDocument& document, LPCWSTR name, HWND parent, LONG width,
                        LONG height, IUnknown** picture) {
  if (picture == nullptr) return E_POINTER;
  *picture = nullptr;
  if (IsDialogName(name)) return MakeDialogPicture(document, name, parent, picture);
  if (IsCopyChoice(name)) return MakeCopyChoicePicture(parent, width, height, picture);
  const Entry* entry = Find(name);
  if (entry == nullptr) return E_INVALIDARG;
  auto* made = new ViewPicture(parent);  // made with one reference: the caller's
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
  if (auto* cuvette = dynamic_cast<CuvetteView*>(view)) FillCuvetteFromSelections(document, *cuvette);
  *picture = made;
  return S_OK;
}

}  // namespace Cardyx
