// settings_streams.cpp — the settings objects, their streams, and the document operations that
// hand them to the host and mark them modified.
#include "document/settings_streams.h"

#include <algorithm>
#include <new>
#include <sstream>

#include "document/calibrators.h"
#include "document/cardyx_document.h"
#include "document/legacy_settings.h"
#include "foundation/xqor.h"
#include "hostclient/kiv_guids.h"
#include "platform/com/bstr.h"

namespace Cardyx {

namespace {

std::int32_t StreamVersion(int kind) {
  return kind == 0 ? kSettingsStreamVersion : kStateStreamVersion;
}

// An exception from the readers as the load's result: a newer record stays newer, everything
// else the stream could not hold is a damaged stream.
HRESULT LoadFailure(const XQor& e) {
  return e.Code() == QOR_E_NEWERVERSION ? QOR_E_NEWERVERSION : QOR_E_INCONSISTENTRECORD;
}

}  // namespace

// ---- ScratchModels ------------------------------------------------------------------------------

ModelBaseNoTpl* ScratchModels::Get(int modelId) {
  for (auto& [id, model] : models_)
    if (id == modelId) return model.get();
  std::shared_ptr<ModelBaseNoTpl> copy;
  if (document_.HasModel(modelId)) {
    std::shared_ptr<ModelBaseNoTpl> live = document_.GetModel(modelId);
    // Both records, and the settings exactly as they are (also what no record carries).
    if (live) copy = CopyModel(*live);
    if (copy) copy->CopyBoundSettingsFrom(*live);
  } else {
    copy = CreateDetachedModel(modelId, document_);
  }
  if (!copy) return nullptr;
  models_.emplace_back(modelId, copy);
  return copy.get();
}

bool ScratchModels::Has(int modelId) const {
  return std::any_of(models_.begin(), models_.end(),
                     [modelId](const auto& entry) { return entry.first == modelId; });
}

void ScratchModels::Assign() {
  for (auto& [id, copy] : models_)
    if (std::shared_ptr<ModelBaseNoTpl> live = document_.GetModel(id))
      live->AssignModelFrom(copy.get());
}

void ScratchModels::Edit() {
  for (auto& [id, copy] : models_)
    if (std::shared_ptr<ModelBaseNoTpl> live = document_.GetModel(id)) live->EditFrom(*copy);
}

// ---- PersistSettings ----------------------------------------------------------------------------

PersistSettings::PersistSettings(CardyxDocument& document, int kind)
    : document_(&document), kind_(kind) {
  InternalAddRef();
}

HRESULT PersistSettings::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IPersistStreamInit) {
    *out = static_cast<IPersistStreamInit*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG PersistSettings::AddRef() { return static_cast<ULONG>(InternalAddRef()); }

ULONG PersistSettings::Release() {
  const LONG count = InternalRelease();
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

HRESULT PersistSettings::GetClassID(CLSID* classId) {
  if (classId == nullptr) return E_POINTER;
  *classId = CardyxDocumentGUID;
  return S_OK;
}

HRESULT PersistSettings::Save(IStream* stream, BOOL clearDirty) {
  if (stream == nullptr) return E_POINTER;
  if (document_ == nullptr) return E_UNEXPECTED;
  CardyxDocument& document = *document_;
  const std::int32_t version = StreamVersion(kind_);
  std::stringbuf bytes;
  {
    Qor::BinOStream out(&bytes);
    out.WriteHeader();
    const std::vector<int> ids = document.ModelIds();
    out << version << static_cast<std::int32_t>(ids.size());
    for (int id : ids) {
      std::shared_ptr<ModelBaseNoTpl> model = document.GetModel(id);
      out << static_cast<std::int32_t>(id);
      if (kind_ == 0)
        model->SaveSettings(out);
      else
        model->SaveState(out);
    }
    if (kind_ == 0) {
      if (document.GetVolumeCalibrator().Save(out) != S_OK ||
          document.GetPressureCalibrator().Save(out) != S_OK)
        return E_FAIL;
      out << document.AnalysedChannel();
    }
    out << version;
    if (out.Flush() != S_OK || !out.Good()) return E_FAIL;
  }
  const std::string data = bytes.str();
  ULONG written = 0;
  const HRESULT hr = stream->Write(data.data(), static_cast<ULONG>(data.size()), &written);
  if (FAILED(hr)) return hr;
  if (written != data.size()) return STG_E_MEDIUMFULL;
  if (clearDirty) dirty_ = false;
  return S_OK;
}

HRESULT PersistSettings::Load(IStream* stream) {
  if (stream == nullptr) return E_POINTER;
  if (document_ == nullptr) return E_UNEXPECTED;
  CardyxDocument& document = *document_;
  const HRESULT hr = Restore(stream);
  if (hr == S_OK) loaded_ = true;
  // A document opened with its settings takes them up when it is ready; one that is ready already
  // takes them up now, once, as it would have on opening.
  if (hr == S_OK && document.IsReady()) document.TakeEffectOfSettings();
  return hr;
}

HRESULT PersistSettings::Restore(IStream* stream) {
  CardyxDocument& document = *document_;
  CardyxDocument::LoadingSettingsScope loading(document);
  CardyxDocument::RestoringSettingsScope restoring(document);
  LARGE_INTEGER zero{};
  ULARGE_INTEGER start{};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &start))) return QOR_E_INCONSISTENTRECORD;
  bool legacy = false;
  HRESULT hr = S_OK;
  try {
    hr = LoadCurrent(stream, legacy);
  } catch (const XQor& e) {
    hr = LoadFailure(e);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  if (legacy && hr == S_OK) {
    // The legacy reader reads from the stream's start again (the binary reader above is gone,
    // with whatever it had read ahead).
    LARGE_INTEGER back{};
    back.QuadPart = static_cast<LONGLONG>(start.QuadPart);
    if (FAILED(stream->Seek(back, STREAM_SEEK_SET, nullptr))) return QOR_E_INCONSISTENTRECORD;
    try {
      hr = kind_ == 0 ? LoadLegacySettingsStream(stream, document)
                      : LoadLegacyStateStream(stream, document);
    } catch (const XQor& e) {
      hr = LoadFailure(e);
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    }
  }
  return hr;
}

HRESULT PersistSettings::LoadCurrent(IStream* stream, bool& legacy) {
  CardyxDocument& document = *document_;
  Qor::StorageBinIStreamLite in(stream);
  std::int32_t version = 0;
  in >> version;
  if (!in.Good() || version == 0) return QOR_E_INCONSISTENTRECORD;
  if (version > StreamVersion(kind_)) return QOR_E_NEWERVERSION;
  if (version < (kind_ == 0 ? kOldestCurrentSettingsVersion : kOldestCurrentStateVersion)) {
    legacy = true;
    return S_OK;
  }
  std::int32_t count = 0;
  in >> count;
  if (!in.Good() || count < 0) return QOR_E_INCONSISTENTRECORD;
  ScratchModels scratch(document);
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t id = 0;
    in >> id;
    if (!in.Good()) return QOR_E_INCONSISTENTRECORD;
    ModelBaseNoTpl* model = scratch.Get(id);
    if (model == nullptr) return QOR_E_INCONSISTENTRECORD;
    const bool read = kind_ == 0 ? model->LoadSettings(in, version) : model->LoadState(in, version);
    if (!read || !in.Good()) return QOR_E_INCONSISTENTRECORD;
  }
  CalibratorBase::ConversionMap volume, pressure;
  std::int32_t channel = kNoChannel;
  if (kind_ == 0) {
    HRESULT hr = CalibratorBase::ReadRecord(in, volume);
    if (hr != S_OK) return hr;
    hr = CalibratorBase::ReadRecord(in, pressure);
    if (hr != S_OK) return hr;
    in >> channel;
    if (!in.Good()) return QOR_E_INCONSISTENTRECORD;
  }
  std::int32_t trailer = 0;
  in >> trailer;
  if (!in.Good() || trailer != version) return QOR_E_INCONSISTENTRECORD;
  // The trailer ends the stream: nothing the module writes follows it, so bytes after it are
  // a damaged stream (a stream whose end cannot be told is taken as it reads).
  if (in.BytesRemaining() > 0) return QOR_E_INCONSISTENTRECORD;

  // Everything up to the trailer checked out: the stream's values take effect, also those a
  // model's check refuses (a refused commit keeps them and a save writes them). The pages show
  // them as invalid; every user of a setting copes with any value its type holds.
  scratch.Assign();
  if (kind_ == 0) {
    document.GetVolumeCalibrator().ReplaceConversions(std::move(volume));
    document.GetPressureCalibrator().ReplaceConversions(std::move(pressure));
    document.SetAnalysedChannel(channel);
  }
  return S_OK;
}

HRESULT PersistSettings::InitNew() {
  if (document_ == nullptr) return E_UNEXPECTED;
  if (!document_->SettingsHandedOver() && !loaded_) return S_FALSE;
  document_->ResetSettingsToDefaults();
  return S_OK;
}

// ---- the document's side ------------------------------------------------------------------------

PersistSettings& CardyxDocument::SettingsObject(int kind) {
  PersistSettings*& slot = settingsObjects_[kind == 0 ? 0 : 1];
  if (slot == nullptr) slot = new PersistSettings(*this, kind == 0 ? 0 : 1);
  return *slot;
}

void CardyxDocument::ReleaseSettingsObjects() {
  for (PersistSettings*& object : settingsObjects_) {
    if (object == nullptr) continue;
    object->ForgetDocument();
    object->Release();
    object = nullptr;
  }
}

HRESULT CardyxDocument::GetSettingsObject(DWORD kind, DWORD requestType, DWORD* flag,
                                          IUnknown** object) {
  if (flag != nullptr) *flag = 0;
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (kind > 1 || requestType != 2) return S_FALSE;
  void* persist = nullptr;
  if (FAILED(SettingsObject(static_cast<int>(kind)).QueryInterface(IID_IPersist, &persist)) ||
      persist == nullptr)
    return E_FAIL;
  *object = static_cast<IPersist*>(persist);
  return S_OK;
}

IUnknown* CardyxDocument::GetHostSiteInterface() {
  IHostDocumentSite* site = HostDocumentSite();
  return site != nullptr ? static_cast<IUnknown*>(site) : nullptr;
}

void CardyxDocument::SetSettingsModified() {
  if (loadingSettings_) return;
  ++settingsModifiedCalls_;
  StoreSettingsWithHost();
  SettingsObject(0).SetDirty();
  SettingsObject(1).SetDirty();
  // Re-binding the calibrations is the manager's own request: it hears of no change meanwhile.
  if (reapplyingCalibrations_) return;
  ReportSettingsChangedToAnalysisManager();
}

void CardyxDocument::StoreSettingsWithHost() {
  if (settingsHandedOver_) return;
  IUnknown* hostDocument = HostDocument();
  if (hostDocument == nullptr) return;
  ComPtr<IHostSettingsStore> store;
  if (FAILED(
          hostDocument->QueryInterface(IID_IHostSettingsStore, store.ReleaseAndGetVoidAddress())) ||
      !store)
    return;
  IUnknown* site = GetHostSiteInterface();
  HRESULT accepted = E_FAIL;
  for (int kind = 0; kind < 2; ++kind) {
    BSTR text = nullptr;
    accepted = store->HandOver(site, static_cast<DWORD>(kind), &SettingsObject(kind), 0, 0, &text);
    SysFreeString(text);
  }
  // Only the store's acceptance of the state object ends the hand-overs.
  if (accepted == S_OK) settingsHandedOver_ = true;
}

std::vector<int> CardyxDocument::ModelIds() const {
  std::vector<int> ids;
  ids.reserve(models_.size());
  for (const auto& entry : models_) ids.push_back(entry.first);
  std::sort(ids.begin(), ids.end());
  return ids;
}

void CardyxDocument::ResetSettingsToDefaults() {
  // The channels that carry the calibrations now (the reset also resets the channel choice).
  const std::pair<std::int32_t, CalibratorBase*> channels[] = {
      {GetPressureChannel(), pressureCalibrator_},
      {GetVolumeChannel(), volumeCalibrator_},
      {GetPhaseChannel(), phaseCalibrator_},
      // A magnitude channel that is the volume channel carries the volume calibration alone.
      {GetMagnitudeChannel(), GetMagnitudeChannel() == GetVolumeChannel()
                                  ? static_cast<CalibratorBase*>(volumeCalibrator_)
                                  : magnitudeCalibrator_}};
  {
    // The models are all reset: none needs to react to another's reset.
    LoadingSettingsScope resetting(*this);
    for (int id : ModelIds()) {
      std::shared_ptr<ModelBaseNoTpl> model = GetModel(id);
      std::shared_ptr<ModelBaseNoTpl> defaults = CreateDetachedModel(id, *this);
      if (!model || !defaults) continue;
      model->AssignModelFrom(defaults.get());
      model->Commit();
    }
  }
  // A channel must not keep a calibration its model no longer has.
  calibratedVolumeChannel_ = calibratedPressureChannel_ = kNoChannel;
  calibratedPhaseChannel_ = calibratedMagnitudeChannel_ = kNoChannel;
  ITrellDataDocument* data = DataDocument();
  if (data == nullptr) return;
  for (const auto& [channel, calibrator] : channels) {
    try {
      BindChannelUnits(data, channel, calibrator);
    } catch (const XQor&) {
      // A host whose conversion record has another size keeps the channel as it is.
    }
  }
}

}  // namespace Cardyx
