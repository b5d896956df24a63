// view_fixture.h — what the view tests share: a stand-in host with the module document opened on a
// small recording, a host frame with a document window, and a host document object as the views
// see it (the module document's ICardyxDocInterface and the host's view and print faces).
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "document/cardyx_document.h"
#include "host/host_data_document.h"
#include "host/host_views.h"
#include "hostclient/document_class.h"
#include "platform/owl/module.h"
#include "platform/owl/window.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/user/modal_script.h"
#include "testsuite/test_host.h"
#include "views/cardyx_graph_view_base.h"

namespace ViewTesting {

// Whether `colour` is within two pixels (either way) of the point (x, y) of `picture`, the point
// rounded to the nearest pixel: where a plotted point or line is drawn, allowing for its width.
inline bool ColourNear(const gdi::Surface& picture, double x, double y, COLORREF colour) {
  const int cx = static_cast<int>(std::lround(x)), cy = static_cast<int>(std::lround(y));
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      if (picture.ColorAt(cx + dx, cy + dy) == colour) return true;
  return false;
}

// Rebuilds a graph view's plotters while plotter allocation `failing` (counted from the pass's
// first) fails, answers the out-of-memory box that raises with OK, and returns that box (an empty
// record when none was shown).
inline sw::test::MessageBoxRecord RebuildWithFailedPlotter(Cardyx::CardyxGraphViewBase& view,
                                                           int failing) {
  const std::size_t boxes = sw::test::MessageBoxLog().size();
  sw::test::AnswerMessageBox(IDOK);
  Cardyx::SetPlotterAllocationFailures(failing, 1);
  view.MarkDirty(1);
  view.UpdateDirtyItems();
  Cardyx::SetPlotterAllocationFailures(0, 0);
  if (sw::test::MessageBoxLog().size() != boxes + 1) return {};
  return sw::test::MessageBoxLog().back();
}

// The host document object handed to views: ICardyxDocInterface from the module document (when
// one is given), IDocumentSite (the title) from the recording (when given), every other interface
// from a host view document (print object, views).
class HostDocumentFace final : public IUnknown {
 public:
  explicit HostDocumentFace(Cardyx::CardyxDocument* document, IUnknown* recording = nullptr);
  ~HostDocumentFace();
  HostDocumentFace(const HostDocumentFace&) = delete;
  HostDocumentFace& operator=(const HostDocumentFace&) = delete;
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  Kiv::HostViewDocument& Views() { return *views_; }

 private:
  Cardyx::CardyxDocument* document_;
  IUnknown* recording_;
  Kiv::HostViewDocument* views_;
};

// The visible descendants of `view` whose window rectangle reaches past its client rectangle (a
// control cut off at the view's edge), each as "id (left, top, right, bottom)".
std::vector<std::string> ControlsOutside(HWND view);

// Adds a failure for every visible control of `view` that reaches past its client rectangle
// (ControlsOutside) or whose text does not fit it (sw::ClippedTexts).
void ExpectControlsWholeInside(HWND view);

// Gives the primary monitor (where the tests' windows are) `dpi` dots per inch.
void SetPrimaryDpi(UINT dpi);

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the module document on `recording` (replacing the default three-channel one). The
  // host's writable data document (`writable`) also reads samples over a selection through its
  // channel drawers.
  void OpenDocument(std::unique_ptr<HostDoc::DataDocument> recording, bool writable = false);
  // A three-channel recording: Pressure [mmHg], Volume [uL], ECG [mV], one record of 10 samples.
  static std::unique_ptr<HostDoc::DataDocument> SmallRecording();
  // Pressure [mmHg] and Volume [µL], one record of 4000 samples of 1.0 at 1 kHz.
  static std::unique_ptr<HostDoc::DataDocument> UnitRecording();

  // Opens the document on the bundled recording (pressure 0, volume 1, the whole recording as
  // region) and analyses it through the document's analyse message.
  void AnalyseBundledRecording();
  // The same with the recording extended first (channels added by `extend`).
  void AnalyseBundledRecording(const std::function<void(HostDoc::DataDocument&)>& extend);
  // The same for the recording file at `path`, with the host's units changes (`calibrate`)
  // applied to it before the document opens.
  void AnalyseRecordingFile(const std::string& path,
                            const std::function<void(Kiv::HostDataDocument&)>& calibrate);
  // Sends the scriptable message `number` (no payload) to the document from outside.
  LONG SendToDocument(WORD number);
  // Sets a setting of the set-up model (model 1) without an event.
  void SetSetupChannels(std::int32_t pressure, std::int32_t volume);

  // The parent window object of views: the host's document window.
  owl::TWindow* Parent() { return parent_; }
  IUnknown* HostDocument() { return face_; }
  // Makes the host frame and its document window `width` × `height`: room for a view drawn at
  // 144 DPI, which the document window would otherwise cut off in the view's picture.
  void GiveViewsRoom(int width, int height);
  // Writes the window's picture into $CARDYX_UI_OUT (when set) under `name`.
  void WritePicture(HWND window, const std::string& name);

  TestSuite::TestHost host_;
  owl::TModule module_;
  KivDocumentClass<Cardyx::CardyxDocument>* classObject_ = nullptr;
  Kiv::HostDataDocument* data_ = nullptr;
  Cardyx::CardyxDocument* doc_ = nullptr;
  HostDocumentFace* face_ = nullptr;
  HWND frame_ = nullptr;
  HWND docWindow_ = nullptr;
  owl::TWindow* parent_ = nullptr;

 private:
  void CloseDocument();
};

}  // namespace ViewTesting
