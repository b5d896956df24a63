// inter_event_enum.cpp — sources, positioning and the interval machine of the inter-event base.
#include "analysis/inter_event_enum.h"

#include <algorithm>
#include <bit>
#include <locale>

#include "analysis/calc_guard.h"
#include "analysis/data_position.h"
#include "platform/base/utf.h"

namespace InterEventEnums {

// Turns a stream of samples and a stream of events into one float per tick, by way of a state loop
// in DoNext that fills up to the first event, finds where an interval ends, gathers its samples,
// then hands out what ComputeInterval made of them. SetSources must succeed before values can be
// read, and SetPosition or Skip moves the starting tick. The Cursor methods hide which of two
// event interfaces is in use, so the loop sees only a current event, its tick and a step forward.
// The loop's state lives in members, so an interval cut short in one Next call is resumed in the
// next.
float FillValue() { return std::bit_cast<float>(0x7F886000u); }

// ---- object-event cursor ---------------------------------------------------------------------

void InterEventDataEnumBase::ObjectCursor::ReleaseRecords() {
  // Each buffered record owns a reference to its object. Clearing the pointer after the release
  // keeps a later call from releasing it twice.
  for (LONG i = 0; i < count; ++i) {
    if (records[i].object) records[i].object->Release();
    records[i].object = nullptr;
  }
  count = 0;
  index = 0;
}

bool InterEventDataEnumBase::ObjectCursor::ReadBlock() {
  ReleaseRecords();
  if (!source) return false;
  LONG n = 0;
  // The result is kept because DoNext later reads S_FALSE here as the end of the event source. The
  // count is clamped to the 8 records the array holds, so loops over it stay within bounds.
  lastResult = source->Next(8, limit, records, &n, &nextTick);
  count = std::clamp<LONG>(n, 0, 8);
  index = 0;
  return count > 0;
}

// ---- construction ----------------------------------------------------------------------------

InterEventDataEnumBase::InterEventDataEnumBase(ICalcEnumClass2* classObject, void* context)
    : CalcEnumBase2(classObject, context), fill_(FillValue()) {
  settingsReader_.imbue(std::locale::classic());
}

InterEventDataEnumBase::InterEventDataEnumBase(const InterEventDataEnumBase& other)
    : CalcEnumBase2(other),
      input_(other.input_),
      output_(other.output_),
      sampleInterval_(other.sampleInterval_),
      intervalStart_(other.intervalStart_),
      intervalEnd_(other.intervalEnd_),
      outputPosition_(other.outputPosition_),
      kind_(other.kind_),
      events_(other.events_),
      tickSource_(other.tickSource_),
      started_(other.started_),
      state_(other.state_),
      timeInfo_(other.timeInfo_),
      readCount_(other.readCount_),
      deliveryCursor_(other.deliveryCursor_),
      settings_(other.settings_),
      fill_(other.fill_) {
  // A stream cannot be copied, so the reader is rebuilt from the text and starts again at its
  // beginning, with the classic locale set anew so that numbers parse with a decimal point.
  settingsReader_.imbue(std::locale::classic());
  settingsReader_.str(other.settingsReader_.str());
  // The initialiser list copied bare pointers. The destructor of each copy releases them, so each
  // copy needs its own reference.
  if (tickSource_) tickSource_->AddRef();
  if (timeInfo_) timeInfo_->AddRef();
  if (other.objects_.source) {
    IEnumObjectEvent* clone = nullptr;
    other.objects_.source->Clone(&clone);
    objects_.source = clone;
    objects_.count = other.objects_.count;
    objects_.index = other.objects_.index;
    objects_.lastResult = other.objects_.lastResult;
    objects_.nextTick = other.objects_.nextTick;
    objects_.limit = other.objects_.limit;
    // Records already buffered were read from the source before it was cloned, so the clone would
    // not return them again. They are copied, each with its own reference to its object.
    for (LONG i = 0; i < objects_.count; ++i) {
      objects_.records[i] = other.objects_.records[i];
      if (objects_.records[i].object) objects_.records[i].object->AddRef();
    }
  }
}

InterEventDataEnumBase::~InterEventDataEnumBase() {
  CloseCursor();
  if (tickSource_) tickSource_->Release();
  if (timeInfo_) timeInfo_->Release();
}

// ---- event cursor ----------------------------------------------------------------------------

void InterEventDataEnumBase::CloseCursor() {
  // kind_ keeps its value here, so the cursor methods must cope with an object cursor whose source
  // is null.
  events_.SetSource(nullptr);
  objects_.ReleaseRecords();
  if (objects_.source) objects_.source->Release();
  objects_.source = nullptr;
}

void InterEventDataEnumBase::OpenCursor(IUnknown* source) {
  IEnumEventEx* events = nullptr;
  if (source &&
      SUCCEEDED(source->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&events))) &&
      events) {
    objects_.ReleaseRecords();
    if (objects_.source) objects_.source->Release();
    objects_.source = nullptr;
    events_.SetSource(events);  // resets: limit unset, empty buffer, sized for the event size
    events->Release();
    kind_ = CursorKind::kEvents;
    return;
  }
  // The object-event interface is only tried when the first one is absent. kind_ becomes kObjects
  // even if this query fails too, leaving a null source, which is why SetSources tests the source
  // pointer and not just the kind.
  events_.SetSource(nullptr);
  IEnumObjectEvent* objects = nullptr;
  if (source) source->QueryInterface(IID_IEnumObjectEvent, reinterpret_cast<void**>(&objects));
  objects_.ReleaseRecords();
  if (objects_.source) objects_.source->Release();
  objects_.source = objects;
  objects_.limit = 0x7FFFFFFF;
  kind_ = CursorKind::kObjects;
}

bool InterEventDataEnumBase::CursorHasEvent() const {
  switch (kind_) {
    case CursorKind::kEvents:
      return events_.HasBufferedEvent();
    case CursorKind::kObjects:
      return objects_.index < objects_.count;
    default:
      return false;
  }
}

// With no object record buffered, this is the tick the source reported as its next position.
// DoNext delivers fill values up to it while it seeks the first event.
LONG InterEventDataEnumBase::CursorTick() const {
  switch (kind_) {
    case CursorKind::kEvents:
      return events_.CurrentTick();
    case CursorKind::kObjects:
      return objects_.index < objects_.count ? objects_.records[objects_.index].tick
                                             : objects_.nextTick;
    default:
      return 0x7FFFFFFF;
  }
}

void InterEventDataEnumBase::CursorAdvance() {
  if (kind_ == CursorKind::kEvents) {
    events_.Step();
  } else if (kind_ == CursorKind::kObjects) {
    // The next block is read as soon as the last record is used up, for example when index goes
    // from 7 to 8 of 8, so that CursorHasEvent is right straight after a step.
    if (++objects_.index >= objects_.count) objects_.ReadBlock();
  }
}

void InterEventDataEnumBase::CursorStart(LONG tick) {
  if (kind_ == CursorKind::kEvents) {
    events_.Start(1, tick, 0, 0x7FFFFFFF, 0x7FFFFFFF);
  } else if (kind_ == CursorKind::kObjects && objects_.source) {
    objects_.limit = 0x7FFFFFFF;
    objects_.source->Find(1, tick, 0, 0x7FFFFFFF);
    // Gives CursorTick a value from the new position before the block is read, and ReadBlock then
    // drops the records of the old position.
    objects_.source->GetPosition(&objects_.nextTick);
    objects_.ReadBlock();
  }
}

HRESULT InterEventDataEnumBase::CursorTimeBase(CalcTimeBase* tb) const {
  *tb = CalcTimeBase{};
  // A cursor kind that has been chosen reports S_OK even with a null source, and the time base
  // then keeps its default value. S_FALSE means that no source was ever opened.
  if (kind_ == CursorKind::kEvents) {
    if (events_.Source()) events_.Source()->GetTimeBase(tb);
    return S_OK;
  }
  if (kind_ == CursorKind::kObjects) {
    if (objects_.source) objects_.source->GetTimeBase(tb);
    return S_OK;
  }
  return S_FALSE;
}

LONG InterEventDataEnumBase::TickSourcePosition() const {
  LONG p = 0;
  if (tickSource_) tickSource_->GetPosition(&p);
  return p;
}

// ---- ICalcEnum -------------------------------------------------------------------------------

HRESULT InterEventDataEnumBase::SetSettingsText(const Qor::String* text, DWORD* flags) {
  return CalcEnums::CalcGuard([&] {
    settings_ = text ? *text : Qor::String();
    // Replacing the text does not reset the stream's end or failure bits. Without clear(), a
    // reader that had consumed the earlier text would fail on the new one.
    settingsReader_.clear();
    settingsReader_.str(Utf16ToUtf8(settings_.View()));
    if (flags) *flags = 0x20000000;
    return S_OK;
  });
}

HRESULT InterEventDataEnumBase::GetSettingsText(Qor::String* text) {
  if (!text) return E_POINTER;
  *text = settings_;
  return S_OK;
}

HRESULT InterEventDataEnumBase::SetSources(LONG, LONG count, IUnknown* const* sources,
                                           IUnknown* const* timeInfoHolder, double sampleInterval,
                                           DWORD) {
  return CalcEnums::CalcGuard([&] {
    if (count != 2 || !sources) return E_FAIL;
    OpenCursor(sources[1]);
    IEnumFloatEx* ticks = nullptr;
    // The new interface is obtained before the old one is released, so passing the same object
    // again cannot destroy it in between. The time-info object below follows the same order.
    if (sources[0]) sources[0]->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&ticks));
    if (tickSource_) tickSource_->Release();
    tickSource_ = ticks;
    outputPosition_ = -1;
    started_ = 0;
    IUnknown* info = timeInfoHolder ? *timeInfoHolder : nullptr;
    if (info) info->AddRef();
    if (timeInfo_) timeInfo_->Release();
    timeInfo_ = info;
    sampleInterval_ = sampleInterval;
    const bool hasEventSource =
        kind_ == CursorKind::kEvents ? events_.Source() != nullptr : objects_.source != nullptr;
    // The members are already replaced at this point, so a failure leaves the new sources in place
    // and not the former ones.
    if (!hasEventSource || !tickSource_) return E_FAIL;
    CalcTimeBase eventBase, tickBase;
    CursorTimeBase(&eventBase);
    tickSource_->GetTimeBase(&tickBase);
    // Both terms must match exactly, with no reduction of the fraction: 1/1000 against 2/2000 is
    // refused with E_INVALIDARG.
    return eventBase.numerator == tickBase.numerator &&
                   eventBase.denominator == tickBase.denominator
               ? S_OK
               : E_INVALIDARG;
  });
}

HRESULT InterEventDataEnumBase::SetPosition(LONG tick) {
  return CalcEnums::CalcGuard([&]() -> HRESULT {
    outputPosition_ = tick;
    if (kind_ == CursorKind::kEvents) {
      const HRESULT hr = events_.SeekTo(tick);
      if (FAILED(hr)) return hr;
    } else if (kind_ == CursorKind::kObjects) {
      // Buffered records belong to the old position. A source that is itself a calculation is
      // positioned through ICalcEnum, and any other is searched with Find unless it already stands
      // at the tick.
      objects_.ReleaseRecords();
      if (IEnumObjectEvent* src = objects_.source) {
        ICalcEnum* calc = nullptr;
        if (SUCCEEDED(src->QueryInterface(IID_ICalcEnum, reinterpret_cast<void**>(&calc))) &&
            calc) {
          const HRESULT hr = calc->SetPosition(tick);
          calc->Release();
          if (FAILED(hr)) return hr;
        } else {
          LONG p = 0;
          src->GetPosition(&p);
          if (p != tick) src->Find(0, tick, tick, Cardyx::TickAfter(tick));
        }
      }
    }
    if (!tickSource_) return E_FAIL;
    ICalcEnum* calc = nullptr;
    if (SUCCEEDED(tickSource_->QueryInterface(IID_ICalcEnum, reinterpret_cast<void**>(&calc))) &&
        calc) {
      const HRESULT hr = calc->SetPosition(tick);
      calc->Release();
      return hr;
    }
    // A plain tick source can only be moved relative to where it stands: from 480 to 500 it skips
    // 20, from 480 to 460 it skips -20.
    const LONG p = TickSourcePosition();
    if (p == tick) return S_OK;
    LONG skipped = 0;
    return tickSource_->Skip(tick - p, &skipped);
  });
}

HRESULT InterEventDataEnumBase::ReleaseSources() {
  CloseCursor();
  // Clearing the pointer makes Next, Skip and SetPosition answer E_FAIL until SetSources is called
  // again. The time-info object is kept for GetTiming.
  if (tickSource_) tickSource_->Release();
  tickSource_ = nullptr;
  return S_OK;
}

HRESULT InterEventDataEnumBase::GetOutputFlags(DWORD inputFlags, DWORD* flags) {
  if (!flags) return E_POINTER;
  // Up to 0x3FFFFFFF, two bits of the input are added to what *flags already holds, so the caller
  // must set it beforehand. Larger inputs overwrite it.
  if (inputFlags > 0x3FFFFFFFu) {
    *flags = 0x40000000u;
  } else {
    *flags |= inputFlags & 0x30000000u;
  }
  return S_OK;
}

HRESULT InterEventDataEnumBase::GetTiming(double* sampleInterval, IUnknown** timeInfo) {
  if (sampleInterval) *sampleInterval = sampleInterval_;
  if (timeInfo) {
    *timeInfo = timeInfo_;
    // The caller receives its own reference and must release it.
    if (timeInfo_) timeInfo_->AddRef();
  }
  return S_OK;
}

HRESULT InterEventDataEnumBase::GetTimeBase(CalcTimeBase* timeBase) {
  if (!timeBase) return E_POINTER;
  return CursorTimeBase(timeBase);
}

// ---- IEnumFloatEx ----------------------------------------------------------------------------

HRESULT InterEventDataEnumBase::Skip(LONG count, LONG* skipped) {
  if (skipped) *skipped = 0;
  started_ = 0;
  if (!tickSource_) return E_FAIL;
  const HRESULT hr = tickSource_->Skip(count, skipped);
  // Read back from the source instead of adding count, because the source may have moved by less
  // than was asked.
  outputPosition_ = TickSourcePosition();
  return hr;
}

HRESULT InterEventDataEnumBase::GetPosition(LONG* tick) {
  if (!tick) return E_POINTER;
  *tick = outputPosition_;
  return S_OK;
}

HRESULT InterEventDataEnumBase::IsFilling(SHORT* filling) {
  if (!filling) return E_POINTER;
  // In state 3 finished results are waiting, whatever the tick source says about itself.
  if (state_ == 3) {
    *filling = -1;
    return S_OK;
  }
  *filling = 0;
  return tickSource_ ? tickSource_->IsFilling(filling) : S_OK;
}

HRESULT InterEventDataEnumBase::Next(LONG count, float* buffer, LONG* delivered) {
  if (delivered) *delivered = 0;
  return CalcEnums::CalcGuard([&] { return DoNext(count, buffer, delivered); });
}

// An override must leave output_ as long as input_. DoNext delivers output_.size() values for the
// interval, so another length would shift every later result against its tick.
void InterEventDataEnumBase::ComputeInterval() { output_ = input_; }

HRESULT InterEventDataEnumBase::DoNext(LONG count, float* buffer, LONG* delivered) {
  if (!tickSource_) return E_FAIL;
  LONG n = 0;
  HRESULT last = S_OK;
  if (started_ == 0) {
    intervalStart_ = intervalEnd_ = -1;
    readCount_ = 0;
    const LONG p = TickSourcePosition();
    // A position set through SetPosition is kept. Only a negative one, meaning not set, is taken
    // from the tick source.
    if (outputPosition_ < 0) outputPosition_ = p;
    CursorStart(p);
    started_ = 3;
    state_ = 0;
  }
  if (kind_ == CursorKind::kEvents) {
    // Done on every call, so events that arrived since the last call are picked up when the buffer
    // has run dry.
    events_.SetTickLimit(0x7FFFFFFF);
    if (!events_.HasBufferedEvent()) events_.ReadBlock();
  } else if (kind_ == CursorKind::kObjects) {
    objects_.limit = 0x7FFFFFFF;
    if (objects_.index >= objects_.count) objects_.ReadBlock();
  }

  bool stop = false;
  while (n < count && !stop) {
    switch (state_) {
      case 0: {
        const LONG e = CursorTick();
        const LONG q = TickSourcePosition();
        if (q < e) {
          const LONG want = std::min<LONG>(e - q, count - n);
          LONG got = 0;
          // The samples are read only to move the source on, then overwritten with the fill value.
          // With the event at 100, the source at 90 and 64 values wanted, 10 are read.
          last = tickSource_->Next(want, buffer + n, &got);
          std::fill(buffer + n, buffer + n + got, fill_);
          n += got;
          if (got < want) stop = true;
        } else if (CursorHasEvent()) {
          intervalStart_ = e;
          LONG skipped = 0;
          // The source stands at or beyond the event here, so the skip is zero or backwards: from
          // 130 to an event at 100 it is -30, which brings in the interval's earlier samples.
          last = tickSource_->Skip(intervalStart_ - q, &skipped);
          CursorAdvance();
          state_ = 1;
        } else {
          stop = true;
        }
        break;
      }
      case 1:
        if (!CursorHasEvent()) {
          stop = true;
          break;
        }
        // The cursor is already past the starting event, so this is the following one. Events at
        // 100 and 150 give 50 samples; two events on one tick give an empty interval that passes
        // through the later states without output.
        intervalEnd_ = CursorTick();
        input_.assign(static_cast<std::size_t>(std::max(0, intervalEnd_ - intervalStart_)), 0.0f);
        readCount_ = 0;
        state_ = 2;
        break;
      case 2: {
        const LONG size = static_cast<LONG>(input_.size());
        if (readCount_ < size) {
          LONG got = 0;
          // Reading continues behind what is already there: if 30 of 50 samples came in the last
          // call, this asks for the remaining 20.
          last = tickSource_->Next(size - readCount_, input_.data() + readCount_, &got);
          readCount_ += std::max<LONG>(0, got);
        }
        if (readCount_ < size) {
          stop = true;  // the rest of the interval has not arrived yet
          break;
        }
        ComputeInterval();
        state_ = 3;
        // Results for ticks before the output position are passed over. If output starts at 130 in
        // an interval from 100, delivery begins at index 30. The sum is 64-bit so that it cannot
        // overflow.
        const std::int64_t outputTick = static_cast<std::int64_t>(outputPosition_) + n;
        deliveryCursor_ =
            static_cast<std::size_t>(std::max<std::int64_t>(0, outputTick - intervalStart_));
        break;
      }
      case 3: {
        const std::size_t left =
            deliveryCursor_ < output_.size() ? output_.size() - deliveryCursor_ : 0;
        const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(count - n), left);
        std::copy_n(output_.begin() + static_cast<std::ptrdiff_t>(deliveryCursor_), k, buffer + n);
        n += static_cast<LONG>(k);
        deliveryCursor_ += k;
        if (deliveryCursor_ >= output_.size()) {
          readCount_ = 0;
          // The event that closed this interval opens the next one, and the cursor moves past it
          // so that state 1 finds the next end.
          intervalStart_ = intervalEnd_;
          state_ = 1;
          CursorAdvance();
        }
        break;
      }
      default:
        stop = true;
    }
  }
  const HRESULT cursorStatus =
      kind_ == CursorKind::kEvents ? events_.LastResult() : objects_.lastResult;
  // Only S_FALSE counts as the end. With any other status an open interval stays undelivered,
  // since its closing event may still come.
  if (n < count && !CursorHasEvent() && cursorStatus == S_FALSE && state_ <= 1) {
    // The event source has ended: the remaining ticks have no result.
    LONG got = 0;
    last = tickSource_->Next(count - n, buffer + n, &got);
    std::fill(buffer + n, buffer + n + got, fill_);
    n += got;
  }
  if (delivered) *delivered = n;
  outputPosition_ += n;
  // A short delivery returns the last tick-source result, which may itself be a success code, so
  // callers must look at the delivered count.
  return n == count ? S_OK : last;
}

}  // namespace InterEventEnums
