// Closing the module's views a workflow step does not want, and the workflow pane, over a small
// in-memory view tree.
#include "document/view_operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostclient/runtime_ids.h"

namespace {

// A view class that answers its type id.
class FakeClass final : public IDocViewClass {
 public:
  explicit FakeClass(LONG typeId) : typeId_(typeId) {}
  // The comma expression clears the out pointer and then yields the error code, so a caller never
  // reads an uninitialised pointer after the failure.
  HRESULT QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
  // The counts start at 0 and nothing is deleted when they return to 0, because the fakes are
  // plain members of the fixture. Balanced AddRef and Release calls therefore end at 0, which the
  // tests check.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetTypeId(LONG* typeId) override { return *typeId = typeId_, S_OK; }
  HRESULT GetCategory(const GUID**) override { return E_NOTIMPL; }
  HRESULT GetName(BSTR*) override { return E_NOTIMPL; }
  HRESULT IsCategory(const GUID*) override { return S_FALSE; }
  HRESULT GetTitle(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetModuleInstance(HINSTANCE*) override { return E_NOTIMPL; }
  HRESULT GetFlags(DWORD*) override { return E_NOTIMPL; }
  HRESULT InstallCommands() override { return S_OK; }
  HRESULT CreateView(DWORD, IUnknown*, IDocView2**) override { return E_NOTIMPL; }
  HRESULT GetDocumentInterfaces(IEnumInterface**) override { return E_NOTIMPL; }
  HRESULT AddInstance() override { return S_OK; }
  HRESULT RemoveInstance() override { return S_OK; }
  HRESULT GetInstanceCount(DWORD, LONG*) override { return E_NOTIMPL; }
  int refs = 0;

 private:
  LONG typeId_;
};

// The view points to its container and the container lists views, so one of the two has to be
// declared ahead.
class FakeContainer;

// A view that records its closing in the log and leaves its container's list.
class FakeView final : public IDocView2 {
 public:
  // The class and the log are borrowed and no reference is counted for them here, so both must
  // outlive the view.
  FakeView(std::string name, FakeClass* viewClass, std::vector<std::string>* log)
      : name_(std::move(name)), class_(viewClass), log_(log) {}
  HRESULT QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetTitle(BSTR*) override { return E_NOTIMPL; }
  HRESULT CanClose(VARIANT_BOOL* can) override { return *can = VARIANT_TRUE, S_OK; }
  // Defined after FakeContainer, because it needs the complete type to reach the container's list.
  HRESULT Close() override;
  HRESULT SetViewIndex(LONG) override { return S_OK; }
  HRESULT GetViewIndex(LONG*) override { return E_NOTIMPL; }
  HRESULT GetViewAddress(ULONGLONG*) override { return E_NOTIMPL; }
  HRESULT Activate() override { return S_OK; }
  HRESULT GetViewClass(IDocViewClass** viewClass) override {
    // The caller receives a reference of its own and must release it. A forgotten Release leaves
    // the class count above 0 and fails ExpectNoReferencesLeft.
    class_->AddRef();
    *viewClass = class_;
    return S_OK;
  }
  HRESULT GetDocument(IUnknown**) override { return E_NOTIMPL; }
  // S_FALSE passes SUCCEEDED although the pointer is null, so code that uses the extension has to
  // test the pointer as well.
  HRESULT GetExtension(IUnknown** extension) override { return *extension = nullptr, S_FALSE; }
  HRESULT GetFrameIndex(LONG*) override { return E_NOTIMPL; }
  HRESULT SetFrameIndex(LONG) override { return S_OK; }
  FakeContainer* container = nullptr;
  int refs = 0;

 private:
  std::string name_;
  FakeClass* class_;
  std::vector<std::string>* log_;
};

class FakeContainer final : public IHostViewContainer {
 public:
  HRESULT QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetViewCount(LONG* count) override {
    return *count = static_cast<LONG>(views.size()), S_OK;
  }
  HRESULT GetView(LONG index, IDocView2** view) override {
    // A bad index gives a null view and an error, which is what a caller meets if it keeps using
    // an old count after views have closed.
    if (index < 0 || index >= static_cast<LONG>(views.size())) return *view = nullptr, E_INVALIDARG;
    views[index]->AddRef();
    *view = views[index];
    return S_OK;
  }
  HRESULT GetChildCount(LONG* count) override {
    return *count = static_cast<LONG>(children.size()), S_OK;
  }
  HRESULT GetChild(LONG index, IHostViewContainer** child) override {
    if (index < 0 || index >= static_cast<LONG>(children.size()))
      return *child = nullptr, E_INVALIDARG;
    children[index]->AddRef();
    *child = children[index];
    return S_OK;
  }
  // Sets both directions of the link, since Close needs the back pointer to remove the view. No
  // reference is taken, so the list itself does not appear in the counts.
  void Add(FakeView* view) {
    views.push_back(view);
    view->container = this;
  }
  std::vector<FakeView*> views;
  std::vector<FakeContainer*> children;
  int refs = 0;
};

HRESULT FakeView::Close() {
  log_->push_back(name_);
  // Erasing moves the later views down by one. After "prsw" at index 1 closes, "pane" moves from 2
  // to 1, so a loop that counts upwards over live indices would skip it. The view object itself
  // lives on in the fixture, and a Release after Close is still valid.
  if (container != nullptr) std::erase(container->views, this);
  return S_OK;
}

// A host document with a Loop View, a PRSW view, the workflow pane and a host trace view, and a
// child container with another PRSW view.
class ViewTree : public ::testing::Test {
 protected:
  ViewTree() {
    root.Add(&loop);
    root.Add(&prsw);
    root.Add(&pane);
    root.Add(&trace);
    child.Add(&prsw2);
    root.children.push_back(&child);
  }
  void ExpectNoReferencesLeft() {
    // Meant for the end of an operation, when each reference handed out by GetView, GetViewClass
    // or GetChild should have been given back, also for views that were closed.
    for (FakeView* v : {&loop, &prsw, &pane, &trace, &prsw2}) EXPECT_EQ(v->refs, 0);
    for (FakeClass* c : {&loopClass, &prswClass, &paneClass, &traceClass}) EXPECT_EQ(c->refs, 0);
    EXPECT_EQ(child.refs, 0);
  }
  // Members are initialised in the order of their declaration, so the type ids must stand before
  // the classes built from them.
  const LONG loopType = static_cast<LONG>(GetCardyxId(4));
  const LONG tableType = static_cast<LONG>(GetCardyxId(2));
  FakeClass loopClass{loopType};
  FakeClass prswClass{static_cast<LONG>(GetCardyxDocumentTypeId())};
  FakeClass paneClass{Cardyx::WorkflowPaneTypeId()};
  FakeClass traceClass{0x00030001};  // a host view type (another GUID)
  std::vector<std::string> closed;
  FakeView loop{"loop", &loopClass, &closed}, prsw{"prsw", &prswClass, &closed},
      pane{"pane", &paneClass, &closed}, trace{"trace", &traceClass, &closed},
      prsw2{"prsw2", &prswClass, &closed};
  FakeContainer root, child;
};

TEST_F(ViewTree, ClosingViewsNotInTheTilesClosesExactlyTheUnwantedModuleViews) {
  // The list names the loop type, so "loop" stays, and a table type for which no view is open,
  // which has no effect. The PRSW type is missing from it, so both such views close, the one in
  // the root before the one in the child. The pane and the trace view stay although neither is
  // listed.
  Cardyx::CloseViewsNotInList(&root, {{loopType, 0, 0, 50, 100}, {tableType, 50, 0, 100, 100}});
  EXPECT_EQ(closed, (std::vector<std::string>{"prsw", "prsw2"}));
  ExpectNoReferencesLeft();
}

TEST_F(ViewTree, AnEmptyTileListClosesEveryModuleViewButThePane) {
  Cardyx::CloseViewsNotInList(&root, {});
  EXPECT_EQ(closed, (std::vector<std::string>{"loop", "prsw", "prsw2"}));
  ExpectNoReferencesLeft();
}

TEST_F(ViewTree, ClosingWorkflowViewsClosesOnlyPanes) {
  Cardyx::CloseWorkflowViews(&root, false);
  EXPECT_EQ(closed, (std::vector<std::string>{"pane"}));
  ExpectNoReferencesLeft();
  // The log is not cleared between the two calls, so its size of 1 is still the pane closed by the
  // first.
  Cardyx::CloseWorkflowViews(nullptr, true);  // nothing
  EXPECT_EQ(closed.size(), 1u);
}

}  // namespace
