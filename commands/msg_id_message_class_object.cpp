/*
 * Presents one command of the catalogue to the host, which asks it for texts and a message code,
 * has it build messages from automation arguments, and has it describe messages as macro or help
 * text. Besides its number the object keeps two values filled on first use, the message code and
 * the description; both are atomics, so threads may race to fill them. Other data is read from the
 * catalogue on each call. Inner methods report failure by throwing, so interface methods that use
 * them run their bodies inside Guarded.
 */
#include "commands/msg_id_message_class_object.h"

#include <cstring>
#include <utility>

#include "commands/automation_args.h"
#include "commands/macro_text.h"
#include "commands/param_text.h"
#include "foundation/qor_string.h"
#include "foundation/xqor.h"
#include "hostclient/host_services.h"
#include "hostclient/runtime_ids.h"

namespace Qor {

using Cardyx::Commands::ArgumentValue;
using Cardyx::Commands::CommandDefinition;
using Cardyx::Commands::DataKind;
using Cardyx::Commands::ParamType;

namespace {

// Runs an interface operation: an XQor gives its code, anything else E_FAIL.
template <class F>
HRESULT Guarded(F&& body) noexcept {
  // No C++ exception may cross the interface to the host. Running out of memory in a string or
  // vector lands in the second handler and becomes E_FAIL.
  try {
    return body();
  } catch (const XQor& e) {
    return e.Code();
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CopyTextOut(const char16_t* text, BSTR* out) {
  if (out == nullptr) return S_OK;
  // The old text is freed first, so *out must hold null or a valid BSTR on entry. An empty text
  // leaves null and still succeeds.
  SysFreeString(*out);
  *out = nullptr;
  if (text != nullptr && text[0] != 0) {
    *out = SysAllocString(text);
    if (*out == nullptr) return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Writes one converted value at `offset` of the payload; returns the offset after it.
DWORD PutValue(BYTE* payload, DWORD offset, const ArgumentValue& value) {
  auto put = [&](const auto& v) {
    // memcpy is used because the offset need not suit the type's alignment: a double as first
    // value starts at offset 4 and ends at 12.
    std::memcpy(payload + offset, &v, sizeof(v));
    return offset + static_cast<DWORD>(sizeof(v));
  };
  if (const auto* i = std::get_if<std::int32_t>(&value)) return put(*i);
  if (const auto* u = std::get_if<std::uint32_t>(&value)) return put(*u);
  if (const auto* d = std::get_if<double>(&value)) return put(*d);
  // A bool is widened to four bytes; writing it as it is would take one byte and shift what
  // follows.
  if (const auto* b = std::get_if<bool>(&value)) return put(std::uint32_t{*b ? 1u : 0u});
  // Only the pointer is stored, not the characters, so the value must outlive every use of the
  // payload.
  IQorString* rep = std::get<Qor::String>(value).Interface();
  return put(rep);
}

}  // namespace

MsgIdMessageClassObject::~MsgIdMessageClassObject() {
  if (IQorString* rep = description_.exchange(nullptr)) String::ReleaseRep(rep);
}

// Throws for a number without a catalogue entry, such as 275, so call it only where Guarded
// catches.
const CommandDefinition& MsgIdMessageClassObject::Definition() const {
  const CommandDefinition* definition = Cardyx::Commands::FindCommand(number_);
  if (definition == nullptr) throw XQor(E_UNEXPECTED);
  return *definition;
}

DWORD MsgIdMessageClassObject::MessageCode() const {
  // Zero can stand for "not computed yet" because a real code has a command number of at least 256
  // in its low word. Two threads may both compute the code, but they store the same value.
  DWORD code = code_.load();
  if (code == 0) {
    code = GetCardyxId(number_);  // throws without an id registry; nothing is kept then
    code_.store(code);
  }
  return code;
}

HRESULT MsgIdMessageClassObject::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IMsgIdMessageClassObject) {
    *out = static_cast<IMsgIdMessageClassObject*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT MsgIdMessageClassObject::GetMsgId(DWORD, LONG* id) {
  return Guarded([&] {
    if (id == nullptr) return E_POINTER;
    *id = static_cast<LONG>(MessageCode());
    return S_OK;
  });
}

HRESULT MsgIdMessageClassObject::GetName(DWORD, BSTR* name) {
  return Guarded([&] { return CopyTextOut(Definition().name, name); });
}

HRESULT MsgIdMessageClassObject::GetCategory(DWORD, BSTR* category) {
  return Guarded([&] { return CopyTextOut(Cardyx::Commands::kCommandCategory, category); });
}

HRESULT MsgIdMessageClassObject::GetDescription(DWORD, IQorString** description) {
  return Guarded([&] {
    if (description == nullptr) return E_POINTER;
    IQorString* rep = description_.load();
    if (rep == nullptr) {
      IQorString* made = String(Definition().description).AddRefInterface();
      // If the exchange fails, rep receives the pointer the other thread stored, so both threads
      // go on with the same string.
      if (description_.compare_exchange_strong(rep, made)) {
        rep = made;
      } else {
        String::ReleaseRep(made);  // another thread made it first; rep holds that one
      }
    }
    // This reference belongs to the caller; the cache keeps its own until the destructor releases
    // it.
    rep->AddRef();
    *description = rep;
    return S_OK;
  });
}

HRESULT MsgIdMessageClassObject::GetBooleanProperty1(DWORD, VARIANT_BOOL* value) {
  if (value == nullptr) return E_POINTER;
  *value = VARIANT_TRUE;
  return S_OK;
}

HRESULT MsgIdMessageClassObject::GetBooleanProperty2(DWORD, VARIANT_BOOL* value) {
  return Guarded([&] {
    if (value == nullptr) return E_POINTER;
    *value = Definition().secondBooleanProperty ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT MsgIdMessageClassObject::CreateMessage(DWORD, DISPPARAMS* args, IMessage** message) {
  if (message == nullptr) return E_POINTER;
  *message = nullptr;
  return Guarded([&] { return CreateMessageImpl(args, message); });
}

HRESULT MsgIdMessageClassObject::CreateMessageImpl(const DISPPARAMS* args,
                                                   IMessage** message) const {
  const CommandDefinition& definition = Definition();
  // Arguments are matched by position alone, so a call with named ones is refused.
  if (args == nullptr || args->cNamedArgs > 0) return DISP_E_BADPARAMCOUNT;
  if (args->cArgs > 0 && args->rgvarg == nullptr) return DISP_E_BADPARAMCOUNT;
  const UINT count = static_cast<UINT>(definition.paramCount);

  ULONGLONG target = 0;
  // The converted values stay alive (a string's representation with them) until the service
  // has returned.
  ArgumentValue values[2];
  if (count == 0) {
    // A command without parameters accepts one optional argument, the view type the message is
    // meant for; without it the target stays 0.
    if (args->cArgs > 1) return DISP_E_BADPARAMCOUNT;
    if (args->cArgs == 1) {
      VARIANT copy;
      VariantInit(&copy);
      const HRESULT hr = VariantCopy(&copy, &args->rgvarg[0]);
      if (FAILED(hr)) return hr;
      std::uint32_t viewType = 0;
      // The copy must be cleared on the throwing path too, hence the catch that clears and
      // rethrows.
      try {
        Cardyx::Commands::ResolveViewTypeArg(copy, &viewType);
      } catch (...) {
        VariantClear(&copy);
        throw;
      }
      VariantClear(&copy);
      if (viewType == 0) return E_INVALIDARG;
      // The view type fills the low 32 bits and bit 32 is set: view type 5 gives 4294967296 + 5 =
      // 4294967301.
      target = (ULONGLONG{1} << 32) | viewType;
    }
  } else {
    if (args->cArgs != count) return DISP_E_BADPARAMCOUNT;
    // DISPPARAMS holds the arguments last first. With two parameters, i = 0 reads rgvarg[1] and i
    // = 1 reads rgvarg[0], which restores the order of the definition.
    for (UINT i = 0; i < count; ++i)
      values[i] = Cardyx::Commands::ConvertArgument(args->rgvarg[count - 1 - i],
                                                    definition.params[i].type);
  }

  // Room for the 4-byte kind and two values of at most 8 bytes each: 4 + 8 + 8 = 20. A third
  // parameter or a wider type needs a larger buffer.
  BYTE payload[20] = {};
  std::memcpy(payload, &definition.dataKind, 4);
  DWORD offset = 4;
  // Values are packed without gaps: an Int32 followed by a double moves the offset from 4 to 8 to
  // 16, which must equal the size of the record for that kind.
  for (UINT i = 0; i < count; ++i) offset = PutValue(payload, offset, values[i]);
  const DWORD size = Cardyx::Commands::PayloadSize(definition.dataKind);
  if (offset != size) return E_UNEXPECTED;  // a catalogue entry whose kind does not fit its values

  IMessageService* service = GetHostMessageService();
  if (service == nullptr) return E_FAIL;
  const HRESULT hr =
      service->CreateMessage(MessageCode(), Cardyx::Commands::kCommandMessageFlags |
                                                definition.dataFlags,
                             target, nullptr, payload, size, message);
  if (FAILED(hr)) {
    // A message handed out together with a failure code is released here, so the caller never has
    // to free anything after an error.
    if (*message != nullptr) (*message)->Release();
    *message = nullptr;
    return hr;
  }
  return *message != nullptr ? S_OK : E_FAIL;
}

// Built anew on each call. The class cannot be copied, so the object must be constructed directly
// in the return statement.
MsgIdMessageClassObjectRootImpl MsgIdMessageClassObject::Root() const {
  const CommandDefinition& definition = Definition();
  return MsgIdMessageClassObjectRootImpl(static_cast<LONG>(MessageCode()), definition.name,
                                         Cardyx::Commands::kCommandCategory,
                                         definition.description,
                                         static_cast<LONG>(Cardyx::Commands::kCommandMessageFlags),
                                         String());
}

HRESULT MsgIdMessageClassObject::DescribeMessageArgs(DWORD, IMessage* message, IUnknown* recorder,
                                                     DWORD flags) {
  return Guarded([&] {
    if (recorder == nullptr) return E_FAIL;
    const CommandDefinition& definition = Definition();
    // Without a message only a parameterless command can be described; its empty text gives a call
    // without arguments.
    if (message == nullptr && definition.paramCount > 0) return E_FAIL;
    String text;
    if (message != nullptr) {
      DWORD id = 0;
      // A message with another code carries another command's record, and reading it by this
      // definition would misinterpret its bytes.
      if (FAILED(message->GetId(&id)) || id != MessageCode()) return E_INVALIDARG;
      Cardyx::Commands::FormatCommandArgsText(definition, message, &text);
    }
    return Cardyx::Commands::WriteMessageMacroCall(Root(), 0, text, recorder, flags);
  });
}

HRESULT MsgIdMessageClassObject::DescribeParams(DWORD, IUnknown* recorder, DWORD flags) {
  return Guarded([&] {
    if (recorder == nullptr) return E_FAIL;
    const MsgIdMessageClassObjectRootImpl root = Root();
    if (!root.CustomParamText().IsEmpty()) {
      IMacroRecorder* macro = nullptr;
      HRESULT hr = recorder->QueryInterface(IID_IMacroRecorder, reinterpret_cast<void**>(&macro));
      if (FAILED(hr) || macro == nullptr) return FAILED(hr) ? hr : E_NOINTERFACE;
      hr = macro->Write(root.CustomParamText().c_str(), flags);
      macro->Release();
      return hr;
    }
    // No message is needed here: the parameter text comes from the catalogue definition alone.
    return Cardyx::Commands::WriteMessageMacroCall(
        root, 0, Cardyx::Commands::FormatCommandParams(Definition(), true), recorder, flags);
  });
}

HRESULT MsgIdMessageClassObject::WriteHelp(DWORD, IUnknown* helpWriter, DWORD flags) {
  return Guarded([&] {
    // Checked here because WriteMessageHelp itself would answer S_OK for a null writer.
    if (helpWriter == nullptr) return E_FAIL;
    return Cardyx::Commands::WriteMessageHelp(
        Root(), Cardyx::Commands::FormatCommandParams(Definition(), false), helpWriter, flags);
  });
}

}  // namespace Qor
