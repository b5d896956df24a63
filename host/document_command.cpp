/*
 * Carries one `document` command from its argument list to an exit code. The arguments are parsed
 * completely into DocumentOptions before anything is loaded; a DocumentRun then reads the
 * recording, opens the module's document on it and performs the requested steps in a fixed order,
 * whatever order the options were given in. Failures travel as exceptions up to RunDocument, which
 * turns them into one line on the error stream. The run works on the shared host instance, so its
 * destructor takes back the observer and the open document it left there. Settings are written
 * through a model's snapshot, followed by commit or revert.
 */
#include "host/document_command.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "document/cardyx_document.h"
#include "document/setting_text.h"
#include "host/analyze_command.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/kiv_host.h"
#include "host/recording_file.h"
#include "platform/base/utf.h"
#include "platform/com/com_object.h"
#include "platform/win/kernel/resources.h"

namespace Vireonix {

namespace {

// The text is shown to the user behind the "vireonix document: " prefix that RunDocument writes,
// so it should read as the rest of that line.
class DocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SettingWrite {
  int model = 0;
  int setting = 0;
  // Kept as text because how it reads depends on the setting's binding, which is known only once
  // the document is open.
  std::string value;
  std::string text;  // as given
};

struct DocumentOptions {
  std::filesystem::path recording;
  bool listMenu = false;
  std::vector<SettingWrite> writes;
  std::vector<std::string> menus;
  bool printSettings = false;
  bool traceMessages = false;
};

// std::stoi stops at the first character that is no digit, so the count of used characters is
// compared with the whole text: "3x" is refused. Empty and overflowing texts make stoi throw and
// end in the same message. Whether such a model or setting exists is checked later, in Write.
int ReadId(const std::string& text, const std::string& what) {
  try {
    size_t used = 0;
    const int v = std::stoi(text, &used);
    if (used == text.size()) return v;
  } catch (const std::exception&) {
  }
  throw DocumentError("--set " + what + ": '" + text + "' is not a number");
}

SettingWrite ReadWrite(const std::string& text) {
  // The first dot and the first equals sign split the text, so the value may contain either:
  // "1.30=2.5" is model 1, setting 30, value "2.5". In "1=2.5" the dot comes after the equals
  // sign, which is refused.
  const auto dot = text.find('.');
  const auto equals = text.find('=');
  if (dot == std::string::npos || equals == std::string::npos || dot > equals)
    throw DocumentError("--set needs M.S=V, not '" + text + "'");
  SettingWrite w;
  w.model = ReadId(text.substr(0, dot), "model");
  w.setting = ReadId(text.substr(dot + 1, equals - dot - 1), "setting");
  w.value = text.substr(equals + 1);
  w.text = text;
  return w;
}

DocumentOptions ParseOptions(const std::vector<std::string>& args) {
  DocumentOptions o;
  bool haveRecording = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances `i` past the value, so the loop does not look at it as an option; a value may
    // therefore begin with a dash.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw DocumentError(a + " needs a value");
      return args[++i];
    };
    if (a == "--list-menu") {
      o.listMenu = true;
    } else if (a == "--print-settings") {
      o.printSettings = true;
    } else if (a == "--trace-messages") {
      o.traceMessages = true;
    } else if (a == "--set") {
      o.writes.push_back(ReadWrite(value()));
    } else if (a == "--menu") {
      o.menus.push_back(value());
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" does not get here; it is taken as the recording's path.
      throw DocumentError("unknown option '" + a + "'");
    } else if (!haveRecording) {
      o.recording = a;
      haveRecording = true;
    } else {
      throw DocumentError("a second recording '" + a + "'");
    }
  }
  if (!haveRecording) throw DocumentError("no recording given");
  return o;
}

std::string Hex(DWORD v) {
  // Ten characters and the terminator fit. An HRESULT passed in is shown as its unsigned bits, so
  // E_FAIL reads 0x80004005.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(v));
  return buffer;
}

// What a command update asks of its enabler.
class RecordingEnabler final : public IKivCommandEnabler {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IKivCommandEnabler) return *out = nullptr, E_NOINTERFACE;
    return *out = static_cast<IKivCommandEnabler*>(this), S_OK;
  }
  // The enabler is a local object of ListMenu, so the counts are fixed and Release deletes
  // nothing.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SetText(LPCWSTR) override { return S_OK; }
  HRESULT Enable(VARIANT_BOOL enable) override {
    enabled = enable != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT SetCheck(DWORD bits, DWORD) override {
    checked = bits != 0;
    return S_OK;
  }
  HRESULT GetValue(DWORD, DWORD* value) override {
    if (value != nullptr) *value = 0;
    return S_OK;
  }
  // Starts as true, so a command whose update never calls Enable counts as enabled.
  bool enabled = true;
  bool checked = false;
};

// The menu entries of the document class, in menu order.
std::vector<Kiv::HostCommand*> MenuEntries(Kiv::Host& host) {
  // Searched from the back, so when several registrars carry the document's GUID the last in the
  // host's list supplies the entries.
  for (auto it = host.Registrars().rbegin(); it != host.Registrars().rend(); ++it) {
    if ((*it)->Guid() != CardyxDocumentGUID) continue;
    std::vector<Kiv::HostCommand*> entries;
    for (IKivCommand* c : (*it)->Commands())
      if (auto* command = dynamic_cast<Kiv::HostCommand*>(c)) entries.push_back(command);
    return entries;
  }
  return {};
}

std::string EntryText(const Kiv::HostCommand& entry) {
  const Kiv::HostCommand::Fields& f = entry.GetFields();
  // Without a text resource, an entry of kind 2 is listed as "-" and others by their menu path.
  if (f.resourceId == 0) return f.kind == 2 ? "-" : Utf16ToUtf8(f.menuPath);
  WCHAR buffer[256] = {};
  // LoadStringW returns the number of characters copied, 0 when the string is not found; longer
  // texts are cut to 255 characters.
  const int n = LoadStringW(f.module, f.resourceId, buffer, 256);
  return n > 0 ? Utf16ToUtf8(std::u16string(buffer, static_cast<size_t>(n))) : std::string();
}

std::string PayloadHex(IMessage* message) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  // A message whose data cannot be had is traced like one with an empty payload.
  if (FAILED(message->GetData(&data, &size)) || data == nullptr) return std::string();
  std::string hex;
  char b[3];
  for (DWORD i = 0; i < size; ++i) {
    std::snprintf(b, sizeof b, "%02X", data[i]);
    hex += b;
  }
  return hex;
}

// Serves a single Run. The destructor also covers a Run that threw halfway, because document_ is
// set only once the document is open.
class DocumentRun {
 public:
  DocumentRun(const DocumentOptions& options, const std::filesystem::path& modulePath,
              std::ostream& out)
      : options_(options), modulePath_(modulePath), out_(out), host_(Kiv::Host::Instance()) {}
  ~DocumentRun() {
    // The observer captures `this`, so it must be gone before the object is. Removing it before
    // the close also keeps messages sent while closing out of the trace. data_ is still alive
    // here, as members are destroyed after this body.
    host_.SetTopLevelDeliveryObserver(nullptr);
    if (document_ != nullptr) Kiv::CloseModuleDocument(data_.Get(), document_);
  }

  void Run() {
    // The immediately called lambda lets the recording be initialised directly while a
    // RecordingError is turned into this command's error type.
    Recording recording = [&] {
      try {
        return ReadRecordingFile(options_.recording);
      } catch (const RecordingError& e) {
        throw DocumentError(e.what());
      }
    }();
    // Gives -1 when no channel has the title; the matching setting is then left as the document
    // made it.
    const int pressure = TitledChannel(recording, u"Pressure");
    const int volume = TitledChannel(recording, u"Volume");
    data_ = ComPtr<Kiv::HostDataDocument>(new Kiv::HostDataDocument(recording.TakeDataDocument()),
                                          false);
    ICustomDocClass* documentClass = LoadModule();
    if (options_.traceMessages) {
      // Installed before the document is opened, so messages sent during opening are traced too.
      // The lines are collected and printed after the other output, and a run that throws prints
      // none of them.
      host_.SetTopLevelDeliveryObserver([this](IMessage* message) {
        DWORD id = 0, flags = 0;
        message->GetId(&id);
        message->GetFlags(&flags);
        trace_.push_back("message " + Hex(id) + " flags " + Hex(flags) + " payload " +
                         PayloadHex(message));
      });
    }
    ICustomDocument* made = nullptr;
    const HRESULT opened = Kiv::OpenModuleDocument(documentClass, data_.Get(), &made);
    if (FAILED(opened) || made == nullptr)
      throw DocumentError("the module's document cannot be opened (" + Hex(opened) + ")");
    document_ = made;
    // The cast is unchecked; it relies on the document having been made by the class LoadModule
    // found under the Cardyx name.
    doc_ = static_cast<Cardyx::CardyxDocument*>(made);
    if (pressure >= 0) SetChannel(Cardyx::kSettingPressureChannel, pressure);
    if (volume >= 0) SetChannel(Cardyx::kSettingVolumeChannel, volume);

    if (options_.listMenu) ListMenu();
    for (const SettingWrite& w : options_.writes) Write(w);
    for (const std::string& path : options_.menus) RunMenu(path);
    if (options_.printSettings) PrintSettings();
    for (const std::string& line : trace_) out_ << line << "\n";
  }

 private:
  static int TitledChannel(const Recording& recording, const char16_t* title) {
    for (size_t i = 0; i < recording.channels.size(); ++i)
      if (recording.channels[i].title == title) return static_cast<int>(i);
    return -1;
  }

  ICustomDocClass* LoadModule() {
    // A class already registered, for instance by an earlier run in the same process, is used
    // without loading the module again.
    if (Kiv::DocumentClassRegistry::Instance().FindByName(u"Cardyx Document") == nullptr) {
      const HRESULT hr = host_.LoadAndRegisterModule(Utf8ToUtf16(modulePath_.string()));
      if (FAILED(hr))
        throw DocumentError("cannot load the module " + modulePath_.string() + " (" + Hex(hr) +
                            ")");
    }
    // Looked up again because a successful load does not by itself show that the class was
    // registered.
    ICustomDocClass* found = Kiv::DocumentClassRegistry::Instance().FindByName(u"Cardyx Document");
    if (found == nullptr)
      throw DocumentError("the module " + modulePath_.string() + " offers no Cardyx Document");
    return found;
  }

  void SetChannel(int setting, int channel) {
    std::shared_ptr<Cardyx::ModelBaseNoTpl> setup = doc_->GetWorkflowSetupModel();
    if (!setup) return;
    // The snapshot comes before the write and the commit after it, the same bracket Write uses.
    setup->SnapshotModel();
    *setup->GetChannelSetting(setting) = channel;
    setup->Commit();
  }

  void ListMenu() {
    ComPtr<IKivCommandHandler> handler;
    document_->QueryInterface(IID_IKivCommandHandler, handler.ReleaseAndGetVoidAddress());
    for (Kiv::HostCommand* entry : MenuEntries(host_)) {
      // A new enabler for each entry, so the state one command sets does not carry over to the
      // next.
      RecordingEnabler enabler;
      bool enabled = false;
      // An entry with id 0 is never asked and is listed as not enabled. For the others the update
      // must return 0 and must not have switched the enabler off.
      if (handler && entry->Id() != 0) enabled = handler->Update(entry->Id(), &enabler) == 0;
      enabled = enabled && enabler.enabled;
      char flags[16];
      std::snprintf(flags, sizeof flags, "0x%X", static_cast<unsigned>(entry->DisplayFlags()));
      out_ << Utf16ToUtf8(entry->GetFields().menuPath) << "\t" << EntryText(*entry) << "\t"
           << (enabled ? "yes" : "no") << "\t" << (enabler.checked ? "yes" : "no") << "\t" << flags
           << "\n";
    }
  }

  // Model and binding are looked up before the snapshot, so those errors have nothing to undo;
  // each later failure reverts before it throws. Every write commits on its own, so a later --set
  // starts from the values of the earlier ones, which stay committed if it fails.
  void Write(const SettingWrite& w) {
    std::shared_ptr<Cardyx::ModelBaseNoTpl> model = doc_->GetModel(w.model);
    if (!model)
      throw DocumentError("--set " + w.text + ": there is no model " + std::to_string(w.model));
    const Cardyx::SettingValue* binding = model->Binding(w.setting);
    if (binding == nullptr)
      throw DocumentError("--set " + w.text + ": model " + std::to_string(w.model) +
                          " has no setting " + std::to_string(w.setting));
    model->SnapshotModel();
    if (!Cardyx::ParseSettingValue(*binding, w.value)) {
      model->Revert();
      throw DocumentError("--set " + w.text + ": '" + w.value +
                          "' does not read as the setting's value");
    }
    const Cardyx::ModelStatus status = model->CheckValues();
    if (status.failed) {
      model->Revert();
      std::string why = Utf16ToUtf8(status.message.View());
      throw DocumentError("--set " + w.text + ": model " + std::to_string(w.model) +
                          " refuses the value" + (why.empty() ? std::string() : " (" + why + ")"));
    }
    model->Commit();
  }

  void RunMenu(const std::string& path) {
    const std::u16string wanted = Utf8ToUtf16(path);
    for (Kiv::HostCommand* entry : MenuEntries(host_)) {
      // The first entry with the path and a nonzero id is run, and later ones with the same path
      // are not reached.
      if (entry->GetFields().menuPath != wanted || entry->Id() == 0) continue;
      ComPtr<IKivCommandHandler> handler;
      document_->QueryInterface(IID_IKivCommandHandler, handler.ReleaseAndGetVoidAddress());
      // A command that is not handled is a printed result, not an error: the remaining steps still
      // run.
      const bool handled = handler && handler->Execute(entry->Id()) == 0;
      out_ << "menu " << path << ": " << (handled ? "handled" : "not handled") << "\n";
      return;
    }
    throw DocumentError("--menu: no menu command has the path '" + path + "'");
  }

  void PrintSettings() {
    // Model ids are probed one by one, and ids without a model are skipped.
    for (int id = 1; id <= 19; ++id) {
      std::shared_ptr<Cardyx::ModelBaseNoTpl> model = doc_->GetModel(id);
      if (!model) continue;
      const Cardyx::SettingIdSet ids = model->GetBoundSettingIds();
      for (int s = 0; s < Cardyx::kSettingIdCount; ++s) {
        if (!ids.Test(s)) continue;
        out_ << "model " << id << " setting " << s << " = "
             << Cardyx::FormatSettingValue(*model->Binding(s)) << "\n";
      }
    }
  }

  // Only referred to, so the options must outlive the run; RunDocument declares them first.
  const DocumentOptions& options_;
  std::filesystem::path modulePath_;
  std::ostream& out_;
  Kiv::Host& host_;
  ComPtr<Kiv::HostDataDocument> data_;
  ICustomDocument* document_ = nullptr;  // one reference
  Cardyx::CardyxDocument* doc_ = nullptr;
  std::vector<std::string> trace_;
};

}  // namespace

const char* DocumentUsage() {
  return "usage: vireonix document RECORDING [--list-menu] [--set M.S=V]... [--menu PATH]...\n"
         "                         [--print-settings] [--trace-messages]\n";
}

int RunDocument(const std::vector<std::string>& args, const std::filesystem::path& modulePath,
                std::ostream& out, std::ostream& err) {
  try {
    const DocumentOptions options = ParseOptions(args);
    // Declared inside the try block, so on an error the document is closed before the message is
    // written.
    DocumentRun run(options, modulePath, out);
    run.Run();
    return 0;
  } catch (const std::exception& e) {
    err << "vireonix document: " << e.what() << "\n";
    return 1;
  }
}

int DocumentMain(const std::vector<std::string>& args, const std::filesystem::path& modulePath) {
  return RunDocument(args, modulePath, std::cout, std::cerr);
}

}  // namespace Vireonix
