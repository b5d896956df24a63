// host_objects.h — the host's small COM objects: messages, commands and their registrars, progress
// indicators and property handles. Each is reference counted (created with count 1 for the
// creator, deleted at the last Release) and records what the module did with it, for the host's
// own use and for tests.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "hostclient/kiv_interfaces.h"

namespace Kiv {

// Base for the host's reference-counted objects: AddRef/Release with deletion at zero.
class RefCountedObject {
 public:
  ULONG AddRefImpl() { return static_cast<ULONG>(++refs_); }
  ULONG ReleaseImpl() {
    LONG n = --refs_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  LONG RefCount() const { return refs_.load(); }

 protected:
  virtual ~RefCountedObject() = default;

 private:
  std::atomic<LONG> refs_{1};
};

// A host message: id, flags, payload bytes, an attached object (held), a target address and the
// token of the sender that is sending it (set only during a send). A target whose high half is 1
// addresses a view type: the message then carries flag KIV_MSGFLAG_VIEW_TARGET and answers
// IViewTargetMessage with the low half. A payload of data kind 7 (first int32) holds one
// reference to the string whose pointer stands at byte offset 4, for the message's life.
class HostMessage final : public IMessage, public IViewTargetMessage, public RefCountedObject {
 public:
  HostMessage(DWORD id, DWORD flags, ULONGLONG target, IUnknown* attached, const BYTE* payload,
              DWORD size);

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }

  HRESULT GetId(DWORD* id) override;
  HRESULT GetFlags(DWORD* flags) override;
  HRESULT GetData(const BYTE** data, DWORD* size) override;
  HRESULT SetSender(const void* sender) override;
  HRESULT IsSender(const void* sender) override;
  HRESULT GetAttachedObject(IUnknown** object) override;
  HRESULT GetTarget(ULONGLONG* target) override;
  HRESULT GetViewTypeId(DWORD* viewTypeId) override;

  DWORD Id() const { return id_; }
  DWORD Flags() const { return flags_; }
  const std::vector<BYTE>& Payload() const { return payload_; }

 private:
  ~HostMessage() override;
  DWORD id_;
  DWORD flags_;
  ULONGLONG target_;
  IUnknown* attached_;
  std::vector<BYTE> payload_;
  IUnknown* heldString_ = nullptr;
  const void* sender_ = nullptr;
};

class CommandRegistrar;

// A menu entry or command created by the command factory. Execute and Update go to the command
// handler of the registrar the command was added to, with the command's id.
class HostCommand final : public IKivCommand,
                          public IKivCommandId2,
                          public IKivCommandOptions,
                          public IKivCommandDisplay,
                          public RefCountedObject {
 public:
  struct Fields {
    DWORD number = 0;
    DWORD kind = 0;  // 2: separator entry
    HINSTANCE module = nullptr;
    UINT resourceId = 0;
    std::u16string menuPath;
    std::u16string separator;
    DWORD option1 = 0;
    DWORD option2 = 0;
    std::u16string text1;
    std::u16string text2;
  };
  // The display flags start as the entry kind of a plain entry or separator, else option 1.
  explicit HostCommand(Fields fields)
      : fields_(std::move(fields)),
        displayFlags_(fields_.kind != 0 ? fields_.kind : fields_.option1) {}

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }

  HRESULT Execute(LONG_PTR argument) override;
  HRESULT Update(IKivCommandEnabler* enabler, LONG_PTR argument) override;
  HRESULT GetCommandNumber(DWORD* number) override;
  HRESULT SetId(DWORD id) override;
  HRESULT SetId(DWORD reserved, DWORD id) override;
  HRESULT SetOptionObject(IUnknown* options) override;
  // IKivCommandDisplay: flags = (flags & ~clear) | set; the state word is the display flags.
  HRESULT SetDisplayFlags(DWORD set, DWORD clear) override;
  HRESULT GetState(DWORD* state) override;

  const Fields& GetFields() const { return fields_; }
  DWORD DisplayFlags() const { return displayFlags_; }
  // Whether the command answers to `id` (its run-time id or its number; never 0).
  bool HasId(DWORD id) const { return id != 0 && (id_ == id || fields_.number == id); }
  DWORD Id() const { return id_; }
  DWORD SecondId() const { return secondId_; }
  bool HasOptionObject() const { return options_ != nullptr; }
  // The handler that Execute and Update reach (set when a registrar adds the command).
  void BindHandler(IKivCommandHandler* handler);

 private:
  ~HostCommand() override;
  Fields fields_;
  DWORD displayFlags_;
  DWORD id_ = 0;
  DWORD secondId_ = 0;
  IUnknown* options_ = nullptr;
  IKivCommandHandler* handler_ = nullptr;  // held
};

// A registrar made for one class (GUID, command handler, class object): keeps its commands.
class CommandRegistrar final : public IKivCommandRegistrar, public RefCountedObject {
 public:
  CommandRegistrar(const GUID& guid, IKivCommandHandler* handler, IUnknown* classObject);

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }
  HRESULT AddCommand(IKivCommand* command) override;

  const GUID& Guid() const { return guid_; }
  const std::vector<IKivCommand*>& Commands() const { return commands_; }

 private:
  ~CommandRegistrar() override;
  GUID guid_;
  IKivCommandHandler* handler_;         // held
  [[maybe_unused]] IUnknown* classObject_;  // not held, not read
  std::vector<IKivCommand*> commands_;  // held
};

// A progress indicator. QueryCancel answers S_OK (cancel) from the query number the host's script
// set (CancelProgressAfter), otherwise S_FALSE.
class HostProgress final : public IProgress, public RefCountedObject {
 public:
  HostProgress(std::u16string title, std::u16string text, std::u16string text2, int cancelAfter);

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }
  HRESULT SetText(LPCWSTR text) override;
  HRESULT SetFraction(double done) override;
  HRESULT QueryCancel() override;

  const std::u16string& Title() const { return title_; }
  const std::u16string& Text() const { return text_; }
  double Fraction() const { return fraction_; }
  int Queries() const { return queries_; }
  // Every fraction and every text set, in order.
  const std::vector<double>& Fractions() const { return fractions_; }
  std::vector<std::u16string> Texts() const;

 private:
  std::u16string title_;
  std::u16string text_;
  std::u16string text2_;
  int cancelAfter_;  // < 0: never
  int queries_ = 0;
  double fraction_ = 0;
  std::vector<double> fractions_;
  // The texts set, one after the other, and where each ends (an analysis of thousands of
  // records sets one for each record).
  std::u16string textLog_;
  std::vector<std::size_t> textEnds_;
};

// A handle of the property service: records what it was opened for.
class PropertyHandle final : public IUnknown, public RefCountedObject {
 public:
  PropertyHandle(DWORD propertyId, DWORD key1, DWORD key2)
      : propertyId_(propertyId), key1_(key1), key2_(key2) {}
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }
  DWORD PropertyId() const { return propertyId_; }
  DWORD Key1() const { return key1_; }
  DWORD Key2() const { return key2_; }

 private:
  DWORD propertyId_, key1_, key2_;
};

}  // namespace Kiv
