// inter_event_enum.h — InterEventEnums::InterEventDataEnumBase, the base of the sampled-value
// calculations that work interval by interval.
//
// Two sources: source 0 a tick source (sampled values, IEnumFloatEx), source 1 an event source
// (IEnumEventEx, or the host's object-event source IEnumObjectEvent). One float is delivered per
// tick of the tick source. The samples between two consecutive events form an interval; when an
// interval has been read completely, ComputeInterval turns the input into an output of the same
// length (the base copies it) and those results are delivered in place of the samples. Ticks
// before the first event, and every tick once the event source has ended, yield the fill value
// (the float NaN with bits 0x7F886000).
//
// Next never fails by itself: when the tick source runs short it delivers fewer values and
// returns the tick source's last result; the values of an unfinished interval stay in the input
// for the next call (online data). Skip restarts the interval machine at the tick source's new
// position.
#pragma once
#include <cstdint>
#include <sstream>
#include <vector>

#include "analysis/calc_enum_base.h"
#include "foundation/qor_string.h"
#include "hostclient/event_iter.h"

namespace InterEventEnums {

// The float NaN written for every tick that has no result.
float FillValue();

class InterEventDataEnumBase : public CalcEnums::CalcEnumBase2 {
 public:
  InterEventDataEnumBase(ICalcEnumClass2* classObject, void* context);
  // Copy rules of Clone: the event source is cloned, the tick source and time-info object are
  // shared, the calculation-variables object is not copied.
  InterEventDataEnumBase(const InterEventDataEnumBase& other);
  ~InterEventDataEnumBase() override;

  // ICalcEnum
  HRESULT SetSettingsText(const Qor::String* text, DWORD* flags) override;
  HRESULT GetSettingsText(Qor::String* text) override;
  HRESULT SetSources(LONG reserved, LONG count, IUnknown* const* sources,
                     IUnknown* const* timeInfoHolder, double sampleInterval, DWORD flags) override;
  HRESULT SetPosition(LONG tick) override;
  HRESULT ReleaseSources() override;
  HRESULT GetOutputFlags(DWORD inputFlags, DWORD* flags) override;
  HRESULT GetTiming(double* sampleInterval, IUnknown** timeInfo) override;
  HRESULT GetTimeBase(CalcTimeBase* timeBase) override;
  // IEnumFloatEx
  HRESULT Skip(LONG count, LONG* skipped) override;
  HRESULT GetPosition(LONG* tick) override;
  HRESULT IsFilling(SHORT* filling) override;
  HRESULT Next(LONG count, float* buffer, LONG* delivered) override;

 protected:
  // Turns input_ (the samples of one interval) into output_. The base copies it.
  virtual void ComputeInterval();
  CalcEnumBase2* CopySelf() const override { return new InterEventDataEnumBase(*this); }
  // The classic-locale reader over the settings text, for derived classes.
  std::istringstream& SettingsReader() { return settingsReader_; }

  std::vector<float> input_;
  std::vector<float> output_;
  double sampleInterval_ = 0.0;
  std::int32_t intervalStart_ = -1;
  std::int32_t intervalEnd_ = -1;

 private:
  enum class CursorKind { kNone = 0, kEvents = 1, kObjects = 2 };
  // The event cursor over source 1.
  struct ObjectCursor {
    IEnumObjectEvent* source = nullptr;
    ObjectEventRecord records[8] = {};
    LONG count = 0;
    LONG index = 0;
    HRESULT lastResult = S_OK;
    LONG nextTick = 0;
    LONG limit = 0x7FFFFFFF;
    void ReleaseRecords();
    bool ReadBlock();
  };

  void OpenCursor(IUnknown* source);
  void CloseCursor();
  bool CursorHasEvent() const;
  LONG CursorTick() const;
  void CursorAdvance();
  void CursorStart(LONG tick);
  HRESULT CursorTimeBase(CalcTimeBase* tb) const;
  LONG TickSourcePosition() const;
  HRESULT DoNext(LONG count, float* buffer, LONG* delivered);

  std::int32_t outputPosition_ = -1;
  CursorKind kind_ = CursorKind::kNone;
  QorEvent::ConstEventIterBase events_;
  ObjectCursor objects_;
  IEnumFloatEx* tickSource_ = nullptr;
  std::int32_t started_ = 0;  // 0 not started, 3 started
  std::int32_t state_ = 0;    // 0 seeking, 1 open, 2 reading, 3 delivering
  IUnknown* timeInfo_ = nullptr;
  std::int32_t readCount_ = 0;
  std::size_t deliveryCursor_ = 0;
  Qor::String settings_;
  std::istringstream settingsReader_;
  float fill_;
};

}  // namespace InterEventEnums
