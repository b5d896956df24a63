#include "hostclient/startup_lists.h"

namespace {
constinit KivClassObjectListNode* g_calculationHead = nullptr;
constinit Qor::LinkedClassObject* g_commandHead = nullptr;
constinit Cardyx::ModelClassObjBase* g_modelHead = nullptr;
constinit Cardyx::StepDlgClassObjBase* g_stepHead = nullptr;
constinit UnitTestClassObjBase* g_unitTestHead = nullptr;
}  // namespace

void PushCalculationClassObject(KivClassObjectListNode* node) {
  node->next_ = g_calculationHead;
  g_calculationHead = node;
}
KivClassObjectListNode* CalculationClassObjectList() { return g_calculationHead; }

void Qor::PushCommandClassObject(LinkedClassObject* node) {
  node->next_ = g_commandHead;
  g_commandHead = node;
}
Qor::LinkedClassObject* CommandClassObjectList() { return g_commandHead; }

void Cardyx::PushModelClassObject(ModelClassObjBase* node) {
  node->next_ = g_modelHead;
  g_modelHead = node;
}
Cardyx::ModelClassObjBase* Cardyx::ModelClassObjectList() { return g_modelHead; }
Cardyx::ModelClassObjBase* Cardyx::FindModelClassObject(int modelId) {
  for (ModelClassObjBase* node = g_modelHead; node != nullptr; node = node->NextClassObject())
    if (node->ModelId() == modelId) return node;
  return nullptr;
}

void Cardyx::PushStepClassObject(StepDlgClassObjBase* node) {
  node->next_ = g_stepHead;
  g_stepHead = node;
}
Cardyx::StepDlgClassObjBase* Cardyx::StepClassObjectList() { return g_stepHead; }

Cardyx::StepDlgClassObjBase* Cardyx::FindStepClassObject(int stepId) {
  for (StepDlgClassObjBase* node = g_stepHead; node != nullptr; node = node->NextClassObject())
    if (node->GetStepId() == stepId) return node;
  return nullptr;
}

void PushUnitTestClassObject(UnitTestClassObjBase* node) {
  node->next_ = g_unitTestHead;
  g_unitTestHead = node;
}
UnitTestClassObjBase* UnitTestClassObjectList() { return g_unitTestHead; }
