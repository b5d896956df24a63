// calc_interfaces.h — the host's calculation interfaces, as the host's formula engine and the
// module's calculations exchange them. Each interface lists its operations in slot order.
//
// Who runs where: the host's formula engine calls the class-object faces to learn a calculation's
// parameters and to create enumerators; it then drives the enumerators (ICalcEnum plus either
// IEnumFloatEx or IEnumEventEx). The module's enumerators call the same interfaces on their
// sources (channel readers of the host, or other calculations nested in the formula).
//
// Ownership: every interface pointer handed out through an out parameter carries one reference
// for the caller, unless the operation says otherwise. Text out parameters of type Qor::String*
// receive a string the caller owns (the handle keeps its own reference).
#pragma once
#include <cstdint>

#include "hostclient/kiv_guids.h"
#include "hostclient/kiv_interfaces.h"
#include "platform/base/guid.h"
#include "platform/base/windef.h"
#include "platform/base/winerror.h"
#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

namespace Qor {
class String;
}

// Position of an enumerator that will yield nothing more in the current record.
inline constexpr LONG kRecordEndOffset = 0x7FFFFFFF;

// The three 64-bit numbers of a source's time base. Two sources may be combined when the first two
// numbers agree; the third is informational. {1, 1, 0} is the time base of a source that has none.
struct CalcTimeBase {
  LONGLONG numerator = 1;
  LONGLONG denominator = 1;
  LONGLONG offset = 0;
};

// The first 16 bytes of every event record: the tick within the record, a sub-tick fraction and
// the event's value. Larger records append their own fields after these.
struct QorEventBase {
  std::int32_t tick;
  float fraction;
  double value;
};
static_assert(sizeof(QorEventBase) == 16);

// Kind words of parameters and sources, and output-kind words of classes.
inline constexpr DWORD kCalcKindSampled = 0x80000000u;  // one float per tick of the first source
inline constexpr DWORD kCalcKindEvents = 0x40000000u;   // event records

struct ICalcEnum;

// Class object of a calculation: describes it and creates its enumerators.
struct ICalcEnumClass2 : IKivClassObject {
  using IKivClassObject::GetName;
  virtual HRESULT GetName(Qor::String* name) = 0;
  virtual HRESULT GetDescription(Qor::String* description) = 0;
  virtual HRESULT GetClassInteger(LONG* value) = 0;
  // A host operation the module does not offer: sets *value to 0 and returns E_NOTIMPL.
  virtual HRESULT GetHostValue(LONG* value) = 0;
  // A plain enumerator for the given creation context, as its ICalcEnum face.
  virtual HRESULT CreateEnum(void* context, ICalcEnum** result) = 0;
  // With an outer unknown: the aggregated enumerator's inner unknown (count 1). Without one: a
  // plain enumerator as IUnknown.
  virtual HRESULT CreateInstance(IUnknown* outer, void* context, IUnknown** result) = 0;
};

// Parameter description of a calculation class with numeric parameters.
struct ICalcNumericParamsFuncClass : IUnknown {
  virtual HRESULT GetAliasCount(LONG* count) = 0;
  virtual HRESULT GetAlias(LONG index, Qor::String* alias) = 0;
  virtual HRESULT GetInfo(Qor::String* name, LONG* typeId, LONG* paramCount, LONG* sourceCount,
                          DWORD* classFlags, DWORD* outputKind) = 0;
  // Every output may be null and is then skipped. The upper limit comes first. An index beyond the
  // last parameter gives E_INVALIDARG and touches no output.
  virtual HRESULT GetParamInfo(LONG index, double* upper, double* lower, DWORD* kind,
                               Qor::String* name) = 0;
  // S_OK when the kind word has the bit that the source position requires, S_FALSE when it lacks
  // it, E_INVALIDARG for a position beyond the last source.
  virtual HRESULT CheckSourceKind(LONG position, DWORD kind) = 0;
};

struct ICalcNumericParamsFuncClassEx : IUnknown {
  virtual HRESULT GetInfoEx(DWORD reserved, Qor::String* name, LONG* typeId, LONG* paramCount,
                            LONG* sourceCount, DWORD* classFlags, LONG* sourceCountAgain,
                            DWORD* outputKind) = 0;
};

// A calculation enumerator: the common control face of sampled-value and event calculations.
struct ICalcEnum : IUnknown {
  virtual HRESULT GetTypeId(LONG* typeId) = 0;
  virtual HRESULT GetClass(ICalcEnumClass2** classObject) = 0;  // not counted; may be null
  // Stores and parses the settings text (null: absent). *flags receives the output kind.
  virtual HRESULT SetSettingsText(const Qor::String* text, DWORD* flags) = 0;
  virtual HRESULT GetSettingsText(Qor::String* text) = 0;
  // A copy in the same state. With an outer unknown the copy is aggregated into it and *result is
  // its inner unknown; without one *result is the copy's ICalcEnum face (as IUnknown).
  virtual HRESULT Clone(IUnknown* outer, IUnknown** result) = 0;
  // sources: count interface pointers in parameter order (not taken over; the enumerator adds its
  // own references). timeInfoHolder points to the host's time-info object (either may be null).
  // Bit 31 of flags is set while the host samples online.
  virtual HRESULT SetSources(LONG recordIndex, LONG count, IUnknown* const* sources,
                             IUnknown* const* timeInfoHolder, double sampleInterval,
                             DWORD flags) = 0;
  virtual HRESULT SetPosition(LONG tick) = 0;
  virtual HRESULT ReleaseSources() = 0;
  virtual HRESULT GetOutputFlags(DWORD inputFlags, DWORD* flags) = 0;
  virtual HRESULT Reserved1() = 0;  // does nothing, S_OK
  virtual HRESULT Reserved2() = 0;  // does nothing, S_OK
  virtual HRESULT GetTiming(double* sampleInterval, IUnknown** timeInfo) = 0;
  virtual HRESULT GetBlockHint(LONG* hint) = 0;
  virtual HRESULT GetKind(DWORD* kind) = 0;
  virtual HRESULT GetTimeBase(CalcTimeBase* timeBase) = 0;
};

// Marker base of the sampled-value enumerators; answers with the IEnumFloatEx face.
struct IEnumExBase : IUnknown {};

// Sampled values: one float per tick.
struct IEnumFloatEx : IEnumExBase {
  virtual HRESULT Clone(IEnumFloatEx** copy) = 0;
  // Moves the position by count ticks; *skipped receives the distance moved; S_FALSE when clipped.
  virtual HRESULT Skip(LONG count, LONG* skipped) = 0;
  virtual HRESULT GetPosition(LONG* tick) = 0;
  // Whether more values may still come (−1 true, 0 false).
  virtual HRESULT IsFilling(SHORT* filling) = 0;
  virtual HRESULT GetTimeBase(CalcTimeBase* timeBase) = 0;
  // Up to count values from the position; S_OK when all were delivered.
  virtual HRESULT Next(LONG count, float* buffer, LONG* delivered) = 0;
};

// Events: fixed-size records that begin with a QorEventBase.
struct IEnumEventEx : IUnknown {
  // Fills up to floor(bufferBytes / event size) events with ticks below endTick. Returns S_OK or
  // S_FALSE; S_FALSE exactly when *nextTick is kRecordEndOffset.
  virtual HRESULT Next(LONG bufferBytes, LONG endTick, void* buffer, LONG* count,
                       LONG* nextTick) = 0;
  // direction 0: first event at or after from; otherwise the last event before from; both within
  // [start, end). S_OK when an event was found.
  virtual HRESULT Find(LONG direction, LONG from, LONG start, LONG end) = 0;
  virtual HRESULT GetPosition(LONG* tick) = 0;
  virtual HRESULT Unsupported1(LONG* value) = 0;  // E_NOTIMPL, *value = 0
  virtual HRESULT Clone(IEnumEventEx** copy) = 0;
  virtual HRESULT GetEventSize(LONG* bytes) = 0;
  virtual HRESULT GetEventTypeId(LONG* typeId) = 0;
  virtual HRESULT Unsupported2(LONG* value) = 0;  // E_NOTIMPL, *value = 0
  virtual HRESULT GetTimeBase(CalcTimeBase* timeBase) = 0;
};

// A face some event enumerators add: passing over events without delivering them, so a reader
// that wants the n-th event of a record does not copy the n - 1 before it.
struct IEnumEventSkip : IUnknown {
  // Passes over up to `count` events from the position (the events Next would deliver next);
  // *skipped receives how many were passed. S_OK when all were, S_FALSE when the events known so
  // far ended first.
  virtual HRESULT Skip(LONG count, LONG* skipped) = 0;
};

// The host hands a calculation its variables object through this face.
struct IQorSetCalcVariables : IUnknown {
  virtual HRESULT SetCalcVariables(IUnknown* variables) = 0;
};

// One record of an object-event source: a tick and an interface the reader holds a reference to.
struct ObjectEventRecord {
  std::int32_t tick;
  std::int32_t reserved;
  IUnknown* object;
};
static_assert(sizeof(ObjectEventRecord) == 16);

// Events that carry an object (comments and the like) instead of a fixed record.
struct IEnumObjectEvent : IUnknown {
  // Up to maxRecords records with ticks below endTick; each returned record's object carries one
  // reference for the caller. S_FALSE when the source has reached its end.
  virtual HRESULT Next(LONG maxRecords, LONG endTick, ObjectEventRecord* records, LONG* count,
                       LONG* nextTick) = 0;
  virtual HRESULT Find(LONG direction, LONG from, LONG start, LONG end) = 0;
  virtual HRESULT GetPosition(LONG* tick) = 0;
  virtual HRESULT Clone(IEnumObjectEvent** copy) = 0;
  virtual HRESULT GetTimeBase(CalcTimeBase* timeBase) = 0;
};

// Interface identifiers and the category shared by every calculation-enumerator class.
inline constexpr IID IID_ICalcEnumClass2 = {
    0x6A1C0002, 0x3B2D, 0x4E11, {0x9A, 0x10, 0x43, 0x41, 0x4C, 0x43, 0x00, 0x02}};
inline constexpr IID IID_ICalcNumericParamsFuncClass = {
    0x6A1C0003, 0x3B2D, 0x4E11, {0x9A, 0x10, 0x43, 0x41, 0x4C, 0x43, 0x00, 0x03}};
inline constexpr IID IID_ICalcNumericParamsFuncClassEx = {
    0x6A1C0004, 0x3B2D, 0x4E11, {0x9A, 0x10, 0x43, 0x41, 0x4C, 0x43, 0x00, 0x04}};
inline constexpr IID IID_ICalcEnum = {
    0x6A1C0005, 0x3B2D, 0x4E11, {0x9A, 0x10, 0x43, 0x41, 0x4C, 0x43, 0x00, 0x05}};
inline constexpr IID IID_IEnumExBase = {
    0x6A1C0006, 0x3B2D, 0x4E11, {0x9A, 0x10, 0x43, 0x41, 0x4C, 0x43, 0x00, 0x06}};
inline constexpr IID IID_IEnumFloatEx = {
    0x6A1C0007, 0x3B2D, 0x4E11, {0x9A, 0x10, 0x43, 0x41, 0x4C, 0x43, 0x00, 0x07}};
inline constexpr IID IID_IEnumEventEx = {
    0x6A1C0008, 0x3B2D, 0x4E11, {0x9A, 0x10, 0x43, 0x41, 0x4C, 0x43, 0x00, 0x08}};
inline constexpr IID IID_IQorSetCalcVariables = {
    0x6A1C0009, 0x3B2D, 0x4E11, {0x9A, 0x10, 0x43, 0x41, 0x4C, 0x43, 0x00, 0x09}};
inline constexpr IID IID_IEnumObjectEvent = {
    0x6A1C000A, 0x3B2D, 0x4E11, {0x9A, 0x10, 0x43, 0x41, 0x4C, 0x43, 0x00, 0x0A}};
inline constexpr IID IID_IEnumEventSkip = {
    0x6A1C000B, 0x3B2D, 0x4E11, {0x9A, 0x10, 0x43, 0x41, 0x4C, 0x43, 0x00, 0x0B}};
inline constexpr GUID CATID_CalcEnumClasses = {
    0x6A1C0100, 0x3B2D, 0x4E11, {0x9A, 0x10, 0x43, 0x41, 0x4C, 0x43, 0x01, 0x00}};
