// results_host.h — Cardyx::ResultsHost, what the results model and its channel connections ask
// of the document and of the host data document.
//
// The host keeps the module's internal calculated channels as calculation types of its data
// document (registered by name, installed with formula texts, evaluated on demand). The
// operations below are the few calls the results model makes; the document's adapter forwards
// them to the host data document, and tests answer them from memory. All run on the host's
// user-interface thread. Interface pointers returned carry one reference for the caller.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analysis/extlib/derivative.h"
#include "hostclient/calc_interfaces.h"

namespace Cardyx {

// A host calculation type {type id, 0xC0000000}; id 0x80000000 means not registered.
struct CalcType {
  static constexpr std::int32_t kNotRegistered = static_cast<std::int32_t>(0x80000000u);
  static constexpr std::uint32_t kCalcTypeTag = 0xC0000000u;
  std::int32_t id = kNotRegistered;
  std::uint32_t tag = kCalcTypeTag;
  bool Registered() const { return id != kNotRegistered; }
};

// A channel's units conversion in the analysed block: display = (value + offset) x scale.
struct UnitsConversion {
  double scale = 1.0;
  double offset = 0.0;
};

class ResultsHost {
 public:
  virtual ~ResultsHost() = default;

  // --- data-type registry of the host data document
  // Registers a calculation type by name; its id, or CalcType::kNotRegistered on failure.
  virtual std::int32_t RegisterCalcType(const std::u16string& name) = 0;
  // Sets the type's value property and display name (loop type: 0xFFFF, "Cardyx").
  virtual void SetCalcTypeProperties(std::int32_t typeId, std::int32_t value,
                                     const std::u16string& displayName) = 0;
  virtual void UnregisterCalcType(std::int32_t typeId) = 0;

  // --- calculations on the internal channels
  // Installs a formula text as the calculation of a type; false when the host refuses it.
  virtual bool InstallCalculationText(CalcType type, const std::u16string& formula) = 0;
  // Removes the calculation installed on a type (the calculation manager's holder).
  virtual void RemoveCalculation(CalcType type) = 0;
  // The analysed-channel mark: a property entry 0x801D0001 holding the loop type on a channel.
  virtual bool HasAnalysedChannelMark(std::int32_t channel, CalcType type) = 0;
  virtual void RemoveAnalysedChannelMark(std::int32_t channel) = 0;
  virtual void SetAnalysedChannelMark(std::int32_t channel, CalcType type) = 0;

  // --- data
  // An event enumerator over the events of a calculation type in one record, from startTick.
  // Null when the host cannot open one.
  virtual IEnumEventEx* OpenEvents(CalcType type, std::int32_t record, std::int32_t startTick) = 0;
  // A sample reader of a channel in one record, positioned at startTick; null when none.
  virtual IEnumFloatEx* OpenSamples(std::int32_t channel, std::int32_t record,
                                    std::int32_t startTick) = 0;
  // Seconds per tick of a record.
  virtual double SampleInterval(std::int32_t record) = 0;
  // The samples a record holds so far (while it is being sampled, those that have arrived); -1
  // when the host cannot tell.
  virtual std::int32_t RecordLength(std::int32_t record) {
    static_cast<void>(record);
    return -1;
  }

  // --- document
  // Whether the host samples right now.
  virtual bool IsSampling() = 0;
  // The units conversion of a channel in the analysed block; none when the host has none.
  virtual std::optional<UnitsConversion> GetChannelUnitsConversion(std::int32_t channel) = 0;
  // How a channel's stored samples (OpenSamples) become values in the base unit of the unit the
  // channel shows, the units of the loop values: (sample + offset) · scale, in the analysed
  // block. The identity for a channel that shows its samples as stored.
  virtual UnitsConversion StoredToBase(std::int32_t channel) {
    static_cast<void>(channel);
    return {};
  }
  // Marks the document's settings streams modified (a loop's exclusion changed).
  virtual void SetSettingsModified() = 0;
  // The host's smoothing differentiator (derivative filter); null when the host offers none. Each
  // call gives a filter of its own (the tangent fit smooths on two threads at once, each with its
  // own filters), or one that may be used on two threads at once.
  virtual std::shared_ptr<ExtLib::DerivativeFilter> CreateDerivativeFilter() = 0;
};

}  // namespace Cardyx
