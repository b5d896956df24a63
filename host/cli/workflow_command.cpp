// workflow_command.cpp — the `vireonix workflow` job.
#include "host/cli/workflow_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "host/cli/analyze_command.h"
#include "host/cli/cli_options.h"
#include "host/cli/command_checks.h"
#include "hostclient/region_rule.h"
#include "host/cli/command_line.h"
#include "host/cli/picture_job.h"
#include "host/cli/run_inputs.h"
#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/host_views.h"
#include "host/input_file.h"
#include "host/kiv_host.h"
#include "host/message_text.h"
#include "host/pending_file.h"
#include "host/record_writer.h"
#include "host/recording_file.h"
#include "host/result_set.h"
#include "host/workflow_script.h"
#include "hostclient/document_script_interfaces.h"
#include "hostclient/results_interfaces.h"
#include "hostclient/view_interfaces.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/win/user/commctrl.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/shell.h"
#include "platform/win/user/ui_test.h"

namespace Vireonix {

namespace {

constexpr WORD kWorkflowViewType = 12;
constexpr int kFirstPanelId = 113;
constexpr int kFrameWidth = 260;   // the pane widens its frame by 20 (scaled)
constexpr int kFrameHeight = 640;  // scaled by the DPI
constexpr char kLogName[] = "workflow.log";
constexpr std::size_t kMaxScriptBytes = 1u << 20;
constexpr DWORD kSettleMs = 500;  // longer than any animation of the pane
// The document's set-up model and its source-channel settings (0-based channel indexes).
constexpr LONG kSetupModel = 1;
constexpr LONG kPressureChannelSetting = 1;
constexpr LONG kVolumeChannelSetting = 2;

class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A script line that failed while running: reported as FILE:LINE.
class LineError : public std::runtime_error {
 public:
  LineError(int line, const std::string& reason, bool usage = false)
      : std::runtime_error(reason), line(line), usage(usage) {}
  int line;
  bool usage;  // a value the line hands over is refused: exit 2
};

struct Options {
  std::filesystem::path recording;
  std::optional<std::filesystem::path> script;
  std::optional<std::filesystem::path> outDir;
  unsigned dpi = 96;
  // The program-files folder the module looks into for the installed control program (none:
  // the program counts as not installed).
  std::optional<std::filesystem::path> programFiles;
};

void DeclareOptions(CLI::App& app, Options& options) {
  app.footer(Cli::kOutputFilesNote);
  app.add_option_function<std::string>(
         "RECORDING",
         [&options](const std::string& value) {
           if (value.empty()) throw CLI::ValidationError("RECORDING", "the name is empty");
           options.recording = value;
         },
         "The text recording the workflow pane's document opens")
      ->required()
      ->type_name("FILE");
  app.add_option_function<std::string>(
         "--script", [&options](const std::string& value) { options.script = value; },
         "Run the script's commands in order (click, type, expect …, one a line); without it "
         "each panel of the workflow is opened in turn and drawn as panel-N.png")
      ->type_name("FILE");
  app.add_option_function<std::string>(
         "--out", [&options](const std::string& value) { options.outDir = value; },
         "Folder for the pictures and workflow.log (created when missing; default "
         "out/workflow/<recording name>)")
      ->type_name("DIR");
  app.add_option_function<std::string>(
         "--program-files", [&options](const std::string& value) { options.programFiles = value; },
         "The program-files folder the module looks into for the installed control program "
         "(default: none, the program counts as not installed)")
      ->type_name("DIR");
  Cli::AddDpiOption(app, options.dpi);
}

std::filesystem::path OutputFolder(const Options& options) {
  return options.outDir ? *options.outDir
                        : std::filesystem::path("out") / "workflow" / options.recording.stem();
}

// The files the run reads: the recording, the script, the module.
std::vector<NamedInput> RunInputs(const Options& options, const std::filesystem::path& modulePath) {
  std::vector<NamedInput> inputs = RecordingInputs(options.recording, modulePath);
  if (options.script) inputs.push_back({"the script " + options.script->string(), *options.script});
  return inputs;
}

// The files a script writes (png, loops) and the log: two naming one file, or one naming a file
// the run reads, are refused before the run starts.
void CheckScriptOutputs(const Options& options, const std::vector<WorkflowCommand>& script,
                        const std::filesystem::path& modulePath) {
  const std::filesystem::path dir = OutputFolder(options);
  std::vector<NamedOutput> outputs{{(dir / kLogName).string(), dir / kLogName}};
  for (const WorkflowCommand& c : script) {
    if (c.op != WorkflowOp::kPng && c.op != WorkflowOp::kLoops) continue;
    const std::filesystem::path path = dir / (c.op == WorkflowOp::kPng ? c.text + ".png" : c.text);
    outputs.push_back({"line " + std::to_string(c.line) + "'s " + path.string(), path});
  }
  CheckDistinctOutputs(outputs);
  const std::vector<NamedInput> inputs = RunInputs(options, modulePath);
  CheckOutputsSpareInputs(outputs, inputs);
  CheckStandardOutput(outputs, inputs);
}

std::string Hex(DWORD v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(v));
  return text;
}

std::string ReadScript(const std::filesystem::path& path) {
  try {
    return ReadTextInput(path, kMaxScriptBytes, "1 MiB");
  } catch (const InputFileError& e) {
    throw RunError("cannot read the script " + EchoedPath(path.string()) + ": " + e.what());
  }
}

// A scriptable command's arguments as the data bytes of its message (" bytes HEX"),
// or nothing for a command without arguments.
std::string CommandArguments(IMessage* message) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (FAILED(message->GetData(&data, &size)) || data == nullptr || size == 0) return {};
  std::string hex = " bytes ";
  char b[3];
  for (DWORD i = 0; i < size; ++i) {
    std::snprintf(b, sizeof b, "%02X", data[i]);
    hex += b;
  }
  return hex;
}

// The host frame: keeps the pane in its client area and counts the close requests it receives.
int g_frameCloses = 0;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_SIZE) {
    if (HWND child = GetWindow(hwnd, GW_CHILD))
      MoveWindow(child, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
    return 0;
  }
  if (msg == WM_CLOSE) {
    ++g_frameCloses;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

std::string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::u16string text(static_cast<std::size_t>(std::max(length, 0)) + 1, u'\0');
  GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(length, 0)));
  return Utf16ToUtf8(text);
}

class WorkflowRun {
 public:
  WorkflowRun(const Options& options, const std::filesystem::path& modulePath, std::ostream& out,
              std::ostream& err)
      : options_(options),
        modulePath_(modulePath),
        out_(out),
        err_(err),
        host_(Kiv::Host::Instance()) {}

  ~WorkflowRun() {
    host_.SetTopLevelDeliveryObserver(nullptr);
    host_.SetMessageBoxAnswerer(nullptr);
    if (view_) {
      ComPtr<IClientWindow> client;
      view_->QueryInterface(IID_IClientWindow, client.ReleaseAndGetVoidAddress());
      view_->Close();
      if (client) client->DestroyClientWindow();
      // Out of the document's views also when it closed without asking its site.
      if (Kiv::HostDocument* host = Kiv::DocumentAttachService::Instance().Find(document_))
        host->Views().RemoveView(view_.Get());
    }
    view_.Reset();
    if (frame_) DestroyWindow(frame_);
    host_.SetMainWindow(nullptr);
    if (site_) site_->Release();
    // The document's face goes before the document is closed, its last reference with it.
    script_.Reset();
    if (document_ != nullptr) Kiv::CloseModuleDocument(data_.Get(), document_);
  }

  void Run(const std::vector<WorkflowCommand>* script) {
    SetScreenDpi(options_.dpi);
    sw::shell::SetFolderPath(CSIDL_PROGRAM_FILES,
                             options_.programFiles ? options_.programFiles->u16string() : u"");
    Open();
    Show();
    dir_ = OutputFolder(options_);
    // A folder that cannot be made fails the run before its script runs. The folders missing are
    // made here only to find that out, and removed again: the run's first file makes them (its set
    // removes them when it ends without being committed, a signal's end too), so that a run that
    // wrote nothing leaves no folder.
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path at = dir_; !at.empty() && at != at.parent_path();
         at = at.parent_path()) {
      struct stat node {};
      if (::lstat(at.c_str(), &node) == 0 || errno != ENOENT) break;
      missing.push_back(at);
    }
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec)
      throw RunError("cannot create the folder " + EchoedPath(dir_.string()) + ": " + ec.message());
    for (const std::filesystem::path& made : missing) ::rmdir(made.c_str());
    // The scriptable commands by message id, to name them in the log.
    for (IMsgIdMessageClassObject* command : host_.RegisteredCommands()) {
      LONG id = 0;
      BSTR name = nullptr;
      command->GetMsgId(0, &id);
      command->GetName(0, &name);
      if (name != nullptr) commandNames_[static_cast<DWORD>(id)] = Utf16ToUtf8(name);
      SysFreeString(name);
    }
    host_.SetTopLevelDeliveryObserver([this](IMessage* message) {
      DWORD id = 0, flags = 0;
      message->GetId(&id);
      message->GetFlags(&flags);
      const auto named = commandNames_.find(id);
      pending_.push_back(named != commandNames_.end()
                             ? "command " + named->second + " (" + Hex(id) + ")" +
                                   CommandArguments(message)
                             : "message " + Hex(id) + " flags " + Hex(flags));
    });
    // The host's message boxes take the script's answers too, from the same queue.
    host_.SetMessageBoxAnswerer([this](const Kiv::Host::MessageBoxRecord& box) -> LONG {
      // A calibration's apply check that a set-setting line met refuses no edit: it is said on
      // stderr, as --set says it, and the script goes on.
      if (settingLine_ && IsApplyCheckBox(box.caption, box.style)) {
        std::string text = Utf16ToUtf8(box.caption) + ": " + Utf16ToUtf8(box.text);
        for (char& ch : text)
          if (ch == '\r' || ch == '\n') ch = ' ';
        err_ << EscapedControls(options_.script->string() + ":" + std::to_string(line_) + ": " +
                                text)
             << "\n";
        log_ << "  " << EscapedControls(text) << "\n";
        return IDOK;
      }
      try {
        return sw::test::detail::AnswerMessageBox(sw::test::MessageBoxRecord{
            frame_, box.text, box.caption, static_cast<UINT>(box.style), 0});
      } catch (const sw::test::UnexpectedModal&) {
        if (unanswered_.empty())
          unanswered_ = "message box \"" +
                        EscapedText(Utf16ToUtf8(box.caption) + ": " + Utf16ToUtf8(box.text)) + "\"";
        return IDCANCEL;
      }
    });
    // A modal dialog that only tells something (the settings dialog's "invalid settings"
    // warning) takes the script's `answer` lines as a message box does, and its text names it
    // when none is queued.
    sw::test::AnswerMessageDialogsAsBoxes(true);
    struct MessageDialogsOff {
      ~MessageDialogsOff() { sw::test::AnswerMessageDialogsAsBoxes(false); }
    } messageDialogsOff;
    MarkLogs();
    // SIGHUP, SIGINT and SIGTERM are held while the script runs: one that comes ends the line
    // running (a picture being written is settled as any set is), workflow.log is written with
    // the lines that ran, and the run then ends by the signal.
    SignalHold signals;
    try {
      if (script != nullptr) {
        for (const WorkflowCommand& c : *script) {
          StopOnSignal();
          // The script's bytes and every text below are escaped as the messages on stderr are:
          // a line of the log is one line, whatever a script or a window holds.
          log_ << c.line << ": " << EscapedControls(c.source) << "\n";
          // Nothing acts on a pane that is gone: the line fails, naming the one that closed it.
          if (closedBy_ != 0)
            throw LineError(c.line, "the workflow pane is closed: line " +
                                        std::to_string(closedBy_) + " closed it");
          line_ = c.line;
          try {
            ExecuteSayingSwitchOffs(c);
          } catch (const sw::test::UnexpectedModal& e) {
            FlushRecords();
            throw LineError(c.line, std::string("a modal UI without a queued answer: ") + e.what());
          } catch (const LineError&) {
            FlushRecords();
            throw;
          } catch (const UsageError& e) {
            FlushRecords();
            throw LineError(c.line, e.what(), true);
          } catch (const JobError& e) {
            FlushRecords();
            throw LineError(c.line, e.what());
          }
          FlushRecords();
          if (!unanswered_.empty())
            throw LineError(c.line, "a modal UI without a queued answer: " + unanswered_);
          if (!dialogRefused_.empty())
            throw LineError(c.line, dialogRefused_, dialogRefusedValue_);
        }
        CheckQueuesUsed();
      } else {
        ExpandEachPanel();
      }
      StopOnSignal();
    } catch (const UsageError&) {
      throw;  // outputs refused before any was written: nothing is written, the log neither
    } catch (...) {
      WriteLog();
      throw;
    }
    WriteLog();
  }

 private:
  // Ends the run where a held signal came.
  static void StopOnSignal() {
    if (const int signal = SignalHold::Received(); signal != 0)
      throw JobError(std::string("interrupted: ") + ::strsignal(signal));
  }

  void Open() {
    Recording recording = [&] {
      try {
        return ReadRecordingFile(options_.recording);
      } catch (const RecordingError& e) {
        throw RunError(e.what());
      }
    }();
    int pressure = -1, volume = -1;
    for (std::size_t i = 0; i < recording.channels.size(); ++i) {
      if (recording.channels[i].title == u"Pressure" && pressure < 0)
        pressure = static_cast<int>(i);
      if (recording.channels[i].title == u"Volume" && volume < 0) volume = static_cast<int>(i);
    }
    data_ = ComPtr<Kiv::HostDataDocument>(OpenRecordingData(recording), false);
    if (Kiv::DocumentClassRegistry::Instance().FindByName(u"Cardyx Document") == nullptr) {
      const HRESULT hr = host_.LoadAndRegisterModule(Utf8ToUtf16(modulePath_.string()));
      if (FAILED(hr)) throw RunError(Cli::ModuleLoadFailure(modulePath_, hr));
    }
    ICustomDocClass* documentClass =
        Kiv::DocumentClassRegistry::Instance().FindByName(u"Cardyx Document");
    if (documentClass == nullptr)
      throw RunError("the module " + modulePath_.string() + " offers no Cardyx Document");
    ICustomDocument* made = nullptr;
    const HRESULT opened = Kiv::OpenModuleDocument(documentClass, data_.Get(), &made);
    if (FAILED(opened) || made == nullptr)
      throw RunError("the module's document cannot be opened (" + Hex(opened) + ")");
    document_ = made;
    document_->QueryInterface(IID_ICardyxDocumentScript, script_.ReleaseAndGetVoidAddress());
    if (!script_) throw RunError("the module's document takes no settings");
    // The source channels by their titles, stored unchecked as the set-up page stores a choice.
    for (const auto& [setting, channel] :
         {std::pair{kPressureChannelSetting, pressure}, std::pair{kVolumeChannelSetting, volume}}) {
      if (channel < 0) continue;
      const std::u16string text = Utf8ToUtf16(std::to_string(channel));
      script_->WriteSetting(kSetupModel, setting, text.c_str(), VARIANT_FALSE, nullptr);
    }
  }

  // The frame as the host's main window, the pane (view type 12) in it.
  void Show() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &FrameProc;
    wc.lpszClassName = u"VireonixWorkflowFrame";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
    RegisterClassW(&wc);
    const int height = static_cast<int>(kFrameHeight * options_.dpi / 96);
    frame_ = CreateWindowExW(0, u"VireonixWorkflowFrame", u"Vireonix", WS_POPUP | WS_VISIBLE, 0, 0,
                             kFrameWidth, height, nullptr, nullptr, nullptr, nullptr);
    if (!frame_) throw RunError("cannot make the frame window");
    host_.SetMainWindow(frame_);

    const WORD documentIndex = host_.RegisterGuid(CardyxDocumentGUID);
    const LONG typeId = static_cast<LONG>(documentIndex * 65536u + kWorkflowViewType);
    ComPtr<IDocViewClass> viewClass;
    for (const Kiv::Host::ClassRecord& record : host_.RegisteredClasses()) {
      if (record.category == nullptr || *record.category != KivViewCategoryGUID ||
          record.typeId != typeId)
        continue;
      record.object->QueryInterface(IID_IDocViewClass, viewClass.ReleaseAndGetVoidAddress());
      break;
    }
    if (!viewClass) throw RunError("the module offers no workflow pane");
    IDocView2* view = nullptr;
    if (FAILED(viewClass->CreateView(0, document_, &view)) || view == nullptr)
      throw RunError("the module cannot make the workflow pane");
    view_ = ComPtr<IDocView2>(view, false);
    ComPtr<IClientWindow> client;
    view_->QueryInterface(IID_IClientWindow, client.ReleaseAndGetVoidAddress());
    if (!client) throw RunError("the workflow pane has no window");
    site_ = new Kiv::ClientSite(frame_);
    // The pane is one of the document's views, as the host's container enumerates them, until
    // it closes.
    Kiv::HostDocument* host = Kiv::DocumentAttachService::Instance().Find(document_);
    if (host != nullptr) host->Views().AddDocView(view_.Get(), u"Cardyx Workflow");
    site_->OnClose([this, document = document_](IDocView2* closing) {
      if (Kiv::HostDocument* h = Kiv::DocumentAttachService::Instance().Find(document))
        h->Views().RemoveView(closing);
      if (closing == view_.Get() && closedBy_ == 0) {
        closedBy_ = std::max(line_, 1);
        paneClosed_ = true;
      }
    });
    if (FAILED(client->CreateClientWindow(site_, &pane_)) || pane_ == nullptr)
      throw RunError("the workflow pane's window cannot be made");
    RECT r{};
    GetClientRect(frame_, &r);
    MoveWindow(pane_, 0, 0, r.right, r.bottom, TRUE);
    Settle();
  }

  void Settle() {
    sw::clock::Advance(kSettleMs);
    sw::PumpUntilIdle();
    host_.PumpMessages();
    sw::PumpUntilIdle();
  }

  HWND Layout() const {
    for (HWND c = GetWindow(pane_, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
      if (GetDlgItem(c, kFirstPanelId) != nullptr) return c;
    return nullptr;
  }

  // The step ids of the rows of the document's workflow, in panel order (0 for a row without
  // a step).
  std::vector<LONG> WorkflowSteps() const {
    LONG count = 0;
    script_->GetWorkflowStepCount(&count);
    std::vector<LONG> steps(static_cast<std::size_t>(std::max<LONG>(count, 0)), 0);
    for (LONG i = 0; i < count; ++i)
      script_->GetWorkflowStepId(i, &steps[static_cast<std::size_t>(i)]);
    return steps;
  }

  // The panel of step `step` in the document's current kind, or null.
  HWND PanelOfStep(int step) const {
    const std::vector<LONG> steps = WorkflowSteps();
    HWND layout = Layout();
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (steps[i] == step && layout != nullptr)
        return GetDlgItem(layout, kFirstPanelId + static_cast<int>(i));
    }
    return nullptr;
  }

  // The open step page: the content of the panel that has one.
  HWND OpenPage() const {
    HWND layout = Layout();
    if (layout == nullptr) return nullptr;
    for (HWND p = GetWindow(layout, GW_CHILD); p != nullptr; p = GetWindow(p, GW_HWNDNEXT))
      if (HWND page = GetWindow(p, GW_CHILD)) return page;
    return nullptr;
  }

  HWND Control(const WorkflowCommand& c, int id) const {
    if (HWND page = OpenPage())
      if (HWND control = GetDlgItem(page, id)) return control;
    if (HWND control = GetDlgItem(pane_, id)) return control;
    throw LineError(c.line, "no control " + std::to_string(id) + " on the open page or the pane");
  }

  // Scrolls the panels of `layout` as a user would until the top `height` pixels of `window` are
  // in view (as many as the view holds).
  static void ScrollIntoView(HWND layout, HWND window, LONG height) {
    for (int step = 0; step < 1000; ++step) {
      RECT p{}, view{};
      GetWindowRect(window, &p);
      GetClientRect(layout, &view);
      MapWindowPoints(layout, nullptr, reinterpret_cast<POINT*>(&view), 2);
      const LONG bottom = p.top + std::min(height, view.bottom - view.top);
      if (p.top >= view.top && bottom <= view.bottom) return;
      const int before = GetScrollPos(layout, SB_VERT);
      ui::Scroll(layout, SB_VERT, p.top < view.top ? SB_LINEUP : SB_LINEDOWN);
      if (GetScrollPos(layout, SB_VERT) == before) return;
    }
  }

  // The panel's header in view.
  static void ShowHeader(HWND panel) {
    const UINT dpi = sw::GetMonitorSpec(sw::Monitors().front())->dpi_y;
    ScrollIntoView(GetParent(panel), panel, static_cast<LONG>(22 * dpi / 96));
  }

  // After a click the pane settles, and the clock moves past the double-click time so that the
  // next click is a click of its own.
  void SettleAfterClick() {
    Settle();
    sw::clock::Advance(kSettleMs);
  }

  // A window holding the mouse capture, as a page's warning balloon holds it while it waits for
  // the user's next action, takes the press a user makes to reach `target` at `client`: a line's
  // action is that next action, so it begins with the press, which closes the balloon, and then
  // reaches the control it is for (as a user clicks a second time). The press is the holder's
  // alone: the button is let go away from every window, so that no control takes a release
  // without its press (a panel header would toggle at it).
  void PressForCaptureHolder(HWND target, POINT client) {
    HWND holder = GetCapture();
    if (holder == nullptr || holder == target || IsChild(target, holder)) return;
    ui::MouseDown(target, client);
    ui::MouseUp(target, POINT{-32000, -32000});
    SettleAfterClick();
  }

  void ClickHeader(HWND panel) {
    ShowHeader(panel);
    RECT r{};
    GetClientRect(panel, &r);
    PressForCaptureHolder(panel, POINT{r.right / 2, 5});
    ui::Click(panel, POINT{r.right / 2, 5});
    SettleAfterClick();
  }

  // What a line does to a control, as its failure names it when a user could not do it.
  struct Act {
    const char* hidden;    // after "control N is hidden: "
    const char* disabled;  // after "control N is disabled: "
  };
  static constexpr Act kClickAct{"it cannot be clicked", "a click on it changes nothing"};
  static constexpr Act kTypeAct{"it cannot be typed into", "typing into it changes nothing"};
  static constexpr Act kSelectAct{"its entries cannot be chosen",
                                  "choosing an entry in it changes nothing"};

  // The control as a user would reach it to click, type or choose: shown, enabled, scrolled into
  // the pane's view, not covered at its centre and not a label or frame the mouse passes through;
  // anything else fails the line naming the control and why, before anything is done to it.
  // Without `hitTested` (a button clicked by its ID) its place is not asked of the screen.
  void ReachControl(const WorkflowCommand& c, HWND control, const Act& act,
                    bool hitTested = true) {
    const std::string name = "control " + std::to_string(c.numbers[0]);
    if (!IsWindowVisible(control)) throw LineError(c.line, name + " is hidden: " + act.hidden);
    if (!IsWindowEnabled(control)) throw LineError(c.line, name + " is disabled: " + act.disabled);
    HWND layout = Layout();
    if (layout != nullptr && IsChild(layout, control)) {
      RECT r{};
      GetWindowRect(control, &r);
      ScrollIntoView(layout, control, r.bottom - r.top);
    }
    if (!hitTested) return;
    RECT r{};
    GetClientRect(control, &r);
    PressForCaptureHolder(control, POINT{r.right / 2, r.bottom / 2});
    POINT centre{r.right / 2, r.bottom / 2};
    ClientToScreen(control, &centre);
    HWND hit = WindowFromPoint(centre);
    if (hit != control && !IsChild(control, hit)) {
      // A label or a frame lets the mouse through to what lies under it: nothing a user does
      // there reaches it.
      if (SendMessageW(control, WM_NCHITTEST, 0, MAKELPARAM(centre.x, centre.y)) == HTTRANSPARENT)
        throw LineError(c.line, name + " is a label or a frame: " + act.hidden);
      throw LineError(c.line, name + " cannot be reached: its centre is outside the pane's view "
                                     "or covered by another window");
    }
  }

  // A control typed into must take text (an edit box, or a combo box's edit field): typing into
  // a check box, a radio button or a list changes nothing, and the line fails as one typing into
  // a label does. The words after the control's name ("is a drop-down list: it cannot be typed
  // into"), empty for a control that takes text; `type` and a dialog's answer both ask this.
  static std::string TextlessControl(HWND control) {
    if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
      if (GetWindowLongW(control, GWL_STYLE) & static_cast<LONG>(ES_READONLY))
        return "is read-only: typing into it changes nothing";
      return {};
    }
    char16_t name[32] = {};
    GetClassNameW(control, name, 32);
    const std::u16string cls = FoldedClass(name);
    const auto style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
    std::string kind = "a control that takes no text";
    if (cls == u"combobox") {
      // An editable combo box takes text through its edit field.
      if ((style & 3u) != CBS_DROPDOWNLIST) return {};
      kind = "a drop-down list";
    } else if (cls == u"button") {
      switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
          kind = "a check box";
          break;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
          kind = "a radio button";
          break;
        case BS_GROUPBOX:
          kind = "a frame";
          break;
        default:
          kind = "a button";
      }
    } else if (cls == u"listbox" || cls == FoldedClass(WC_LISTVIEWW)) {
      kind = "a list";
    }
    return "is " + kind + ": " + kTypeAct.hidden;
  }
  static void RefuseTextlessControl(const WorkflowCommand& c, HWND control) {
    if (const std::string why = TextlessControl(control); !why.empty())
      throw LineError(c.line, "control " + std::to_string(c.numbers[0]) + " " + why);
  }

  // Every answer, menu choice and dialog answer the script queued must have been taken by the
  // box, menu or dialog it was meant for: one left over means the script ran otherwise than it
  // reads (and would answer a later, unrelated box). The queues are first in, first out, so the
  // ones left are the last of each kind.
  void CheckQueuesUsed() const {
    std::vector<const WorkflowCommand*> unused;
    const auto left = [&](const std::vector<const WorkflowCommand*>& queued, std::size_t count) {
      count = std::min(count, queued.size());
      unused.insert(unused.end(), queued.end() - static_cast<std::ptrdiff_t>(count), queued.end());
    };
    left(queuedAnswers_, sw::test::PendingMessageBoxAnswers());
    left(queuedMenus_, sw::test::PendingPopupMenuAnswers());
    left(queuedDialogs_, sw::test::PendingModalDrivers());
    if (unused.empty()) return;
    std::sort(unused.begin(), unused.end(),
              [](const WorkflowCommand* a, const WorkflowCommand* b) { return a->line < b->line; });
    const auto what = [](const WorkflowCommand& c) {
      return c.op == WorkflowOp::kAnswer ? "no message box took its answer"
             : c.op == WorkflowOp::kMenu ? "no popup menu took its choice"
                                         : "no dialog took its answer";
    };
    std::string reason = std::string("the script ended and ") + what(*unused.front());
    if (unused.size() > 1) {
      reason += unused.size() == 2 ? " (nor was line" : " (nor were lines";
      for (std::size_t i = 1; i < unused.size(); ++i)
        reason += (i > 1 ? ", " : " ") + std::to_string(unused[i]->line);
      reason += " used)";
    }
    throw LineError(unused.front()->line, reason);
  }

  // The text typed over the control's whole text, as a user types it (`type` on a page, `dialog`
  // in a dialog alike): an empty text empties the box, the selected text deleted.
  static void TypeOver(HWND control, const std::u16string& text) {
    SendMessageW(control, EM_SETSEL, 0, -1);
    ui::Type(control, text);
    if (text.empty()) ui::Key(VK_DELETE);
  }

  // A line that works the pages (a list chosen, a box typed into, a button clicked, a step opened
  // or closed) says every applied calibration its input switched off by changing another model,
  // as a set-setting line says it for its write: on stderr and in the log, and the script goes on.
  void ExecuteSayingSwitchOffs(const WorkflowCommand& c) {
    const bool pageInput = c.op == WorkflowOp::kSelect || c.op == WorkflowOp::kType ||
                           c.op == WorkflowOp::kClick || c.op == WorkflowOp::kExpand ||
                           c.op == WorkflowOp::kCollapse;
    ComPtr<ICardyxSettingsText> settings;
    if (pageInput)
      document_->QueryInterface(IID_ICardyxSettingsText, settings.ReleaseAndGetVoidAddress());
    if (!settings) {
      Execute(c);
      return;
    }
    const std::vector<bool> before = AppliedFlags(*script_.Get());
    if (std::find(before.begin(), before.end(), true) == before.end()) {
      Execute(c);
      return;
    }
    const SettingTexts was = AllSettingTexts(*script_.Get(), *settings.Get());
    Execute(c);
    for (const std::string& off :
         CalibrationsSwitchedOffByInput(before, was, *script_.Get(), *settings.Get())) {
      err_ << EscapedControls(options_.script->string() + ":" + std::to_string(c.line) + ": " + off)
           << "\n";
      pending_.push_back(off);
    }
  }

  void Execute(const WorkflowCommand& c) {
    switch (c.op) {
      case WorkflowOp::kExpand:
      case WorkflowOp::kCollapse: {
        HWND panel = PanelOfStep(c.numbers[0]);
        if (panel == nullptr)
          throw LineError(c.line,
                          "the workflow has no panel for step " + std::to_string(c.numbers[0]));
        const bool wanted = c.op == WorkflowOp::kExpand;
        if (IsOpen(panel) == wanted) return;
        ClickHeader(panel);
        if (IsOpen(panel) != wanted)
          throw LineError(c.line, "the panel of step " + std::to_string(c.numbers[0]) + " did not " +
                                      (wanted ? "open" : "close") + " when its header was clicked");
        return;
      }
      case WorkflowOp::kSelect: {
        HWND control = Control(c, c.numbers[0]);
        if (c.numbers.size() > 2 && !IsMultipleSelectionList(control))
          throw LineError(c.line,
                          "control " + std::to_string(c.numbers[0]) + " takes one INDEX only");
        for (std::size_t i = 1; i < c.numbers.size(); ++i) CheckRow(c, control, c.numbers[i]);
        ReachControl(c, control, kSelectAct);
        ui::Select(control, c.numbers[1]);
        for (std::size_t i = 2; i < c.numbers.size(); ++i) ui::SelectMore(control, c.numbers[i]);
        Settle();
        return;
      }
      case WorkflowOp::kType: {
        HWND control = Control(c, c.numbers[0]);
        ReachControl(c, control, kTypeAct);
        RefuseTextlessControl(c, control);
        TypeOver(control, Utf8ToUtf16(c.text));
        if (c.text.empty() && !WindowText(control).empty())
          throw LineError(c.line, "control " + std::to_string(c.numbers[0]) +
                                      " could not be emptied: it still shows \"" +
                                      WindowText(control) + "\"");
        // The edit is left as a user leaves it: the focus moves on.
        ui::Key(VK_TAB);
        Settle();
        return;
      }
      case WorkflowOp::kClick: {
        HWND control = Control(c, c.numbers[0]);
        // A button named by its ID is clicked as a program clicks it (BM_CLICK): on that control,
        // whatever floats above its place (a page's balloon), once it is shown, enabled and in
        // view; the focus moves to it first, as the mouse's press would move it.
        char16_t className[32] = {};
        GetClassNameW(control, className, 32);
        const bool button = FoldedClass(className) == u"button";
        ReachControl(c, control, kClickAct, !button);
        if (button) {
          if (GetFocus() != control) SetFocus(control);
          SendMessageW(control, BM_CLICK, 0, 0);
        } else {
          ui::Click(control);
        }
        SettleAfterClick();
        return;
      }
      case WorkflowOp::kSelection:
        SetSelection(c);
        return;
      case WorkflowOp::kAnswer: {
        const int answer = c.word == "yes"  ? IDYES
                           : c.word == "no" ? IDNO
                           : c.word == "ok" ? IDOK
                                            : IDCANCEL;
        sw::test::AnswerMessageBox(answer);
        queuedAnswers_.push_back(&c);
        return;
      }
      case WorkflowOp::kMenu:
        sw::test::AnswerPopupMenu(static_cast<UINT>(c.numbers[0]));
        queuedMenus_.push_back(&c);
        return;
      case WorkflowOp::kDialog: {
        const int id = c.numbers[0];
        const std::u16string text = Utf8ToUtf16(c.text);
        const int button = c.word == "ok" ? IDOK : IDCANCEL;
        // As a user answers it: the text typed into a control shown and enabled, then the button
        // pressed if it is; otherwise the dialog is cancelled, nothing typed, and the line that
        // brought it up fails naming the control and why.
        sw::test::OnModal([this, id, text, button, word = c.word](HWND dialog) {
          const std::string name = "dialog control ";
          std::string refused;
          HWND edit = GetDlgItem(dialog, id);
          HWND press = GetDlgItem(dialog, button);
          if (edit == nullptr)
            refused = "the dialog has no control " + std::to_string(id);
          else if (!IsWindowVisible(edit))
            refused = name + std::to_string(id) + " is hidden: " + kTypeAct.hidden;
          else if (!IsWindowEnabled(edit))
            refused = name + std::to_string(id) + " is disabled: " + kTypeAct.disabled;
          else if (const std::string why = TextlessControl(edit); !why.empty())
            refused = name + std::to_string(id) + " " + why;
          if (refused.empty()) {
            TypeOver(edit, text);
            if (text.empty() && !WindowText(edit).empty())
              refused = name + std::to_string(id) + " could not be emptied: it still shows \"" +
                        WindowText(edit) + "\"";
            if (refused.empty() && press != nullptr && !IsWindowEnabled(press))
              refused = "the dialog's " + word + " button is disabled: a click on it changes nothing";
          }
          if (!refused.empty()) {
            if (dialogRefused_.empty()) dialogRefused_ = refused;
            SendMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(IDCANCEL), 0);
            return;
          }
          const std::size_t boxes = sw::test::MessageBoxLog().size();
          if (press != nullptr)
            ui::Click(press);
          else
            SendMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(button), 0);
          sw::PumpUntilIdle();
          // A dialog that refuses its button (its check failed, and it said so in a message
          // box the script answered) stays open, as it would for a user: it is cancelled, and
          // the line fails with what the box said.
          if (IsWindow(dialog) && IsWindowVisible(dialog)) {
            std::string said;
            const auto& log = sw::test::MessageBoxLog();
            if (log.size() > boxes)
              said = " (its message: \"" +
                     EscapedText(Utf16ToUtf8(log.back().caption) + ": " +
                                 Utf16ToUtf8(log.back().text)) +
                     "\")";
            // The dialog's check refused a value the script typed: a refused value, exit 2, with
            // the box's words, which name the setting's rule.
            if (dialogRefused_.empty()) {
              dialogRefused_ = "the dialog did not close on " + word + said + ": it is cancelled";
              dialogRefusedValue_ = true;
            }
            SendMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(IDCANCEL), 0);
          }
        });
        queuedDialogs_.push_back(&c);
        return;
      }
      case WorkflowOp::kPng:
        WritePng(c.text);
        return;
      case WorkflowOp::kExpect: {
        const std::string actual = WindowText(Control(c, c.numbers[0]));
        if (actual != c.text)
          throw LineError(c.line, "control " + std::to_string(c.numbers[0]) + " shows " +
                                      QuotedText(actual) + ", expected " + QuotedText(c.text));
        return;
      }
      case WorkflowOp::kExpectSetting:
        ExpectSetting(c);
        return;
      case WorkflowOp::kSetSetting: {
        settingLine_ = true;
        struct Done {
          bool& flag;
          ~Done() { flag = false; }
        } done{settingLine_};
        SetSetting(c);
        Settle();
        return;
      }
      case WorkflowOp::kLoops:
        WriteLoops(c);
        return;
      case WorkflowOp::kNote:
        log_ << "  control " << c.numbers[0] << ": "
             << EscapedControls(WindowText(Control(c, c.numbers[0])))
             << "\n";
        return;
      case WorkflowOp::kRead:
        ReadChannel(c);
        return;
    }
  }

  // The stored sample and the value the channel shows for it under its current conversion.
  void ReadChannel(const WorkflowCommand& c) {
    const HostDoc::DataDocument& recording = data_->Document();
    const int channel = c.numbers[0] - 1, record = c.numbers[1] - 1;
    // An index the recording does not hold is refused as the selection line and `--select`
    // refuse it: a usage error (exit 2) in the same words.
    if (channel >= recording.ChannelCount())
      throw LineError(c.line, MissingChannel("", c.numbers[0], recording.ChannelCount()), true);
    if (record >= recording.RecordCount())
      throw LineError(c.line, MissingRecord(c.numbers[1], recording.RecordCount()), true);
    const double interval = recording.SampleInterval();
    const std::vector<float>& samples = recording.Samples(record, channel);
    const double tick = interval > 0 ? std::round(c.seconds[0] / interval) : -1;
    if (!(tick >= 0 && tick < static_cast<double>(samples.size())))
      throw LineError(c.line,
                      "record " + std::to_string(c.numbers[1]) + " has no sample at " +
                          c.source.substr(c.source.rfind(' ') + 1) + " s",
                      true);
    const LONG at = static_cast<LONG>(tick);
    double low = 0, high = 0;
    if (data_->ComputeRangeExtent(channel, HostPosition{at, record}, HostPosition{at + 1, record},
                                  &low, &high) != S_OK)
      throw LineError(c.line, "channel " + std::to_string(c.numbers[0]) + " shows no value there");
    char text[96];
    std::snprintf(text, sizeof text, "stored %.9g shows %.9g",
                  static_cast<double>(samples[static_cast<std::size_t>(at)]), low);
    log_ << "  read: channel " << c.numbers[0] << " record " << c.numbers[1] << " sample " << at
         << ": " << text << "\n";
  }

  // An INDEX of `select` must name a row of the list, as a user can only click one.
  static void CheckRow(const WorkflowCommand& c, HWND control, int index) {
    char16_t name[32] = {};
    GetClassNameW(control, name, 32);
    const std::u16string cls(name);
    LRESULT rows = -1;
    if (cls == WC_LISTVIEWW)
      rows = SendMessageW(control, LVM_GETITEMCOUNT, 0, 0);
    else if (FoldedClass(cls) == u"listbox")
      rows = SendMessageW(control, LB_GETCOUNT, 0, 0);
    else if (FoldedClass(cls) == u"combobox")
      rows = SendMessageW(control, CB_GETCOUNT, 0, 0);
    if (rows < 0) {
      throw LineError(c.line, "select: control " + std::to_string(c.numbers[0]) +
                                  " is not a list: INDEX is refused", true);
    }
    if (index < 0 || index >= rows) {
      throw LineError(c.line,
                      "select: INDEX " + std::to_string(index) + " is refused: control " +
                          std::to_string(c.numbers[0]) + " accepts " +
                          (rows == 0 ? std::string("none: its list is empty")
                                     : "0 to " + std::to_string(rows - 1) + " (" +
                                           std::to_string(rows) + (rows == 1 ? " row)" : " rows)")),
                      true);
    }
  }
  static std::u16string FoldedClass(std::u16string name) {
    for (char16_t& ch : name)
      if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch + 32);
    return name;
  }

  // A report list view whose rows can be selected together.
  static bool IsMultipleSelectionList(HWND control) {
    char16_t name[32] = {};
    GetClassNameW(control, name, 32);
    return std::u16string(name) == WC_LISTVIEWW &&
           (GetWindowLongW(control, GWL_STYLE) & static_cast<LONG>(LVS_SINGLESEL)) == 0;
  }

  static bool IsOpen(HWND panel) {
    return GetWindow(panel, GW_CHILD) != nullptr || ExpandedWithoutPage(panel);
  }

  // A panel opened on a step without a page has no child: its height tells.
  static bool ExpandedWithoutPage(HWND panel) {
    RECT r{};
    GetClientRect(panel, &r);
    const UINT dpi = sw::GetMonitorSpec(sw::Monitors().front())->dpi_y;
    return r.bottom > static_cast<LONG>(22 * dpi / 96);
  }

  void SetSelection(const WorkflowCommand& c) {
    const int record = c.numbers[0] - 1;
    const HostDoc::DataDocument& recording = data_->Document();
    // Refused as `--select` refuses the same (a usage error, in its words).
    if (record >= recording.RecordCount())
      throw LineError(c.line, MissingRecord(c.numbers[0], recording.RecordCount()), true);
    const double interval = recording.SampleInterval();
    const LONG length = recording.RecordLength(record);
    const auto tick = [&](double seconds) {
      return static_cast<LONG>(std::llround(seconds / interval));
    };
    const double lastSecond = static_cast<double>(length) * interval;
    if (!(interval > 0))
      throw LineError(c.line, RecordTooShort(c.numbers[0], lastSecond, c.seconds[1]), true);
    for (const double t : {c.seconds[0], c.seconds[1]})
      if (const std::string beyond = RecordTimeRefusal(c.numbers[0], lastSecond, t); !beyond.empty())
        throw LineError(c.line, beyond, true);
    const LONG start = tick(c.seconds[0]), end = tick(c.seconds[1]);
    // The rule of a region, as `--select` and the analysis region's settings have it.
    if (const std::string refused = RegionRefusal(
            record, start, record, end, recording.RecordCount(),
            [&](std::int64_t r) { return recording.RecordLength(static_cast<int>(r)); }, 1, false);
        !refused.empty())
      throw LineError(c.line, refused, true);
    std::optional<std::set<LONG>> channels;
    if (c.numbers.size() > 1) {
      const int count = recording.ChannelCount();
      channels.emplace();
      for (std::size_t i = 1; i < c.numbers.size(); ++i) {
        if (c.numbers[i] > count)
          throw LineError(c.line, MissingChannel("", c.numbers[i], count), true);
        channels->insert(c.numbers[i] - 1);
      }
    }
    data_->SetSelectionChannels(channels);
    data_->SetSelection(HostPosition{start, record}, HostPosition{end, record});
    Settle();
  }

  void WritePng(const std::string& name) {
    sw::PumpUntilIdle();
    const std::vector<std::uint8_t> png = FramePng(frame_);
    WriteOutput(dir_ / (name + ".png"), std::string(png.begin(), png.end()));
  }

  void WriteLoops(const WorkflowCommand& c) {
    ComPtr<IHostChildData> children;
    data_->QueryInterface(IID_IHostChildData, children.ReleaseAndGetVoidAddress());
    ComPtr<IUnknown> child;
    if (children) children->GetChildData(0, child.ReleaseAndGetAddressOf());
    ComPtr<ICardyxResultsExport> results;
    if (child) child->QueryInterface(IID_ICardyxResultsExport, results.ReleaseAndGetVoidAddress());
    if (!results) throw LineError(c.line, "the module's document has no results");
    LONG rows = 0;
    const std::string table = LoopTableText(*results.Get(), &rows);
    WriteOutput(dir_ / c.text, table, " (" + std::to_string(rows) + " loops)");
  }

  // One output of the run, written atomically (a set of one file). An output naming a file the
  // run wrote before (through a link, say) is refused.
  void WriteOutput(const std::filesystem::path& target, const std::string& bytes,
                   const std::string& note = std::string()) {
    if (SameOutputFile(dir_ / kLogName, target))
      throw UsageError(target.string() + " and " + (dir_ / kLogName).string() + " name one file");
    CheckOutputsSpareInputs({{target.string(), target}}, RunInputs(options_, modulePath_));
    CheckStandardOutput({{target.string(), target}}, {});
    for (const std::filesystem::path& earlier : written_)
      if (SameOutputFile(earlier, target))
        throw UsageError(earlier.string() + " and " + target.string() + " name one file");
    ResultSet set(dir_);
    set.Add(target, bytes);
    set.Commit();
    written_.push_back(target);
    out_ << "Wrote " << EscapedControls(target.string()) << note << "\n";
  }

  // A setting line's failure to name a model's setting or to give a value of its type, in the
  // words and with the exit code of `document --set`: a usage error (exit 2).
  [[noreturn]] static void SettingLineError(const WorkflowCommand& c, HRESULT hr,
                                            const std::string& reason = std::string()) {
    throw LineError(c.line, SettingRefusal(c.numbers[0], c.numbers[1], c.text, hr, reason), true);
  }

  // The line's model, made first when the document has not made it yet, as `document --set`
  // makes it: a model the module has and a setting it lacks are told apart the same way through
  // either door ("model 7 has no setting 1", "there is no model 20").
  void MakeModel(const WorkflowCommand& c) {
    if (script_->FindModel(c.numbers[0], VARIANT_TRUE) != S_OK)
      SettingLineError(c, CARDYX_E_NOMODEL);
  }

  // The value written as an edit of the model, then committed, as a page stores what the user
  // chose. The model checks it first, as `document --set` has it checked: a value the model
  // refuses changes nothing and is a usage error naming the model's reason.
  void SetSetting(const WorkflowCommand& c) {
    MakeModel(c);
    const std::u16string text = Utf8ToUtf16(c.text);
    const std::vector<bool> applied = AppliedFlags(*script_.Get());
    const std::vector<std::string> resettable = ResettableSettings(*script_.Get());
    const std::size_t boxesBefore = host_.MessageBoxes().size();
    BSTR reason = nullptr;
    const HRESULT hr =
        script_->WriteSetting(c.numbers[0], c.numbers[1], text.c_str(), VARIANT_TRUE, &reason);
    const std::string why = reason != nullptr ? Utf16ToUtf8(reason) : std::string();
    SysFreeString(reason);
    if (FAILED(hr)) SettingLineError(c, hr, why);
    // A calibration switched on here that its apply check switched off again, or one the write
    // switched off (a point cleared, its channel moved), is said so; the script goes on, as the
    // document does. A box the document showed for it has said why already.
    constexpr unsigned long kIconMask = 0xF0, kIconError = 0x10;  // MB_ICONMASK, MB_ICONERROR
    bool boxed = false;
    for (std::size_t i = boxesBefore; i < host_.MessageBoxes().size(); ++i)
      boxed = boxed || (host_.MessageBoxes()[i].style & kIconMask) == kIconError;
    for (const std::string& off : CalibrationsSwitchedOff(applied, c.numbers[0], c.numbers[1],
                                                          c.text, *script_.Get(), boxed)) {
      const std::string line =
          options_.script->string() + ":" + std::to_string(c.line) + ": " + off;
      err_ << EscapedControls(line) << "\n";
      log_ << "  " << EscapedControls(off) << "\n";
    }
    for (const std::string& reset :
         SettingsReset(resettable, c.numbers[0], c.numbers[1], *script_.Get())) {
      err_ << EscapedControls(options_.script->string() + ":" + std::to_string(c.line) + ": " +
                              reset)
           << "\n";
      log_ << "  " << EscapedControls(reset) << "\n";
    }
  }

  // The setting compared with the value in the setting's own type (numbers by the settings'
  // tolerance).
  void ExpectSetting(const WorkflowCommand& c) {
    MakeModel(c);
    const std::u16string text = Utf8ToUtf16(c.text);
    BSTR actual = nullptr;
    const HRESULT hr = script_->CompareSetting(c.numbers[0], c.numbers[1], text.c_str(), &actual);
    const std::string value = actual != nullptr ? Utf16ToUtf8(actual) : std::string();
    SysFreeString(actual);
    if (FAILED(hr)) SettingLineError(c, hr);
    if (hr != S_OK)
      throw LineError(c.line, "model " + std::to_string(c.numbers[0]) + " setting " +
                                  std::to_string(c.numbers[1]) + " is " + EscapedText(value) +
                                  ", expected " + EscapedText(c.text));
  }

  void ExpandEachPanel() {
    const std::vector<LONG> steps = WorkflowSteps();
    // Every panel's picture is checked before the first is written.
    std::vector<NamedOutput> outputs;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const std::filesystem::path path = dir_ / ("panel-" + std::to_string(i + 1) + ".png");
      outputs.push_back({path.string(), path});
    }
    outputs.push_back({(dir_ / kLogName).string(), dir_ / kLogName});
    CheckDistinctOutputs(outputs);
    CheckOutputsSpareInputs(outputs, RunInputs(options_, modulePath_));
    CheckStandardOutput(outputs, {});
    for (std::size_t i = 0; i < steps.size(); ++i) {
      log_ << "panel " << (i + 1) << ": step " << steps[i] << "\n";
      HWND panel = PanelOfStep(steps[i]);
      if (panel != nullptr && GetWindow(panel, GW_CHILD) == nullptr && !ExpandedWithoutPage(panel))
        ClickHeader(panel);
      FlushRecords();
      WritePng("panel-" + std::to_string(i + 1));
    }
  }

  // ---- the log --------------------------------------------------------------------------------

  void MarkLogs() {
    platformBoxes_ = sw::test::MessageBoxLog().size();
    helps_ = host_.HelpTopics().size();
    menus_ = sw::test::PopupMenuLog().size();
    modals_ = sw::test::ModalLog().size();
    pending_.clear();
  }

  void FlushRecords() {
    for (const std::string& line : pending_) log_ << "  " << EscapedControls(line) << "\n";
    const auto& boxes = sw::test::MessageBoxLog();
    for (std::size_t i = platformBoxes_; i < boxes.size(); ++i)
      log_ << "  message box: " << EscapedControls(Utf16ToUtf8(boxes[i].caption)) << ": "
           << EscapedControls(Utf16ToUtf8(boxes[i].text)) << " -> " << boxes[i].answer << "\n";
    const auto& helps = host_.HelpTopics();
    for (std::size_t i = helps_; i < helps.size(); ++i)
      log_ << "  help: " << EscapedControls(Utf16ToUtf8(helps[i])) << "\n";
    const auto& menus = sw::test::PopupMenuLog();
    for (std::size_t i = menus_; i < menus.size(); ++i)
      log_ << "  popup menu -> " << menus[i].answer << "\n";
    const auto& modals = sw::test::ModalLog();
    for (std::size_t i = modals_; i < modals.size(); ++i)
      log_ << "  dialog " << modals[i].template_id << ": "
           << EscapedControls(Utf16ToUtf8(modals[i].caption))
           << " -> " << modals[i].result << "\n";
    for (HWND b = FindWindowExW(nullptr, nullptr, u"XPBalloonHelp", nullptr); b != nullptr;
         b = FindWindowExW(nullptr, b, u"XPBalloonHelp", nullptr)) {
      if (!balloons_.insert(b).second) continue;
      log_ << "  balloon: " << EscapedControls(WindowText(b)) << "\n";
      // The balloon's content text, held under its window's property (kContentProperty of the
      // module's balloon class): the words of a refusal below its title.
      const auto* content = static_cast<const char16_t*>(GetPropW(b, u"XPBalloonHelp.Content"));
      if (content != nullptr && *content != u'\0')
        log_ << "  balloon text: " << EscapedControls(Utf16ToUtf8(content)) << "\n";
    }
    if (g_frameCloses != frameCloses_) {
      log_ << "  frame: close requested\n";
      frameCloses_ = g_frameCloses;
    }
    if (paneClosed_) {
      log_ << "  pane: closed\n";
      paneClosed_ = false;
    }
    MarkLogs();
  }

  // Writes workflow.log, also when a held signal ends the run: the signal is set aside while the
  // log is written (one that comes while it is written has it written again, once), and raised
  // again after, to end the run once it is unwound.
  void WriteLog() {
    int signal = SignalHold::Take();
    if (signal != 0) log_ << "  interrupted: " << ::strsignal(signal) << "\n";
    for (bool again = false;; again = true) {
      try {
        ResultSet set(dir_);
        set.Add(dir_ / kLogName, log_.str());
        set.Commit();
        break;
      } catch (const JobError&) {
        const int during = SignalHold::Take();
        if (during == 0 || again) {
          if (signal != 0 || during != 0) ::raise(signal != 0 ? signal : during);
          throw;
        }
        if (signal == 0) {
          signal = during;
          log_ << "  interrupted: " << ::strsignal(signal) << "\n";
        }
      }
    }
    if (signal != 0) ::raise(signal);
  }

  const Options& options_;
  std::filesystem::path modulePath_;
  std::ostream& out_;
  std::ostream& err_;
  Kiv::Host& host_;
  std::filesystem::path dir_;
  ComPtr<Kiv::HostDataDocument> data_;
  ICustomDocument* document_ = nullptr;  // one reference
  ComPtr<ICardyxDocumentScript> script_;
  ComPtr<IDocView2> view_;
  Kiv::ClientSite* site_ = nullptr;
  HWND frame_ = nullptr;
  HWND pane_ = nullptr;
  std::ostringstream log_;
  std::vector<std::string> pending_;
  std::size_t platformBoxes_ = 0, helps_ = 0, menus_ = 0, modals_ = 0;
  std::set<HWND> balloons_;
  std::map<DWORD, std::string> commandNames_;
  int frameCloses_ = 0;
  std::string unanswered_;  // the host's message box that found no queued answer
  int line_ = 0;            // the script line running
  int closedBy_ = 0;        // the line during which the pane closed (0: open)
  bool paneClosed_ = false;  // the close is still to be logged
  // The lines that queued an answer, a menu choice or a dialog's answer, in order.
  std::vector<const WorkflowCommand*> queuedAnswers_, queuedMenus_, queuedDialogs_;
  std::string dialogRefused_;  // why a queued dialog answer could not be given as a user would
  bool dialogRefusedValue_ = false;  // ... because the dialog's check refused a value: exit 2
  bool settingLine_ = false;         // a set-setting line runs
  std::vector<std::filesystem::path> written_;  // the outputs written so far, workflow.log aside
};

}  // namespace

std::string WorkflowUsage() { return CommandHelp("workflow"); }

namespace {

int RunParsed(const Options& options, const std::filesystem::path& modulePath, std::ostream& out,
              std::ostream& err) {
  std::vector<WorkflowCommand> script;
  const std::string scriptName = options.script ? options.script->string() : std::string();
  try {
    if (options.script) script = ParseWorkflowScript(ReadScript(*options.script));
  } catch (const WorkflowScriptError& e) {
    err << EscapedControls(scriptName) << ":" << e.Line();
    if (e.Column() > 0) err << ":" << e.Column();
    err << ": " << EscapedControls(e.what()) << "\n";
    return e.Usage() ? 2 : 1;
  } catch (const RunError& e) {
    err << "vireonix workflow: " << EscapedControls(e.what()) << "\n";
    return 1;
  }
  try {
    CheckScriptOutputs(options, script, modulePath);
  } catch (const UsageError& e) {
    err << "vireonix workflow: " << EscapedControls(e.what()) << " (see vireonix workflow --help)\n";
    return 2;
  }
  try {
    WorkflowRun run(options, modulePath, out, err);
    run.Run(options.script ? &script : nullptr);
  } catch (const LineError& e) {
    err << EscapedControls(scriptName) << ":" << e.line << ": " << EscapedControls(e.what())
        << "\n";
    return e.usage ? 2 : 1;
  } catch (const UsageError& e) {
    // Two panels' pictures of the run naming one file (through a link), or one naming an input.
    err << "vireonix workflow: " << EscapedControls(e.what()) << " (see vireonix workflow --help)\n";
    return 2;
  } catch (const std::bad_alloc&) {
    err << "vireonix workflow: out of memory\n";
    return 1;
  } catch (const std::exception& e) {
    err << "vireonix workflow: " << EscapedControls(e.what()) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int RunWorkflow(const std::vector<std::string>& args, const std::filesystem::path& modulePath,
                std::ostream& out, std::ostream& err) {
  CLI::App app{"", "workflow"};
  Options options;
  DeclareOptions(app, options);
  if (const auto exit = Cli::ParseOrExit(app, "workflow", args, out, err)) return *exit;
  return RunParsed(options, modulePath, out, err);
}

void AddWorkflowCommand(CLI::App& parent, Invocation& call) {
  CLI::App* sub = parent.add_subcommand(
      "workflow", "Drive the module's guided workflow pane from a script, with pictures of it");
  auto options = std::make_shared<Options>();
  DeclareOptions(*sub, *options);
  sub->callback([options, &call] {
    call.run = [options, &call] { return RunParsed(*options, call.module, std::cout, std::cerr); };
  });
}

}  // namespace Vireonix
