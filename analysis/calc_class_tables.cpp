// calc_class_tables.cpp — the constant descriptions of the module's calculation classes.
#include "analysis/calc_class_tables.h"

#include <cfloat>

namespace CalcEnums::Tables {

namespace {

// Holds the constant data that the class objects report for their calculations. For each class,
// parallel arrays give names, limits and kind words, joined by position: entry i of each describes
// parameter i. A CalcParamTable gathers names, aliases and limits, and the exported CalcClassSpec
// ties it to a descriptor, the source kinds and hand-written counts. CalcEnumClassBase2 indexes by
// those counts and does not look for the end markers, so a changed array needs its count changed
// too. The descriptors alone are writable, since ResolveTypeId stores the type id in them.
constexpr DWORD S = kCalcKindSampled;
constexpr DWORD E = kCalcKindEvents;
constexpr double kMax = DBL_MAX;
// Used by the analyzer, the three detectors and PvaCalc. The two selectors also output E but carry
// 0, so this word cannot be derived from the output kind.
constexpr DWORD kEventClassFlags = 0xa0000000u;

// ---- PSineFit ----
const WCHAR* const kSineFitNames[] = {u"Tick Source", u"EDP Event Source", u"Output type",
                                      u"PNEND"};
// One real alias, so the spec says aliasCount 1; the marker is not counted.
const WCHAR* const kSineFitAliases[] = {u"PSinFit", u"ALEND"};
// The rows of the two source parameters are {0, 0}, as sources have no numeric range. Only row 2,
// the output type, has a real one, 0 to 6.
const double kSineFitLimits[][2] = {{0, 0}, {0, 0}, {0, 6}, {-1, -1}};
// One word per parameter, sources first. The output type is a plain setting and has no kind bits
// here.
const DWORD kSineFitKinds[] = {S, E, 0};
// One word per source position, read by CheckSourceKind: position 0 needs S and position 1 needs
// E.
const DWORD kSineFitSources[] = {S, E};
const CalcParamTable kSineFitTable = {kSineFitNames, kSineFitAliases, kSineFitLimits};
// Not const, because the last field receives the type id at run time. The zeros are, in order, the
// class integer, the sub-number and the empty id cache.
CalcDescriptor kSineFitDescriptor = {
    u"PSineFit", u"Returns beat to beat sine fit to the pressure signal.", 0, &kPSineFitGuid, 0, 0};

// ---- CardyxAnalyzer ----
const WCHAR* const kAnalyzerNames[] = {u"Tick Source",
                                       u"Tick Source",
                                       u"EDP Event Source",
                                       u"TauType",
                                       u"StrokeVolumeMode",
                                       u"LimitStart Record",
                                       u"LimitStart Tick",
                                       u"LimitEnd Record",
                                       u"LimitEnd Tick",
                                       u"End Systolic Detection Mode",
                                       u"Ejection Fraction Method",
                                       u"PNEND"};
// This class has no alias. The marker alone keeps the array non-empty, which C++ requires, and the
// spec gives aliasCount 0.
const WCHAR* const kAnalyzerAliases[] = {u"ALEND"};
// Rows 5 to 8 have a lower limit of -1 like the end row, so only the full pair {-1, -1} marks the
// end; a scan that tested the lower value alone would stop at row 5.
const double kAnalyzerLimits[][2] = {{0, 0},     {0, 0},     {0, 0},     {0, 3}, {0, 1}, {-1, kMax},
                                     {-1, kMax}, {-1, kMax}, {-1, kMax}, {0, 1}, {0, 1}, {-1, -1}};
// The settings after the three sources carry E here, whereas PSineFit's setting carries 0. A kind
// word therefore does not tell a source from a setting; sourceCount does.
const DWORD kAnalyzerKinds[] = {S, S, E, E, E, E, E, E, E, E, E};
const DWORD kAnalyzerSources[] = {S, S, E};
const CalcParamTable kAnalyzerTable = {kAnalyzerNames, kAnalyzerAliases, kAnalyzerLimits};
CalcDescriptor kAnalyzerDescriptor = {
    u"CardyxAnalyzer",
    u"Analyzes pressure-volume loops and returns an event containing all required hemodynamic "
    u"parameters.",
    0,
    &kCardyxAnalyzerGuid,
    0,
    0};

// ---- PVEcgEdpDet ----
const WCHAR* const kEcgNames[] = {u"ECG Event Source", u"LimitStart Record", u"LimitStart Tick",
                                  u"LimitEnd Record",  u"LimitEnd Tick",     u"PNEND"};
const WCHAR* const kEcgAliases[] = {u"PVEcgEdpDetector", u"ALEND"};
// With a single source, the settings already start at row 1.
const double kEcgLimits[][2] = {{0, 0}, {-1, kMax}, {-1, kMax}, {-1, kMax}, {-1, kMax}, {-1, -1}};
const DWORD kEcgKinds[] = {E, E, E, E, E};
const DWORD kEcgSources[] = {E};
const CalcParamTable kEcgTable = {kEcgNames, kEcgAliases, kEcgLimits};
CalcDescriptor kEcgDescriptor = {u"PVEcgEdpDet",
                                 u"Returns the end-diastolic event in an ECG signal.",
                                 0,
                                 &kPVEcgEdpDetGuid,
                                 0,
                                 0};

// ---- PVEdpDet ----
const WCHAR* const kEdpNames[] = {
    u"Tick Source",     u"EDP Event Source", u"Minimum Peak Height", u"LimitStart Record",
    u"LimitStart Tick", u"LimitEnd Record",  u"LimitEnd Tick",       u"PNEND"};
const WCHAR* const kEdpAliases[] = {u"PVEdpDetector", u"ALEND"};
// The lower limit of the minimum peak height is a tiny positive number, so zero and negative
// heights fall outside the range.
const double kEdpLimits[][2] = {{0, 0},     {0, 0},     {2.220446049250313e-16, kMax},
                                {-1, kMax}, {-1, kMax}, {-1, kMax},
                                {-1, kMax}, {-1, -1}};
// Seven words for seven parameters; only the first two belong to sources, matching the two entries
// of the next array.
const DWORD kEdpKinds[] = {S, E, E, E, E, E, E};
const DWORD kEdpSources[] = {S, E};
const CalcParamTable kEdpTable = {kEdpNames, kEdpAliases, kEdpLimits};
CalcDescriptor kEdpDescriptor = {
    u"PVEdpDet", u"Returns the end-diastolic event in a signal.", 0, &kPVEdpDetGuid, 0, 0};

// ---- PVMaxDet ----
const WCHAR* const kMaxNames[] = {u"Cardyx Event Source", u"PNEND"};
const WCHAR* const kMaxAliases[] = {u"PVMaxDetector", u"ALEND"};
// The source is the only parameter, so there is no numeric setting and the one real row is {0, 0}.
const double kMaxLimits[][2] = {{0, 0}, {-1, -1}};
const DWORD kMaxKinds[] = {E};
const DWORD kMaxSources[] = {E};
const CalcParamTable kMaxTable = {kMaxNames, kMaxAliases, kMaxLimits};
CalcDescriptor kMaxDescriptor = {
    u"PVMaxDet", u"Returns the point at the maximum between two detected edp points in a signal.",
    0,           &kPVMaxDetGuid,
    0,           0};

// ---- the two selectors ----
const WCHAR* const kSelectorNames[] = {u"Event Source", u"Calc Index", u"Pressure Prefix Factor",
                                       u"Volume Prefix Factor", u"PNEND"};
const WCHAR* const kSelectorAliases[] = {u"CardyxParamSelector", u"ALEND"};
// Each selector needs its own alias list so that GetAlias reports the right name, while the
// parameter names, limits and kinds are shared. An edit to a shared array changes both classes.
const WCHAR* const kPVASelectorAliases[] = {u"CardyxPVAParamSelector", u"ALEND"};
// The index runs from 0 to the largest signed 32-bit value. The two factors accept any finite
// double, negative ones included.
const double kSelectorLimits[][2] = {
    {0, 0}, {0, 2147483647}, {-kMax, kMax}, {-kMax, kMax}, {-1, -1}};
const DWORD kSelectorKinds[] = {E, E, E, E};
const DWORD kSelectorSources[] = {E};
const CalcParamTable kSelectorTable = {kSelectorNames, kSelectorAliases, kSelectorLimits};
const CalcParamTable kPVASelectorTable = {kSelectorNames, kPVASelectorAliases, kSelectorLimits};
CalcDescriptor kSelectorDescriptor = {u"Cardyx Parameter Selector",
                                      u"Selects a particular parameter from a Cardyx event",
                                      0,
                                      &kParamSelectorGuid,
                                      0,
                                      0};
// A separate descriptor is needed even though the tables are shared: each one caches the id of its
// own GUID.
CalcDescriptor kPVASelectorDescriptor = {u"Cardyx PVA Parameter Selector",
                                         u"Selects a particular parameter from a PVA event",
                                         0,
                                         &kPVAParamSelectorGuid,
                                         0,
                                         0};

// ---- PvaCalc ----
const WCHAR* const kPvaNames[] = {u"Cardyx Event Source",
                                  u"Pressure Source",
                                  u"Volume Source",
                                  u"ESPVR regression type",
                                  u"EDPVR regression type",
                                  u"Pressure at intersect",
                                  u"Volume at intersect",
                                  u"ESPVR function term 1",
                                  u"ESPVR function term 2",
                                  u"ESPVR function term 3",
                                  u"EDPVR function term 1",
                                  u"EDPVR function term 2",
                                  u"PNEND"};
const WCHAR* const kPvaAliases[] = {u"PvaDetector", u"ALEND"};
// Row 3 starts at -1 while row 4 starts at 0, so the two regression types do not share a lower
// bound. Rows 5 to 11 accept any finite double.
const double kPvaLimits[][2] = {{0, 0},        {0, 0},        {0, 0},        {-1, 3},
                                {0, 1},        {-kMax, kMax}, {-kMax, kMax}, {-kMax, kMax},
                                {-kMax, kMax}, {-kMax, kMax}, {-kMax, kMax}, {-kMax, kMax},
                                {-1, -1}};
// The settings carry S here, unlike the E used by the other classes with outputs of kind E.
const DWORD kPvaKinds[] = {E, S, S, S, S, S, S, S, S, S, S, S};
// The event source comes first and the two sampled sources follow, the reverse of PVEdpDet. The
// order must match the first three parameter names.
const DWORD kPvaSources[] = {E, S, S};
const CalcParamTable kPvaTable = {kPvaNames, kPvaAliases, kPvaLimits};
CalcDescriptor kPvaDescriptor = {
    u"PvaCalc", u"Analyze the Pressure Volume Area-dependent parameters. Builds on CardyxAnalyzer.",
    0,          &kPvaCalcGuid,
    0,          0};

}  // namespace

// The header declares these GUIDs extern, which lets the descriptors above take their addresses
// before this point and gives the constants external linkage. Every descriptor has sub-number 0,
// so the type ids differ only through the GUIDs, and each must stay unique.
const GUID kPSineFitGuid = {
    0x3C1D7A01, 0x55E2, 0x4B6F, {0xA1, 0x20, 0x50, 0x53, 0x46, 0x49, 0x54, 0x01}};
const GUID kCardyxAnalyzerGuid = {
    0x3C1D7A02, 0x55E2, 0x4B6F, {0xA1, 0x20, 0x43, 0x41, 0x4E, 0x41, 0x4C, 0x02}};
const GUID kPVEcgEdpDetGuid = {
    0x3C1D7A03, 0x55E2, 0x4B6F, {0xA1, 0x20, 0x45, 0x43, 0x47, 0x45, 0x44, 0x03}};
const GUID kPVEdpDetGuid = {
    0x3C1D7A04, 0x55E2, 0x4B6F, {0xA1, 0x20, 0x45, 0x44, 0x50, 0x44, 0x45, 0x04}};
const GUID kPVMaxDetGuid = {
    0x3C1D7A05, 0x55E2, 0x4B6F, {0xA1, 0x20, 0x4D, 0x41, 0x58, 0x44, 0x45, 0x05}};
const GUID kParamSelectorGuid = {
    0x3C1D7A06, 0x55E2, 0x4B6F, {0xA1, 0x20, 0x53, 0x45, 0x4C, 0x45, 0x43, 0x06}};
const GUID kPVAParamSelectorGuid = {
    0x3C1D7A07, 0x55E2, 0x4B6F, {0xA1, 0x20, 0x50, 0x56, 0x41, 0x53, 0x45, 0x07}};
const GUID kPvaCalcGuid = {
    0x3C1D7A08, 0x55E2, 0x4B6F, {0xA1, 0x20, 0x50, 0x56, 0x41, 0x43, 0x41, 0x08}};

// After the two pointers come alias, parameter and source counts, class flags and output kind:
// here 1 alias, 3 parameters, 2 sources, flags 0 and sampled output. The final false makes
// QueryInterface refuse the extended face.
const CalcClassSpec kPSineFit = {&kSineFitDescriptor, &kSineFitTable,  1,    3, 2, 0, S,
                                 kSineFitKinds,       kSineFitSources, false};
// Of the 11 parameters the first 3 are sources, which leaves 8 settings.
const CalcClassSpec kCardyxAnalyzer = {
    &kAnalyzerDescriptor, &kAnalyzerTable,  0,    11, 3, kEventClassFlags, E,
    kAnalyzerKinds,       kAnalyzerSources, false};
// The final true makes the class object answer ICalcNumericParamsFuncClassEx, and so GetInfoEx, as
// it does for the other detectors and PvaCalc.
const CalcClassSpec kPVEcgEdpDet = {&kEcgDescriptor,  &kEcgTable, 1,         5,           1,
                                    kEventClassFlags, E,          kEcgKinds, kEcgSources, true};
const CalcClassSpec kPVEdpDet = {&kEdpDescriptor,  &kEdpTable, 1,         7,           2,
                                 kEventClassFlags, E,          kEdpKinds, kEdpSources, true};
const CalcClassSpec kPVMaxDet = {&kMaxDescriptor,  &kMaxTable, 1,         1,           1,
                                 kEventClassFlags, E,          kMaxKinds, kMaxSources, true};
const CalcClassSpec kParamSelector = {&kSelectorDescriptor, &kSelectorTable,  1,    4, 1, 0, E,
                                      kSelectorKinds,       kSelectorSources, false};
// Differs from kParamSelector only in its descriptor and its table, which brings in the other
// alias.
const CalcClassSpec kPVAParamSelector = {
    &kPVASelectorDescriptor, &kPVASelectorTable, 1,    4, 1, 0, E,
    kSelectorKinds,          kSelectorSources,   false};
// The 12 parameters are 3 sources and 9 settings, the longest list here; names, limits and kinds
// must all keep 12 entries before any end marker.
const CalcClassSpec kPvaCalc = {&kPvaDescriptor,  &kPvaTable, 1,         12,          3,
                                kEventClassFlags, E,          kPvaKinds, kPvaSources, true};

}  // namespace CalcEnums::Tables
