// shell.cpp — recorded shell calls and the scripted Save dialog.
#include "platform/win/user/shell.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <fstream>
#include <sstream>
#include <map>

#include "platform/base/utf.h"
#include "platform/com/class_table.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/user/modal_script.h"

namespace {

// Keeps one process-wide state between the shell calls and the sw::shell functions that drive
// them: the driver sets results in advance, the calls answer from them and log what they were
// asked, and the driver reads the logs back. Save answers form a queue used up one per dialog, so
// they must be queued before the call, while the other settings hold until changed or reset. The
// shell-link object stands apart from this state: it is made through a class factory and goes
// through Load, Resolve and GetPath in that order.
struct Shell {
  std::vector<sw::shell::ShellExecuteRecord> executes;
  bool fail_execute = false;
  HRESULT stock_icon_result = S_OK;
  std::map<int, std::u16string> folders{{CSIDL_PERSONAL, u"/tmp"}, {CSIDL_APPDATA, u"/tmp"}};
  std::deque<std::pair<std::optional<std::u16string>, DWORD>> save_answers;
  std::vector<sw::shell::SaveDialogRecord> save_log;
};

// Built on first use, so it is ready even for a caller that runs during static initialisation.
Shell& S() {
  static Shell shell;
  return shell;
}

// A null text is stored as an empty one, so the records do not tell the two apart.
std::u16string Str(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

class ShellLink final : public IShellLinkW, public IPersistFile {
 public:
  // Each interface needs its own cast because the two bases have separate vtables. IUnknown is
  // always answered through the IShellLinkW base, as COM compares that pointer to decide object
  // identity.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IShellLinkW)
      *out = static_cast<IShellLinkW*>(this);
    else if (iid == IID_IPersistFile)
      *out = static_cast<IPersistFile*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    // The count is kept in a local because the member no longer exists after the delete.
    const ULONG n = --count_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_ShellLink;
    return S_OK;
  }
  // Only reads the text; its form is checked in Resolve. A failed Load leaves earlier content in
  // place.
  HRESULT Load(LPCWSTR file, DWORD) override {
    if (!file) return E_POINTER;
    std::ifstream in(Utf16ToUtf8(file), std::ios::binary);
    if (!in) return E_FAIL;
    std::ostringstream text;
    text << in.rdbuf();
    content_ = text.str();
    loaded_ = true;
    return S_OK;
  }
  HRESULT Resolve(HWND, DWORD) override {
    // Cleared first, so that after a failed Resolve GetPath reports an empty path rather than the
    // previous target.
    target_.clear();
    if (!loaded_) return E_FAIL;
    std::istringstream lines(content_);
    std::string first, second;
    std::getline(lines, first);
    // The file is read in binary mode, so a CRLF file yields "#shell-link\r" here and would not
    // match without this trim.
    if (!first.empty() && first.back() == '\r') first.pop_back();
    if (first != "#shell-link" || !std::getline(lines, second)) return E_FAIL;
    if (!second.empty() && second.back() == '\r') second.pop_back();
    if (second.empty()) return E_FAIL;
    target_ = Utf8ToUtf16(second);
    return S_OK;
  }
  HRESULT GetPath(LPWSTR file, int max_count, void*, DWORD) override {
    if (!file || max_count <= 0) return E_INVALIDARG;
    // Cuts a long target to fit: with max_count 5, a target of 10 units gives 4 units and the NUL,
    // still with S_OK.
    const size_t n = std::min<size_t>(target_.size(), static_cast<size_t>(max_count) - 1);
    std::copy_n(target_.begin(), n, file);
    file[n] = 0;
    return target_.empty() ? S_FALSE : S_OK;
  }

 private:
  // Starts at 1, the reference held by whoever creates the object.
  std::atomic<ULONG> count_{1};
  bool loaded_ = false;
  std::string content_;
  std::u16string target_;
};

class ShellLinkFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // The counts are constants because the factory is a static object that must never be deleted.
  ULONG AddRef() override { return 2; }  // lives as long as the library
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* link = new ShellLink;
    const HRESULT hr = link->QueryInterface(iid, out);
    // Drops the creator's reference. After a successful query the count goes from 2 to 1 and the
    // caller holds the object; after a failed one it goes from 1 to 0 and the object is deleted.
    link->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// The shell's classes are registered once, when the library is loaded.
[[maybe_unused]] const bool shell_link_registered = [] {
  // Static because its address is handed to the registration and must stay valid after this lambda
  // returns.
  static ShellLinkFactory factory;
  DWORD cookie = 0;
  return SUCCEEDED(CoRegisterClassObject(CLSID_ShellLink, &factory, CLSCTX_INPROC_SERVER,
                                         REGCLS_MULTIPLEUSE, &cookie));
}();

}  // namespace

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, int show) {
  // Logged before the result is chosen, so calls made to fail are recorded too.
  S().executes.push_back({owner, Str(verb), Str(file), Str(parameters), Str(directory), show});
  return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(S().fail_execute ? 2 : 42));
}

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
  // Keeps the folder number and drops flag bits above it: 0x8005 is looked up as 0x05,
  // CSIDL_PERSONAL.
  auto it = S().folders.find(folder & 0xFF);
  if (!path || it == S().folders.end()) return E_INVALIDARG;
  size_t n = std::min<size_t>(it->second.size(), MAX_PATH - 1);
  std::copy_n(it->second.begin(), n, path);
  path[n] = 0;
  return S_OK;
}

HRESULT SHGetStockIconInfo(SHSTOCKICONID id, UINT flags, SHSTOCKICONINFO* info) {
  if (!info || info->cbSize != sizeof(SHSTOCKICONINFO)) return E_INVALIDARG;
  int system = 0;
  switch (id) {
    case SIID_WARNING:
      system = 32515;
      break;
    case SIID_INFO:
      system = 32516;
      break;
    case SIID_ERROR:
      system = 32513;
      break;
    default:
      return E_INVALIDARG;
  }
  info->hIcon = nullptr;
  info->iSysImageIndex = static_cast<int>(id);
  info->iIcon = 0;
  info->szPath[0] = 0;
  if (flags & SHGSI_ICON) {
    // SHGSI_LARGEICON is zero and cannot be tested for, so large is what remains when the small
    // bit is absent.
    const int size = GetSystemMetrics((flags & SHGSI_SMALLICON) ? SM_CXSMICON : SM_CXICON);
    info->hIcon = gdi::CreateSystemIcon(system, size);
  }
  return S().stock_icon_result;
}

BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) {
  if (!ofn) return FALSE;
  // The request is captured before the answer overwrites the name buffer and filter index.
  sw::shell::SaveDialogRecord rec;
  rec.owner = ofn->hwndOwner;
  // The filter is a run of NUL-terminated texts ending with an empty one.
  for (LPCWSTR p = ofn->lpstrFilter; p && *p; p += std::char_traits<char16_t>::length(p) + 1)
    rec.filter.emplace_back(p);
  rec.filter_index = ofn->nFilterIndex;
  rec.initial_file = ofn->lpstrFile ? Str(ofn->lpstrFile) : u"";
  rec.max_file = ofn->nMaxFile;
  rec.initial_dir = Str(ofn->lpstrInitialDir);
  rec.title = Str(ofn->lpstrTitle);
  rec.flags = ofn->Flags;
  rec.default_ext = Str(ofn->lpstrDefExt);
  if (S().save_answers.empty())
    throw sw::test::UnexpectedModal("Save dialog with no scripted answer");
  // This copies the pair, so both values outlive the pop.
  auto [answer, index] = S().save_answers.front();
  S().save_answers.pop_front();
  rec.answer = answer;
  // Logged ahead of the checks below, so a cancelled dialog or an answer that does not fit still
  // leaves a record and uses up its answer.
  S().save_log.push_back(rec);
  if (!answer) return FALSE;
  if (!ofn->lpstrFile || answer->size() + 1 > ofn->nMaxFile) return FALSE;
  std::copy(answer->begin(), answer->end(), ofn->lpstrFile);
  ofn->lpstrFile[answer->size()] = 0;
  ofn->nFilterIndex = index;
  size_t slash = answer->find_last_of(u"/\\");
  size_t name = slash == std::u16string::npos ? 0 : slash + 1;
  size_t dot = answer->find_last_of(u'.');
  ofn->nFileOffset = static_cast<WORD>(name);
  // For "/tmp/a.txt" the name starts at 5 and the extension at 7. In "/tmp.d/file" the dot lies
  // before the name, so it does not count and the offset is 11, the terminating NUL.
  ofn->nFileExtension =
      static_cast<WORD>(dot != std::u16string::npos && dot > name ? dot + 1 : answer->size());
  return TRUE;
}

namespace sw::shell {
const std::vector<ShellExecuteRecord>& ShellExecuteLog() { return S().executes; }
void FailShellExecute(bool fail) { S().fail_execute = fail; }
void FailStockIcon(HRESULT hr) { S().stock_icon_result = hr; }
// Stored under the number as given, while the lookup keeps only the low byte, so the number must
// not exceed 0xFF to be found.
void SetFolderPath(int folder, std::u16string path) { S().folders[folder] = std::move(path); }
void AnswerSaveDialog(std::optional<std::u16string> path, DWORD filter_index) {
  S().save_answers.emplace_back(std::move(path), filter_index);
}
const std::vector<SaveDialogRecord>& SaveDialogLog() { return S().save_log; }
// Also discards unused save answers and brings back the default folders; the class registration is
// not touched.
void Reset() { S() = Shell{}; }
}  // namespace sw::shell
