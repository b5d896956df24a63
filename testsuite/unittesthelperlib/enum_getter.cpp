/*
 * Builds the enumerator that evaluates a calculation text over a document and feeds it drawers for
 * the channels the text names. CreateEnum scans the references and makes the enumerator;
 * SetSources then opens the drawers and sets the position. Once sources are set, ReleaseSources
 * must run before SetSources can succeed again, which mSourcesSet enforces. In mode 0 the getter
 * is also a sink of the document's online source, and OnRecordEnd runs the callback and drops the
 * sources. The document is used up to the destructor, so it has to outlive the getter.
 */
#include "testsuite/unittesthelperlib/enum_getter.h"

#include <utility>

#include "foundation/prefixed_unit.h"
#include "foundation/qor_string.h"
#include "hostclient/channel_drawers.h"
#include "hostclient/host_services.h"

namespace ExtLib {

namespace {
// The online source is reached through component 0 of the document. A missing document, interface
// or component gives null, which callers treat as having no online data.
ComPtr<IHostOnlineDataSource> OnlineSource(ITrellRecordData* document) {
  ComPtr<IHostOnlineDataSource> online;
  ComPtr<ITrellDataDocument> data;
  if (document == nullptr ||
      FAILED(document->QueryInterface(IID_ITrellDataDocument, data.ReleaseAndGetVoidAddress())) ||
      !data)
    return online;
  ComPtr<IUnknown> component;
  if (SUCCEEDED(data->GetComponent(0, component.ReleaseAndGetAddressOf())) && component)
    component->QueryInterface(IID_IHostOnlineDataSource, online.ReleaseAndGetVoidAddress());
  return online;
}

// The query kind of a channel reference: a calculated channel, raw values or a recorded channel.
DWORD KindOf(const ChannelRef& ref) {
  if (ref.v) return kChannelKindCalculated;
  if (ref.r) return kChannelKindRaw;
  return kChannelKindRecorded;
}
}  // namespace

EnumGetterBase::EnumGetterBase(ITrellRecordData* document, std::int32_t mode)
    : mDocument(document), mMode(mode) {
  if (mode == 0) RegisterSink();
}

EnumGetterBase::EnumGetterBase(ITrellRecordData* document, EndOfRecordCallback callback)
    : mDocument(document), mMode(0) {
  RegisterSink();
  // Tested before the move, because a moved-from std::function is left in an unspecified state.
  mHasCallback = static_cast<bool>(callback);
  mEndOfRecordCallback = std::move(callback);
}

void EnumGetterBase::RegisterSink() {
  ComPtr<IHostOnlineDataSource> online = OnlineSource(mDocument);
  mSinkRegistered = online && SUCCEEDED(online->AddSink(static_cast<IOnlineDataSink*>(this)));
}

EnumGetterBase::~EnumGetterBase() {
  // The sink is removed before anything else is torn down, so that the source no longer holds a
  // pointer to a getter that is going away.
  if (mSinkRegistered) {
    if (ComPtr<IHostOnlineDataSource> online = OnlineSource(mDocument))
      online->RemoveSink(static_cast<IOnlineDataSink*>(this));
  }
  ReleaseSources();
  mEnum.Reset();
  mChannelRefs.clear();
  mEndOfRecordCallback = nullptr;
  mSources.clear();
}

bool EnumGetterBase::CreateEnum(std::uint32_t enumId, std::u16string text) {
  // The references are scanned on a lower-cased copy; the enumerator parses the text as written.
  std::u16string lowered = text;
  // Only A to Z are changed. "VCh2" becomes "vch2", which the scan reads as channel index 1 with v
  // set, so KindOf later answers the calculated kind.
  for (char16_t& c : lowered)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  ScanChannelRefs(Qor::String(std::u16string_view(lowered)), mChannelRefs);

  IKivServiceProvider* root = GetHostServiceProvider();
  if (root == nullptr) return false;
  ComPtr<IHostFormulaService> service;
  if (FAILED(root->GetService(enumId, IID_IHostFormulaService, service.ReleaseAndGetVoidAddress())) ||
      !service)
    return false;
  ComPtr<ITrellDataDocument> data;
  if (mDocument != nullptr)
    mDocument->QueryInterface(IID_ITrellDataDocument, data.ReleaseAndGetVoidAddress());
  ReleaseSources();  // the old enumerator's sources go with it
  mEnum.Reset();
  const HRESULT created = service->CreateCalcEnum(data.Get(), mEnum.ReleaseAndGetAddressOf());
  // Compared with S_OK itself, so another success code such as S_FALSE also counts as failure.
  if (created != S_OK || !mEnum) return false;
  const Qor::String settings(std::u16string_view{text});
  DWORD kind = 0;
  return mEnum->SetSettingsText(&settings, &kind) == S_OK;
}

bool EnumGetterBase::SetSources(TickPositionValue position, double timing) {
  if (mSourcesSet || mDocument == nullptr || !mEnum) return false;
  // Record 2 at tick 300 arrives as 2 * 2^32 + 300 = 8589934892 and is split back into 2 and 300.
  const LONG record = static_cast<LONG>(position >> 32);
  const LONG tick = static_cast<LONG>(position & 0xFFFFFFFFu);
  const std::size_t before = mSources.size();
  // Drawers of an earlier failed call never stay: they would be handed over ahead of these.
  for (const ChannelRef& ref : mChannelRefs) {
    const DWORD flags = KindOf(ref) | kChannelQueryDrawer;
    const ULONG channel = static_cast<ULONG>(ref.channel);
    ComPtr<ITrellRecordDrawer> drawer;
    LONG scratch = 0;
    // The second lookup runs only when the first finds no drawer; if both fail, the whole call
    // fails.
    if (!FindChannelDataDrawer(mDocument, drawer.ReleaseAndGetAddressOf(), channel, position, flags,
                               &scratch) &&
        !FindChannelDrawer(mDocument, drawer.ReleaseAndGetAddressOf(), channel, position, flags,
                           &scratch)) {
      mSources.resize(before);
      return false;
    }
    mSources.push_back(std::move(drawer));
  }

  if (!mChannelRefs.empty()) {
    // The document's timing for the first reference overwrites the caller's value, which is
    // therefore a fallback, chiefly for texts without references. The answers for the other
    // channels are discarded.
    mDocument->GetChannelTiming(KindOf(mChannelRefs[0]), record, mChannelRefs[0].channel, &timing);
    for (std::size_t i = 1; i < mChannelRefs.size(); ++i) {
      double scratch = 0.0;
      mDocument->GetChannelTiming(0, record, mChannelRefs[i].channel, &scratch);
    }
  }

  // One unit object per reference: "V" without a prefix (null without a units service).
  IUnitsService* unitsService = GetUnitsService();
  const std::int32_t prefixCode = PrefixedUnit(u"V", 0).PrefixCode();
  std::vector<ComPtr<IUnknown>> units(mChannelRefs.size());
  for (ComPtr<IUnknown>& unit : units)
    if (unitsService != nullptr)
      unitsService->CreateUnitName(prefixCode, u"V", 0, unit.ReleaseAndGetAddressOf());

  // Both arrays borrow their pointers: mSources keeps the drawers, while the unit objects are held
  // here only until the function returns.
  std::vector<IUnknown*> sources, unitArray;
  for (const ComPtr<ITrellRecordDrawer>& drawer : mSources) sources.push_back(drawer.Get());
  for (const ComPtr<IUnknown>& unit : units) unitArray.push_back(unit.Get());
  const DWORD flagsWord = (mMode == 0 || mMode == 2) ? 0xC0000000u : 0u;
  const HRESULT given =
      mEnum->SetSources(record, static_cast<LONG>(sources.size()),
                        sources.empty() ? nullptr : sources.data(),
                        unitArray.empty() ? nullptr : unitArray.data(), timing, flagsWord);
  if (FAILED(given)) {
    // Refused sources are not the enumerator's: report the failure rather than read nothing.
    mSources.resize(before);
    return false;
  }
  mEnum->SetPosition(tick);
  // Set only after the enumerator has accepted the sources, so a failed call can simply be
  // repeated.
  mSourcesSet = true;
  return true;
}

void EnumGetterBase::ReleaseSources() {
  // Makes repeated calls harmless and protects the use of mEnum, which is non-null while the flag
  // is set. The enumerator lets go of the sources before the drawers are released.
  if (!mSourcesSet) return;
  mEnum->ReleaseSources();
  mSources.clear();
  mSourcesSet = false;
}

double EnumGetterBase::RecordTiming(LONG record) const {
  double timing = -1.0;
  if (mDocument != nullptr) mDocument->GetRecordTiming(0, record, &timing);
  return timing;
}

HRESULT EnumGetterBase::OnRecordEnd(LONG record, LONG ticks) {
  // The callback runs while the sources are still set, so it can read the last data through the
  // enumerator. If it releases them itself, the call below does nothing.
  if (mHasCallback) mEndOfRecordCallback(record, ticks);
  ReleaseSources();
  return S_OK;
}

HRESULT EnumGetterBase::GetSinkInfo(ULONGLONG* channels, SHORT* flags) {
  if (channels != nullptr) *channels = 0;
  // All bits set, which is -1 as a SHORT, the value of VARIANT_TRUE.
  if (flags != nullptr) *flags = static_cast<SHORT>(0xFFFF);
  return S_OK;
}

HRESULT EnumGetterBase::GetPriority(LONG* priority) {
  if (priority != nullptr) *priority = 0;
  return S_OK;
}

// The answer is 100 whatever the arguments; a null pointer is skipped and still gives S_OK, as in
// the other sink queries.
HRESULT EnumGetterBase::GetBlockSize(LONG, LONG, LONG, LONG* ticks) {
  if (ticks != nullptr) *ticks = 100;
  return S_OK;
}

}  // namespace ExtLib
