// settings_streams.h — the document's two settings streams: Cardyx::CardyxDocument::PersistSettings
// (kind 0: every model's settings record, the volume and pressure calibrators' records and the
// analysed channel; kind 1: every model's state record), and the scratch models a load reads into.
//
// Stream (little-endian, written through one Qor::BinOStream): header 0x5515AAAA, int32 version
// (22 for kind 0, 12 for kind 1), int32 model count, per model {int32 id, its record}, kind 0
// then the volume and the pressure calibrator record and the int32 analysed channel, and an int32
// trailer equal to the version, which ends the stream (bytes after it: 0xA004820A, as for the
// legacy layouts). Models are written in ascending id order (readers accept any).
//
// Load is all or nothing: the whole stream is read into scratch copies of the models (made
// through the class objects, detached, so they observe nothing and commit nothing) and scratch
// calibrator maps; only when everything up to the trailer checked out are the models assigned
// (AssignModelFrom, event 34 each), the maps replaced and the analysed channel set. A refused
// stream changes nothing. Versions: kind 0 17–22 current, 1–16 and negative legacy (read from the
// stream's start by LoadLegacySettingsStream), 23 and above 0xA0048205, 0 0xA004820A; kind 1
// 10–12 current, below 10 legacy (LoadLegacyStateStream), 13 and above 0xA0048205.
//
// Save writes the stream into memory first and hands it to the IStream in one write: a failing
// IStream's error is returned and dirty stays set (the host then keeps its old file).
//
// The document holds each object with one reference; a host may hold more. When the document
// goes first, every operation but the IUnknown ones answers E_UNEXPECTED. Host user-interface
// thread only.
#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "document/model_base.h"
#include "foundation/unknown_imp.h"
#include "platform/com/unknown.h"

namespace Cardyx {

class CardyxDocument;

// The stream versions.
inline constexpr std::int32_t kOldestCurrentSettingsVersion = 17;
inline constexpr std::int32_t kOldestCurrentStateVersion = 10;

class PersistSettings final : public IPersistStreamInit, public Qor::CComObjectRoot {
 public:
  // One reference for the creator.
  PersistSettings(CardyxDocument& document, int kind);

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // The document type's GUID.
  HRESULT GetClassID(CLSID* classId) override;
  HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  // After the settings were handed to the host or a stream loaded: every model back at its
  // defaults and the channels re-bound (CardyxDocument::ResetSettingsToDefaults), S_OK;
  // otherwise S_FALSE and nothing changes.
  HRESULT InitNew() override;

  int Kind() const { return kind_; }
  bool Loaded() const { return loaded_; }
  void SetDirty() { dirty_ = true; }
  void ForgetDocument() { document_ = nullptr; }

 private:
  ~PersistSettings() override = default;
  // Reads a current stream from the IStream's position and applies it; `legacy` is set (S_OK)
  // when the version belongs to the legacy reader.
  // Load's reading: the current layout or the legacy reader, with the document loading and
  // restoring its settings throughout.
  HRESULT Restore(IStream* stream);
  HRESULT LoadCurrent(IStream* stream, bool& legacy);

  bool dirty_ = false;
  bool loaded_ = false;
  CardyxDocument* document_;
  int kind_;
};

// Copies of the document's models that a settings load fills before anything is applied.
class ScratchModels {
 public:
  explicit ScratchModels(CardyxDocument& document) : document_(document) {}
  // The copy of model `modelId`, made on first request: a detached copy of the document's model
  // (its records and every bound setting's value), or a new detached model when the document has
  // none yet. Null when no class object has the id.
  ModelBaseNoTpl* Get(int modelId);
  bool Has(int modelId) const;
  // Each copy assigned to the document's model (made when missing) with AssignModelFrom.
  void Assign();
  // Each copy taken by the document's model as an edit (EditFrom); the caller commits.
  void Edit();

 private:
  CardyxDocument& document_;
  std::vector<std::pair<int, std::shared_ptr<ModelBaseNoTpl>>> models_;
};

}  // namespace Cardyx
