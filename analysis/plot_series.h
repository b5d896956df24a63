// plot_series.h — Cardyx::PlotSeries: the point series, loop traces, axis extents and
// Hemodynamics Table cells that the views read from the results model.
//
// Each series operation empties the x and y buffers, fills them and hands out pointers into
// them (written only when the count is positive) with a colour in the 0x00BBGGRR layout; the
// pointers stay valid until the next series call. Loops are numbered by loop index (the first
// connection's loops whose status is not 2); loops whose status is not 0 are left out of every
// series. While the analysis is online only the latest 30 loops are read.
//
// Kinds of FillScatterSeries (x, y): 1 PRSW (Ved, SW), 3 dP/dt max against EDV (Ved, dP/dt max),
// 6 saline calibration (Ved, Ves of the loops without parallel volume; widens the saline
// extents), 9 PVA against EDV (Ved, PVA), 11 PVA against ESP (Pes or the tangent end-systolic
// pressure, PVA), 13 cuvette calibration (conductance reading, known volume). Kinds of
// GetPointSeries: 15 end-diastolic points, 17 end-systolic points, 18 and up loop traces (18 the
// selected loop, 18 + m the m-th loop from the end). Values are in the channels' raw units, as
// the loop events carry them.
//
// Settings the series read and the results model does not hold are given in PlotSeriesSettings;
// the rest (selected loop 58, guided workflow 34 of model 1; analysis type 20 of model 7) come
// from the model's SettingsReader.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "analysis/cardyx_data.h"
#include "foundation/qor_string.h"

namespace Cardyx {

inline constexpr std::uint32_t kSeriesColourRed = 0x000000E1;
inline constexpr std::uint32_t kSeriesColourCuvette = 0x000000FF;
inline constexpr std::uint32_t kSeriesColourEndDiastolic = 0x00FFCE0C;
inline constexpr std::uint32_t kSeriesColourEndSystolic = 0x000000FF;
inline constexpr std::uint32_t kSeriesColourSelectedLoop = 0x00C00000;
inline constexpr int kOnlineLoopWindow = 30;

struct PlotSeriesSettings {
  // Model 5, setting 37: the known volumes; setting 38: the conductance readings, rows x columns
  // row by row (column j belongs to volume j; an empty cell is NaN).
  std::vector<double> cuvetteVolumes;
  std::vector<double> cuvetteReadings;
  std::int32_t cuvetteRows = 0;
  std::int32_t cuvetteColumns = 0;
  // Model 12, setting 55: the visible table columns (none given: 0 to 31).
  std::optional<std::set<std::int32_t>> visibleColumns;
  // The unit text of a parameter (GetParameterUnit as PrefixedUnit::ToString); none: no unit.
  std::function<Qor::String(int parameter)> parameterUnit;
};

class PlotSeries {
 public:
  // model, settings and host (for the raw samples of the loop traces; may be null) are not owned
  // and must outlive the object.
  PlotSeries(CardyxData& model, const SettingsReader& settings, const PlotSeriesSettings& extra,
             ResultsHost* host);

  std::int32_t FillScatterSeries(int kind, std::int32_t first, std::int32_t number,
                                 std::int32_t& count, const float** x, const float** y,
                                 std::int32_t* reserved, std::uint32_t* colour);
  std::int32_t GetPointSeries(int kind, std::int32_t& count, const float** x, const float** y,
                              std::int32_t* reserved, std::uint32_t* colour);
  // One loop's raw volume (x) against pressure (y); the colour is written when a trace is read.
  void GetLoopTraceSeries(int kind, std::uint32_t* colour);
  // Smallest and largest known volume and reading of the cuvette table (floats); false when no
  // volume has a reading.
  bool GetCuvetteExtents(float* minVolume, float* maxVolume, float* minReading,
                         float* maxReading) const;
  // PVA extents of the model and the ESP extents (tangent pressures when the tangent ESPVR is
  // active); the result is HasEnoughLoopsForRegressions.
  bool GetPvaEspExtents(float* pvaMin, float* pvaMax, float* espMin, float* espMax);

  // The visible table columns: position 0 is the loop number, then the visible parameters.
  std::int32_t BuildTableColumns();
  const std::vector<std::int32_t>& TableColumns() const { return columns_; }
  // A cell: column 0 the loop number (index + 1); InvalidNumber() when the loop cannot be read,
  // for an excluded loop, a missing tangent point or PVA event; otherwise the parameter in display
  // units.
  double GetTableCellValue(std::int32_t column, std::int32_t loopIndex);
  // "name (unit)" of the column's parameter; empty for column 0 and without an analysis.
  Qor::String GetColumnHeader(std::int32_t column);

  const std::vector<float>& X() const { return x_; }
  const std::vector<float>& Y() const { return y_; }

 private:
  std::int32_t FirstShownLoop(std::int32_t loopCount) const;
  std::int32_t Hand(std::int32_t& count, const float** x, const float** y, std::int32_t* reserved);
  void EndPoints(bool endSystolic);
  bool ReadRaw(std::int32_t channel, std::int32_t record, std::int32_t sample,
               std::vector<float>& out);

  CardyxData& model_;
  const SettingsReader& settings_;
  const PlotSeriesSettings& extra_;
  ResultsHost* host_;
  std::vector<float> x_, y_;
  std::vector<std::int32_t> columns_;
};

// The parameters the workflow hides from the table: 26, 27 and 28 while the guided workflow is
// on and the analysis type is baseline (0); none otherwise.
std::vector<int> GetExcludedParameters(const SettingsReader& settings);

}  // namespace Cardyx
