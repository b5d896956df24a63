// picture_job.cpp — the options, the frame and the encodings of the picture jobs.
#include "host/cli/picture_job.h"

#include "host/message_text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <system_error>

#include "platform/win/gdi/gdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"

namespace Vireonix {

namespace {

constexpr const char16_t* kFrameClassName = u"VireonixPictureFrame";

}  // namespace

std::string HexCode(long code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

void ThrowModuleFailure(const std::string& what, long code) {
  if (code == E_OUTOFMEMORY) throw std::bad_alloc();
  throw JobError(what + " (" + HexCode(code) + ")");
}

void ParsePictureSize(const std::string& value, int& width, int& height) {
  const std::size_t x = value.find('x');
  auto side = [&](std::string_view text, int& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && ptr == end && out >= kPictureSideMinimum &&
           out <= kPictureSideMaximum;
  };
  const std::string_view text(value);
  if (x == std::string::npos || !side(text.substr(0, x), width) ||
      !side(text.substr(x + 1), height)) {
    throw UsageError("--size takes WxH with sides from " + std::to_string(kPictureSideMinimum) +
                     " to " + std::to_string(kPictureSideMaximum) + " pixels, not " +
                     QuotedOption(value));
  }
}

PictureFrame::PictureFrame(int width, int height) {
  WNDCLASSEXW existing{};
  if (!GetClassInfoExW(nullptr, kFrameClassName, &existing)) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kFrameClassName;
    RegisterClassW(&wc);
  }
  window_ = CreateWindowExW(0, kFrameClassName, u"vireonix picture",
                            WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height, nullptr,
                            nullptr, nullptr, nullptr);
  if (window_ == nullptr) throw JobError("cannot make the picture's window");
}

PictureFrame::~PictureFrame() { DestroyWindow(window_); }

void SetScreenDpi(unsigned dpi) {
  gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = static_cast<int>(dpi);
  HMONITOR primary = sw::Monitors().front();
  sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
  spec.dpi_x = spec.dpi_y = dpi;
  sw::SetMonitorSpec(primary, spec);
}

std::vector<std::uint8_t> FramePng(HWND frame) { return gdi::EncodePng(sw::RenderWindow(frame)); }

std::string FrameSvg(HWND frame, int width, int height) {
  sw::PumpUntilIdle();
  // The frame is new: its list holds every drawing call since it was made, so drawn in order over
  // the colour its surface started with it ends as the frame's pixels do (a group box, which
  // paints its frame only, leaves that colour inside it on the surface).
  const auto ops = sw::GetWindowDisplayList(frame);
  if (!ops) throw JobError("cannot draw the picture as SVG");
  // The SVG writer writes a named file: the name of a file in memory, which has no other name
  // and goes with the descriptor (or the process, however it ends).
  const int fd = ::memfd_create("vireonix-svg", MFD_CLOEXEC);
  if (fd < 0) throw JobError(std::string("cannot draw the picture as SVG: ") + std::strerror(errno));
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  std::string text;
  bool drawn = gdi::SaveOpsAsSvg(*ops, width, height, name, sw::kWindowSurfaceGround);
  for (char block[1 << 16]; drawn;) {
    const ssize_t n = ::pread(fd, block, sizeof block, static_cast<off_t>(text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) drawn = false;
    if (n <= 0) break;
    text.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!drawn || text.empty()) throw JobError("cannot draw the picture as SVG");
  return text;
}

}  // namespace Vireonix
