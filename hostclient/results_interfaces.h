// results_interfaces.h — what the module answers the host about one document's analysis beside
// its views: the loop table and the relations as text, and settings written as text.
//
// ICardyxResultsExport is queried from the module document's child data (the results model);
// ICardyxSettingsText from the module document. Plain COM on the host's user-interface thread
// (but for ICardyxLoopTableText::WriteUtf8); texts are UTF-16 BSTRs the caller frees.
#pragma once
#include "hostclient/kiv_interfaces.h"

// Takes a text piece by piece (UTF-8 bytes, each piece whole characters).
struct ICardyxTextSink {
  // S_OK to go on; a failure ends the writing and is what the writer answers.
  virtual HRESULT Write(const char* bytes, ULONG count) = 0;

 protected:
  ~ICardyxTextSink() = default;
};

// The loop table with its loops already read: formatting it touches nothing of the document,
// so it may run on any thread, beside other calls on the document.
struct ICardyxLoopTableText : IUnknown {
  // The table's text as UTF-8 (the characters GetLoopTable gives) to `sink`, in pieces of whole
  // lines in order, formatted on `threads` threads (0: as many as the idle processors offer,
  // for a table large enough to pay for them; 1: the caller's alone, each piece handed over as
  // it is made). The sink's failure is returned; E_OUTOFMEMORY when a piece cannot be made.
  virtual HRESULT WriteUtf8(ICardyxTextSink* sink, LONG threads) = 0;
};

struct ICardyxResultsExport : IUnknown {
  // The loop table: a header line, then one tab-separated line per loop in record order (record
  // and loop within it 1-based, first sample, status, the 31 parameters in display units; an
  // empty field for a value that cannot be computed). *loops: the lines after the header.
  virtual HRESULT GetLoopTable(BSTR* text, LONG* loops) = 0;
  // The same table with its loops read now (the relations' point counts come with it, as with
  // GetLoopTable) and its text made when asked (one reference in *table).
  virtual HRESULT ReadLoopTable(ICardyxLoopTableText** table, LONG* loops) = 0;
  // One line per relation fitted over the included loops ("<name>: not computable" when it
  // cannot be fitted).
  virtual HRESULT GetRelations(BSTR* text) = 0;
  // The mean heart rate of the included loops (NaN without one), the linear ESPVR's slope and
  // intercept (NaN when it cannot be fitted) and the number of included loops.
  virtual HRESULT GetSummary(double* meanHeartRate, double* espvrSlope, double* espvrIntercept,
                             LONG* includedLoops) = 0;
  // For a caller that will ask for GetRelations after the next analysis: the analyses from now
  // on begin the relation that takes longest (the tangent ESPVR's line, fitted on a thread of its
  // own) as soon as they have their loops, so that it is fitted beside the rest of the analysis
  // (the PVA of every loop, the loop table) instead of after it. The relations are the same.
  virtual HRESULT FitRelationsAhead() = 0;
};

struct ICardyxSettingsText : IUnknown {
  // Writes setting `setting` of model `model` from its text form and commits the model, as a
  // step page does. E_INVALIDARG for an unknown model or setting or a text that does not read
  // as the setting's type; E_FAIL when the model refuses the commit.
  virtual HRESULT SetSettingText(LONG model, LONG setting, LPCWSTR text) = 0;
  // The text form of a setting; E_INVALIDARG for an unknown model or setting.
  virtual HRESULT GetSettingText(LONG model, LONG setting, BSTR* text) = 0;
};

inline constexpr IID IID_ICardyxResultsExport = {
    0x7A3D5E10, 0x4C2B, 0x4E81, {0x9D, 0x36, 0x52, 0x45, 0x53, 0x55, 0x4C, 0x01}};
inline constexpr IID IID_ICardyxSettingsText = {
    0x7A3D5E11, 0x4C2B, 0x4E81, {0x9D, 0x36, 0x52, 0x45, 0x53, 0x55, 0x4C, 0x02}};
inline constexpr IID IID_ICardyxLoopTableText = {
    0x7A3D5E12, 0x4C2B, 0x4E81, {0x9D, 0x36, 0x52, 0x45, 0x53, 0x55, 0x4C, 0x03}};
