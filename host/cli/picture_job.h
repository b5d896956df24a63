// picture_job.h — what the jobs that draw the module's pictures share (`vireonix plot`,
// `vireonix render`, both drawing over the analysed document itself): a headless frame window for
// a picture, the --size option, the screen's DPI and a picture's PNG or SVG bytes.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/cli/analyze_command.h"
#include "hostclient/kiv_interfaces.h"
#include "hostclient/picture_interfaces.h"
#include "hostclient/results_interfaces.h"
#include "platform/com/com_object.h"

namespace Kiv {
class HostDataDocument;
}

namespace Vireonix {

inline constexpr int kPictureSideMinimum = 100;
inline constexpr int kPictureSideMaximum = 4096;

// "WxH", each side from kPictureSideMinimum to kPictureSideMaximum. Throws UsageError.
void ParsePictureSize(const std::string& value, int& width, int& height);

// A code as every message of the command writes it: "0x" and eight upper-case hexadecimal digits
// ("0xA004820A").
std::string HexCode(long code);
// A call of the module that failed with `code`: memory refused (E_OUTOFMEMORY) throws
// std::bad_alloc, which every command reports as its one line "out of memory"; any other code
// throws JobError "WHAT (0x...)".
[[noreturn]] void ThrowModuleFailure(const std::string& what, long code);

// A headless top-level window (class VireonixPictureFrame, WS_POPUP, white) at (0, 0) of the
// picture's size, destroyed with the object. Throws JobError when it cannot be made.
class PictureFrame {
 public:
  PictureFrame(int width, int height);
  ~PictureFrame();
  PictureFrame(const PictureFrame&) = delete;
  PictureFrame& operator=(const PictureFrame&) = delete;
  HWND Window() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// Sets the screen's and the primary monitor's DPI (96 or 144) for the windows made afterwards.
void SetScreenDpi(unsigned dpi);

// The frame's pixels as PNG bytes (pending paints done first).
std::vector<std::uint8_t> FramePng(HWND frame);
// The frame's display list (every drawing call since the frame was made) as SVG text.
// Throws JobError when the SVG cannot be made.
std::string FrameSvg(HWND frame, int width, int height);

}  // namespace Vireonix
