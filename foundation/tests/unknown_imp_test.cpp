/*
 * Exercises reference counting and interface lookup through small classes built on the base
 * templates. Both starts at zero and is deleted by its last Release, Kept survives a count of
 * zero, and Plain answers 1 to AddRef and Release alike. The destructors of Both and Kept bump the
 * shared g_destroyed, so a test resets it before relying on it. The last test covers the count and
 * the lock of CComObjectRoot.
 */
#include "foundation/unknown_imp.h"

#include <gtest/gtest.h>

namespace {

constexpr IID IID_ITestA = {0x1A2B3C01, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr IID IID_ITestB = {0x1A2B3C02, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr IID IID_ITestOther = {0x1A2B3C03, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

struct ITestA : IUnknown {
  virtual int A() = 0;
};
struct ITestB : IUnknown {
  virtual int B() = 0;
};

int g_destroyed = 0;

class Both final : public SimpleUnknownImp2<Qor::Face<ITestA, IID_ITestA>,
                                            Qor::Face<ITestB, IID_ITestB>> {
 public:
  int A() override { return 1; }
  int B() override { return 2; }
  ~Both() override { ++g_destroyed; }
};

class Kept final : public SimpleUnknownImp1<Qor::Face<ITestA, IID_ITestA>, 1> {
 public:
  int A() override { return 3; }
  ~Kept() override { ++g_destroyed; }
};

class Plain final : public NoDeleteUnknownImp1<Qor::Face<ITestB, IID_ITestB>> {
 public:
  int B() override { return 4; }
};

TEST(SimpleUnknownImp, AnswersEachFaceAndIUnknownThroughTheFirst) {
  g_destroyed = 0;
  // Must come from new, because the last Release() deletes it.
  auto* object = new Both;
  EXPECT_EQ(object->RefCount(), 0);
  void* a = nullptr;
  void* b = nullptr;
  void* unknown = nullptr;
  // Starts non-null so that the check below proves a failed query clears the pointer.
  void* other = reinterpret_cast<void*>(1);
  ASSERT_EQ(object->QueryInterface(IID_ITestA, &a), S_OK);
  ASSERT_EQ(object->QueryInterface(IID_ITestB, &b), S_OK);
  ASSERT_EQ(object->QueryInterface(IID_IUnknown, &unknown), S_OK);
  EXPECT_EQ(object->QueryInterface(IID_ITestOther, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(object->QueryInterface(IID_ITestA, nullptr), E_POINTER);
  EXPECT_EQ(static_cast<ITestA*>(a)->A(), 1);
  EXPECT_EQ(static_cast<ITestB*>(b)->B(), 2);
  // Both has two IUnknown bases, so a direct cast would be ambiguous. The way through ITestA names
  // the one that answers IID_IUnknown.
  EXPECT_EQ(unknown, static_cast<IUnknown*>(static_cast<ITestA*>(object)));
  // One reference for each of the three successful queries; the two failed ones add none.
  EXPECT_EQ(object->RefCount(), 3);
  static_cast<ITestA*>(a)->Release();
  static_cast<ITestB*>(b)->Release();
  EXPECT_EQ(g_destroyed, 0);
  EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 0u);
  EXPECT_EQ(g_destroyed, 1);
}

TEST(SimpleUnknownImp, CountModeOneNeverDeletes) {
  g_destroyed = 0;
  // On the stack, where a delete at zero would be fatal. g_destroyed is read before the scope
  // ends, since the destructor then bumps it.
  Kept kept;
  EXPECT_EQ(kept.AddRef(), 1u);
  EXPECT_EQ(kept.Release(), 0u);
  EXPECT_EQ(g_destroyed, 0);
}

TEST(NoDeleteUnknownImp1, AnswersOneAndHandsOutItself) {
  Plain plain;
  EXPECT_EQ(plain.AddRef(), 1u);
  EXPECT_EQ(plain.Release(), 1u);
  // A second Release() after a single AddRef() still answers 1, so there is no count to run down.
  EXPECT_EQ(plain.Release(), 1u);
  void* out = nullptr;
  ASSERT_EQ(plain.QueryInterface(IID_ITestB, &out), S_OK);
  EXPECT_EQ(out, static_cast<ITestB*>(&plain));
  EXPECT_EQ(plain.QueryInterface(IID_ITestA, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

class Rooted final : public Qor::CComObjectRoot {};
constinit Rooted g_rooted;  // the root is constant-constructible

TEST(CComObjectRoot, CountsFromZeroAndCreatesItsLockOnlyWhenLocked) {
  Rooted root;
  EXPECT_EQ(root.RefCount(), 0);
  EXPECT_EQ(root.InternalAddRef(), 1);
  EXPECT_EQ(root.InternalAddRef(), 2);
  EXPECT_EQ(root.InternalRelease(), 1);
  EXPECT_FALSE(root.LockCreated());
  root.Lock();
  root.Lock();  // the lock is recursive
  root.Unlock();
  root.Unlock();
  // The lock outlives the last Unlock(). The untouched g_rooted shows that it is made per object.
  EXPECT_TRUE(root.LockCreated());
  EXPECT_FALSE(g_rooted.LockCreated());
}

}  // namespace
