// step_page_fixture.h — what the step-page tests share: a stand-in host with a document opened on
// a five-channel recording, the step class objects on the list, a frame window whose panels ask
// the list for their pages, a parent that records the panel messages a page sends, and an
// observer that records the events of a model.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/accordion.h"
#include "document/cardyx_document.h"
#include "document/model_events.h"
#include "document/setting_ids.h"
#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "hostclient/startup_lists.h"
#include "host/record_writer.h"
#include "hostclient/document_class.h"
#include "testsuite/test_host.h"

namespace StepPageTesting {

// A panel message as the parent received it (texts copied; `null` when both pointers were null).
struct PanelMessage {
  UINT message;
  WPARAM flag;
  std::u16string title, text;
  bool null = false;
};

// Records the events of the subjects it is attached to: ids, and the changed ids of event 34.
class EventRecorder : public IObserver {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  LONG Register(ISubject* subject) override;
  LONG OnEvent(IUnknown* source, DWORD eventId, DWORD reserved, LONG_PTR data) override;

  std::vector<DWORD> events;
  std::vector<Cardyx::SettingIdSet> changed;  // one per event 34
  int Count(DWORD eventId) const;
};

class StepPageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The host data document over the recording of five channels and one record, before the
  // module's document opens on it (one reference, the test's). A test may add channels and
  // records of its own, or give the host document more of the host's parts.
  virtual Kiv::HostDataDocument* MakeDataDocument(std::unique_ptr<HostDoc::DataDocument> recording) {
    return WritableRecording() ? Kiv::CreateWritableDataDocument(std::move(recording))
                               : new Kiv::HostDataDocument(std::move(recording));
  }

  // The document is opened on five channels: Pressure, Volume, a long ECG title (wider than the
  // set-up page's lists), Phase and Magnitude.
  static const std::vector<std::u16string>& ChannelTitles();
  // Whether the recording is the host's writable one, whose channel drawers read samples over a
  // selection (the document's set-from-selection handlers need them).
  virtual bool WritableRecording() const { return false; }
  // The recorded units of the five channels (a test may record them in other units).
  virtual std::vector<std::u16string> ChannelUnits() const {
    return {u"mmHg", volumeUnit_, u"mV", u"deg", u"uS"};
  }
  Cardyx::ModelBaseNoTpl& Model(int id) { return *doc_->GetModel(id); }
  // Workflow mode on with `kind` (setting 34 and setting 0 of model 1, no event).
  void SetWorkflow(std::int32_t kind);
  // A parent window that records the panel messages 0x402 and 0x403 (top-level, visible).
  HWND MakeRecordingPanel(int width = 320, int height = 400);
  // A frame with one panel that asks the step class-object list for step `stepId`'s page when it
  // expands; the panel's content once expanded (null when none was made).
  QorControls::Accordion& MakePanel(int stepId, int width = 300);
  // Panels of the page class's step open with its page until the test ends, the module's list
  // of step classes left as it is.
  void OfferPage(Cardyx::StepDlgClassObjBase* pageClass);
  HWND Expand(QorControls::Accordion& panel);
  void Collapse(QorControls::Accordion& panel);
  // The child of `page` with `id`, its rectangle in the page's client coordinates.
  RECT ChildRect(HWND page, int id);
  // From now on every message the host delivers at the top level is appended to `records` as
  // {int32 id, int32 flags, payload} bytes (TearDown stops it).
  void RecordSentMessages(std::vector<std::vector<BYTE>>* records);
  // Writes the window's picture into $CARDYX_UI_OUT (when set) under `name`.
  void WritePicture(HWND window, const std::string& name);

  // The unit of the recording's volume channel (a test may change it before SetUp runs).
  std::u16string volumeUnit_ = u"uL";

  TestSuite::TestHost host_;
  KivDocumentClass<Cardyx::CardyxDocument>* classObject_ = nullptr;
  Kiv::HostDataDocument* data_ = nullptr;
  Cardyx::CardyxDocument* doc_ = nullptr;
  HWND frame_ = nullptr;
  std::vector<std::unique_ptr<QorControls::Accordion>> panels_;

 public:
  // Where the recording parents put the panel messages (set by a test).
  static std::vector<PanelMessage>* panelMessages_;
};

}  // namespace StepPageTesting
