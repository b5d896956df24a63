/*
 * Describes kinds of views to a host through COM objects and creates the views on request.
 * Construction asks the host for a companion object, and interface ids a view class does not
 * answer itself are passed on to it. InstallCommands finds the command handler by that same route
 * and gives it to the derived class to register. Window factories and the regression registrar are
 * plain globals set from outside. Reference counts start at zero, so whoever makes an object must
 * take the first reference.
 */
#include "hostclient/ui/doc_view_class.h"

#include "foundation/xqor.h"
#include "hostclient/host_services.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/ui/doc_view.h"
#include "platform/owl/module.h"

namespace {
// Changed by the constructor and destructor of IterEnum. The view class objects in this file do
// not touch it.
std::atomic<LONG> moduleLocks{0};
RegressionCommandRegistrar regressionRegistrar = nullptr;

// Frees what *out held and writes the text as a new BSTR (null for an empty text).
void WriteBstr(BSTR* out, const Qor::String& text) {
  // SysFreeString accepts null, so the caller's variable must hold null or a valid BSTR on entry.
  // An uninitialised one would be freed as if it were a string.
  SysFreeString(*out);
  *out = text.Length() == 0 ? nullptr
                            : SysAllocStringLen(text.c_str(), static_cast<UINT>(text.Length()));
}

// The table has static storage, so enumerators can keep raw pointers into it without an owner to
// hold it alive.
const IID* const kDocumentInterfaces[] = {&IID_IKivDocumentSite, &IID_ICardyxDocInterface};
}  // namespace

LONG ModuleObjectLockCount() { return moduleLocks.load(); }

namespace {
// Indexed by view type number; filled by static initialisers and tests, read when views are made.
ViewWindowFactory viewWindowFactories[16] = {};
}  // namespace

// A type number of 16 or more is dropped without an error, and the lookup then answers null for
// it. The table is constant initialised, so an entry written by another file's static initialiser
// is not cleared afterwards.
void SetViewWindowFactory(WORD typeNumber, ViewWindowFactory factory) {
  if (typeNumber < std::size(viewWindowFactories)) viewWindowFactories[typeNumber] = factory;
}
ViewWindowFactory ViewWindowFactoryFor(WORD typeNumber) {
  return typeNumber < std::size(viewWindowFactories) ? viewWindowFactories[typeNumber] : nullptr;
}

void SetRegressionCommandRegistrar(RegressionCommandRegistrar registrar) {
  regressionRegistrar = registrar;
}

// ---- QorCOM::IterEnum -------------------------------------------------------------------------

namespace QorCOM {

// The count stays at 0 here; GetDocumentInterfaces and Clone each add the reference their caller
// receives.
IterEnum::IterEnum(const IID* const* first, const IID* const* end, IUnknown* owner)
    : first_(first), current_(first), end_(end), owner_(owner) {
  if (owner_ != nullptr) owner_->AddRef();
  ++moduleLocks;
}

IterEnum::~IterEnum() {
  if (owner_ != nullptr) owner_->Release();
  --moduleLocks;
}

HRESULT IterEnum::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_IEnumInterface) return E_NOINTERFACE;
  *out = static_cast<IEnumInterface*>(this);
  AddRef();
  return S_OK;
}
ULONG IterEnum::AddRef() { return static_cast<ULONG>(++refs_); }
ULONG IterEnum::Release() {
  const LONG n = --refs_;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT IterEnum::Next(ULONG count, const IID** ids, ULONG* fetched) {
  // The fetched count may be left out only when one id is asked for, since S_OK or S_FALSE then
  // says whether it arrived. The ids written are pointers into the table and need no release. With
  // two ids left, asking for three writes two and returns S_FALSE.
  if (ids == nullptr || (count != 1 && fetched == nullptr)) return E_POINTER;
  ULONG n = 0;
  while (n < count && current_ != end_) ids[n++] = *current_++;
  if (fetched != nullptr) *fetched = n;
  return n == count ? S_OK : S_FALSE;
}

HRESULT IterEnum::Skip(ULONG count) {
  ULONG n = 0;
  while (n < count && current_ != end_) ++current_, ++n;
  // Stopping at the end is not an error: skipping 5 with 2 left moves to the end and returns
  // S_FALSE.
  return n == count ? S_OK : S_FALSE;
}

HRESULT IterEnum::Reset() {
  current_ = first_;
  return S_OK;
}

HRESULT IterEnum::Clone(IEnumInterface** copy) {
  if (copy == nullptr) return E_POINTER;
  *copy = nullptr;
  auto* clone = new (std::nothrow) IterEnum(first_, end_, owner_);
  if (clone == nullptr) return E_OUTOFMEMORY;
  // The constructor starts at the first id, so the position is copied separately to let the clone
  // go on from the same place.
  clone->current_ = current_;
  void* face = nullptr;
  // This takes the clone's count from 0 to 1, and that reference passes to the caller.
  const HRESULT hr = clone->QueryInterface(IID_IEnumInterface, &face);
  if (FAILED(hr)) {
    // No reference was taken on this path, so Release would bring the count to -1 and not delete;
    // the clone is deleted directly.
    delete clone;
    return hr;
  }
  *copy = static_cast<IEnumInterface*>(face);
  return S_OK;
}

}  // namespace QorCOM

// ---- OwlDocViewClassBase ----------------------------------------------------------------------

OwlDocViewClassBase::OwlDocViewClassBase(const Qor::String& title, const GUID* category,
                                         DWORD flags, const char16_t* className,
                                         owl::TModule* module)
    : module_(module),
      title_(title),
      className_(className != nullptr ? Qor::String(className) : title),
      category_(category),
      flags_(flags) {
  // A temporary self-reference while the host sees the object; it is dropped without the
  // deletion test, since the count starts at 0.
  ++refs_;
  try {
    if (IKivServiceProvider* provider = GetHostServiceProvider()) {
      void* service = nullptr;
      provider->GetService(KIV_SERVICE_VIEW_CLASS_COMPANION, IID_IViewClassService, &service);
      if (service != nullptr) {
        void* companion = nullptr;
        // The derived constructor has not run yet, so virtual calls made on this object during the
        // call do not reach KivOwlDocViewClass.
        static_cast<IViewClassService*>(service)->CreateCompanion(static_cast<IDocViewClass*>(this),
                                                                  IID_IUnknown, &companion);
        if (companion_ != nullptr) companion_->Release();
        // The reference that comes with the companion is kept until the destructor releases it.
        // The service itself is needed only for this one call.
        companion_ = static_cast<IUnknown*>(companion);
        static_cast<IViewClassService*>(service)->Release();
      }
    }
  } catch (const XQor&) {
    // Outside a host the class has no companion; the operations that need it are skipped.
  }
  --refs_;
}

OwlDocViewClassBase::~OwlDocViewClassBase() {
  if (registrar_.registrar != nullptr) registrar_.registrar->Release();
  if (companion_ != nullptr) companion_->Release();
}

HRESULT OwlDocViewClassBase::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // These ids are answered before the companion is asked, so IUnknown gives this object's own
  // identity and not the companion's.
  if (iid == IID_IUnknown || iid == IID_IKivClassObject || iid == IID_IViewClass ||
      iid == IID_IDocViewClass) {
    *out = static_cast<IDocViewClass*>(this);
    AddRef();
    return S_OK;
  }
  if (companion_ == nullptr) return E_NOINTERFACE;
  // No AddRef is made on this object here; the reference is whatever the companion's own
  // QueryInterface takes.
  return companion_->QueryInterface(iid, out);
}
ULONG OwlDocViewClassBase::AddRef() { return static_cast<ULONG>(++refs_); }
ULONG OwlDocViewClassBase::Release() {
  const LONG n = --refs_;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT OwlDocViewClassBase::GetCategory(const GUID** category) {
  *category = category_;
  return S_OK;
}
HRESULT OwlDocViewClassBase::GetName(BSTR* name) {
  // An explicitly empty class name also falls back to the title, not only a null one given at
  // construction.
  WriteBstr(name, className_.Length() != 0 ? className_ : title_);
  return S_OK;
}
HRESULT OwlDocViewClassBase::IsCategory(const GUID* category) {
  if (category == nullptr) return S_FALSE;
  // Equal pointers match at once, otherwise the GUID contents are compared. A class without a
  // category matches nothing.
  return (category == category_ || (category_ != nullptr && *category == *category_)) ? S_OK
                                                                                      : S_FALSE;
}
HRESULT OwlDocViewClassBase::GetTitle(BSTR* title) {
  WriteBstr(title, title_);
  return S_OK;
}
HRESULT OwlDocViewClassBase::GetModuleInstance(HINSTANCE* instance) {
  *instance = nullptr;
  return E_NOTIMPL;
}
HRESULT OwlDocViewClassBase::GetFlags(DWORD* flags) {
  *flags = flags_;
  return S_OK;
}

// The companion is initialised before the command handler is asked for. Either step is skipped
// when its interface is not available, and the result is S_OK all the same.
HRESULT OwlDocViewClassBase::InstallCommands() {
  void* companion = nullptr;
  if (SUCCEEDED(QueryInterface(IID_IViewClassCompanion, &companion)) && companion) {
    static_cast<IViewClassCompanion*>(companion)->Initialise();
    static_cast<IViewClassCompanion*>(companion)->Release();
  }
  void* handler = nullptr;
  if (SUCCEEDED(QueryInterface(IID_IKivCommandHandler, &handler)) && handler) {
    RegisterCommands(static_cast<IKivCommandHandler*>(handler));
    static_cast<IKivCommandHandler*>(handler)->Release();
  }
  return S_OK;
}

HRESULT OwlDocViewClassBase::GetDocumentInterfaces(IEnumInterface** interfaces) {
  auto* e =
      new QorCOM::IterEnum(std::begin(kDocumentInterfaces), std::end(kDocumentInterfaces), nullptr);
  // Takes the count from 0 to 1 for the caller. With a null owner the enumerator does not keep
  // this view class alive.
  e->AddRef();
  *interfaces = e;
  return S_OK;
}

// The instance count is separate from the reference count and does not keep the object alive.
HRESULT OwlDocViewClassBase::AddInstance() {
  ++instances_;
  return S_OK;
}
HRESULT OwlDocViewClassBase::RemoveInstance() {
  --instances_;
  return S_OK;
}
HRESULT OwlDocViewClassBase::GetInstanceCount(DWORD, LONG* count) {
  *count = instances_.load();
  return S_OK;
}

// ---- KivOwlDocViewClass -----------------------------------------------------------------------

KivOwlDocViewClass::KivOwlDocViewClass(WORD typeNumber, const Qor::String& title,
                                       const char16_t* className, bool registersRegressionCopy,
                                       ViewWindowFactory factory, owl::TModule* module)
    : OwlDocViewClassBase(title, &KivViewCategoryGUID, 1, className, module),
      typeNumber_(typeNumber),
      registersRegressionCopy_(registersRegressionCopy),
      factory_(factory) {}

// An XQor thrown by the id lookup is turned into its HRESULT here, so it does not cross the COM
// boundary; the type id is then 0.
HRESULT KivOwlDocViewClass::GetTypeId(LONG* typeId) {
  try {
    *typeId = static_cast<LONG>(GetCardyxId(typeNumber_));
    return S_OK;
  } catch (const XQor& e) {
    *typeId = 0;
    return e.Code();
  }
}

HRESULT KivOwlDocViewClass::GetModuleInstance(HINSTANCE* instance) {
  *instance = Module() != nullptr ? Module()->GetInstance() : nullptr;
  return S_OK;
}

HRESULT KivOwlDocViewClass::CreateView(DWORD, IUnknown* hostDocument, IDocView2** view) {
  if (view == nullptr) return E_POINTER;
  auto* docView = new KivOwlDocView(this, hostDocument, Module());
  // This is the reference handed to the caller. The view receives this class, the host document
  // and the resource module.
  docView->AddRef();
  *view = docView;
  return S_OK;
}

void KivOwlDocViewClass::RegisterCommands(IKivCommandHandler* handler) {
  LONG typeId = 0;
  // The result is not tested: on failure the id is 0 and registration carries on with index 0.
  GetTypeId(&typeId);
  GUID guid{};
  // The high word of the type id is the registry index: 0x00050007 would give index 5. The cast to
  // DWORD makes the shift unsigned, so a set top bit is not smeared into the index.
  if (IIdRegistry* registry = GetIdRegistry())
    registry->IndexToGuid(static_cast<WORD>(static_cast<DWORD>(typeId) >> 16), &guid);
  GetViewCommandRegistrar(&registrar_, guid, handler, static_cast<IDocViewClass*>(this));
  // Must follow the call above, which is what fills the registrar pair passed on here.
  if (registersRegressionCopy_ && regressionRegistrar != nullptr) regressionRegistrar(&registrar_);
}
