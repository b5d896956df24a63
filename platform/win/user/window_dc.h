// window_dc.h — what the window DCs drew: the surface and the display list of a window's
// top-level window (see desktop.h for how window DCs are made).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/gdi/gdi.h"
#include "platform/win/user/winuser.h"

namespace sw {

// The colour (premultiplied ARGB) every pixel of a top-level window's surface starts with, and
// keeps where no drawing call reaches it: opaque white. The display list does not record it.
inline constexpr std::uint32_t kWindowSurfaceGround = 0xFFFFFFFF;
// The pixels of hwnd's top-level window (window rectangle size; a child's client area sits at
// its offset inside). Created kWindowSurfaceGround on first use; nullptr when hwnd is not a
// window.
gdi::SurfacePtr GetWindowSurface(HWND hwnd);
// Every drawing call made through a DC of hwnd's top-level window or its children, in order.
std::shared_ptr<std::vector<gdi::Op>> GetWindowDisplayList(HWND hwnd);
void ClearWindowDisplayList(HWND hwnd);
// Paints what is pending (sw::PumpUntilIdle) and copies hwnd's window rectangle, children
// included, out of its top-level surface. An empty surface when hwnd is not a window.
gdi::Surface RenderWindow(HWND hwnd);
// RenderWindow written as a PNG file; false when it cannot be written.
bool SaveWindowAsPng(HWND hwnd, const std::string& path);
// Drops every window surface (ResetDesktop does it).
void ForgetWindowSurfaces();

}  // namespace sw
