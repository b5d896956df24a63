// view_models.cpp — setting models 8, 12 and 13.
#include "document/view_models.h"

#include <vector>

#include "document/setting_ids.h"

namespace Cardyx {

namespace {

// Version 20 appended this field to the end of the settings record, so older records stop after
// the EDPVR type.
constexpr std::int32_t kVersionEndSystolicPoints = 20;
constexpr std::int32_t kVersionTableColumns30And31 = 20;
// Loop parameter numbers shown as table columns (column 0 is the loop column).
constexpr std::int32_t kLastTableParameter = 31;
// Records before version 20 hold one byte for each of the parameters 1 to 29 and nothing for 30
// and 31.
constexpr std::int32_t kLastOldTableParameter = 29;

// Keeps two separate records: the settings record carries the display and fit choices, the state
// record the excluded loops. Changing one layout does not affect the other.
class LoopView final : public ModelBase<kModelLoopView> {
 public:
  // The fields have their default values before this body runs, so the bindings are made over
  // initialized members.
  explicit LoopView(ModelHost& host) : ModelBase(host) {
    using T = SettingType;
    BindSetting(kSettingEdpvrShown, MakeSettingValue<T::kBool>(edpvrShown_));
    BindSetting(kSettingEspvrShown, MakeSettingValue<T::kBool>(espvrShown_));
    BindSetting(kSettingEspvrType, MakeSettingValue<T::kInt>(espvrType_),
                SettingRule::Choices(kEspvrLinear, kEspvrTangent));
    BindSetting(kSettingEdpvrType, MakeSettingValue<T::kInt>(edpvrType_),
                SettingRule::Choices(kEdpvrLinear, kEdpvrExponential));
    BindSetting(kSettingExcludedLoops, MakeSettingValue<T::kIndexSet>(excluded_),
                SettingRule::LoopIndices());
    BindSetting(kSettingEndSystolicPoints, MakeSettingValue<T::kInt>(endSystolicPoints_),
                SettingRule::Choices(0, 1));
  }

  void SaveSettings(Qor::BinOStream& out) const override {
    // ESPVR comes before EDPVR here, the reverse of the member order. LoadSettings must read in
    // this same sequence, since nothing in the record names its fields.
    out << espvrShown_ << edpvrShown_ << espvrType_ << edpvrType_ << endSystolicPoints_;
  }
  // Reads straight into the members, so a false answer does not mean the model is unchanged:
  // fields read before the failure keep their new values. LoadState differs, as it fills a local
  // set first.
  bool LoadSettings(Qor::BinIStream& in, std::int32_t version) override {
    in >> espvrShown_ >> edpvrShown_ >> espvrType_ >> edpvrType_;
    if (version >= kVersionEndSystolicPoints) in >> endSystolicPoints_;
    return in.Good();
  }

  void SaveState(Qor::BinOStream& out) const override {
    out << static_cast<std::int32_t>(excluded_.size());
    for (std::int32_t index : excluded_) out << index;
  }
  bool LoadState(Qor::BinIStream& in, std::int32_t) override {
    std::uint32_t count = 0;
    // The count is written signed but read unsigned, so a stored -1 arrives as 4294967295 and is
    // refused here.
    if (in.ReadCount(&count, sizeof(std::int32_t)) != S_OK ||
        count > static_cast<std::uint32_t>(INT32_MAX))
      return false;
    IndexSet loaded;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::int32_t index = 0;
      in >> index;
      // Leaving at this point drops only the local set; excluded_ still holds its earlier loops.
      if (!in.Good()) return false;
      loaded.insert(index);
    }
    excluded_ = std::move(loaded);
    return true;
  }

 private:
  bool edpvrShown_ = true;
  bool espvrShown_ = true;
  std::int32_t espvrType_ = kEspvrLinear;
  std::int32_t edpvrType_ = kEdpvrExponential;
  IndexSet excluded_;
  std::int32_t endSystolicPoints_ = 0;
};

IntSet AllTableColumns() {
  IntSet columns;
  for (std::int32_t c = 0; c <= kLastTableParameter; ++c) columns.insert(c);
  return columns;
}

class HemoTable final : public ModelBase<kModelHemoTable> {
 public:
  explicit HemoTable(ModelHost& host) : ModelBase(host) {
    using T = SettingType;
    BindSetting(kSettingTableColumns, MakeSettingValue<T::kIntSet>(columns_),
                SettingRule::Columns(0, kLastTableParameter));
    BindSetting(kSettingTableSummary, MakeSettingValue<T::kBool>(summary_));
    BindSetting(kSettingTableOption57, MakeSettingValue<T::kBool>(option57_));
  }

  void SaveSettings(Qor::BinOStream& out) const override {
    out << summary_ << option57_;
    // Starts at 1 because the loop column has no byte in the record. After the two flags come 31
    // bytes, in parameter order.
    for (std::int32_t p = 1; p <= kLastTableParameter; ++p)
      out << static_cast<std::uint8_t>(columns_.count(p) ? 1 : 0);
  }
  bool LoadSettings(Qor::BinIStream& in, std::int32_t version) override {
    in >> summary_ >> option57_;
    // The limit must match what the record's version wrote. Reading 31 bytes from a version 19
    // record would consume two bytes beyond its end.
    const std::int32_t last =
        version >= kVersionTableColumns30And31 ? kLastTableParameter : kLastOldTableParameter;
    for (std::int32_t p = 1; p <= last; ++p) {
      std::uint8_t shown = 0;  // a short read leaves 0
      in >> shown;
      // Membership is changed one number at a time instead of rebuilding the set, so column 0 and
      // parameters beyond `last` stay as they were.
      if (shown != 0)
        columns_.insert(p);
      else
        columns_.erase(p);
    }
    return in.Good();
  }

 private:
  IntSet columns_ = AllTableColumns();
  bool summary_ = true;
  bool option57_ = false;
};

class TauModel final : public ModelBase<kModelTau> {
 public:
  explicit TauModel(ModelHost& host) : ModelBase(host) {
    // 0 Weiss, 1 Glantz, 2 logistic, 3 none.
    BindSetting(kSettingTauModel, MakeSettingValue<SettingType::kInt>(tauModel_),
                SettingRule::Choices(0, 3));
  }
  void SaveSettings(Qor::BinOStream& out) const override { out << tauModel_; }
  // The version is ignored because the record has a single layout.
  bool LoadSettings(Qor::BinIStream& in, std::int32_t) override {
    return ReadInt32Field(in, tauModel_);
  }

 private:
  std::int32_t tauModel_ = 0;
};

}  // namespace

// The class object is built on the first call, and later calls return the same one, so callers do
// not depend on the initialization order of globals.
ModelClassObjBase& LoopViewModelClass() {
  static ModelClassObj<LoopView> classObject;
  return classObject;
}
ModelClassObjBase& HemoTableModelClass() {
  static ModelClassObj<HemoTable> classObject;
  return classObject;
}
ModelClassObjBase& TauModelClass() {
  static ModelClassObj<TauModel> classObject;
  return classObject;
}

}  // namespace Cardyx
