/*
 * Keeps a sparse map from plot pixels to the points drawn there and answers hover lookups from it,
 * without touching the series data. BeginHitMap must come before the first write: until it sets
 * the size, width and height are -1 and Inside rejects every pixel. GetHint searches through
 * FindNearestHit, which works whether or not a build is running.
 */
#include "graph/xyc_plot_data.h"

#include <algorithm>

namespace MGraph1 {

bool XYCPlotDataBase::GetHint(std::int32_t, HintRecord* hint, const RECT&) {
  if (hint == nullptr) return false;
  hint->found = false;
  ClearHintFlag();
  HitRecord hit;
  // On a miss the record keeps its earlier point values, so a caller must test found or the result
  // before using them.
  if (!FindNearestHit(hint->plotMouseX, hint->plotMouseY, kHintRadius, &hit)) return false;
  hint->pointX = hit.x;
  hint->pointY = hit.y;
  hint->pointIndex = hit.pointIndex;
  hint->found = true;
  return true;
}

bool XYCPlotDataBase::BeginHitMap(std::int32_t width, std::int32_t height, std::int32_t* originX,
                                  std::int32_t* originY) {
  if (width < 1 || height < 1 || building_) return false;
  // Keys depend on the width, so old hits can't outlive a resize: key 205 is pixel (5, 2) at width
  // 100 but (5, 4) at width 50.
  if (width != width_ || height != height_ || originX_ != 0 || originY_ != 0) {
    ClearHitMap();
    width_ = width;
    height_ = height;
  }
  originX_ = originY_ = 0;
  if (originX != nullptr) *originX = 0;
  if (originY != nullptr) *originY = 0;
  building_ = true;
  return true;
}

void XYCPlotDataBase::EndHitMap() { building_ = false; }

void XYCPlotDataBase::ClearHitMap() { hits_.clear(); }

bool XYCPlotDataBase::Inside(std::int32_t x, std::int32_t y) const {
  return x >= 0 && x < width_ && y >= 0 && y < height_;
}

std::int64_t XYCPlotDataBase::Key(std::int32_t x, std::int32_t y) const {
  return std::int64_t{x} + std::int64_t{y} * width_;
}

bool XYCPlotDataBase::FindNearestHit(std::int32_t x, std::int32_t y, std::int32_t radius,
                                     HitRecord* hit) const {
  if (hits_.empty() || radius < 1) return false;
  // Widened to 64 bits so that extreme coordinates can't overflow the differences.
  const std::int64_t cx = std::int64_t{x} - originX_;
  const std::int64_t cy = std::int64_t{y} - originY_;
  const std::int64_t top = std::max<std::int64_t>(0, cy - radius);
  const std::int64_t bottom = std::min<std::int64_t>(height_, cy + radius);
  const std::int64_t left = std::max<std::int64_t>(0, cx - radius);
  const std::int64_t right = std::min<std::int64_t>(width_, cx + radius);
  std::int64_t best = std::int64_t{radius} * radius;
  const HitRecord* found = nullptr;
  for (std::int64_t row = top; row < bottom; ++row) {
    for (std::int64_t column = left; column < right; ++column) {
      const std::int64_t d = (column - cx) * (column - cx) + (row - cy) * (row - cy);
      // The strict bound shrinks with each hit and spares map lookups. With radius 20 it starts at
      // 400: offset (12, 15) gives 369 and passes, (12, 16) gives 400 and fails.
      if (d >= best) continue;
      const auto it = hits_.find(column + row * width_);
      if (it == hits_.end()) continue;
      best = d;
      found = &it->second;
    }
  }
  if (found == nullptr) return false;
  if (hit != nullptr) *hit = *found;
  return true;
}

bool XYCPlotDataBase::FindHit(std::int32_t x, std::int32_t y, HitRecord* hit) const {
  // Without this check x = width would alias the next row: at width 100, (100, 0) and (0, 1) share
  // key 100.
  if (!Inside(x, y)) return false;
  const auto it = hits_.find(Key(x, y));
  if (it == hits_.end()) return false;
  if (hit != nullptr) *hit = it->second;
  return true;
}

void XYCPlotDataBase::SetHit(std::int32_t x, std::int32_t y, double xValue, double yValue,
                             std::int32_t pointIndex, COLORREF colour, std::int32_t drawPass) {
  // The record takes drawPass before colour, the reverse of the parameter order.
  SetHitRecord(x, y, HitRecord{-1, xValue, yValue, pointIndex, drawPass, colour});
}

void XYCPlotDataBase::SetHitRecord(std::int32_t x, std::int32_t y, const HitRecord& hit) {
  if (Inside(x, y)) hits_[Key(x, y)] = hit;
}

void XYCPlotDataBase::InsertHit(std::int32_t x, std::int32_t y, const HitRecord& hit) {
  // emplace leaves an existing entry alone, so the first write wins here, while in SetHitRecord
  // the last one does.
  if (Inside(x, y)) hits_.emplace(Key(x, y), hit);
}

}  // namespace MGraph1
