// host_preview.h — the stand-in host's side of the settings dialog and its preview of detected
// loops (hostclient/preview_interfaces.h): a data document's preview source (its source object's
// data source of kind kPreviewDataSourceKind, and the channel-name service and calculation access
// the document itself answers), the formula evaluator, and the preview display.
//
// Semantics this host gives them (see host/README.md):
// - Names. Recorded channel c is "ch(c+1)" with reference {c, 2} and the channel's title as
//   display text. A calculation type T of the data document (the host's calculated channels,
//   the module's internal ones among them) is "vchT" (as formula texts name types) with reference
//   {T, 0xC0000000} and its registered name as display text. A temporary channel is a type
//   registered for it ("Preview channel N"): "vchT" with the reference {T - 1,
//   kPreviewChannelKind}, its name as display text. EnumNames lists the recorded channels, then
//   the types in id order, at most 16 per call; FreeName unregisters a temporary channel's type
//   (its calculation goes with it).
// - Calculations. A recorded channel's calculation is the one the calculation component holds for
//   it; a type's (and a temporary channel's) is the formula installed on the type. Flag 0 ("yields events") is
//   true when the formula's result is events. The value range over [start, end) of one record
//   (the start's) is that of the signal the calculation reads: for a type, the display values of
//   the first recorded channel its text names ("chN"; none: S_FALSE), for a recorded channel its
//   own calculated values; S_FALSE with NaN when there is none. Removing a temporary channel's calculation
//   removes its type's formula (so for a type); removing a recorded channel's is refused (E_NOTIMPL).
// - Installing on a temporary channel (InstallChannelCalculation on the preview source) installs the
//   calculation's formula on the channel's type. The plain text calculation's preview face records
//   its arguments (PreviewCalculationLog) and takes the formula as its text.
// - The formula evaluator parses with the host's formula engine; the empty text parses (it names
//   nothing); a channel named "chN" beyond the data source's channels, or "vchN" naming no type,
//   is refused. Its message is the engine's, or "Unknown channel <name>".
// - The preview display answers the display mode set by SetPreviewDisplayMode (none, S_FALSE, by
//   default), the live data set by SetLiveData (none by default), and channel colours from the
//   palette set by SetChannelColour (black otherwise).
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hostclient/preview_interfaces.h"

namespace Kiv {

class HostDataDocument;

// What a preview calculation was given (SetPreviewFormula).
struct PreviewCalcRecord {
  std::u16string formula, unit;
  double top = 0, bottom = 0;
  LONG decimals = 0;
  DWORD outputFlags = 0;
};
// Every preview calculation's arguments in this process, in call order (tests clear it).
std::vector<PreviewCalcRecord>& PreviewCalculationLog();

// The preview source of a data document: one object, made on first request and owned by the
// document (one reference), answering IHostPreviewSourceObject, IHostChannelNames,
// IHostChannelCalcAccess, IHostPreviewDisplay, IRecordDataChannels and (the document's)
// IHostRecordDataSource.
class PreviewSource;
PreviewSource* MakePreviewSource(HostDataDocument& document);
IUnknown* PreviewSourceUnknown(PreviewSource* source);

// Test controls of a document's preview source.
void SetPreviewLiveData(PreviewSource* source, IHostLiveData* live);
void SetPreviewChannelColour(PreviewSource* source, LONG channel, COLORREF colour);
// The display mode the preview display reports (none: S_FALSE, the default).
void SetPreviewDisplayMode(PreviewSource* source, std::optional<LONG> mode);
// The temporary names allocated and not freed.
std::vector<std::u16string> PreviewTemporaryNames(PreviewSource* source);

// A new formula evaluator (IHostFormulaEvaluator, one reference).
HRESULT CreateFormulaEvaluator(REFIID iid, void** out);

// The preview face of the plain text calculation: records and forwards the formula.
class PreviewCalcFace : public IHostPreviewCalculation {
 public:
  HRESULT SetPreviewFormula(LPCWSTR formula, LPCWSTR unit, double top, double bottom,
                            LONG decimals, DWORD outputFlags) override;

 protected:
  // Takes the formula as the calculation's text.
  virtual void TakeFormula(const std::u16string& formula) = 0;
  ~PreviewCalcFace() = default;
};

}  // namespace Kiv
