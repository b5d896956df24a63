// analysis_run.h — the arithmetic of an analysis pass and the settings it reads, kept apart from
// the document so that they can be checked on their own.
//
// The document's run (analysis_run.cpp, members of CardyxDocument) installs the analyzer texts on
// the internal channels, reads the loops record by record under the host's progress indicator
// and tells the views what changed. A pass over T samples reports progress after every block of
// AnalysisBlockSize(T) samples (blocks never cross a record end), as the percentage
// ProgressPercent(progressed, T).
#pragma once
#include <cstdint>

#include "analysis/formula_texts.h"
#include "document/model_base.h"

namespace Cardyx {

// Samples between two progress reports: T / 100, at most 10000; below 1000 the whole total is
// one block (one report per record for a region below 100000 samples).
std::int64_t AnalysisBlockSize(std::int64_t total);

// min(100, int(progressed x 100 / total)); 100 when the total is 0 (nothing to divide).
int ProgressPercent(double progressed, std::int64_t total);

// The analyzer's settings as the set-up model (model 1) and the Tau model (model 13) hold them;
// a setting a model does not bind keeps the builders' default.
SetupSettings ReadSetupSettings(const ModelBaseNoTpl& setup);
TauSettings ReadTauSettings(const ModelBaseNoTpl* tau);

// The earlier of two positions (record, then offset).
DataPosition EarlierPosition(DataPosition a, DataPosition b);

}  // namespace Cardyx
