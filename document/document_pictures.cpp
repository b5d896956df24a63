/*
 * Forwards a picture request unchanged to the installed maker and returns its result as it comes.
 */
#include "document/document_pictures.h"

#include <atomic>

namespace Cardyx {

namespace {
std::atomic<PictureMaker> g_maker{nullptr};
}  // namespace

void SetPictureMaker(PictureMaker maker) { g_maker.store(maker); }

HRESULT MakeDocumentPicture(CardyxDocument& document, LPCWSTR name, HWND parent, LONG width,
                            LONG height, LPCWSTR options, IUnknown** picture) {
  // One load serves both the test and the call, so a concurrent reset cannot cause a null call.
  const PictureMaker maker = g_maker.load();
  if (maker == nullptr) {
    // Cleared so that the caller is not left with a stale pointer to release.
    if (picture != nullptr) *picture = nullptr;
    return E_NOTIMPL;
  }
  return maker(document, name, parent, width, height, options, picture);
}

}  // namespace Cardyx
