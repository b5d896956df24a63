// settings_stream_fixture.h — what the settings-stream tests share: documents over a writable data
// document of the stand-in host (pressure and volume channels in V, two blocks), streams built
// field by field, and the document's streams saved as bytes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "document/calibrators.h"
#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "document/settings_streams.h"
#include "document/tests/test_model_host.h"
#include "foundation/bin_stream.h"
#include "host/host_data_document.h"
#include "host/record_writer.h"
#include "hostclient/document_class.h"
#include "testsuite/failing_stream.h"
#include "testsuite/test_host.h"

namespace document_test {

using Bytes = std::vector<BYTE>;

// A stream written field by field through the binary writer (header first unless asked not to).
class StreamBuilder {
 public:
  explicit StreamBuilder(bool header = true) {
    if (header) out_.WriteHeader();
  }
  StreamBuilder& I(std::int32_t v) {
    out_ << v;
    return *this;
  }
  StreamBuilder& I(std::initializer_list<std::int32_t> values) {
    for (std::int32_t v : values) out_ << v;
    return *this;
  }
  StreamBuilder& D(double v) {
    out_ << v;
    return *this;
  }
  StreamBuilder& S(std::u16string_view text) {
    out_ << Qor::String(text);
    return *this;
  }
  StreamBuilder& Raw(const Bytes& bytes) {
    out_.WriteBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return *this;
  }
  Bytes Get() {
    out_.Flush();
    const std::string s = buffer_.str();
    return Bytes(s.begin(), s.end());
  }

 private:
  std::stringbuf buffer_;
  Qor::BinOStream out_{&buffer_};
};

// Little-endian int32 words.
inline Bytes Words(std::initializer_list<std::int32_t> words) {
  Bytes bytes;
  for (std::int32_t w : words)
    for (int k = 0; k < 4; ++k)
      bytes.push_back(static_cast<BYTE>(static_cast<std::uint32_t>(w) >> (8 * k)));
  return bytes;
}

class SettingsStreamTest : public ::testing::Test {
 protected:
  static constexpr std::int32_t kPressure = 0;
  static constexpr std::int32_t kVolume = 1;

  void SetUp() override {
    classObject_ = RegisterCardyxDocumentClass<Cardyx::CardyxDocument>(nullptr);
    classObject_->AddRef();
    data_ = Kiv::CreateWritableDataDocument();
    HostDoc::DataDocument& doc = data_->Document();
    doc.AddChannel(u"Pressure", u"V");
    doc.AddChannel(u"Volume", u"V");
    for (int b = 0; b < 2; ++b) {
      const int block = doc.AddRecord();
      for (int c = 0; c < 2; ++c) {
        std::vector<float> samples(200);
        for (int i = 0; i < 200; ++i) samples[static_cast<std::size_t>(i)] = 0.1f * (i % 20);
        doc.SetSamples(block, c, samples);
      }
    }
  }
  void TearDown() override {
    for (Cardyx::CardyxDocument* document : documents_) document->Release();
    data_->Release();
    classObject_->Release();
  }

  // A new document on the data document (pressure channel 0, volume channel 1).
  Cardyx::CardyxDocument& NewDocument() {
    ICustomDocument* created = nullptr;
    EXPECT_EQ(
        classObject_->CreateDocument(nullptr, static_cast<ITrellDataDocument*>(data_), 0, &created),
        S_OK);
    auto* document = static_cast<Cardyx::CardyxDocument*>(created);
    documents_.push_back(document);
    return *document;
  }
  static void UseChannels(Cardyx::CardyxDocument& doc) {
    Cardyx::ModelBaseNoTpl& setup = *doc.GetWorkflowSetupModel();
    *setup.GetChannelSetting(Cardyx::kSettingPressureChannel) = kPressure;
    *setup.GetChannelSetting(Cardyx::kSettingVolumeChannel) = kVolume;
  }

  static Bytes Save(Cardyx::CardyxDocument& doc, int kind, BOOL clearDirty = TRUE) {
    TestSuite::FailingStream* stream = TestSuite::FailingStream::Create();
    EXPECT_EQ(doc.SettingsObject(kind).Save(stream, clearDirty), S_OK);
    Bytes bytes = stream->Bytes();
    stream->Release();
    return bytes;
  }
  static HRESULT Load(Cardyx::CardyxDocument& doc, int kind, const Bytes& bytes) {
    TestSuite::FailingStream* stream = TestSuite::FailingStream::Create(bytes);
    const HRESULT hr = doc.SettingsObject(kind).Load(stream);
    stream->Release();
    return hr;
  }

  // What a refused load must leave alone: both streams' bytes (every model's records, the
  // calibrator maps, the analysed channel), the model table, the modified count and dirty state.
  struct Fingerprint {
    Bytes settings, state;
    std::size_t models = 0;
    int modified = 0;
    HRESULT dirty0 = S_OK, dirty1 = S_OK;
    bool loaded0 = false, loaded1 = false;
    bool operator==(const Fingerprint&) const = default;
  };
  static Fingerprint FingerprintOf(Cardyx::CardyxDocument& doc) {
    Fingerprint f;
    f.dirty0 = doc.SettingsObject(0).IsDirty();
    f.dirty1 = doc.SettingsObject(1).IsDirty();
    f.settings = Save(doc, 0, FALSE);
    f.state = Save(doc, 1, FALSE);
    f.models = doc.ModelCount();
    f.modified = doc.SettingsModifiedCalls();
    f.loaded0 = doc.SettingsObject(0).Loaded();
    f.loaded1 = doc.SettingsObject(1).Loaded();
    return f;
  }

  TestSuite::TestHost host_;
  TestModelHost models_;  // puts the model class objects on the list
  KivDocumentClass<Cardyx::CardyxDocument>* classObject_ = nullptr;
  Kiv::HostDataDocument* data_ = nullptr;
  std::vector<Cardyx::CardyxDocument*> documents_;
};

}  // namespace document_test
