// model_base.h — the setting model base: bindings of setting ids to members, typed access, the
// edit protocol (snapshot, setters, commit with checks and change events, revert), observation
// between models, the model class objects and the typed setters.
//
// A model holds a fixed group of numbered settings as typed members, bound by id in its
// constructor. An edit: setters take a snapshot (a silent copy of the model) before their first
// change; Commit checks the values, compares them with the snapshot and, when a setting differs,
// marks the host's settings modified and notifies event 34 with the changed ids, then 36 (apply
// check passed) or 37 (failed). A commit whose value check fails keeps the edit open and tells
// event 35 with the reason, then event 34 with the refused ids and that reason (no 36 or 37, the
// settings not marked modified). Revert assigns the snapshot back. Events go through the host
// observer service (model_events.h) to the observers of the model, synchronously.
//
// Copies. A snapshot, and every model made with CreateDetachedModel or CopyModel (the settings
// dialog's copies, the reset to defaults), is detached: it observes nothing, never reacts to
// another model's change and never commits (its Commit drops its own snapshot and answers false),
// so nothing outside it changes through it and Revert restores exactly the values from before the
// edit.
//
// Lifetime: a model is a COM-style object with one interlocked count shared by all its faces
// (subject, observer, command and message handler). MakeSharedModel takes the first reference
// for the shared pointer it returns; every other holder AddRefs and Releases. The last Release
// sets the count to 0xC0000001 while the model destroys itself, and destruction leaves the host
// observer service (as subject and as observer). Every operation runs on the host's
// user-interface thread; the notifying and commit-suspended flags are re-entrancy markers, not
// locks.
#pragma once
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/model_events.h"
#include "document/model_host.h"
#include "document/setting_values.h"
#include "foundation/bin_stream.h"
#include "foundation/special_numbers.h"
#include "foundation/unknown_imp.h"
#include "hostclient/kiv_event_handler.h"
#include "hostclient/kiv_subject.h"
#include "hostclient/startup_lists.h"

namespace Cardyx {

// The result of a value check or an apply check. Texts come from the string table.
struct ModelStatus {
  bool failed = false;
  Qor::String caption;
  Qor::String message;
};
// The shared OK status {false, "", ""}.
const ModelStatus& OkModelStatus();
// {true, caption, message} from two string-table ids, product placeholders replaced; id 0 gives
// an empty text, so MakeFailedModelStatus(0, 0) is "failed without texts" (not applied, or not
// complete).
ModelStatus MakeFailedModelStatus(UINT captionId, UINT messageId);
// {true, caption, message} where the message is the string-table format `formatId` with
// `argument` in place of "%1".
ModelStatus FormatCheckFailure(UINT captionId, UINT formatId, const Qor::String& argument);
// FormatCheckFailure with the argument taken from the string table ("first", "second", "rho"…).
ModelStatus FormatCheckFailure(UINT captionId, UINT formatId, UINT argumentId);

// What a setting accepts beyond its type: the one rule of the setting, kept with the model that
// binds it and asked by every door that writes it (the model's own value check, which every
// commit runs, the pages and dialogs for their bounds, the host's command line and scripts).
//   kAny: every value of the type (doubles: no infinity, which no setting takes);
//   kRange: a number from `low` to `high` inclusive; EmptyNumber (a field not filled in yet)
//     only with `emptyAllowed`;
//   kChoices: one of `choices`.
// Every unit setting also refuses a character that breaks, reorders or hides the line it is
// written in (a control character, U+0000 to U+001F and U+007F to U+009F; a line or paragraph
// separator; a bidirectional control; an invisible character such as U+200B or U+FEFF: the one
// list of platform/base/utf.h, FirstDisruptiveCharacter) or that stands for text lost in decoding
// (U+FFFD, a lone surrogate), as the document file's conversions and a recording's header units
// do: a unit heads the columns of tables and the views. Every channel setting refuses a channel
// the recording does not have (NoChannel, none, always passes): those rules come with the type.
struct SettingRule {
  // kLoopIndex: an index of one of the loops the document's results hold, or -1 for none; the
  // document checks it against its loops (a model does not know them).
  // kEventSource: a text setting holding a formula of the host's that gives events (the source
  // loops are found from); empty for none. It refuses what breaks, reorders or hides its line, as
  // a unit does; the host judges the formula against its recording (ModelHost::
  // EventSourceRefusal), and an empty text is refused while the int setting `usedBy` of the same
  // model is 1 (the detection that reads it).
  // kRegionStart, kRegionEnd: a data position ending a region of the recording with the setting
  // `partner` of the same model (the other end): each end in a record the recording has, at a
  // sample within it, the end not before the start (hostclient/region_rule.h, the rule of the
  // host's selection too); the unset region (both ends 0:0) passes.
  // kBolusRegions: a bolus list whose every entry was taken over a region of the recording: its
  // start and end judged by the region rule above (both at the end of the data {0x7FFFFFFF,
  // 0x7FFFFFFF} is none given, as an entry typed in holds; both at 0:0 the unset region), its
  // value a finite number from `low` to `high` or empty, and its excluded loops indices of loops
  // its region can hold (0 or more, fewer than its samples; none without a region).
  // kListPositions: a set of 0-based positions in the list setting `partner` of the same model
  // (the bolus selection of the bolus list): each names an entry the list holds. When an edit
  // shortens the list, the positions past its new end are dropped at the commit, as a selected
  // loop past the loops becomes none.
  // kLoopIndices: a set of indices of loops the document's results hold (0 or more); the
  // document checks it against its loops as it checks kLoopIndex, while it has loops.
  // kNumbers: a list or table of numbers, each finite or empty (a cell not filled in yet); a
  // table has at most kLargestTableSide rows and as many columns.
  // kColumns: a set of column numbers of a table, each from `low` to `high`.
  // kCatheterSegment: an entry of the segment list of the catheter the set-up model's setting
  // `partner` chooses (CatheterPresets), or -1 for none; a catheter without segments takes -1
  // alone.
  enum class Kind {
    kAny,
    kRange,
    kChoices,
    kLoopIndex,
    kEventSource,
    kRegionStart,
    kRegionEnd,
    kListPositions,
    kBolusRegions,
    kLoopIndices,
    kNumbers,
    kColumns,
    kCatheterSegment
  };
  Kind kind = Kind::kAny;
  static constexpr std::int32_t kLargestTableSide = 65536;
  double low = 0.0, high = 0.0;
  bool emptyAllowed = false;
  std::vector<std::int32_t> choices;
  // A unit setting that names its quantity: the units it takes, each with or without an SI prefix
  // letter ({"L"}: µL, mL, L, …); empty for any unit.
  std::vector<std::u16string> units;

  // The unit families, one rule each for every setting of that quantity: the prefix letter is
  // what the values are scaled by, and the unit heads the columns they are shown in.
  //   volume: L (the cuvette, volume and known-volume calibrations' units);
  //   conductance: S or RVU (the conductance calibration's unit: the conductance page offers mS
  //     and RVU, the two-channel page µS and mS);
  //   admittance: S (the magnitude calibration's unit).
  static SettingRule VolumeUnit() { return Units({u"L"}); }
  static SettingRule ConductanceUnit() { return Units({u"S", u"RVU"}); }
  static SettingRule AdmittanceUnit() { return Units({u"S"}); }
  // A channel setting: the role of the channel it names ("pressure"), for its refusal's words.
  std::u16string role;
  // kEventSource: the setting whose value 1 reads the source; -1 for none.
  int usedBy = -1;
  // kRegionStart, kRegionEnd: the setting holding the region's other end; kListPositions: the
  // list setting the positions are in.
  int partner = -1;

  static SettingRule Range(double low, double high, bool emptyAllowed = false) {
    SettingRule rule;
    rule.kind = Kind::kRange;
    rule.low = low;
    rule.high = high;
    rule.emptyAllowed = emptyAllowed;
    return rule;
  }
  // Any finite number, or empty (a field not filled in yet): refuses NaN, as every number the
  // model's check reads refuses it, whether or not the current mode reads this one.
  static SettingRule Number() {
    return Range(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max(), true);
  }
  // The whole numbers from `first` to `last`.
  static SettingRule Choices(std::int32_t first, std::int32_t last) {
    SettingRule rule;
    rule.kind = Kind::kChoices;
    for (std::int32_t c = first; c <= last; ++c) rule.choices.push_back(c);
    return rule;
  }
  static SettingRule Units(std::initializer_list<std::u16string> units) {
    SettingRule rule;
    rule.units.assign(units.begin(), units.end());
    return rule;
  }
  static SettingRule Choices(std::initializer_list<std::int32_t> list) {
    SettingRule rule;
    rule.kind = Kind::kChoices;
    rule.choices.assign(list.begin(), list.end());
    return rule;
  }
  static SettingRule Channel(std::u16string role) {
    SettingRule rule;
    rule.role = std::move(role);
    return rule;
  }
  static SettingRule EventSource(int usedBy) {
    SettingRule rule;
    rule.kind = Kind::kEventSource;
    rule.usedBy = usedBy;
    return rule;
  }
  static SettingRule Region(bool end, int partner) {
    SettingRule rule;
    rule.kind = end ? Kind::kRegionEnd : Kind::kRegionStart;
    rule.partner = partner;
    return rule;
  }
  static SettingRule ListPositions(int list) {
    SettingRule rule;
    rule.kind = Kind::kListPositions;
    rule.partner = list;
    return rule;
  }
  // Each entry's value judged as the single value it stands for is (from `low` to `high`, or
  // empty: a bolus list's parallel volumes by the parallel volume's rule).
  static SettingRule BolusRegions(double low, double high) {
    SettingRule rule;
    rule.kind = Kind::kBolusRegions;
    rule.low = low;
    rule.high = high;
    rule.emptyAllowed = true;
    return rule;
  }
  static SettingRule LoopIndex() {
    SettingRule rule;
    rule.kind = Kind::kLoopIndex;
    return rule;
  }
  static SettingRule LoopIndices() {
    SettingRule rule;
    rule.kind = Kind::kLoopIndices;
    return rule;
  }
  static SettingRule Columns(std::int32_t first, std::int32_t last) {
    SettingRule rule;
    rule.kind = Kind::kColumns;
    rule.low = first;
    rule.high = last;
    return rule;
  }
  static SettingRule CatheterSegment(int catheter) {
    SettingRule rule;
    rule.kind = Kind::kCatheterSegment;
    rule.partner = catheter;
    return rule;
  }
  static SettingRule Numbers() {
    SettingRule rule;
    rule.kind = Kind::kNumbers;
    return rule;
  }
};

// The rule's refusal of the value `value` of setting `id` of model `modelId` (the type's own
// rules included; `channels` the recording's channel count), OK when it passes. The message names
// the setting ("Setting 1.30 takes a number from 1e-09 to 1000.").
// A number is named as the door was given it (`written`: the text as written, blanks around it
// dropped; "1E21", "+5") where the door knows it, else in its shortest form; NaN and the
// infinities are refused in one wording at every number setting ("Setting 6.18 must be a finite
// number."), whatever other rule the setting has (a step page's box holding no number, which
// reads as InvalidNumber, only with `textDoor`: see ModelBaseNoTpl::NoteWrittenText).
ModelStatus CheckSettingRule(int modelId, int id, const SettingRule& rule,
                             const SettingValue& value, std::int32_t channels,
                             std::string_view written = {}, bool textDoor = true);
// The rule in one line, as `vireonix` lists it: "any", "range LOW HIGH" (" or empty" added when
// EmptyNumber passes), "choices A,B,…", "unit" (unit settings; "unit L" for one that takes only
// L with a prefix letter or none, "unit S,RVU" for one that takes S or RVU so), "channel"
// (channel settings), "loop" (an index of a loop, -1 for none), "event source" (a formula giving
// events over the recording's channels, or empty), "region start" and "region end" (a
// record:sample of the recording, the end not before the start), "positions of setting N" (0-based
// positions of the entries of list setting N of the same model), "bolus regions" (a bolus list
// whose entries' regions are regions of the recording), "loops" (indices of loops, 0 or more),
// "numbers" (a list of finite numbers or empty ones), "table of numbers" (the same in rows and
// columns), "columns LOW HIGH" (a set of a table's column numbers), "segment of setting 1.N" (an
// entry of the segment list of the catheter set-up setting N chooses, -1 for none).
std::string DescribeSettingRule(const SettingRule& rule, SettingType type);

// Stream versions that AssignModelFrom passes to the loaders: those of the document's settings
// stream (kind 0) and state stream (kind 1).
inline constexpr std::int32_t kSettingsStreamVersion = 22;
inline constexpr std::int32_t kStateStreamVersion = 12;

// The abstract model: a subject whose observers the host observer service keeps.
class Model : public KivSubject {
 public:
  virtual int GetModelId() const = 0;
};

class ModelBaseNoTpl : public Model, public KivEventHandlerT<1>, public Qor::CComObjectRoot {
  KIV_DECLARE_EVENT_TABLE(ModelBaseNoTpl, KivEventHandlerT<1>)

 public:
  explicit ModelBaseNoTpl(ModelHost& host);
  ~ModelBaseNoTpl() override;
  ModelBaseNoTpl(const ModelBaseNoTpl&) = delete;
  ModelBaseNoTpl& operator=(const ModelBaseNoTpl&) = delete;

  // IUnknown of every face: QueryInterface answers IUnknown and ISubject (the subject face) and
  // the handler interfaces, each with an added reference. The count while the model destroys
  // itself after its last Release.
  static constexpr LONG kDestroyingCount = static_cast<LONG>(0xC0000001u);
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  ModelHost& Host() const { return host_; }

  // ---- an edit a page holds open
  // A page whose boxes store their text on each keystroke holds its edit open until an Apply
  // takes it (its values may be refused meanwhile). A door that writes the model otherwise (a
  // script's setting write) first ends that edit with EndHeldEdit: the holder puts the model back
  // as it was before the edit began and forgets the edit, so that the write is made on the
  // values the page's edit started from, never on a prefix of a refused text. One holder at a
  // time; a holder leaves with ReleaseEditHolder before it goes.
  class EditHolder {
   public:
    virtual void EndEditForAnotherDoor() = 0;

   protected:
    ~EditHolder() = default;
  };
  void SetEditHolder(EditHolder* holder) { editHolder_ = holder; }
  void ReleaseEditHolder(const EditHolder* holder) {
    if (editHolder_ == holder) editHolder_ = nullptr;
  }
  void EndHeldEdit() {
    if (EditHolder* holder = editHolder_) {
      editHolder_ = nullptr;
      holder->EndEditForAnotherDoor();
    }
  }

  // ---- edit protocol
  // Ends the edit: false without a snapshot; with commit suspended (or on a detached model) drops
  // the snapshot, false; when CheckValues fails keeps the snapshot (event 35 sent, then event 34
  // with the refused ids and the check's reason when some value differs), false; when no
  // setting differs from the snapshot drops it, false. A calibration whose applied flag is set
  // while its values are not all filled in (AppliedWithoutValues) has the flag cleared as part
  // of the edit (unless locked), so that the commit never leaves a calibration marked applied
  // that no conversion can be built from; whoever wrote the edit tells its user so. Otherwise
  // (some setting differs) drops the snapshot, calls the host's
  // SetSettingsModified once, notifies 34 with the changed ids, then 37 when GetApplyStatus fails
  // and 36 when it passes, and answers true.
  virtual bool Commit();
  // Assigns the snapshot back (event 34 with every id that differed) and drops it; nothing
  // without a snapshot.
  virtual void Revert();
  // ValidateValues; when it fails, notifies event 35 (caption, message) with commit suspended
  // raised for the duration. Answers the status either way.
  virtual ModelStatus CheckValues();
  // The value check without events: every setting's rule, then ValidateValues. What CheckValues
  // reports; for the callers that only ask.
  ModelStatus ValidateSettings();
  // The rule of setting `id` (kAny for an id the model binds without one, or does not bind).
  const SettingRule& Rule(int id) const;
  // Whether setting `id` is judged by the value check now: always outside an edit; during one,
  // only when the edit changed it (a number compared by its bits). A value a loaded document
  // held refuses the run that uses it, not the write of another setting. ValidateValues asks it
  // for each setting its checks across settings name.
  bool IsJudged(int id) const;
  // The text a door that reads values as text wrote setting `id` from (a setting's text, a
  // command's argument, the settings dialog's box; `id` -1: values restored as saved, asked by
  // such a door), for the value check to name a number as written and to refuse NaN in the one
  // wording of every number setting ("Setting 6.18 must be a finite number."), as it refuses an
  // infinity. A step page's box that holds no number (InvalidNumber) keeps its model's own words
  // for it ("The slope entered is not a number."). Forgotten by ForgetWrittenText, which the door
  // calls once its check is done.
  void NoteWrittenText(int id, std::string text) {
    textDoor_ = true;
    writtenId_ = id;
    writtenText_ = std::move(text);
  }
  void ForgetWrittenText() {
    textDoor_ = false;
    writtenId_ = -1;
    writtenText_.clear();
  }
  // The host's judgement of the event source text setting `id` holds (its kEventSource rule):
  // refused when the host finds it no event source of its data, or when it is empty while the
  // setting that reads it asks for it.
  ModelStatus CheckEventSource(int id);
  // The region rule of data position setting `id` (kRegionStart or kRegionEnd) over the host's
  // records.
  ModelStatus CheckRegion(int id);
  // The rule of position set setting `id` (kListPositions): every position names an entry of its
  // list setting.
  ModelStatus CheckListPositions(int id);
  // The rule of segment entry setting `id` (kCatheterSegment), against the catheter chosen now.
  ModelStatus CheckCatheterSegment(int id);
  // The rule of bolus list setting `id` (kBolusRegions): each entry's region one of the recording.
  ModelStatus CheckBolusRegions(int id);
  // Why the region from `start` to `finish` is no region of the host's recording, judging its end
  // (`end`) or its start; empty when that end passes.
  std::string RegionEndRefusal(const DataPosition& start, const DataPosition& finish, bool end,
                               bool alone = false);
  // At a commit: where the edit shortened a list, the positions past its new end are dropped from
  // the position sets that select from it.
  void DropPositionsPastLists();
  // The failed status of CheckValues, else that of GetApplyStatus, else OK. Sends event 35 when
  // the values fail.
  virtual ModelStatus GetStatus();
  virtual void SetCommitSuspended(bool suspended) { commitSuspended_ = suspended; }
  bool IsCommitSuspended() const { return commitSuspended_; }
  virtual bool IsNotifying() const { return notifying_; }
  // Copies every setting and the state of `other` (same model id) through its two records read
  // at versions 22 and 12, then notifies 34 with the ids that differed before (possibly none);
  // true. False without an event for no model, another id, or a record that does not read back
  // (the model may then be partly assigned). Does not mark the host's settings modified.
  virtual bool AssignModelFrom(ModelBaseNoTpl* other);
  // Takes the setting values of `other` (same model id) as an edit of this model, as the setters
  // do: when a setting differs, the snapshot is taken and every bound setting is copied, with no
  // event; Commit then reports the change. Nothing for another id.
  void EditFrom(const ModelBaseNoTpl& other);
  // Copies the value of every setting both models bind with the same type; no snapshot, no event.
  void CopyBoundSettingsFrom(const ModelBaseNoTpl& other);
  // Takes the snapshot of the open edit when there is none: a detached copy of this model.
  virtual void SnapshotModel();
  bool HasSnapshot() const { return snapshot_ != nullptr; }
  bool IsDetached() const { return detached_; }

  // ---- settings
  SettingIdSet GetBoundSettingIds() const;
  // The bound member of `id` when its type is T, else null.
  template <SettingType T>
  SettingMemberType<T>* Setting(int id) const {
    auto it = bindings_.find(id);
    return it != bindings_.end() ? SettingAs<T>(it->second) : nullptr;
  }
  const SettingValue* Binding(int id) const {
    auto it = bindings_.find(id);
    return it != bindings_.end() ? &it->second : nullptr;
  }
  ValueMatrix* GetMatrixSetting(int id) const { return Setting<SettingType::kMatrix>(id); }
  IndexSet* GetIndexSetSetting(int id) const { return Setting<SettingType::kIndexSet>(id); }
  DataPosition* GetDataPositionSetting(int id) const {
    return Setting<SettingType::kDataPosition>(id);
  }
  IntSet* GetIntSetSetting(int id) const { return Setting<SettingType::kIntSet>(id); }
  std::int32_t* GetIntSetting(int id) const { return Setting<SettingType::kInt>(id); }
  BolusList* GetBolusListSetting(int id) const { return Setting<SettingType::kBolusList>(id); }
  DoubleVector* GetDoubleVectorSetting(int id) const {
    return Setting<SettingType::kDoubleVector>(id);
  }
  Qor::String* GetStringSetting(int id) const { return Setting<SettingType::kString>(id); }
  UnitSetting* GetUnitSetting(int id) const { return Setting<SettingType::kUnit>(id); }
  double* GetDoubleSetting(int id) const { return Setting<SettingType::kDouble>(id); }
  bool* GetBoolSetting(int id) const { return Setting<SettingType::kBool>(id); }
  std::int32_t* GetChannelSetting(int id) const { return Setting<SettingType::kChannel>(id); }

  // ---- records (base: nothing read or written; loads answer true)
  virtual bool LoadSettings(Qor::BinIStream& in, std::int32_t version);
  virtual void SaveSettings(Qor::BinOStream& out) const;
  virtual bool LoadState(Qor::BinIStream& in, std::int32_t version);
  virtual void SaveState(Qor::BinOStream& out) const;

  // ---- checks and locks (base: OK, unlocked)
  bool IsLocked(int id) const { return IsSettingLocked(id); }
  virtual ModelStatus ValidateValues();
  virtual ModelStatus GetApplyStatus();
  virtual bool IsSettingLocked(int id) const;

  // For apply checks: the host's model `modelId` reports a failed status; setting 34 of model 1.
  bool IsOtherModelFailing(int modelId);
  bool IsWorkflowModeOn();

  // ---- the applied flag of a calibration
  // The bool setting that switches the model's calibration on; -1 for a model without one.
  virtual int AppliedSettingId() const { return -1; }
  // The apply check without its first column (the earlier step of a guided workflow): failed
  // with its texts when the calibration's values are not all filled in, so that no conversion
  // can be built from them; OK otherwise (failed without texts while not applied).
  ModelStatus GetApplyValuesStatus();
  // True while GetApplyValuesStatus asks the apply check: CalibrationApplyStatus then skips the
  // prerequisite step.
  bool IsApplyGateSkipped() const { return applyGateSkipped_; }
  // Whether the applied flag is set while the values it needs are not all there: a state no
  // door leaves a calibration in (a commit switches it off); a document restored as saved may
  // hold it. The values' failure, OK when the flag is clear or the values are complete.
  ModelStatus AppliedWithoutValues();
  // Whether the applied flag is set while the apply check refuses it for its earlier step alone
  // (a guided workflow whose earlier step is not complete: "Complete the setup step before
  // applying pressure calibration."): that failure, OK when the flag is clear, the values are
  // missing (AppliedWithoutValues says so) or the check passes. A step page refuses the tick on
  // it; every other door asks it here.
  ModelStatus AppliedBeforeItsStep();
  // The apply check's earlier-step part alone, whatever the values and the flag: its failure
  // ("Complete the setup step before applying pressure calibration.") when the earlier step of a
  // guided workflow is not complete, OK otherwise.
  ModelStatus EarlierStepStatus();

  // Turns a freshly created model into a detached copy (see the file comment): it stops
  // observing every model it attached to in its constructor.
  void MakeDetached();

 protected:
  // Binds `id` to a member (again: replaces the earlier binding), with the setting's rule.
  void BindSetting(int id, SettingValue value, SettingRule rule = {}) {
    bindings_[id] = value;
    if (rule.kind == SettingRule::Kind::kAny && rule.units.empty() && rule.role.empty())
      rules_.erase(id);
    else
      rules_[id] = std::move(rule);
  }
  // Observes `other` for event 34 (nothing for an empty pointer).
  void ObserveModel(const std::shared_ptr<ModelBaseNoTpl>& other);
  // Switches a calibration off: unless `appliedId` is locked, clears that bool (snapshot first
  // when it was set); then commits, so an applied calibration ends with events 34 and 37.
  void SwitchOffApplied(int appliedId);
  // Tells the model's observers event 34 with every bound id, without a commit and without
  // marking the host's settings modified (pages re-evaluate what depends on other models).
  // Other models do not react to it (it is no change of this model's values).
  void NotifyAllSettingsChanged();
  // Called for event 34 of an observed model, except while the host loads its settings and on a
  // detached model. Base: nothing.
  virtual void OnObservedChange(ModelBaseNoTpl& changed, SettingIdSet ids);

 private:
  void ForwardObservedChange(const ModelChangedPayload* payload);
  // Event 34 for a commit that the value check refused: the ids that differ from the snapshot,
  // with the check's caption and message; nothing when none differs.
  void NotifyRefusedChange(const ModelStatus& check);
  // Copies both records of `other` through the current record versions; no event.
  bool CopyRecordsFrom(ModelBaseNoTpl& other);
  void NotifyModelEvent(DWORD eventId, LONG_PTR data);

  std::unordered_map<int, SettingValue> bindings_;
  std::unordered_map<int, SettingRule> rules_;
  ModelHost& host_;
  bool commitSuspended_ = false;
  std::shared_ptr<ModelBaseNoTpl> snapshot_;
  bool textDoor_ = false;
  int writtenId_ = -1;
  std::string writtenText_;
  bool notifying_ = false;
  bool detached_ = false;
  bool relayingAllIds_ = false;
  bool refusing_ = false;
  bool applyGateSkipped_ = false;
  EditHolder* editHolder_ = nullptr;
};

// The class of model N: supplies GetModelId.
template <int N>
class ModelBase : public ModelBaseNoTpl {
 public:
  static constexpr int kModelId = N;
  using ModelBaseNoTpl::ModelBaseNoTpl;
  int GetModelId() const override { return N; }
};

// Reads one int32 field of a record into `target`, which holds 0 when the read fails; answers
// whether the stream is still good.
bool ReadInt32Field(Qor::BinIStream& in, std::int32_t& target);
// Whether `count` elements of `elementBytes` bytes each fit in the bytes left in `in` (true when
// the stream cannot tell: readers then add elements one by one and stop at the first short read).
bool FitsInRemaining(Qor::BinIStream& in, std::uint64_t count, std::uint64_t elementBytes);
// Reads an int32 count of elements of `elementBytes` bytes each; false for a short read, a
// negative count or one the bytes left cannot hold.
bool ReadRecordCount(Qor::BinIStream& in, std::int32_t& count, std::uint64_t elementBytes);
// A unit field of a record: int32 host prefix code, then the unit text as a stream string. The
// reader sets the prefix from the code, then the text; it changes nothing on a short read.
void WriteUnitField(Qor::BinOStream& out, const UnitSetting& unit);
bool ReadUnitField(Qor::BinIStream& in, UnitSetting& unit);

// Wraps a newly created model (count 0): the pointer holds the first reference and releases it
// when its last copy goes; the model's last Release deletes it.
std::shared_ptr<ModelBaseNoTpl> MakeSharedModel(ModelBaseNoTpl* model);

// The class object of a model class M (constructible from ModelHost&). A plain object: the
// module's registration list pushes it on the model class-object list.
template <class M>
class ModelClassObj final : public ModelClassObjBase {
 public:
  std::shared_ptr<ModelBaseNoTpl> CreateModel(ModelHost& host) override {
    return MakeSharedModel(new M(host));
  }
  int ModelId() const override { return M::kModelId; }
};

// A new detached model of `modelId` for `host` through the class-object list (defaults, no
// observation); empty when no class object has that id.
std::shared_ptr<ModelBaseNoTpl> CreateDetachedModel(int modelId, ModelHost& host);
// A detached copy of `source` (CreateDetachedModel, then AssignModelFrom); empty when its class
// object is missing or the assignment fails.
std::shared_ptr<ModelBaseNoTpl> CopyModel(ModelBaseNoTpl& source);

// The ids bound in `model` whose values differ from those of `other` by the equality of settings
// (setting_values.h). Ids that `other` does not bind with the same type count as different.
SettingIdSet DiffModelSettings(const ModelBaseNoTpl& model, const ModelBaseNoTpl& other);

// ---- typed setters
// The setter rule: with `lockTest`, a locked setting answers false and nothing changes; a value
// equal to the stored one (equality of settings) answers true and takes no snapshot; otherwise
// the model takes its snapshot, stores the value and answers true. An id the model does not bind
// with type T answers false. Never commits.
template <SettingType T>
bool SetSettingValue(ModelBaseNoTpl& model, int id, const SettingMemberType<T>& value,
                     bool lockTest = false) {
  if (lockTest && model.IsLocked(id)) return false;
  SettingMemberType<T>* member = model.Setting<T>(id);
  if (member == nullptr) return false;
  auto& probe = const_cast<SettingMemberType<T>&>(value);  // only compared
  if (SettingValuesEqual(MakeSettingValue<T>(*member), MakeSettingValue<T>(probe))) return true;
  model.SnapshotModel();
  *member = value;
  return true;
}

// The typed setting edits of the calibration pages and the document's handlers ("locked": the
// setter refuses a setting the model locks, answering false with nothing read or written).
bool SetPressureBase1Setting(ModelBaseNoTpl& model, double value);         // 3, locked
bool SetPressureConverted1Setting(ModelBaseNoTpl& model, double value);    // 4, locked
bool SetPressureBase2Setting(ModelBaseNoTpl& model, double value);         // 5, locked
bool SetPressureConverted2Setting(ModelBaseNoTpl& model, double value);    // 6, locked
bool SetPressureAppliedSetting(ModelBaseNoTpl& model, bool value);         // 7, locked
bool SetConductanceBase1Setting(ModelBaseNoTpl& model, double value);      // 8, locked
bool SetConductanceConverted1Setting(ModelBaseNoTpl& model, double value); // 9, locked
bool SetConductanceBase2Setting(ModelBaseNoTpl& model, double value);      // 10, locked
bool SetConductanceConverted2Setting(ModelBaseNoTpl& model, double value); // 11, locked
bool SetConductanceAppliedSetting(ModelBaseNoTpl& model, bool value);      // 12, locked
bool SetConductanceUnitSetting(ModelBaseNoTpl& model, const UnitSetting& value);  // 13, locked
bool SetVolumeUnitSetting(ModelBaseNoTpl& model, const UnitSetting& value);       // 49, locked
bool SetVolumeConverted1Setting(ModelBaseNoTpl& model, double value);      // 52, locked
bool SetVolumeConverted2Setting(ModelBaseNoTpl& model, double value);      // 53, locked
bool SetPhaseConverted1Setting(ModelBaseNoTpl& model, double value);       // 78, locked
bool SetPhaseConverted2Setting(ModelBaseNoTpl& model, double value);       // 80, locked
bool SetCuvetteSlopeSetting(ModelBaseNoTpl& model, double value);                          // 15
bool SetCuvetteInterceptSetting(ModelBaseNoTpl& model, double value);                      // 16
bool SetCuvetteEnabledSetting(ModelBaseNoTpl& model, bool value);                          // 17
bool SetParallelConductanceSetting(ModelBaseNoTpl& model, double value);                   // 18
bool SetSalineEnabledSetting(ModelBaseNoTpl& model, bool value);                           // 19
bool SetLoopDetectionSourceSetting(ModelBaseNoTpl& model, std::int32_t value);             // 28
bool SetQrsSourceSetting(ModelBaseNoTpl& model, const Qor::String& value);                 // 29
bool SetMinPeakHeightSetting(ModelBaseNoTpl& model, double value);                         // 30
bool SetMinPeriodSetting(ModelBaseNoTpl& model, double value);                             // 31
bool SetPeriodUnitSetting(ModelBaseNoTpl& model, std::int32_t value);                      // 32
bool SetCuvetteKnownVolumesSetting(ModelBaseNoTpl& model, const DoubleVector& value);      // 37
bool SetCuvetteConductanceMatrixSetting(ModelBaseNoTpl& model, const ValueMatrix& value);  // 38
bool SetBolusListSetting(ModelBaseNoTpl& model, const BolusList& value);                   // 40
bool SetBolusSelectionSetting(ModelBaseNoTpl& model, const IndexSet& value);    // 41, locked
bool SetVolumeBase1Setting(ModelBaseNoTpl& model, double value);                // 50, locked
bool SetVolumeBase2Setting(ModelBaseNoTpl& model, double value);                // 51, locked
bool SetTableColumnsSetting(ModelBaseNoTpl& model, const IntSet& value);        // 55
bool SetTableSetting57(ModelBaseNoTpl& model, bool value);                      // 57
bool SetAnalysisRegionStartSetting(ModelBaseNoTpl& model, DataPosition value);  // 59
bool SetAnalysisRegionEndSetting(ModelBaseNoTpl& model, DataPosition value);    // 60
bool SetKnownVolumeBaseEsvSetting(ModelBaseNoTpl& model, double value);         // 65, locked
bool SetKnownVolumeBaseEdvSetting(ModelBaseNoTpl& model, double value);         // 66, locked
bool SetKnownVolumeBaseSvSetting(ModelBaseNoTpl& model, double value);          // 67, locked
bool SetPhaseBase1Setting(ModelBaseNoTpl& model, double value);                 // 77, locked
bool SetPhaseBase2Setting(ModelBaseNoTpl& model, double value);                 // 79, locked
bool SetPhaseAppliedSetting(ModelBaseNoTpl& model, bool value);                 // 81, locked
bool SetMagnitudeBase1Setting(ModelBaseNoTpl& model, double value);             // 83, locked
bool SetMagnitudeBase2Setting(ModelBaseNoTpl& model, double value);             // 85, locked

// ---- single-setting reads (false, 0 or an empty unit when the model does not bind the id)
std::int32_t GetAnalysisType(const ModelBaseNoTpl& model);          // 20
bool GetTableSummaryShown(const ModelBaseNoTpl& model);             // 56
bool GetLoopMarkersShown(const ModelBaseNoTpl& model);              // 36
bool GetAlphaApplied(const ModelBaseNoTpl& model);                  // 43
bool GetKnownVolumeApplied(const ModelBaseNoTpl& model);            // 71
bool GetRhoCalibrationApplied(const ModelBaseNoTpl& model);         // 91
UnitSetting GetConductanceUnit(const ModelBaseNoTpl& model);        // 13
UnitSetting GetVolumeCalibrationUnit(const ModelBaseNoTpl& model);  // 49
UnitSetting GetKnownVolumeUnit(const ModelBaseNoTpl& model);        // 64

// A bound setting's value; false, `fallback` or the invalid number when the model does not bind
// `id` with that type.
inline bool ReadBool(const ModelBaseNoTpl& model, int id) {
  const bool* v = model.GetBoolSetting(id);
  return v != nullptr && *v;
}
inline std::int32_t ReadInt(const ModelBaseNoTpl& model, int id, std::int32_t fallback = 0) {
  const std::int32_t* v = model.GetIntSetting(id);
  return v != nullptr ? *v : fallback;
}
inline double ReadDouble(const ModelBaseNoTpl& model, int id) {
  const double* v = model.GetDoubleSetting(id);
  return v != nullptr ? *v : InvalidNumber();
}

}  // namespace Cardyx
