// document_class.cpp — the document class object: registration with the host's document-class
// registry, the interface map with blind forwarding to the class site, and command routing.
#include "hostclient/document_class.h"

#include "hostclient/host_services.h"

namespace {

template <class I>
void ReleaseOut(I** p) {
  if (*p != nullptr) {
    (*p)->Release();
    *p = nullptr;
  }
}

}  // namespace

// Registers the object with the host while it is being constructed and keeps the site the registry
// hands back. Without a provider or registry the object still exists, but has no class site:
// unknown interfaces are then refused and commands go straight to the module's own handlers.
KivDocumentClassBase::KivDocumentClassBase(const Qor::String& name, const GUID* classId,
                                           const GUID* category, DWORD typeId, DWORD flags,
                                           BYTE registrationFlag)
    : name_(name), classId_(classId), category_(category), typeId_(typeId), flags_(flags) {
  IKivServiceProvider* provider = GetHostServiceProvider();
  void* raw = nullptr;
  if (provider == nullptr ||
      FAILED(
          provider->GetService(KIV_SERVICE_DOCUMENT_CLASSES, IID_IDocumentClassRegistry, &raw)) ||
      raw == nullptr)
    return;
  auto* registry = static_cast<IDocumentClassRegistry*>(raw);
  IUnknown* site = nullptr;
  registry->RegisterDocumentClass(&site, this, registrationFlag);
  if (site != nullptr) {
    // A site stored earlier gives up its reference before it is replaced.
    if (classSite_ != nullptr) classSite_->Release();
    classSite_ = site;
  }
  // The registry may have taken and dropped references; the temporary one keeps the count from
  // passing through zero while the site is queried.
  ++refs_;
  if (classSite_ != nullptr) {
    void* face = nullptr;
    if (SUCCEEDED(classSite_->QueryInterface(IID_IDocClassObjectSite, &face)) && face != nullptr) {
      // This pointer relies on the reference in classSite_ to keep the site alive, so it must not
      // be used once classSite_ is released.
      siteInterface_ = static_cast<IDocClassObjectSite*>(face);
      siteInterface_->Release();  // kept without a reference
    }
  }
  // A plain decrement instead of Release, so that a count of zero cannot delete the object inside
  // its own constructor.
  --refs_;
  registry->Release();
}

// Drops the references held on the registrar, the commands and the class site, the site last.
KivDocumentClassBase::~KivDocumentClassBase() {
  ReleaseOut(&registrar_.registrar);
  for (IKivCommand*& command : commands_) ReleaseOut(&command);
  commands_.clear();
  ReleaseOut(&classSite_);
}

HRESULT KivDocumentClassBase::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IKivClassObject || iid == IID_ICustomDocClass) {
    *out = static_cast<ICustomDocClass*>(this);
    AddRef();
    return S_OK;
  }
  // The answer for these three ids is final, even a failure: they never fall through to the class
  // site. ClassSiteHandler asks the site for its own handler directly.
  if (iid == IID_IKivCommandHandler || iid == IID_IObserver || iid == IID_IMessageHandler)
    return QueryHandlerInterface(iid, out);
  // Blind aggregation: the class site answers every other interface id.
  if (classSite_ != nullptr) return classSite_->QueryInterface(iid, out);
  return E_NOINTERFACE;
}

ULONG KivDocumentClassBase::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG KivDocumentClassBase::Release() {
  const LONG n = --refs_;
  if (n == 0) {
    // Moves the count far below zero, so that an AddRef and Release pair during destruction cannot
    // reach zero again and delete the object twice.
    refs_ = static_cast<LONG>(0xC0000001u);
    delete this;
  }
  return static_cast<ULONG>(n);
}

HRESULT KivDocumentClassBase::GetTypeId(LONG* typeId) {
  if (typeId == nullptr) return E_POINTER;
  *typeId = static_cast<LONG>(typeId_);
  return S_OK;
}

HRESULT KivDocumentClassBase::GetCategory(const GUID** category) {
  if (category == nullptr) return E_POINTER;
  *category = category_;
  return S_OK;
}

HRESULT KivDocumentClassBase::GetName(BSTR* name) { return GetDocumentName(name); }

// Equal pointers match at once; otherwise the GUID values are compared, so a caller's own copy of
// the category matches too. A null argument or an unset category gives S_FALSE, not an error.
HRESULT KivDocumentClassBase::IsCategory(const GUID* category) {
  if (category == nullptr) return S_FALSE;
  if (category == category_) return S_OK;
  return (category_ != nullptr && *category == *category_) ? S_OK : S_FALSE;
}

HRESULT KivDocumentClassBase::GetDocumentName(BSTR* name) {
  if (name == nullptr) return E_POINTER;
  return name_.Interface()->GetBSTR(name);
}

HRESULT KivDocumentClassBase::GetFlags(DWORD* flags) {
  if (flags == nullptr) return E_POINTER;
  *flags = flags_;
  return S_OK;
}

// Obtains the handler through QueryInterface and lends it to RegisterCommands: the reference taken
// here is dropped right after the call. The result is S_OK even when there is no handler and
// nothing was registered.
HRESULT KivDocumentClassBase::InstallCommands(IUnknown* argument) {
  void* raw = nullptr;
  if (SUCCEEDED(QueryInterface(IID_IKivCommandHandler, &raw)) && raw != nullptr) {
    auto* handler = static_cast<IKivCommandHandler*>(raw);
    RegisterCommands(handler, argument);
    handler->Release();
  }
  return S_OK;
}

HRESULT KivDocumentClassBase::GetClassId(const GUID** classId) {
  if (classId == nullptr) return E_POINTER;
  *classId = classId_;
  return S_OK;
}

// A non-null result carries a reference that the caller must release. Null means there is no class
// site or it offers no command handler.
IKivCommandHandler* KivDocumentClassBase::ClassSiteHandler() const {
  if (classSite_ == nullptr) return nullptr;
  void* raw = nullptr;
  if (FAILED(classSite_->QueryInterface(IID_IKivCommandHandler, &raw))) return nullptr;
  return static_cast<IKivCommandHandler*>(raw);
}

// The class site gets the command first, and only an answer of exactly S_OK ends the routing. Any
// other result, S_FALSE and failures included, passes the number on to the module's
// ExecuteCommand.
LONG KivDocumentClassBase::Execute(DWORD number) {
  if (IKivCommandHandler* site = ClassSiteHandler()) {
    const LONG answer = site->Execute(number);
    site->Release();
    if (answer == S_OK) return answer;
  }
  return ExecuteCommand(number);
}

// Same order as Execute. Both sides receive the same enabler, so UpdateCommand starts from
// whatever the site set on it before declining.
LONG KivDocumentClassBase::Update(DWORD number, IKivCommandEnabler* enabler) {
  if (IKivCommandHandler* site = ClassSiteHandler()) {
    const LONG answer = site->Update(number, enabler);
    site->Release();
    if (answer == S_OK) return answer;
  }
  return UpdateCommand(number, enabler);
}

LONG KivDocumentClassBase::Popup(DWORD number, DWORD kind, LONG_PTR argument, DWORD value) {
  if (IKivCommandHandler* site = ClassSiteHandler()) {
    const LONG answer = site->Popup(number, kind, argument, value);
    site->Release();
    if (answer == S_OK) return answer;
  }
  // The site received the full kind, but the module's handler gets only its low byte: 0x102
  // arrives as 2.
  return HandleCommandEvent(number, static_cast<BYTE>(kind), argument, value);
}
