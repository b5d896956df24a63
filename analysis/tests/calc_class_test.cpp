// Tests of the calculation class objects, their tables and the enumerator identity rules.
#include "analysis/calc_class.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "analysis/calc_class_tables.h"
#include "analysis/calc_enum_base.h"
#include "analysis/tests/toy_detector.h"
#include "foundation/qor_string.h"

namespace {

using CalcEnums::CalcClassSpec;
namespace Tables = CalcEnums::Tables;

// A minimal sampled-value enumerator: enough to observe identity and aggregation.
class PlainSampled final : public CalcEnums::CalcEnumBase2 {
 public:
  using CalcEnumBase2::CalcEnumBase2;
  // The text is ignored, so any settings string is accepted. The flags pointer may be null and is
  // tested before the fixed word is stored; the other overrides below write through their pointers
  // without such a test.
  HRESULT SetSettingsText(const Qor::String*, DWORD* flags) override {
    if (flags) *flags = 0x20000000;
    return S_OK;
  }
  HRESULT GetSettingsText(Qor::String*) override { return S_OK; }
  HRESULT SetSources(LONG, LONG, IUnknown* const*, IUnknown* const*, double, DWORD) override {
    return S_OK;
  }
  HRESULT SetPosition(LONG) override { return S_OK; }
  HRESULT ReleaseSources() override { return S_OK; }
  HRESULT GetOutputFlags(DWORD, DWORD*) override { return S_OK; }
  HRESULT GetTiming(double*, IUnknown**) override { return S_OK; }
  HRESULT GetTimeBase(CalcTimeBase* tb) override {
    *tb = CalcTimeBase{};
    return S_OK;
  }
  HRESULT Skip(LONG, LONG*) override { return S_OK; }
  HRESULT GetPosition(LONG* p) override {
    *p = 0;
    return S_OK;
  }
  HRESULT IsFilling(SHORT* f) override {
    *f = 0;
    return S_OK;
  }
  // Delivers no samples: the count becomes 0 and the result is S_FALSE, so a caller that reads
  // while it gets S_OK stops after the first call. The sample buffer is left unwritten, and the
  // count pointer must not be null.
  HRESULT Next(LONG, float*, LONG* d) override {
    *d = 0;
    return S_FALSE;
  }

 protected:
  // Uses the implicit copy constructor. This class adds no fields, so the base part is all there
  // is to copy, and the caller receives a new heap object that it must manage. The clone test at
  // the end of the file reaches this through ICalcEnum::Clone.
  CalcEnumBase2* CopySelf() const override { return new PlainSampled(*this); }
};

// One row of the table test: the spec to wrap in a class object and what that object must report
// about it. The name serves only as the test's suffix, so it has to be unique among the rows and
// made of characters that googletest accepts in a test name.
struct ClassCase {
  const char* name;
  const CalcClassSpec* spec;
  const char16_t* expectedName;
  const char16_t* expectedAlias;  // null: no alias
  LONG params;
  LONG sources;
  DWORD flags;
  DWORD output;
  // True when the class object must answer IID_ICalcNumericParamsFuncClassEx. For a row with false
  // the query has to fail, and the GetInfoEx checks are then skipped because the pointer stays
  // null.
  bool extended;
};

class CalcClassTable : public ::testing::TestWithParam<ClassCase> {};

// The interface pointers obtained here are not released. The class object lives on the stack and
// its Release answers 1 however often it is called, which IdentityCategoryNamesAndStaticLifetime
// checks, so no count has to be balanced.
TEST_P(CalcClassTable, ReportsNameAliasCountsAndInfoWords) {
  const ClassCase& c = GetParam();
  CalcEnums::CalcEnumNumericParamsClass<PlainSampled> cls(*c.spec);
  ICalcNumericParamsFuncClass* params = nullptr;
  ASSERT_EQ(cls.QueryInterface(IID_ICalcNumericParamsFuncClass, reinterpret_cast<void**>(&params)),
            S_OK);
  // Starts at -1 so that a call that wrote nothing would fail in both branches, the one that
  // expects 1 and the one that expects 0.
  LONG aliasCount = -1;
  params->GetAliasCount(&aliasCount);
  if (c.expectedAlias) {
    EXPECT_EQ(aliasCount, 1);
    Qor::String alias;
    EXPECT_EQ(params->GetAlias(0, &alias), S_OK);
    EXPECT_EQ(alias, c.expectedAlias);
  } else {
    EXPECT_EQ(aliasCount, 0);
  }
  Qor::String alias;
  // The count is also the first invalid index. For PSineFit this asks for alias 1 after alias 0
  // was found; for CardyxAnalyzer it asks for alias 0 of a class that has none. Both must be
  // refused.
  EXPECT_EQ(params->GetAlias(aliasCount, &alias), E_INVALIDARG);

  Qor::String name;
  LONG paramCount = 0, sourceCount = 0;
  // The start values are ones that no row expects: flags is 0 or kFl in the table, never 1, and
  // output is kSa or kEv, never 0. A word that GetInfo left unwritten therefore cannot pass by
  // chance.
  DWORD flags = 1, output = 0;
  EXPECT_EQ(params->GetInfo(&name, nullptr, &paramCount, &sourceCount, &flags, &output), S_OK);
  EXPECT_EQ(name, c.expectedName);
  EXPECT_EQ(paramCount, c.params);
  EXPECT_EQ(sourceCount, c.sources);
  EXPECT_EQ(flags, c.flags);
  EXPECT_EQ(output, c.output);

  ICalcNumericParamsFuncClassEx* ex = nullptr;
  const HRESULT hr =
      cls.QueryInterface(IID_ICalcNumericParamsFuncClassEx, reinterpret_cast<void**>(&ex));
  EXPECT_EQ(SUCCEEDED(hr), c.extended);
  if (ex) {
    LONG again = 0;
    DWORD output2 = 0;
    // The five null pointers are outputs the test does not ask for. The source count and output
    // word must agree with those GetInfo gave, so the two interfaces cannot describe the same
    // class differently.
    ex->GetInfoEx(0, nullptr, nullptr, nullptr, nullptr, nullptr, &again, &output2);
    EXPECT_EQ(again, c.sources);
    EXPECT_EQ(output2, c.output);
  }
  // Every parameter has a name and limits with lower <= upper; the end markers follow.
  for (LONG i = 0; i < paramCount; ++i) {
    double upper = 0, lower = 0;
    Qor::String pname;
    // ASSERT rather than EXPECT: after a failed call both limits would still be 0, and the
    // comparison below would pass without having tested anything.
    ASSERT_EQ(params->GetParamInfo(i, &upper, &lower, nullptr, &pname), S_OK);
    EXPECT_FALSE(pname.IsEmpty());
    EXPECT_LE(lower, upper) << i;
  }
  // The reported counts are used as indices one past the last real entry, so the tables must carry
  // terminators. For PVMaxDet, with one parameter, paramNames[1] has to be PNEND and both values
  // in limits[1] have to be -1. A count that is one too low would land on a real name instead.
  EXPECT_EQ(std::u16string(c.spec->table->paramNames[paramCount]), u"PNEND");
  EXPECT_EQ(std::u16string(c.spec->table->aliases[aliasCount]), u"ALEND");
  EXPECT_EQ(c.spec->table->limits[paramCount][0], -1);
  EXPECT_EQ(c.spec->table->limits[paramCount][1], -1);
}

// Only PSineFit expects kSa as its output word; the other seven rows expect kEv. kFl is compared
// with the flags word and never with the output word, although it shares its top bit with kSa.
constexpr DWORD kEv = 0x40000000u, kSa = 0x80000000u, kFl = 0xa0000000u;
INSTANTIATE_TEST_SUITE_P(
    Classes, CalcClassTable,
    ::testing::Values(
        ClassCase{"PSineFit", &Tables::kPSineFit, u"PSineFit", u"PSinFit", 3, 2, 0, kSa, false},
        ClassCase{"CardyxAnalyzer", &Tables::kCardyxAnalyzer, u"CardyxAnalyzer", nullptr, 11, 3,
                  kFl, kEv, false},
        ClassCase{"PVEcgEdpDet", &Tables::kPVEcgEdpDet, u"PVEcgEdpDet", u"PVEcgEdpDetector", 5, 1,
                  kFl, kEv, true},
        ClassCase{"PVEdpDet", &Tables::kPVEdpDet, u"PVEdpDet", u"PVEdpDetector", 7, 2, kFl, kEv,
                  true},
        ClassCase{"PVMaxDet", &Tables::kPVMaxDet, u"PVMaxDet", u"PVMaxDetector", 1, 1, kFl, kEv,
                  true},
        ClassCase{"ParamSelector", &Tables::kParamSelector, u"Cardyx Parameter Selector",
                  u"CardyxParamSelector", 4, 1, 0, kEv, false},
        ClassCase{"PVAParamSelector", &Tables::kPVAParamSelector, u"Cardyx PVA Parameter Selector",
                  u"CardyxPVAParamSelector", 4, 1, 0, kEv, false},
        ClassCase{"PvaCalc", &Tables::kPvaCalc, u"PvaCalc", u"PvaDetector", 12, 3, kFl, kEv, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CalcClassParams, ParamInfoGivesUpperLimitFirstAndRejectsIndicesBeyondTheLast) {
  CalcEnums::CalcEnumNumericParamsClass<PlainSampled> cls(Tables::kPVEdpDet);
  ICalcNumericParamsFuncClass* p = &cls;
  double upper = 0, lower = 0;
  DWORD kind = 0;
  Qor::String name;
  // The upper limit comes before the lower one in the argument list, which is easy to swap.
  // Parameter 2 is a good probe because its limits are far apart: the largest double above, the
  // double epsilon below.
  ASSERT_EQ(p->GetParamInfo(2, &upper, &lower, &kind, &name), S_OK);
  EXPECT_EQ(name, u"Minimum Peak Height");
  EXPECT_EQ(upper, 1.7976931348623157e308);
  EXPECT_EQ(lower, 2.220446049250313e-16);
  EXPECT_EQ(kind, 0x40000000u);
  EXPECT_EQ(p->GetParamInfo(0, nullptr, nullptr, nullptr, nullptr), S_OK);
  upper = 12345;
  // The table has 7 parameters, so 6 is the last valid index and 7 the first refused one.
  EXPECT_EQ(p->GetParamInfo(7, &upper, &lower, &kind, &name), E_INVALIDARG);
  EXPECT_EQ(upper, 12345);  // untouched
  // Parameter 0 has another kind than parameter 2 above, so a lookup that ignored the index would
  // fail one of the two checks. Asking for the kind alone also shows that the other outputs can be
  // left out one by one.
  ASSERT_EQ(p->GetParamInfo(0, nullptr, nullptr, &kind, nullptr), S_OK);
  EXPECT_EQ(kind, 0x80000000u);
}

// The kind works as a bit mask. 0xC0000000 has both bits set and passes at either position of the
// sine fit, while 0x80000000 alone passes at position 0 and not at 1. A wrong kind at a valid
// position gives S_FALSE; position 2, beyond the two sources, gives E_INVALIDARG.
TEST(CalcClassParams, SourceKindCheckFollowsEachPosition) {
  CalcEnums::CalcEnumNumericParamsClass<PlainSampled> sine(Tables::kPSineFit);
  ICalcNumericParamsFuncClass* p = &sine;
  EXPECT_EQ(p->CheckSourceKind(0, 0x80000000u), S_OK);
  EXPECT_EQ(p->CheckSourceKind(1, 0x80000000u), S_FALSE);
  EXPECT_EQ(p->CheckSourceKind(1, 0x40000000u), S_OK);
  EXPECT_EQ(p->CheckSourceKind(0, 0xC0000000u), S_OK);
  EXPECT_EQ(p->CheckSourceKind(1, 0xC0000000u), S_OK);
  EXPECT_EQ(p->CheckSourceKind(2, 0x80000000u), E_INVALIDARG);
  // Here 0x80000000 is refused at position 0 and accepted at position 2, so the answer has to come
  // from the class's own table and not from a rule shared by the classes.
  CalcEnums::CalcEnumNumericParamsClass<PlainSampled> pva(Tables::kPvaCalc);
  EXPECT_EQ(static_cast<ICalcNumericParamsFuncClass*>(&pva)->CheckSourceKind(0, 0x80000000u),
            S_FALSE);
  EXPECT_EQ(static_cast<ICalcNumericParamsFuncClass*>(&pva)->CheckSourceKind(2, 0x80000000u), S_OK);
}

TEST(CalcClassObject, IdentityCategoryNamesAndStaticLifetime) {
  CalcEnums::CalcEnumNumericParamsClass<PlainSampled> cls(Tables::kPVMaxDet);
  ICalcEnumClass2* c = &cls;
  // Releasing more often than acquiring must have no effect, because the object is on the stack
  // and a release that deleted it would be fatal.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c->Release(), 1u);
  void* p = nullptr;
  EXPECT_EQ(c->QueryInterface(IID_IKivClassObject, &p), S_OK);
  EXPECT_EQ(p, static_cast<void*>(c));
  // p still holds the pointer from the query before, so the null expected next proves that a
  // refused query clears its output.
  EXPECT_EQ(c->QueryInterface(IID_ICalcEnum, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  const GUID* cat = nullptr;
  c->GetCategory(&cat);
  EXPECT_EQ(c->IsCategory(cat), S_OK);
  // The copy has the same bytes at another address: categories must be compared by value, not by
  // pointer.
  const GUID copy = *cat;
  EXPECT_EQ(c->IsCategory(&copy), S_OK);
  EXPECT_EQ(c->IsCategory(&IID_IUnknown), S_FALSE);
  // The variable already holds a string, so GetName has to cope with a non-null value and replace
  // it. The test frees only the string it gets back.
  BSTR b = SysAllocString(u"old");
  EXPECT_EQ(c->GetName(&b), S_OK);
  EXPECT_EQ(std::u16string(b), u"PVMaxDet");
  SysFreeString(b);
  Qor::String description;
  c->GetDescription(&description);
  EXPECT_EQ(description,
            u"Returns the point at the maximum between two detected edp points in a signal.");
  LONG v = 9;
  EXPECT_EQ(c->GetHostValue(&v), E_NOTIMPL);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(cls.PrimaryInterface(), static_cast<IUnknown*>(c));
}

// Gives the same index for any GUID, which makes the expected id easy to work out: 7 × 65536 + 3 =
// 458755.
std::uint16_t FakeIndex(const GUID&) { return 7; }

TEST(CalcClassObject, TypeIdIsRegistryIndexTimes65536PlusSubNumberAndIsCached) {
  CalcEnums::SetTypeIndexResolver(&FakeIndex);
  static GUID guid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  CalcEnums::CalcDescriptor d{u"X", u"", 0, &guid, 3, 0};
  EXPECT_EQ(CalcEnums::ResolveTypeId(d), 7 * 65536 + 3);
  EXPECT_EQ(d.cachedTypeId, 7 * 65536 + 3);
  // The resolver is shared by the whole process. Left installed, it would give index 7 to class
  // ids that later tests resolve.
  CalcEnums::SetTypeIndexResolver(nullptr);
}

// An outer object that records what reaches it.
struct Outer final : IUnknown {
  int queries = 0;
  int addRefs = 0;
  HRESULT QueryInterface(REFIID, void** ppv) override {
    ++queries;
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++addRefs); }
  // Answers 1 without touching addRefs, so addRefs counts the AddRef calls alone and the stack
  // object is never deleted.
  ULONG Release() override { return 1; }
};

TEST(CalcClassCreation, PlainAndAggregatedEnumeratorsKeepComIdentity) {
  CalcEnums::CalcEnumNumericParamsClass<PlainSampled> cls(Tables::kPSineFit);
  int context = 0;
  // Plain: CreateInstance without outer gives the object as IUnknown.
  IUnknown* plain = nullptr;
  ASSERT_EQ(cls.CreateInstance(nullptr, &context, &plain), S_OK);
  ICalcEnum* calc = nullptr;
  ASSERT_EQ(plain->QueryInterface(IID_ICalcEnum, reinterpret_cast<void**>(&calc)), S_OK);
  ICalcEnumClass2* owner = nullptr;
  calc->GetClass(&owner);
  EXPECT_EQ(owner, static_cast<ICalcEnumClass2*>(&cls));
  IUnknown* again = nullptr;
  calc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again));
  EXPECT_EQ(again, plain);
  again->Release();
  calc->Release();
  // Creation gave one reference and the two queries one each. Two have been given back, so this
  // release must be the last and return 0; anything else means that a query counted wrongly.
  EXPECT_EQ(plain->Release(), 0u);

  // Aggregated: the inner unknown answers IUnknown with itself; the faces reach the outer.
  Outer outer;
  IUnknown* inner = nullptr;
  ASSERT_EQ(cls.CreateInstance(&outer, &context, &inner), S_OK);
  IUnknown* self = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)), S_OK);
  EXPECT_EQ(self, inner);
  self->Release();
  ICalcEnum* face = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_ICalcEnum, reinterpret_cast<void**>(&face)), S_OK);
  EXPECT_NE(static_cast<void*>(face), static_cast<void*>(inner));
  void* p = nullptr;
  EXPECT_EQ(face->QueryInterface(IID_IEnumFloatEx, &p), E_NOINTERFACE);  // the outer's answer
  EXPECT_EQ(outer.queries, 1);
  // The outer has seen no AddRef so far: the query that produced this face counted on the inner
  // object. That is why the expected number after this call is 1 and not 2.
  face->AddRef();
  EXPECT_EQ(outer.addRefs, 1);
  face->Release();                  // goes to the outer, which does not count
  inner->Release();                 // the reference the inner QueryInterface(ICalcEnum) added
  EXPECT_EQ(inner->Release(), 0u);  // creation reference: the object is gone
}

TEST(CalcClassCreation, CreateEnumGivesTheICalcEnumFaceWithOneReference) {
  CalcEnums::CalcEnumNumericParamsClass<calc_test::ToyEngine> cls(Tables::kPVMaxDet);
  ICalcEnum* e = nullptr;
  ASSERT_EQ(cls.CreateEnum(nullptr, &e), S_OK);
  void* p = nullptr;
  EXPECT_EQ(e->QueryInterface(IID_IEnumEventEx, &p), S_OK);
  static_cast<IUnknown*>(p)->Release();
  // ToyEngine does not take calculation variables, while PlainSampled does, as the next test
  // relies on. The refused query adds no reference, so the single release at the end must reach 0.
  EXPECT_EQ(e->QueryInterface(IID_IQorSetCalcVariables, &p), E_NOINTERFACE);
  DWORD kind = 0;
  e->GetKind(&kind);
  EXPECT_EQ(kind, 0x801b0002u);
  EXPECT_EQ(e->Release(), 0u);
}

// A calculation-variables object that answers one private interface.
struct Variables final : IUnknown {
  ULONG refs = 1;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // The test below repeats these bytes in a constant of its own. The two must stay equal, since
    // interface identifiers are compared by value.
    static const IID kPrivate = {9, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}};
    *ppv = nullptr;
    if (riid == kPrivate) {
      *ppv = this;
      ++refs;
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
};

TEST(CalcEnumIdentity, UnknownInterfacesArePassedToTheCalculationVariables) {
  PlainSampled* e = new PlainSampled(nullptr, nullptr);
  static const IID kPrivate = {9, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}};
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(static_cast<ICalcEnum*>(e)->QueryInterface(kPrivate, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  Variables vars;
  IQorSetCalcVariables* set = e;
  set->SetCalcVariables(&vars);
  EXPECT_EQ(vars.refs, 2u);
  // The count of vars goes from 2 to 3 here, since the query is answered by vars itself. The
  // release below brings it back to 2, and the enumerator's end to 1, the reference of the stack
  // object.
  EXPECT_EQ(static_cast<ICalcEnum*>(e)->QueryInterface(kPrivate, &p), S_OK);
  EXPECT_EQ(p, static_cast<void*>(&vars));
  vars.Release();
  // The IEnumExBase identifier answers with the sampled-value face.
  EXPECT_EQ(static_cast<ICalcEnum*>(e)->QueryInterface(IID_IEnumExBase, &p), S_OK);
  EXPECT_EQ(p, static_cast<void*>(static_cast<IEnumFloatEx*>(e)));
  static_cast<IUnknown*>(p)->Release();
  static_cast<ICalcEnum*>(e)->Release();
  EXPECT_EQ(vars.refs, 1u);  // released with the enumerator
}

}  // namespace

namespace {

TEST(CalcClassCreation, CloneOfAnAggregatedEnumeratorHonoursTheOuterUnknown) {
  CalcEnums::CalcEnumNumericParamsClass<PlainSampled> cls(Tables::kPSineFit);
  Outer outer, outer2;
  IUnknown* inner = nullptr;
  ASSERT_EQ(cls.CreateInstance(&outer, nullptr, &inner), S_OK);
  ICalcEnum* face = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_ICalcEnum, reinterpret_cast<void**>(&face)), S_OK);
  inner->Release();  // the reference the query added (the outer controls the faces)
  // With an outer unknown: the copy's inner unknown, which answers IUnknown with itself.
  IUnknown* copyInner = nullptr;
  ASSERT_EQ(face->Clone(&outer2, &copyInner), S_OK);
  IUnknown* self = nullptr;
  copyInner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self));
  EXPECT_EQ(self, copyInner);
  self->Release();
  EXPECT_EQ(copyInner->Release(), 0u);
  // Without one: a plain copy, its ICalcEnum face.
  IUnknown* plain = nullptr;
  ASSERT_EQ(face->Clone(nullptr, &plain), S_OK);
  ICalcEnum* plainFace = nullptr;
  ASSERT_EQ(plain->QueryInterface(IID_ICalcEnum, reinterpret_cast<void**>(&plainFace)), S_OK);
  // For a plain object the IUnknown and the ICalcEnum face are the same pointer, unlike the
  // aggregated one, where the two had to differ.
  EXPECT_EQ(static_cast<IUnknown*>(plainFace), plain);
  plainFace->Release();
  EXPECT_EQ(plain->Release(), 0u);
  // The queries on the copy were answered by its inner unknown and never reached its outer.
  EXPECT_EQ(outer2.queries, 0);
  // This is the creation reference of the original. Reaching 0 shows that neither copy kept the
  // original alive.
  EXPECT_EQ(inner->Release(), 0u);
}

}  // namespace
