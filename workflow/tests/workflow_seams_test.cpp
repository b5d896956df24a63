// The workflow's step rules as the document's command gate: a document opened by the stand-in
// host allows a command only in the steps that use it while the workflow is on, and every
// command with the workflow off.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/cardyx_document.h"
#include "document/command_states.h"
#include "document/setting_ids.h"
#include "document/step_models.h"
#include "document/workflow_setup.h"
#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "hostclient/document_class.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/startup_lists.h"
#include "testsuite/test_host.h"
#include "workflow/workflow_seams.h"

namespace {

using Cardyx::CardyxDocument;

class WorkflowSeamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The models the gate reads, as the module's registration lists them.
    for (Cardyx::ModelClassObjBase* model :
         {&Cardyx::WorkflowSetupModelClass(), &Cardyx::WorkflowViewModelClass(),
          &Cardyx::AnalysisStepModelClass()})
      if (Cardyx::FindModelClassObject(model->ModelId()) == nullptr)
        Cardyx::PushModelClassObject(model);
    classObject_ = RegisterCardyxDocumentClass<CardyxDocument>(nullptr);
    classObject_->AddRef();
    auto doc = std::make_unique<HostDoc::DataDocument>(0.001);
    doc->AddChannel(u"Pressure", u"mmHg");
    const int block = doc->AddRecord();
    doc->SetSamples(block, 0, std::vector<float>(10, 1.0f));
    data_ = new Kiv::HostDataDocument(std::move(doc));  // one reference, the test's
    ICustomDocument* made = nullptr;
    ASSERT_EQ(Kiv::OpenModuleDocument(classObject_, data_, &made), S_OK);
    doc_ = static_cast<CardyxDocument*>(made);
  }
  void TearDown() override {
    if (doc_ != nullptr) Kiv::CloseModuleDocument(data_, doc_);
    data_->Release();
    classObject_->Release();
    Cardyx::SetCommandGate(nullptr);
  }
  void SetWorkflow(bool on, int kind, int step) {
    *doc_->GetModel(Cardyx::kModelSetup)->GetBoolSetting(Cardyx::kSettingGuidedWorkflow) = on;
    *doc_->GetModel(Cardyx::kModelSetup)->GetIntSetting(Cardyx::kSettingWorkflowKind) = kind;
    *doc_->GetModel(Cardyx::kModelWorkflowView)->GetIntSetting(Cardyx::kSettingWorkflowStep) =
        step;
  }
  bool Allowed(WORD command) {
    return Cardyx::IsCommandAllowedInStep(*doc_, static_cast<std::int32_t>(GetCardyxId(command)));
  }

  TestSuite::TestHost host_;
  KivDocumentClass<CardyxDocument>* classObject_ = nullptr;
  Kiv::HostDataDocument* data_ = nullptr;
  CardyxDocument* doc_ = nullptr;
};

TEST_F(WorkflowSeamsTest, TheDocumentsGateFollowsTheStepOnceTheWorkflowFillsIt) {
  SetWorkflow(true, 2, 1);  // the set-up step: no analysis, no saline view
  EXPECT_TRUE(Allowed(21)) << "without the workflow's rules every command is allowed";
  Cardyx::InstallWorkflowSeams();
  EXPECT_FALSE(Allowed(21));  // Analyze
  EXPECT_FALSE(Allowed(27));  // saline view
  EXPECT_TRUE(Allowed(15));   // Loop View: any step
  SetWorkflow(true, 2, 6);    // the saline step
  EXPECT_TRUE(Allowed(21));
  EXPECT_TRUE(Allowed(27));
  EXPECT_FALSE(Allowed(28));  // cuvette view
  SetWorkflow(false, 2, 6);
  EXPECT_TRUE(Allowed(28));
}

}  // namespace
