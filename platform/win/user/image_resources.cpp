// image_resources.cpp — a module's icons and bitmaps as window objects: LoadIconW, LoadBitmapW and
// LoadImageW over the module's RT_GROUP_ICON/RT_ICON and RT_BITMAP resources, decoded by the
// images library.
#include <cstring>
#include <map>
#include <tuple>

#include "platform/base/winerror.h"
#include "platform/images/image_codecs.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/kernel/last_error.h"
#include "platform/win/kernel/resources.h"
#include "platform/win/user/dialog.h"
#include "platform/win/user/winuser.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// One entry of an icon directory (group resource or .ico file).
struct IconEntry {
  int width = 0, height = 0, bits = 0;
  std::uint32_t size = 0;
  std::uint32_t where = 0;  // group: the RT_ICON id; file: the offset of the image
};

// Reads the directory header and `entry_size`-byte entries (14 for a group, 16 for a file).
// Empty when the bytes are not an icon directory or the count runs past them.
std::vector<IconEntry> ReadIconDirectory(const Bytes& b, size_t entry_size) {
  std::vector<IconEntry> out;
  if (b.size() < 6 || U16(&b[0]) != 0 || U16(&b[2]) != 1) return out;
  size_t count = U16(&b[4]);
  if (count > (b.size() - 6) / entry_size) return out;
  for (size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = &b[6 + i * entry_size];
    IconEntry ie;
    ie.width = e[0] ? e[0] : 256;
    ie.height = e[1] ? e[1] : 256;
    ie.bits = U16(e + 6);
    ie.size = U32(e + 8);
    ie.where = entry_size == 14 ? U16(e + 12) : U32(e + 12);
    out.push_back(ie);
  }
  return out;
}

// The entry closest in size to cx x cy; among equals the one with more colour bits.
const IconEntry* BestEntry(const std::vector<IconEntry>& entries, int cx, int cy) {
  const IconEntry* best = nullptr;
  auto key = [&](const IconEntry& e) {
    return std::make_tuple(std::abs(e.width - cx) + std::abs(e.height - cy), -e.bits);
  };
  for (const IconEntry& e : entries)
    if (!best || key(e) < key(*best)) best = &e;
  return best;
}

// An icon image: PNG bytes, or a DIB whose height counts the colour rows and the AND-mask rows.
// Mask bits of 1 make a pixel transparent unless the colour rows carry their own alpha.
std::optional<gdi::Surface> DecodeIconImage(const std::uint8_t* p, size_t n) {
  static const std::uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
  if (n >= 4 && std::memcmp(p, kPng, 4) == 0) return img::DecodePng({p, n});
  if (n < 40 || U32(p) < 40 || U32(p) > n) return std::nullopt;
  Bytes dib(p, p + n);
  auto height2 = static_cast<std::int32_t>(U32(&dib[8]));
  auto width = static_cast<std::int32_t>(U32(&dib[4]));
  if (height2 <= 0 || height2 % 2 != 0 || width <= 0 || width > img::kMaxImageSide)
    return std::nullopt;
  std::int32_t h = height2 / 2;
  std::memcpy(&dib[8], &h, 4);
  auto colour = img::DecodeBmp(dib);
  if (!colour) return std::nullopt;
  bool has_alpha = false;
  for (std::uint32_t px : colour->pixels) has_alpha |= (px >> 24) != 0xFF;
  if (has_alpha) return colour;
  std::uint32_t header = U32(p);
  int bits = U16(p + 14);
  std::uint32_t compression = U32(p + 16);
  std::uint64_t used = U32(p + 32);
  std::uint64_t palette = bits <= 8 ? (used ? used : (std::uint64_t{1} << bits)) * 4 : 0;
  if (compression == 3) palette += 12;  // BI_BITFIELDS masks
  std::uint64_t colour_stride = ((std::uint64_t(width) * bits + 31) / 32) * 4;
  std::uint64_t mask_at = header + palette + colour_stride * h;
  std::uint64_t mask_stride = ((std::uint64_t(width) + 31) / 32) * 4;
  if (mask_at + mask_stride * h > n) return colour;  // no mask: opaque
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = p + mask_at + mask_stride * (h - 1 - y);  // bottom-up rows
    for (int x = 0; x < width; ++x)
      if (row[x / 8] & (0x80 >> (x % 8))) colour->At(x, y) = 0;
  }
  return colour;
}

// Resamples to w x h: averages (premultiplied) the source pixels whose centres fall inside each
// target pixel, or the nearest one when none does (enlarging).
gdi::Surface Resample(const gdi::Surface& s, int w, int h) {
  if (s.width == w && s.height == h) return s;
  gdi::Surface out(w, h, 0);
  for (int y = 0; y < h; ++y) {
    int y0 = static_cast<int>((static_cast<long long>(y) * s.height + h - 1) / h);
    int y1 = static_cast<int>((static_cast<long long>(y + 1) * s.height + h - 1) / h);
    if (y1 <= y0) y1 = (y0 = std::min(s.height - 1, y * s.height / h)) + 1;
    for (int x = 0; x < w; ++x) {
      int x0 = static_cast<int>((static_cast<long long>(x) * s.width + w - 1) / w);
      int x1 = static_cast<int>((static_cast<long long>(x + 1) * s.width + w - 1) / w);
      if (x1 <= x0) x1 = (x0 = std::min(s.width - 1, x * s.width / w)) + 1;
      std::uint64_t sum[4] = {0, 0, 0, 0};
      int count = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx, ++count)
          for (int c = 0; c < 4; ++c) sum[c] += (s.At(sx, sy) >> (8 * c)) & 0xFF;
      std::uint32_t px = 0;
      for (int c = 0; c < 4; ++c)
        px |= static_cast<std::uint32_t>((sum[c] + count / 2) / count) << (8 * c);
      out.At(x, y) = px;
    }
  }
  return out;
}

// The icon image of `name` in `instance` closest to cx x cy.
std::optional<gdi::Surface> LoadIconImage(HINSTANCE instance, LPCWSTR name, int cx, int cy) {
  if (auto group = sw::LoadResourceBytes(instance, RT_GROUP_ICON, name)) {
    auto entries = ReadIconDirectory(*group, 14);
    if (const IconEntry* e = BestEntry(entries, cx, cy)) {
      auto image =
          sw::LoadResourceBytes(instance, RT_ICON, MAKEINTRESOURCEW(static_cast<WORD>(e->where)));
      if (image) return DecodeIconImage(image->data(), image->size());
    }
    return std::nullopt;
  }
  // A single RT_ICON holding a whole .ico file or a PNG.
  auto raw = sw::LoadResourceBytes(instance, RT_ICON, name);
  if (!raw) return std::nullopt;
  auto entries = ReadIconDirectory(*raw, 16);
  if (entries.empty()) return DecodeIconImage(raw->data(), raw->size());
  const IconEntry* e = BestEntry(entries, cx, cy);
  if (e->where > raw->size() || e->size > raw->size() - e->where) return std::nullopt;
  return DecodeIconImage(raw->data() + e->where, e->size);
}

HICON CreateModuleIcon(HINSTANCE instance, LPCWSTR name, int cx, int cy) {
  auto image = LoadIconImage(instance, name, cx, cy);
  if (!image || image->width <= 0 || image->height <= 0) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return gdi::CreateIconFromSurface(Resample(*image, cx, cy));
}

std::uintptr_t NameKey(LPCWSTR name, std::u16string* text) {
  if (IS_INTRESOURCE(name)) return reinterpret_cast<std::uintptr_t>(name);
  *text = name;
  return 0;
}

}  // namespace

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  if (!instance) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    // System icons are shared: one handle per id for the life of the process.
    static std::map<std::uintptr_t, HICON> shared;
    auto id = reinterpret_cast<std::uintptr_t>(name);
    auto it = shared.find(id);
    if (it != shared.end()) return it->second;
    HICON icon = gdi::CreateSystemIcon(static_cast<int>(id), cx);
    if (icon) shared[id] = icon;
    return icon;
  }
  return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, cx, cy, LR_SHARED));
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  if (!instance) return nullptr;
  auto bytes = sw::LoadResourceBytes(instance, RT_BITMAP, name);
  auto image = bytes ? img::DecodeImage(*bytes) : std::nullopt;
  if (!image) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return gdi::CreateBitmapFromSurface(*image);
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (flags & LR_LOADFROMFILE) return nullptr;
  switch (type) {
    case IMAGE_BITMAP: {
      HBITMAP bmp = LoadBitmapW(instance, name);
      if (!bmp || cx <= 0 || cy <= 0) return bmp;
      auto surface = gdi::GetBitmapSurface(bmp);
      HBITMAP sized = gdi::CreateBitmapFromSurface(Resample(*surface, cx, cy));
      DeleteObject(bmp);
      return sized;
    }
    case IMAGE_ICON: {
      if (cx <= 0) cx = GetSystemMetrics(SM_CXICON);
      if (cy <= 0) cy = GetSystemMetrics(SM_CYICON);
      if (!instance) {
        HICON system = LoadIconW(nullptr, name);
        return (flags & LR_SHARED) || !system ? system : CopyIcon(system);
      }
      if (!(flags & LR_SHARED)) return CreateModuleIcon(instance, name, cx, cy);
      // Shared icons live as long as the process, one per module, name and size. The
      // resource's address is part of the key, so a module whose resources were replaced
      // gets its new icon.
      auto bytes_at = [&](LPCWSTR t) -> const void* {
        HRSRC r = FindResourceW(instance, name, t);
        return r ? LockResource(LoadResource(instance, r)) : nullptr;
      };
      const void* at = bytes_at(RT_GROUP_ICON);
      if (!at) at = bytes_at(RT_ICON);
      std::u16string text;
      auto key = std::make_tuple(instance, NameKey(name, &text), text, cx, cy, at);
      static std::map<decltype(key), HICON> shared;
      auto it = shared.find(key);
      if (it != shared.end()) return it->second;
      HICON icon = CreateModuleIcon(instance, name, cx, cy);
      if (icon) shared[key] = icon;
      return icon;
    }
    case IMAGE_CURSOR:
      return instance ? nullptr : LoadCursorW(nullptr, name);
  }
  return nullptr;
}
