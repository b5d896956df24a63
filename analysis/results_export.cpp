// results_export.cpp — the results model's loop table and relations as text.
#include "analysis/results_export.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/line_fit.h"
#include "analysis/loop_parameters.h"
#include "analysis/pv_relations.h"
#include "analysis/pva_event.h"
#include "foundation/worker_pool.h"
#include "hostclient/results_interfaces.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"

namespace Cardyx {

namespace {

bool Finite(double v) { return std::isfinite(v); }

template <class Integer>
void AppendInteger(std::string& out, Integer value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace

namespace {

void AppendGeneral9(std::string& out, double value) {
  char buffer[40];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
  out.append(buffer, result.ptr);
}

}  // namespace

// The text of to_chars in its general form with 9 significant digits (printf's "%.9g"), written
// directly for the table's usual numbers: those printed without an exponent (rounded, at least
// 1e-4 and below 1e9). A table holds about a million numbers; the library's exact conversion
// takes some 70 ns a number, this some 20 to 30.
//
// The value is scaled to [1e8, 1e9) by a power of ten that is a double exactly (10^0 to 10^14),
// so the product is the exact one rounded once: within 2^-24 of it. Its whole part and fraction
// then give the nine digits rounded to nearest, except where the fraction lies so near one half
// that the rounding could go either way (or the value is an exact tie): those numbers, and all
// others (zero, exponents), go to the library.
void AppendTableNumber(std::string& out, double value) {
  if (!std::isfinite(value)) return;
  value += 0.0;  // a zero is written 0, never -0
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-5 && magnitude < 1e9)) return AppendGeneral9(out, value);
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
  constexpr int kLargestPower = static_cast<int>(std::size(kPowersOfTen)) - 1;
  std::uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  // floor(e2 log10 2) for the binary exponent e2: the decimal exponent or one below it.
  int exponent = ((static_cast<int>(bits >> 52) - 1023) * 78913) >> 18;
  double scaled = 0;
  for (int step = 0;; ++step) {
    if (step == 3 || 8 - exponent < 0 || 8 - exponent > kLargestPower)
      return AppendGeneral9(out, value);
    scaled = magnitude * kPowersOfTen[8 - exponent];
    if (scaled < 1e8) {
      --exponent;
    } else if (scaled >= 1e9) {
      ++exponent;
    } else {
      break;
    }
  }
  const auto whole = static_cast<std::uint32_t>(scaled);
  const double fraction = scaled - static_cast<double>(whole);  // exact: scaled < 2^30
  if (std::fabs(fraction - 0.5) <= 0x1p-20) return AppendGeneral9(out, value);
  std::uint32_t digits = whole + (fraction > 0.5 ? 1 : 0);
  if (digits == 1000000000u) {  // 999999999.5 and up: one more digit before the point
    digits = 100000000u;
    ++exponent;
  }
  if (exponent < -4 || exponent > 8) return AppendGeneral9(out, value);
  // The nine digits, two at a time from two halves (short dependency chains), with room after
  // them: the copies below are of a fixed 16 bytes, which the compiler makes two moves.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char text[32] = {};
  const std::uint32_t high = digits / 100000, low = digits % 100000;  // 4 and 5 digits
  std::memcpy(text, kPairs + 2 * (high / 100), 2);
  std::memcpy(text + 2, kPairs + 2 * (high % 100), 2);
  text[4] = static_cast<char>('0' + low / 10000);
  const std::uint32_t last = low % 10000;
  std::memcpy(text + 5, kPairs + 2 * (last / 100), 2);
  std::memcpy(text + 7, kPairs + 2 * (last % 100), 2);
  int length = 9;
  while (length > 1 && text[length - 1] == '0') --length;
  char buffer[48];
  char* p = buffer;
  *p = '-';
  p += value < 0 ? 1 : 0;
  if (exponent >= 0) {
    // The digits before the point are text's first exponent + 1, the zeros stripped above
    // among them where the number is whole.
    const int before = exponent + 1;
    std::memcpy(p, text, 16);
    p += before;
    if (length > before) {
      *p++ = '.';
      std::memcpy(p, text + before, 16);
      p += length - before;
    }
  } else {
    std::memcpy(p, "0.000000", 8);  // "0." and the -exponent - 1 zeros after the point
    p += 1 - exponent;
    std::memcpy(p, text, 16);
    p += length;
  }
  out.append(buffer, p);
}

std::string FormatTableNumber(double value) {
  std::string text;
  AppendTableNumber(text, value);
  return text;
}

namespace {

// One line of the loop table: the loop's place and its parameters in the shown units (NaN for
// an empty cell).
struct TableRow {
  std::int32_t record = 0, loopInRecord = 0, firstSample = 0, status = 0;
  double values[kLoopParameterCount];
};

// The text of rows [begin, end), appended to `t`.
void FormatRows(const TableRow* begin, const TableRow* end, std::string& t) {
  for (const TableRow* row = begin; row != end; ++row) {
    AppendInteger(t, row->record);
    t += '\t';
    AppendInteger(t, row->loopInRecord);
    t += '\t';
    AppendInteger(t, row->firstSample);
    t += '\t';
    AppendInteger(t, row->status);
    for (const double value : row->values) {
      t += '\t';
      AppendTableNumber(t, value);
    }
    t += '\n';
  }
}

// Rows formatted per task: a task's text is a few hundred kilobytes.
constexpr std::size_t kRowsPerTask = 1024;

// Threads for formatting `rows` rows when the caller leaves it open (0): the idle processors,
// at most four, one for a table of a few tasks (starting threads would cost more than they save).
unsigned FormattingThreads(std::size_t rows, unsigned threads) {
  if (threads > 0) return threads;
  if (rows < 4 * kRowsPerTask) return 1;
  return Qor::IdleWorkerThreads();
}

// The loop table's loops, read: its header and a row per loop.
struct LoopTableRows {
  std::string header;
  std::vector<TableRow> rows;
};

// Reads the loops' events in order (the loop reader is the document's, one at a time) into the
// table's rows; *loops and `counts` as BuildLoopTable gives them.
LoopTableRows ReadLoopTableRows(CardyxData& data, RelationPointCounts& counts,
                                std::int32_t& loops) {
  loops = 0;
  const double pf = data.PressureFactor(), vf = data.VolumeFactor();
  VChanData& events = data.First();
  LoopTableRows table;
  std::vector<TableRow>& rows = table.rows;
  rows.reserve(static_cast<std::size_t>(std::max(events.EventCount(), 0)));
  std::int32_t currentRecord = -1, loopInRecord = 0;
  for (std::int32_t e = 0; e < events.EventCount(); ++e) {
    CardyxEvent event;
    std::int32_t record = 0;
    if (!events.GetLoopByEventIndex(e, event, &record))
      throw std::runtime_error("loop event " + std::to_string(e + 1) + " cannot be read back");
    if (event.status == kLoopStatusClosing) continue;
    if (record != currentRecord) {
      currentRecord = record;
      loopInRecord = 0;
    }
    ++loopInRecord;
    ++loops;
    TableRow& row = rows.emplace_back();
    row.record = record + 1;
    row.loopInRecord = loopInRecord;
    row.firstSample = event.firstSample;
    row.status = event.status;
    // PVA, PE and CE come from the PVA event of the loop; without one (no relations to compute
    // it from) they stay empty.
    PVAEvent pva;
    const bool havePva = events.GetPvaByEventIndex(e, pva);
    for (int n = 1; n <= kLoopParameterCount; ++n) {
      double value = NAN;
      if (!IsPvaParameter(n)) {
        value = LoopParameterValue(event, n, pf, vf);
      } else if (havePva) {
        value = PvaParameterValue(pva, n, pf, vf);
      }
      row.values[n - 1] = value;
    }
    if (event.status == kLoopStatusComputed) {
      if (Finite(event.ves) && Finite(event.pes)) ++counts.endSystolic;
      if (Finite(event.ved) && Finite(event.ped)) ++counts.endDiastolic;
      if (havePva && Finite(pva.pva) && Finite(event.pes)) ++counts.pvaEndSystolic;
    }
  }
  table.header = LoopTableHeader(data);
  return table;
}

// Hands the table's text to `take` (which may move from the string it is given) in pieces of
// whole lines: the header, then runs of kRowsPerTask rows. On one thread each run is handed on as
// it is formatted; on more, the runs are formatted on the idle processors, each task its own
// run, and handed on in order: the same text on any number of threads. `release`: the rows are
// freed once formatted, before the pieces are handed on.
template <class Take>
void FormatLoopTable(LoopTableRows& table, unsigned threads, bool release, Take&& take) {
  std::string header = table.header;
  take(header);
  const std::vector<TableRow>& rows = table.rows;
  const std::size_t tasks = (rows.size() + kRowsPerTask - 1) / kRowsPerTask;
  const auto format = [&rows](std::size_t k, std::string& text) {
    const std::size_t begin = k * kRowsPerTask, end = std::min(rows.size(), begin + kRowsPerTask);
    // About 330 bytes a line of 35 cells: one allocation for most runs.
    text.reserve((end - begin) * 360);
    FormatRows(rows.data() + begin, rows.data() + end, text);
  };
  const unsigned workers = FormattingThreads(rows.size(), threads);
  if (workers <= 1) {
    std::string text;
    for (std::size_t k = 0; k < tasks; ++k) {
      text.clear();
      format(k, text);
      take(text);
    }
    return;
  }
  std::vector<std::string> texts(tasks);
  std::atomic<bool> outOfMemory{false};
  Qor::WorkerPool pool(workers);
  pool.Run(tasks, [&texts, &outOfMemory, &format](std::size_t k) {
    try {
      format(k, texts[k]);
    } catch (const std::bad_alloc&) {
      outOfMemory.store(true, std::memory_order_relaxed);
    }
  });
  if (outOfMemory.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (release) std::vector<TableRow>().swap(table.rows);
  for (std::string& text : texts) take(text);
}

// The loop table: its loops read, then its text formatted (see FormatLoopTable) and handed on.
template <class Take>
void ProduceLoopTable(CardyxData& data, RelationPointCounts& counts, std::int32_t& loops,
                      unsigned threads, Take&& take) {
  LoopTableRows table = ReadLoopTableRows(data, counts, loops);
  FormatLoopTable(table, threads, true, take);
}

// The UTF-16 of `piece` (whole characters): plain ASCII widened unit by unit, anything else
// through the codec. The result lives in `scratch` or is `piece` itself (`ascii`).
struct DecodedPiece {
  bool ascii = true;
  std::size_t units = 0;
};
DecodedPiece DecodePiece(std::string_view piece, std::u16string& scratch) {
  unsigned char any = 0;
  for (const char c : piece) any |= static_cast<unsigned char>(c);
  if (any < 0x80) return {true, piece.size()};
  scratch.clear();
  DecodeUtf8(piece, scratch);
  return {false, scratch.size()};
}

}  // namespace

std::string BuildLoopTable(CardyxData& data, RelationPointCounts& counts, std::int32_t& loops,
                           unsigned threads) {
  std::string table;
  ProduceLoopTable(data, counts, loops, threads, [&table](std::string& piece) { table += piece; });
  return table;
}

BSTR BuildLoopTableBstr(CardyxData& data, RelationPointCounts& counts, std::int32_t& loops) {
  // One pass over the loops: the text is kept in its pieces (runs of whole lines, each
  // allocated once at its size: no growing copy of the whole) until its UTF-16 length is known,
  // then widened into the BSTR piece by piece and the pieces freed. The loops' events are read
  // and their numbers formatted once.
  std::vector<std::string> pieces;
  std::size_t units = 0;
  std::u16string scratch;
  ProduceLoopTable(data, counts, loops, 0, [&](std::string& piece) {
    units += DecodePiece(piece, scratch).units;
    pieces.push_back(std::move(piece));
  });
  if (units > std::numeric_limits<UINT>::max() / 2) throw std::bad_alloc();
  struct Owned {
    BSTR text;
    ~Owned() { SysFreeString(text); }
  } owned{SysAllocStringLen(nullptr, static_cast<UINT>(units))};
  if (owned.text == nullptr) throw std::bad_alloc();
  char16_t* next = reinterpret_cast<char16_t*>(owned.text);
  for (std::string& piece : pieces) {
    if (DecodePiece(piece, scratch).ascii) {
      for (const char c : piece) *next++ = static_cast<char16_t>(c);
    } else {
      next = std::copy(scratch.begin(), scratch.end(), next);
    }
    std::string().swap(piece);
  }
  BSTR text = owned.text;
  owned.text = nullptr;
  return text;
}

namespace {

// The unit texts of the relations' quantities, from the document's names of the parameters'
// units; empty when the document gives none.
struct RelationUnits {
  std::string p, v, sw, dpdt, pva;
  explicit RelationUnits(const CardyxData& data)
      : p(Unit(data, kParamPes)),
        v(Unit(data, kParamVed)),
        sw(Unit(data, kParamSW)),
        dpdt(Unit(data, kParamDpdtMax)),
        pva(Unit(data, kParamPVA)) {}
  static std::string Unit(const CardyxData& data, int parameter) {
    return Utf16ToUtf8(data.ParameterUnitText(parameter));
  }
  // a/b, or empty when either is unknown.
  static std::string Per(const std::string& a, const std::string& b) {
    return a.empty() || b.empty() ? std::string() : a + "/" + b;
  }
};

// A number of the relations: the shortest text that reads back as the same double, so that
// whatever is computed from the file again gets the relation's own values; a zero is "0", never
// "-0"; NaN and infinities give "".
std::string RelationNumber(double value) {
  if (!std::isfinite(value)) return std::string();
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value + 0.0);
  return std::string(buffer, result.ptr);
}

// " name=value [unit]" (no brackets without a unit).
std::string Coefficient(const char* name, double value, const std::string& unit) {
  std::string text = std::string(" ") + name + "=" + RelationNumber(value);
  if (!unit.empty()) text += " [" + unit + "]";
  return text;
}

// One relation's line: "NAME: EQUATION;" the coefficients, "; r2=… n=…", r2 "not computable"
// where the points leave it undefined (every value of the fitted quantity equal).
std::string RelationLine(const std::string& name, const std::string& equation,
                         const std::string& coefficients, double rSquared, std::int32_t n) {
  return name + ": " + equation + ";" + coefficients + "; r2=" +
         (std::isfinite(rSquared) ? RelationNumber(rSquared) : std::string("not computable")) +
         " n=" + std::to_string(n) + "\n";
}

std::string NotComputable(const std::string& name, const std::string& equation) {
  return name + ": " + equation + "; not computable\n";
}

// A straight line y = slope*x + intercept over the included loops' display values.
struct DisplayLine {
  LineSums sums;
  void Add(double x, double y) { sums.Add(x, y); }
  bool Fit(LineFit& fit) const { return sums.FitRelation(fit); }
};

}  // namespace

std::string LoopTableHeader(const CardyxData& data) {
  std::string t = "Record\tLoop\tFirst sample (from 0)\tStatus (0 included, 1 excluded)";
  for (int n = 1; n <= kLoopParameterCount; ++n) {
    t += '\t';
    t += Utf16ToUtf8(GetParameterName(n, true).View());
    const std::string unit = Utf16ToUtf8(data.ParameterUnitText(n));
    if (!unit.empty()) t += " [" + unit + "]";
  }
  t += '\n';
  return t;
}

std::string BuildRelationsText(CardyxData& data, const RelationPointCounts& counts,
                               double& espvrSlope, double& espvrIntercept) {
  const RelationUnits u(data);
  const std::string pv = RelationUnits::Per(u.p, u.v);
  std::string s = "# Relations over the included loops (status 0) in the channels' display units";
  if (!u.p.empty() && !u.v.empty()) s += " (pressure " + u.p + ", volume " + u.v + ")";
  s += ".\n# Each line: relation: equation; coefficients with their units; r2, the coefficient "
       "of determination; n, the loops in the fit.\n";
  // The relations are fitted to the analysis's values; they are written in the channels' shown
  // units, as the loop table is (pressure x pf, volume x vf).
  const double pf = data.PressureFactor(), vf = data.VolumeFactor();
  double intercept = NAN, slope = NAN, r = NAN;
  espvrSlope = espvrIntercept = NAN;
  const auto pressureLine = [&] {  // P = slope V + intercept
    slope *= pf / vf;
    intercept *= pf;
  };

  // The tangent ESPVR's segments are read now, its line fitted beside the other relations.
  data.StartTangentEspvrFit();
  // The loops' corners, read once for the relations over them (the model's own fits, which the
  // ones below are, would read them again for each).
  const std::vector<LoopPoint> es = ComputedLoopPoints(data.First(), true);
  const std::vector<LoopPoint> ed = ComputedLoopPoints(data.First(), false);
  std::vector<double> x, y;
  const std::string linearEs = "Pes = slope*Ves + intercept";
  if (FitPointLine(es, intercept, slope, r)) {
    pressureLine();
    s += RelationLine("ESPVR linear", linearEs,
                      Coefficient("slope", slope, pv) + Coefficient("intercept", intercept, u.p), r,
                      counts.endSystolic);
    espvrSlope = slope;
    espvrIntercept = intercept;
  } else {
    s += NotComputable("ESPVR linear", linearEs);
  }
  std::vector<double> c;
  const std::string quadratic = "Pes = c2*Ves^2 + c1*Ves + c0";
  // Fitted in the analysis's own units (as stored): the factors take them to the shown ones.
  PointCoordinates(es, nullptr, nullptr, x, y);
  if (FitQuadraticRelation(x, y, c, &r) && c.size() == 3) {
    c[0] *= pf;
    c[1] *= pf / vf;
    c[2] *= pf / (vf * vf);
    s += RelationLine("ESPVR quadratic", quadratic,
                      Coefficient("c0", c[0], u.p) + Coefficient("c1", c[1], pv) +
                          Coefficient("c2", c[2], u.v.empty() ? "" : pv + "^2"),
                      r, counts.endSystolic);
  } else {
    s += NotComputable("ESPVR quadratic", quadratic);
  }
  const std::string perpendicular = "Pes = slope*Ves + intercept, orthogonal regression";
  if (FitPerpendicularLine(es, intercept, slope, r)) {
    pressureLine();
    // The fit gives the correlation coefficient; its square is r2 as for every other line.
    s += RelationLine("ESPVR perpendicular", perpendicular,
                      Coefficient("slope", slope, pv) + Coefficient("intercept", intercept, u.p),
                      r * r, counts.endSystolic);
  } else {
    s += NotComputable("ESPVR perpendicular", perpendicular);
  }
  // The tangent ESPVR's line is being fitted on a thread of its own (begun above) while the
  // relations after it are fitted: its text goes here once they are.
  const std::size_t tangentAt = s.size();
  const std::string linearEd = "Ped = slope*Ved + intercept";
  if (FitPointLine(ed, intercept, slope, r)) {
    pressureLine();
    s += RelationLine("EDPVR linear", linearEd,
                      Coefficient("slope", slope, pv) + Coefficient("intercept", intercept, u.p), r,
                      counts.endDiastolic);
  } else {
    s += NotComputable("EDPVR linear", linearEd);
  }
  double a = NAN, k = NAN;
  const std::string exponential = "Ped = A*exp(k*Ved)";
  PointCoordinates(ed, nullptr, nullptr, x, y);
  // The intersection below fits the exponential EDPVR of the same points in the same units when
  // the analysis left it without one: it takes this fit, or its failure (on loops whose
  // end-diastolic points lie together the solver runs to its limit, tens of milliseconds).
  CardyxData::FittedRelations fitted;
  if (data.FitExponentialOfPoints(x, y, a, k, &r)) {  // in the analysis's units
    fitted.edpvrExponential = true;
    fitted.edpvr[0] = a;
    fitted.edpvr[1] = k;
    a *= pf;
    k /= vf;
    s += RelationLine("EDPVR exponential", exponential,
                      Coefficient("A", a, u.p) + Coefficient("k", k, u.v.empty() ? "" : "1/" + u.v),
                      r, counts.endDiastolic);
  } else {
    fitted.edpvrExponentialFailed = true;
    s += NotComputable("EDPVR exponential", exponential);
  }

  // The lines the relation plots draw over the included loops: PRSW, dP/dt max and PVA against
  // EDV, in the display values loops.tsv lists.
  DisplayLine prsw, dpdt, pvaEdv;
  VChanData& events = data.First();
  // Whether any loop has a PVA: only then is the intersection the corner of one.
  bool pvaComputed = false;
  for (std::int32_t e = 0; e < events.EventCount(); ++e) {
    CardyxEvent loop;
    if (!events.GetLoopByEventIndex(e, loop)) continue;
    PVAEvent pva;
    const bool hasPva = events.GetPvaByEventIndex(e, pva);
    pvaComputed = pvaComputed || (hasPva && std::isfinite(pva.pva));
    if (loop.status != kLoopStatusComputed) continue;
    const double ved = LoopParameterValue(loop, kParamVed, pf, vf);
    prsw.Add(ved, LoopParameterValue(loop, kParamSW, pf, vf));
    dpdt.Add(ved, LoopParameterValue(loop, kParamDpdtMax, pf, vf));
    if (hasPva) pvaEdv.Add(ved, PvaParameterValue(pva, kParamPVA, pf, vf));
  }
  const auto line = [&s](const std::string& name, const std::string& equation,
                         const DisplayLine& points, const std::string& slopeUnit,
                         const std::string& interceptUnit, bool possible) {
    LineFit fit;
    if (possible && points.Fit(fit)) {
      s += RelationLine(name, equation,
                        Coefficient("slope", fit.slope, slopeUnit) +
                            Coefficient("intercept", fit.intercept, interceptUnit),
                        fit.rSquared, static_cast<std::int32_t>(points.sums.Count()));
    } else {
      s += NotComputable(name, equation);
    }
  };
  // SW per unit of volume is a pressure.
  line("PRSW", "SW = slope*Ved + intercept", prsw, u.p, u.sw, true);
  line("dP/dt max-EDV", "dP/dt max = slope*Ved + intercept", dpdt, RelationUnits::Per(u.dpdt, u.v),
       u.dpdt, true);
  // PVA exists once the ESPVR and EDPVR meet (as the PVA plots draw it).
  double ip = NAN, iv = NAN;
  const bool meet = data.IntersectEspvrEdpvr(ip, iv, &fitted);  // in the analysis's values
  ip *= pf;
  iv *= vf;
  line("PVA-EDV", "PVA = slope*Ved + intercept", pvaEdv, u.p, u.pva, meet);
  const std::string pvaEsp = "PVA = slope*Pes + intercept";
  if (data.FitPvaVsEsp(intercept, slope, r)) {  // PVA (P x V) = slope ESP + intercept
    slope *= vf;
    intercept *= pf * vf;
    s += RelationLine("PVA-ESP", pvaEsp,
                      Coefficient("slope", slope, u.v) + Coefficient("intercept", intercept, u.pva),
                      r, counts.pvaEndSystolic);
  } else {
    s += NotComputable("PVA-ESP", pvaEsp);
  }

  // The points the relations give.
  if (meet) {
    // Named the PVA's corner only where a PVA was computed through it (not with fewer loops
    // than the PVA's relations need, nor with an exponential EDPVR of k = 0, whose area the
    // PVA cannot take).
    s += std::string("ESPVR-EDPVR intersection: the volume and pressure where the Loop View's "
                     "ESPVR and EDPVR meet") +
         (pvaComputed ? " (the PVA's corner);" : ";") + Coefficient("V", iv, u.v) +
         Coefficient("P", ip, u.p) + "\n";
  } else {
    s += "ESPVR-EDPVR intersection: not computable\n";
  }
  if (std::isfinite(espvrSlope) && espvrSlope != 0) {
    s += "V0: the volume at which the linear ESPVR reaches zero pressure, -intercept/slope;" +
         Coefficient("V0", -espvrIntercept / espvrSlope, u.v) + "\n";
  } else {
    s += "V0: not computable\n";
  }
  // The computed loops (record, first sample), read while the tangent line may still be being
  // fitted: its loops are those of them with a tangent end-systolic point.
  std::vector<std::pair<std::int32_t, std::int32_t>> computed;
  for (std::int32_t i = 0; i < events.LoopCount(); ++i) {
    CardyxEvent event;
    std::int32_t record = 0;
    if (events.GetLoop(i, event, &record) && event.status == kLoopStatusComputed)
      computed.emplace_back(record, event.firstSample);
  }
  std::string tangentText;
  const std::string tangent =
      "Pes = slope*Ves + intercept, the line touching every loop's end-systolic corner";
  if (data.FitTangentEspvr(intercept, slope, r)) {
    pressureLine();
    std::int32_t n = 0;
    for (const auto& [record, firstSample] : computed) {
      float v = 0, p = 0;
      if (data.GetTangentEsPoint(record, firstSample, v, p) >= 0) ++n;
    }
    tangentText = RelationLine(
        "ESPVR tangent", tangent,
        Coefficient("slope", slope, pv) + Coefficient("intercept", intercept, u.p), r, n);
  } else {
    tangentText = NotComputable("ESPVR tangent", tangent);
  }
  s.insert(tangentAt, tangentText);
  return s;
}

namespace {

// Decodes `utf8` piece by piece (each piece ends before a byte that begins a character, so the
// pieces decode as the whole would), handing each piece's UTF-16 to `take`.
template <class Take>
void DecodeInPieces(std::string_view utf8, Take&& take) {
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  std::u16string piece;
  while (!utf8.empty()) {
    std::size_t n = std::min(kPiece, utf8.size());
    while (n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) ++n;
    piece.clear();
    DecodeUtf8(utf8.substr(0, n), piece);
    take(std::u16string_view(piece));
    utf8.remove_prefix(n);
  }
}

}  // namespace

BSTR Utf8ToBstr(std::string_view utf8) {
  std::size_t units = 0;
  DecodeInPieces(utf8, [&units](std::u16string_view piece) { units += piece.size(); });
  if (units > std::numeric_limits<UINT>::max() / 2) return nullptr;
  BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(units));
  if (text == nullptr) return nullptr;
  char16_t* next = reinterpret_cast<char16_t*>(text);
  DecodeInPieces(utf8, [&next](std::u16string_view piece) {
    std::copy(piece.begin(), piece.end(), next);
    next += piece.size();
  });
  return text;
}

namespace {

// One interface of an object that lives as long as its references (the creator holds the first).
template <class Interface, const IID* kInterfaceId>
class SingleInterfaceObject : public Interface {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == *kInterfaceId) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 protected:
  virtual ~SingleInterfaceObject() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

// The loop table with its rows read: its text is formatted when asked, on any thread.
class LoopTableText final
    : public SingleInterfaceObject<ICardyxLoopTableText, &IID_ICardyxLoopTableText> {
 public:
  explicit LoopTableText(LoopTableRows rows) : rows_(std::move(rows)) {}
  HRESULT WriteUtf8(ICardyxTextSink* sink, LONG threads) override {
    if (sink == nullptr) return E_POINTER;
    // The sink's failure ends the formatting: carried out of it as this exception.
    struct Stopped {
      HRESULT hr;
    };
    try {
      FormatLoopTable(rows_, static_cast<unsigned>(std::max<LONG>(threads, 0)), false,
                      [sink](std::string& piece) {
                        if (piece.size() > std::numeric_limits<ULONG>::max())
                          throw std::bad_alloc();
                        const HRESULT hr =
                            sink->Write(piece.data(), static_cast<ULONG>(piece.size()));
                        if (FAILED(hr)) throw Stopped{hr};
                      });
      return S_OK;
    } catch (const Stopped& stopped) {
      return stopped.hr;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  ~LoopTableText() override = default;
  LoopTableRows rows_;
};

// A tear-off over the results model: the loop table is built first, the relations and the
// summary use its point counts (built on first need).
class ResultsExport final
    : public SingleInterfaceObject<ICardyxResultsExport, &IID_ICardyxResultsExport> {
 public:
  explicit ResultsExport(CardyxData& data) : data_(data) { data_.AddRef(); }
  HRESULT GetLoopTable(BSTR* text, LONG* loops) override {
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    try {
      RelationPointCounts counts;
      std::int32_t n = 0;
      *text = BuildLoopTableBstr(data_, counts, n);
      counts_ = counts;
      counted_ = true;
      if (loops != nullptr) *loops = n;
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
  HRESULT ReadLoopTable(ICardyxLoopTableText** table, LONG* loops) override {
    if (table == nullptr) return E_POINTER;
    *table = nullptr;
    try {
      RelationPointCounts counts;
      std::int32_t n = 0;
      LoopTableRows rows = ReadLoopTableRows(data_, counts, n);
      *table = new LoopTableText(std::move(rows));
      counts_ = counts;
      counted_ = true;
      if (loops != nullptr) *loops = n;
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
  HRESULT GetRelations(BSTR* text) override {
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    try {
      Count();
      double slope = NAN, intercept = NAN;
      *text = Utf8ToBstr(BuildRelationsText(data_, counts_, slope, intercept));
      return *text != nullptr ? S_OK : E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
  HRESULT GetSummary(double* meanHeartRate, double* espvrSlope, double* espvrIntercept,
                     LONG* includedLoops) override {
    try {
      double minimum = NAN, maximum = NAN, mean = NAN;
      std::int32_t count = 0;
      data_.GetParameterSummary(kParamHR, minimum, maximum, mean, count);
      if (count == 0) mean = NAN;
      double intercept = NAN, slope = NAN, r = NAN;
      if (!data_.FitEspvrLinear(intercept, slope, r)) slope = intercept = NAN;
      const double pf = data_.PressureFactor(), vf = data_.VolumeFactor();
      slope *= pf / vf;
      intercept *= pf;
      std::int32_t included = 0;
      VChanData& loops = data_.First();
      for (std::int32_t i = 0; i < loops.LoopCount(); ++i) {
        CardyxEvent loop;
        if (loops.GetLoop(i, loop) && loop.status == kLoopStatusComputed) ++included;
      }
      if (meanHeartRate != nullptr) *meanHeartRate = mean;
      if (espvrSlope != nullptr) *espvrSlope = slope;
      if (espvrIntercept != nullptr) *espvrIntercept = intercept;
      if (includedLoops != nullptr) *includedLoops = included;
      return S_OK;
    } catch (...) {
      return E_FAIL;
    }
  }

  HRESULT FitRelationsAhead() override {
    data_.SetFitRelationsAhead(true);
    return S_OK;
  }

 private:
  ~ResultsExport() override { data_.Release(); }
  void Count() {
    if (counted_) return;
    RelationPointCounts counts;
    std::int32_t n = 0;
    BuildLoopTable(data_, counts, n);
    counts_ = counts;
    counted_ = true;
  }
  CardyxData& data_;
  RelationPointCounts counts_;
  bool counted_ = false;
};

}  // namespace

IUnknown* MakeResultsExport(CardyxData& data) { return new ResultsExport(data); }

}  // namespace Cardyx
