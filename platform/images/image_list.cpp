// image_list.cpp — image lists over premultiplied ARGB images.
#include "platform/images/image_list.h"

#include <mutex>
#include <unordered_set>
#include <vector>

namespace {

// Keeps lists of equally sized premultiplied images behind opaque handles. A handle is the address
// of an ImageList, and the calls that take one pass it through Find, which looks it up in a
// shared, mutex-guarded set of live lists before it is dereferenced. Bitmaps enter through
// AddStrip, icons by being drawn into a surface, and ImageList_Draw blends one image onto a DC.
struct ImageList {
  int cx = 0, cy = 0;
  UINT flags = 0;
  COLORREF bk = CLR_NONE;
  std::vector<gdi::Surface> images;
};

struct Lists {
  std::mutex mutex;
  std::unordered_set<ImageList*> live;
};
Lists& AllLists() {
  static Lists* l = new Lists;
  return *l;
}

ImageList* Find(HIMAGELIST h) {
  Lists& l = AllLists();
  std::lock_guard lock(l.mutex);
  auto* p = reinterpret_cast<ImageList*>(h);
  // Only the pointer's value is compared, so a null or foreign handle is rejected without being
  // read.
  return l.live.count(p) ? p : nullptr;
}

// Splits a strip into cx-wide images; `transparent(x, y)` marks pixels to clear.
template <typename F>
int AddStrip(ImageList* list, const gdi::Surface& strip, F transparent) {
  if (strip.width < list->cx || strip.height < list->cy) return -1;
  const int first = static_cast<int>(list->images.size());
  // Leftover columns are dropped: a strip 40 wide with cx = 16 gives images at n = 0 and 16, and
  // the last 8 columns are ignored. Rows below cy are ignored too.
  for (int n = 0; n + list->cx <= strip.width; n += list->cx) {
    gdi::Surface img(list->cx, list->cy, 0u);
    for (int y = 0; y < list->cy; ++y) {
      for (int x = 0; x < list->cx; ++x) {
        img.At(x, y) = transparent(n + x, y) ? 0u : strip.At(n + x, y);
      }
    }
    list->images.push_back(std::move(img));
  }
  return first;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  (void)initial;
  (void)grow;
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
  auto* l = new ImageList;
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  Lists& all = AllLists();
  std::lock_guard lock(all.mutex);
  all.live.insert(l);
  return reinterpret_cast<HIMAGELIST>(l);
}

BOOL ImageList_Destroy(HIMAGELIST h) {
  ImageList* l = Find(h);
  if (!l) return FALSE;
  {
    Lists& all = AllLists();
    std::lock_guard lock(all.mutex);
    all.live.erase(l);
  }
  delete l;
  return TRUE;
}

int ImageList_Add(HIMAGELIST h, HBITMAP image, HBITMAP mask) {
  ImageList* l = Find(h);
  gdi::SurfacePtr img = gdi::GetBitmapSurface(image);
  if (!l || !img) return -1;
  // Without ILC_MASK the mask is ignored and the pixels are stored with their own alpha.
  gdi::SurfacePtr m = (l->flags & ILC_MASK) ? gdi::GetBitmapSurface(mask) : nullptr;
  return AddStrip(l, *img, [&](int x, int y) {
    // Pixels outside a mask smaller than the image count as unmasked and are kept.
    return m && x < m->width && y < m->height && (m->At(x, y) & 0xFFFFFF) != 0;
  });
}

int ImageList_AddMasked(HIMAGELIST h, HBITMAP image, COLORREF mask) {
  ImageList* l = Find(h);
  gdi::SurfacePtr img = gdi::GetBitmapSurface(image);
  if (!l || !img) return -1;
  const std::uint32_t key = gdi::OpaqueFromColorref(mask) & 0xFFFFFF;
  return AddStrip(l, *img, [&](int x, int y) {
    // Only fully opaque pixels can match the key; a translucent one holds premultiplied channels,
    // which are not its real colour.
    return (l->flags & ILC_MASK) && (img->At(x, y) & 0xFFFFFF) == key &&
           (img->At(x, y) >> 24) == 0xFF;
  });
}

int ImageList_ReplaceIcon(HIMAGELIST h, int index, HICON icon) {
  ImageList* l = Find(h);
  if (!l || index < -1 || index >= static_cast<int>(l->images.size())) return -1;
  // Draw the icon into a transparent image of the list's size.
  gdi::Surface s(l->cx, l->cy, 0u);
  // Shared with the DC, so the pixels are still there to copy after DeleteDC.
  auto surface = std::make_shared<gdi::Surface>(s);
  HDC dc =
      gdi::CreateSurfaceDC(surface, POINT{0, 0}, RECT{0, 0, l->cx, l->cy}, gdi::DcKind::kMemory);
  const BOOL ok = DrawIconEx(dc, 0, 0, icon, l->cx, l->cy, 0, nullptr, DI_NORMAL);
  DeleteDC(dc);
  // The list is changed only after drawing succeeds, so a failure leaves its images as they were.
  if (!ok) return -1;
  if (index == -1) {
    l->images.push_back(*surface);
    return static_cast<int>(l->images.size()) - 1;
  }
  l->images[index] = *surface;
  return index;
}

COLORREF ImageList_SetBkColor(HIMAGELIST h, COLORREF color) {
  ImageList* l = Find(h);
  // CLR_NONE is also the initial colour, so this result does not tell a bad handle from a list
  // with no background.
  if (!l) return CLR_NONE;
  const COLORREF old = l->bk;
  l->bk = color;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST h) {
  ImageList* l = Find(h);
  return l ? l->bk : CLR_NONE;
}

int ImageList_GetImageCount(HIMAGELIST h) {
  ImageList* l = Find(h);
  return l ? static_cast<int>(l->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST h, int* cx, int* cy) {
  ImageList* l = Find(h);
  if (!l || !cx || !cy) return FALSE;
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST h, int index, HDC hdc, int x, int y, UINT style) {
  ImageList* l = Find(h);
  if (!l || index < 0 || index >= static_cast<int>(l->images.size()) || !gdi::IsValidDc(hdc)) {
    return FALSE;
  }
  // CLR_DEFAULT is treated like CLR_NONE here: nothing is filled behind the image.
  if (!(style & ILD_TRANSPARENT) && l->bk != CLR_NONE && l->bk != CLR_DEFAULT) {
    HBRUSH b = CreateSolidBrush(l->bk);
    RECT r{x, y, x + l->cx, y + l->cy};
    FillRect(hdc, &r, b);
    DeleteObject(b);
  }
  HBITMAP bmp = gdi::CreateBitmapFromSurface(l->images[index]);
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, bmp);
  // Constant alpha 255 with AC_SRC_ALPHA leaves the blending to each pixel's own alpha, and
  // expects the premultiplied form the list stores.
  const BOOL ok = AlphaBlend(hdc, x, y, l->cx, l->cy, mem, 0, 0, l->cx, l->cy,
                             BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  // The bitmap must be deselected before it is deleted, as GDI does not delete one still selected
  // into a DC.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
  return ok;
}
