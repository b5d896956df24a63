// Tests of the buffered event iterator.
#include "hostclient/event_iter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Events at ticks 0, 10, 20, ... with value = tick; counts its reads.
class Ticks final : public IEnumEventEx {
 public:
  // The creator holds the first reference, as refs_ starts at 1, and the last Release deletes the
  // object, so it must be made with new.
  explicit Ticks(int count) : count_(count) {}
  int reads = 0;
  std::vector<LONG> readSizes;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IEnumEventEx || riid == IID_IUnknown ? static_cast<IEnumEventEx*>(this)
                                                            : nullptr;
    if (*ppv) AddRef();
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  // Copies events from index_ on until the buffer is full, the source runs out or the next tick
  // reaches endTick, which is exclusive. S_FALSE marks the end of the source and can come with
  // events: the last 4 of 20 arrive with it. A stop at endTick with events left gives S_OK.
  HRESULT Next(LONG bytes, LONG endTick, void* buffer, LONG* n, LONG* next) override {
    ++reads;
    auto* out = static_cast<QorEventBase*>(buffer);
    *n = 0;
    while (*n < bytes / 16 && index_ < count_ && index_ * 10 < endTick) {
      out[(*n)++] = QorEventBase{index_ * 10, 0, static_cast<double>(index_ * 10)};
      ++index_;
    }
    readSizes.push_back(*n);
    *next = index_ < count_ ? index_ * 10 : kRecordEndOffset;
    return *next == kRecordEndOffset ? S_FALSE : S_OK;
  }
  // Rounds a start between two events up to the later one: 45 gives (45 + 9) / 10 = 5, so tick 50,
  // while 40 stays at tick 40.
  HRESULT Find(LONG, LONG from, LONG, LONG) override {
    index_ = (from + 9) / 10;
    return S_OK;
  }
  HRESULT GetPosition(LONG* p) override {
    *p = index_ < count_ ? index_ * 10 : kRecordEndOffset;
    return S_OK;
  }
  HRESULT Unsupported1(LONG*) override { return E_NOTIMPL; }
  // The clone goes on from the same index but has its own reference count and empty read records.
  HRESULT Clone(IEnumEventEx** c) override {
    auto* t = new Ticks(count_);
    t->index_ = index_;
    *c = t;
    return S_OK;
  }
  HRESULT GetEventSize(LONG* s) override {
    *s = 16;
    return S_OK;
  }
  HRESULT GetEventTypeId(LONG* id) override {
    *id = 0;
    return S_OK;
  }
  HRESULT Unsupported2(LONG*) override { return E_NOTIMPL; }
  HRESULT GetTimeBase(CalcTimeBase* tb) override {
    *tb = CalcTimeBase{};
    return S_OK;
  }

 private:
  int count_;
  int index_ = 0;
  std::atomic<ULONG> refs_{1};
};

// Collects ticks from the iterator's present event, not from the first one, so two steps
// beforehand leave 18 of 20.
std::vector<int> Walk(QorEvent::ConstEventIterBase& it) {
  std::vector<int> ticks;
  for (const void* e = it.Current(); e; e = it.Step() ? it.Peek() : nullptr) {
    ticks.push_back(static_cast<const QorEventBase*>(e)->tick);
  }
  return ticks;
}

TEST(ConstEventIterBase, TwentyEventsComeInReadsOfEightEightAndFour) {
  auto* src = new Ticks(20);
  QorEvent::ConstEventIterBase it(src);
  const std::vector<int> ticks = Walk(it);
  ASSERT_EQ(ticks.size(), 20u);
  EXPECT_EQ(ticks.back(), 190);
  // Only the first three reads are compared, as readSizes also logs reads that return nothing.
  EXPECT_EQ(std::vector<LONG>(src->readSizes.begin(), src->readSizes.begin() + 3),
            (std::vector<LONG>{8, 8, 4}));
  EXPECT_EQ(it.LastResult(), S_FALSE);
  src->Release();
}

TEST(ConstEventIterBase, StartRestartsTheSourceAndTheLimitBoundsReads) {
  auto* src = new Ticks(20);
  QorEvent::ConstEventIterBase it(src);
  // 45 rounds up to tick 50 and the limit shuts out tick 100, which leaves five events.
  EXPECT_EQ(it.Start(0, 45, 0, kRecordEndOffset, 100), S_OK);
  EXPECT_EQ(Walk(it), (std::vector<int>{50, 60, 70, 80, 90}));
  src->Release();
}

TEST(ConstEventIterBase, CopyClonesTheSourceAndKeepsTheCursor) {
  auto* src = new Ticks(20);
  QorEvent::ConstEventIterBase it(src);
  it.Current();
  it.Step();
  it.Step();
  QorEvent::ConstEventIterBase copy(it);
  // Separate sources let the copy be walked to its end without moving the original.
  EXPECT_NE(copy.Source(), it.Source());
  EXPECT_EQ(static_cast<const QorEventBase*>(copy.Peek())->tick, 20);
  EXPECT_EQ(Walk(copy).size(), 18u);
  EXPECT_EQ(Walk(it).size(), 18u);  // the original is unaffected
  src->Release();
}

TEST(ConstEventIterBase, SeekToRestartsTheSourceWhenThePositionDiffers) {
  auto* src = new Ticks(20);
  QorEvent::ConstEventIterBase it(src);
  it.Current();
  // No event lies at 101, so the source goes to index 11, tick 110.
  EXPECT_EQ(it.SeekTo(101), S_OK);
  EXPECT_EQ(it.Position(), 110u);
  EXPECT_EQ(static_cast<const QorEventBase*>(it.Current())->tick, 110);
  src->Release();
}

}  // namespace
