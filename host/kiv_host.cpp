/*
 * Implements the host that modules register with and call back into, as a set of COM-style faces
 * over one Host object. A module reaches the framework face through the class table or the
 * exported entry point, registers its class objects there, and asks by number for services. The
 * faces keep almost no state of their own: they write to the lists and maps of Host, which record
 * commands, messages, dialogs and requests so that they can be read back later. Messages run
 * through Deliver, either directly or from the queue that PumpMessages drains, and the host
 * applies its own default only when the target did not take the message. Host owns the faces, so
 * their reference counts are constants, while objects handed out to callers are counted and
 * released in the destructor.
 */
#include "host/kiv_host.h"

#include <dlfcn.h>

#include <algorithm>

#include "foundation/qor_string.h"
#include "host/channel_calc.h"
#include "host/data_pad.h"
#include "host/formula/host_enums.h"
#include "host/graphscale/graph_scale.h"
#include "host/host_documents.h"
#include "host/host_sampling.h"
#include "host/host_view_area.h"
#include "host/host_views.h"
#include "host/record_writer.h"
#include "hostclient/calc_interfaces.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"
#include "platform/com/class_table.h"
#include "platform/win/kernel/code_pages.h"
#include "platform/win/user/desktop.h"

namespace Kiv {

unsigned Host::MemoryRefusals() { return HostFormula::MemoryRefusals(); }

namespace {
// Index given to the first GUID of the process; later ones count up from it, so the third gets
// 0x0103. Anything lower is refused by GuidOfIndex, which makes 0 usable as an index that never
// resolves.
constexpr WORD kFirstGuidIndex = 0x0101;
constexpr LONG kIdOk = 1;
constexpr LONG kIdCancel = 2;

// Naming the face as the template argument converts the object to that base before the pointer
// becomes void*. With several bases each face has its own address, so storing the plain object
// pointer would hand out the wrong function table.
template <class I>
HRESULT Answer(I* face, void** out) {
  *out = face;
  return S_OK;  // the host's faces do not count references
}

// Takes ownership of the BSTR and frees it, so the caller must not use it afterwards. The length
// comes from the BSTR itself, which keeps embedded zero characters, and null gives an empty
// string.
std::u16string TakeBstr(BSTR text) {
  std::u16string out = text != nullptr ? std::u16string(text, SysStringLen(text)) : u"";
  SysFreeString(text);
  return out;
}

// Folds only the ASCII capitals: 'Q' (0x51) becomes 'q' (0x71). Every other character is returned
// unchanged, so names that differ in the case of an accented letter stay different.
char16_t FoldCase(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// The sample creatable class: aggregatable, answers IKivCommandEnabler.
class SampleObject {
 public:
  // Without an outer object the inner unknown takes its place, so the delegating face needs no
  // special case. No reference is taken on the outer, because the outer holds the inner one and a
  // reference back would keep both alive for good.
  explicit SampleObject(IUnknown* outer) : outer_(outer != nullptr ? outer : &inner_) {
    inner_.self = this;
    face_.self = this;
  }
  // The object's own identity and the only holder of its count. It never delegates to the outer
  // object, which needs this pointer to control the lifetime of the aggregated part.
  struct Inner final : IUnknown {
    SampleObject* self = nullptr;
    HRESULT QueryInterface(REFIID iid, void** out) override {
      if (out == nullptr) return E_POINTER;
      if (iid == IID_IUnknown) {
        *out = static_cast<IUnknown*>(this);
      } else if (iid == IID_IKivCommandEnabler) {
        *out = static_cast<IKivCommandEnabler*>(&self->face_);
      } else {
        *out = nullptr;
        return E_NOINTERFACE;
      }
      // Counts through the pointer that is handed out. For the enabler that goes to Face and on to
      // the outer object, so an aggregated face is counted on the outer and not here.
      static_cast<IUnknown*>(*out)->AddRef();
      return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++self->refs_); }
    // The count is copied to a local first, because deleting the sample object also destroys this
    // Inner, which is a member of it.
    ULONG Release() override {
      LONG n = --self->refs_;
      if (n == 0) delete self;
      return static_cast<ULONG>(n);
    }
  };
  // The public face, which sends all three IUnknown methods to the outer object so that an
  // aggregate shows one identity and one count.
  struct Face final : IKivCommandEnabler {
    SampleObject* self = nullptr;
    HRESULT QueryInterface(REFIID iid, void** out) override {
      return self->outer_->QueryInterface(iid, out);
    }
    ULONG AddRef() override { return self->outer_->AddRef(); }
    ULONG Release() override { return self->outer_->Release(); }
    HRESULT SetText(LPCWSTR) override { return S_OK; }
    HRESULT Enable(VARIANT_BOOL) override { return S_OK; }
    HRESULT SetCheck(DWORD, DWORD) override { return S_OK; }
    HRESULT GetValue(DWORD, DWORD* value) override {
      if (value == nullptr) return E_POINTER;
      *value = 42;
      return S_OK;
    }
  };
  Inner inner_;
  Face face_;
  IUnknown* outer_;
  std::atomic<LONG> refs_{0};
};

HRESULT CreateSampleObject(IUnknown* outer, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // An aggregating caller must ask for IUnknown: only that request yields the inner,
  // non-delegating pointer it needs.
  if (outer != nullptr && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  auto* object = new SampleObject(outer);
  // The temporary reference covers the query. On success the count goes 1, 2, 1 and the caller
  // holds the last one; if the interface is refused it goes 1, 0 and the Release below deletes the
  // object.
  object->inner_.AddRef();
  HRESULT hr = object->inner_.QueryInterface(iid, out);
  object->inner_.Release();
  return hr;
}
}  // namespace

// ---- Framework class object: root provider, id registry, hub, observer service, factory ----

class Host::Framework final : public IKivServiceProvider,
                              public IIdRegistry,
                              public IMessageHub,
                              public IObserverService,
                              public IMessageFactory {
 public:
  explicit Framework(Host& host) : host_(host) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // Counted before the interface is looked up, so refused requests show in InterfaceRequests as
    // well.
    host_.CountInterface(iid);
    if (iid == IID_IUnknown || iid == IID_IKivServiceProvider)
      return Answer<IKivServiceProvider>(this, out);
    if (iid == IID_IIdRegistry) return Answer<IIdRegistry>(this, out);
    if (iid == IID_IMessageHub) return Answer<IMessageHub>(this, out);
    if (iid == IID_IObserverService) return Answer<IObserverService>(this, out);
    if (iid == IID_IMessageFactory) return Answer<IMessageFactory>(this, out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Constant counts: Host owns this object through a unique_ptr, so a surplus Release by a caller
  // cannot destroy it, and the pointer is good only as long as the host lives.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  // IKivServiceProvider
  HRESULT CreateObject(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    auto it = host_.creatable_.find(clsid);
    // A class added with AddCreatableClass comes first; only identifiers missing from that map go
    // on to the channel calculation objects.
    if (it == host_.creatable_.end()) return CreateChannelCalcObject(clsid, outer, iid, out);
    return it->second(outer, iid, out);
  }
  HRESULT GetService(DWORD number, REFIID iid, void** out) override {
    return host_.GetService(number, iid, out);
  }
  HRESULT RegisterClassObject(IUnknown* object) override {
    return host_.RegisterClassObject(object);
  }

  // IIdRegistry
  HRESULT RegisterGuid(REFGUID guid, WORD* index) override {
    if (index == nullptr) return E_POINTER;
    *index = host_.RegisterGuid(guid);
    return S_OK;
  }
  HRESULT IndexToGuid(WORD index, GUID* guid) override {
    // A null guid and an index that was never handed out both give E_INVALIDARG, since GuidOfIndex
    // answers false for either.
    return host_.GuidOfIndex(index, guid) ? S_OK : E_INVALIDARG;
  }
  HRESULT IdToName(DWORD id, BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    static const char16_t* digits = u"0123456789ABCDEF";
    std::u16string text = u"0x";
    // Takes the eight hex digits from the highest down, so leading zeros stay and the text is ten
    // characters long: 0x01010010 gives "0x01010010". The caller frees the BSTR.
    for (int i = 7; i >= 0; --i) text += digits[(id >> (4 * i)) & 0xF];
    *name = SysAllocString(text.c_str());
    return S_OK;
  }
  HRESULT NameToId(DWORD, IQorString* name, DWORD* id) override {
    if (name == nullptr || id == nullptr) return E_POINTER;
    const ClassRecord* record =
        host_.FindClassRecordByName(std::u16string_view(name->GetText(), name->Length()));
    // An unknown name is a success code with the id left as the caller had it, so callers have to
    // test for S_OK and not just for success.
    if (record == nullptr) return S_FALSE;
    *id = static_cast<DWORD>(record->typeId);
    return S_OK;
  }
  HRESULT IdToClassName(DWORD, DWORD id, IQorString** name) override {
    if (name == nullptr) return E_POINTER;
    *name = nullptr;
    Qor::String text;
    // The first registered class with this id and a non-empty name wins. When none matches the
    // answer is still S_OK, with an empty string.
    for (const ClassRecord& c : host_.classes_)
      if (static_cast<DWORD>(c.typeId) == id && !c.name.empty()) {
        text = Qor::String(std::u16string_view(c.name));
        break;
      }
    *name = text.AddRefInterface();
    return S_OK;
  }

  // IMessageHub
  HRESULT DeliverMessage(IMessage* message, IMessageHandler* target) override {
    return host_.Deliver(message, target);
  }

  // IObserverService
  HRESULT Attach(ISubject* subject, IObserver* observer) override {
    if (subject == nullptr || observer == nullptr) return E_POINTER;
    // The true means every event, and Notify then ignores the 0. Attaching the same pair again
    // adds another entry; Notify still tells the observer once per event, and Detach removes all
    // entries of the pair.
    host_.attachments_.push_back({subject, observer, true, 0});
    return S_OK;
  }
  HRESULT AttachForEvent(ISubject* subject, IObserver* observer, DWORD eventId, DWORD) override {
    if (subject == nullptr || observer == nullptr) return E_POINTER;
    // One entry stands for one event id, so an observer interested in three events attaches three
    // times. Detach takes no event id and drops all three together.
    host_.attachments_.push_back({subject, observer, false, eventId});
    return S_OK;
  }
  HRESULT Detach(ISubject* subject, IObserver* observer) override {
    auto& a = host_.attachments_;
    auto end = std::remove_if(a.begin(), a.end(), [&](const Attachment& x) {
      return x.subject == subject && x.observer == observer;
    });
    // Has to be worked out before the erase, which invalidates the iterator.
    bool any = end != a.end();
    a.erase(end, a.end());
    return any ? S_OK : S_FALSE;
  }
  HRESULT Notify(ISubject* subject, DWORD eventId, LONG_PTR data) override {
    // Observers may attach or detach while they are told; tell those attached now.
    std::vector<IObserver*> told;
    // Collects each observer once, in order of attachment. One that is attached both for all
    // events and for event 5 is told a single time when event 5 is raised.
    for (const Attachment& x : host_.attachments_)
      if (x.subject == subject && (x.allEvents || x.eventId == eventId) &&
          std::find(told.begin(), told.end(), x.observer) == told.end())
        told.push_back(x.observer);
    for (IObserver* o : told) {
      // The list is a snapshot, so an observer that an earlier one removed through ForgetObserver
      // may already be gone. Looking it up again by address, without touching the object, avoids
      // calling it; an entry for any subject counts as attached.
      bool stillAttached = std::any_of(host_.attachments_.begin(), host_.attachments_.end(),
                                       [&](const Attachment& x) { return x.observer == o; });
      if (stillAttached) o->OnEvent(subject, eventId, 0, data);
    }
    return S_OK;
  }
  // Drops the subject's entries for all observers. Unlike Detach it answers S_OK even when there
  // was nothing to drop, so it can be called unconditionally as a subject goes away.
  HRESULT ForgetSubject(ISubject* subject) override {
    auto& a = host_.attachments_;
    a.erase(std::remove_if(a.begin(), a.end(),
                           [&](const Attachment& x) { return x.subject == subject; }),
            a.end());
    return S_OK;
  }
  HRESULT ForgetObserver(IObserver* observer) override {
    auto& a = host_.attachments_;
    a.erase(std::remove_if(a.begin(), a.end(),
                           [&](const Attachment& x) { return x.observer == observer; }),
            a.end());
    return S_OK;
  }

  // IMessageFactory
  HRESULT RegisterClassObject(DWORD, IMsgIdMessageClassObject* command) override {
    if (command == nullptr) return E_POINTER;
    // The list holds its own reference until the Host destructor releases it.
    command->AddRef();
    host_.commands_.push_back(command);
    return S_OK;
  }

 private:
  Host& host_;
};

// ---- Application services and settings store -------------------------------------------------

class Host::AppFace final : public IHostAppServices, public ISettingsStore, public IHostModalAnswers {
 public:
  explicit AppFace(Host& host) : host_(host) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    host_.CountInterface(iid);
    if (iid == IID_IUnknown || iid == IID_IHostAppServices)
      return Answer<IHostAppServices>(this, out);
    if (iid == IID_ISettingsStore) return Answer<ISettingsStore>(this, out);
    if (iid == IID_IHostModalAnswers) return Answer<IHostModalAnswers>(this, out);
    // This interface belongs to another object: the view area answers the query itself, so the
    // pointer returned is not a face of this class. The subject below is likewise an object of its
    // own.
    if (iid == IID_IHostViewClientWindow) return host_.viewArea_->QueryInterface(iid, out);
    // The application's subject (host_sampling.h).
    if (iid == IID_ISubject) return Answer<ISubject>(host_.sampling_->ApplicationSubject(), out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  // IHostModalAnswers: the next scripted answer, shared with the message boxes; without a screen
  // IDCANCEL when none is queued, so that no dialog is shown.
  HRESULT TakeModalAnswer(DWORD dialogId, LONG* answer) override {
    if (answer == nullptr) return E_POINTER;
    // With an empty queue and a screen the answer is left untouched, S_FALSE is returned and
    // nothing is recorded. The caller is then expected to obtain the answer itself.
    if (host_.boxAnswers_.empty()) {
      if (!host_.withoutScreen_) return S_FALSE;
      *answer = kIdCancel;
    } else {
      *answer = host_.boxAnswers_.front();
      host_.boxAnswers_.pop_front();
    }
    // Records only requests that got an answer here, with the dialog they were meant for, so the
    // list shows how the queued answers were used up.
    host_.modalAnswers_.push_back({dialogId, *answer});
    return S_OK;
  }
  HRESULT GetMainWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = host_.mainWindow_;
    return S_OK;
  }
  HRESULT GetSettingsStore(ISettingsStore** store) override {
    if (store == nullptr) return E_POINTER;
    *store = this;
    return S_OK;
  }
  HRESULT ShowMessageBox(DWORD code, LPCWSTR text, LPCWSTR caption, DWORD style,
                         DWORD helpValue, LONG* result, DWORD code2, DWORD, LONG_PTR) override {
    // Starts out as an unscripted OK, which is what stands if neither a queued answer nor the
    // callback supplies one.
    MessageBoxRecord record{text != nullptr ? text : u"",
                            caption != nullptr ? caption : u"",
                            style,
                            helpValue,
                            kIdOk,
                            false,
                            code,
                            code2};
    // Queued answers go first, then the callback, then OK. With a single 2 queued, the first box
    // is answered 2 and the next one falls to the callback, or to 1 if there is none.
    // TakeModalAnswer pops the same queue, so the order of boxes and dialogs together decides who
    // gets which answer.
    if (!host_.boxAnswers_.empty()) {
      record.answer = host_.boxAnswers_.front();
      record.scripted = true;
      host_.boxAnswers_.pop_front();
    } else if (host_.boxAnswerer_) {
      record.answer = host_.boxAnswerer_(record);
      record.scripted = true;
    }
    host_.boxes_.push_back(record);
    if (result != nullptr) *result = record.answer;
    return S_OK;
  }
  // The registered dialogs take part in the window system's input path while there are any
  // (the filter is added with the first and removed with the last, so a desktop reset between
  // tests leaves nothing behind): an input message for a registered dialog or one of its
  // descendants goes to IsDialogMessage of that dialog, the last registered first, as the host's
  // message loop does.
  HRESULT AddModelessFilter(HWND dialog) override {
    // One filter serves all dialogs, so it is added only while the list is still empty. The check
    // must come before the push_back below.
    if (host_.filters_.empty())
      host_.modelessFilterCookie_ = sw::AddMessageFilter([this](MSG& message) {
        // Works on a copy, because IsDialogMessageW runs window procedures that may add or remove
        // dialogs and so change filters_ in the middle of the loop.
        const std::vector<HWND> dialogs = host_.filters_;
        for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
          const HWND registered = *it;
          // A window can be destroyed while it is still registered; its handle is passed over here
          // and stays in the list until RemoveModelessFilter.
          if (!IsWindow(registered)) continue;
          if (message.hwnd != registered && !IsChild(registered, message.hwnd)) continue;
          if (IsDialogMessageW(registered, &message)) return true;
        }
        return false;
      });
    host_.filters_.push_back(dialog);
    return S_OK;
  }
  HRESULT RemoveModelessFilter(HWND dialog) override {
    auto& f = host_.filters_;
    auto it = std::find(f.begin(), f.end(), dialog);
    if (it == f.end()) return S_FALSE;
    // Removes one entry only, so a dialog that was added twice stays registered until it is
    // removed twice. The shared filter goes when the list has become empty.
    f.erase(it);
    if (f.empty()) sw::RemoveMessageFilter(host_.modelessFilterCookie_);
    return S_OK;
  }
  HRESULT GetPreReleaseFlags(DWORD, LONG* first, LONG* second) override {
    if (first == nullptr || second == nullptr) return E_POINTER;
    *first = host_.preRelease_.first;
    *second = host_.preRelease_.second;
    return S_OK;
  }
  HRESULT ShowPreReleaseNotice(DWORD, LPCWSTR text) override {
    host_.notices_.push_back(text != nullptr ? text : u"");
    return S_OK;
  }
  HRESULT ShowHelpTopic(LPCWSTR helpSet, LPCWSTR topic) override {
    // Nothing is opened; the request is recorded as set and topic joined by "::". A null part
    // counts as empty, so a null set with the topic "intro" is recorded as "::intro".
    std::u16string entry = helpSet != nullptr ? helpSet : u"";
    entry += u"::";
    entry += topic != nullptr ? topic : u"";
    host_.helpTopics_.push_back(entry);
    return S_OK;
  }
  HRESULT GetUiLanguage(LANGID* language) override {
    if (language == nullptr) return E_POINTER;
    *language = host_.uiLanguage_;
    return S_OK;
  }
  HRESULT GetPrintService(IKivPrintService** service) override {
    if (service == nullptr) return E_POINTER;
    *service = host_.printing_.get();
    (*service)->AddRef();
    return S_OK;
  }

  // ISettingsStore
  HRESULT ReadBool(LPCWSTR key, BOOL fallback, BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    // A null key is treated like a missing one: the caller gets the fallback, and S_FALSE tells it
    // that the value was not stored.
    auto it = key != nullptr ? host_.settings_.find(key) : host_.settings_.end();
    if (it == host_.settings_.end()) {
      *value = fallback;
      return S_FALSE;
    }
    *value = it->second ? TRUE : FALSE;
    return S_OK;
  }

 private:
  Host& host_;
};

// ---- Unit-test registry ----------------------------------------------------------------------

class Host::TestRegistryFace final : public IUnitTestRegistry {
 public:
  explicit TestRegistryFace(Host& host) : host_(host) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    host_.CountInterface(iid);
    if (iid == IID_IUnknown || iid == IID_IUnitTestRegistry)
      return Answer<IUnitTestRegistry>(this, out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT AddTest(IUnitTest* test) override {
    if (test == nullptr) return E_POINTER;
    // Keeps the test alive in the list, in order of registration, until the host is destroyed.
    test->AddRef();
    host_.tests_.push_back(test);
    return S_OK;
  }

 private:
  Host& host_;
};

// ---- Numbered services -----------------------------------------------------------------------

class Host::ServiceFaces final : public IMessageService,
                                 public IPropertyService,
                                 public IKivMenuService,
                                 public IKivMenuCommands,
                                 public IObserver,
                                 public IKivCommandRegistrarService,
                                 public IUnitsService,
                                 public IProgressFactory {
 public:
  explicit ServiceFaces(Host& host) : host_(host) {}
  // One object stands behind all the fixed service numbers, so the interface asked for picks the
  // service, not the number. Requests made here are not counted as interface requests; GetService
  // counts the numbers instead.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMessageService)
      return Answer<IMessageService>(this, out);
    if (iid == IID_IPropertyService) return Answer<IPropertyService>(this, out);
    if (iid == IID_IKivMenuService) return Answer<IKivMenuService>(this, out);
    if (iid == IID_IKivMenuCommands) return Answer<IKivMenuCommands>(this, out);
    if (iid == IID_IObserver) return Answer<IObserver>(this, out);
    if (iid == IID_IKivCommandRegistrarService)
      return Answer<IKivCommandRegistrarService>(this, out);
    if (iid == IID_IUnitsService) return Answer<IUnitsService>(this, out);
    // The conversion service is supplied from outside this class, through a function that is given
    // the host.
    if (iid == IID_IHostConversionService) return AnswerConversionService(host_, out);
    if (iid == IID_IProgressFactory) return Answer<IProgressFactory>(this, out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  // IMessageService
  HRESULT CreateMessage(DWORD id, DWORD flags, ULONGLONG target, IUnknown* attached,
                        const BYTE* payload, DWORD size, IMessage** message) override {
    if (message == nullptr) return E_POINTER;
    *message = nullptr;
    // While a refusal code is set, creation through this service fails with it and the message
    // pointer stays null. Host::CreateMessage does not look at the code, so SendFromOutside goes
    // on working.
    if (host_.refuseMessages_) return *host_.refuseMessages_;
    *message = host_.CreateMessage(id, flags, target, attached, payload, size);
    return S_OK;
  }

  // IPropertyService
  HRESULT OpenHandle(DWORD propertyId, DWORD key1, DWORD key2, DWORD, IUnknown** handle) override {
    if (handle == nullptr) return E_POINTER;
    // A new handle starts with one reference, which the list keeps until the host is destroyed.
    // The AddRef that follows is for the caller, so the record outlives the caller's Release.
    auto* h = new PropertyHandle(propertyId, key1, key2);
    h->AddRef();
    host_.propertyHandles_.push_back(h);
    *handle = h;
    return S_OK;
  }
  HRESULT GetPropertyObject(DWORD propertyId, DWORD keyLow, DWORD keyHigh, REFIID iid,
                            void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Joins the halves into the 64-bit key that SetPropertyObject uses: high 1 and low 0x20 give
    // 0x100000020.
    ULONGLONG key = (static_cast<ULONGLONG>(keyHigh) << 32) | keyLow;
    auto it = host_.propertyObjects_.find({propertyId, key});
    // The host keeps one property object per view type and key for its view properties.
    if (it == host_.propertyObjects_.end() &&
        (propertyId == KIV_PROPERTY_WORKFLOW_PANE || propertyId == KIV_PROPERTY_VIEW_PLACEMENT)) {
      // Made on first request and then kept in the table, so later requests with the same property
      // and key reach the same object.
      auto* made = new PropertyHandle(propertyId, keyLow, keyHigh);
      host_.SetPropertyObject(propertyId, key, made);
      // Gives up the reference from creation. SetPropertyObject has taken its own, which leaves
      // the table as the owner.
      made->Release();
      it = host_.propertyObjects_.find({propertyId, key});
    }
    // For all other properties the object must have been set beforehand.
    if (it == host_.propertyObjects_.end()) return E_FAIL;
    return it->second->QueryInterface(iid, object);
  }

  // IKivMenuService
  HRESULT CreateMenuEntry(DWORD number, DWORD kind, LPCWSTR menuPath, LPCWSTR separator,
                          IKivCommand** entry) override {
    if (entry == nullptr) return E_POINTER;
    HostCommand::Fields f;
    f.number = number;
    f.kind = kind;
    f.menuPath = menuPath != nullptr ? menuPath : u"";
    f.separator = separator != nullptr ? separator : u"";
    *entry = Record(new HostCommand(std::move(f)));
    return S_OK;
  }
  HRESULT CreateCommand(DWORD number, HINSTANCE module, UINT resourceId, LPCWSTR menuPath,
                        DWORD option2, LPCWSTR text1, LPCWSTR text2, DWORD option1, DWORD, DWORD,
                        IKivCommand** command) override {
    if (command == nullptr) return E_POINTER;
    HostCommand::Fields f;
    f.number = number;
    f.module = module;
    f.resourceId = resourceId;
    f.menuPath = menuPath != nullptr ? menuPath : u"";
    // The two options arrive in reverse order, with option2 before the texts and option1 after
    // them. Both are plain DWORDs, so the compiler would not notice a swap here.
    f.option1 = option1;
    f.option2 = option2;
    f.text1 = text1 != nullptr ? text1 : u"";
    f.text2 = text2 != nullptr ? text2 : u"";
    *command = Record(new HostCommand(std::move(f)));
    return S_OK;
  }

  // IKivMenuCommands: the first created command that answers to the id.
  HRESULT FindCommand(DWORD id, IKivCommand** command) override {
    if (command == nullptr) return E_POINTER;
    HostCommand* found = host_.FindCommand(id);
    *command = found;
    // Only reached by the host's own command when no created command answers to the id, so a
    // module's command takes precedence over it.
    if (found == nullptr && id == kStartStopSamplingCommand) {
      // The host's own start/stop command (host_sampling.h).
      *command = host_.sampling_->StartStopCommand();
      if (*command == nullptr) return S_FALSE;
      (*command)->AddRef();
      return S_OK;
    }
    if (found == nullptr) return S_FALSE;
    found->AddRef();
    return S_OK;
  }

  // IObserver of the menus: events raised on it are recorded with their data byte.
  LONG Register(ISubject*) override { return 0; }
  LONG OnEvent(IUnknown*, DWORD eventId, DWORD, LONG_PTR data) override {
    // Keeps just the low byte of the data: 0x1234 is recorded as 0x34.
    host_.menuEvents_.push_back({eventId, static_cast<BYTE>(data & 0xFF)});
    return 0;
  }

  // IKivCommandRegistrarService
  HRESULT CreateRegistrar(REFGUID guid, IKivCommandHandler* handler, IUnknown* classObject,
                          IKivCommandRegistrar** registrar) override {
    if (registrar == nullptr) return E_POINTER;
    auto* r = new CommandRegistrar(guid, handler, classObject);
    r->AddRef();
    host_.registrars_.push_back(r);
    *registrar = r;
    return S_OK;
  }

  // IUnitsService
  HRESULT GetUnitName(DWORD, BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    *name = nullptr;
    return E_NOTIMPL;
  }
  HRESULT CreateUnitName(LONG prefixCode, LPCWSTR text, DWORD, IUnknown** unit) override {
    if (unit == nullptr) return E_POINTER;
    *unit = MakeUnitName(HostUnit{text != nullptr ? text : u"", prefixCode});
    return S_OK;
  }
  HRESULT CreateUnitConversion(DWORD, const ChannelScalingRecord* range, LPCWSTR unitText, DWORD,
                               DWORD, IUnknown** conversion) override {
    if (conversion == nullptr) return E_POINTER;
    *conversion = nullptr;
    if (range == nullptr) return E_POINTER;
    *conversion = CreateUnitConversionObject(unitText != nullptr ? unitText : u"", *range);
    return S_OK;
  }

  // IProgressFactory
  HRESULT CreateProgress(DWORD, LPCWSTR title, LPCWSTR text, LPCWSTR text2, DWORD,
                         IProgress** progress) override {
    if (progress == nullptr) return E_POINTER;
    auto* p = new HostProgress(title != nullptr ? title : u"", text != nullptr ? text : u"",
                               text2 != nullptr ? text2 : u"", host_.cancelAfter_);
    // The AddRef is for the caller; the reference from creation stays with the list, so a progress
    // can still be examined after the caller has released it.
    p->AddRef();
    host_.progresses_.push_back(p);
    *progress = p;
    return S_OK;
  }

 private:
  // Adds the command to the list FindCommand searches, where an earlier entry wins over a later
  // one with the same id. The list keeps the creation reference, and the one added here belongs to
  // the caller.
  IKivCommand* Record(HostCommand* command) {
    command->AddRef();
    host_.createdCommands_.push_back(command);
    return command;
  }
  Host& host_;
};

// ---- Host ----------------------------------------------------------------------------------

Host::Host()
    : framework_(std::make_unique<Framework>(*this)),
      app_(std::make_unique<AppFace>(*this)),
      testRegistry_(std::make_unique<TestRegistryFace>(*this)),
      services_(std::make_unique<ServiceFaces>(*this)),
      dataPad_(new HostDataPad),
      clipboardWatch_(new HostClipboardWatch),
      sampling_(std::make_unique<HostSampling>()),
      viewArea_(std::make_unique<HostViewArea>(*this)) {
  // By now the faces exist, built in the initializer list; the body only makes them and the fixed
  // objects reachable.
  AddCreatableClass(CLSID_KivSampleObject, &CreateSampleObject);
  // The property whose value per data document is the message a module document handles when it
  // becomes ready (host_data_document.h, SetDocumentPropertyValue).
  auto* openMessage = new PropertyHandle(kHostOpenMessageProperty, 0, 0);
  SetPropertyObject(kHostOpenMessageProperty, 0, openMessage);
  // The table took its own reference when the object was set, so the one from creation is given
  // back.
  openMessage->Release();
  // The property object the Analysis Manager request carries.
  auto* analysisManager =
      new PropertyHandle(kAnalysisManagerMessage, kAnalysisManagerKey, 1);
  // The key must be put together the way GetPropertyObject does it, with the handle's second key,
  // 1, in the high half; otherwise a lookup would miss the entry.
  SetPropertyObject(kAnalysisManagerMessage, (1ull << 32) | kAnalysisManagerKey, analysisManager);
  // Remembered for its address: Deliver compares it with the object attached to a message to
  // recognise this request.
  analysisManagerProperty_ = analysisManager;
  analysisManager->Release();
  DWORD cookie = 0;
  // The cast chooses one of several bases, since the conversion to IUnknown would be ambiguous
  // without it. The test registry further down has a single base and needs none. Each cookie is
  // kept so that the destructor can revoke the entry.
  CoRegisterClassObject(CLSID_KivFrameWork, static_cast<IKivServiceProvider*>(framework_.get()),
                        CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  cookies_.push_back(cookie);
  CoRegisterClassObject(CLSID_KivHostAppServices, static_cast<IHostAppServices*>(app_.get()),
                        CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  cookies_.push_back(cookie);
  CoRegisterClassObject(CLSID_KivUnitTestRegistry, testRegistry_.get(), CLSCTX_INPROC_SERVER,
                        REGCLS_MULTIPLEUSE, &cookie);
  cookies_.push_back(cookie);
  // Registration asked for interfaces only to count references; start counting from here.
  interfaceRequests_.clear();
}

namespace {
// The hosts a test made and has not destroyed yet, innermost last.
std::vector<Host*>& LiveTestHosts() {
  // Allocated once and never deleted, so a host destroyed during static destruction can still take
  // itself off the list.
  static std::vector<Host*>* const hosts = new std::vector<Host*>;
  return *hosts;
}
// The id registry of the process: every host of the process hands out the same index for a GUID,
// as the module keeps the run-time ids it computed for the life of the process.
struct GuidRegistry {
  // The two members mirror each other: guids[i] has the index kFirstGuidIndex + i. Entries are
  // only ever appended, since removing one would shift the index of all that follow.
  std::unordered_map<GUID, WORD> index;
  std::vector<GUID> guids;
};
GuidRegistry& ProcessGuids() {
  static GuidRegistry* const registry = new GuidRegistry;
  return *registry;
}
}  // namespace

// The host joins the list after the delegated constructor has finished, so Instance() never
// returns a test host that is still being built.
Host::Host(ForTest) : Host() { LiveTestHosts().push_back(this); }

Host::~Host() {
  deliveries_.clear();  // the attached objects go before the objects they may refer to
  viewArea_.reset();  // the views it opened go before the classes that made them
  // The filter captured the application face, which dies with this host. If dialogs are still
  // registered, it has to be removed here, or the next input message would call into a destroyed
  // object.
  if (!filters_.empty()) sw::RemoveMessageFilter(modelessFilterCookie_);
  // The class table holds pointers to the faces, so the entries are revoked while the faces still
  // exist; they are destroyed as members after this body.
  for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
  auto& live = LiveTestHosts();
  // Removes the host by value, so hosts may be destroyed in any order. One made without ForTest is
  // not in the list and nothing is erased.
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  // Messages still queued are dropped without being delivered; only the two references taken by
  // Post are given back.
  for (auto& [message, target] : queue_) {
    message->Release();
    target->Release();
  }
  for (HostProgress* p : progresses_) p->Release();
  dataPad_->Release();
  clipboardWatch_->Release();
  for (PropertyHandle* h : propertyHandles_) h->Release();
  for (auto& [key, object] : propertyObjects_)
    if (object != nullptr) object->Release();
  for (auto& [number, object] : numberedObjects_) object->Release();
  for (CommandRegistrar* r : registrars_) r->Release();
  for (HostCommand* c : createdCommands_) c->Release();
  for (IUnitTest* t : tests_) t->Release();
  for (IMsgIdMessageClassObject* c : commands_) c->Release();
  for (ClassRecord& c : classes_) c.object->Release();
}

// The newest living test host answers first. With A made before B, callers get B until it is
// destroyed and then A again, so the result should not be cached across the life of a test host.
Host& Host::Instance() {
  if (!LiveTestHosts().empty()) return *LiveTestHosts().back();
  static Host* host = new Host();  // the process-wide root; lives until exit
  return *host;
}

IKivServiceProvider* Host::ServiceProvider() { return framework_.get(); }
// Uses the same base as the framework's answer for IUnknown, so both give the same pointer and
// comparing identities works.
IUnknown* Host::FrameworkClassObject() {
  return static_cast<IKivServiceProvider*>(framework_.get());
}
IHostAppServices* Host::AppServices() { return app_.get(); }
IUnitTestRegistry* Host::UnitTestRegistry() { return testRegistry_.get(); }

int Host::InterfaceRequests(REFIID iid) const {
  // Looks up with find and not with operator[], which would add an entry for each interface merely
  // asked about.
  auto it = interfaceRequests_.find(iid);
  return it != interfaceRequests_.end() ? it->second : 0;
}
int Host::ServiceRequests(DWORD number) const {
  auto it = serviceRequests_.find(number);
  return it != serviceRequests_.end() ? it->second : 0;
}

// A second call with the same class replaces the earlier creator.
void Host::AddCreatableClass(const CLSID& clsid, Creator create) {
  creatable_[clsid] = std::move(create);
}

// Repeating a GUID returns its first index. Starting from an empty registry, two different GUIDs
// get 0x0101 and 0x0102, and the first one registered again still gets 0x0101.
WORD Host::RegisterGuid(const GUID& guid) {
  GuidRegistry& registry = ProcessGuids();
  auto it = registry.index.find(guid);
  if (it != registry.index.end()) return it->second;
  // Computed before the push_back below, while the size is still the position the new GUID will
  // take.
  WORD index = static_cast<WORD>(kFirstGuidIndex + registry.guids.size());
  registry.index.emplace(guid, index);
  registry.guids.push_back(guid);
  return index;
}

size_t Host::RegisteredGuidCount() const { return ProcessGuids().guids.size(); }

bool Host::GuidOfIndex(WORD index, GUID* guid) const {
  // The lower bound is tested first, so the subtraction cannot go negative. With two GUIDs
  // registered, 0x0102 reads guids[1] and 0x0103 is refused; a refusal leaves the output
  // unchanged.
  if (guid == nullptr || index < kFirstGuidIndex ||
      static_cast<size_t>(index - kFirstGuidIndex) >= ProcessGuids().guids.size())
    return false;
  *guid = ProcessGuids().guids[index - kFirstGuidIndex];
  return true;
}

// Splits a service number into the GUID's index in the high word and a number within that GUID in
// the low word: 0x01020010 is index 0x0102 and low 16. An unknown index gives false, and nothing
// is registered by asking.
bool Host::IsServiceNumber(DWORD number, const GUID& guid, WORD low) const {
  GUID registered{};
  return (number & 0xFFFF) == low && GuidOfIndex(static_cast<WORD>(number >> 16), &registered) &&
         registered == guid;
}

// The high word depends on the order in which GUIDs were registered, so the number is computed and
// not a constant. If the GUID has index 0x0103 the result is 0x01030010. The first call registers
// the GUID.
DWORD Host::ProgressServiceNumber() {
  return (static_cast<DWORD>(RegisterGuid(KivRunTimeIdGUID)) << 16) + 16;
}
DWORD Host::UnitsServiceNumber() { return static_cast<DWORD>(RegisterGuid(KivUnitsGUID)) << 16; }

HRESULT Host::GetService(DWORD number, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // Counts every number asked for, including those that nobody answers.
  ++serviceRequests_[number];
  if (number == kHostClipboardWatchService) return clipboardWatch_->QueryInterface(iid, out);
  // Working out the units and progress numbers may register their GUIDs, so a plain request for
  // another number can add to the registry.
  const bool known = number == KIV_SERVICE_MESSAGES || number == KIV_SERVICE_PROPERTIES ||
                     number == KIV_SERVICE_MENUS || number == KIV_SERVICE_COMMAND_REGISTRAR ||
                     number == UnitsServiceNumber() || number == ProgressServiceNumber();
  if (!known) {
    // An object set for a number comes before the providers below, and its answer is final even if
    // it refuses the interface. It cannot replace one of the fixed services, which never get here.
    if (const auto it = numberedObjects_.find(number); it != numberedObjects_.end()) {
      return it->second->QueryInterface(iid, out);
    }
    // The document services, the view-class service, then the draw class registered under an
    // event type id.
    if (SUCCEEDED(GetDocumentService(number, iid, out))) return S_OK;
    // The providers are tried in turn and a failure just passes the request on, so their order
    // decides which one answers when two could. The caller sees only the last failure, from the
    // draw class lookup.
    if (SUCCEEDED(GetChannelCalcService(number, iid, out))) return S_OK;
    if (SUCCEEDED(GetRecordWriterService(number, iid, out))) return S_OK;
    if (SUCCEEDED(GetSamplingService(number, iid, out))) return S_OK;
    if (SUCCEEDED(GetViewService(number, iid, out))) return S_OK;
    if (SUCCEEDED(GetGraphScaleService(number, iid, out))) return S_OK;
    return FindEventDrawClass(number, iid, out);
  }
  return services_->QueryInterface(iid, out);
}

HRESULT Host::RegisterClassObject(IUnknown* object) {
  if (object == nullptr) return E_POINTER;
  // This reference belongs to the record in classes_ and is released in the destructor.
  object->AddRef();
  // Objects that do not offer the class interface are recorded too, with an empty name and type 0.
  ClassRecord record{object, u"", 0, nullptr};
  void* raw = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_IKivClassObject, &raw)) && raw != nullptr) {
    auto* classObject = static_cast<IKivClassObject*>(raw);
    BSTR name = nullptr;
    if (SUCCEEDED(classObject->GetName(&name))) record.name = TakeBstr(name);
    classObject->GetTypeId(&record.typeId);
    classObject->GetCategory(&record.category);
    classObject->Release();
  }
  raw = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_ICalcEnumClass2, &raw)) && raw != nullptr) {
    auto* calcClass = static_cast<ICalcEnumClass2*>(raw);
    calcClasses_.Register(calcClass);  // class objects are statics of the module
    calcClass->Release();
  }
  // The class is listed before its commands are installed, so a lookup made from InstallCommands
  // already finds it.
  classes_.push_back(std::move(record));
  // A document class installs its menu commands once, when it is registered.
  raw = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_ICustomDocClass, &raw)) && raw != nullptr) {
    auto* documentClass = static_cast<ICustomDocClass*>(raw);
    // Registering the same object again adds another class record, but its commands are not
    // installed a second time.
    if (std::find(commandsInstalled_.begin(), commandsInstalled_.end(), documentClass) ==
        commandsInstalled_.end()) {
      // Noted before the call, so that a registration made from inside InstallCommands does not
      // start it again.
      commandsInstalled_.push_back(documentClass);
      documentClass->InstallCommands(nullptr);
    }
    documentClass->Release();
  }
  return S_OK;
}

// Compares whole names without regard to ASCII case, and the first class registered wins. The
// result points into classes_, so use it before another class is registered.
const Host::ClassRecord* Host::FindClassRecordByName(std::u16string_view name) const {
  for (const ClassRecord& c : classes_) {
    if (c.name.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i)
      same = FoldCase(c.name[i]) == FoldCase(name[i]);
    if (same) return &c;
  }
  return nullptr;
}

// The pointer is borrowed: no reference is added for the caller, who must not release it.
IUnknown* Host::FindClassByName(std::u16string_view name) const {
  const ClassRecord* record = FindClassRecordByName(name);
  return record != nullptr ? record->object : nullptr;
}

// The new message carries one reference, which belongs to the caller; SendFromOutside shows the
// matching Release.
HostMessage* Host::CreateMessage(DWORD id, DWORD flags, ULONGLONG target, IUnknown* attached,
                                 const BYTE* payload, DWORD size) {
  return new HostMessage(id, flags, target, attached, payload, size);
}

HRESULT Host::Deliver(IMessage* message, IMessageHandler* target) {
  if (message == nullptr || target == nullptr) return E_POINTER;
  DWORD id = 0, flags = 0;
  message->GetId(&id);
  message->GetFlags(&flags);
  const BYTE* data = nullptr;
  DWORD size = 0;
  std::vector<BYTE> payload;
  // The payload is copied before the handler runs, so the record shows the data as it was sent
  // even if the handler changes the message.
  if (SUCCEEDED(message->GetData(&data, &size)) && data != nullptr) payload.assign(data, data + size);
  // Tells the observer only about messages that start a chain. A message sent from within a
  // handler arrives with a depth of at least 1 and is not reported.
  if (deliveryDepth_ == 0 && topLevelObserver_) topLevelObserver_(message);
  ++deliveryDepth_;
  bool taken = false;
  // The depth must be restored when a handler throws. Otherwise it would stay above 0 and the
  // observer would not hear of any later message.
  try {
    taken = target->HandleMessage(message) != 0;
  } catch (...) {
    --deliveryDepth_;
    throw;
  }
  --deliveryDepth_;
  ComPtr<IUnknown> attached;
  IUnknown* object = nullptr;
  // Only S_OK counts as having an object; another success code leaves the pointer empty.
  if (message->GetAttachedObject(&object) == S_OK) attached = ComPtr<IUnknown>(object, false);
  // Recorded as shown by the host only if the target left the message alone and it carries the
  // very object made in the constructor. An equal property handle at another address does not
  // count.
  if (!taken && id == kAnalysisManagerMessage && attached &&
      attached.Get() == analysisManagerProperty_)
    analysisManagerShows_.push_back(payload);
  // Moves the payload away, so every other use of it has to come before this line. Since recording
  // follows handling, a nested message is listed first: if the handler of A sends B, the order is
  // B, A. A delivery that throws is not recorded.
  deliveries_.push_back({id, flags, taken, std::move(payload), std::move(attached)});
  if (!taken && id == kUnitsChangeMessage) ApplyUnitsChange(message, target);
  // The view area is null once the destructor has reset it, so messages sent while its views are
  // closing skip this step.
  if (!taken && viewArea_ && HostViewArea::IsViewMessage(id)) viewArea_->Handle(message, target);
  return taken ? S_OK : S_FALSE;
}

// Builds a message without target id or attached object, delivers it at once and drops it. The
// result is that of Deliver: S_OK if it was taken, S_FALSE if not.
HRESULT Host::SendFromOutside(IMessageHandler* target, DWORD id, DWORD flags, const BYTE* payload,
                              DWORD size) {
  HostMessage* message = CreateMessage(id, flags, 0, nullptr, payload, size);
  HRESULT hr = Deliver(message, target);
  message->Release();
  return hr;
}

// The queue holds a reference on both message and target until PumpMessages or the destructor lets
// go of them, so the caller may release its own straight away. If either is null, nothing is
// queued.
void Host::Post(IMessage* message, IMessageHandler* target) {
  if (message == nullptr || target == nullptr) return;
  message->AddRef();
  target->AddRef();
  queue_.emplace_back(message, target);
}

size_t Host::PumpMessages() {
  size_t delivered = 0;
  // Runs until the queue is empty, so messages that handlers post meanwhile are delivered and
  // counted in the same call. Messages that were not taken count too.
  while (!queue_.empty()) {
    // The entry is copied and removed before delivery, so a handler that pumps again does not
    // deliver the same message twice. The queue's references are released only after the handler
    // has returned.
    auto [message, target] = queue_.front();
    queue_.pop_front();
    Deliver(message, target);
    ++delivered;
    message->Release();
    target->Release();
  }
  return delivered;
}

// Returns a borrowed pointer to the first match in order of creation; the FindCommand of the menu
// service adds the reference for its caller.
HostCommand* Host::FindCommand(DWORD id) const {
  for (HostCommand* c : createdCommands_)
    if (c->HasId(id)) return c;
  return nullptr;
}

void Host::SetNumberedObject(DWORD number, IUnknown* object) {
  const auto it = numberedObjects_.find(number);
  // The new reference comes before the old one is released, so setting the object that is already
  // there cannot destroy it. A null object removes the number, and GetService goes on to the
  // providers again.
  if (object != nullptr) object->AddRef();
  if (it != numberedObjects_.end()) {
    it->second->Release();
    numberedObjects_.erase(it);
  }
  if (object != nullptr) numberedObjects_[number] = object;
}

void Host::SetPropertyObject(DWORD propertyId, ULONGLONG key, IUnknown* object) {
  // A property and key used for the first time get a null slot here, which is why the old object
  // is checked before its release. As above, the new object is counted first.
  auto& slot = propertyObjects_[{propertyId, key}];
  if (object != nullptr) object->AddRef();
  if (slot != nullptr) slot->Release();
  slot = object;
}

HRESULT Host::LoadAndRegisterModule(const std::u16string& path) {
  // RTLD_NOW resolves all functions during loading, so a module with an unresolved one fails here
  // and not at some later call. RTLD_LOCAL keeps its symbols from serving libraries loaded after
  // it.
  void* library = dlopen(Utf16ToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return E_FAIL;
  using RegisterFn = HRESULT (*)(IUnknown*);
  auto entry = reinterpret_cast<RegisterFn>(dlsym(library, "DllRegisterClassObjects"));
  if (entry == nullptr) return E_FAIL;
  // The module receives the framework object and registers its classes through it. The library is
  // left loaded, since the registered objects run its code.
  return entry(FrameworkClassObject());
}

}  // namespace Kiv

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid,
                                                                            REFIID iid,
                                                                            void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // Only the framework class is available through this export; the application services and the
  // test registry are found through the class table. The host is looked up on every call, so a
  // living test host answers in place of the process-wide one.
  if (clsid != CLSID_KivFrameWork) return CLASS_E_CLASSNOTAVAILABLE;
  return Kiv::Host::Instance().FrameworkClassObject()->QueryInterface(iid, out);
}
