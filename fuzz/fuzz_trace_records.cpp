// fuzz_trace_records.cpp — the settings records of the trace display: the data pane's record (its
// two version words, then each interactive object's and each lane's record), a lane's own record
// and the time scale's record (tracedraw/data_pane.h DataPane::Load, tracedraw/child_pane.h
// ChannelPane::Load, tracedraw/time_scale.h TimeScale::Load).
//
// Input: one byte (bits 0-1: the pane's lane count 0 to 3; bit 2: read a lane's record alone
// instead of the pane's; bit 3: a typed stream with its header word; bit 4: read the time scale's
// record alone), then the stream. Checks beyond
// "no crash": the only exception leaving a reader is XQor(QOR_E_NEWERVERSION), thrown only when a
// version word read is above the newest known; the records keep no state, so what Save writes
// afterwards is what it wrote before the read.
#include <cstring>
#include <sstream>
#include <string>

#include "foundation/xqor.h"
#include "fuzz/fuzz_support.h"
#include "platform/win/user/desktop.h"
#include "tracedraw/tests/pane_fakes.h"

namespace {

using TraceTest::FakePane;
using TraceTest::FakeSource;

constexpr std::int32_t kPaneVersion = 2;
constexpr std::int32_t kLaneVersion = 3;
constexpr std::int32_t kTimeScaleVersion = 2;

std::string SavedPane(const FakePane& pane) {
  std::stringbuf buffer;
  Qor::BinOStream out(&buffer);
  pane.Save(out);
  return buffer.str();
}

std::string SavedLane(const TrellDraw::ChannelPane& lane) {
  std::stringbuf buffer;
  Qor::BinOStream out(&buffer);
  FUZZ_CHECK(lane.Save(out) == S_OK);
  return buffer.str();
}

std::string Words(std::initializer_list<std::int32_t> words) {
  std::string bytes;
  for (std::int32_t w : words) bytes.append(reinterpret_cast<const char*>(&w), sizeof w);
  return bytes;
}

std::string OldLaneRecord() {
  std::string lane = Words({2});
  for (int i = 0; i < 2; ++i) {
    lane.push_back(1);
    const double values[2] = {1.5, -1.5};
    lane.append(reinterpret_cast<const char*>(values), sizeof values);
  }
  return lane;
}

void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  for (int lanes = 0; lanes < 4; ++lanes) {
    FakeSource source;
    FakePane pane(&source, false);
    pane.SetLaneCount(lanes);
    seeds.Write("pane" + std::to_string(lanes), std::string(1, static_cast<char>(lanes)) +
                                                    SavedPane(pane));
  }
  seeds.Write("pane_v1", std::string(1, '\2') + Words({1, 2, 3, 3}));
  seeds.Write("pane_old_lane", std::string(1, '\1') + Words({2, 2}) + OldLaneRecord());
  seeds.Write("lane", std::string(1, '\4') + Words({kLaneVersion}));
  seeds.Write("lane_v2", std::string(1, '\4') + OldLaneRecord());
  seeds.Write("time_scale", std::string(1, '\20') + Words({kTimeScaleVersion}));
  std::stringbuf buffer;
  Qor::BinOStream out(&buffer);
  out.WriteHeader();
  seeds.Write("lane_header", std::string(1, '\14') + buffer.str() + Words({kLaneVersion}));
}

// Every int32 a reader may have taken as a version word; true when one of them is newer than
// `newest` (the pane's words are checked against their own newest by the caller).
bool AnyWordAbove(const std::string& bytes, std::size_t from, std::int32_t newest) {
  for (std::size_t at = from; at + 4 <= bytes.size(); ++at) {
    std::int32_t w;
    std::memcpy(&w, bytes.data() + at, sizeof w);
    if (w > newest) return true;
  }
  return false;
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const bool desktop = (sw::ResetDesktop(), true);
  (void)desktop;
  const int lanes = data[0] & 3;
  const bool laneAlone = (data[0] & 4) != 0;
  const bool withHeader = (data[0] & 8) != 0;
  const bool timeScale = (data[0] & 16) != 0;
  const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);

  FakeSource source;
  FakePane pane(&source, false);
  pane.SetLaneCount(laneAlone ? 1 : lanes);
  TrellDraw::ChannelPane* lane = laneAlone ? pane.Lane(0) : nullptr;
  FUZZ_CHECK(!laneAlone || lane != nullptr);
  const std::string paneBefore = SavedPane(pane);
  const std::string laneBefore = laneAlone ? SavedLane(*lane) : std::string();

  std::stringbuf buffer(stream, std::ios::in | std::ios::binary);
  Qor::BinIStream in(&buffer, false, withHeader);
  const std::size_t start = stream.size() - static_cast<std::size_t>(in.BytesRemaining());
  try {
    if (timeScale) {
      const HRESULT hr = pane.TimeScale()->Load(in);
      FUZZ_CHECK(hr == S_OK || hr == QOR_E_INCONSISTENTRECORD);
    } else if (laneAlone) {
      const HRESULT hr = lane->Load(in);
      FUZZ_CHECK(hr == S_OK || hr == QOR_E_INCONSISTENTRECORD);
    } else {
      pane.Load(in);
    }
  } catch (const XQor& e) {
    FUZZ_CHECK(e.Code() == QOR_E_NEWERVERSION);
    // Thrown only for a version word above the newest the reader knows.
    FUZZ_CHECK(AnyWordAbove(stream, start,
                            timeScale ? kTimeScaleVersion : laneAlone ? kLaneVersion : kPaneVersion));
  }

  FUZZ_CHECK(SavedPane(pane) == paneBefore);
  if (laneAlone) {
    FUZZ_CHECK(SavedLane(*lane) == laneBefore);
  }
  return 0;
}
