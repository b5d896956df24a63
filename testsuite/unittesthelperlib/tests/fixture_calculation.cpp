/*
 * Implements a calculation that yields one event per kPeriod ticks and can be told to break a
 * single enumerator rule. ClassObject describes the calculation and creates each Enumerator, which
 * takes its fault from SetSettingsText, its sampled source from SetSources and its position from
 * SetPosition, then answers Next and Find. Both of these first call Pull to learn how far the
 * source has grown and then take their ticks from TicksFrom, where some faults act; Answer bends
 * what Next reports. Requests go into one process-wide log.
 */
#include "testsuite/unittesthelperlib/tests/fixture_calculation.h"

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>

#include "foundation/qor_string.h"
#include "hostclient/kiv_guids.h"
#include "platform/com/bstr.h"

namespace Fixture {
namespace {

// Counted by reference and destroyed by its last Release, since the destructor is private. It has
// two COM faces, so QueryInterface must cast to the one asked for before storing the pointer.
class Enumerator final : public ICalcEnum, public IEnumEventEx {
 public:
  explicit Enumerator(ICalcEnumClass2* cls) : cls_(cls) {}

  // IUnknown (both faces)
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_ICalcEnum)
      *out = static_cast<ICalcEnum*>(this);
    else if (iid == IID_IEnumEventEx)
      *out = static_cast<IEnumEventEx*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  // ICalcEnum
  HRESULT GetTypeId(LONG* id) override {
    *id = 0;
    return S_OK;
  }
  HRESULT GetClass(ICalcEnumClass2** cls) override {
    *cls = cls_;
    return S_OK;
  }
  HRESULT SetSettingsText(const Qor::String* text, DWORD* flags) override {
    if (text != nullptr) {
      // The text is split at blanks into a name, an ignored integer, the fault and its number:
      // "StdFixture 0 9 16999" sets fault_ 9 and arg_ 16999. Missing fields stay 0, which is
      // kNone.
      std::istringstream in(text->ToUtf8());
      std::string name;
      int zero = 0;
      double fault = 0, arg = 0;
      in >> name >> zero >> fault >> arg;
      fault_ = static_cast<int>(fault);
      arg_ = static_cast<int>(arg);
    }
    if (flags != nullptr) *flags = kCalcKindEvents;
    return S_OK;
  }
  HRESULT GetSettingsText(Qor::String* text) override {
    *text = u"StdFixture";
    return S_OK;
  }
  HRESULT Clone(IUnknown*, IUnknown** result) override {
    *result = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SetSources(LONG, LONG count, IUnknown* const* sources, IUnknown* const*, double,
                     DWORD flags) override {
    // The old source goes first: QueryInterface below overwrites source_, and a refused call must
    // leave no source behind.
    ReleaseSources();
    if (count != 1 || sources[0] == nullptr) return E_INVALIDARG;
    sources[0]->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&source_));
    if (source_ == nullptr) return E_NOINTERFACE;
    online_ = (flags & 0x80000000u) != 0;
    written_ = 0;
    filling_ = true;
    return S_OK;
  }
  HRESULT SetPosition(LONG tick) override {
    FixtureLog().positions.push_back(tick);
    // With kPositionOneShort and arg 16999, a request for 16999 stores 16998 and other ticks are
    // kept as asked.
    position_ = (fault_ == kPositionOneShort && tick == arg_) ? tick - 1 : tick;
    // A position of 0 does not arm the skip, so a reading from the start still gives the full list
    // of events.
    skipNext_ = fault_ == kSkipAfterJump && tick > 0;
    repeats_ = 0;
    return S_OK;
  }
  HRESULT ReleaseSources() override {
    if (source_ != nullptr) source_->Release();
    source_ = nullptr;
    return S_OK;
  }
  HRESULT GetOutputFlags(DWORD, DWORD* flags) override {
    *flags = kCalcKindEvents;
    return S_OK;
  }
  HRESULT Reserved1() override { return S_OK; }
  HRESULT Reserved2() override { return S_OK; }
  HRESULT GetTiming(double* interval, IUnknown** info) override {
    *interval = 0.001;
    if (info) *info = nullptr;
    return S_OK;
  }
  HRESULT GetBlockHint(LONG* hint) override {
    *hint = 0;
    return S_OK;
  }
  HRESULT GetKind(DWORD* kind) override {
    *kind = 0x801B0002u;
    return S_OK;
  }
  HRESULT GetTimeBase(CalcTimeBase* tb) override {
    *tb = CalcTimeBase{};
    return S_OK;
  }

  // IEnumEventEx
  HRESULT Next(LONG bytes, LONG endTick, void* buffer, LONG* count, LONG* nextTick) override {
    FixtureLog().endTicks.push_back(endTick);
    Pull();
    *count = 0;
    const LONG capacity = bytes / static_cast<LONG>(sizeof(QorEventBase));
    const LONG limit = std::min(endTick, written_);
    auto* events = static_cast<QorEventBase*>(buffer);
    std::vector<LONG> ticks = TicksFrom(position_, limit);
    std::size_t i = 0;
    for (; i < ticks.size() && *count < capacity; ++i) {
      events[*count] = QorEventBase{ticks[i], 0.0f, static_cast<double>(ticks[i])};
      ++*count;
    }
    if (i < ticks.size()) {  // the buffer is full: stop at the next event
      // The first event left over becomes the position, so the next call begins with it. With room
      // for 5 and events at 1000 to 6000, five are returned and position_ is 6000.
      position_ = ticks[i];
      *nextTick = position_;
      return Answer(S_OK, nextTick, endTick);
    }
    position_ = std::max(position_, limit);
    // The end is reported only for a finished record read up to its last tick; while the source is
    // filling, more events may follow.
    const bool recordEnd = !filling_ && limit == written_;
    if (!recordEnd) {
      *nextTick = limit;
      return Answer(S_OK, nextTick, endTick);
    }
    // With arg 3, three calls answer S_OK and the record's length, and the fourth reports the end.
    if (fault_ == kRepeatRecordEnd && repeats_ < arg_) {
      ++repeats_;
      *nextTick = written_;
      return S_OK;
    }
    *nextTick = kRecordEndOffset;
    return fault_ == kOkAtEnd ? S_OK : S_FALSE;
  }
  // Direction 0 looks forward for the first event at or after from, other values look back for the
  // last one strictly before it, both within [start, end). With events each 1000 ticks, from 1500
  // gives 2000 forward and 1000 back. A miss returns S_FALSE and leaves the position on the
  // range's far edge, end or start.
  HRESULT Find(LONG direction, LONG from, LONG start, LONG end) override {
    Pull();
    const std::vector<LONG> all = TicksFrom(0, written_);
    if (direction == 0) {
      auto it = std::lower_bound(all.begin(), all.end(), std::max(from, start));
      if (fault_ == kWrongForwardFind && it != all.end() && it + 1 != all.end()) ++it;
      if (it != all.end() && *it < end) {
        position_ = *it;
        return S_OK;
      }
      position_ = end;
      return S_FALSE;
    }
    auto it = std::lower_bound(all.begin(), all.end(), from);
    if (it != all.begin() && *(it - 1) >= start && *(it - 1) < end) {
      position_ = *(it - 1);
      return S_OK;
    }
    position_ = start;
    return S_FALSE;
  }
  HRESULT GetPosition(LONG* tick) override {
    *tick = position_;
    return S_OK;
  }
  HRESULT Unsupported1(LONG* v) override {
    *v = 0;
    return E_NOTIMPL;
  }
  HRESULT Clone(IEnumEventEx** copy) override {
    *copy = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetEventSize(LONG* bytes) override {
    *bytes = sizeof(QorEventBase);
    return S_OK;
  }
  HRESULT GetEventTypeId(LONG* id) override {
    *id = 0;
    return S_OK;
  }
  HRESULT Unsupported2(LONG* v) override {
    *v = 0;
    return E_NOTIMPL;
  }

 private:
  ~Enumerator() { ReleaseSources(); }

  // Reads the source to learn how far the record has been written and whether it is complete.
  void Pull() {
    if (source_ == nullptr) return;
    float samples[4096];
    // The samples are thrown away; only their number counts. A block short of 4096 means nothing
    // more is available now: 20000 ticks arrive as four full blocks and one of 3616.
    for (;;) {
      LONG delivered = 0;
      source_->Next(4096, samples, &delivered);
      written_ += delivered;
      if (delivered < 4096) break;
    }
    SHORT filling = 0;
    source_->IsFilling(&filling);
    filling_ = filling != 0;
  }

  // The event ticks in [from, limit), as the fault shapes them.
  std::vector<LONG> TicksFrom(LONG from, LONG limit) {
    std::vector<LONG> ticks;
    if (fault_ == kNoEvents) return ticks;
    // The extra tick 500 goes in ahead of the multiples of 1000, which keeps the list sorted as
    // lower_bound in Find needs.
    if (fault_ == kExtraOnline && online_ && from <= kPeriod / 2 && kPeriod / 2 < limit)
      ticks.push_back(kPeriod / 2);
    // Rounds up to a multiple of kPeriod: from 1000 starts at 1000 and 1001 at 2000. Raising from
    // to at least 1 keeps tick 0 free of events.
    for (LONG t = ((std::max<LONG>(from, 1) + kPeriod - 1) / kPeriod) * kPeriod; t < limit;
         t += kPeriod)
      ticks.push_back(t);
    // The first event after a jump is skipped only when another follows it: skipping the last
    // one would fail the routine on "no event" instead of on the bounce it is meant to show.
    if (skipNext_ && ticks.size() > 1) {
      // One event is dropped per jump; with a single event in range the flag stays set for a later
      // call.
      ticks.erase(ticks.begin());
      skipNext_ = false;
    }
    return ticks;
  }

  // Applies the faults that bend the answers of a call that did not reach the record end.
  HRESULT Answer(HRESULT hr, LONG* nextTick, LONG endTick) {
    if (fault_ == kBeyondEndTick && endTick != kRecordEndOffset) *nextTick = endTick + 1;
    if (online_ && fault_ == kFalseWithoutEnd) return S_FALSE;
    if (online_ && fault_ == kBeyondWritten) *nextTick = written_ + 500;
    return hr;
  }

  // Starts at 1 for the creator, so CreateEnum and CreateInstance hand the object over without
  // AddRef.
  std::atomic<ULONG> refs_{1};
  ICalcEnumClass2* cls_;
  IEnumFloatEx* source_ = nullptr;
  int fault_ = kNone;
  int arg_ = 0;
  bool online_ = false;
  bool filling_ = true;
  bool skipNext_ = false;
  int repeats_ = 0;
  LONG written_ = 0;
  LONG position_ = 0;
};

constexpr GUID kFixtureCategory = {
    0x6A1C0F52, 0x33D7, 0x4E0B, {0x91, 0x2E, 0x5F, 0x49, 0x58, 0x54, 0x55, 0x52}};

class ClassObject final : public ICalcEnumClass2, public ICalcNumericParamsFuncClass {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_ICalcEnumClass2 || iid == IID_IKivClassObject)
      *out = static_cast<ICalcEnumClass2*>(this);
    else if (iid == IID_ICalcNumericParamsFuncClass)
      *out = static_cast<ICalcNumericParamsFuncClass*>(this);
    else
      return E_NOINTERFACE;
    return S_OK;
  }
  // The object is a static, so the counts are constants and no reference keeps it alive or ends
  // it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeId(LONG* id) override {
    *id = 0x7F000001;
    return S_OK;
  }
  HRESULT GetCategory(const GUID** category) override {
    *category = &kFixtureCategory;
    return S_OK;
  }
  HRESULT GetName(BSTR* name) override {
    // The caller's old string is freed, so *name must hold null or a valid BSTR on entry.
    SysFreeString(*name);
    *name = SysAllocString(u"StdFixture");
    return S_OK;
  }
  HRESULT IsCategory(const GUID* category) override {
    return category != nullptr && *category == kFixtureCategory ? S_OK : S_FALSE;
  }
  HRESULT GetName(Qor::String* name) override {
    *name = u"StdFixture";
    return S_OK;
  }
  HRESULT GetDescription(Qor::String* text) override {
    *text = u"A test enumerator";
    return S_OK;
  }
  HRESULT GetClassInteger(LONG* value) override {
    *value = 0;
    return S_OK;
  }
  HRESULT GetHostValue(LONG* value) override {
    *value = 0;
    return E_NOTIMPL;
  }
  HRESULT CreateEnum(void*, ICalcEnum** result) override {
    *result = new Enumerator(this);
    return S_OK;
  }
  HRESULT CreateInstance(IUnknown* outer, void*, IUnknown** result) override {
    *result = nullptr;
    if (outer != nullptr) return E_NOTIMPL;
    *result = static_cast<ICalcEnum*>(new Enumerator(this));
    return S_OK;
  }
  HRESULT GetAliasCount(LONG* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetAlias(LONG, Qor::String*) override { return E_INVALIDARG; }
  HRESULT GetInfo(Qor::String* name, LONG* typeId, LONG* paramCount, LONG* sourceCount,
                  DWORD* classFlags, DWORD* outputKind) override {
    if (name) *name = u"StdFixture";
    if (typeId) *typeId = 0x7F000001;
    if (paramCount) *paramCount = 2;
    if (sourceCount) *sourceCount = 1;
    if (classFlags) *classFlags = 0;
    if (outputKind) *outputKind = kCalcKindEvents;
    return S_OK;
  }
  HRESULT GetParamInfo(LONG index, double* upper, double* lower, DWORD* kind,
                       Qor::String* name) override {
    if (index < 0 || index > 1) return E_INVALIDARG;
    // 1e9 fits an int, so a value within these bounds survives the cast in SetSettingsText.
    if (upper) *upper = 1e9;
    if (lower) *lower = 0;
    if (kind) *kind = 0;
    if (name) *name = index == 0 ? u"fault" : u"arg";
    return S_OK;
  }
  HRESULT CheckSourceKind(LONG position, DWORD kind) override {
    if (position != 0) return E_INVALIDARG;
    return (kind & kCalcKindSampled) != 0 ? S_OK : S_FALSE;
  }
};

}  // namespace

Log& FixtureLog() {
  static Log log;
  return log;
}

ICalcEnumClass2* FixtureClass() {
  static ClassObject object;
  return &object;
}

}  // namespace Fixture
