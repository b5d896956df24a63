// kiv_interfaces.h — the host framework's interfaces as the module calls them.
//
// The host application and its framework library implement these; the module only calls them
// (and implements IMessageHandler, IObserver, ISubject, IKivCommandHandler, IKivCommandEnabler,
// IKivClassObject, IMsgIdMessageClassObject and IUnitTest for the host). Slots are in the order
// given below; every operation runs on the caller's thread. Texts are UTF-16 (WCHAR). An out
// interface pointer always carries one reference for the caller unless a comment says otherwise.
#pragma once
#include "hostclient/kiv_guids.h"
#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

struct IQorString;  // the shared string representation's interface (foundation)
struct DISPPARAMS;  // automation arguments (platform COM)

// Numbered services of the root service provider.
inline constexpr DWORD KIV_SERVICE_MESSAGES = 0x80000007;    // IMessageService
inline constexpr DWORD KIV_SERVICE_PROPERTIES = 0x8000000A;  // IPropertyService
inline constexpr DWORD KIV_SERVICE_VIEW_CLASS_COMPANION = 0x8000000F;
inline constexpr DWORD KIV_SERVICE_DOCUMENT_ATTACH = 0x80000011;
inline constexpr DWORD KIV_SERVICE_DOCUMENT_CLASSES = 0x80000012;
inline constexpr DWORD KIV_SERVICE_MENUS = 0x80000013;              // IKivMenuService
inline constexpr DWORD KIV_SERVICE_COMMAND_REGISTRAR = 0x80000014;  // IKivCommandRegistrarService

// Host message numbers.
inline constexpr DWORD KIV_MSG_SHOW_VIEW_TYPE = 0x80010000;  // payload: a 32-bit view type id
// The view messages the module's document sends the host (payloads begin with an int32 data kind,
// packed without padding; document/view_commands.h builds them).
inline constexpr DWORD KIV_MSG_PLACE_VIEW = 0x80010005;     // {type, 1, left, top, right, bottom}
inline constexpr DWORD KIV_MSG_RESTORE_VIEW = 0x80010015;   // {type, 1, window system command}
inline constexpr DWORD KIV_MSG_WORKFLOW_PANE = 0x80010020;  // {type, 0 hide / 1 show}
inline constexpr DWORD KIV_MSG_VIEW_STATE = 0x80010021;     // {type, state}
inline constexpr DWORD KIV_MSG_ARRANGE_VIEWS = 0x800C006D;  // no values
// The host properties the view messages attach: the workflow pane's (key {type, 0}) and a view
// placement's (key {type, 1}).
inline constexpr DWORD KIV_PROPERTY_WORKFLOW_PANE = 0x80010016;
inline constexpr DWORD KIV_PROPERTY_VIEW_PLACEMENT = 0x80010005;
// Message flag: not to be handled by the handler whose own sender sent the message.
inline constexpr DWORD KIV_MSGFLAG_NOT_TO_SENDER = 0x8;
// Message flag: the message is addressed to a view type (its target's high half is 1); the
// message answers IViewTargetMessage.
inline constexpr DWORD KIV_MSGFLAG_VIEW_TARGET = 0x40;

struct IKivServiceProvider;
struct IMessage;
struct IMessageHandler;
struct IObserver;
struct ISubject;
struct IKivCommand;
struct IKivCommandEnabler;
struct IKivCommandRegistrar;
struct IProgress;
struct ISettingsStore;
struct IMsgIdMessageClassObject;
struct IUnitTest;

// ---- Framework root and registries -----------------------------------------------------------

// Root service provider: the framework's class object (CLSID_KivFrameWork).
struct IKivServiceProvider : IUnknown {
  // Creates a host object; with `outer` non-null the object is created aggregated and `iid` must
  // be IID_IUnknown (its inner, non-delegating unknown is returned).
  virtual HRESULT CreateObject(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out) = 0;
  // A numbered service (KIV_SERVICE_* or a run-time id) queried for `iid`.
  virtual HRESULT GetService(DWORD number, REFIID iid, void** out) = 0;
  // Registers one of the module's class objects (calculation, document, view, event-draw class).
  virtual HRESULT RegisterClassObject(IUnknown* classObject) = 0;
};

// Id registry: a GUID's 16-bit index, the same for the whole process.
struct IIdRegistry : IUnknown {
  virtual HRESULT RegisterGuid(REFGUID guid, WORD* index) = 0;
  virtual HRESULT IndexToGuid(WORD index, GUID* guid) = 0;
  // A readable name of a run-time id (for traces); `name` receives a new BSTR.
  virtual HRESULT IdToName(DWORD id, BSTR* name) = 0;
  // The type id of the registered class whose name is `name` (matched without regard to case).
  // The first argument is ignored. An unknown name leaves *id as the caller preset it; S_FALSE.
  virtual HRESULT NameToId(DWORD reserved, IQorString* name, DWORD* id) = 0;
  // The name of the registered class whose type id is `id`, as a string with one reference for
  // the caller; the empty text for an unknown id. The first argument is ignored.
  virtual HRESULT IdToClassName(DWORD reserved, DWORD id, IQorString** name) = 0;
};

// The module's class objects as the host lists them.
struct IKivClassObject : IUnknown {
  virtual HRESULT GetTypeId(LONG* typeId) = 0;
  virtual HRESULT GetCategory(const GUID** category) = 0;
  virtual HRESULT GetName(BSTR* name) = 0;               // frees what *name held, writes a new BSTR
  virtual HRESULT IsCategory(const GUID* category) = 0;  // S_OK or S_FALSE
};

// Registry of scriptable commands (obtained from CLSID_KivFrameWork).
struct IMessageFactory : IUnknown {
  virtual HRESULT RegisterClassObject(DWORD reserved, IMsgIdMessageClassObject* command) = 0;
};

// A scriptable command's class object. Every operation's first argument is ignored.
struct IMsgIdMessageClassObject : IUnknown {
  virtual HRESULT GetMsgId(DWORD reserved, LONG* id) = 0;
  virtual HRESULT GetName(DWORD reserved, BSTR* name) = 0;
  virtual HRESULT GetCategory(DWORD reserved, BSTR* category) = 0;
  virtual HRESULT GetDescription(DWORD reserved, IQorString** description) = 0;
  // Two Boolean properties of the command; what the host makes of them is the host's.
  virtual HRESULT GetBooleanProperty1(DWORD reserved, VARIANT_BOOL* value) = 0;
  virtual HRESULT GetBooleanProperty2(DWORD reserved, VARIANT_BOOL* value) = 0;
  virtual HRESULT CreateMessage(DWORD reserved, DISPPARAMS* args, IMessage** message) = 0;
  virtual HRESULT DescribeMessageArgs(DWORD reserved, IMessage* message, IUnknown* recorder,
                                      DWORD flags) = 0;
  virtual HRESULT DescribeParams(DWORD reserved, IUnknown* recorder, DWORD flags) = 0;
  virtual HRESULT WriteHelp(DWORD reserved, IUnknown* helpWriter, DWORD flags) = 0;
};

// A built-in test of the module, listed and run by the host.
struct IUnitTest : IUnknown {
  virtual HRESULT GetTestCount(LONG* count) = 0;
  virtual HRESULT RunTest(ULONG index) = 0;
  virtual HRESULT GetTestName(ULONG index, IQorString** name) = 0;
  virtual HRESULT GetResult(SHORT* passed, IQorString** message) = 0;
  virtual HRESULT InitialiseTests(LONG_PTR reserved1, LONG_PTR reserved2) = 0;
  virtual HRESULT GetOwner(IQorString** owner) = 0;
  virtual HRESULT GetTestValue(ULONG index, double* value) = 0;
};

// Unit-test registry (CLSID_KivUnitTestRegistry).
struct IUnitTestRegistry : IUnknown {
  virtual HRESULT AddTest(IUnitTest* test) = 0;
};

// ---- Messages ---------------------------------------------------------------------------------

// A host message. The sender token identifies the module-side sender object that sent it.
struct IMessage : IUnknown {
  virtual HRESULT GetId(DWORD* id) = 0;
  virtual HRESULT GetFlags(DWORD* flags) = 0;
  // The payload: a pointer (valid while the message lives) and its byte count.
  virtual HRESULT GetData(const BYTE** data, DWORD* size) = 0;
  virtual HRESULT SetSender(const void* sender) = 0;
  // S_OK when `sender` is the message's current sender, S_FALSE otherwise.
  virtual HRESULT IsSender(const void* sender) = 0;
  virtual HRESULT GetAttachedObject(IUnknown** object) = 0;  // S_FALSE and null when none
  virtual HRESULT GetTarget(ULONGLONG* target) = 0;
};

// The face of a message addressed to a view type: a message created with a target whose high
// half is 1 answers it, giving the target's low half.
struct IViewTargetMessage : IUnknown {
  virtual HRESULT GetViewTypeId(DWORD* viewTypeId) = 0;
};

// A node of a tree of message handlers.
struct IMessageHandler : IUnknown {
  virtual LONG HandleMessage(IMessage* message) = 0;  // 1 taken, 0 not taken
  virtual HRESULT AddChild(IMessageHandler* child) = 0;
  virtual HRESULT RemoveChild(IMessageHandler* child) = 0;
  virtual HRESULT SetParent(IMessageHandler* parent) = 0;
  virtual HRESULT GetTarget(IMessageHandler** target) = 0;
  virtual BOOL FilterMessage(IMessage* message) = 0;
};

// The plain handling face of a handler (what the hub calls when it holds no tree).
struct ISimpleMessageHandler : IUnknown {
  virtual LONG HandleSimpleMessage(IMessage* message) = 0;
};

// Message hub (CLSID_KivFrameWork): delivers a message to a handler; S_OK when the handler
// (or one of its children) took it, S_FALSE when not taken.
struct IMessageHub : IUnknown {
  virtual HRESULT DeliverMessage(IMessage* message, IMessageHandler* target) = 0;
};

// Message service (numbered service 0x80000007): creates message objects. A new message comes
// back with one reference for the caller. The payload is copied; when its first int32 (the data
// kind) is 7, the IQorString pointer at byte offset 4 is held (one reference) for the message's
// life, since the sender drops its own reference when the call returns.
struct IMessageService : IUnknown {
  virtual HRESULT CreateMessage(DWORD id, DWORD flags, ULONGLONG target, IUnknown* attached,
                                const BYTE* payload, DWORD payloadSize, IMessage** message) = 0;
};

// ---- Observers --------------------------------------------------------------------------------

struct IObserver : IUnknown {
  // Attaches this observer to `subject` for the events it wants; 0.
  virtual LONG Register(ISubject* subject) = 0;
  virtual LONG OnEvent(IUnknown* source, DWORD eventId, DWORD reserved, LONG_PTR data) = 0;
};

struct ISubject : IUnknown {
  virtual HRESULT Notify(DWORD eventId, LONG_PTR data) = 0;
  virtual HRESULT Attach(IObserver* observer) = 0;
  virtual HRESULT Detach(IObserver* observer) = 0;
  virtual HRESULT AttachForEvent(IObserver* observer, DWORD eventId, DWORD flag) = 0;
};

// Observer service (CLSID_KivFrameWork). Holds no references to subjects or observers; owners
// call ForgetSubject/ForgetObserver before they go away.
struct IObserverService : IUnknown {
  virtual HRESULT Attach(ISubject* subject, IObserver* observer) = 0;
  virtual HRESULT AttachForEvent(ISubject* subject, IObserver* observer, DWORD eventId,
                                 DWORD flag) = 0;
  virtual HRESULT Detach(ISubject* subject, IObserver* observer) = 0;
  virtual HRESULT Notify(ISubject* subject, DWORD eventId, LONG_PTR data) = 0;
  virtual HRESULT ForgetSubject(ISubject* subject) = 0;
  virtual HRESULT ForgetObserver(IObserver* observer) = 0;
};

// ---- Commands and menus -----------------------------------------------------------------------

struct IKivCommandEnabler : IUnknown {
  virtual HRESULT SetText(LPCWSTR text) = 0;
  virtual HRESULT Enable(VARIANT_BOOL enable) = 0;
  virtual HRESULT SetCheck(DWORD bits, DWORD mask) = 0;
  virtual HRESULT GetValue(DWORD reserved, DWORD* value) = 0;
};

// Handler of host commands (menu items, buttons). Results: 0 handled, 1 not handled.
struct IKivCommandHandler : IUnknown {
  virtual LONG Execute(DWORD number) = 0;
  virtual LONG Update(DWORD number, IKivCommandEnabler* enabler) = 0;
  virtual LONG Popup(DWORD number, DWORD kind, LONG_PTR argument, DWORD value) = 0;
};

// A host command object (a menu entry or command created by the menu service).
struct IKivCommand : IUnknown {
  virtual HRESULT Execute(LONG_PTR argument) = 0;
  virtual HRESULT Update(IKivCommandEnabler* enabler, LONG_PTR argument) = 0;
  virtual HRESULT GetCommandNumber(DWORD* number) = 0;
  virtual HRESULT SetId(DWORD id) = 0;
};
struct IKivCommandId2 : IUnknown {
  virtual HRESULT SetId(DWORD reserved, DWORD id) = 0;
};
struct IKivCommandOptions : IUnknown {
  virtual HRESULT SetOptionObject(IUnknown* options) = 0;
};

// Command factory (numbered service 0x80000013).
struct IKivMenuService : IUnknown {
  // A menu entry: kind 2 is a separator; `separator` is "-" for a bare separator.
  virtual HRESULT CreateMenuEntry(DWORD number, DWORD kind, LPCWSTR menuPath, LPCWSTR separator,
                                  IKivCommand** entry) = 0;
  virtual HRESULT CreateCommand(DWORD number, HINSTANCE module, UINT resourceId, LPCWSTR menuPath,
                                DWORD option2, LPCWSTR text1, LPCWSTR text2, DWORD option1,
                                DWORD zero1, DWORD zero2, IKivCommand** command) = 0;
};

struct IKivCommandRegistrar : IUnknown {
  virtual HRESULT AddCommand(IKivCommand* command) = 0;
};
// The command look-up of the command factory (queried from the numbered service 0x80000013).
// The factory also answers IObserver: the module raises host event KIV_EVENT_COMMAND_STATES on
// it (data: one byte, 1) after it changed command display flags, so the host redraws its menus.
struct IKivMenuCommands : IUnknown {
  // The command object of a command id (one reference); S_FALSE and null when none has the id.
  virtual HRESULT FindCommand(DWORD id, IKivCommand** command) = 0;
};
inline constexpr DWORD KIV_EVENT_COMMAND_STATES = 0x80090000;

// A host command's display flags (queried from a host command object). The module only passes
// the flags 2, 8, 0x200 and 56; their meaning is the host's.
struct IKivCommandDisplay : IUnknown {
  // flags = (flags & ~clear) | set.
  virtual HRESULT SetDisplayFlags(DWORD set, DWORD clear) = 0;
  // The command's 32-bit state word.
  virtual HRESULT GetState(DWORD* state) = 0;
};

// Command-registrar service (numbered service 0x80000014).
struct IKivCommandRegistrarService : IUnknown {
  virtual HRESULT CreateRegistrar(REFGUID guid, IKivCommandHandler* handler, IUnknown* classObject,
                                  IKivCommandRegistrar** registrar) = 0;
};

// ---- Properties, progress, units, application -------------------------------------------------

// Property service (numbered service 0x8000000A).
struct IPropertyService : IUnknown {
  virtual HRESULT OpenHandle(DWORD propertyId, DWORD key1, DWORD key2, DWORD reserved,
                             IUnknown** handle) = 0;
  virtual HRESULT GetPropertyObject(DWORD propertyId, DWORD keyLow, DWORD keyHigh, REFIID iid,
                                    void** object) = 0;
};

// A progress indicator of a long operation. QueryCancel: S_OK when the user asked to cancel,
// S_FALSE to go on.
struct IProgress : IUnknown {
  virtual HRESULT SetText(LPCWSTR text) = 0;
  virtual HRESULT SetFraction(double done) = 0;  // 0..1
  virtual HRESULT QueryCancel() = 0;
};

// Progress factory (numbered service: index of KivRunTimeIdGUID × 65536 + 16).
struct IProgressFactory : IUnknown {
  virtual HRESULT CreateProgress(DWORD kind, LPCWSTR title, LPCWSTR text, LPCWSTR text2,
                                 DWORD flags, IProgress** progress) = 0;
};

struct ChannelScalingRecord;  // channel_calc_interfaces.h

// Units service (numbered service: index of KivUnitsGUID × 65536).
struct IUnitsService : IUnknown {
  virtual HRESULT GetUnitName(DWORD unitId, BSTR* name) = 0;
  // A unit-name object (IHostUnits) of a unit text with the host's prefix code; reserved 0.
  virtual HRESULT CreateUnitName(LONG prefixCode, LPCWSTR text, DWORD reserved,
                                 IUnknown** unit) = 0;
  // A unit-conversion object (IUnitConversion) from a range description (scale, offset, range
  // limits, decimals, prefix code, reserved) and a unit text; reserved arguments 0.
  virtual HRESULT CreateUnitConversion(DWORD reserved, const ChannelScalingRecord* range,
                                       LPCWSTR unitText, DWORD reserved2, DWORD reserved3,
                                       IUnknown** conversion) = 0;
};

struct ISettingsStore : IUnknown {
  // Reads a boolean setting; `value` keeps `fallback` and S_FALSE is returned when missing.
  virtual HRESULT ReadBool(LPCWSTR key, BOOL fallback, BOOL* value) = 0;
};

struct IKivPrintService;  // printout_interfaces.h

// Application services (CLSID_KivHostAppServices).
struct IHostAppServices : IUnknown {
  virtual HRESULT GetMainWindow(HWND* window) = 0;
  virtual HRESULT GetSettingsStore(ISettingsStore** store) = 0;
  // A message box; `result` receives the button id (IDOK = 1 …).
  virtual HRESULT ShowMessageBox(DWORD reserved, LPCWSTR text, LPCWSTR caption, DWORD style,
                                 DWORD helpValue, LONG* result, DWORD reserved2, DWORD reserved3,
                                 LONG_PTR owner) = 0;
  virtual HRESULT AddModelessFilter(HWND dialog) = 0;
  virtual HRESULT RemoveModelessFilter(HWND dialog) = 0;
  // The pre-release query: the module gives its notice only when *first is 0.
  virtual HRESULT GetPreReleaseFlags(DWORD reserved, LONG* first, LONG* second) = 0;
  virtual HRESULT ShowPreReleaseNotice(DWORD reserved, LPCWSTR text) = 0;
  virtual HRESULT ShowHelpTopic(LPCWSTR helpSet, LPCWSTR topic) = 0;
  // The language of the application's user interface (the language its texts and dialogs use).
  virtual HRESULT GetUiLanguage(LANGID* language) = 0;
  // The printing service (printout_interfaces.h), with one reference; E_NOTIMPL when the host
  // cannot print.
  virtual HRESULT GetPrintService(IKivPrintService** service) = 0;
};

// ---- Documents --------------------------------------------------------------------------------
// The module's document class object and documents, and the host objects they meet: the
// document-class registry (numbered service 0x80000012), the document-attach service (0x80000011),
// the class site the registry hands back, the document site the host creates a document in, and
// the host's data document (the recording) with its components.

struct ICustomDocClass;
struct ICustomDocument;

// The class site's face for its class object (queried from the class site right after
// registration and kept without a reference).
struct IDocClassObjectSite : IUnknown {
  // The class object this site was made for (no reference).
  virtual HRESULT GetClassObject(ICustomDocClass** classObject) = 0;
};

// Document-class registry (numbered service 0x80000012).
struct IDocumentClassRegistry : IUnknown {
  // Records `classObject` (one reference) and writes the class site made for it.
  virtual HRESULT RegisterDocumentClass(IUnknown** classSite, ICustomDocClass* classObject,
                                        BYTE flag) = 0;
};

// Document-attach service (numbered service 0x80000011).
struct IDocumentAttachService : IUnknown {
  // Attaches a new module document to the host; `attachFlag` is 0 or 1 (bit 30 of the document's
  // creation flags). Writes the host document made for it.
  virtual HRESULT AttachDocument(ICustomDocClass* classObject, IUnknown* site,
                                 ICustomDocument* document, DWORD attachFlag,
                                 IUnknown** hostDocument) = 0;
};

// The document site: where the host creates a document (a site may be null).
struct IDocumentSite : IUnknown {
  // The recording the document is opened on.
  virtual HRESULT GetDocumentTitle(BSTR* title) = 0;
};
// The site's extension interface (handed out by KivDocument::GetSiteInterface).
struct IDocumentSiteExtension : IUnknown {
  virtual HRESULT GetSiteFlags(DWORD* flags) = 0;
};

// The host document's event-raising face: raises an observer event on the host document.
struct IHostEventRaiser : IUnknown {
  virtual HRESULT RaiseEvent(DWORD eventId, DWORD hint) = 0;
};
// The host document's site face that the module's document uses for its own host calls.
struct IHostDocumentSite : IUnknown {
  virtual HRESULT GetHostDocumentId(DWORD* id) = 0;
};

// The host's data document as the document site offers it. Each getter writes one component
// with one reference (null and E_NOINTERFACE when the data document has none).
struct ITrellDataDocument : IUnknown {
  virtual HRESULT GetChannelComponent(IUnknown** component) = 0;      // (1)
  virtual HRESULT GetViewIntermediate(IUnknown** intermediate) = 0;   // (2) gives IHostDocumentViews
  virtual HRESULT GetRecordComponent(IUnknown** component) = 0;       // (3)
  virtual HRESULT GetCalculationComponent(IUnknown** component) = 0;  // (4)
  virtual HRESULT GetEventComponent(IUnknown** component) = 0;        // (5)
  virtual HRESULT GetSelectionComponent(IUnknown** component) = 0;    // (6)
  virtual HRESULT GetComponent(DWORD which, IUnknown** component) = 0;  // (7), asked with 0
};
// The selection face of the selection component and the data-position face of the channel
// component (their operations belong to the document's selection and position handling).
struct IHostSelection : IUnknown {
  virtual HRESULT GetSelectionCount(LONG* count) = 0;
};
struct IHostDataPositions : IUnknown {
  virtual HRESULT GetPositionCount(LONG* count) = 0;
};

// The host document's settings store (queried from the host document). HandOver gives the host
// one of the module document's settings objects: `site` is the module document's host site
// interface, `kind` 0 (settings) or 1 (state), `object` the settings object (the store takes its
// own reference when it keeps it), two reserved words (0), and `text` a text the store may write
// (null or a BSTR the caller frees). S_OK: the host keeps the object and saves it (Save) with the
// recording; any other result: the object was not taken.
struct IHostSettingsStore : IUnknown {
  virtual HRESULT HandOver(IUnknown* site, DWORD kind, IPersistStreamInit* object,
                           DWORD reserved1, DWORD reserved2, BSTR* text) = 0;
};

// The module's document class object as the host sees it.
struct ICustomDocClass : IKivClassObject {
  virtual HRESULT GetDocumentName(BSTR* name) = 0;  // frees what *name held; empty gives null
  virtual HRESULT GetFlags(DWORD* flags) = 0;
  virtual HRESULT CreateDocument(IUnknown* ignored, IUnknown* site, DWORD flags,
                                 ICustomDocument** document) = 0;
  virtual HRESULT Unimplemented() = 0;  // E_NOTIMPL
  virtual HRESULT InstallCommands(IUnknown* argument) = 0;
  virtual HRESULT NoOperation() = 0;  // S_OK
  virtual HRESULT GetClassId(const GUID** classId) = 0;
  virtual void RegisterCommands(IKivCommandHandler* handler, IUnknown* argument) = 0;
};

// A module document as the host sees it.
struct ICustomDocument : IUnknown {
  virtual HRESULT GetSecondaryName(BSTR* name) = 0;
  virtual HRESULT GetActiveFlag(VARIANT_BOOL* active) = 0;
  virtual HRESULT DetachFromHost() = 0;
  virtual HRESULT GetExtensionObject(IUnknown** object) = 0;
  virtual HRESULT GetCreateFlags(DWORD* flags) = 0;
  virtual HRESULT GetSiteInterface(IUnknown** extension) = 0;
  // kind, sub-kind; writes a flag and a persistence object (IPersist) with a reference.
  virtual HRESULT GetPersistObject(DWORD kind, DWORD subKind, DWORD* flag, IUnknown** object) = 0;
  virtual HRESULT SetName(IQorString* name) = 0;
  virtual HRESULT GetName(IQorString** name) = 0;  // one reference
  virtual HRESULT GetUserValue(DWORD* value) = 0;
  virtual HRESULT SetUserValue(DWORD value) = 0;
};
struct ICustomDocument2 : ICustomDocument {
  virtual HRESULT RegisterInternalChannels() = 0;
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
  virtual HRESULT Reserved3() = 0;
};

inline constexpr IID IID_IDocClassObjectSite = {
    0x4D0C2001, 0x6E1A, 0x4F3B, {0x91, 0x20, 0x44, 0x4F, 0x43, 0x53, 0x00, 0x01}};
inline constexpr IID IID_IDocumentClassRegistry = {
    0x4D0C2002, 0x6E1A, 0x4F3B, {0x91, 0x20, 0x44, 0x4F, 0x43, 0x53, 0x00, 0x02}};
inline constexpr IID IID_IDocumentAttachService = {
    0x4D0C2003, 0x6E1A, 0x4F3B, {0x91, 0x20, 0x44, 0x4F, 0x43, 0x53, 0x00, 0x03}};
inline constexpr IID IID_IDocumentSite = {
    0x4D0C2004, 0x6E1A, 0x4F3B, {0x91, 0x20, 0x44, 0x4F, 0x43, 0x53, 0x00, 0x04}};
inline constexpr IID IID_IDocumentSiteExtension = {
    0x4D0C2005, 0x6E1A, 0x4F3B, {0x91, 0x20, 0x44, 0x4F, 0x43, 0x53, 0x00, 0x05}};
inline constexpr IID IID_IHostEventRaiser = {
    0x4D0C2006, 0x6E1A, 0x4F3B, {0x91, 0x20, 0x44, 0x4F, 0x43, 0x53, 0x00, 0x06}};
inline constexpr IID IID_IHostDocumentSite = {
    0x4D0C2007, 0x6E1A, 0x4F3B, {0x91, 0x20, 0x44, 0x4F, 0x43, 0x53, 0x00, 0x07}};
inline constexpr IID IID_ITrellDataDocument = {
    0x4D0C2008, 0x6E1A, 0x4F3B, {0x91, 0x20, 0x44, 0x4F, 0x43, 0x53, 0x00, 0x08}};
inline constexpr IID IID_IHostSelection = {
    0x4D0C2009, 0x6E1A, 0x4F3B, {0x91, 0x20, 0x44, 0x4F, 0x43, 0x53, 0x00, 0x09}};
inline constexpr IID IID_IHostDataPositions = {
    0x4D0C200A, 0x6E1A, 0x4F3B, {0x91, 0x20, 0x44, 0x4F, 0x43, 0x53, 0x00, 0x0A}};
inline constexpr IID IID_ICustomDocClass = {
    0x4D0C200B, 0x6E1A, 0x4F3B, {0x91, 0x20, 0x44, 0x4F, 0x43, 0x53, 0x00, 0x0B}};
inline constexpr IID IID_ICustomDocument = {
    0x4D0C200C, 0x6E1A, 0x4F3B, {0x91, 0x20, 0x44, 0x4F, 0x43, 0x53, 0x00, 0x0C}};
inline constexpr IID IID_ICustomDocument2 = {
    0x4D0C200D, 0x6E1A, 0x4F3B, {0x91, 0x20, 0x44, 0x4F, 0x43, 0x53, 0x00, 0x0D}};
inline constexpr IID IID_IHostSettingsStore = {
    0x4D0C200E, 0x6E1A, 0x4F3B, {0x91, 0x20, 0x44, 0x4F, 0x43, 0x53, 0x00, 0x0E}};
