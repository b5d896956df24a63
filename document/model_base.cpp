// model_base.cpp — the setting model base: edit protocol, events, records through streams, copies
// and the typed setters.
#include "document/model_base.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "document/calibration_checks.h"
#include "document/setting_ids.h"
#include "document/setting_text.h"
#include "document/workflow_definitions.h"
#include "document/workflow_setup.h"
#include "foundation/branded_string.h"
#include "foundation/prefixed_unit.h"
#include "foundation/string_streams.h"
#include "foundation/xqor.h"
#include "hostclient/module_state.h"
#include "hostclient/region_rule.h"
#include "platform/base/utf.h"

namespace Cardyx {

// ---- ModelStatus --------------------------------------------------------------------------------

const ModelStatus& OkModelStatus() {
  static const ModelStatus ok{};
  return ok;
}

ModelStatus MakeFailedModelStatus(UINT captionId, UINT messageId) {
  const HMODULE module = ModuleState::Instance();
  return {true, LoadBrandedString(module, captionId, true),
          LoadBrandedString(module, messageId, true)};
}

namespace {

// Sets a flag for a scope and gives it its earlier value back when the scope ends, an exception
// included.
class FlagScope {
 public:
  FlagScope(bool& flag, bool value) : flag_(flag), earlier_(flag) { flag_ = value; }
  ~FlagScope() { flag_ = earlier_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool earlier_;
};

// The format with its one argument written in, as the format stream writes it. The workflow pane
// takes the status of every model on every change, and a format stream costs far more to build
// than the short text it makes, so each message made is kept by its format's and its argument's
// texts, compared whole: another language or module gives other texts and so another entry.
Qor::String FormatWithArgument(const Qor::String& format, const Qor::String& argument) {
  using Key = std::pair<std::u16string, std::u16string>;
  static std::mutex lock;
  static std::map<Key, std::u16string> made;
  Key key{std::u16string(format.View()), std::u16string(argument.View())};
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (const auto found = made.find(key); found != made.end()) return Qor::String(std::u16string_view(found->second));
  }
  Qor::OFormatStringStream message{format};
  message << argument.View();
  Qor::String text = message.GetString();
  const std::lock_guard<std::mutex> guard(lock);
  if (made.size() >= 512) made.clear();
  made.emplace(std::move(key), std::u16string(text.View()));
  return text;
}

}  // namespace

ModelStatus FormatCheckFailure(UINT captionId, UINT formatId, const Qor::String& argument) {
  Qor::String message =
      FormatWithArgument(Qor::OFormatStringStream::FormatFromResource(formatId), argument);
  return {true, LoadBrandedString(ModuleState::Instance(), captionId, true), std::move(message)};
}

ModelStatus FormatCheckFailure(UINT captionId, UINT formatId, UINT argumentId) {
  return FormatCheckFailure(captionId, formatId,
                            LoadBrandedString(ModuleState::Instance(), argumentId, true));
}

// ---- ModelBaseNoTpl -----------------------------------------------------------------------------

EventTableEntry ModelBaseNoTpl::kivEventTable[] = {
    EventTableHeader(),
    OnObserverEvent<ModelBaseNoTpl, const ModelChangedPayload*>(
        &ModelChangedEventIdPointer, &ModelBaseNoTpl::ForwardObservedChange),
    EventTableEnd()};

ModelBaseNoTpl::ModelBaseNoTpl(ModelHost& host) : host_(host) {}

ModelBaseNoTpl::~ModelBaseNoTpl() = default;

HRESULT ModelBaseNoTpl::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_ISubject) {
    *out = static_cast<ISubject*>(this);
    AddRef();
    return S_OK;
  }
  return QueryHandlerInterface(iid, out);
}

ULONG ModelBaseNoTpl::AddRef() { return static_cast<ULONG>(InternalAddRef()); }

ULONG ModelBaseNoTpl::Release() {
  const LONG count = InternalRelease();
  if (count == 0) {
    // Marks the object as being destroyed: an AddRef and Release pair made by code that runs
    // during destruction cannot bring the count back to zero and delete it a second time.
    SetRefCount(kDestroyingCount);
    delete this;
  }
  return static_cast<ULONG>(count);
}

void ModelBaseNoTpl::NotifyModelEvent(DWORD eventId, LONG_PTR data) { Notify(eventId, data); }

namespace {

// A negative zero becomes 0 in every number a setting holds (a value, a list's or a matrix's
// elements, a bolus's value): whichever door wrote it (a box, a command's argument, a setting's
// text), the model holds one zero, which prints as "0" and reads back as itself.
void DropNegativeZeros(const SettingValue& value) {
  const auto positive = [](double& v) {
    if (v == 0.0) v = 0.0;
  };
  if (double* number = SettingAs<SettingType::kDouble>(value)) positive(*number);
  if (DoubleVector* list = SettingAs<SettingType::kDoubleVector>(value))
    for (double& v : *list) positive(v);
  if (ValueMatrix* matrix = SettingAs<SettingType::kMatrix>(value))
    for (double& v : matrix->values) positive(v);
  if (BolusList* boluses = SettingAs<SettingType::kBolusList>(value))
    for (BolusEntry& bolus : *boluses) positive(bolus.value);
}

}  // namespace

bool ModelBaseNoTpl::Commit() {
  if (!snapshot_) return false;
  const SettingIdSet bound = GetBoundSettingIds();
  for (int id = 0; id < kSettingIdCount; ++id)
    if (bound.Test(id)) DropNegativeZeros(*Binding(id));
  if (commitSuspended_ || detached_) {
    snapshot_.reset();
    return false;
  }
  DropPositionsPastLists();
  if (const ModelStatus check = CheckValues(); check.failed) {
    NotifyRefusedChange(check);
    return false;
  }
  // Applied without its values (a point cleared, or the flag set before the points were filled
  // in): the calibration is switched off in the same edit, whichever door wrote it.
  if (const int flagId = AppliedSettingId(); flagId >= 0 && !IsLocked(flagId))
    if (bool* flag = GetBoolSetting(flagId); flag != nullptr && *flag && AppliedWithoutValues().failed)
      *flag = false;
  const SettingIdSet changed = DiffModelSettings(*this, *snapshot_);
  snapshot_.reset();
  if (changed.Empty()) return false;

  const bool outer = !notifying_;
  notifying_ = true;
  struct ClearNotifying {
    bool& flag;
    bool outer;
    ~ClearNotifying() {
      if (outer) flag = false;
    }
  } clear{notifying_, outer};

  host_.SetSettingsModified();
  ModelChangedPayload payload{this, changed};
  NotifyModelEvent(GetModelChangedEventId(), reinterpret_cast<LONG_PTR>(&payload));
  const bool applied = !GetApplyStatus().failed;
  NotifyModelEvent(applied ? GetModelAppliedEventId() : GetModelDisabledEventId(),
                   reinterpret_cast<LONG_PTR>(this));
  return true;
}

void ModelBaseNoTpl::NotifyRefusedChange(const ModelStatus& check) {
  // Once per refusal: a receiver's own commit of this model during the event is refused quietly
  // (the edit stays open either way).
  if (refusing_ || !snapshot_) return;
  const SettingIdSet changed = DiffModelSettings(*this, *snapshot_);
  if (changed.Empty()) return;
  refusing_ = true;
  struct ClearRefusing {
    bool& flag;
    ~ClearRefusing() { flag = false; }
  } clear{refusing_};
  const ModelCheckFailedPayload reason{this, check.caption, check.message};
  ModelChangedPayload payload{this, changed, &reason};
  NotifyModelEvent(GetModelChangedEventId(), reinterpret_cast<LONG_PTR>(&payload));
}

void ModelBaseNoTpl::Revert() {
  if (!snapshot_) return;
  std::shared_ptr<ModelBaseNoTpl> snapshot = std::move(snapshot_);
  AssignModelFrom(snapshot.get());
}

namespace {

constexpr UINT kCaptionOutOfRangeValue = 22907;  // "Out of Range"

ModelStatus RuleFailure(const std::string& text) {
  return {true, LoadBrandedString(ModuleState::Instance(), kCaptionOutOfRangeValue, true),
          Qor::String(std::u16string_view(Utf8ToUtf16(text)))};
}

// A number no setting takes whatever its range: an infinity (no calibration, threshold or bound
// can act with one) and, where the setting has a range, NaN (a number not filled in is empty,
// which the range takes or not by itself).
bool NonFinite(const SettingRule& rule, double number, bool textDoor) {
  if (std::isinf(number)) return true;
  return rule.kind == SettingRule::Kind::kRange && std::isnan(number) &&
         !IsEmptyNumberBits(number) && (textDoor || !IsInvalidNumberBits(number));
}

std::string NumberText(double value) {
  return FormatSettingValue(MakeSettingValue<SettingType::kDouble>(value));
}

std::string CodePoint(long c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04lX", static_cast<unsigned long>(c));
  return buffer;
}

}  // namespace

ModelStatus CheckSettingRule(int modelId, int id, const SettingRule& rule,
                             const SettingValue& value, std::int32_t channels,
                             std::string_view written, bool textDoor) {
  const std::string name = "Setting " + std::to_string(modelId) + "." + std::to_string(id);
  if (const double* number = SettingAs<SettingType::kDouble>(value)) {
    if (NonFinite(rule, *number, textDoor)) return RuleFailure(name + " must be a finite number.");
    if (rule.kind == SettingRule::Kind::kRange) {
      if (rule.emptyAllowed && IsEmptyNumberBits(*number)) return OkModelStatus();
      if (!(*number >= rule.low && *number <= rule.high))
        return RuleFailure(name + " takes a number from " + NumberText(rule.low) + " to " +
                           NumberText(rule.high) + ", not " +
                           (written.empty() ? NumberText(*number) : std::string(written)) + ".");
    }
    return OkModelStatus();
  }
  if (const std::int32_t* whole = SettingAs<SettingType::kInt>(value)) {
    if (rule.kind == SettingRule::Kind::kChoices &&
        std::find(rule.choices.begin(), rule.choices.end(), *whole) == rule.choices.end()) {
      std::string list;
      for (std::size_t i = 0; i < rule.choices.size(); ++i)
        list += (i == 0                         ? ""
                 : i + 1 == rule.choices.size() ? " or "
                                                : ", ") +
                std::to_string(rule.choices[i]);
      return RuleFailure(name + " takes " + list + ", not " + std::to_string(*whole) + ".");
    }
    if (rule.kind == SettingRule::Kind::kRange && !(*whole >= rule.low && *whole <= rule.high))
      return RuleFailure(name + " takes a whole number from " + NumberText(rule.low) + " to " +
                         NumberText(rule.high) + ", not " + std::to_string(*whole) + ".");
    return OkModelStatus();
  }
  if (const std::int32_t* channel = SettingAs<SettingType::kChannel>(value)) {
    if (*channel == NoChannel || (*channel >= 0 && *channel < channels)) return OkModelStatus();
    // Named by its role where the setting has one, as every channel setting's refusal is worded:
    // "The phase channel (setting 1.76) is channel 8, which the recording does not have: …".
    const std::string setting = std::to_string(modelId) + "." + std::to_string(id);
    return RuleFailure((rule.role.empty() ? "The channel (setting " + setting + ")"
                                          : "The " + Utf16ToUtf8(rule.role) + " channel (setting " +
                                                setting + ")") +
                       " is channel " + std::to_string(static_cast<long long>(*channel) + 1) +
                       ", which the recording does not have: it has " + std::to_string(channels) +
                       (channels == 1 ? " channel." : " channels."));
  }
  if (const Qor::String* text = SettingAs<SettingType::kString>(value);
      text != nullptr && rule.kind == SettingRule::Kind::kEventSource) {
    if (const DisruptiveCharacterAt c = FirstDisruptiveCharacter(text->View());
        c.kind != DisruptiveCharacter::kNone)
      return RuleFailure(name + " holds " + DisruptiveCharacterName(c.kind) + " (" +
                         CodePoint(static_cast<long>(c.code)) + "), which no event source takes.");
    return OkModelStatus();
  }
  if (rule.kind == SettingRule::Kind::kNumbers) {
    // Each number finite or empty: no calibration can use an infinity or NaN.
    const auto refused = [](double v) { return !std::isfinite(v) && !IsEmptyNumberBits(v); };
    const std::string where = ", where it takes a finite number or empty.";
    if (const DoubleVector* list = SettingAs<SettingType::kDoubleVector>(value)) {
      for (std::size_t i = 0; i < list->size(); ++i)
        if (refused((*list)[i]))
          return RuleFailure(name + " holds " + NumberText((*list)[i]) + " at position " +
                             std::to_string(i) + where);
    }
    if (const ValueMatrix* table = SettingAs<SettingType::kMatrix>(value)) {
      // Its sides bounded before a page grows it cell by cell (each new row or column allocates
      // the other side's cells) or counts its columns: a table without cells (no columns left
      // after its last known volume was deleted) keeps its rows.
      constexpr std::int32_t kLargestSide = SettingRule::kLargestTableSide;
      if (table->rows < 0 || table->columns < 0 || table->rows > kLargestSide ||
          table->columns > kLargestSide)
        return RuleFailure(name + " is a table of " + std::to_string(table->rows) + " rows and " +
                           std::to_string(table->columns) + " columns: a table has 0 to " +
                           std::to_string(kLargestSide) + " of each.");
      for (std::size_t i = 0; i < table->values.size(); ++i)
        if (refused(table->values[i]))
          return RuleFailure(
              name + " holds " + NumberText(table->values[i]) + " at row " +
              std::to_string(i / static_cast<std::size_t>(std::max(table->columns, 1))) +
              ", column " +
              std::to_string(i % static_cast<std::size_t>(std::max(table->columns, 1))) + where);
    }
    return OkModelStatus();
  }
  if (const IndexSet* loops = SettingAs<SettingType::kIndexSet>(value);
      loops != nullptr && rule.kind == SettingRule::Kind::kLoopIndices) {
    // Against the loops there are the document judges; here only what no loop can be.
    if (!loops->empty() && *loops->begin() < 0)
      return RuleFailure(name + " excludes loop " + std::to_string(*loops->begin()) +
                         ", which is no index of a loop (0 or more).");
    return OkModelStatus();
  }
  if (const IntSet* columns = SettingAs<SettingType::kIntSet>(value);
      columns != nullptr && rule.kind == SettingRule::Kind::kColumns) {
    // The smallest column past the table is named, whatever order the set was written in.
    for (const std::int32_t c : *columns)
      if (c < rule.low || c > rule.high)
        return RuleFailure(name + " names column " + std::to_string(c) +
                           ", which the table does not have: it has columns " +
                           NumberText(rule.low) + " to " + NumberText(rule.high) + ".");
    return OkModelStatus();
  }
  if (const UnitSetting* unit = SettingAs<SettingType::kUnit>(value)) {
    const Qor::String text = unit->ToString();
    if (const DisruptiveCharacterAt c = FirstDisruptiveCharacter(text.View());
        c.kind != DisruptiveCharacter::kNone)
      return RuleFailure(name + " holds " + DisruptiveCharacterName(c.kind) + " (" +
                         CodePoint(static_cast<long>(c.code)) + "), which no unit takes.");
    // The prefix letter is what the values are scaled by: only a known one, before one of the
    // family's units and nothing else (" mL", "mV", "mL]" and "mmHg" are no volume unit).
    if (!rule.units.empty() &&
        (std::find(rule.units.begin(), rule.units.end(), unit->Unit()) == rule.units.end() ||
         SiPrefixScale(unit->Prefix()) == 0.0)) {
      std::string names, examples;
      for (std::size_t i = 0; i < rule.units.size(); ++i) {
        const std::string base = Utf16ToUtf8(rule.units[i]);
        names += (i == 0 ? "" : i + 1 == rule.units.size() ? " or " : ", ") + base;
        // Micro by its ASCII letter, the micro sign and the Greek mu, which are all taken.
        examples += (i == 0 ? "m" + base + ", u" + base + ", \u00B5" + base + ", \u03BC" + base +
                                  ", "
                            : "") +
                    base + ", ";
      }
      return RuleFailure(name + " takes the unit " + names +
                         " with or without a prefix letter (" + examples + "...).");
    }
  }
  return OkModelStatus();
}

std::string DescribeSettingRule(const SettingRule& rule, SettingType type) {
  switch (type) {
    case SettingType::kUnit:
    {
      std::string text = "unit";
      for (std::size_t i = 0; i < rule.units.size(); ++i)
        text += (i == 0 ? " " : ",") + Utf16ToUtf8(rule.units[i]);
      return text;
    }
    case SettingType::kChannel:
      return "channel";
    default:
      break;
  }
  if (rule.kind == SettingRule::Kind::kRange)
    return "range " + NumberText(rule.low) + " " + NumberText(rule.high) +
           (rule.emptyAllowed ? " or empty" : "");
  if (rule.kind == SettingRule::Kind::kLoopIndex) return "loop";
  if (rule.kind == SettingRule::Kind::kLoopIndices) return "loops";
  if (rule.kind == SettingRule::Kind::kCatheterSegment)
    return "segment of setting 1." + std::to_string(rule.partner);
  if (rule.kind == SettingRule::Kind::kColumns)
    return "columns " + NumberText(rule.low) + " " + NumberText(rule.high);
  if (rule.kind == SettingRule::Kind::kNumbers)
    return type == SettingType::kMatrix ? "table of numbers" : "numbers";
  if (rule.kind == SettingRule::Kind::kEventSource) return "event source";
  if (rule.kind == SettingRule::Kind::kRegionStart) return "region start";
  if (rule.kind == SettingRule::Kind::kRegionEnd) return "region end";
  if (rule.kind == SettingRule::Kind::kBolusRegions)
    return "bolus regions, values " + NumberText(rule.low) + " " + NumberText(rule.high) +
           " or empty";
  if (rule.kind == SettingRule::Kind::kListPositions)
    return "positions of setting " + std::to_string(rule.partner);
  if (rule.kind == SettingRule::Kind::kChoices) {
    std::string list = "choices ";
    for (std::size_t i = 0; i < rule.choices.size(); ++i)
      list += (i == 0 ? "" : ",") + std::to_string(rule.choices[i]);
    return list;
  }
  return "any";
}

const SettingRule& ModelBaseNoTpl::Rule(int id) const {
  static const SettingRule any{};
  const auto found = rules_.find(id);
  return found != rules_.end() ? found->second : any;
}

bool ModelBaseNoTpl::IsJudged(int id) const {
  const SettingValue* before = snapshot_ ? snapshot_->Binding(id) : nullptr;
  const SettingValue* now = Binding(id);
  if (before == nullptr || now == nullptr) return true;
  // A number exactly as it was: one merely near it is a new value, judged by the rule.
  const double* was = SettingAs<SettingType::kDouble>(*before);
  const double* is = SettingAs<SettingType::kDouble>(*now);
  if (was != nullptr && is != nullptr) return std::memcmp(was, is, sizeof(double)) != 0;
  return !SettingValuesEqual(*before, *now);
}

ModelStatus ModelBaseNoTpl::ValidateSettings() {
  // A number no setting takes (NaN, an infinity) first, in the one wording of every number
  // setting, then the model's own check across its settings (with its own words for
  // what it names), then each setting's rule, in the order of the ids. During an edit, a setting
  // the edit left as it was is not judged by its rule: a value a loaded document held refuses
  // the run that uses it, not a write of another setting, so that a document can be repaired
  // one setting at a time.
  const SettingIdSet ids = GetBoundSettingIds();
  const auto held = [this](int id) { return !IsJudged(id); };
  for (int id = 0; id < kSettingIdCount; ++id) {
    if (!ids.Test(id) || held(id)) continue;
    const double* number = SettingAs<SettingType::kDouble>(*Binding(id));
    if (number != nullptr && NonFinite(Rule(id), *number, textDoor_))
      return CheckSettingRule(GetModelId(), id, Rule(id), *Binding(id), 0, {}, textDoor_);
  }
  if (ModelStatus status = ValidateValues(); status.failed) return status;
  std::int32_t channels = -1;
  for (int id = 0; id < kSettingIdCount; ++id) {
    if (!ids.Test(id) || held(id)) continue;
    const SettingValue& value = *Binding(id);
    if (TypeOf(value) == SettingType::kChannel && channels < 0) channels = host_.GetChannelCount();
    ModelStatus status = CheckSettingRule(GetModelId(), id, Rule(id), value, channels,
                                          id == writtenId_ ? writtenText_ : std::string(),
                                          textDoor_);
    if (status.failed) return status;
    if (Rule(id).kind == SettingRule::Kind::kEventSource) {
      status = CheckEventSource(id);
      if (status.failed) return status;
    }
    if (Rule(id).kind == SettingRule::Kind::kRegionStart ||
        Rule(id).kind == SettingRule::Kind::kRegionEnd) {
      status = CheckRegion(id);
      if (status.failed) return status;
    }
    if (Rule(id).kind == SettingRule::Kind::kBolusRegions) {
      status = CheckBolusRegions(id);
      if (status.failed) return status;
    }
    if (Rule(id).kind == SettingRule::Kind::kListPositions) {
      status = CheckListPositions(id);
      if (status.failed) return status;
    }
    if (Rule(id).kind == SettingRule::Kind::kCatheterSegment) {
      status = CheckCatheterSegment(id);
      if (status.failed) return status;
    }
  }
  return OkModelStatus();
}

ModelStatus ModelBaseNoTpl::CheckEventSource(int id) {
  const SettingRule& rule = Rule(id);
  const Qor::String* text = GetStringSetting(id);
  if (text == nullptr) return OkModelStatus();
  const std::string name = "Setting " + std::to_string(GetModelId()) + "." + std::to_string(id);
  if (text->IsEmpty()) {
    const std::int32_t* use = rule.usedBy >= 0 ? GetIntSetting(rule.usedBy) : nullptr;
    if (use != nullptr && *use == 1)
      return RuleFailure(name + " names no event source, which setting " +
                         std::to_string(GetModelId()) + "." + std::to_string(rule.usedBy) +
                         " = 1 finds the loops from.");
    return OkModelStatus();
  }
  const std::string why = host_.EventSourceRefusal(text->View());
  if (why.empty()) return OkModelStatus();
  return RuleFailure(name + " is no event source of the recording: " + why + ".");
}

std::string ModelBaseNoTpl::RegionEndRefusal(const DataPosition& start, const DataPosition& finish,
                                             bool end, bool alone) {
  // Both ends at 0:0: no region given yet (the selection is empty).
  const DataPosition unset{};
  if (start.tick == unset.tick && start.record == unset.record && finish.tick == unset.tick &&
      finish.record == unset.record)
    return {};
  // The end of the data {0x7FFFFFFF, 0x7FFFFFFF} as the end is no position given (the open end
  // of a region sampled online), and only the start is judged; both ends there are no region
  // given at all (a bolus typed in). Any other position in record 0x7FFFFFFF is a record the
  // recording does not have, judged as every other record.
  const bool openEnd = finish == kEndOfData;
  const bool openStart = openEnd && start == kEndOfData;
  if ((end && openEnd) || (!end && openStart)) return {};
  std::vector<std::int64_t> lengths;
  // A host without records (no recording yet, or one still to be sampled) cannot tell.
  const bool known = host_.RecordLengths(&lengths) && !lengths.empty();
  constexpr std::int64_t kUnknown = std::numeric_limits<std::int64_t>::max();
  // A start at sample 0 of the record after the last: the record online sampling is to add
  // (the region online mode keeps); only the end is judged then.
  const bool nextRecord =
      known && start.tick == 0 && static_cast<std::size_t>(start.record) == lengths.size();
  if (nextRecord && !end) return {};
  // One end judged alone (written while the other is held as it was): a position of the
  // recording, whatever the other holds.
  const DataPosition& self = end ? finish : start;
  const DataPosition& first = alone ? self : openStart || nextRecord ? finish : start;
  const DataPosition& last = alone ? self : openEnd ? start : finish;
  const std::string why = RegionRefusal(
      first.record, first.tick, last.record, last.tick,
      known ? static_cast<std::int64_t>(lengths.size()) : kUnknown,
      [&](std::int64_t r) { return known ? lengths[static_cast<std::size_t>(r)] : kUnknown; }, 0,
      true);
  return why;
}

ModelStatus ModelBaseNoTpl::CheckRegion(int id) {
  const SettingRule& rule = Rule(id);
  const bool end = rule.kind == SettingRule::Kind::kRegionEnd;
  const DataPosition* self = GetDataPositionSetting(id);
  const DataPosition* other = GetDataPositionSetting(rule.partner);
  if (self == nullptr || other == nullptr) return OkModelStatus();
  const DataPosition& start = end ? *other : *self;
  const DataPosition& finish = end ? *self : *other;
  // An end written while the other is held as it was (one `--set` of a pair, as the settings are
  // printed: the start before the end) is judged alone, as a position of the recording; the two
  // are judged as one region when written together and whenever the region is used.
  const std::string why = RegionEndRefusal(start, finish, end, !IsJudged(rule.partner));
  if (why.empty()) return OkModelStatus();
  return RuleFailure("Setting " + std::to_string(GetModelId()) + "." + std::to_string(id) +
                     " is no " + (end ? "end" : "start") + " of a region of the recording: " + why +
                     ".");
}

ModelStatus ModelBaseNoTpl::CheckBolusRegions(int id) {
  const SettingRule& rule = Rule(id);
  const BolusList* list = GetBolusListSetting(id);
  if (list == nullptr) return OkModelStatus();
  std::vector<std::int64_t> lengths;
  const bool known = host_.RecordLengths(&lengths) && !lengths.empty();
  const auto total = [&](std::int32_t from, std::int32_t to) {  // samples of records [from, to)
    std::int64_t n = 0;
    for (std::int32_t r = std::max(from, 0); r < to && r < static_cast<std::int32_t>(lengths.size());
         ++r)
      n += lengths[static_cast<std::size_t>(r)];
    return n;
  };
  for (std::size_t i = 0; i < list->size(); ++i) {
    const BolusEntry& bolus = (*list)[i];
    const std::string at = "Setting " + std::to_string(GetModelId()) + "." + std::to_string(id) +
                           " holds at position " + std::to_string(i) + " a bolus ";
    const DataPosition start{bolus.a, bolus.b}, finish{bolus.c, bolus.d};
    std::string why = RegionEndRefusal(start, finish, false);
    if (why.empty()) why = RegionEndRefusal(start, finish, true);
    if (!why.empty()) return RuleFailure(at + "taken over no region of the recording: " + why + ".");
    // Its value is the single value it is selected into, judged by that value's rule.
    const double v = bolus.value;
    if (!(rule.emptyAllowed && IsEmptyNumberBits(v)) && !(v >= rule.low && v <= rule.high))
      return RuleFailure(at + "whose value must be a finite number from " + NumberText(rule.low) +
                         " to " + NumberText(rule.high) + ", not " + NumberText(v) + ".");
    // Its excluded loops are indices of the loops its region holds: a loop spans samples, so a
    // region holds fewer loops than samples; an entry typed in (no region) holds none.
    if (bolus.indices.empty()) continue;
    const bool noRegion = start == kEndOfData && finish == kEndOfData;
    std::int64_t samples = std::numeric_limits<std::int64_t>::max();
    if (noRegion)
      samples = 0;
    else if (known && !(start == DataPosition{} && finish == DataPosition{}))
      samples = (finish == kEndOfData ? total(start.record, static_cast<std::int32_t>(lengths.size()))
                                      : total(start.record, finish.record) + finish.tick) -
                start.tick;
    for (const std::int32_t loop : bolus.indices) {
      if (loop < 0)
        return RuleFailure(at + "excluding loop " + std::to_string(loop) +
                           ", which is no index of a loop (0 or more).");
      if (noRegion)
        return RuleFailure(at + "excluding loop " + std::to_string(loop) +
                           " with no region to find loops in.");
      if (loop >= samples)
        return RuleFailure(at + "excluding loop " + std::to_string(loop) + ", past the loops its " +
                           "region of " + std::to_string(samples) + " samples can hold.");
    }
  }
  return OkModelStatus();
}

ModelStatus ModelBaseNoTpl::CheckListPositions(int id) {
  const IndexSet* positions = GetIndexSetSetting(id);
  const BolusList* list = GetBolusListSetting(Rule(id).partner);
  if (positions == nullptr || list == nullptr) return OkModelStatus();
  const auto length = static_cast<std::int64_t>(list->size());
  // The set is unordered: the smallest position past the list is named, so that the words do not
  // depend on the set's iteration order.
  std::optional<std::int32_t> past;
  for (const std::int32_t p : *positions)
    if ((p < 0 || p >= length) && (!past || p < *past)) past = p;
  if (!past) return OkModelStatus();
  const std::string listName =
      std::to_string(GetModelId()) + "." + std::to_string(Rule(id).partner);
  return RuleFailure(
      "Setting " + std::to_string(GetModelId()) + "." + std::to_string(id) + " selects position " +
      std::to_string(*past) + " of the list of setting " + listName + ", which " +
      (length == 0   ? std::string("is empty.")
       : length == 1 ? std::string("has 1 entry: position 0.")
                     : "has " + std::to_string(length) + " entries: positions 0 to " +
                           std::to_string(length - 1) + "."));
}

ModelStatus ModelBaseNoTpl::CheckCatheterSegment(int id) {
  const std::int32_t* entry = GetIntSetting(id);
  if (entry == nullptr || *entry == -1) return OkModelStatus();
  const std::shared_ptr<ModelBaseNoTpl> setup = host_.GetModel(kModelSetup);
  const std::int32_t* catheter = setup ? setup->GetIntSetting(Rule(id).partner) : nullptr;
  CatheterPreset preset;
  if (catheter != nullptr) CatheterPresets(*catheter, preset);
  const auto segments = static_cast<std::int64_t>(preset.segmentLengths.size());
  if (*entry >= 0 && *entry < segments) return OkModelStatus();
  return RuleFailure("Setting " + std::to_string(GetModelId()) + "." + std::to_string(id) +
                     " chooses segment entry " + std::to_string(*entry) + " of catheter " +
                     (catheter != nullptr ? std::to_string(*catheter) : std::string("?")) +
                     " (setting 1." + std::to_string(Rule(id).partner) + "), which " +
                     (segments == 0 ? std::string("has no segments: -1 for none.")
                                    : "has " + std::to_string(segments) + " segments: 0 to " +
                                          std::to_string(segments - 1) + ", or -1 for none."));
}

void ModelBaseNoTpl::DropPositionsPastLists() {
  if (!snapshot_) return;
  for (const auto& [id, rule] : rules_) {
    if (rule.kind != SettingRule::Kind::kListPositions) continue;
    IndexSet* positions = GetIndexSetSetting(id);
    const BolusList* list = GetBolusListSetting(rule.partner);
    const BolusList* before = snapshot_->GetBolusListSetting(rule.partner);
    if (positions == nullptr || list == nullptr || before == nullptr) continue;
    if (list->size() >= before->size()) continue;
    const auto length = static_cast<std::int32_t>(list->size());
    std::erase_if(*positions, [length](std::int32_t p) { return p >= length; });
  }
}

ModelStatus ModelBaseNoTpl::CheckValues() {
  ModelStatus status = ValidateSettings();
  if (status.failed) {
    const FlagScope restore(commitSuspended_, true);
    ModelCheckFailedPayload payload{this, status.caption, status.message};
    NotifyModelEvent(GetModelCheckFailedEventId(), reinterpret_cast<LONG_PTR>(&payload));
  }
  return status;
}

ModelStatus ModelBaseNoTpl::GetStatus() {
  ModelStatus status = CheckValues();
  if (status.failed) return status;
  status = GetApplyStatus();
  if (status.failed) return status;
  return OkModelStatus();
}

bool ModelBaseNoTpl::CopyRecordsFrom(ModelBaseNoTpl& other) {
  std::stringbuf settingsBytes, stateBytes;
  {
    Qor::BinOStream out(&settingsBytes);
    out.WriteHeader();
    other.SaveSettings(out);
    Qor::BinOStream state(&stateBytes);
    state.WriteHeader();
    other.SaveState(state);
  }
  try {
    Qor::BinIStream settingsIn(&settingsBytes);
    if (!LoadSettings(settingsIn, kSettingsStreamVersion)) return false;
    Qor::BinIStream stateIn(&stateBytes);
    return LoadState(stateIn, kStateStreamVersion);
  } catch (const XQor&) {
    return false;
  }
}

bool ModelBaseNoTpl::AssignModelFrom(ModelBaseNoTpl* other) {
  if (other == nullptr || other->GetModelId() != GetModelId()) return false;
  const SettingIdSet changed = DiffModelSettings(*this, *other);
  if (!CopyRecordsFrom(*other)) return false;
  ModelChangedPayload payload{this, changed};
  NotifyModelEvent(GetModelChangedEventId(), reinterpret_cast<LONG_PTR>(&payload));
  return true;
}

namespace {

template <SettingType T>
void CopySettingValue(const SettingValue& target, const SettingValue& source) {
  *SettingAs<T>(target) = *SettingAs<T>(source);
}

}  // namespace

void ModelBaseNoTpl::EditFrom(const ModelBaseNoTpl& other) {
  if (other.GetModelId() != GetModelId() || DiffModelSettings(*this, other).Empty()) return;
  SnapshotModel();
  CopyBoundSettingsFrom(other);
}

void ModelBaseNoTpl::CopyBoundSettingsFrom(const ModelBaseNoTpl& other) {
  for (const auto& [id, mine] : bindings_) {
    const SettingValue* theirs = other.Binding(id);
    if (theirs == nullptr || theirs->index() != mine.index()) continue;
    using T = SettingType;
    switch (TypeOf(mine)) {
      case T::kInt:
        CopySettingValue<T::kInt>(mine, *theirs);
        break;
      case T::kChannel:
        CopySettingValue<T::kChannel>(mine, *theirs);
        break;
      case T::kBool:
        CopySettingValue<T::kBool>(mine, *theirs);
        break;
      case T::kDouble:
        CopySettingValue<T::kDouble>(mine, *theirs);
        break;
      case T::kUnit:
        CopySettingValue<T::kUnit>(mine, *theirs);
        break;
      case T::kString:
        CopySettingValue<T::kString>(mine, *theirs);
        break;
      case T::kDoubleVector:
        CopySettingValue<T::kDoubleVector>(mine, *theirs);
        break;
      case T::kBolusList:
        CopySettingValue<T::kBolusList>(mine, *theirs);
        break;
      case T::kIntSet:
        CopySettingValue<T::kIntSet>(mine, *theirs);
        break;
      case T::kDataPosition:
        CopySettingValue<T::kDataPosition>(mine, *theirs);
        break;
      case T::kIndexSet:
        CopySettingValue<T::kIndexSet>(mine, *theirs);
        break;
      case T::kMatrix:
        CopySettingValue<T::kMatrix>(mine, *theirs);
        break;
    }
  }
}

void ModelBaseNoTpl::SnapshotModel() {
  if (snapshot_) return;
  snapshot_ = CopyModel(*this);
}

SettingIdSet ModelBaseNoTpl::GetBoundSettingIds() const {
  SettingIdSet ids;
  for (const auto& [id, value] : bindings_) ids.Set(id);
  return ids;
}

bool ModelBaseNoTpl::LoadSettings(Qor::BinIStream&, std::int32_t) { return true; }
void ModelBaseNoTpl::SaveSettings(Qor::BinOStream&) const {}
bool ModelBaseNoTpl::LoadState(Qor::BinIStream&, std::int32_t) { return true; }
void ModelBaseNoTpl::SaveState(Qor::BinOStream&) const {}

ModelStatus ModelBaseNoTpl::ValidateValues() { return OkModelStatus(); }
ModelStatus ModelBaseNoTpl::GetApplyStatus() { return OkModelStatus(); }
bool ModelBaseNoTpl::IsSettingLocked(int) const { return false; }

bool ModelBaseNoTpl::IsOtherModelFailing(int modelId) {
  std::shared_ptr<ModelBaseNoTpl> other = host_.GetModel(modelId);
  return other != nullptr && other->GetStatus().failed;
}

ModelStatus ModelBaseNoTpl::GetApplyValuesStatus() {
  const FlagScope restore(applyGateSkipped_, true);
  ModelStatus status = GetApplyStatus();
  if (status.failed && status.caption.IsEmpty() && status.message.IsEmpty()) return OkModelStatus();
  return status;
}

ModelStatus ModelBaseNoTpl::AppliedWithoutValues() {
  const int flagId = AppliedSettingId();
  const bool* flag = flagId >= 0 ? GetBoolSetting(flagId) : nullptr;
  if (flag == nullptr || !*flag) return OkModelStatus();
  return GetApplyValuesStatus();
}

ModelStatus ModelBaseNoTpl::AppliedBeforeItsStep() {
  const int flagId = AppliedSettingId();
  const bool* flag = flagId >= 0 ? GetBoolSetting(flagId) : nullptr;
  if (flag == nullptr || !*flag || GetApplyValuesStatus().failed) return OkModelStatus();
  return EarlierStepStatus();
}

ModelStatus ModelBaseNoTpl::EarlierStepStatus() {
  // The check asks the earlier step first: a failure with texts that the check without that
  // step does not give is the step's.
  ModelStatus status = GetApplyStatus();
  if (!status.failed || (status.caption.IsEmpty() && status.message.IsEmpty()))
    return OkModelStatus();
  const ModelStatus values = GetApplyValuesStatus();
  if (values.failed && values.caption == status.caption && values.message == status.message)
    return OkModelStatus();
  return status;
}

bool ModelBaseNoTpl::IsWorkflowModeOn() {
  std::shared_ptr<ModelBaseNoTpl> setup = host_.GetModel(1);
  const bool* mode = setup ? setup->GetBoolSetting(34) : nullptr;
  return mode != nullptr && *mode;
}

void ModelBaseNoTpl::MakeDetached() {
  detached_ = true;
  if (IObserverService* service = ObserverServiceOrNull())
    service->ForgetObserver(static_cast<IObserver*>(this));
}

void ModelBaseNoTpl::ObserveModel(const std::shared_ptr<ModelBaseNoTpl>& other) {
  if (other) Register(static_cast<ISubject*>(other.get()));
}

void ModelBaseNoTpl::OnObservedChange(ModelBaseNoTpl&, SettingIdSet) {}

void ModelBaseNoTpl::SwitchOffApplied(int appliedId) {
  if (!IsLocked(appliedId)) SetSettingValue<SettingType::kBool>(*this, appliedId, false);
  Commit();
}

void ModelBaseNoTpl::NotifyAllSettingsChanged() {
  const bool outer = relayingAllIds_;
  relayingAllIds_ = true;
  ModelChangedPayload payload{this, GetBoundSettingIds()};
  NotifyModelEvent(GetModelChangedEventId(), reinterpret_cast<LONG_PTR>(&payload));
  relayingAllIds_ = outer;
}

void ModelBaseNoTpl::ForwardObservedChange(const ModelChangedPayload* payload) {
  if (payload == nullptr || payload->model == nullptr || payload->refused != nullptr || detached_ ||
      host_.IsLoadingSettings())
    return;
  // A model that tells its observers all its ids because another model changed has not changed
  // itself: models that switch off on any change of it must not react.
  if (payload->model->relayingAllIds_) return;
  // The workflow in effect changed (its kind, or workflow mode, which stands for no workflow when
  // off): a calibration left applied outside the workflows it takes part in would read as on
  // while it does nothing, which its apply check refuses at every door. It is switched off in
  // that change, as a channel move switches a calibration off.
  if (payload->model->GetModelId() == kModelSetup &&
      (payload->changed.Test(kSettingWorkflowKind) ||
       payload->changed.Test(kSettingGuidedWorkflow)))
    if (const int flagId = AppliedSettingId(); flagId >= 0)
      if (const bool* flag = GetBoolSetting(flagId);
          flag != nullptr && *flag && !CalibrationActsInKind(GetModelId(), GetWorkflowKind(host_)))
        SwitchOffApplied(flagId);
  OnObservedChange(*payload->model, payload->changed);
}

bool ReadInt32Field(Qor::BinIStream& in, std::int32_t& target) {
  std::int32_t value = 0;
  in >> value;
  target = value;
  return in.Good();
}

bool FitsInRemaining(Qor::BinIStream& in, std::uint64_t count, std::uint64_t elementBytes) {
  const std::int64_t remaining = in.BytesRemaining();
  if (remaining < 0) return true;
  return elementBytes == 0 || count <= static_cast<std::uint64_t>(remaining) / elementBytes;
}

bool ReadRecordCount(Qor::BinIStream& in, std::int32_t& count, std::uint64_t elementBytes) {
  count = 0;
  in >> count;
  return in.Good() && count >= 0 &&
         FitsInRemaining(in, static_cast<std::uint64_t>(count), elementBytes);
}

void WriteUnitField(Qor::BinOStream& out, const UnitSetting& unit) {
  out << unit.PrefixCode() << Qor::String(std::u16string_view(unit.Unit()));
}

bool ReadUnitField(Qor::BinIStream& in, UnitSetting& unit) {
  std::int32_t code = 0;
  Qor::String text;
  in >> code >> text;
  if (!in.Good()) return false;
  unit.SetPrefixFromCode(code);
  std::u16string name = text.ToStdString();
  // A unit written with its micro letter in the text and no prefix code ("µL", or "μL" with the
  // Greek mu, as another writer or a keyboard makes it) reads as `--set` reads that text: the
  // micro prefix, held as the micro sign, before the rest.
  if (unit.Prefix() == 0 && name.size() > 1 && (name[0] == u'\u00B5' || name[0] == u'\u03BC')) {
    unit.SetPrefixFromCode(6);
    name.erase(0, 1);
  }
  unit.SetUnit(name);
  return true;
}

// ---- creation and copies ------------------------------------------------------------------------

std::shared_ptr<ModelBaseNoTpl> MakeSharedModel(ModelBaseNoTpl* model) {
  if (model == nullptr) return nullptr;
  model->AddRef();
  return std::shared_ptr<ModelBaseNoTpl>(model, [](ModelBaseNoTpl* m) { m->Release(); });
}

std::shared_ptr<ModelBaseNoTpl> CreateDetachedModel(int modelId, ModelHost& host) {
  ModelClassObjBase* classObject = FindModelClassObject(modelId);
  if (classObject == nullptr) return nullptr;
  std::shared_ptr<ModelBaseNoTpl> model = classObject->CreateModel(host);
  if (model) model->MakeDetached();
  return model;
}

std::shared_ptr<ModelBaseNoTpl> CopyModel(ModelBaseNoTpl& source) {
  std::shared_ptr<ModelBaseNoTpl> copy = CreateDetachedModel(source.GetModelId(), source.Host());
  if (copy && !copy->AssignModelFrom(&source)) return nullptr;
  return copy;
}

SettingIdSet DiffModelSettings(const ModelBaseNoTpl& model, const ModelBaseNoTpl& other) {
  SettingIdSet changed;
  for (int id = 0; id <= kLastSettingId; ++id) {
    const SettingValue* mine = model.Binding(id);
    if (mine == nullptr) continue;
    const SettingValue* theirs = other.Binding(id);
    if (theirs == nullptr || !SettingValuesEqual(*mine, *theirs)) changed.Set(id);
  }
  return changed;
}

// ---- typed setters ------------------------------------------------------------------------------

namespace {
using T = SettingType;
}  // namespace

bool SetPressureBase1Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 3, v, true);
}
bool SetPressureBase2Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 5, v, true);
}
bool SetPressureAppliedSetting(ModelBaseNoTpl& m, bool v) {
  return SetSettingValue<T::kBool>(m, 7, v, true);
}
bool SetConductanceBase1Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 8, v, true);
}
bool SetConductanceBase2Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 10, v, true);
}
bool SetConductanceAppliedSetting(ModelBaseNoTpl& m, bool v) {
  return SetSettingValue<T::kBool>(m, 12, v, true);
}
bool SetPressureConverted1Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 4, v, true);
}
bool SetPressureConverted2Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 6, v, true);
}
bool SetConductanceConverted1Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 9, v, true);
}
bool SetConductanceConverted2Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 11, v, true);
}
bool SetConductanceUnitSetting(ModelBaseNoTpl& m, const UnitSetting& v) {
  return SetSettingValue<T::kUnit>(m, 13, v, true);
}
bool SetVolumeUnitSetting(ModelBaseNoTpl& m, const UnitSetting& v) {
  return SetSettingValue<T::kUnit>(m, 49, v, true);
}
bool SetVolumeConverted1Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 52, v, true);
}
bool SetVolumeConverted2Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 53, v, true);
}
bool SetPhaseConverted1Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 78, v, true);
}
bool SetPhaseConverted2Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 80, v, true);
}
bool SetCuvetteSlopeSetting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 15, v);
}
bool SetCuvetteInterceptSetting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 16, v);
}
bool SetCuvetteEnabledSetting(ModelBaseNoTpl& m, bool v) {
  return SetSettingValue<T::kBool>(m, 17, v);
}
bool SetParallelConductanceSetting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 18, v);
}
bool SetSalineEnabledSetting(ModelBaseNoTpl& m, bool v) {
  return SetSettingValue<T::kBool>(m, 19, v);
}
bool SetLoopDetectionSourceSetting(ModelBaseNoTpl& m, std::int32_t v) {
  return SetSettingValue<T::kInt>(m, 28, v);
}
bool SetQrsSourceSetting(ModelBaseNoTpl& m, const Qor::String& v) {
  return SetSettingValue<T::kString>(m, 29, v);
}
bool SetMinPeakHeightSetting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 30, v);
}
bool SetMinPeriodSetting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 31, v);
}
bool SetPeriodUnitSetting(ModelBaseNoTpl& m, std::int32_t v) {
  return SetSettingValue<T::kInt>(m, 32, v);
}
bool SetCuvetteKnownVolumesSetting(ModelBaseNoTpl& m, const DoubleVector& v) {
  return SetSettingValue<T::kDoubleVector>(m, 37, v);
}
bool SetCuvetteConductanceMatrixSetting(ModelBaseNoTpl& m, const ValueMatrix& v) {
  return SetSettingValue<T::kMatrix>(m, 38, v);
}
bool SetBolusListSetting(ModelBaseNoTpl& m, const BolusList& v) {
  return SetSettingValue<T::kBolusList>(m, 40, v);
}
bool SetBolusSelectionSetting(ModelBaseNoTpl& m, const IndexSet& v) {
  return SetSettingValue<T::kIndexSet>(m, 41, v, true);
}
bool SetVolumeBase1Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 50, v, true);
}
bool SetVolumeBase2Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 51, v, true);
}
bool SetTableColumnsSetting(ModelBaseNoTpl& m, const IntSet& v) {
  return SetSettingValue<T::kIntSet>(m, 55, v);
}
bool SetTableSetting57(ModelBaseNoTpl& m, bool v) { return SetSettingValue<T::kBool>(m, 57, v); }
bool SetAnalysisRegionStartSetting(ModelBaseNoTpl& m, DataPosition v) {
  return SetSettingValue<T::kDataPosition>(m, 59, v);
}
bool SetAnalysisRegionEndSetting(ModelBaseNoTpl& m, DataPosition v) {
  return SetSettingValue<T::kDataPosition>(m, 60, v);
}
bool SetKnownVolumeBaseEsvSetting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 65, v, true);
}
bool SetKnownVolumeBaseEdvSetting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 66, v, true);
}
bool SetKnownVolumeBaseSvSetting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 67, v, true);
}
bool SetPhaseBase1Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 77, v, true);
}
bool SetPhaseBase2Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 79, v, true);
}
bool SetPhaseAppliedSetting(ModelBaseNoTpl& m, bool v) {
  return SetSettingValue<T::kBool>(m, 81, v, true);
}
bool SetMagnitudeBase1Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 83, v, true);
}
bool SetMagnitudeBase2Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<T::kDouble>(m, 85, v, true);
}

// ---- single-setting reads -----------------------------------------------------------------------

namespace {
template <SettingType Type>
SettingMemberType<Type> ReadOr(const ModelBaseNoTpl& model, int id) {
  const SettingMemberType<Type>* member = model.Setting<Type>(id);
  return member != nullptr ? *member : SettingMemberType<Type>{};
}
}  // namespace

std::int32_t GetAnalysisType(const ModelBaseNoTpl& m) { return ReadOr<T::kInt>(m, 20); }
bool GetTableSummaryShown(const ModelBaseNoTpl& m) { return ReadOr<T::kBool>(m, 56); }
bool GetLoopMarkersShown(const ModelBaseNoTpl& m) { return ReadOr<T::kBool>(m, 36); }
bool GetAlphaApplied(const ModelBaseNoTpl& m) { return ReadOr<T::kBool>(m, 43); }
bool GetKnownVolumeApplied(const ModelBaseNoTpl& m) { return ReadOr<T::kBool>(m, 71); }
bool GetRhoCalibrationApplied(const ModelBaseNoTpl& m) { return ReadOr<T::kBool>(m, 91); }
UnitSetting GetConductanceUnit(const ModelBaseNoTpl& m) { return ReadOr<T::kUnit>(m, 13); }
UnitSetting GetVolumeCalibrationUnit(const ModelBaseNoTpl& m) { return ReadOr<T::kUnit>(m, 49); }
UnitSetting GetKnownVolumeUnit(const ModelBaseNoTpl& m) { return ReadOr<T::kUnit>(m, 64); }

}  // namespace Cardyx
