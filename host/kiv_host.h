// kiv_host.h — the stand-in host's root: the one framework object of a process and every service
// the module reaches through it.
//
// A host registers its class objects in the process class table (platform/com/class_table.h):
// CLSID_KivFrameWork (root service provider, id registry, message hub, observer service and
// message factory, all faces of one object), CLSID_KivHostAppServices and
// CLSID_KivUnitTestRegistry. Numbered services (message service 0x80000007, property service
// 0x8000000A, command factory 0x80000013, command registrar 0x80000014, units service (index of
// KivUnitsGUID) << 16, progress factory (index of KivRunTimeIdGUID) << 16 | 16) are faces of the
// root as well; the faces live as long as their host (AddRef and Release only count).
// Kiv::Host::Instance() is the process-wide root, created on first use and alive until the process
// ends, unless a test has made a host of its own (Host(ForTest), see testsuite/test_host.h): then
// it is that host until the test destroys it.
//
// The host counts every interface request on its class objects (QueryInterface by interface id)
// and every numbered-service request, so tests can check that each module accessor asks once.
// Everything is driven from one thread (the host's user-interface thread); queued messages wait
// until PumpMessages. Message boxes are recorded and answered from a script (IDOK when empty).
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/formula/calc_class_registry.h"
#include "host/host_objects.h"
#include "host/host_printing.h"
#include "hostclient/kiv_interfaces.h"
#include "platform/com/com_object.h"

namespace Kiv {

class HostDataPad;
class HostClipboardWatch;
class HostSampling;
class HostViewArea;

// A host class that the root service provider can create (plain or aggregated): an object whose
// QueryInterface answers IUnknown and IKivCommandEnabler; aggregated, its non-delegating unknown
// is returned and every other query goes to the outer object.
inline constexpr GUID CLSID_KivSampleObject = {
    0x3C5A9F21, 0x66B0, 0x4D7E, {0x9A, 0x41, 0x0B, 0x7F, 0x2E, 0x61, 0xC8, 0x93}};

class Host {
 public:
  // A host of its own for one test: registers its class objects in the process class table (the
  // latest registration answers), becomes Instance() while it lives, and on destruction revokes
  // them and releases everything it holds. Hosts of one test nest; destroy them in reverse.
  struct ForTest {};
  explicit Host(ForTest);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The host of the process: the innermost living host a test made, else the process-wide root
  // (created on first use, never destroyed before exit), which the vireonix command and the
  // framework library's DllGetClassObject use.
  static Host& Instance();

  // ---- Class objects of the process ---------------------------------------------------------
  IKivServiceProvider* ServiceProvider();
  IUnknown* FrameworkClassObject();
  IHostAppServices* AppServices();
  IUnitTestRegistry* UnitTestRegistry();

  // Interface requests on the host's class objects, by interface id; numbered-service requests.
  int InterfaceRequests(REFIID iid) const;
  int ServiceRequests(DWORD number) const;

  // Creatable host classes (CreateObject). `create(outer, iid, out)`.
  using Creator = std::function<HRESULT(IUnknown* outer, REFIID iid, void** out)>;
  void AddCreatableClass(const CLSID& clsid, Creator create);

  // ---- Id registry --------------------------------------------------------------------------
  // Indexes are handed out from 0x0101 upwards, one per distinct GUID, stable for the process and
  // the same in every host of the process.
  WORD RegisterGuid(const GUID& guid);
  bool GuidOfIndex(WORD index, GUID* guid) const;
  // Whether a service number is {index of `guid` in the high word, `low`} for a GUID registered
  // already (a number of a GUID not yet registered names nothing).
  bool IsServiceNumber(DWORD number, const GUID& guid, WORD low) const;
  size_t RegisteredGuidCount() const;

  // ---- Module classes -----------------------------------------------------------------------
  struct ClassRecord {
    IUnknown* object;     // held
    std::u16string name;  // IKivClassObject::GetName, empty when not offered
    LONG typeId = 0;
    const GUID* category = nullptr;
  };
  const std::vector<ClassRecord>& RegisteredClasses() const { return classes_; }
  // The registered class whose name matches without regard to case, or null.
  IUnknown* FindClassByName(std::u16string_view name) const;
  const ClassRecord* FindClassRecordByName(std::u16string_view name) const;
  // The registered calculation classes, by name or alias, for the formula engine.
  HostFormula::ICalcClassRegistry& CalcClasses() { return calcClasses_; }
  const std::vector<IMsgIdMessageClassObject*>& RegisteredCommands() const { return commands_; }
  const std::vector<IUnitTest*>& RegisteredTests() const { return tests_; }
  // How many times the host's services met refused memory in this process (handed to the module
  // as E_OUTOFMEMORY, or events cut short): a self-test case that met it has no verdict.
  static unsigned MemoryRefusals();

  // ---- Messages -----------------------------------------------------------------------------
  // A new message as the message service creates it (count 1 for the caller).
  HostMessage* CreateMessage(DWORD id, DWORD flags, ULONGLONG target, IUnknown* attached,
                             const BYTE* payload, DWORD size);
  // From now on the message service makes no message and answers `result` (S_OK included: a
  // service that reports success without a message); nullopt restores normal creation.
  void RefuseMessages(std::optional<HRESULT> result) { refuseMessages_ = result; }
  // Delivers to `target` at once: S_OK taken, S_FALSE not taken.
  HRESULT Deliver(IMessage* message, IMessageHandler* target);
  // Creates a message and delivers it, as a macro or the automation layer does.
  HRESULT SendFromOutside(IMessageHandler* target, DWORD id, DWORD flags, const BYTE* payload,
                          DWORD size);
  // Queues a message (held) for `target` (held); PumpMessages delivers the queue in order,
  // including messages posted while pumping, and returns how many it delivered.
  void Post(IMessage* message, IMessageHandler* target);
  size_t PumpMessages();
  // Called with every message delivered at nesting depth 0 (not one a handler delivers while it
  // handles another), before the target handles it; null stops it. The macro recording uses it
  // (host/macro/macro_recording.h).
  using TopLevelDeliveryObserver = std::function<void(IMessage* message)>;
  void SetTopLevelDeliveryObserver(TopLevelDeliveryObserver observer) {
    topLevelObserver_ = std::move(observer);
  }
  struct Delivery {
    DWORD id;
    DWORD flags;
    bool taken;
    std::vector<BYTE> payload;  // the message's data as delivered
    ComPtr<IUnknown> attached;  // the object attached to the message (held), or null
  };
  const std::vector<Delivery>& Deliveries() const { return deliveries_; }

  // ---- The Analysis Manager -----------------------------------------------------------------
  // The host's request to show its Analysis Manager: message kAnalysisManagerMessage, which no
  // module handler takes, with the property object of (kAnalysisManagerMessage,
  // kAnalysisManagerKey, 1) attached. The property service answers that object (a PropertyHandle
  // of those three numbers); the host "shows" the Analysis Manager by recording each request it
  // received with that object, in order: the payload.
  static constexpr DWORD kAnalysisManagerMessage = 0x80010016u;
  static constexpr DWORD kAnalysisManagerKey = 0x800D000Eu;
  const std::vector<std::vector<BYTE>>& AnalysisManagerShows() const { return analysisManagerShows_; }

  // ---- Units conversions (host_units_service.cpp) ---------------------------------------------
  // The conversion record size the units service reports (192 until set).
  void SetConversionRecordSize(ULONG size) { conversionRecordSize_ = size; }
  ULONG ConversionRecordSize() const { return conversionRecordSize_; }
  // Units-change messages (0x800C0083) no handler took: the host applies each to the data
  // document of the module document it was sent to. Recorded in order.
  struct UnitsChange {
    std::vector<BYTE> payload;
    DWORD propertyId = 0, key1 = 0, key2 = 0;  // the attached property handle's
    bool applied = false;
  };
  const std::vector<UnitsChange>& UnitsChanges() const { return unitsChanges_; }

  // ---- Observers ----------------------------------------------------------------------------
  size_t AttachmentCount() const { return attachments_.size(); }

  // ---- Application services -----------------------------------------------------------------
  void SetPreReleaseFlags(LONG first, LONG second) { preRelease_ = {first, second}; }
  // The user-interface language the application services answer (0x0409 until set).
  void SetUiLanguage(LANGID language) { uiLanguage_ = language; }
  LANGID UiLanguage() const { return uiLanguage_; }
  const std::vector<std::u16string>& Notices() const { return notices_; }
  void SetSetting(const std::u16string& key, bool value) { settings_[key] = value; }
  void SetMainWindow(HWND window) { mainWindow_ = window; }
  HWND MainWindow() const { return mainWindow_; }
  struct MessageBoxRecord {
    std::u16string text;
    std::u16string caption;
    DWORD style;
    DWORD helpValue;
    LONG answer;
    bool scripted;
    DWORD code;   // the first reserved argument (0xA004820F for a failed sampling start)
    DWORD code2;  // the second (that start's error code)
  };
  // The next message box is answered with `answer` (IDOK = 1, IDCANCEL = 2, IDYES = 6 …).
  void ScriptMessageBoxAnswer(LONG answer) { boxAnswers_.push_back(answer); }
  // The scripted answers no message box or dialog has taken yet (the last ones queued), and
  // their removal (a run that ends leaves none to a later one).
  std::size_t PendingMessageBoxAnswers() const { return boxAnswers_.size(); }
  void ClearMessageBoxAnswers() { boxAnswers_.clear(); }
  // Answers the message boxes that no scripted answer is queued for (null: they answer IDOK).
  using MessageBoxAnswerer = std::function<LONG(const MessageBoxRecord& box)>;
  void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) { boxAnswerer_ = std::move(answerer); }
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return boxes_; }
  // The modeless dialogs registered for keyboard navigation (their keys reach IsDialogMessage).
  const std::vector<HWND>& ModelessFilters() const { return filters_; }
  const std::vector<std::u16string>& HelpTopics() const { return helpTopics_; }
  // The printing service the application services hand out (its printer, page set and jobs).
  PrintService& Printing() { return *printing_; }

  // ---- Commands, properties, progress -------------------------------------------------------
  const std::vector<HostCommand*>& CreatedCommands() const { return createdCommands_; }
  const std::vector<CommandRegistrar*>& Registrars() const { return registrars_; }
  // The created command answering to a run-time id or number (no added reference), or null.
  HostCommand* FindCommand(DWORD id) const;
  // Events raised on the menu service's observer face (KIV_EVENT_COMMAND_STATES), with their
  // data byte, in order.
  struct MenuEvent {
    DWORD id;
    BYTE data;
    bool operator==(const MenuEvent&) const = default;
  };
  const std::vector<MenuEvent>& MenuEvents() const { return menuEvents_; }
  // A numbered service answered with `object` (held by the host; null removes it): the event
  // colour services the trace drawing asks by the colour id of an event iterator.
  void SetNumberedObject(DWORD number, IUnknown* object);
  // Property objects answered by GetPropertyObject (held by the host).
  void SetPropertyObject(DWORD propertyId, ULONGLONG key, IUnknown* object);
  const std::vector<PropertyHandle*>& OpenedPropertyHandles() const { return propertyHandles_; }
  // Every progress created from now on asks to cancel from its (n + 1)-th QueryCancel; -1 never.
  void CancelProgressAfter(int queries) { cancelAfter_ = queries; }
  const std::vector<HostProgress*>& Progresses() const { return progresses_; }
  // Called with a progress object after each fraction it is given; null stops it.
  using ProgressObserver = std::function<void(const HostProgress&)>;
  void SetProgressObserver(ProgressObserver observer) { progressObserver_ = std::move(observer); }
  void NotifyProgress(const HostProgress& progress) {
    if (progressObserver_) progressObserver_(progress);
  }
  DWORD ProgressServiceNumber();

  // ---- Data Pad and clipboard watch (host/data_pad.h) ---------------------------------------
  // The application's Data Pad, which data documents hand out while it is available (true until
  // set otherwise).
  HostDataPad& DataPad() { return *dataPad_; }
  void SetDataPadAvailable(bool available) { dataPadAvailable_ = available; }
  bool DataPadAvailable() const { return dataPadAvailable_; }
  // The clipboard-watch service (numbered service 0x8000001A).
  HostClipboardWatch& ClipboardWatch() { return *clipboardWatch_; }
  DWORD UnitsServiceNumber();

  // ---- Views (host/host_view_area.h) -----------------------------------------------------------
  // The frame, the view client window, the view messages and the views opened for them.
  HostViewArea& ViewArea() { return *viewArea_; }
  // Modal dialogs of the module answered from the scripted answers (the queue of
  // ScriptMessageBoxAnswer, shared with the message boxes), in order: the dialog id and answer.
  struct ModalAnswer {
    DWORD dialogId;
    LONG answer;
  };
  const std::vector<ModalAnswer>& ModalAnswers() const { return modalAnswers_; }
  // Whether the host runs the module without a screen. While it does, every modal dialog of the
  // module that asks the host for an answer first (IHostModalAnswers) gets one and is never
  // shown: the next scripted answer, else IDCANCEL (recorded in ModalAnswers() as well). Without
  // it, a dialog with no scripted answer is shown (tests drive it). The vireonix jobs that run the
  // module headless set it for their run (WithoutScreenScope).
  void SetWithoutScreen(bool on) { withoutScreen_ = on; }
  bool WithoutScreen() const { return withoutScreen_; }
  class WithoutScreenScope {
   public:
    explicit WithoutScreenScope(Host& host) : host_(host), was_(host.WithoutScreen()) {
      host_.SetWithoutScreen(true);
    }
    ~WithoutScreenScope() { host_.SetWithoutScreen(was_); }
    WithoutScreenScope(const WithoutScreenScope&) = delete;
    WithoutScreenScope& operator=(const WithoutScreenScope&) = delete;

   private:
    Host& host_;
    bool was_;
  };

  // ---- Sampling (host/host_sampling.h, host/sampler.h) ----------------------------------------
  // The application subject, the installed sampler and the start/stop command.
  HostSampling& SamplingSide() { return *sampling_; }

  // ---- The module ---------------------------------------------------------------------------
  // Loads a module library and calls its DllRegisterClassObjects with the root. The result of
  // the registration call; E_FAIL when the library or its export is missing.
  HRESULT LoadAndRegisterModule(const std::u16string& path);

  class Framework;
  class AppFace;
  class TestRegistryFace;
  class ServiceFaces;

 private:
  Host();
  friend class Framework;
  friend class AppFace;
  friend class TestRegistryFace;
  friend class ServiceFaces;

  HRESULT GetService(DWORD number, REFIID iid, void** out);
  HRESULT RegisterClassObject(IUnknown* object);
  void CountInterface(REFIID iid) { ++interfaceRequests_[iid]; }

  std::unique_ptr<Framework> framework_;
  std::unique_ptr<AppFace> app_;
  std::unique_ptr<TestRegistryFace> testRegistry_;
  std::unique_ptr<ServiceFaces> services_;
  std::vector<DWORD> cookies_;  // the class-table registrations of the three class objects

  std::unordered_map<GUID, int> interfaceRequests_;
  std::map<DWORD, int> serviceRequests_;
  std::unordered_map<GUID, Creator> creatable_;


  std::vector<ClassRecord> classes_;
  std::vector<ICustomDocClass*> commandsInstalled_;  // document classes (held in classes_)
  HostFormula::CalcClassRegistry calcClasses_;
  std::vector<IMsgIdMessageClassObject*> commands_;
  std::vector<IUnitTest*> tests_;

  std::deque<std::pair<IMessage*, IMessageHandler*>> queue_;
  std::optional<HRESULT> refuseMessages_;
  std::vector<Delivery> deliveries_;
  std::vector<std::vector<BYTE>> analysisManagerShows_;
  IUnknown* analysisManagerProperty_ = nullptr;  // held in propertyObjects_
  ULONG conversionRecordSize_ = 192;
  std::vector<UnitsChange> unitsChanges_;
  void ApplyUnitsChange(IMessage* message, IMessageHandler* target);
  int deliveryDepth_ = 0;
  TopLevelDeliveryObserver topLevelObserver_;

  struct Attachment {
    ISubject* subject;
    IObserver* observer;
    bool allEvents;
    DWORD eventId;
  };
  std::vector<Attachment> attachments_;

  std::pair<LONG, LONG> preRelease_{1, 0};
  LANGID uiLanguage_ = 0x0409;
  std::vector<std::u16string> notices_;
  std::map<std::u16string, bool> settings_;
  HWND mainWindow_ = nullptr;
  std::deque<LONG> boxAnswers_;
  std::vector<MessageBoxRecord> boxes_;
  MessageBoxAnswerer boxAnswerer_;
  std::vector<HWND> filters_;
  int modelessFilterCookie_ = 0;  // the window system's filter over filters_ (while not empty)
  std::vector<std::u16string> helpTopics_;
  ProgressObserver progressObserver_;
  std::unique_ptr<PrintService> printing_ = std::make_unique<PrintService>();

  std::vector<HostCommand*> createdCommands_;                         // held
  std::vector<CommandRegistrar*> registrars_;                         // held
  std::vector<MenuEvent> menuEvents_;
  std::map<std::pair<DWORD, ULONGLONG>, IUnknown*> propertyObjects_;  // held
  std::map<DWORD, IUnknown*> numberedObjects_;                          // held
  std::vector<PropertyHandle*> propertyHandles_;                      // held
  std::vector<HostProgress*> progresses_;                             // held
  int cancelAfter_ = -1;
  HostDataPad* dataPad_;                // held
  bool dataPadAvailable_ = true;
  HostClipboardWatch* clipboardWatch_;  // held
  std::unique_ptr<HostSampling> sampling_;
  std::unique_ptr<HostViewArea> viewArea_;
  std::vector<ModalAnswer> modalAnswers_;
  bool withoutScreen_ = false;
};

// The units service's conversion face (IHostConversionService) for a host.
HRESULT AnswerConversionService(Host& host, void** out);

}  // namespace Kiv

// The framework library's class-object export: the root for CLSID_KivFrameWork.
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out);
