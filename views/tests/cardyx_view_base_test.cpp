// The module view base as the host drives it: binding the document and a setting model, the
// initial model-changed event, document event 33 reaching Refresh, nothing after the window is
// destroyed, and a host document without the module's document.
#include "views/cardyx_view_base.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/model_events.h"
#include "document/setting_ids.h"
#include "platform/owl/controls.h"
#include "platform/win/user/winuser.h"
#include "views/tests/view_fixture.h"

namespace {

using Cardyx::CardyxViewBase;
using Cardyx::ModelChangedPayload;
using Cardyx::SettingIdSet;

// A view that records what reaches it: the refresh flags and the model-changed events.
class RecordingView : public CardyxViewBase {
  KIV_DECLARE_EVENT_TABLE(RecordingView, CardyxViewBase)

 public:
  RecordingView(owl::TWindow* parent, IUnknown* hostDocument, int modelId)
      : CardyxViewBase(parent, nullptr, nullptr, hostDocument, Qor::String(u"Recording View"),
                       nullptr, modelId) {
    Attr.Style |= WS_CHILD | WS_VISIBLE;
    Attr.W = 300;
    Attr.H = 200;
  }
  Qor::String GetCopyCommandText() override { return u"&Copy"; }
  Qor::String GetPrintCommandText() override { return u"&Print..."; }
  void Refresh(std::uint32_t flags) override { refreshes.push_back(flags); }

  std::vector<std::uint32_t> refreshes;
  std::vector<SettingIdSet> modelChanges;
  std::vector<Cardyx::ModelBaseNoTpl*> changedModels;

 private:
  void OnModelChanged(const ModelChangedPayload* payload) {
    modelChanges.push_back(payload->changed);
    changedModels.push_back(payload->model);
  }
};

EventTableEntry RecordingView::kivEventTable[] = {
    EventTableHeader(),
    OnObserverEvent<RecordingView, const ModelChangedPayload*>(
        &Cardyx::ModelChangedEventIdPointer, &RecordingView::OnModelChanged),
    EventTableEnd()};

std::vector<int> IdsOf(const SettingIdSet& set) {
  std::vector<int> ids;
  for (int id = 0; id < 128; ++id)
    if (set.Test(id)) ids.push_back(id);
  return ids;
}

// Switches setting 23 (the ESPVR model) of the Loop View model and commits.
void ToggleEspvrModel(Cardyx::ModelBaseNoTpl& model) {
  ASSERT_NE(model.GetIntSetting(23), nullptr);
  ASSERT_TRUE(Cardyx::SetSettingValue<Cardyx::SettingType::kInt>(model, 23,
                                                                 1 - *model.GetIntSetting(23)));
  model.Commit();
}

class CardyxViewBaseTest : public ViewTesting::ViewTest {};

TEST_F(CardyxViewBaseTest, LoopViewModelSendsOneInitialEventNamingEveryBoundSetting) {
  auto* view = new RecordingView(Parent(), HostDocument(), Cardyx::kModelLoopView);
  ASSERT_TRUE(view->Create());
  EXPECT_EQ(view->Document(), doc_);
  ASSERT_TRUE(view->BoundModel());
  EXPECT_EQ(view->BoundModel().get(), doc_->GetModel(Cardyx::kModelLoopView).get());
  ASSERT_EQ(view->modelChanges.size(), 1u);
  EXPECT_EQ(IdsOf(view->modelChanges[0]), (std::vector<int>{21, 22, 23, 24, 61, 74}));
  EXPECT_EQ(view->changedModels[0], view->BoundModel().get());
  EXPECT_TRUE(view->refreshes.empty());
  // The window's creation style asks for clipped children and siblings.
  const LONG_PTR style = GetWindowLongPtrW(view->GetHandle(), GWL_STYLE);
  EXPECT_EQ(style & (WS_CLIPCHILDREN | WS_CLIPSIBLINGS), WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
  EXPECT_EQ(view->Name(), Qor::String(u"Recording View"));

  // A later commit of the model reaches the view with only what changed.
  Cardyx::ModelBaseNoTpl& model = *view->BoundModel();
  ToggleEspvrModel(model);
  ASSERT_EQ(view->modelChanges.size(), 2u);
  EXPECT_EQ(IdsOf(view->modelChanges[1]), (std::vector<int>{23}));
}

TEST_F(CardyxViewBaseTest, ViewWithoutModelObservesNoModel) {
  auto* view = new RecordingView(Parent(), HostDocument(), Cardyx::kNoViewModel);
  ASSERT_TRUE(view->Create());
  EXPECT_FALSE(view->BoundModel());
  EXPECT_TRUE(view->modelChanges.empty());
  Cardyx::ModelBaseNoTpl& loopView = *doc_->GetModel(Cardyx::kModelLoopView);
  ToggleEspvrModel(loopView);
  EXPECT_TRUE(view->modelChanges.empty());
  // Document events still arrive: the document's own answer to the commit, then one sent here.
  view->refreshes.clear();
  doc_->ClearChangeFlags(-1);
  doc_->AddChangeFlags(Cardyx::kChangeExclusionsHandedOver);
  doc_->NotifyViews();
  EXPECT_EQ(view->refreshes, (std::vector<std::uint32_t>{0x40}));
}

TEST_F(CardyxViewBaseTest, Event33PassesItsFlagsWordAndStopsAfterTheWindowIsDestroyed) {
  auto* view = new RecordingView(Parent(), HostDocument(), Cardyx::kModelLoopView);
  auto* other = new RecordingView(Parent(), HostDocument(), Cardyx::kNoViewModel);
  ASSERT_TRUE(view->Create());
  ASSERT_TRUE(other->Create());
  doc_->AddChangeFlags(Cardyx::kChangeNewLoopSet | Cardyx::kChangeAnalysisPass |
                       Cardyx::kChangeLoopResults | Cardyx::kChangeHostLoopSelected);
  doc_->NotifyViews();
  EXPECT_EQ(view->refreshes, (std::vector<std::uint32_t>{0x9A}));

  DestroyWindow(view->GetHandle());
  EXPECT_EQ(view->Proxy(), nullptr);
  doc_->AddChangeFlags(Cardyx::kChangeLoopSelected);
  doc_->NotifyViews();
  EXPECT_EQ(view->refreshes.size(), 1u);  // nothing reached the destroyed view
  EXPECT_EQ(other->refreshes, (std::vector<std::uint32_t>{0x9A, 0x04}));
  // Nor does a model message.
  Cardyx::ModelBaseNoTpl& model = *doc_->GetModel(Cardyx::kModelLoopView);
  ToggleEspvrModel(model);
  EXPECT_EQ(view->modelChanges.size(), 1u);
}

TEST_F(CardyxViewBaseTest, HostDocumentWithoutModuleDocumentBindsNothing) {
  ViewTesting::HostDocumentFace bare(nullptr);
  auto* view = new RecordingView(Parent(), &bare, Cardyx::kModelLoopView);
  EXPECT_FALSE(view->HasDocument());
  EXPECT_FALSE(view->BoundModel());
  ASSERT_TRUE(view->Create());
  EXPECT_TRUE(view->modelChanges.empty());
  doc_->AddChangeFlags(Cardyx::kChangeLoopResults);
  doc_->NotifyViews();
  EXPECT_TRUE(view->refreshes.empty());
  // No host document at all.
  auto* orphan = new RecordingView(Parent(), nullptr, Cardyx::kModelLoopView);
  EXPECT_FALSE(orphan->HasDocument());
  EXPECT_TRUE(orphan->Create());
}

TEST_F(CardyxViewBaseTest, ChildTextIsTheControlsTextOrEmpty) {
  auto* view = new RecordingView(Parent(), HostDocument(), Cardyx::kNoViewModel);
  ASSERT_TRUE(view->Create());
  HWND child = CreateWindowExW(0, u"STATIC", u"dP/dt max", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20,
                               view->GetHandle(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(42)),
                               nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(view->GetChildText(42), Qor::String(u"dP/dt max"));
  EXPECT_EQ(view->GetChildText(43), Qor::String());
}

}  // namespace
