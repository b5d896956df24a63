// recording_balloon.h — a balloon that records what it was created with and counts the live
// balloons, for the tests of the controls that show balloons.
#pragma once
#include <string>
#include <vector>

#include "controls/balloon_help.h"

namespace controls_test {

struct BalloonRecord {
  HWND parent;
  std::u16string title, content;
  UINT options, format;
};

class RecordingBalloon : public WTL::CBalloonHelp {
 public:
  RecordingBalloon() { ++Live(); }
  ~RecordingBalloon() override { --Live(); }
  bool Create(HWND parent, LPCWSTR title, LPCWSTR content, const POINT* anchor, UINT options,
              LPCWSTR url, UINT timeoutMs, UINT format) override {
    Records().push_back({parent, title, content, options, format});
    return CBalloonHelp::Create(parent, title, content, anchor, options, url, timeoutMs, format);
  }
  static std::vector<BalloonRecord>& Records() {
    static std::vector<BalloonRecord> records;
    return records;
  }
  static int& Live() {
    static int live = 0;
    return live;
  }
  static void Reset() {
    Records().clear();
    Live() = 0;
  }
};

}  // namespace controls_test
