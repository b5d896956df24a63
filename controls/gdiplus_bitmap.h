// gdiplus_bitmap.h — resource images as GDI+ bitmaps: PNG (or any decodable) resources through a
// memory block that lives as long as the bitmap, SVG resources rendered at a requested size, and
// an independent 32bpp PARGB copy of a PNG resource of this library.
//
// GDI+ must have been started by the caller; these holders do not start it. User-interface thread
// only.
#pragma once
#include "platform/images/gdiplus.h"
#include "platform/win/user/winuser.h"

// Owns one GDI+ bitmap (null when nothing is loaded); the destructor deletes it.
class TGdiPlusBitmap {
 public:
  TGdiPlusBitmap() = default;
  virtual ~TGdiPlusBitmap();
  TGdiPlusBitmap(const TGdiPlusBitmap&) = delete;
  TGdiPlusBitmap& operator=(const TGdiPlusBitmap&) = delete;

  Gdiplus::Bitmap* Bitmap() const { return bitmap_; }
  // Hands the bitmap to the caller (the holder keeps nothing).
  Gdiplus::Bitmap* Detach();

 protected:
  void DeleteBitmap();
  Gdiplus::Bitmap* bitmap_ = nullptr;
};

// A bitmap decoded from a resource's bytes. The bytes are copied into a moveable global block that
// stays allocated and locked while the bitmap exists, because a GDI+ bitmap may decode lazily
// from the stream over that block; the destructor deletes the bitmap, then unlocks and frees it.
class TGdiPlusBitmapResource : public TGdiPlusBitmap {
 public:
  TGdiPlusBitmapResource() = default;
  ~TGdiPlusBitmapResource() override;

  // Discards an earlier result, then loads resource `name` (an id or a name) of `type` from
  // `module`. False, with no memory block kept, when the resource is missing, empty or cannot be
  // locked, the block cannot be made or the bytes do not decode.
  bool Load(LPCWSTR name, LPCWSTR type, HINSTANCE module);
  bool Load(UINT id, LPCWSTR type, HINSTANCE module) {
    return Load(MAKEINTRESOURCEW(id), type, module);
  }
  HGLOBAL MemoryBlock() const { return memory_; }

 private:
  void FreeMemory();
  HGLOBAL memory_ = nullptr;
};

// A bitmap rendered from an "SVG" resource at a given size. The rendered pixels are copied, so
// nothing has to outlive Load. The renderer's process-wide device context is created by the first
// load that succeeds in creating it and never released; a failed creation leaves it to the next
// load.
class TGdiPlusBitmapSVGResource : public TGdiPlusBitmap {
 public:
  // Discards an earlier result. False at once (the resource untouched) when a side is not
  // positive; false when the resource is missing or empty, the renderer has no device context,
  // or the document does not render.
  bool Load(LPCWSTR name, SIZE size, HINSTANCE module);
  bool Load(UINT id, SIZE size, HINSTANCE module) {
    return Load(MAKEINTRESOURCEW(id), size, module);
  }
};

// The "PNG" resource `id` of this library (the object it is linked into) drawn into a new 32bpp
// PARGB bitmap of the image's size, independent of the resource memory; the caller deletes it.
// Null when the resource is missing or does not decode.
Gdiplus::Bitmap* LoadPngResourceBitmap(UINT id);
