// msg_id_message_class_object.h — the class object of one scriptable command, as the host's
// message system sees it (IMsgIdMessageClassObject).
//
// One object per command number, built from its catalogue definition (command_catalogue.h). The
// objects are constant-initialised (constinit): nothing runs during static initialisation, and the
// module's registration list links and registers them. The message code is formed on first use
// (first query or message) from GetCardyxId, since the host's id registry may not be reachable
// before DllRegisterClassObjects; the description's string is also made on first use.
//
// Lifetime: the objects live until the module is unloaded. The reference count (CComObjectRoot)
// only counts; Release never destroys. After construction the object is read-only apart from the
// count and the two first-use values, all changed atomically, so every operation may be called
// from any thread. No exception leaves an operation: an XQor gives its code, anything else E_FAIL.
//
// CreateMessage(ignored, arguments, out message) turns automation arguments into the command's
// message through the host's message service:
//  - the out message is set to null first (E_POINTER for a null out-parameter);
//  - null arguments, any named argument, or an argument count other than the parameter count
//    give DISP_E_BADPARAMCOUNT; a command without parameters also takes exactly one argument, the
//    name of a target view type: the message is then addressed to {view type id, 1} (high half 1),
//    and a name that the id registry does not know gives E_INVALIDARG;
//  - arguments come last parameter first (DISPPARAMS order); each is converted to its parameter's
//    type (automation_args.h) in parameter order; the first failure returns its HRESULT;
//  - the service receives the code, the message flags word ORed with the data flags (4 for
//    OpenCardyxSettings), the target, no attached object and the payload (message_data.h);
//  - the message comes back with the one reference the service gave it, for the caller. When the
//    service makes no message the result is its failure, or E_FAIL when it reported success.
#pragma once
#include <atomic>

#include "commands/command_catalogue.h"
#include "commands/macro_text.h"
#include "foundation/unknown_imp.h"
#include "hostclient/kiv_interfaces.h"
#include "hostclient/startup_lists.h"

namespace Qor {

class MsgIdMessageClassObject final : public LinkedClassObject,
                                      public IMsgIdMessageClassObject,
                                      public CComObjectRoot {
 public:
  // `number` must be one of the catalogue's thirty numbers.
  explicit constexpr MsgIdMessageClassObject(WORD number) : number_(number) {}
  ~MsgIdMessageClassObject() override;

  // The catalogue definition of this command.
  const Cardyx::Commands::CommandDefinition& Definition() const;
  // The message code: (registry index of CardyxDocumentGUID) × 65536 + number, formed once.
  DWORD MessageCode() const;

  // LinkedClassObject
  IMsgIdMessageClassObject* MessageClassObject() override { return this; }

  // IUnknown: IUnknown and IMsgIdMessageClassObject give the same pointer; the count never
  // destroys.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return static_cast<ULONG>(InternalAddRef()); }
  ULONG Release() override { return static_cast<ULONG>(InternalRelease()); }

  // IMsgIdMessageClassObject (the first argument is ignored everywhere).
  HRESULT GetMsgId(DWORD, LONG* id) override;
  // Frees the BSTR that *name holds, then stores a new copy (null for an empty text). A null
  // out-parameter is left alone; S_OK in every case.
  HRESULT GetName(DWORD, BSTR* name) override;
  HRESULT GetCategory(DWORD, BSTR* category) override;
  // The description's shared representation with one reference for the caller.
  HRESULT GetDescription(DWORD, IQorString** description) override;
  // VARIANT_TRUE for every command.
  HRESULT GetBooleanProperty1(DWORD, VARIANT_BOOL* value) override;
  // The catalogue's second Boolean property.
  HRESULT GetBooleanProperty2(DWORD, VARIANT_BOOL* value) override;
  HRESULT CreateMessage(DWORD, DISPPARAMS* args, IMessage** message) override;
  // Macro and help text (macro_text.h), through the host's recorder or help writer (asked for
  // IMacroRecorder / IHelpWriter). DescribeMessageArgs: E_FAIL without a recorder, or without a
  // message for a command with parameters (a command without parameters describes a null message
  // as a call without arguments); E_INVALIDARG for a message of another command or whose payload
  // does not hold the command's values. DescribeParams: the call with the default values and
  // short names. WriteHelp: E_FAIL without a help writer; the help block with the full parameter
  // descriptions.
  HRESULT DescribeMessageArgs(DWORD, IMessage* message, IUnknown* recorder, DWORD flags) override;
  HRESULT DescribeParams(DWORD, IUnknown* recorder, DWORD flags) override;
  HRESULT WriteHelp(DWORD, IUnknown* helpWriter, DWORD flags) override;

 private:
  // The command's identity and texts for the macro and help writers.
  MsgIdMessageClassObjectRootImpl Root() const;
  HRESULT CreateMessageImpl(const DISPPARAMS* args, IMessage** message) const;

  WORD number_;
  mutable std::atomic<DWORD> code_{0};
  mutable std::atomic<IQorString*> description_{nullptr};
};

}  // namespace Qor
