// calc_enum_base.h — bases of the module's calculation enumerators and their aggregated form.
//
// CalcEnumCommon holds what every enumerator shares: the interlocked reference count (starts at
// 1), the creation context (opaque, the host's), the creating class object (static, not counted)
// and the aggregation state. A plain enumerator answers its own QueryInterface/AddRef/Release on
// every face. An aggregated one (CalcEnumAgg) forwards them to the outer unknown on every face,
// while its inner unknown (Qor::NonDelegatingUnknown) counts the object itself and answers
// IUnknown with itself.
//
// CalcEnumBase2 is the base of the sampled-value calculations (faces ICalcEnum, IEnumFloatEx,
// IQorSetCalcVariables); CalcEnumEventBase the base of the event calculations (ICalcEnum,
// IEnumEventEx). Exceptions never leave an interface call (see calc_guard.h).
#pragma once
#include <atomic>

#include "hostclient/calc_interfaces.h"

namespace CalcEnums {
class CalcEnumCommon;
}

namespace Qor {

// The inner unknown of an aggregated enumerator: counts the enumerator itself; answers IUnknown
// with itself and passes every other identifier to the enumerator's own QueryInterface.
class NonDelegatingUnknown final : public IUnknown {
 public:
  explicit NonDelegatingUnknown(CalcEnums::CalcEnumCommon* owner) : owner_(owner) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

 private:
  CalcEnums::CalcEnumCommon* owner_;
};

}  // namespace Qor

namespace CalcEnums {

class CalcEnumCommon {
 public:
  CalcEnumCommon(ICalcEnumClass2* classObject, void* context)
      : context_(context), class_(classObject), inner_(this) {}
  CalcEnumCommon(const CalcEnumCommon& other)
      : context_(other.context_), class_(other.class_), inner_(this) {}
  CalcEnumCommon& operator=(const CalcEnumCommon&) = delete;
  virtual ~CalcEnumCommon() = default;

  // The object's own identity operations, independent of aggregation.
  virtual HRESULT OwnQueryInterface(REFIID riid, void** ppv) = 0;
  ULONG OwnAddRef() { return ++refs_; }
  ULONG OwnRelease() {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  // Aggregates the object into outer (not counted) and returns its inner unknown.
  IUnknown* Aggregate(IUnknown* outer) {
    outer_ = outer;
    return &inner_;
  }
  bool IsAggregated() const { return outer_ != nullptr; }
  IUnknown* InnerUnknown() { return &inner_; }
  void* Context() const { return context_; }
  ICalcEnumClass2* ClassObject() const { return class_; }

 protected:
  // What every face answers: forwarded to the outer unknown when aggregated.
  HRESULT FaceQueryInterface(REFIID riid, void** ppv) {
    return outer_ ? outer_->QueryInterface(riid, ppv) : OwnQueryInterface(riid, ppv);
  }
  ULONG FaceAddRef() { return outer_ ? outer_->AddRef() : OwnAddRef(); }
  ULONG FaceRelease() { return outer_ ? outer_->Release() : OwnRelease(); }

  // Hands out a new copy of the enumerator for ICalcEnum::Clone: aggregated into outer when
  // given (its inner unknown), else its ICalcEnum face.
  HRESULT HandOutClone(CalcEnumCommon* copy, ICalcEnum* copyFace, IUnknown* outer,
                       IUnknown** result);

  void* context_;
  ICalcEnumClass2* class_;

 private:
  std::atomic<ULONG> refs_{1};
  IUnknown* outer_ = nullptr;
  Qor::NonDelegatingUnknown inner_;
};

// Base of every sampled-value calculation: values at the ticks of the first source.
class CalcEnumBase2 : public ICalcEnum,
                      public IEnumFloatEx,
                      public IQorSetCalcVariables,
                      public CalcEnumCommon {
 public:
  CalcEnumBase2(ICalcEnumClass2* classObject, void* context)
      : CalcEnumCommon(classObject, context) {}
  // A copy takes the context and class object; the calculation-variables object is not copied.
  CalcEnumBase2(const CalcEnumBase2& other)
      : ICalcEnum(), IEnumFloatEx(), IQorSetCalcVariables(), CalcEnumCommon(other) {}
  ~CalcEnumBase2() override;

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return FaceQueryInterface(riid, ppv); }
  ULONG AddRef() override { return FaceAddRef(); }
  ULONG Release() override { return FaceRelease(); }
  HRESULT OwnQueryInterface(REFIID riid, void** ppv) override;

  // ICalcEnum, the parts common to every sampled-value calculation.
  HRESULT GetTypeId(LONG* typeId) override;
  HRESULT GetClass(ICalcEnumClass2** classObject) override;
  HRESULT Clone(IUnknown* outer, IUnknown** result) override;
  HRESULT Reserved1() override { return S_OK; }
  HRESULT Reserved2() override { return S_OK; }
  HRESULT GetBlockHint(LONG* hint) override;
  HRESULT GetKind(DWORD* kind) override;

  // IEnumFloatEx::Clone: a copy of the whole enumerator as its IEnumFloatEx face.
  HRESULT Clone(IEnumFloatEx** copy) override;

  HRESULT SetCalcVariables(IUnknown* variables) override;

  // Both faces declare GetTimeBase; one implementation answers both.
  HRESULT GetTimeBase(CalcTimeBase* timeBase) override = 0;

 protected:
  // A new copy of the whole enumerator (count 1, not aggregated). May throw.
  virtual CalcEnumBase2* CopySelf() const = 0;

  IUnknown* calcVariables_ = nullptr;
};

// Base of every event calculation.
class CalcEnumEventBase : public ICalcEnum, public IEnumEventEx, public CalcEnumCommon {
 public:
  CalcEnumEventBase(ICalcEnumClass2* classObject, void* context)
      : CalcEnumCommon(classObject, context) {}
  CalcEnumEventBase(const CalcEnumEventBase& other)
      : ICalcEnum(), IEnumEventEx(), CalcEnumCommon(other) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return FaceQueryInterface(riid, ppv); }
  ULONG AddRef() override { return FaceAddRef(); }
  ULONG Release() override { return FaceRelease(); }
  HRESULT OwnQueryInterface(REFIID riid, void** ppv) override;

  HRESULT GetTypeId(LONG* typeId) override;
  HRESULT GetClass(ICalcEnumClass2** classObject) override;
  HRESULT Clone(IUnknown* outer, IUnknown** result) override;
  HRESULT Reserved1() override { return S_OK; }
  HRESULT Reserved2() override { return S_OK; }
  HRESULT GetBlockHint(LONG* hint) override;
  HRESULT GetKind(DWORD* kind) override;

  HRESULT Clone(IEnumEventEx** copy) override;
  HRESULT Unsupported1(LONG* value) override;
  HRESULT Unsupported2(LONG* value) override;

  HRESULT GetTimeBase(CalcTimeBase* timeBase) override = 0;

 protected:
  virtual CalcEnumEventBase* CopySelf() const = 0;
};

// The aggregated form of an enumerator class T: the same object, created aggregated.
template <class T>
class CalcEnumAgg final : public T {
 public:
  CalcEnumAgg(ICalcEnumClass2* classObject, void* context) : T(classObject, context) {}
};

}  // namespace CalcEnums
