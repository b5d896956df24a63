// formula_service.h — the host's formula service: calculation enumerators of formula texts over a
// data document (IHostFormulaService of hostclient/record_writer_interfaces.h), offered by the
// formula calculation class (host/channel_calc.h) to the module's self-tests.
//
// An enumerator (ICalcEnum, and IEnumFloatEx or IEnumEventEx after its sources are set, as the
// text's result kind says):
// - SetSettingsText parses the text with the registered calculation classes (E_INVALIDARG when
//   the engine refuses it); the output flags are the result kind.
// - SetSources(record, n, sources, units, interval, flags): with n > 0 the text's channel
//   references are bound to the sources in order: chN, rchN and vchN, each once, in order of their
//   first appearance in the text read without regard to case (ScanFormulaChannelRefs). The first
//   use of a reference reads the source itself, later uses read clones of it; each is moved back
//   to tick 0 (its first event), so that the text reads as it reads the document, and
//   SetPosition then places the whole. With no sources the
//   text reads its document's record (chN the recorded channels, vchN the document's calculated
//   channels); a text that names no channel computes every tick asked, at `interval` seconds
//   (the document's when 0), whatever the document holds.
// - SetPosition: a sampled result moves to the tick; an event result is positioned at the first
//   event at or after it (the module's calculations position themselves).
// - ReleaseSources closes the result; Clone is not offered (E_NOTIMPL).
// The enumerator holds one reference to its document. Everything runs on the host's thread.
#pragma once
#include <string_view>
#include <vector>

#include "host/formula/formula.h"
#include "hostclient/record_writer_interfaces.h"

namespace Kiv {

// One channel reference of a formula text: 0-based channel, written with a leading "r" or "v".
struct FormulaChannelRef {
  int channel = 0;
  bool raw = false;
  bool virtualChannel = false;
  bool operator==(const FormulaChannelRef&) const = default;
};

// The channel references of a lower-cased formula text in order of first appearance, each once:
// every "ch" followed by a decimal number (or "channel" and a number), with the letter before it
// telling "r" or "v". "cmpeakdet" or a "ch" without digits name nothing.
std::vector<FormulaChannelRef> ScanFormulaChannelRefs(std::u16string_view lowerText);

// The formula service: its IHostFormulaService face, without a reference
// (it lives for the process).
HRESULT GetFormulaService(void** service);

}  // namespace Kiv
