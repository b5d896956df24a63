// startup_lists.h — the lists of the module's class objects, and the registration table.
//
// Each list is an intrusive singly linked list whose head is a module-wide pointer (constant-
// initialised, so null before anything runs). A push puts the node at the head, so a walk from the
// head meets the nodes in the reverse of their push order. The module's start-up
// (module/module_init.cpp) is the one place that pushes, once, at load, before anything reads the
// lists; it pushes each list's entries last to first, so that a walk meets them in registration
// order. Nodes are never removed; the lists live until unload and take no lock.
#pragma once
#include <memory>
#include <span>

#include "hostclient/kiv_interfaces.h"

// ---- Calculation class objects ------------------------------------------------------------------

// The list part of a calculation class object (the host's class-object base). Its first operation
// returns the class object's primary interface, which DllRegisterClassObjects registers.
class KivClassObjectListNode {
 public:
  virtual IUnknown* PrimaryInterface() = 0;
  KivClassObjectListNode* NextClassObject() const { return next_; }

 protected:
  KivClassObjectListNode() = default;
  ~KivClassObjectListNode() = default;

 private:
  friend void PushCalculationClassObject(KivClassObjectListNode* node);
  KivClassObjectListNode* next_ = nullptr;
};
void PushCalculationClassObject(KivClassObjectListNode* node);
KivClassObjectListNode* CalculationClassObjectList();

// ---- Scriptable command class objects ----------------------------------------------------------

struct IMsgIdMessageClassObject;

namespace Qor {
// The list part of a scriptable command's class object. Its first operation returns the command's
// IMsgIdMessageClassObject (null when the node belongs to no object).
class LinkedClassObject {
 public:
  virtual IMsgIdMessageClassObject* MessageClassObject() = 0;
  LinkedClassObject* NextClassObject() const { return next_; }

 protected:
  LinkedClassObject() = default;
  ~LinkedClassObject() = default;

 private:
  friend void PushCommandClassObject(LinkedClassObject* node);
  LinkedClassObject* next_ = nullptr;
};
void PushCommandClassObject(LinkedClassObject* node);
}  // namespace Qor
Qor::LinkedClassObject* CommandClassObjectList();

// ---- Setting-model and step-page class objects
// ----------------------------------------------------

namespace Cardyx {
class CardyxDocument;
class ModelHost;
class ModelBaseNoTpl;

// One static class object per setting model (19 of them): destroy, create the model for its
// document (the document's ModelHost face, document/model_host.h), give the model id (1 to 19).
class ModelClassObjBase {
 public:
  virtual ~ModelClassObjBase() = default;
  virtual std::shared_ptr<ModelBaseNoTpl> CreateModel(ModelHost& host) = 0;
  virtual int ModelId() const = 0;
  ModelClassObjBase* NextClassObject() const { return next_; }

 protected:
  ModelClassObjBase() = default;

 private:
  friend void PushModelClassObject(ModelClassObjBase* node);
  ModelClassObjBase* next_ = nullptr;
};
void PushModelClassObject(ModelClassObjBase* node);
ModelClassObjBase* ModelClassObjectList();
// The node whose model id is `modelId`, or null.
ModelClassObjBase* FindModelClassObject(int modelId);

// One static class object per workflow step page (13 of them): destroy; create the step page for
// the document as a modeless child dialog of `parent` (the page's window owns the page object,
// which deletes itself after its window's last message) and answer its window, or null when no
// page could be made; give the step id (1 to 13). User-interface thread only.
class StepDlgClassObjBase {
 public:
  virtual ~StepDlgClassObjBase() = default;
  virtual HWND Create(HWND parent, CardyxDocument* document) = 0;
  virtual int GetStepId() const = 0;
  StepDlgClassObjBase* NextClassObject() const { return next_; }

 protected:
  StepDlgClassObjBase() = default;

 private:
  friend void PushStepClassObject(StepDlgClassObjBase* node);
  StepDlgClassObjBase* next_ = nullptr;
};
void PushStepClassObject(StepDlgClassObjBase* node);
StepDlgClassObjBase* StepClassObjectList();
// The first node of the list whose step id is `stepId`, or null.
StepDlgClassObjBase* FindStepClassObject(int stepId);
}  // namespace Cardyx

// ---- Built-in test classes ----------------------------------------------------------------------

// One built-in test class of the module: makes a new test object, reference count 0, which
// DllRegisterClassObjects hands to the host's unit-test registry.
class UnitTestClassObjBase {
 public:
  virtual IUnitTest* CreateTest() = 0;
  UnitTestClassObjBase* NextClassObject() const { return next_; }

 protected:
  UnitTestClassObjBase() = default;
  ~UnitTestClassObjBase() = default;

 private:
  friend void PushUnitTestClassObject(UnitTestClassObjBase* node);
  UnitTestClassObjBase* next_ = nullptr;
};
void PushUnitTestClassObject(UnitTestClassObjBase* node);
UnitTestClassObjBase* UnitTestClassObjectList();

// ---- Registration functions of the folders above this one ---------------------------------------

// Registers a folder's classes with the root service provider (null when it could not be
// obtained: the function then registers nothing).
using ClassRegistrationFn = void (*)(IKivServiceProvider* provider);

// The classes registered between the calculation classes and the commands, by step, each step's
// functions called in order. The module's start-up names them (ModuleInit::ModuleRegistrations).
struct ModuleRegistrationTable {
  std::span<const ClassRegistrationFn> documentClasses;   // the document class
  std::span<const ClassRegistrationFn> viewClasses;       // the nine view classes
  std::span<const ClassRegistrationFn> eventDrawClasses;  // the two event-draw classes
};
