// doc_view_class.h — the view class objects the module registers with the host (one per kind of
// view), and QorCOM::IterEnum, the enumerator of the document interfaces a view class works with.
//
// OwlDocViewClassBase implements IDocViewClass. It keeps its title, class name, flags, category
// and the host companion that the host's view-class service (numbered service 0x8000000F) creates
// for it at construction; any interface id it does not answer itself goes to that companion
// (blind aggregation), which is how it answers the companion's interface and IKivCommandHandler.
// KivOwlDocViewClass adds the view type number, whether the class registers the regression copy
// command, and the factory of its view window. A reference count reaching zero deletes the object.
#pragma once
#include <atomic>

#include "foundation/qor_string.h"
#include "hostclient/host_commands.h"
#include "hostclient/view_interfaces.h"

namespace owl {
class TWindow;
class TModule;
}  // namespace owl
class ViewBase;

namespace QorCOM {
// IEnumInterface over [first, end) of a static table of interface-id pointers. Holds the owner
// (may be null) with a reference and one lock on the module's object count while it lives.
class IterEnum final : public IEnumInterface {
 public:
  IterEnum(const IID* const* first, const IID* const* end, IUnknown* owner);
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Next(ULONG count, const IID** ids, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumInterface** copy) override;

 private:
  ~IterEnum();
  std::atomic<LONG> refs_{0};
  const IID* const* first_;
  const IID* const* current_;
  const IID* const* end_;
  IUnknown* owner_;
};
}  // namespace QorCOM

// The module's count of live objects that keep it loaded (enumerators).
LONG ModuleObjectLockCount();

class OwlDocViewClassBase : public IDocViewClass {
 public:
  // className null: a copy of the title. Creates the host companion (see the file comment).
  OwlDocViewClassBase(const Qor::String& title, const GUID* category, DWORD flags,
                      const char16_t* className, owl::TModule* module);

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetCategory(const GUID** category) override;
  HRESULT GetName(BSTR* name) override;
  HRESULT IsCategory(const GUID* category) override;
  HRESULT GetTitle(BSTR* title) override;
  HRESULT GetModuleInstance(HINSTANCE* instance) override;  // base: null, E_NOTIMPL
  HRESULT GetFlags(DWORD* flags) override;
  HRESULT InstallCommands() override;
  HRESULT GetDocumentInterfaces(IEnumInterface** interfaces) override;
  HRESULT AddInstance() override;
  HRESULT RemoveInstance() override;
  HRESULT GetInstanceCount(DWORD reserved, LONG* count) override;
  virtual void RegisterCommands(IKivCommandHandler* handler) = 0;

  const Qor::String& Title() const { return title_; }
  owl::TModule* Module() const { return module_; }
  IUnknown* Companion() const { return companion_; }
  const KivCommandRegistrarPair& Registrar() const { return registrar_; }

 protected:
  virtual ~OwlDocViewClassBase();
  KivCommandRegistrarPair registrar_;

 private:
  std::atomic<LONG> refs_{0};
  owl::TModule* module_;
  Qor::String title_;
  Qor::String className_;
  IUnknown* companion_ = nullptr;
  const GUID* category_;
  DWORD flags_;
  std::atomic<LONG> instances_{0};
};

// Makes the view window of a document view: (parent, view class, document view, host document,
// resource module). May throw; null means no window.
using ViewWindowFactory = ViewBase* (*)(owl::TWindow* parent, IDocViewClass* viewClass,
                                        IDocView2* docView, IUnknown* hostDocument,
                                        owl::TModule* module);

// The view window factory of a view type number (2, 4, 5, 7 to 12), set by the library that
// builds the view windows; null when none is set. A view class made with a null factory looks it
// up here each time it makes a window.
void SetViewWindowFactory(WORD typeNumber, ViewWindowFactory factory);
ViewWindowFactory ViewWindowFactoryFor(WORD typeNumber);

// Registers the graph views' "Copy PV Regression" command through a class's registrar pair.
using RegressionCommandRegistrar = void (*)(KivCommandRegistrarPair* pair);
void SetRegressionCommandRegistrar(RegressionCommandRegistrar registrar);

class KivOwlDocViewClass final : public OwlDocViewClassBase {
 public:
  KivOwlDocViewClass(WORD typeNumber, const Qor::String& title, const char16_t* className,
                     bool registersRegressionCopy, ViewWindowFactory factory, owl::TModule* module);
  HRESULT GetTypeId(LONG* typeId) override;
  HRESULT GetModuleInstance(HINSTANCE* instance) override;
  HRESULT CreateView(DWORD reserved, IUnknown* hostDocument, IDocView2** view) override;
  void RegisterCommands(IKivCommandHandler* handler) override;
  ViewWindowFactory Factory() const { return factory_; }
  WORD TypeNumber() const { return typeNumber_; }

 private:
  WORD typeNumber_;
  bool registersRegressionCopy_;
  ViewWindowFactory factory_;
};
