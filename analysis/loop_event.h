// loop_event.h — Cardyx::CardyxEvent, the 280-byte loop event of the loop analyzer.
//
// One event per heart beat's pressure–volume loop, handed to the host in event buffers and read
// back from it (little-endian, offsets fixed below). Indices are sample indices relative to the
// loop's first sample (its end-diastolic point); "ticks" and "samples" are absolute sample
// indices in the record. Pressures and volumes are in the channels' units, time derivatives per
// second, HR in beats per minute, Tau in milliseconds. A double that cannot be computed holds
// InvalidNumber() (bits 0x7FF8600000000000).
//
// Status: 0 a computed loop; 1 excluded by the user (set by readers, never by the analyzer); 2 the
// closing event of a record, whose parameters are all invalid.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/special_numbers.h"
#include "hostclient/calc_interfaces.h"

namespace Cardyx {

// The end-systolic sample of a loop without an end-systolic point.
inline constexpr std::int32_t kNoEndSystolicSample = -1;

inline constexpr std::int32_t kLoopStatusComputed = 0;
inline constexpr std::int32_t kLoopStatusExcluded = 1;
inline constexpr std::int32_t kLoopStatusClosing = 2;

struct CardyxEvent {
  QorEventBase base;               // 0: tick, fraction (ticks), value (= Ped)
  std::int32_t firstSample;        // 16: tick of the opening end-diastolic event
  std::int32_t endSystolicSample;  // 20: firstSample + esIndex, or kNoEndSystolicSample
  std::int32_t status;             // 24
  std::int32_t padding;            // 28: always 0
  double sv;                       // 32: stroke volume
  double vmax;                     // 40
  double vmin;                     // 48
  double pmax;                     // 56
  double pmin;                     // 64
  double pmean;                    // 72
  double reserved;                 // 80: invalid number
  double ved;                      // 88: volume at the first sample
  double ped;                      // 96: pressure at the first sample
  double sw;                       // 104: stroke work (shoelace loop area)
  double ves;                      // 112
  double pes;                      // 120
  double hr;                       // 128: beats per minute
  double powMax;                   // 136: max of P x dV/dt
  double ef;                       // 144: percent
  double dpdtMax;                  // 152
  double dpdtMin;                  // 160
  double dvdtMax;                  // 168
  double dvdtMin;                  // 176
  double vAtDpdtMax;               // 184
  double vAtDpdtMin;               // 192
  double pAtDvdtMax;               // 200
  double pAtDpdtMax;               // 208
  double tau;                      // 216: ms
  double stableEsv;                // 224: stroke-volume mode 0
  double stableEdv;                // 232: stroke-volume mode 0
  std::int32_t dpdtMaxIndex;       // 240: -1 when there is none
  std::int32_t pminIndex;          // 244
  std::int32_t pmaxIndex;          // 248
  std::int32_t startIndex;         // 252: always 0
  std::int32_t endSystolicIndex;   // 256
  std::int32_t endSample;          // 260: firstSample + number of samples
  double piso;                     // 264: end-systolic mode 1
  double espvrSlope;               // 272: single-beat ESPVR slope, end-systolic mode 1
};

static_assert(sizeof(CardyxEvent) == 280);
static_assert(offsetof(CardyxEvent, firstSample) == 16);
static_assert(offsetof(CardyxEvent, status) == 24);
static_assert(offsetof(CardyxEvent, sv) == 32);
static_assert(offsetof(CardyxEvent, reserved) == 80);
static_assert(offsetof(CardyxEvent, sw) == 104);
static_assert(offsetof(CardyxEvent, hr) == 128);
static_assert(offsetof(CardyxEvent, tau) == 216);
static_assert(offsetof(CardyxEvent, stableEdv) == 232);
static_assert(offsetof(CardyxEvent, dpdtMaxIndex) == 240);
static_assert(offsetof(CardyxEvent, endSample) == 260);
static_assert(offsetof(CardyxEvent, piso) == 264);
static_assert(offsetof(CardyxEvent, espvrSlope) == 272);

// A loop event with every double invalid, the padding 0, status 0, the end-systolic sample
// kNoEndSystolicSample, the dP/dt max index -1 and every other integer 0. The tick, fraction and
// value are 0.
CardyxEvent FreshLoopEvent();

}  // namespace Cardyx
