#include "controls/gdiplus_bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/com/hglobal.h"
#include "platform/com/mem_stream.h"
#include "platform/images/image_codecs.h"
#include "platform/win/kernel/module.h"
#include "platform/win/kernel/resources.h"

// ---- TGdiPlusBitmap -----------------------------------------------------------------------------

TGdiPlusBitmap::~TGdiPlusBitmap() { DeleteBitmap(); }

Gdiplus::Bitmap* TGdiPlusBitmap::Detach() {
  Gdiplus::Bitmap* b = bitmap_;
  bitmap_ = nullptr;
  return b;
}

void TGdiPlusBitmap::DeleteBitmap() {
  delete bitmap_;
  bitmap_ = nullptr;
}

// ---- TGdiPlusBitmapResource ---------------------------------------------------------------------

TGdiPlusBitmapResource::~TGdiPlusBitmapResource() {
  DeleteBitmap();
  FreeMemory();
}

void TGdiPlusBitmapResource::FreeMemory() {
  if (memory_ == nullptr) return;
  GlobalUnlock(memory_);
  GlobalFree(memory_);
  memory_ = nullptr;
}

bool TGdiPlusBitmapResource::Load(LPCWSTR name, LPCWSTR type, HINSTANCE module) {
  DeleteBitmap();
  FreeMemory();
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return false;
  const DWORD size = SizeofResource(module, found);
  if (size == 0) return false;
  const void* bytes = LockResource(LoadResource(module, found));
  if (bytes == nullptr) return false;

  memory_ = GlobalAlloc(GMEM_MOVEABLE, size);
  if (memory_ == nullptr) return false;
  void* copy = GlobalLock(memory_);
  if (copy != nullptr) {
    std::memcpy(copy, bytes, size);
    IStream* stream = nullptr;
    if (SUCCEEDED(CreateStreamOnHGlobal(memory_, FALSE, &stream)) && stream != nullptr) {
      bitmap_ = Gdiplus::Bitmap::FromStream(stream);
      stream->Release();
      if (bitmap_ != nullptr && bitmap_->GetLastStatus() == Gdiplus::Ok) return true;
    }
  }
  DeleteBitmap();
  FreeMemory();
  return false;
}

// ---- TGdiPlusBitmapSVGResource ------------------------------------------------------------------

namespace {

// The bytes of the module's "SVG" resource `name` in a memory stream of their own; E_FAIL when the
// resource is missing, empty or cannot be locked.
HRESULT OpenSvgResourceStream(LPCWSTR name, HINSTANCE module, IStream** stream) {
  *stream = nullptr;
  HRSRC found = FindResourceW(module, name, RT_SVG_NAME);
  if (found == nullptr) return E_FAIL;
  const DWORD size = SizeofResource(module, found);
  if (size == 0) return E_FAIL;
  const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
  if (bytes == nullptr) return E_FAIL;
  *stream = SHCreateMemStream(bytes, size);
  return *stream != nullptr ? S_OK : E_FAIL;
}

// The whole content of a stream from its start.
bool ReadAll(IStream* stream, std::vector<std::uint8_t>* out) {
  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return false;
  if (stat.cbSize.QuadPart > 64u * 1024u * 1024u) return false;
  out->resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
  LARGE_INTEGER zero{};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr))) return false;
  ULONG read = 0;
  if (FAILED(stream->Read(out->data(), static_cast<ULONG>(out->size()), &read))) return false;
  out->resize(read);
  return true;
}

// A new 32bpp PARGB bitmap of width x height holding the premultiplied rows at `rows` (`pitch`
// bytes apart); each row copies min(pitch, locked stride) bytes. Null on any GDI+ failure.
Gdiplus::Bitmap* CreateGdiplusBitmapFromPixels(const std::uint8_t* rows, int pitch, int width,
                                               int height) {
  auto* bitmap = new Gdiplus::Bitmap(width, height, Gdiplus::PixelFormat32bppPARGB);
  Gdiplus::Rect all(0, 0, width, height);
  Gdiplus::BitmapData data;
  if (bitmap->GetLastStatus() != Gdiplus::Ok ||
      bitmap->LockBits(&all, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppPARGB, &data) !=
          Gdiplus::Ok) {
    delete bitmap;
    return nullptr;
  }
  const int n = std::min(pitch, data.Stride);
  auto* target = static_cast<std::uint8_t*>(data.Scan0);
  for (int y = 0; y < height; ++y) {
    std::memcpy(target, rows, static_cast<std::size_t>(n));
    target += data.Stride;
    rows += pitch;
  }
  if (bitmap->UnlockBits(&data) != Gdiplus::Ok) {
    delete bitmap;
    return nullptr;
  }
  return bitmap;
}

}  // namespace

bool TGdiPlusBitmapSVGResource::Load(LPCWSTR name, SIZE size, HINSTANCE module) {
  DeleteBitmap();
  if (size.cx <= 0 || size.cy <= 0) return false;
  IStream* stream = nullptr;
  if (FAILED(OpenSvgResourceStream(name, module, &stream))) return false;
  std::vector<std::uint8_t> bytes;
  const bool read = ReadAll(stream, &bytes);
  stream->Release();
  if (!read) return false;
  // The renderer keeps its device context for the process (created here on first success).
  std::optional<gdi::Surface> rendered = img::RenderSvg(bytes, size.cx, size.cy);
  if (!rendered) return false;
  bitmap_ =
      CreateGdiplusBitmapFromPixels(reinterpret_cast<const std::uint8_t*>(rendered->pixels.data()),
                                    rendered->Stride(), rendered->width, rendered->height);
  if (bitmap_ != nullptr && bitmap_->GetLastStatus() == Gdiplus::Ok) return true;
  DeleteBitmap();
  return false;
}

// ---- LoadPngResourceBitmap ----------------------------------------------------------------------

Gdiplus::Bitmap* LoadPngResourceBitmap(UINT id) {
  auto holder = std::make_unique<TGdiPlusBitmapResource>();
  if (!holder->Load(id, RT_PNG_NAME, ThisModuleHandle())) return nullptr;
  Gdiplus::Bitmap* image = holder->Bitmap();
  const auto width = static_cast<INT>(image->GetWidth());
  const auto height = static_cast<INT>(image->GetHeight());
  auto* copy = new Gdiplus::Bitmap(width, height, Gdiplus::PixelFormat32bppPARGB);
  Gdiplus::Graphics graphics(copy);
  graphics.DrawImage(image, 0, 0, width, height);
  return copy;
}
