// startup_lists.h — the four lists in which the module's static class objects announce themselves.
//
// Each list is an intrusive singly linked list whose head is a module-wide pointer, null before
// static initialisation (constant-initialised, so it is null before any initialiser runs). A static
// class object pushes its node at the head from its constructor, so a walk from the head meets the
// nodes in the reverse of their construction order. Nodes are never removed; the lists live until
// unload. Lists are filled by static initialisers only and read afterwards, so they take no lock.
#pragma once
#include <memory>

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
class ModelBaseNoTpl;
class StepDlgBase;

// One static class object per setting model (19 of them): destroy, create the model for a
// document, give the model id (1 to 19).
class ModelClassObjBase {
 public:
  virtual ~ModelClassObjBase() = default;
  virtual std::shared_ptr<ModelBaseNoTpl> CreateModel(CardyxDocument& document) = 0;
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

// One static class object per workflow step page (13 of them): destroy, create the step page
// (the caller owns it), give the step id (1 to 13).
class StepDlgClassObjBase {
 public:
  virtual ~StepDlgClassObjBase() = default;
  virtual StepDlgBase* CreateStepPage(HWND parent, CardyxDocument* document) = 0;
  virtual int StepId() const = 0;
  StepDlgClassObjBase* NextClassObject() const { return next_; }

 protected:
  StepDlgClassObjBase() = default;

 private:
  friend void PushStepClassObject(StepDlgClassObjBase* node);
  StepDlgClassObjBase* next_ = nullptr;
};
void PushStepClassObject(StepDlgClassObjBase* node);
StepDlgClassObjBase* StepClassObjectList();
}  // namespace Cardyx

// ---- Registration steps of later layers
// -----------------------------------------------------------

// DllRegisterClassObjects registers, in this order: the calculation classes (list above), then
// the document class, the view classes, the event-draw classes, the scriptable commands (list
// above), then the built-in tests. The document, view, event-draw and test classes live in
// libraries above this one; each announces a registration function for its place in that order
// (ClassRegistrationStep) from a static initialiser, and registration calls them place by place,
// in push order within a place.
enum class ClassRegistrationStep : int {
  kDocumentClass = 3,
  kViewClasses = 4,
  kEventDrawClasses = 5,
  kUnitTests = 7,
};
struct ClassRegistrationHook {
  ClassRegistrationStep step;
  // Registers the step's classes with the root service provider (null when it could not be
  // obtained); unit-test hooks use GetUnitTestRegistry themselves.
  void (*registerClasses)(IKivServiceProvider* provider);
  ClassRegistrationHook* next = nullptr;
};
void PushClassRegistrationHook(ClassRegistrationHook* hook);
ClassRegistrationHook* ClassRegistrationHookList();
