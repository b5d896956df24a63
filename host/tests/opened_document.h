// opened_document.h — the module's document opened on a data document as the host opens it, for
// tests of the pictures it answers.
#pragma once
#include <gtest/gtest.h>

#include "host/host_documents.h"
#include "hostclient/kiv_interfaces.h"
#include "hostclient/picture_interfaces.h"
#include "platform/com/com_object.h"

namespace cardyx_test {

// The module's document opened on a data document as the host opens it, with its pictures.
class OpenedDocument {
 public:
  explicit OpenedDocument(ITrellDataDocument* data) {
    ICustomDocClass* documentClass =
        Kiv::DocumentClassRegistry::Instance().FindByName(u"Cardyx Document");
    EXPECT_NE(documentClass, nullptr);
    if (documentClass == nullptr) return;
    EXPECT_EQ(documentClass->CreateDocument(nullptr, data, 0, &document_), S_OK);
    void* face = nullptr;
    if (SUCCEEDED(document_->QueryInterface(IID_ICustomDocument2, &face))) {
      static_cast<ICustomDocument2*>(face)->RegisterInternalChannels();
      static_cast<ICustomDocument2*>(face)->Release();
    }
    face = nullptr;
    EXPECT_EQ(document_->QueryInterface(IID_IModulePictures, &face), S_OK);
    pictures_ = ComPtr<IModulePictures>(static_cast<IModulePictures*>(face), false);
  }
  ~OpenedDocument() {
    pictures_ = nullptr;
    if (document_ != nullptr) {
      document_->DetachFromHost();
      document_->Release();
    }
  }
  OpenedDocument(const OpenedDocument&) = delete;
  OpenedDocument& operator=(const OpenedDocument&) = delete;
  IModulePictures* Pictures() const { return pictures_.Get(); }

 private:
  ICustomDocument* document_ = nullptr;
  ComPtr<IModulePictures> pictures_;
};

}  // namespace cardyx_test
