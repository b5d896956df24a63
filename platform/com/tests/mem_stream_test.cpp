// Tests of the memory streams, global memory handles, aggregation helpers and the init counters.
#include "platform/com/mem_stream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/co_init.h"
#include "platform/com/com_object.h"
#include "platform/com/hglobal.h"

namespace {

// The sizes follow from the seek: 3 bytes plus a move of 2 from the end gives position 5, and
// writing one byte there makes the size 6.
TEST(MemStreamTest, WritesReadsSeeksAndGrows) {
  ComPtr<IStream> s;
  s.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>("abc"), 3));
  ASSERT_TRUE(s);
  char buffer[8] = {};
  ULONG got = 0;
  // A short read still returns S_OK, so the byte count is what tells the caller that 3 of the 8
  // bytes arrived. The zeroed buffer supplies the terminator for the text comparison.
  EXPECT_EQ(s->Read(buffer, 8, &got), S_OK);
  EXPECT_EQ(got, 3u);
  EXPECT_STREQ(buffer, "abc");
  LARGE_INTEGER move;
  move.QuadPart = 2;
  s->Seek(move, STREAM_SEEK_END, nullptr);  // past the end: the gap reads as zeros
  ULONG put = 0;
  s->Write("Z", 1, &put);
  STATSTG stat;
  s->Stat(&stat, STATFLAG_NONAME);
  EXPECT_EQ(stat.cbSize.QuadPart, 6u);
  // The mask keeps the access mode and drops sharing bits such as STGM_SHARE_DENY_NONE (0x40).
  EXPECT_EQ(stat.grfMode & 3, STGM_READWRITE);
  move.QuadPart = 0;
  s->Seek(move, STREAM_SEEK_SET, nullptr);
  char all[6];
  s->Read(all, 6, &got);
  EXPECT_EQ(std::memcmp(all, "abc\0\0Z", 6), 0);
  move.QuadPart = -1;
  EXPECT_EQ(s->Seek(move, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
}

TEST(MemStreamTest, StreamOnHGlobalSharesTheBlockWithClones) {
  // The block starts with no bytes, so the write below has to grow it, and the handle must still
  // be the same afterwards.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
  IStream* raw = nullptr;
  // FALSE means the stream does not free the block on its last release. The test therefore still
  // owns it and frees it at the end.
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &raw), S_OK);
  ComPtr<IStream> s;
  s.Attach(raw);
  s->Write("hello", 5, nullptr);
  ComPtr<IStream> clone;
  ASSERT_EQ(s->Clone(clone.ReleaseAndGetAddressOf()), S_OK);
  LARGE_INTEGER zero{};
  // A clone has its own seek pointer, which starts where the original stood, here at 5 after the
  // write. Without this seek the read would find nothing.
  clone->Seek(zero, STREAM_SEEK_SET, nullptr);
  char text[6] = {};
  clone->Read(text, 5, nullptr);
  EXPECT_STREQ(text, "hello");
  HGLOBAL under = nullptr;
  EXPECT_EQ(GetHGlobalFromStream(s.Get(), &under), S_OK);
  EXPECT_EQ(under, block);
  // The block may be larger than the stream's data, so this is a lower bound.
  EXPECT_GE(GlobalSize(block), 5u);
  s.Reset();
  clone.Reset();
  EXPECT_EQ(std::memcmp(GlobalLock(block), "hello", 5), 0);  // not deleted on release
  GlobalUnlock(block);
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(HGlobalTest, UnknownHandlesAreRefused) {
  int local = 0;
  HGLOBAL fake = &local;
  EXPECT_EQ(GlobalLock(fake), nullptr);
  EXPECT_EQ(GlobalSize(fake), 0u);
  // GlobalFree returns null on success and the handle itself on failure.
  EXPECT_EQ(GlobalFree(fake), fake);
  HGLOBAL fixed = GlobalAlloc(GPTR, 4);
  EXPECT_EQ(GlobalLock(fixed), fixed);  // a fixed block's handle is its pointer
  // GPTR asks for zeroed memory, so the last of the 4 bytes must read 0.
  EXPECT_EQ(static_cast<unsigned char*>(fixed)[3], 0);
  EXPECT_EQ(GlobalFree(fixed), nullptr);
}

// An inner object that can be aggregated, with one interface of its own.
struct IValue : IUnknown {
  virtual int Value() = 0;
};
inline constexpr IID IID_IValue = {0x1234, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};

class Inner final : public ComAggregatable, public IValue {
 public:
  Inner(IUnknown* outer, int* destroyed) : ComAggregatable(outer), destroyed_(destroyed) {}
  ~Inner() override { ++*destroyed_; }
  CARDYX_DELEGATING_UNKNOWN
  int Value() override { return 42; }

 protected:
  // Answers just the interface this class adds; IUnknown is left to the base. No AddRef happens
  // here: the count of 2 in the aggregation test shows that the caller adds the reference.
  HRESULT QueryOwnInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IValue) return E_NOINTERFACE;
    *ppv = static_cast<IValue*>(this);
    return S_OK;
  }

 private:
  int* destroyed_;
};

// An outer object that exposes the inner object's IValue as its own.
class Outer final : public IUnknown {
 public:
  // Aggregation requires asking for IID_IUnknown. That returns the inner object's own unknown, the
  // one pointer whose Release counts on the inner object and not on this one.
  explicit Outer(int* destroyed) {
    ComAggregatable::Create<Inner>(this, IID_IUnknown, reinterpret_cast<void**>(&inner_),
                                   destroyed);
  }
  // Drops the one reference held on the inner object, which destroys it together with the outer
  // object.
  ~Outer() { inner_->Release(); }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner_->QueryInterface(riid, ppv);  // the inner object's non-delegating unknown
  }
  ULONG AddRef() override { return static_cast<ULONG>(refs.Increment()); }
  ULONG Release() override {
    // The count is kept in a local because the members are gone after the delete.
    const LONG n = refs.Decrement();
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  ComRefCount refs;

 private:
  IUnknown* inner_ = nullptr;
};

// The outer count runs 1 after new, 2 with value, 3 with identity, then back to 1 after the two
// releases. The last Release deletes the outer object, whose destructor releases the inner one, so
// destroyed becomes 1 just then.
TEST(AggregationTest, InnerInterfacesCountOnTheOuterObject) {
  int destroyed = 0;
  auto* outer = new Outer(&destroyed);
  IValue* value = nullptr;
  ASSERT_EQ(outer->QueryInterface(IID_IValue, reinterpret_cast<void**>(&value)), S_OK);
  EXPECT_EQ(value->Value(), 42);
  EXPECT_EQ(outer->refs.Value(), 2);  // the inner interface's AddRef reached the outer object
  IUnknown* identity = nullptr;
  value->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  EXPECT_EQ(identity, outer);  // the identity is the outer object's
  identity->Release();
  value->Release();
  EXPECT_EQ(destroyed, 0);
  outer->Release();
  EXPECT_EQ(destroyed, 1);
}

// Without an outer object the inner one is its own identity, and going from IValue to IUnknown and
// back must give the same pointer.
TEST(AggregationTest, StandaloneObjectAndRefusedAggregation) {
  int destroyed = 0;
  IValue* value = nullptr;
  ASSERT_EQ(ComAggregatable::Create<Inner>(nullptr, IID_IValue, reinterpret_cast<void**>(&value),
                                           &destroyed),
            S_OK);
  IUnknown* identity = nullptr;
  value->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  IValue* again = nullptr;
  identity->QueryInterface(IID_IValue, reinterpret_cast<void**>(&again));
  EXPECT_EQ(again, value);
  again->Release();
  identity->Release();
  value->Release();
  EXPECT_EQ(destroyed, 1);
  Outer* outer = nullptr;
  void* p = nullptr;
  int unused = 0;
  // The outer argument is merely a non-null address with no object behind it. The call must refuse
  // it because the requested id is not IID_IUnknown.
  EXPECT_EQ(
      ComAggregatable::Create<Inner>(reinterpret_cast<IUnknown*>(&outer), IID_IValue, &p, &unused),
      CLASS_E_NOAGGREGATION);
}

TEST(CoInitTest, CountsPairedCalls) {
  // Counts are relative to this value, since other code in the process may already have
  // initialised.
  const LONG before = CoInitializeCount();
  // The expected answer is taken before the call: the order in which a macro's two arguments are
  // evaluated is the compiler's choice.
  const HRESULT expected = OleInitializeCount() == 0 ? S_OK : S_FALSE;
  EXPECT_EQ(OleInitialize(nullptr), expected);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  // OleInitialize also counts as a CoInitialize, so the two calls add 2. For the same reason the
  // CoInitialize above finds COM already initialised and returns S_FALSE.
  EXPECT_EQ(CoInitializeCount(), before + 2);
  CoUninitialize();
  OleUninitialize();
  EXPECT_EQ(CoInitializeCount(), before);
}

}  // namespace
