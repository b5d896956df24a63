// The process class table: registration, lookup of the latest registration, revocation and the
// references the table holds.
#include "platform/com/class_table.h"

#include <gtest/gtest.h>

namespace {

constexpr CLSID kClsid = {0x5EC0A110, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr CLSID kOtherClsid = {0x5EC0A110, 0x1111, 0x2222, {8, 7, 6, 5, 4, 3, 2, 1}};
constexpr IID kIidOther = {0x5EC0A111, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

// Answers IUnknown only and counts its references.
struct Counted final : IUnknown {
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown ? this : nullptr;
    if (*out == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override { return static_cast<ULONG>(--refs); }
  int refs = 0;
};

TEST(ClassTable, RegisterGetRevoke) {
  Counted first, second;
  DWORD firstCookie = 0, secondCookie = 0;
  ASSERT_EQ(
      CoRegisterClassObject(kClsid, &first, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &firstCookie),
      S_OK);
  EXPECT_NE(firstCookie, 0u);
  EXPECT_EQ(first.refs, 1);  // the table's reference

  // The latest registration of a class id answers.
  ASSERT_EQ(CoRegisterClassObject(kClsid, &second, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &secondCookie),
            S_OK);
  EXPECT_NE(secondCookie, firstCookie);
  void* out = nullptr;
  ASSERT_EQ(CoGetClassObject(kClsid, CLSCTX_ALL, nullptr, IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, static_cast<IUnknown*>(&second));
  EXPECT_EQ(second.refs, 2);  // the table's and the caller's
  second.Release();

  // An interface the object does not answer, and a class id nobody registered.
  out = &out;
  EXPECT_EQ(CoGetClassObject(kClsid, CLSCTX_ALL, nullptr, kIidOther, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(second.refs, 1);
  EXPECT_EQ(CoGetClassObject(kOtherClsid, CLSCTX_ALL, nullptr, IID_IUnknown, &out),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoGetClassObject(kClsid, CLSCTX_ALL, nullptr, IID_IUnknown, nullptr), E_POINTER);

  // Revoking the latest brings the earlier one back; revoking releases the table's reference.
  EXPECT_EQ(CoRevokeClassObject(secondCookie), S_OK);
  EXPECT_EQ(second.refs, 0);
  ASSERT_EQ(CoGetClassObject(kClsid, CLSCTX_ALL, nullptr, IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, static_cast<IUnknown*>(&first));
  first.Release();
  EXPECT_EQ(CoRevokeClassObject(firstCookie), S_OK);
  EXPECT_EQ(first.refs, 0);
  EXPECT_EQ(CoGetClassObject(kClsid, CLSCTX_ALL, nullptr, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);

  // Unknown cookies and null arguments.
  EXPECT_EQ(CoRevokeClassObject(firstCookie), E_INVALIDARG);
  DWORD cookie = 0;
  EXPECT_EQ(CoRegisterClassObject(kClsid, nullptr, CLSCTX_INPROC_SERVER, 0, &cookie), E_INVALIDARG);
  EXPECT_EQ(CoRegisterClassObject(kClsid, &first, CLSCTX_INPROC_SERVER, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(first.refs, 0);
}

}  // namespace
