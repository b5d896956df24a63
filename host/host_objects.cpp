/*
 * Gives COM behaviour to the objects a host trades with its module: messages, commands, command
 * registrars, progress indicators and property handles. Their QueryInterface methods pass a typed
 * base pointer to the shared Answer helper, which also takes the caller's reference. A command's
 * Execute and Update fail until CommandRegistrar::AddCommand binds the registrar's handler to it;
 * after that they reach the handler with the id last given to SetId. A progress indicator logs
 * what it is given and reports each new fraction to the Host singleton.
 */
#include "host/host_objects.h"

#include "host/kiv_host.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Kiv {

namespace {
// The caller names the interface I, so the conversion of `this` to I* picks the right base
// subobject before the pointer becomes a void*. Storing the object's own address instead would
// give callers the wrong vtable for any base but the first.
template <class I>
HRESULT Answer(I* self, void** out) {
  *out = self;
  self->AddRef();
  return S_OK;
}
}  // namespace

// ---- HostMessage ---------------------------------------------------------------------------

HostMessage::HostMessage(DWORD id, DWORD flags, ULONGLONG target, IUnknown* attached,
                         const BYTE* payload, DWORD size)
    : id_(id), flags_(flags), target_(target), attached_(attached) {
  if (payload != nullptr && size > 0) payload_.assign(payload, payload + size);
  if (attached_ != nullptr) attached_->AddRef();
  // Target 0x0000000100000005 has high half 1, so the message gets the flag and GetViewTypeId
  // answers 5. The flag is added to those the caller passed, and QueryInterface tests it later.
  if (target_ >> 32 == 1) flags_ |= KIV_MSGFLAG_VIEW_TARGET;
  constexpr std::int32_t kStringDataKind = 7;
  std::int32_t kind = 0;
  // The size test covers both the kind and the pointer after it: 12 bytes where pointers take 8. A
  // shorter payload leaves kind at 0 and holds nothing.
  if (payload_.size() >= 4 + sizeof(IUnknown*)) std::memcpy(&kind, payload_.data(), 4);
  if (kind == kStringDataKind) {
    // Copied with memcpy because offset 4 need not be aligned for a pointer.
    std::memcpy(&heldString_, payload_.data() + 4, sizeof(IUnknown*));
    if (heldString_ != nullptr) heldString_->AddRef();
  }
}

HostMessage::~HostMessage() {
  if (heldString_ != nullptr) heldString_->Release();
  if (attached_ != nullptr) attached_->Release();
}

HRESULT HostMessage::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IMessage) return Answer<IMessage>(this, out);
  if (iid == IID_IViewTargetMessage && (flags_ & KIV_MSGFLAG_VIEW_TARGET) != 0)
    return Answer<IViewTargetMessage>(this, out);
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT HostMessage::GetViewTypeId(DWORD* viewTypeId) {
  if (viewTypeId == nullptr) return E_POINTER;
  *viewTypeId = static_cast<DWORD>(target_ & 0xFFFFFFFFu);
  return S_OK;
}
HRESULT HostMessage::GetId(DWORD* id) {
  if (id == nullptr) return E_POINTER;
  *id = id_;
  return S_OK;
}
HRESULT HostMessage::GetFlags(DWORD* flags) {
  if (flags == nullptr) return E_POINTER;
  *flags = flags_;
  return S_OK;
}
HRESULT HostMessage::GetData(const BYTE** data, DWORD* size) {
  // Either out pointer may be null. The data pointer leads into payload_, so it is good only while
  // the caller keeps the message alive.
  if (data != nullptr) *data = payload_.empty() ? nullptr : payload_.data();
  if (size != nullptr) *size = static_cast<DWORD>(payload_.size());
  return S_OK;
}
HRESULT HostMessage::SetSender(const void* sender) {
  sender_ = sender;
  return S_OK;
}
// A null token gets S_FALSE even when no sender is set, so two nulls do not count as a match.
HRESULT HostMessage::IsSender(const void* sender) {
  return sender != nullptr && sender == sender_ ? S_OK : S_FALSE;
}
// With no attached object the caller gets null and S_FALSE, which SUCCEEDED accepts, so the
// pointer itself must be tested.
HRESULT HostMessage::GetAttachedObject(IUnknown** object) {
  if (object == nullptr) return E_POINTER;
  *object = attached_;
  if (attached_ == nullptr) return S_FALSE;
  attached_->AddRef();
  return S_OK;
}
HRESULT HostMessage::GetTarget(ULONGLONG* target) {
  if (target == nullptr) return E_POINTER;
  *target = target_;
  return S_OK;
}

// ---- HostCommand ---------------------------------------------------------------------------

HostCommand::~HostCommand() {
  if (options_ != nullptr) options_->Release();
  if (handler_ != nullptr) handler_->Release();
}

HRESULT HostCommand::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IKivCommand) return Answer<IKivCommand>(this, out);
  if (iid == IID_IKivCommandId2) return Answer<IKivCommandId2>(this, out);
  if (iid == IID_IKivCommandOptions) return Answer<IKivCommandOptions>(this, out);
  if (iid == IID_IKivCommandDisplay) return Answer<IKivCommandDisplay>(this, out);
  *out = nullptr;
  return E_NOINTERFACE;
}
// A bit in both masks ends up set, since clearing comes first: flags 3 with set 4 and clear 1 give
// 6.
HRESULT HostCommand::SetDisplayFlags(DWORD set, DWORD clear) {
  displayFlags_ = (displayFlags_ & ~clear) | set;
  return S_OK;
}
HRESULT HostCommand::GetState(DWORD* state) {
  if (state == nullptr) return E_POINTER;
  *state = displayFlags_;
  return S_OK;
}
// The handler's 0 becomes S_OK and any other answer S_FALSE; E_FAIL is kept for a command without
// a handler.
HRESULT HostCommand::Execute(LONG_PTR) {
  if (handler_ == nullptr) return E_FAIL;
  return handler_->Execute(id_) == 0 ? S_OK : S_FALSE;
}
HRESULT HostCommand::Update(IKivCommandEnabler* enabler, LONG_PTR) {
  if (handler_ == nullptr) return E_FAIL;
  return handler_->Update(id_, enabler) == 0 ? S_OK : S_FALSE;
}
HRESULT HostCommand::GetCommandNumber(DWORD* number) {
  if (number == nullptr) return E_POINTER;
  *number = fields_.number;
  return S_OK;
}
HRESULT HostCommand::SetId(DWORD id) {
  id_ = id;
  return S_OK;
}
HRESULT HostCommand::SetId(DWORD, DWORD id) {
  secondId_ = id;
  return S_OK;
}
// The new object is referenced before the old one is released, so passing the same object again
// cannot delete it in between. Null just drops the current one.
HRESULT HostCommand::SetOptionObject(IUnknown* options) {
  if (options != nullptr) options->AddRef();
  if (options_ != nullptr) options_->Release();
  options_ = options;
  return S_OK;
}
void HostCommand::BindHandler(IKivCommandHandler* handler) {
  if (handler != nullptr) handler->AddRef();
  if (handler_ != nullptr) handler_->Release();
  handler_ = handler;
}

// ---- CommandRegistrar ----------------------------------------------------------------------

CommandRegistrar::CommandRegistrar(const GUID& guid, IKivCommandHandler* handler,
                                   IUnknown* classObject)
    : guid_(guid), handler_(handler), classObject_(classObject) {
  if (handler_ != nullptr) handler_->AddRef();
}
CommandRegistrar::~CommandRegistrar() {
  for (IKivCommand* c : commands_) c->Release();
  if (handler_ != nullptr) handler_->Release();
}
HRESULT CommandRegistrar::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IKivCommandRegistrar)
    return Answer<IKivCommandRegistrar>(this, out);
  *out = nullptr;
  return E_NOINTERFACE;
}
HRESULT CommandRegistrar::AddCommand(IKivCommand* command) {
  if (command == nullptr) return E_POINTER;
  command->AddRef();
  commands_.push_back(command);
  // Commands made by this host are bound to the registrar's handler.
  void* raw = nullptr;
  // QueryInterface adds a reference that same->Release() gives back. A command of another
  // implementation fails the dynamic_cast and is kept unbound; one added to a second registrar is
  // rebound to that registrar's handler.
  if (SUCCEEDED(command->QueryInterface(IID_IKivCommand, &raw))) {
    IKivCommand* same = static_cast<IKivCommand*>(raw);
    if (auto* hostCommand = dynamic_cast<HostCommand*>(same)) hostCommand->BindHandler(handler_);
    same->Release();
  }
  return S_OK;
}

// ---- HostProgress --------------------------------------------------------------------------

HostProgress::HostProgress(std::u16string title, std::u16string text, std::u16string text2,
                           int cancelAfter)
    : title_(std::move(title)),
      text_(std::move(text)),
      text2_(std::move(text2)),
      cancelAfter_(cancelAfter) {}

HRESULT HostProgress::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IProgress) return Answer<IProgress>(this, out);
  *out = nullptr;
  return E_NOINTERFACE;
}
HRESULT HostProgress::SetText(LPCWSTR text) {
  text_ = text != nullptr ? text : u"";
  textLog_ += text_;
  textEnds_.push_back(textLog_.size());
  return S_OK;
}
// Cuts the joined log at the recorded ends: after "ab" and "c" the log is "abc" with ends 2 and 3,
// giving [0,2) and [2,3). An empty text repeats the previous end and comes back as an empty
// string.
std::vector<std::u16string> HostProgress::Texts() const {
  std::vector<std::u16string> texts;
  std::size_t from = 0;
  for (const std::size_t end : textEnds_) {
    texts.emplace_back(textLog_, from, end - from);
    from = end;
  }
  return texts;
}
HRESULT HostProgress::SetFraction(double done) {
  // Only the current value is clamped: 1.2 gives fraction_ 1.0 while fractions_ keeps 1.2.
  fraction_ = std::clamp(done, 0.0, 1.0);
  fractions_.push_back(done);
  Host::Instance().NotifyProgress(*this);
  return S_OK;
}
// With cancelAfter_ 2 the first two queries answer S_FALSE and the third S_OK; with 0 the first
// one already cancels.
HRESULT HostProgress::QueryCancel() {
  ++queries_;
  return cancelAfter_ >= 0 && queries_ > cancelAfter_ ? S_OK : S_FALSE;
}

// ---- PropertyHandle ------------------------------------------------------------------------

HRESULT PropertyHandle::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  // A handle is also the property's object, as the property service hands it out.
  if (iid == IID_IUnknown || iid == IID_IKivPropertyObject) return Answer<IUnknown>(this, out);
  *out = nullptr;
  return E_NOINTERFACE;
}

}  // namespace Kiv
