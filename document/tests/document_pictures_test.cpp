// The document answers IModulePictures by handing the request to the installed picture maker;
// without one it has no picture (E_NOTIMPL).
#include "document/document_pictures.h"

#include <gtest/gtest.h>

#include "document/cardyx_document.h"
#include "document/tests/test_model_host.h"
#include "hostclient/document_class.h"
#include "hostclient/picture_interfaces.h"
#include "testsuite/test_host.h"

namespace {

struct Request {
  Cardyx::CardyxDocument* document = nullptr;
  std::u16string name, options;
  HWND parent = nullptr;
  LONG width = 0, height = 0;
  int calls = 0;
};
Request g_request;

HRESULT RecordingMaker(Cardyx::CardyxDocument& document, LPCWSTR name, HWND parent, LONG width,
                       LONG height, LPCWSTR options, IUnknown** picture) {
  ++g_request.calls;
  g_request.document = &document;
  g_request.name = name;
  g_request.options = options;
  g_request.parent = parent;
  g_request.width = width;
  g_request.height = height;
  *picture = nullptr;
  return S_FALSE;
}

TEST(DocumentPictures, TheDocumentHandsRequestsToTheInstalledMaker) {
  TestSuite::TestHost host;
  document_test::TestModelHost models;
  auto* classObject = RegisterCardyxDocumentClass<Cardyx::CardyxDocument>(nullptr);
  classObject->AddRef();
  ICustomDocument* created = nullptr;
  ASSERT_EQ(classObject->CreateDocument(nullptr, nullptr, 0, &created), S_OK);
  auto* document = static_cast<Cardyx::CardyxDocument*>(created);
  void* face = nullptr;
  ASSERT_EQ(document->QueryInterface(IID_IModulePictures, &face), S_OK);
  auto* pictures = static_cast<IModulePictures*>(face);
  const HWND parent = reinterpret_cast<HWND>(0x1234);

  IUnknown* picture = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(pictures->ShowPicture(u"pv-loops", parent, 10, 20, u"", &picture), E_NOTIMPL);
  EXPECT_EQ(picture, nullptr);

  Cardyx::SetPictureMaker(&RecordingMaker);
  EXPECT_EQ(pictures->ShowPicture(u"pv-loops", parent, 10, 20, u"volume=1", &picture), S_FALSE);
  EXPECT_EQ(g_request.calls, 1);
  EXPECT_EQ(g_request.document, document);
  EXPECT_EQ(g_request.name, u"pv-loops");
  EXPECT_EQ(g_request.options, u"volume=1");
  EXPECT_EQ(g_request.parent, parent);
  EXPECT_EQ(g_request.width, 10);
  EXPECT_EQ(g_request.height, 20);
  Cardyx::SetPictureMaker(nullptr);
  EXPECT_EQ(pictures->ShowPicture(u"pv-loops", parent, 10, 20, u"", &picture), E_NOTIMPL);
  EXPECT_EQ(g_request.calls, 1);

  pictures->Release();
  document->Release();
  classObject->Release();
}

}  // namespace
