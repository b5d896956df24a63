// settings_preview.h — the preview of detected loops in the analysis settings dialog.
//
// Cardyx::DataPreviewBase owns a preview window of the trace drawing library over the host's
// preview data source (asked of the host source object with kPreviewDataSourceKind) and two
// temporary channels of that source, and installs calculations on them: each formula is parsed
// by a host formula evaluator first; a refused formula leaves the window empty, and a formula
// that parses is installed as an event calculation (unit, 10.0, -10.0, 2 decimals,
// kCalcKindEvents) on its temporary channel, an empty one removes that channel's calculation.
// Installing the same formulas and units again does nothing. A live source running during an
// install is stopped for it and restarted afterwards, also when a formula is refused; the lists
// of a refused install are not kept, so the next refresh tries again.
//
// Cardyx::SettingsPreview supplies what the settings dialog edits: from the set-up model copy
// (pressure channel 1, detection source 28, QRS source 29, minimum peak height 30, minimum period
// 31) the end-diastolic detector without analysis limits on temporary channel 1 and, when loops
// are found from the pressure signal, "PVMaxDet(<temporary channel 1>)" on temporary channel 2;
// the drawers graticule, pressure trace and the events of both channels; and the vertical range
// of temporary channel 1's values over the previewed stretch, which the host gives as the range of
// the pressure the detector reads. A detector that reads no pressure (detection from QRS events)
// has none: the pressure trace's own range over the stretch is taken instead, so the trace stands
// upright in its lane with the detector's marks on it in either mode. Temporary channels are named
// "vch" followed by (their channel number + 1); their names are freed when the preview goes.
// The document's own analysis channels are never touched. User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/qor_string.h"
#include "hostclient/preview_interfaces.h"
#include "platform/com/com_object.h"
#include "platform/owl/window.h"

namespace TrellDraw {
class PreviewDataWinWButtons;
}
struct ITrellRecordDrawerFace;
struct GraphScaleRange;

namespace Cardyx {

class CardyxDocument;
class ModelBaseNoTpl;

// One entry of a unit list: {flag, SI-prefix index (1 and 8 both mean none), text}.
struct PreviewUnitEntry {
  std::int32_t flag = 0;
  std::int32_t prefixIndex = 1;
  std::u16string text;
};
// Entries equal in flag, prefix (1 and 8 equal) and text; two empty texts are equal.
bool SamePreviewUnit(const PreviewUnitEntry& a, const PreviewUnitEntry& b);
// The prefix character of an SI-prefix index ("?", "", "a", "f", "p", "n", "µ", "m", "", "k",
// "M", "G", "T", "P", "E" for 0 to 14; "" beyond).
std::u16string PreviewPrefixText(std::int32_t prefixIndex);

// The detector text of the preview (channel numbers 1-based): from the pressure signal
// "PVEdpDet(chP, CMPeakDet(chP, H, T), H)", from QRS events "PVEcgEdpDet(<QRS source>)"; numbers
// in the classic locale.
std::u16string BuildPreviewDetectorText(const ModelBaseNoTpl& setup);

class IDataPreview {
 public:
  virtual ~IDataPreview() = default;
  virtual void Init(ITrellDataDocument* hostData, IUnknown* sourceObject,
                    owl::TWindow* parent) = 0;
  virtual void PlaceOverControl(int controlId) = 0;
  virtual void OnSettingsChanged() = 0;
  virtual void Refresh() = 0;
};

class DataPreviewBase : public IDataPreview {
 public:
  static constexpr std::uint32_t kWindowOptions = 0x2F30;
  static constexpr double kCalcTop = 10.0, kCalcBottom = -10.0;
  static constexpr std::int32_t kCalcDecimals = 2;

  DataPreviewBase();
  ~DataPreviewBase() override;
  DataPreviewBase(const DataPreviewBase&) = delete;
  DataPreviewBase& operator=(const DataPreviewBase&) = delete;

  void Init(ITrellDataDocument* hostData, IUnknown* sourceObject, owl::TWindow* parent) override;
  void PlaceOverControl(int controlId) override;
  void OnSettingsChanged() override { Refresh(); }
  void Refresh() override;

  TrellDraw::PreviewDataWinWButtons* Window() const { return window_; }
  IUnknown* DataSource() const { return dataSource_.Get(); }
  const std::vector<PreviewChannelRef>& TemporaryChannels() const { return channels_; }
  const std::vector<std::u16string>& TemporaryNames() const { return names_; }
  const std::vector<std::u16string>& InstalledFormulas() const { return formulas_; }
  // How often drawers were built (BuildDrawers ran).
  int DrawerBuilds() const { return drawerBuilds_; }
  // The address the trace drawing library draws a temporary channel's events by.
  static ULONGLONG DrawAddress(const PreviewChannelRef& channel);

 protected:
  virtual void CreatePreviewWindow(std::uint32_t options);
  virtual void SetVerticalRange(int scale, const GraphScaleRange& range);
  virtual void InstallFormulas(const std::vector<std::u16string>& formulas,
                               const std::vector<PreviewUnitEntry>& units);
  virtual void ReadDisplaySettings();
  virtual void BeforeInstall() {}
  virtual void ReportFormulaError(const std::u16string&, const std::u16string&,
                                  const std::u16string&) {}
  virtual void AfterParse() {}
  virtual void BuildDrawers(int count) = 0;
  virtual PreviewChannelRef GetPressureChannel() = 0;
  virtual std::vector<std::u16string> BuildFormulaList() = 0;
  virtual std::vector<PreviewUnitEntry> BuildUnitList() = 0;

  // Empties the window: no channel on the first lane, every drawer removed and released.
  void ClearWindow();
  // The temporary channels (two, allocated through the channel-name service on first use).
  bool EnsureTemporaryChannels();
  // The value range of a channel over the previewed stretch (see the .cpp).
  bool GetPreviewValueRange(const PreviewChannelRef& channel, double& low, double& high);

  ITrellDataDocument* hostData_ = nullptr;  // not held
  IUnknown* sourceObject_ = nullptr;        // not held
  ComPtr<IUnknown> dataSource_;
  owl::TWindow* parent_ = nullptr;
  TrellDraw::PreviewDataWinWButtons* window_ = nullptr;  // owned
  std::vector<PreviewChannelRef> channels_;
  std::vector<std::u16string> names_;
  std::vector<std::u16string> formulas_;
  std::vector<PreviewUnitEntry> units_;
  bool installed_ = false;
  COLORREF graticuleColour_ = 0;
  COLORREF traceColour_ = 0;
  std::int32_t scaleNumber_ = 1;
  int drawerBuilds_ = 0;
};

class ICardyxSetupDlgPreview {
 public:
  virtual ~ICardyxSetupDlgPreview() = default;
  virtual void SetModel(ModelBaseNoTpl& setup, CardyxDocument& document) = 0;
};

class SettingsPreview : public DataPreviewBase, public ICardyxSetupDlgPreview {
 public:
  SettingsPreview() = default;
  ~SettingsPreview() override;

  void SetModel(ModelBaseNoTpl& setup, CardyxDocument& document) override;

 protected:
  void BuildDrawers(int count) override;
  PreviewChannelRef GetPressureChannel() override;
  std::vector<std::u16string> BuildFormulaList() override;
  std::vector<PreviewUnitEntry> BuildUnitList() override;

 private:
  // The lowest and highest value the pressure trace shows over the previewed stretch (its stored
  // samples converted as the channel shows them); false without a document or samples.
  bool PressureValueRange(double& low, double& high);

  ModelBaseNoTpl* setup_ = nullptr;     // the dialog's copy, not owned
  CardyxDocument* document_ = nullptr;  // not owned
};

}  // namespace Cardyx
