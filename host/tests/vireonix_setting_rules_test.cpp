// Every setting by its one rule through every door: the rules `vireonix document --print-rules`
// lists (every setting of every model) give the values to try, at and just beyond each end of a
// range, inside and outside a choice list, a unit with each control character, a channel the
// recording lacks, NaN and the infinities; `document --set`, `workflow`'s set-setting, the
// module's answer to a command's value (what --message and a macro ask) and to the same value
// restored from a document file (what run --settings and document --out ask) must accept and
// refuse them alike, in the same words, with the same exit code, and leave the setting with the
// same value. Then the faults found by hand as cases: a unit with a control character, a
// choice outside its list, a range by door, the exit code of a command's refused value, a document
// naming a channel the recording lacks, the two-channel calibration's channels given back, and a
// refused tick that must not apply later.
#include <gtest/gtest.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/cli/analyze_command.h"
#include "host/cli/command_checks.h"
#include "host/cli/command_line.h"
#include "host/cli/document_command.h"
#include "host/cli/workflow_command.h"
#include "host/document_file.h"
#include "host/number_text.h"
#include "host/tests/vireonix_process.h"
#include "hostclient/document_script_interfaces.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"

namespace vireonix_setting_rules_test {

namespace {

namespace fs = std::filesystem;
using Result = HostTests::VireonixResult;

const std::string kRaw = CARDYX_EXAMPLES_DIR "/mouse_lv_raw_signals.txt";
const std::string kAnalyzeMenu = "Cardyx|Analyze^ANALYZE";
// The raw recording's channels: pressure, conductance, ECG.
constexpr int kRawChannels = 3;

std::string Quote(const fs::path& p) { return HostTests::Quoted(p.string()); }

// The document and workflow doors run in this process: each run loads nothing the first has not.
Result Document(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Result r;
  r.code = Vireonix::RunDocument(args, CARDYX_MODULE_PATH, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}
Result Workflow(const fs::path& script, const fs::path& out, const std::string& recording = kRaw) {
  std::ostringstream o, e;
  Result r;
  r.code = Vireonix::RunWorkflow({recording, "--script", script.string(), "--out", out.string()},
                                 CARDYX_MODULE_PATH, o, e);
  r.out = o.str();
  r.err = e.str();
  return r;
}

// The value "model M setting S = V" of a --print-settings output ("?" when not listed).
std::string Printed(const std::string& out, int model, int setting) {
  const std::string head =
      "model " + std::to_string(model) + " setting " + std::to_string(setting) + " = ";
  const std::size_t at = out.find(head);
  if (at == std::string::npos) return "?";
  const std::size_t from = at + head.size();
  return out.substr(from, out.find('\n', from) - from);
}

struct Rule {
  int model = 0, setting = 0;
  std::string text;  // as --print-rules gives it
};

// Every setting of every model with its rule, from the document's own list.
const std::vector<Rule>& Rules() {
  static const std::vector<Rule> rules = [] {
    std::vector<Rule> list;
    const Result r = Document({kRaw, "--print-rules"});
    EXPECT_EQ(r.code, 0) << r.err;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
      Rule rule;
      char takes[8] = {};
      int used = 0;
      if (std::sscanf(line.c_str(), "model %d setting %d %5s %n", &rule.model, &rule.setting, takes,
                      &used) == 3 &&
          std::string(takes) == "takes") {
        rule.text = line.substr(static_cast<std::size_t>(used));
        list.push_back(rule);
      }
    }
    return list;
  }();
  return rules;
}

// A value to write and whether the setting's rule takes it (-1: the rule does not say; the doors
// must only agree); when refused for a reason the test knows, the words of that reason.
struct Trial {
  std::string value;
  int accepted;
  std::string reason = {};
  std::string printed = {};  // taken: what --print-settings lists then, when the test knows it
  // Refused beyond a range: a reason that names the number names it as written (blanks around
  // it dropped), whichever words the setting's model gives.
  bool namedAsWritten = false;
};

// The characters no unit takes, by kind, in the words a refusal names them: what breaks the line
// a unit heads (control characters, the line and paragraph separators), reorders it (the
// bidirectional controls) or hides part of it (invisible characters, a byte-order mark), and what
// stands for text lost in decoding (bytes that are no UTF-8 become U+FFFD).
struct RefusedCharacter {
  std::string bytes;  // UTF-8, or bytes that are none
  std::string kind, code;
};

const std::vector<RefusedCharacter>& RefusedCharacters() {
  static const std::vector<RefusedCharacter> characters = [] {
    std::vector<RefusedCharacter> list;
    // Every control character a command line carries (a NUL ends it): C0, DEL, C1.
    for (int c = 1; c < 0x20; ++c) {
      char code[8];
      std::snprintf(code, sizeof code, "U+%04X", c);
      list.push_back({std::string(1, static_cast<char>(c)), "a control character", code});
    }
    list.push_back({"\x7F", "a control character", "U+007F"});
    list.push_back({"\xC2\x80", "a control character", "U+0080"});
    list.push_back({"\xC2\x85", "a control character", "U+0085"});
    list.push_back({"\xC2\x9F", "a control character", "U+009F"});
    const char* separator = "a line or paragraph separator";
    list.push_back({"\xE2\x80\xA8", separator, "U+2028"});
    list.push_back({"\xE2\x80\xA9", separator, "U+2029"});
    const char* bidi = "a bidirectional control";
    list.push_back({"\xD8\x9C", bidi, "U+061C"});
    list.push_back({"\xE2\x80\x8E", bidi, "U+200E"});
    list.push_back({"\xE2\x80\x8F", bidi, "U+200F"});
    list.push_back({"\xE2\x80\xAA", bidi, "U+202A"});
    list.push_back({"\xE2\x80\xAE", bidi, "U+202E"});
    list.push_back({"\xE2\x81\xA6", bidi, "U+2066"});
    list.push_back({"\xE2\x81\xA9", bidi, "U+2069"});
    const char* invisible = "an invisible character";
    list.push_back({"\xC2\xAD", invisible, "U+00AD"});
    list.push_back({"\xCD\x8F", invisible, "U+034F"});
    list.push_back({"\xE1\x85\x9F", invisible, "U+115F"});
    list.push_back({"\xE1\x9E\xB4", invisible, "U+17B4"});
    list.push_back({"\xE1\xA0\x8E", invisible, "U+180E"});
    list.push_back({"\xE2\x80\x8B", invisible, "U+200B"});
    list.push_back({"\xE2\x80\x8D", invisible, "U+200D"});
    list.push_back({"\xE2\x81\xA0", invisible, "U+2060"});
    list.push_back({"\xE2\x81\xA4", invisible, "U+2064"});
    list.push_back({"\xE2\x81\xAA", invisible, "U+206A"});
    list.push_back({"\xE3\x85\xA4", invisible, "U+3164"});
    list.push_back({"\xEF\xBB\xBF", invisible, "U+FEFF"});
    list.push_back({"\xEF\xBE\xA0", invisible, "U+FFA0"});
    list.push_back({"\xEF\xBF\xB9", invisible, "U+FFF9"});
    list.push_back({"\xF0\x9D\x85\xB3", invisible, "U+1D173"});
    list.push_back({"\xF3\xA0\x80\x81", invisible, "U+E0001"});
    list.push_back({"\xF3\xA0\x81\xBF", invisible, "U+E007F"});
    // Every format character and default ignorable, not a few: variation selectors, prepended
    // concatenation marks, shorthand and hieroglyph format controls.
    list.push_back({"\xEF\xB8\x80", invisible, "U+FE00"});
    list.push_back({"\xEF\xB8\x8F", invisible, "U+FE0F"});
    list.push_back({"\xF3\xA0\x84\x80", invisible, "U+E0100"});
    list.push_back({"\xF3\xA0\x87\xAF", invisible, "U+E01EF"});
    list.push_back({"\xF0\x9B\xB2\xA0", invisible, "U+1BCA0"});
    list.push_back({"\xF0\x9B\xB2\xA3", invisible, "U+1BCA3"});
    list.push_back({"\xD8\x80", invisible, "U+0600"});
    list.push_back({"\xD8\x85", invisible, "U+0605"});
    list.push_back({"\xDB\x9D", invisible, "U+06DD"});
    list.push_back({"\xDC\x8F", invisible, "U+070F"});
    list.push_back({"\xE0\xA3\xA2", invisible, "U+08E2"});
    list.push_back({"\xF0\x91\x82\xBD", invisible, "U+110BD"});
    list.push_back({"\xF0\x91\x83\x8D", invisible, "U+110CD"});
    list.push_back({"\xF0\x93\x90\xB0", invisible, "U+13430"});
    list.push_back({"\xF0\x93\x90\xBF", invisible, "U+1343F"});
    const char* lost = "a replacement for bytes that are not UTF-8";
    list.push_back({"\xEF\xBF\xBD", lost, "U+FFFD"});      // the replacement character itself
    list.push_back({"\xFF", lost, "U+FFFD"});              // a byte no UTF-8 holds
    list.push_back({"\x80", lost, "U+FFFD"});              // a continuation byte alone
    list.push_back({"\xC0\xAF", lost, "U+FFFD"});          // an overlong '/'
    list.push_back({"\xED\xA0\x80", lost, "U+FFFD"});      // an encoded surrogate
    list.push_back({"\xE2\x80", lost, "U+FFFD"});          // a character cut short
    list.push_back({"\xF4\x90\x80\x80", lost, "U+FFFD"});  // beyond U+10FFFF
    return list;
  }();
  return characters;
}

std::string Number(double v) { return Vireonix::ShortestNumber(v); }

// The values a rule gives: each end of a range and the numbers just beyond, the choices at each
// end of a list and those just beyond it, each unit of a unit's family with and without a prefix
// letter and the texts beyond it, a unit with each character no unit takes (RefusedCharacters),
// every channel end and the first channel past the recording; NaN and the infinities for every
// setting (no number setting takes an infinity; a text may spell one).
std::vector<Trial> TrialsOf(const Rule& rule) {
  std::vector<Trial> trials = {{"inf", -1}, {"-inf", -1}, {"nan", -1}};
  const std::string& r = rule.text;
  if (r.rfind("range ", 0) == 0) {
    const std::string setting = std::to_string(rule.model) + "." + std::to_string(rule.setting);
    // NaN and the infinities, in every spelling a number has, in one wording at every number
    // setting whatever its range or its model's own checks.
    const std::string finite = "Setting " + setting + " must be a finite number.";
    for (const char* nonFinite : {"inf", "-inf", "+inf", "Infinity", "nan", "NAN", " nan "})
      trials.push_back({nonFinite, 0, finite});
    double low = 0, high = 0;
    std::istringstream in(r.substr(6));
    in >> low >> high;
    trials.push_back({Number(low), 1});
    trials.push_back({Number(high), 1});
    trials.push_back({Number(std::nextafter(low, -INFINITY)), 0});
    trials.push_back({Number(std::nextafter(high, INFINITY)), 0});
    // A number beyond the range is named as written, blanks around it dropped ("+1E+21", not
    // the shortest form "1e+21").
    if (high < 1e300) {
      std::string beyond = Number(high * 10);
      std::replace(beyond.begin(), beyond.end(), 'e', 'E');
      trials.push_back({" +" + beyond + " ", 0, "", "", true});
      trials.push_back({beyond + "0", 0, "", "", true});
    }
    // A negative zero is 0: where taken (0 may be refused by the model, as the cuvette slope and
    // the alpha factor refuse it), held and listed as 0; refused, named as written.
    for (const char* zero : {"-0", " -0.000 ", "-0e5"})
      trials.push_back({zero, low <= 0 && high >= 0 ? -1 : 0, "", "0", true});
    trials.push_back({"empty", r.find("or empty") != std::string::npos ? 1 : 0});
    // Blanks around a number are forgiven; a control character around it is not.
    trials.push_back({" " + Number(low) + " ", 1});
    for (const char* control : {"\n", "\r", "\v", "\t"}) {
      trials.push_back({Number(low) + control, 0});
      trials.push_back({control + Number(high), 0});
    }
  } else if (r.rfind("choices ", 0) == 0) {
    std::vector<long long> choices;
    std::istringstream in(r.substr(8));
    for (std::string c; std::getline(in, c, ',');) choices.push_back(std::stoll(c));
    const long long first = choices.front(), last = choices.back();
    trials.push_back({std::to_string(first), 1});
    trials.push_back({std::to_string(last), 1});
    trials.push_back({std::to_string(first - 1), 0});
    trials.push_back({std::to_string(last + 1), 0});
    trials.push_back({"2147483647", last == 2147483647 ? 1 : 0});
    trials.push_back({"-2147483648", 0});
  } else if (r.rfind("unit", 0) == 0) {
    // A unit that names its family ("unit L", "unit S,RVU") takes each of its units with a known
    // prefix letter or none, and nothing its prefix would scale wrongly or its header misquote.
    std::vector<std::string> family;
    std::istringstream in(r.size() > 5 ? r.substr(5) : std::string());
    for (std::string unit; std::getline(in, unit, ',');) family.push_back(unit);
    const std::string base = family.empty() ? "L" : family.front();
    trials.push_back({"m" + base, 1});
    if (!family.empty()) {
      std::string names;
      for (std::size_t i = 0; i < family.size(); ++i)
        names += (i == 0 ? "" : i + 1 == family.size() ? " or " : ", ") + family[i];
      const std::string wrong = "Setting " + std::to_string(rule.model) + "." +
                                std::to_string(rule.setting) + " takes the unit " + names +
                                " with or without a prefix letter (";
      for (const std::string& unit : family) {
        for (const std::string& taken :
             {unit, "m" + unit, "u" + unit, "\xC2\xB5" + unit, "\xCE\xBC" + unit, "k" + unit})
          trials.push_back({taken, 1});
        for (const std::string& other :
             {" m" + unit, "m" + unit + "]", "mX" + unit, "x" + unit, unit + "s", "m m" + unit})
          trials.push_back({other, 0, wrong});
      }
      for (const std::string other : {"mV", "m", "mmHg", "mg", "kPa", ""})
        if (std::find(family.begin(), family.end(), other) == family.end())
          trials.push_back({other, 0, wrong});
    }
    // Each character no unit takes inside the unit, and the last of each kind also before and
    // after it, with the words that name it whichever rule the unit also has.
    const std::vector<RefusedCharacter>& refused = RefusedCharacters();
    for (std::size_t i = 0; i < refused.size(); ++i) {
      const RefusedCharacter& c = refused[i];
      const std::string words = "Setting " + std::to_string(rule.model) + "." +
                                std::to_string(rule.setting) + " holds " + c.kind + " (" + c.code +
                                "), which no unit takes.";
      trials.push_back({"m" + c.bytes + base, 0, words});
      if (i + 1 == refused.size() || refused[i + 1].kind != c.kind) {
        trials.push_back({c.bytes + "m" + base, 0, words});
        trials.push_back({"m" + base + c.bytes, 0, words});
      }
    }
  } else if (r == "event source") {
    // A formula of the host's giving events over the recording's channels (the ECG is channel
    // 3), or none; one that does not read, names a channel the recording lacks, gives samples or
    // has an argument its detector cannot act on is refused for what it is.
    const std::string setting = std::to_string(rule.model) + "." + std::to_string(rule.setting);
    const std::string none = "Setting " + setting + " is no event source of the recording: ";
    trials.push_back({"", 1});
    trials.push_back({"CMPeakDet(ch3, 0.5, 0)", 1});
    trials.push_back({"cmpeakdet(CH3,0.0005,0.05,200)", 1});
    trials.push_back({"threshold(ch3, -0.25)", 1});
    trials.push_back({"CMPeakDet(ch3, 3.4e38, 10000)", 1});
    trials.push_back({"CMPeakDet(ch4, 0.5, 0)", 0,
                      none + "it names channel 4, which the recording does not have: it has 3 "
                             "channels."});
    trials.push_back({"threshold(rch9, 1)", 0,
                      none + "it names channel 9, which the recording does not have: it has 3 "
                             "channels."});
    trials.push_back({"CMPeakDet(ch0, 0.5, 0)", 0,
                      none + "it does not read as a formula (unknown name 'ch0' at offset 10)."});
    trials.push_back({"CMPeakDet(ch-1, 0.5, 0)", 0});
    trials.push_back({"CMPeakDet(ch3, nan, 0)", 0});
    trials.push_back({"CMPeakDet(ch3, 0.5", 0});
    trials.push_back(
        {"bogus", 0, none + "it does not read as a formula (unknown name 'bogus' at offset 0)."});
    trials.push_back({"vch99", 0, none + "it names vch99, which is no calculated channel."});
    trials.push_back({"ch3", 0, none + "it gives sampled values, not events."});
    trials.push_back({"CMPeakDet(ch3, 1e300, 0)", 0,
                      none + "argument 2 of CMPeakDet (the height) is 1e+300, where it takes a "
                             "number above 0 and at most 3.40282347e+38."});
    trials.push_back({"CMPeakDet(ch3, 3.5e38, 0)", 0});
    trials.push_back({"CMPeakDet(ch3, 0, 0)", 0});
    trials.push_back({"CMPeakDet(ch3, -0.5, 0)", 0});
    trials.push_back({"CMPeakDet(ch3, 0.5, -0.001)", 0,
                      none + "argument 3 of CMPeakDet (the minimum period) is -0.001, where it "
                             "takes a finite number of seconds, 0 or more."});
    trials.push_back({"CMPeakDet(ch3, 0.5, 1e308*10)", 0});
    trials.push_back({"CMPeakDet(ch3, 0.5, 0, 0)", 0});
    trials.push_back({"threshold(ch3, 1e39)", 0});
    trials.push_back({"threshold(shift(ch3, 1e308*10), 1)", 0});
    // Each character no event source takes, as no unit takes it, inside the formula.
    for (const RefusedCharacter& c : RefusedCharacters())
      trials.push_back({"CMPeakDet(ch3," + c.bytes + "0.5, 0)", 0,
                        "Setting " + setting + " holds " + c.kind + " (" + c.code +
                            "), which no event source takes."});
  } else if (r == "region start" || r == "region end") {
    // A record:sample of the recording (records from 0; the raw recording has 3); the other end
    // is at 0:0, as a document starts, and held: one end written alone is judged as a position,
    // the order of the two by the run (a start past the held end is taken, the run refused).
    const bool end = r == "region end";
    const std::string refusal = "Setting " + std::to_string(rule.model) + "." +
                                std::to_string(rule.setting) + " is no " + (end ? "end" : "start") +
                                " of a region of the recording: ";
    trials.push_back({"0:0", 1});
    trials.push_back({"0:100", 1});
    // A start at the record after the last is the start of the record online sampling adds.
    const std::string noRecord3 = refusal + "record 3 does not exist: the recording has 3 records.";
    trials.push_back({"3:0", end ? 0 : 1, end ? noRecord3 : ""});
    trials.push_back({"4:0", 0, refusal + "record 4 does not exist: the recording has 3 records."});
    trials.push_back({"3:1", 0, refusal + "record 3 does not exist: the recording has 3 records."});
    trials.push_back({"-1:0", 0});
    trials.push_back(
        {"0:-1", 0, refusal + "sample -1 is before the start of record 0 (sample 0)."});
    trials.push_back({"0:2147483647", 0});
    // The end of the data as the end: no position given (the open end of a region sampled
    // online). Any other position in record 0x7FFFFFFF is a record the recording lacks, the
    // last one before it too.
    const auto noRecord = [&](const std::string& record) {
      return refusal + "record " + record + " does not exist: the recording has 3 records.";
    };
    trials.push_back({"2147483647:2147483647", end ? 1 : 0, end ? "" : noRecord("2147483647")});
    trials.push_back({"2147483647:0", 0, noRecord("2147483647")});
    trials.push_back({"2147483647:5", 0, noRecord("2147483647")});
    trials.push_back({"2147483646:0", 0, noRecord("2147483646")});
  } else if (r.rfind("positions of setting ", 0) == 0) {
    // Positions in a list setting of the same model, empty as a document starts: no position
    // names an entry of it.
    const std::string setting = std::to_string(rule.model) + "." + std::to_string(rule.setting);
    const std::string list = std::to_string(rule.model) + "." + r.substr(21);
    const auto past = [&](const std::string& p) {
      return "Setting " + setting + " selects position " + p + " of the list of setting " + list +
             ", which is empty.";
    };
    trials.push_back({"[]", 1});
    trials.push_back({"[0]", 0, past("0")});
    trials.push_back({"[5]", 0, past("5")});
    trials.push_back({"[3,-1]", 0, past("-1")});
    trials.push_back({"[2147483647]", 0, past("2147483647")});
  } else if (r.rfind("bolus regions", 0) == 0) {
    // Each entry taken over a region of the recording (3 records), or over none given (an entry
    // typed in: both ends at record 2147483647).
    const std::string refusal = "Setting " + std::to_string(rule.model) + "." +
                                std::to_string(rule.setting) + " holds at position ";
    trials.push_back({"[]", 1});
    trials.push_back({"[(0.001,0:0,0:100,[])]", 1});
    trials.push_back({"[(0.001,2147483647:2147483647,2147483647:2147483647,[])]", 1});
    trials.push_back({"[(0.001,0:0,0:100,[]),(0.002,4:0,4:10,[1])]", 0,
                      refusal + "1 a bolus taken over no region of the recording: record 4 does "
                                "not exist: the recording has 3 records."});
    trials.push_back({"[(0.001,0:100,0:0,[])]", 0,
                      refusal + "0 a bolus taken over no region of the recording: the selection "
                                "ends before it starts."});
    trials.push_back({"[(0.001,0:-1,0:10,[])]", 0});
    // Each entry's value by the range the rule prints (the parallel volume's), its excluded
    // loops indices of the loops its region can hold (fewer than its samples), none without one.
    double low = 0, high = 0;
    std::istringstream in(r.substr(r.find("values ") + 7));
    in >> low >> high;
    const std::string entry = refusal + "0 a bolus ";
    const auto valued = [](const std::string& v) { return "[(" + v + ",0:0,0:100,[])]"; };
    for (const double v : {low, high})
      trials.push_back({valued(Number(v)), 1});
    trials.push_back({valued("empty"), 1});
    for (const double v : {std::nextafter(low, -INFINITY), std::nextafter(high, INFINITY),
                           double(INFINITY), -double(INFINITY), double(NAN)})
      trials.push_back({valued(Number(v)), 0,
                        entry + "whose value must be a finite number from " + Number(low) +
                            " to " + Number(high) + ", not " + Number(v) + "."});
    trials.push_back({"[(0.001,0:0,0:100,[0,99])]", 1});
    trials.push_back({"[(0.001,0:0,0:100,[100])]", 0,
                      entry + "excluding loop 100, past the loops its region of 100 samples can "
                              "hold."});
    trials.push_back({"[(0.001,0:0,0:100,[-5])]", 0,
                      entry + "excluding loop -5, which is no index of a loop (0 or more)."});
    trials.push_back({"[(0.001,2147483647:2147483647,2147483647:2147483647,[1])]", 0,
                      entry + "excluding loop 1 with no region to find loops in."});
    // One end given and the other not is no region either.
    trials.push_back({"[(0.001,2147483647:2147483647,0:10,[])]", 0,
                      refusal + "0 a bolus taken over no region of the recording: record "
                                "2147483647 does not exist: the recording has 3 records."});
    trials.push_back({"[(0.001,0:0,2147483647:0,[])]", 0,
                      refusal + "0 a bolus taken over no region of the recording: record "
                                "2147483647 does not exist: the recording has 3 records."});
  } else if (r == "loops") {
    // Indices of loops, judged against the loops while there are some: the recording is not
    // analysed, and only what no loop can be is refused.
    const std::string setting = std::to_string(rule.model) + "." + std::to_string(rule.setting);
    trials.push_back({"[]", 1});
    trials.push_back({"[0,5]", 1});
    for (const char* negative : {"-1", "-2147483648"})
      trials.push_back({std::string("[") + negative + ",3]", 0,
                        "Setting " + setting + " excludes loop " + negative +
                            ", which is no index of a loop (0 or more)."});
  } else if (r.rfind("columns ", 0) == 0) {
    // Column numbers of a table, each from the first to the last it has.
    long long low = 0, high = 0;
    std::istringstream in(r.substr(8));
    in >> low >> high;
    const auto past = [&](long long c) {
      return "Setting " + std::to_string(rule.model) + "." + std::to_string(rule.setting) +
             " names column " + std::to_string(c) + ", which the table does not have: it has "
             "columns " + std::to_string(low) + " to " + std::to_string(high) + ".";
    };
    trials.push_back({"[" + std::to_string(low) + "," + std::to_string(high) + "]", 1});
    trials.push_back({"[" + std::to_string(high + 1) + "]", 0, past(high + 1)});
    trials.push_back({"[" + std::to_string(low) + ",2147483647]", 0, past(2147483647)});
    trials.push_back({"[3," + std::to_string(low - 1) + "]", 0, past(low - 1)});
    trials.push_back({"[-2147483648]", 0, past(-2147483648LL)});
  } else if (r == "numbers" || r == "table of numbers") {
    // Finite numbers or empty cells; a table of at most 65536 rows and as many columns.
    const std::string setting = "Setting " + std::to_string(rule.model) + "." +
                                std::to_string(rule.setting) + " holds ";
    const std::string where = ", where it takes a finite number or empty.";
    if (r == "numbers") {
      trials.push_back({"[]", 1});
      trials.push_back({"[1e-06,-5,empty,1.7976931348623157e+308]", 1});
      trials.push_back({"[inf]", 0, setting + "inf at position 0" + where});
      trials.push_back({"[-5,-inf,nan]", 0, setting + "-inf at position 1" + where});
      trials.push_back({"[1,nan]", 0, setting + "nan at position 1" + where});
    } else {
      const std::string shape = "Setting " + std::to_string(rule.model) + "." +
                                std::to_string(rule.setting) + " is a table of ";
      trials.push_back({"0x0[]", 1});
      trials.push_back({"2x2[1,empty,-3,4e-300]", 1});
      trials.push_back({"1x2[inf,-inf]", 0, setting + "inf at row 0, column 0" + where});
      trials.push_back({"2x2[1,2,3,nan]", 0, setting + "nan at row 1, column 1" + where});
      // A table without cells keeps its other side (its last column deleted), within the bound.
      trials.push_back({"3x0[]", 1});
      trials.push_back({"0x65536[]", 1});
      trials.push_back({"2147483647x0[]", 0,
                        shape + "2147483647 rows and 0 columns: a table has 0 to 65536 of each."});
      trials.push_back({"0x65537[]", 0,
                        shape + "0 rows and 65537 columns: a table has 0 to 65536 of each."});
    }
  } else if (r.rfind("segment of setting 1.", 0) == 0) {
    // An entry of the chosen catheter's segments: a new document's catheter (Manual, 7) has
    // none, and -1 alone is taken.
    const auto none = [&](const std::string& entry) {
      return "Setting " + std::to_string(rule.model) + "." + std::to_string(rule.setting) +
             " chooses segment entry " + entry + " of catheter 7 (setting " + r.substr(19) +
             "), which has no segments: -1 for none.";
    };
    trials.push_back({"-1", 1});
    for (const char* entry : {"0", "3", "-2", "2147483647"})
      trials.push_back({entry, 0, none(entry)});
  } else if (r == "channel") {
    trials.push_back({"none", 1});
    trials.push_back({std::to_string(kRawChannels), 0});
    trials.push_back({"-2", 0});
  } else if (r == "loop") {
    // The recording is not analysed: it has no loops, and -1 (none) is the one index.
    trials.push_back({"-1", 1});
    trials.push_back({"0", 0});
    trials.push_back({"-2", 0});
    trials.push_back({"2147483647", 0});
  }
  return trials;
}

// What a door made of a write: its exit code, its words after the door's own prefix (empty when
// it took the value) and the setting's value afterwards (from the document's listing, or the
// workflow's expectation of that listing).
struct DoorOutcome {
  int code = -1;
  std::string words;
};

DoorOutcome ThroughSet(const Rule& rule, const std::string& value, std::string* printed) {
  const std::string write =
      std::to_string(rule.model) + "." + std::to_string(rule.setting) + "=" + value;
  const Result r = Document({kRaw, "--set", write, "--print-settings"});
  DoorOutcome o{r.code, {}};
  if (r.code == 0) {
    *printed = Printed(r.out, rule.model, rule.setting);
    return o;
  }
  const std::string head = "vireonix document: --set ";
  const std::string tail = " (see vireonix document --help)\n";
  EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
  // The written text is escaped: the words start after the first ": " past it.
  const std::size_t words = r.err.find(": ", head.size() + 2);
  o.words = words == std::string::npos ? r.err : r.err.substr(words + 2);
  if (o.words.size() >= tail.size() &&
      o.words.compare(o.words.size() - tail.size(), tail.size(), tail) == 0)
    o.words.resize(o.words.size() - tail.size());
  return o;
}

// Whether a workflow script's quoted text can hold the value: no line end, no other character
// some reader ends a line at, and nothing that is not UTF-8.
bool ScriptLineCanHold(const std::string& value) {
  std::u16string units;
  if (!DecodeUtf8(value, units)) return false;
  for (char16_t c : units)
    if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085' ||
        c == u'\u2028' || c == u'\u2029')
      return false;
  return true;
}

DoorOutcome ThroughSetSetting(const fs::path& folder, const Rule& rule, const std::string& value,
                              const std::string& printed) {
  const fs::path script = folder / "set.workflow";
  std::string text = "set-setting " + std::to_string(rule.model) + " " +
                     std::to_string(rule.setting) + " \"" + value + "\"\n";
  if (!printed.empty())
    text += "expect-setting " + std::to_string(rule.model) + " " + std::to_string(rule.setting) +
            " \"" + printed + "\"\n";
  std::ofstream(script, std::ios::binary) << text;
  const Result r = Workflow(script, folder / "wf");
  DoorOutcome o{r.code, {}};
  if (r.code == 0) return o;
  const std::string head = script.string() + ":1: ";
  EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
  o.words = r.err.rfind(head, 0) == 0 ? r.err.substr(head.size()) : r.err;
  if (!o.words.empty() && o.words.back() == '\n') o.words.pop_back();
  return o;
}

std::string TakeText(BSTR text) {
  std::string utf8 =
      text != nullptr ? Utf16ToUtf8(std::u16string_view(text, SysStringLen(text))) : std::string();
  SysFreeString(text);
  return utf8;
}

// The module's document over the recording in this process, for the doors that ask the rules
// without the command line: a command's values asked before it is delivered (CheckSetting, as
// --message and a macro ask them) and a document's settings restored as saved (a value written
// unchecked, as a document file holds it, then the model's values asked, as run --settings and
// document --out ask them).
class ModuleDoors {
 public:
  ModuleDoors() : job_(Options(), CARDYX_MODULE_PATH, err_, false, SetUp()) {
    job_.Document().QueryInterface(IID_ICardyxDocumentScript, script_.ReleaseAndGetVoidAddress());
    EXPECT_TRUE(script_);
  }

  // The words a command's value gets, in the form of --set's refusal (empty when taken).
  DoorOutcome Asked(const Rule& rule, const std::string& value) {
    script_->FindModel(rule.model, VARIANT_TRUE);
    BSTR reason = nullptr;
    const HRESULT hr =
        script_->CheckSetting(rule.model, rule.setting, Utf8ToUtf16(value).c_str(), -1, &reason);
    const std::string why = TakeText(reason);
    if (SUCCEEDED(hr)) return {0, {}};
    return {2, Vireonix::SettingRefusal(rule.model, rule.setting, value, hr, why)};
  }

  // The reason the model gives for its values with `value` restored unchecked (empty when they
  // pass, or when the value does not read); the setting is then given its value back.
  std::string Restored(const Rule& rule, const std::string& value) {
    BSTR before = nullptr;
    script_->CompareSetting(rule.model, rule.setting, u"0", &before);
    const std::u16string original = Utf8ToUtf16(TakeText(before));
    const std::u16string text = Utf8ToUtf16(value);
    if (FAILED(
            script_->WriteSetting(rule.model, rule.setting, text.c_str(), VARIANT_FALSE, nullptr)))
      return {};
    BSTR reason = nullptr;
    const HRESULT hr = script_->CheckModelValues(rule.model, &reason);
    const std::string why = TakeText(reason);
    script_->WriteSetting(rule.model, rule.setting, original.c_str(), VARIANT_FALSE, nullptr);
    return hr == E_FAIL ? why : std::string();
  }

 private:
  static Vireonix::AnalyzeOptions Options() {
    Vireonix::AnalyzeOptions options;
    options.recording = kRaw;
    return options;
  }
  static Vireonix::DocumentSetUp SetUp() {
    Vireonix::DocumentSetUp setUp;
    setUp.analyze = false;
    return setUp;
  }
  std::ostringstream err_;
  Vireonix::AnalysisJob job_;
  ComPtr<ICardyxDocumentScript> script_;
};

// A model and a half of its settings (those of even or odd id): small cases, each a few seconds
// under the sanitizers.
class SettingRules : public ::testing::TestWithParam<std::tuple<int, int>> {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vx-rules-" + std::to_string(::getpid()) + "-" +
                                           std::to_string(std::get<0>(GetParam())) + "-" +
                                           std::to_string(std::get<1>(GetParam())));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

// A door names a number as it was given it ("not +1E+21."), a document file's value is named as
// held, in its shortest form ("not 1e+21."): the words of `written` for the value held.
std::string AsHeld(std::string words, const std::string& written) {
  const std::size_t first = written.find_first_not_of(' ');
  if (first == std::string::npos) return words;
  const std::string trimmed = written.substr(first, written.find_last_not_of(' ') - first + 1);
  const std::string core = trimmed[0] == '+' ? trimmed.substr(1) : trimmed;
  char* end = nullptr;
  double v = std::strtod(core.c_str(), &end);
  if (core.empty() || *end != '\0' || !std::isfinite(v)) return words;
  if (v == 0) v = 0;  // held as 0
  const std::string from = "not " + trimmed + ".", to = "not " + Number(v) + ".";
  if (const std::size_t at = words.find(from); at != std::string::npos)
    words.replace(at, from.size(), to);
  return words;
}

// One model's settings, each value through every door that writes or asks a setting's value.
TEST_P(SettingRules, EveryValueIsTakenOrRefusedAlikeByEveryDoor) {
  const auto [model, half] = GetParam();
  ModuleDoors module;
  int settings = 0;
  for (const Rule& rule : Rules()) {
    if (rule.model != model) continue;
    ++settings;
    if (rule.setting % 2 != half) continue;
    for (const Trial& t : TrialsOf(rule)) {
      SCOPED_TRACE("model " + std::to_string(model) + " setting " + std::to_string(rule.setting) +
                   " (" + rule.text + ") = " + t.value);
      // A line end, or a character some reader ends a line at, cannot stand inside a script's
      // text, nor can bytes that are no UTF-8: the script reader refuses the line itself, and
      // that value has the one door.
      const bool scriptable = ScriptLineCanHold(t.value);
      std::string printed;
      const DoorOutcome set = ThroughSet(rule, t.value, &printed);
      if (t.accepted >= 0) {
        EXPECT_EQ(set.code, t.accepted == 1 ? 0 : 2) << set.words;
      }
      if (!t.reason.empty()) {
        EXPECT_NE(set.words.find(" (" + t.reason), std::string::npos) << set.words;
      }
      if (!t.printed.empty() && set.code == 0) {
        EXPECT_EQ(printed, t.printed);
      }
      if (t.namedAsWritten && set.words.find(", not ") != std::string::npos) {
        const std::size_t first = t.value.find_first_not_of(' ');
        const std::string trimmed =
            t.value.substr(first, t.value.find_last_not_of(' ') - first + 1);
        EXPECT_NE(set.words.find(", not " + trimmed + "."), std::string::npos) << set.words;
      }
      // A refusal is a usage error; nothing fails otherwise.
      EXPECT_TRUE(set.code == 0 || set.code == 2) << set.code << " " << set.words;
      // Asked as a command's value is asked: the same answer in the same words.
      const DoorOutcome asked = module.Asked(rule, t.value);
      EXPECT_EQ(asked.code, set.code) << asked.words;
      EXPECT_EQ(asked.words, set.words);
      // Restored as a document file holds it: the run that would use it is refused for the
      // reason --set gives (the words inside its parentheses).
      const std::string restored = module.Restored(rule, t.value);
      if (set.code == 0) {
        // A value taken is never refused by its own rule when restored. It may turn on the use
        // of another setting that then has to name something (1.28 = 1 reads the event source
        // of 1.29, empty at first): the run is refused by that setting's rule.
        const std::string own =
            "Setting " + std::to_string(rule.model) + "." + std::to_string(rule.setting) + " ";
        // The one exception: a region's start past its held end, whose order the run judges.
        if (rule.text == "region start" && t.value == "0:100") {
          EXPECT_EQ(restored, own + "is no start of a region of the recording: the selection ends "
                                    "before it starts.");
        } else {
          EXPECT_TRUE(restored.empty() ||
                      (restored.rfind(own, 0) != 0 && restored.rfind("Setting ", 0) == 0))
              << restored;
        }
      } else if (rule.text == "loop") {
        // A document's saved selection is no refusal of its run: an analysis that finds fewer
        // loops puts it back to none.
        EXPECT_EQ(restored, "");
      } else if (set.words.find(" refuses ") != std::string::npos) {
        EXPECT_NE(restored, "");
        EXPECT_NE(AsHeld(set.words, t.value).find("(" + restored + ")"), std::string::npos)
            << restored;
      }
      if (!scriptable) continue;
      const DoorOutcome setting = ThroughSetSetting(folder_, rule, t.value, printed);
      // The workflow pane makes the models its pages and views use; another has no door there.
      if (setting.words == "there is no model " + std::to_string(model)) continue;
      EXPECT_EQ(setting.code, set.code) << setting.words;
      EXPECT_EQ(setting.words, set.words);
    }
  }
  EXPECT_GT(settings, 0);
}

std::string ModelName(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
  return "Model" + std::to_string(std::get<0>(info.param)) +
         (std::get<1>(info.param) == 0 ? "EvenSettings" : "OddSettings");
}

INSTANTIATE_TEST_SUITE_P(EveryModel, SettingRules,
                         ::testing::Combine(::testing::Range(1, 20), ::testing::Values(0, 1)),
                         ModelName);

// The unit settings and the families their quantities make them (the units the calibration pages
// offer, which the prefix scales): the volume units of the cuvette, volume and known-volume
// calibrations take L, the magnitude calibration's S, and the conductance calibration's S or RVU
// (mS and RVU on its own page, µS and mS on the two-channel page). A unit setting the list gives
// without a family is one this table does not know.
TEST(SettingRuleList, EveryUnitSettingTakesItsQuantitysFamily) {
  const std::map<std::pair<int, int>, std::string> families = {
      {{3, 13}, "unit S,RVU"}, {{5, 33}, "unit L"},  {{11, 49}, "unit L"},
      {{14, 64}, "unit L"},    {{16, 87}, "unit S"},
  };
  std::size_t units = 0;
  for (const Rule& rule : Rules()) {
    if (rule.text.rfind("unit", 0) != 0) continue;
    ++units;
    const auto family = families.find({rule.model, rule.setting});
    ASSERT_NE(family, families.end()) << rule.model << "." << rule.setting << " " << rule.text;
    EXPECT_EQ(rule.text, family->second) << rule.model << "." << rule.setting;
  }
  EXPECT_EQ(units, families.size());
}

// Every setting that holds a number says the rule its model checks it by: none of them is "any"
// (a number a model's check refuses, such as NaN in a calibration's point, is refused by a rule
// the list names and the generated cases above try).
TEST(SettingRuleList, EverySettingHoldingANumberSaysItsRule) {
  const Result printed = Document({kRaw, "--print-settings"});
  ASSERT_EQ(printed.code, 0) << printed.err;
  std::size_t numbers = 0;
  for (const Rule& rule : Rules()) {
    const std::string value = Printed(printed.out, rule.model, rule.setting);
    ASSERT_NE(value, "?") << rule.model << "." << rule.setting << " is not printed";
    double number = 0;
    std::istringstream in(value);
    const bool isNumber = value == "empty" || value == "nan" || ((in >> number) && in.eof());
    if (!isNumber) continue;
    ++numbers;
    EXPECT_NE(rule.text, "any") << "setting " << rule.model << "." << rule.setting << " = "
                                << value;
  }
  EXPECT_GT(numbers, 0u);
}

// Every setting's printed text is a value `--set` takes and gives the same setting back: for every
// setting of every model, --print-settings, then --set NAME=printed, then --print-settings prints
// the same, on a document with its defaults and on one whose lists, sets, matrix and boluses hold
// something.
class SettingTexts : public ::testing::TestWithParam<int> {};

TEST_P(SettingTexts, EveryPrintedValueReadsBackThroughSet) {
  const int model = GetParam();
  const std::vector<std::vector<std::string>> documents = {
      {kRaw},
      {kRaw, "--set", "5.37=[1e-06,2.5e-06,empty]", "--set", "5.38=2x3[1,2,empty,4,5.5,6]", "--set",
       "6.40=[(0.5,0:10,0:20,[1,2]),(empty,1:5,2147483647:2147483647,[])]", "--set", "6.41=[0]",
       "--set", "8.61=[1,4]", "--set", "12.55=[0,3,7]", "--set", "1.29=CMPeakDet(ch3, 0.5, 0)",
       "--set", "2.3=0.85", "--set", "3.13=RVU"},
  };
  for (const std::vector<std::string>& document : documents) {
    std::vector<std::string> print = document;
    print.push_back("--print-settings");
    const Result before = Document(print);
    ASSERT_EQ(before.code, 0) << before.err;
    int settings = 0;
    for (const Rule& rule : Rules()) {
      if (rule.model != model) continue;
      ++settings;
      const std::string value = Printed(before.out, rule.model, rule.setting);
      const std::string write =
          std::to_string(rule.model) + "." + std::to_string(rule.setting) + "=" + value;
      SCOPED_TRACE(write + " (on a document of " + std::to_string(document.size()) + " words)");
      std::vector<std::string> args = document;
      args.insert(args.end(), {"--set", write, "--print-settings"});
      const Result after = Document(args);
      EXPECT_EQ(after.code, 0) << after.err;
      EXPECT_EQ(after.out, before.out);
    }
    EXPECT_GT(settings, 0);
  }
}

// The model's printed lines, fed back one `--set` each in printed order onto the plain recording,
// give the same settings: a value is never judged against one the line after it replaces (the
// region's start is printed before its end). The document has a region and the values above set.
TEST_P(SettingTexts, ThePrintedLinesReadBackOneSetEachInPrintedOrder) {
  const int model = GetParam();
  const std::vector<std::string> document = {kRaw,
                                             "--set",
                                             "1.60=1:2000",
                                             "--set",
                                             "1.59=0:500",
                                             "--set",
                                             "1.30=20",
                                             "--set",
                                             "1.31=80",
                                             "--set",
                                             "5.37=[1e-06,2.5e-06,empty]",
                                             "--set",
                                             "6.40=[(0.5,0:10,0:20,[1,2])]",
                                             "--set",
                                             "6.41=[0]",
                                             "--set",
                                             "3.13=RVU"};
  std::vector<std::string> print = document;
  print.push_back("--print-settings");
  const Result before = Document(print);
  ASSERT_EQ(before.code, 0) << before.err;
  std::vector<std::string> args = {kRaw};
  const std::string head = "model " + std::to_string(model) + " setting ";
  std::istringstream lines(before.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(head, 0) != 0) continue;
    const std::size_t equals = line.find(" = ");
    ASSERT_NE(equals, std::string::npos) << line;
    args.insert(args.end(), {"--set", std::to_string(model) + "." +
                                          line.substr(head.size(), equals - head.size()) + "=" +
                                          line.substr(equals + 3)});
  }
  ASSERT_GT(args.size(), 1u);
  args.push_back("--print-settings");
  const Result after = Document(args);
  EXPECT_EQ(after.code, 0) << after.err;
  std::string want, got;
  for (const std::string* out : {&before.out, &after.out}) {
    std::istringstream in(*out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(head, 0) == 0) (out == &before.out ? want : got) += line + "\n";
  }
  EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(EveryModel, SettingTexts, ::testing::Range(1, 20),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Model" + std::to_string(info.param);
                         });

class SettingRuleFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vx-rule-faults-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
    return folder_ / name;
  }
  // `run MACRO R --settings SAVED` and `document SAVED --out` are each refused with `reason`,
  // exit 2, nothing written.
  void ExpectRunsRefused(const fs::path& saved, const std::string& reason) {
    const fs::path macro = Write("analyze.macro", "Doc.AnalyzeCardyxNow()\n");
    const Result run =
        HostTests::RunVireonix("run " + Quote(macro) + " " + Quote(kRaw) + " --settings " +
                                   Quote(saved) + " --out " + Quote(folder_ / "run"),
                               folder_);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "vireonix run: --settings " + saved.string() + ": " + reason + "\n");
    EXPECT_FALSE(fs::exists(folder_ / "run"));
    const Result document =
        Document({saved.string(), "--menu", kAnalyzeMenu, "--out", (folder_ / "doc").string()});
    EXPECT_EQ(document.code, 2);
    EXPECT_EQ(document.err,
              "vireonix document: --out " + (folder_ / "doc").string() + ": " + reason + "\n");
    EXPECT_FALSE(fs::exists(folder_ / "doc" / "loops.tsv"));
  }
  fs::path folder_;
};

// A unit with a control character (with the cuvette calibration applied, whose unit heads the
// volume columns), a choice outside its list and a minimum peak height outside the settings
// dialog's range: refused by `--set` and set-setting alike, exit 2, in the same words naming the
// rule, before anything is analysed or written.
TEST_F(SettingRuleFaults, UnitsChoicesAndRangesAreRefusedAlikeByEveryDoor) {
  const std::vector<std::string> cuvette = {"--set", "1.34=false", "--set", "1.2=1",
                                            "--set", "5.15=1e-5",  "--set", "5.16=0",
                                            "--set", "5.17=true"};
  const struct {
    int model, setting;
    std::string value, reason;
    std::string shown = {};  // the value as the refusal quotes it, when not as written
  } cases[] = {
      {5, 33, "m\nL", "Setting 5.33 holds a control character (U+000A), which no unit takes."},
      {5, 33, "m\x01L", "Setting 5.33 holds a control character (U+0001), which no unit takes."},
      {5, 33, "m\tL", "Setting 5.33 holds a control character (U+0009), which no unit takes."},
      {3, 13, "m\x01S", "Setting 3.13 holds a control character (U+0001), which no unit takes."},
      {1, 72, "5", "Setting 1.72 takes 0 or 1, not 5."},
      {13, 62, "9", "Setting 13.62 takes 0, 1, 2 or 3, not 9."},
      {8, 23, "99", "Setting 8.23 takes 0, 1, 2 or 3, not 99."},
      {1, 0, "2147483647", "Setting 1.0 takes 0, 1, 2, 3, 4, 5 or 6, not 2147483647."},
      {1, 0, "-2147483648", "Setting 1.0 takes 0, 1, 2, 3, 4, 5 or 6, not -2147483648."},
      {1, 30, "0", "Setting 1.30 takes a number from 1e-09 to 1000, not 0."},
      {1, 30, "-5", "Setting 1.30 takes a number from 1e-09 to 1000, not -5."},
      {1, 30, "5000", "Setting 1.30 takes a number from 1e-09 to 1000, not 5000."},
      {1, 30, "1e39", "Setting 1.30 takes a number from 1e-09 to 1000, not 1e39."},
      {1, 30, "empty", "Setting 1.30 takes a number from 1e-09 to 1000, not empty."},
      {5, 33, " mL",
       "Setting 5.33 takes the unit L with or without a prefix letter (mL, uL, \xC2\xB5L, "
       "\xCE\xBCL, L, ...)."},
      {5, 33, "mL]",
       "Setting 5.33 takes the unit L with or without a prefix letter (mL, uL, \xC2\xB5L, "
       "\xCE\xBCL, L, ...)."},
      {10, 42, "1e308", "Setting 10.42 takes a number from 0.001 to 1000, not 1e308."},
      {10, 42, "1e-300", "Setting 10.42 takes a number from 0.001 to 1000, not 1e-300."},
      {10, 42, "0", "Alpha can not be exactly 0.0"},
      // Every unit setting, a character that breaks, reorders or hides its line; and a volume or
      // conductance unit outside its family.
      {11, 49, "m\xE2\x80\xA8L",
       "Setting 11.49 holds a line or paragraph separator (U+2028), which no unit takes.",
       "m\\u2028L"},
      {3, 13, "m\xE2\x80\xAES",
       "Setting 3.13 holds a bidirectional control (U+202E), which no unit takes.", "m\\u202ES"},
      {14, 64, "\xEF\xBB\xBFmL",
       "Setting 14.64 holds an invisible character (U+FEFF), which no unit takes.", "\\uFEFFmL"},
      {16, 87, "m\xE2\x80\x8BS",
       "Setting 16.87 holds an invisible character (U+200B), which no unit takes.", "m\\u200BS"},
      {5, 33, "m\xFFL",
       "Setting 5.33 holds a replacement for bytes that are not UTF-8 (U+FFFD), which no unit "
       "takes.",
       "m\\xFFL"},
      {11, 49, "mS",
       "Setting 11.49 takes the unit L with or without a prefix letter (mL, uL, \xC2\xB5L, "
       "\xCE\xBCL, L, ...)."},
      {14, 64, "mg",
       "Setting 14.64 takes the unit L with or without a prefix letter (mL, uL, \xC2\xB5L, "
       "\xCE\xBCL, L, ...)."},
      {16, 87, "RVU",
       "Setting 16.87 takes the unit S with or without a prefix letter (mS, uS, \xC2\xB5S, "
       "\xCE\xBCS, S, ...)."},
      {3, 13, "mV",
       "Setting 3.13 takes the unit S or RVU with or without a prefix letter (mS, uS, \xC2\xB5S, "
       "\xCE\xBCS, S, RVU, "
       "...)."},
  };
  for (const auto& c : cases) {
    const std::string id = std::to_string(c.model) + "." + std::to_string(c.setting);
    SCOPED_TRACE(id + "=" + c.value);
    std::vector<std::string> args = {kRaw};
    args.insert(args.end(), cuvette.begin(), cuvette.end());
    args.insert(args.end(), {"--set", id + "=" + c.value, "--out", (folder_ / "out").string()});
    const Result set = Document(args);
    EXPECT_EQ(set.code, 2);
    const std::string words = "model " + std::to_string(c.model) + " refuses '" +
                              (!c.shown.empty()      ? c.shown
                               : c.value == "m\nL"   ? std::string("m\\nL")
                               : c.value == "m\tL"   ? std::string("m\\tL")
                               : c.value == "m\x01L" ? std::string("m\\u0001L")
                               : c.value == "m\x01S" ? std::string("m\\u0001S")
                                                     : c.value) +
                              "' for setting " + std::to_string(c.setting) + " (" + c.reason + ")";
    EXPECT_NE(set.err.find(": " + words + " (see vireonix document --help)\n"), std::string::npos)
        << set.err;
    EXPECT_FALSE(fs::exists(folder_ / "out" / "loops.tsv"));
    if (!ScriptLineCanHold(c.value)) continue;  // the script reader refuses the line itself
    const fs::path script =
        Write("set.workflow", "set-setting " + std::to_string(c.model) + " " +
                                  std::to_string(c.setting) + " \"" + c.value + "\"\nmenu 0\n");
    const Result line = Workflow(script, folder_ / "wf");
    // The workflow pane makes the models its pages and views use; another has no door there.
    if (line.err == script.string() + ":1: there is no model " + std::to_string(c.model) + "\n")
      continue;
    EXPECT_EQ(line.code, 2);
    EXPECT_EQ(line.err, script.string() + ":1: " + words + "\n");
  }
  // The analysis's own options refuse the same choices.
  const Result analyze = HostTests::RunVireonix(
      "analyze " + Quote(kRaw) + " --sv-mode 5 --out " + Quote(folder_ / "a"), folder_);
  EXPECT_EQ(analyze.code, 2);
}

// A unit text a reader cannot see whole, refused: the one stderr line quotes it with what cannot
// be seen, or would change what is around it, shown by its code: a variation selector, the
// spaces that are no ASCII space, a combining mark with nothing of the text to sit on (first, on
// the quote mark, or after an escape); a mark on a letter of the text stays. `--set` and
// set-setting quote it alike.
TEST_F(SettingRuleFaults, ARefusedUnitQuotesWhatCannotBeSeenByItsCode) {
  const struct {
    std::string value, shown;
  } cases[] = {
      {"m\xEF\xB8\x8FL", "m\\uFE0FL"},
      {"m\xC2\xA0L", "m\\u00A0L"},
      {"m\xE2\x80\x89L", "m\\u2009L"},
      {"m\xE2\x80\xAFL", "m\\u202FL"},
      {"m\xE3\x80\x80L", "m\\u3000L"},
      {"\xCC\x81mL", "\\u0301mL"},
      {"m\xC2\xA0\xCC\x81L", "m\\u00A0\\u0301L"},
      {"m\xE2\x80\x8B\xE2\x83\x9DL", "m\\u200B\\u20DDL"},
      {"m\xCC\x81L", "m\xCC\x81L"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const Result set = Document({kRaw, "--set", "5.33=" + c.value});
    EXPECT_EQ(set.code, 2);
    EXPECT_EQ(std::count(set.err.begin(), set.err.end(), '\n'), 1) << set.err;
    EXPECT_NE(set.err.find("model 5 refuses '" + c.shown + "' for setting 33 (Setting 5.33 "),
              std::string::npos)
        << set.err;
    const fs::path script = Write("unit.workflow", "set-setting 5 33 \"" + c.value + "\"\n");
    const Result line = Workflow(script, folder_ / "wf");
    EXPECT_EQ(line.code, 2);
    EXPECT_EQ(line.err.rfind(
                  script.string() + ":1: model 5 refuses '" + c.shown + "' for setting 33 (", 0),
              0u)
        << line.err;
    EXPECT_EQ(std::count(line.err.begin(), line.err.end(), '\n'), 1) << line.err;
  }
}

// The reason inside the parentheses of a --set refusal: "model 1 refuses '6' for setting 1
// (REASON) (see vireonix document --help)".
std::string SetReason(const std::string& err) {
  const std::string tail = ") (see vireonix document --help)\n";
  const std::size_t open = err.find(" for setting ");
  const std::size_t from = open == std::string::npos ? open : err.find(" (", open);
  if (from == std::string::npos || err.size() < tail.size() ||
      err.compare(err.size() - tail.size(), tail.size(), tail) != 0)
    return "?";
  return err.substr(from + 2, err.size() - tail.size() - from - 2);
}

// Every channel option of every sub-command that takes one (as the command tree declares them:
// the options whose help says "channel (from 1)"), naming a channel the recording lacks: refused
// as the setting that holds the channel refuses the same channel through `document --set` (the
// pressure 1.1 and volume 1.2 of the set-up model), in its rule's words, exit 2, nothing written.
// The ECG channel is no setting: its refusal has the same form without one. The workflow's read
// and selection lines refuse a channel or record the recording lacks with the same exit code.
TEST_F(SettingRuleFaults, EveryChannelOptionOfEverySubCommandIsRefusedByTheSettingsRule) {
  const fs::path macro = Write("analyze.macro", "Doc.AnalyzeCardyxNow()\n");
  // Channel 7 of the three: 0-based 6 through --set.
  std::map<std::string, std::string> words;
  for (const auto& [option, setting] :
       std::vector<std::pair<std::string, int>>{{"--pressure", 1}, {"--volume", 2}}) {
    const Result set = Document({kRaw, "--set", "1." + std::to_string(setting) + "=6"});
    EXPECT_EQ(set.code, 2);
    words[option] = SetReason(set.err);
  }
  EXPECT_EQ(words["--pressure"],
            "The pressure channel (setting 1.1) is channel 7, which the recording does not have: "
            "it has 3 channels.");
  words["--ecg"] =
      "The ECG channel is channel 7, which the recording does not have: it has 3 channels.";
  // Every channel setting words its refusal alike, naming its role and itself.
  for (const Rule& rule : Rules()) {
    if (rule.text != "channel") continue;
    const std::string id = std::to_string(rule.model) + "." + std::to_string(rule.setting);
    SCOPED_TRACE(id);
    const std::string reason = SetReason(Document({kRaw, "--set", id + "=6"}).err);
    const std::size_t role = reason.find(" channel (setting " + id +
                                         ") is channel 7, which the "
                                         "recording does not have: it has 3 channels.");
    EXPECT_EQ(reason.rfind("The ", 0), 0u) << reason;
    EXPECT_NE(role, std::string::npos) << reason;
    EXPECT_GT(role, 4u) << "no role: " << reason;
  }
  // The files a sub-command's arguments name.
  const std::map<std::string, std::string> positionals = {
      {"RECORDING", Quote(kRaw)}, {"INPUT", Quote(kRaw)}, {"MACRO", Quote(macro)}};
  const std::unique_ptr<CLI::App> tree = Vireonix::MakeCommandTree();
  std::vector<std::string> doors;
  for (const CLI::App* sub : tree->get_subcommands({})) {
    const std::string name = sub->get_name();
    std::vector<std::string> channelOptions, arguments;
    for (const CLI::Option* option : sub->get_options()) {
      if (option->get_positional())
        arguments.push_back(option->get_name());
      else if (option->get_description().find("channel (from 1)") != std::string::npos)
        channelOptions.push_back(option->get_name());
    }
    if (channelOptions.empty()) continue;
    std::string head = name;
    for (const std::string& argument : arguments) {
      const auto found = positionals.find(argument);
      if (found == positionals.end())
        ADD_FAILURE() << name << ": no file for its argument " << argument;
      else
        head += " " + found->second;
    }
    doors.push_back(name);
    for (const std::string& option : channelOptions) {
      SCOPED_TRACE(name + " " + option);
      ASSERT_EQ(words.count(option), 1u) << "a channel option without its rule's words";
      const fs::path out = folder_ / "out";
      const Result r =
          HostTests::RunVireonix(head + " " + option + " 7 --out " + Quote(out), folder_);
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.err, "vireonix " + name + ": " + option + " 7: " + words[option] +
                           " (see vireonix " + name + " --help)\n");
      EXPECT_EQ(r.out, "");
      EXPECT_FALSE(fs::exists(out));
      // A text that is no channel number, in the words the workflow's lines give it.
      for (const std::string bad : {"0", "-1", "x", "+1", "2147483648"}) {
        const Result no = HostTests::RunVireonix(head + " " + option + " " + bad, folder_);
        EXPECT_EQ(no.code, 2);
        EXPECT_EQ(no.err, "vireonix " + name + ": " + option + ": takes a channel number from 1, "
                          "not \"" + bad + "\" (see vireonix " + name + " --help)\n");
      }
    }
  }
  for (const std::string bad : {"0", "-1", "x", "+1", "2147483648"})
    for (const std::string& line : {"read " + bad + " 1 0.5", "selection 1 0 1 " + bad}) {
      SCOPED_TRACE(line);
      const fs::path script = Write("channel.workflow", line + "\n");
      const Result r = Workflow(script, folder_ / "wf");
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.err, script.string() + ":1: CHANNEL takes a channel number from 1, not \"" +
                           bad + "\"\n");
    }
  // The sub-commands that analyse a recording take the channel options.
  for (const char* door : {"analyze", "plot", "render", "run"})
    EXPECT_NE(std::find(doors.begin(), doors.end(), door), doors.end()) << door;
  // The workflow's lines that name a channel or record.
  for (const auto& [line, refusal] : std::vector<std::pair<std::string, std::string>>{
           {"read 7 1 0.5", "channel 7 does not exist: the recording has 3 channels"},
           {"selection 1 0 1 7", "channel 7 does not exist: the recording has 3 channels"},
           {"read 1 9 0.5", "record 9 does not exist: the recording has 3 records"},
           {"selection 9 0 1", "record 9 does not exist: the recording has 3 records"},
           {"set-setting 1 1 6",
            "model 1 refuses '6' for setting 1 (" + words["--pressure"] + ")"}}) {
    SCOPED_TRACE(line);
    const fs::path script = Write("channel.workflow", line + "\n");
    const Result r = Workflow(script, folder_ / "wf");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, script.string() + ":1: " + refusal + "\n");
  }
}

// The rho calibration's segment entry names a segment of the catheter the set-up model chooses:
// refused past its segments (none for the Mouse, Rat and Manual catheters), and reset to none,
// with a line on stderr, by a catheter change that leaves it naming no segment; a change to a
// catheter that has it keeps it. By --set and set-setting alike.
TEST_F(SettingRuleFaults, TheSegmentEntryIsJudgedAgainstTheCathetersSegments) {
  const std::string refused = "model 19 refuses '%' for setting 93 (Setting 19.93 chooses segment "
                              "entry % of catheter ";
  const struct {
    std::vector<std::string> writes;  // --set in order
    std::string entry;                // 19.93 afterwards; empty: the last write refused
    std::string words;                // the refusal's tail after "catheter "
    bool reset;                       // the last write reset the entry (said on stderr)
  } cases[] = {
      {{"1.92=2", "19.93=3"}, "3", "", false},
      {{"1.92=6", "19.93=0"}, "0", "", false},
      {{"1.92=0", "19.93=3"}, "", "0 (setting 1.92), which has no segments: -1 for none.)", false},
      {{"1.92=1", "19.93=0"}, "", "1 (setting 1.92), which has no segments: -1 for none.)", false},
      {{"1.92=2", "19.93=4"}, "",
       "2 (setting 1.92), which has 4 segments: 0 to 3, or -1 for none.)", false},
      {{"1.92=2", "19.93=2", "1.92=7"}, "-1", "", true},
      {{"1.92=3", "19.93=1", "1.92=0"}, "-1", "", true},
      {{"1.92=2", "19.93=2", "1.92=5"}, "2", "", false},
      {{"1.92=2", "19.93=-1", "1.92=0"}, "-1", "", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {kRaw, "--set", "1.0=6"};
    std::string script = "set-setting 1 0 6\n";
    for (const std::string& w : c.writes) {
      args.push_back("--set");
      args.push_back(w);
      const std::size_t dot = w.find('.'), eq = w.find('=');
      script += "set-setting " + w.substr(0, dot) + " " + w.substr(dot + 1, eq - dot - 1) + " " +
                w.substr(eq + 1) + "\n";
    }
    SCOPED_TRACE(script);
    args.push_back("--print-settings");
    const Result set = Document(args);
    const fs::path file = Write("segment.workflow", script);
    const Result workflow = Workflow(file, folder_ / "wf");
    const std::string last = c.writes.back();
    const std::string line = std::to_string(c.writes.size() + 1);
    if (c.entry.empty()) {
      const std::string value = last.substr(last.find('=') + 1);
      std::string words = refused + c.words;
      for (std::size_t at; (at = words.find('%')) != std::string::npos;)
        words.replace(at, 1, value);
      EXPECT_EQ(set.code, 2);
      EXPECT_EQ(set.err,
                "vireonix document: --set " + last + ": " + words + " (see vireonix document --help)\n");
      EXPECT_EQ(workflow.code, 2);
      EXPECT_EQ(workflow.err, file.string() + ":" + line + ": " + words + "\n");
      continue;
    }
    ASSERT_EQ(set.code, 0) << set.err;
    EXPECT_EQ(Printed(set.out, 19, 93), c.entry);
    EXPECT_EQ(workflow.code, 0) << workflow.err;
    const std::string reset =
        "the segment entry of the rho calibration (setting 19.93) is reset from " +
        c.writes[1].substr(6) + " to -1 by the change of setting 1.92\n";
    EXPECT_EQ(set.err, c.reset ? "vireonix document: --set " + last + ": " + reset : "");
    EXPECT_EQ(workflow.err, c.reset ? file.string() + ":" + line + ": " + reset : "");
  }
}

// The excluded loops (8.61) are indices of the loops the analysis found, checked against them
// as the selected loop is: refused past them or below 0, in the rule's words, by --set; those
// taken are what the saline page's Add copies into the bolus it adds.
TEST_F(SettingRuleFaults, TheExcludedLoopsAreIndicesOfTheLoopsFound) {
  const std::string bundled = CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt";
  const std::string past = "loop % is past the loops: the document has 188 loops: 0 to 187";
  const std::string negative = "Setting 8.61 excludes loop %, which is no index of a loop (0 or more).";
  const struct {
    std::string value, reason;  // reason: empty when taken; '%' the loop named
    std::string named;
  } cases[] = {
      {"[0,187]", "", ""},          {"[]", "", ""},
      {"[500]", past, "500"},       {"[3,188]", past, "188"},
      {"[2147483647]", past, "2147483647"}, {"[-1]", negative, "-1"},
      {"[-2147483648,5]", negative, "-2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const Result r = Document({bundled, "--set", "1.27=1", "--menu", kAnalyzeMenu, "--set",
                               "8.61=" + c.value, "--print-settings"});
    if (c.reason.empty()) {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(Printed(r.out, 8, 61), c.value);
      continue;
    }
    std::string reason = c.reason;
    reason.replace(reason.find('%'), 1, c.named);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vireonix document: --set 8.61=" + c.value + ": model 8 refuses '" +
                         c.value + "' for setting 61 (" + reason +
                         ") (see vireonix document --help)\n");
  }
  // The whole recording's 188 loops: the bolus Add makes excludes the loops excluded.
  const Result added = Document({bundled, "--set", "1.27=1", "--menu", kAnalyzeMenu, "--set",
                                 "8.61=[3,150]", "--message", "281", "--print-settings"});
  ASSERT_EQ(added.code, 0) << added.err;
  const std::string list = Printed(added.out, 6, 40);
  EXPECT_EQ(std::count(list.begin(), list.end(), '('), 1) << list;
  EXPECT_NE(list.find(",0:0,0:20000,[3,150])]"), std::string::npos) << list;
}

// The channel options over a document's settings (`run --settings`) are one change of its
// pressure and volume channels, judged together by the set-up model's rule: a pair the rule
// refuses (the pressure on the document's volume channel, either on its phase channel) is
// refused in the words `document --set` gives the same write on that document, exit 2, nothing
// written; a swap of the two, taken without a document, is taken with one too.
TEST_F(SettingRuleFaults, ChannelOptionsOverADocumentAreOneChangeJudgedByTheRule) {
  const std::string bundled = CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt";
  const fs::path plain = folder_ / "plain.vxdoc", phase = folder_ / "phase.vxdoc";
  ASSERT_EQ(Document({bundled, "--save", plain.string()}).code, 0);
  ASSERT_EQ(Document({bundled, "--set", "1.0=4", "--set", "1.76=2", "--save", phase.string()}).code,
            0);
  const fs::path macro = Write("analyze.macro", "Doc.AnalyzeCardyxNow()\n");
  const struct {
    const fs::path* document;  // null: none
    std::string options;
    std::string set;      // the same write through --set on the document; empty: taken
    std::string pressure, volume;  // the channels (0-based) the run's document holds, when taken
  } cases[] = {
      {&plain, "--pressure 2", "1.1=1", "", ""},
      {&plain, "--volume 1", "1.2=0", "", ""},
      {&plain, "--pressure 2 --volume 1", "", "1", "0"},
      {&plain, "--volume 3 --pressure 2", "", "1", "2"},
      {&plain, "--pressure 1 --volume 2", "", "0", "1"},
      {&phase, "--pressure 3", "1.1=2", "", ""},
      {&phase, "--volume 3", "1.2=2", "", ""},
      {&phase, "--pressure 2 --volume 1", "", "1", "0"},
      {nullptr, "--pressure 2 --volume 1", "", "1", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.document != nullptr ? c.document->filename().string() : "none") + " " +
                 c.options);
    const fs::path saved = folder_ / "saved.vxdoc";
    fs::remove(saved);
    fs::remove_all(folder_ / "out");
    const Result run = HostTests::RunVireonix(
        "run " + Quote(macro) + " " + Quote(bundled) +
            (c.document != nullptr ? " --settings " + Quote(*c.document) : std::string()) + " " +
            c.options + " --save-settings " + Quote(saved) + " --out " + Quote(folder_ / "out"),
        folder_);
    if (c.set.empty()) {
      ASSERT_EQ(run.code, 0) << run.err;
      const Result printed = Document({saved.string(), "--print-settings"});
      EXPECT_EQ(Printed(printed.out, 1, 1), c.pressure);
      EXPECT_EQ(Printed(printed.out, 1, 2), c.volume);
      continue;
    }
    const Result set = Document({c.document->string(), "--set", c.set});
    ASSERT_EQ(set.code, 2) << set.err;
    const std::string reason = SetReason(set.err);
    EXPECT_NE(reason.find(" the same"), std::string::npos) << reason;
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "vireonix run: " + c.options + ": " + reason + " (see vireonix run --help)\n");
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_FALSE(fs::exists(folder_ / "out"));
  }
}

// The selected loop's rule is listed as what it is, an index of the loops found, and every door
// that writes the setting checks it against them in the same words: `--set`, set-setting and the
// module's answer to the value asked (on the raw recording, not analysed: no loops).
TEST_F(SettingRuleFaults, TheSelectedLoopIsListedAndCheckedAsALoopIndex) {
  const auto rule = std::find_if(Rules().begin(), Rules().end(),
                                 [](const Rule& r) { return r.model == 1 && r.setting == 58; });
  ASSERT_NE(rule, Rules().end());
  EXPECT_EQ(rule->text, "loop");
  const std::string words =
      "model 1 refuses '0' for setting 58 (the document has no loops: -1 for none)";
  const Result set = Document({kRaw, "--set", "1.58=0"});
  EXPECT_EQ(set.code, 2);
  EXPECT_EQ(set.err,
            "vireonix document: --set 1.58=0: " + words + " (see vireonix document --help)\n");
  ModuleDoors module;
  EXPECT_EQ(module.Asked(*rule, "0").words, words);
  EXPECT_EQ(module.Asked(*rule, "-1").code, 0);
  const fs::path script = Write("loop.workflow", "set-setting 1 58 0\n");
  const Result line = Workflow(script, folder_ / "wf");
  EXPECT_EQ(line.code, 2);
  EXPECT_EQ(line.err, script.string() + ":1: " + words + "\n");
}

// A command's value that its setting's rule refuses is refused before the command is delivered,
// by `--message` and by a macro, in `--set`'s words, exit 2, naming the value the command was
// given and, where the command's units make the setting's value another (the cuvette's
// micro-units), that value after it: `--set` and set-setting of the stored value give the same
// reason. A slope too small to tell from 0 is refused as 0 is, and so is the same slope typed into
// the cuvette page (its balloon). An argument of a type no parameter
// takes is a usage error too.
TEST_F(SettingRuleFaults, ACommandsRefusedValueIsAUsageErrorInTheWordsOfSet) {
  const std::string slopeRange = "The slope can not be zero.";
  const struct {
    std::string message, macro;
    std::string given, stored;  // the command's value; the setting's value it makes
    int model, setting;
    std::string reason;
  } cases[] = {
      {"262,1e21", "Doc.ApplyCardyxSalineCalibration(1e21)", "1e21", "1e+21", 6, 18,
       "The parallel volume (setting 6.18) must be a finite number from -1e+20 L to 1e+20 L."},
      {"270,1e-300,0", "Doc.ApplyCardyxCuvetteCalibration(1e-300, 0)", "1e-300", "1e-306", 5, 15,
       slopeRange},
      {"270,-2e-27,0", "Doc.ApplyCardyxCuvetteCalibration(-2e-27, 0)", "-2e-27", "-2e-33", 5, 15,
       slopeRange},
      {"270,0,0", "Doc.ApplyCardyxCuvetteCalibration(0, 0)", "0", "0", 5, 15,
       "The slope can not be zero."},
      {"270,nan,0", "Doc.ApplyCardyxCuvetteCalibration(nan, 0)", "nan", "nan", 5, 15,
       "Setting 5.15 must be a finite number."},
      {"270,1e21,0", "Doc.ApplyCardyxCuvetteCalibration(1e21, 0)", "1e21", "1e+15", 5, 15,
       "The slope must be between -100000 and 100000."},
      {"270,2,1e12", "Doc.ApplyCardyxCuvetteCalibration(2, 1e12)", "1e12", "1e+06", 5, 16,
       "The intercept must be between -100000 and 100000."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string m = std::to_string(c.model), id = std::to_string(c.setting);
    const std::string tail = " for setting " + id + " (" + c.reason + ")";
    const std::string setWords = "model " + m + " refuses '" + c.stored + "'" + tail;
    // The command's value named as written; the setting's value after it only where the
    // command's units make it another number.
    const bool sameNumber = c.given == c.stored || std::stod(c.given) == std::stod(c.stored);
    const std::string commandWords =
        "model " + m + " refuses '" + c.given + "'" +
        (sameNumber ? std::string() : " (stored as " + c.stored + ")") + tail;
    const std::string set = m + "." + id + "=" + c.stored;
    const Result setResult = Document({kRaw, "--set", set});
    EXPECT_EQ(setResult.code, 2);
    EXPECT_EQ(setResult.err, "vireonix document: --set " + set + ": " + setWords +
                                 " (see vireonix document --help)\n");
    const fs::path line =
        Write("refused.workflow", "set-setting " + m + " " + id + " " + c.stored + "\n");
    const Result workflow = Workflow(line, folder_ / "wf");
    EXPECT_EQ(workflow.code, 2);
    EXPECT_EQ(workflow.err, line.string() + ":1: " + setWords + "\n");
    const std::string name = c.macro.substr(4, c.macro.find('(') - 4);
    const Result message = Document({kRaw, "--message", c.message, "--print-settings"});
    EXPECT_EQ(message.code, 2);
    EXPECT_EQ(message.err, "vireonix document: --message " + c.message + ": " + name + ": " +
                               commandWords + "\n");
    const fs::path macro = Write("refused.macro", c.macro + "\n");
    const Result run = HostTests::RunVireonix(
        "run " + Quote(macro) + " " + Quote(kRaw) + " --out " + Quote(folder_ / "run"), folder_);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err,
              "vireonix run: " + macro.string() + ":1: " + name + ": " + commandWords + "\n");
    EXPECT_FALSE(fs::exists(folder_ / "run"));
  }
  // The cuvette page, with the conductance in mS and the volume in µL: 1e-30 typed is a slope of
  // 1e-33 L/S. Its Apply is refused as a slope of 0 is and the slope stays unset.
  const fs::path page = Write(
      "page.workflow",
      "set-setting 1 0 1\nset-setting 1 1 0\nset-setting 1 2 1\nexpand 5\ntype 1114 \"1\"\n"
      "type 1113 \"1e-30\"\nclick 1077\nexpect-setting 5 15 empty\nexpect-setting 5 17 false\n");
  const Result typed = Workflow(page, folder_ / "page");
  ASSERT_EQ(typed.code, 0) << typed.err;
  std::ifstream in(folder_ / "page" / "workflow.log", std::ios::binary);
  const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // (The command's number in the log depends on the order the host registered its ids.)
  const std::size_t click = log.find("7: click 1077\n"), next = log.find("8: ", click);
  ASSERT_NE(click, std::string::npos) << log;
  EXPECT_NE(log.substr(click, next - click).find("\n  balloon: Invalid Slope\n"), std::string::npos)
      << log;
  const fs::path array =
      Write("array.macro", "a = Array(1, 2)\nDoc.ApplyCardyxSalineCalibration(a)\n");
  const Result run = HostTests::RunVireonix("run " + Quote(array) + " " + Quote(kRaw), folder_);
  EXPECT_EQ(run.code, 2) << run.err;
  EXPECT_NE(run.err.find("(DISP_E_BADVARTYPE 0x80020008)"), std::string::npos) << run.err;
}

// A command's number is named as the user wrote it, whichever door gave it: `--message` and a
// macro give one line for each spelling of a refused value ("-0", "+0", "0e0", "1E21", "+1e21"),
// and take each spelling of an accepted one alike. A hexadecimal number is no number at either.
TEST_F(SettingRuleFaults, ACommandsArgumentIsNamedAsWrittenByEveryDoor) {
  const std::string zeroSlope = "model 5 refuses '%' for setting 15 (The slope can not be zero.)";
  const std::string farVp =
      "model 6 refuses '%' for setting 18 (The parallel volume (setting 6.18) must be a finite "
      "number from -1e+20 L to 1e+20 L.)";
  const struct {
    const char* command;  // the message's number, the macro's name
    const char* name;
    std::vector<const char*> before, after;  // the arguments around the spelled one
    const char* spelling;
    std::string words;  // '%' for the spelling; empty: accepted
  } cases[] = {
      {"270", "ApplyCardyxCuvetteCalibration", {}, {"0"}, "-0", zeroSlope},
      {"270", "ApplyCardyxCuvetteCalibration", {}, {"0"}, "+0", zeroSlope},
      {"270", "ApplyCardyxCuvetteCalibration", {}, {"0"}, "0e0", zeroSlope},
      {"270", "ApplyCardyxCuvetteCalibration", {}, {"0"}, "0.000", zeroSlope},
      {"270", "ApplyCardyxCuvetteCalibration", {}, {"0"}, "-0E5", zeroSlope},
      {"262", "ApplyCardyxSalineCalibration", {}, {}, "1E21", farVp},
      {"262", "ApplyCardyxSalineCalibration", {}, {}, "+1e21", farVp},
      {"262", "ApplyCardyxSalineCalibration", {}, {}, "-1000e18", farVp},
      {"262", "ApplyCardyxSalineCalibration", {}, {}, "+1e-9", ""},
      {"262", "ApplyCardyxSalineCalibration", {}, {}, "1E-9", ""},
      {"262", "ApplyCardyxSalineCalibration", {}, {}, "+0.000000001", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.spelling);
    std::string message = c.command, call = std::string("Doc.") + c.name + "(";
    std::vector<const char*> args = c.before;
    args.push_back(c.spelling);
    args.insert(args.end(), c.after.begin(), c.after.end());
    for (std::size_t i = 0; i < args.size(); ++i) {
      message += std::string(",") + args[i];
      call += (i == 0 ? "" : ", ") + std::string(args[i]);
    }
    call += ")";
    std::string words = c.words;
    if (const std::size_t at = words.find('%'); at != std::string::npos)
      words.replace(at, 1, c.spelling);
    // A recording whose volume channel is in litres, so that the saline calibration an accepted
    // spelling applies can act on it.
    const std::string litres = CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt";
    const Result sent = Document({litres, "--message", message});
    const fs::path macro = Write("spelled.macro", call + "\n");
    const Result run =
        HostTests::RunVireonix("run " + Quote(macro) + " " + Quote(litres), folder_);
    if (words.empty()) {
      EXPECT_EQ(sent.code, 0) << sent.err;
      EXPECT_EQ(sent.err.find(" refuses "), std::string::npos) << sent.err;
      EXPECT_EQ(run.code, 0) << run.err;
      EXPECT_EQ(run.err.find(" refuses "), std::string::npos) << run.err;
      continue;
    }
    EXPECT_EQ(sent.code, 2);
    EXPECT_EQ(sent.err,
              "vireonix document: --message " + message + ": " + c.name + ": " + words + "\n");
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find(macro.string() + ":1: " + c.name + ": " + words + "\n"),
              std::string::npos)
        << run.err;
  }
  // Hexadecimal: no number at either door, named by the parameter it was given for.
  const Result hex = Document({kRaw, "--message", "262,0x10"});
  EXPECT_EQ(hex.code, 2);
  EXPECT_NE(hex.err.find("does not convert to its parameter type (Vp)"), std::string::npos)
      << hex.err;
  const fs::path macro = Write("hex.macro", "Doc.ApplyCardyxSalineCalibration(0x10)\n");
  const Result run = HostTests::RunVireonix("run " + Quote(macro) + " " + Quote(kRaw), folder_);
  EXPECT_NE(run.code, 0);
  EXPECT_NE(run.err.find(":1:35: syntax error: unexpected character in a number"),
            std::string::npos)
      << run.err;
}

// A position in the saline calibration's list of parallel conductances (removed or edited by
// its command) is checked against the entries the list holds, by `--message` and a macro alike,
// exit 2, as the saline page's list takes only its rows; the handler used to pass over a position
// past the list without a word. The list gets its entries from analyses of two regions
// (the whole recording, then a selection).
TEST_F(SettingRuleFaults, AListPositionIsCheckedAgainstTheList) {
  const std::string bundled = CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt";
  const std::string empty = "it accepts no position: the list of parallel conductances is empty";
  const struct {
    int entries;
    std::string command;  // --message form
    std::string refused;  // after "POSITION is refused: "; empty: handled
  } cases[] = {
      {0, "282,1", empty},
      {0, "285,1,1.5", empty},
      {1, "282,0", "it accepts a position in the list, from 1 to 1 (1 parallel conductance)"},
      {1, "285,2,1.5", "it accepts a position in the list, from 1 to 1 (1 parallel conductance)"},
      {1, "285,1,1.5", ""},
      {2, "282,3", "it accepts a position in the list, from 1 to 2 (2 parallel conductances)"},
      {2, "282,2", ""},
      {2, "285,-1,1.5", "it accepts a position in the list, from 1 to 2 (2 parallel conductances)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // The whole recording, then the selection's region: two regions, two entries.
    std::vector<std::string> args = {bundled, "--select", "1:0-1:5"};
    for (int i = 0; i < c.entries; ++i)
      for (const std::string& a :
           {std::string("--set"), std::string(i == 0 ? "1.27=0" : "1.27=1"), std::string("--menu"),
            std::string("Cardyx|Analyze^ANALYZE"), std::string("--message"), std::string("281")})
        args.push_back(a);
    args.push_back("--message");
    args.push_back(c.command);
    args.push_back("--print-settings");
    const Result r = Document(args);
    const bool remove = c.command.rfind("282,", 0) == 0;
    const std::string name =
        remove ? "RemoveParallelConductanceFromList" : "EditParallelConductanceInList";
    const std::string position = c.command.substr(4, c.command.find(',', 4) - 4);
    if (c.refused.empty()) {
      ASSERT_EQ(r.code, 0) << r.err;
      // The list's text holds an entry a parenthesis: [(VP,R:S,R:S,[LOOPS]),...].
      const std::string key = "model 6 setting 40 = ";
      const std::size_t at = r.out.find(key);
      ASSERT_NE(at, std::string::npos) << r.out;
      const std::string list =
          r.out.substr(at + key.size(), r.out.find('\n', at) - at - key.size());
      EXPECT_EQ(std::count(list.begin(), list.end(), '('), remove ? c.entries - 1 : c.entries)
          << list;
      continue;
    }
    const std::string words = name + ": position " + position + " is refused: " + c.refused;
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vireonix document: --message " + c.command + ": " + words + "\n");
    if (c.entries > 1) continue;  // the macro door: one analysis gives the list one entry
    std::string call = name + "(";
    for (char ch : c.command.substr(4)) call += ch == ',' ? std::string(", ") : std::string(1, ch);
    call += ")";
    const fs::path macro = Write(
        "position.macro", std::string(c.entries == 1 ? "Doc.AnalyzeCardyxNow()\n"
                                                       "Doc.AddAnalyzedParallelConductance()\n"
                                                     : "") +
                              "Doc." + call + "\n");
    const Result run =
        HostTests::RunVireonix("run " + Quote(macro) + " " + Quote(bundled), folder_);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "vireonix run: " + macro.string() + ":" + (c.entries == 1 ? "3" : "1") +
                           ": " + words + "\n");
  }
}

// An entry's value given by the command that edits it is judged by the list's own rule, as
// `document --set 6.40=` judges the list it would make (the entry typed in: no region, no
// excluded loops): by --message and a macro alike, exit 2, in the same words, the list
// unchanged. The values at each end of the range pass (the raw recording's volume channel has no
// prefix: the value is stored as given).
TEST_F(SettingRuleFaults, AnEditedBolusValueIsJudgedByTheListsRule) {
  // The entry edited becomes one typed in: no region, no excluded loops.
  const std::string entry = ",2147483647:2147483647,2147483647:2147483647,[])]";
  const fs::path saved = folder_ / "bolus.vxdoc";
  ASSERT_EQ(Document({kRaw, "--set", "6.40=[(5e-06,2:0,2:600,[4])]", "--save", saved.string()}).code,
            0);
  const struct {
    const char* given;  // as written
    const char* stored;  // as the list holds it
    bool taken;
  } cases[] = {
      {"1e21", "1e+21", false},  {"-1.5e20", "-1.5e+20", false}, {"inf", "inf", false},
      {"-inf", "-inf", false},   {"nan", "nan", false},          {"1e20", "1e+20", true},
      {"-1e20", "-1e+20", true}, {"7e-06", "7e-06", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const std::string list = std::string("[(") + c.stored + entry;
    const std::string reason =
        std::string("Setting 6.40 holds at position 0 a bolus whose value must be a finite "
                    "number from -1e+20 to 1e+20, not ") +
        c.stored + ".";
    const std::string words = "model 6 refuses '" + list + "' for setting 40 (" + reason + ")";
    const Result set = Document({kRaw, "--set", "6.40=" + list, "--print-settings"});
    const std::string message = std::string("285,1,") + c.given;
    const Result sent = Document({saved.string(), "--message", message, "--print-settings"});
    const fs::path macro =
        Write("edit.macro", std::string("Doc.EditParallelConductanceInList(1, ") + c.given + ")\n");
    const Result run = HostTests::RunVireonix(
        "run " + Quote(macro) + " " + Quote(kRaw) + " --settings " + Quote(saved) +
            " --save-settings " + Quote(folder_ / "edited.vxdoc") + " --out " +
            Quote(folder_ / "edited"),
        folder_);
    if (c.taken) {
      EXPECT_EQ(set.code, 0) << set.err;
      EXPECT_EQ(sent.code, 0) << sent.err;
      EXPECT_EQ(Printed(sent.out, 6, 40), list);
      EXPECT_EQ(run.code, 0) << run.err;
      continue;
    }
    EXPECT_EQ(set.code, 2);
    EXPECT_EQ(set.err, "vireonix document: --set 6.40=" + list + ": " + words +
                           " (see vireonix document --help)\n");
    EXPECT_EQ(sent.code, 2);
    EXPECT_EQ(sent.err, "vireonix document: --message " + message +
                            ": EditParallelConductanceInList: " + words + "\n");
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "vireonix run: " + macro.string() + ":1: EditParallelConductanceInList: " +
                           words + "\n");
    EXPECT_FALSE(fs::exists(folder_ / "edited.vxdoc"));
  }
}

// A Boolean argument reads one way at every door: True or False, or a number only where it is 1
// or 0 (as --set takes true and false only); NaN, 2, 0.5 or -1 is refused by --message and a
// macro alike, exit 2, not made True. Each Boolean command of the list is tried.
TEST_F(SettingRuleFaults, ABooleanArgumentTakesNoOtherNumber) {
  const struct {
    const char* number;
    const char* name;
    const char* parameter;
  } commands[] = {{"264", "ShowESPVRegression", "ShowESPVR"},
                  {"265", "ShowEDPVRegression", "ShowEDPVR"}};
  const struct {
    const char* given;
    int code;  // 0: taken
    const char* value;  // the setting's value after a write over false, when taken
  } cases[] = {{"nan", 2, ""}, {"2", 2, ""}, {"0.5", 2, ""}, {"-1", 2, ""}, {"1e300", 2, ""},
               {"1", 0, "true"}, {"0", 0, "false"}, {"1.0", 0, "true"}, {"true", 0, "true"}};
  for (const auto& command : commands) {
    const int setting = std::string(command.number) == "264" ? 21 : 22;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(command.name) + " " + c.given);
      const std::string message = std::string(command.number) + "," + c.given;
      const Result sent = Document({kRaw, "--set", "8." + std::to_string(setting) + "=false",
                                    "--message", message, "--print-settings"});
      const bool word = std::string(c.given) == "true";
      const fs::path macro = Write("bool.macro", std::string("Doc.") + command.name + "(" +
                                                     (word ? "True" : c.given) + ")\n");
      const Result run = HostTests::RunVireonix(
          "run " + Quote(macro) + " " + Quote(kRaw) + " --out " + Quote(folder_ / "b"), folder_);
      EXPECT_EQ(sent.code, c.code) << sent.err;
      EXPECT_EQ(run.code, c.code) << run.err;
      if (c.code == 0) {
        EXPECT_EQ(Printed(sent.out, 8, setting), c.value);
        continue;
      }
      const std::string words = std::string(command.name) + ": " + command.parameter + " " +
                                c.given + " is refused: it accepts True or False (or 1 or 0)";
      EXPECT_EQ(sent.err, "vireonix document: --message " + message + ": " + words + "\n");
      EXPECT_EQ(run.err, "vireonix run: " + macro.string() + ":1: " + words + "\n");
    }
  }
}

// The bolus selection names entries of the bolus list: a list written shorter takes the
// selected positions past its new end with it, by --set and by the workflow's set-setting alike,
// as a selected loop past the loops becomes none; a longer or equal list keeps the selection.
TEST_F(SettingRuleFaults, AShorterBolusListDropsTheSelectedPositionsPastItsEnd) {
  const std::string a = "(0.001,0:0,0:100,[])", b = "(0.002,0:10,0:50,[1])",
                    c = "(0.003,1:0,1:20,[])";
  const struct {
    std::string before, selection, after, kept;
  } cases[] = {
      {"[" + a + "," + b + "," + c + "]", "[0,2]", "[" + a + "," + b + "]", "[0]"},
      {"[" + a + "," + b + "," + c + "]", "[1,2]", "[" + a + "]", "[]"},
      {"[" + a + "," + b + "]", "[0,1]", "[]", "[]"},
      {"[" + a + "," + b + "]", "[1]", "[" + a + "," + b + "," + c + "]", "[1]"},
      {"[" + a + "," + b + "]", "[0,1]", "[" + c + "," + a + "]", "[0,1]"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.before + " " + t.selection + " -> " + t.after);
    const Result r = Document({kRaw, "--set", "6.40=" + t.before, "--set", "6.41=" + t.selection,
                               "--set", "6.40=" + t.after, "--print-settings"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Printed(r.out, 6, 40), t.after);
    EXPECT_EQ(Printed(r.out, 6, 41), t.kept);
    const fs::path script = folder_ / "shrink.workflow";
    std::ofstream(script, std::ios::binary)
        << "set-setting 6 40 \"" << t.before << "\"\nset-setting 6 41 \"" << t.selection
        << "\"\nset-setting 6 40 \"" << t.after << "\"\nexpect-setting 6 41 \"" << t.kept
        << "\"\n";
    const Result w = Workflow(script, folder_ / "wf");
    EXPECT_EQ(w.code, 0) << w.err;
  }
  // A selection past the list is refused, not trimmed: only a shorter list drops positions.
  const Result r = Document({kRaw, "--set", "6.40=[" + a + "]", "--set", "6.41=[0,1]"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("(Setting 6.41 selects position 1 of the list of setting 6.40, which has 1 "
                       "entry: position 0.)"),
            std::string::npos)
      << r.err;
}

// Every option whose text a refusal echoes after its name shows a combining mark first in one of
// its fields by its code, never sitting on the option's '=', ',' or a list's '[', and so does the
// quoted value the refusal names.
TEST_F(SettingRuleFaults, AnOptionsEchoShowsAMarkOnItsSyntaxByItsCode) {
  const std::string mark = "\xCC\x81";
  const struct {
    std::string option, text, echo;
  } cases[] = {
      {"--set", "5.33=" + mark + "mL", "5.33=\\u0301mL"},
      {"--set", "6.41=[" + mark + "]", "6.41=[\\u0301]"},
      {"--set", "1.2=" + mark, "1.2=\\u0301"},
      {"--message", "282," + mark + "1", "282,\\u03011"},
      {"--message", "285,1," + mark + "1", "285,1,\\u03011"},
      {"--select", "1:0-" + mark + "1:5", "takes R:T-R:T (record from 1, time in seconds), not "
                                        "\"1:0-\\u03011:5\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option + " " + c.echo);
    const Result r = Document({kRaw, c.option, c.text});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err.rfind("vireonix document: " + c.option + " " + c.echo, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find(mark), std::string::npos) << r.err;
  }
}

// Every option of every sub-command given as --NAME=VALUE with a combining mark first in its value
// (and a second one on a character of the value, which stays): its refusal line shows the first
// by its code wherever it echoes the option or its value, never sitting on the '=', a quote mark
// or a blank. Generated from the command tree; the options naming a file or folder are paths,
// echoed as paths.
TEST_F(SettingRuleFaults, EveryOptionsEchoShowsAMarkOnItsSyntaxByItsCode) {
  const std::string mark = "\xCC\x81";
  const fs::path macro = Write("echo.macro", "Doc.AnalyzeCardyxNow()\n");
  const std::map<std::string, std::string> positionals = {
      {"RECORDING", Quote(kRaw)}, {"INPUT", Quote(kRaw)}, {"MACRO", Quote(macro)}};
  const std::unique_ptr<CLI::App> tree = Vireonix::MakeCommandTree();
  int options = 0;
  for (const CLI::App* sub : tree->get_subcommands({})) {
    const std::string name = sub->get_name();
    std::string head = name;
    bool runnable = true;
    for (const CLI::Option* option : sub->get_options()) {
      if (!option->get_positional()) continue;
      const auto found = positionals.find(option->get_name());
      if (found == positionals.end()) runnable = false;
      else head += " " + found->second;
    }
    if (!runnable) continue;
    for (const CLI::Option* option : sub->get_options()) {
      if (option->get_positional() || option->get_expected_max() == 0) continue;
      const std::string type = option->get_type_name();
      if (type == "FILE" || type == "DIR" || type == "PATH") continue;
      const std::string long_name = option->get_name();
      if (long_name.rfind("--", 0) != 0 || long_name == "--help") continue;
      for (const std::string& value : {mark + "x", mark + "1x" + mark + "2"}) {
        SCOPED_TRACE(name + " " + long_name + "=" + value);
        ++options;
        const Result r = HostTests::RunVireonix(head + " " + Quote(long_name + "=" + value),
                                                folder_);
        EXPECT_EQ(r.err.find("=" + mark), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("\"" + mark), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("'" + mark), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(" " + mark), std::string::npos) << r.err;
      }
    }
  }
  EXPECT_GT(options, 0);
}

// A document file naming a volume channel the recording lacks (written into its set-up record by
// hand: no door stores one) still opens as saved; the run that would use it is refused with the
// rule's reason, exit 2, never an empty loop table with exit 0.
TEST_F(SettingRuleFaults, ADocumentNamingAChannelTheRecordingLacksIsRefusedByTheRun) {
  const fs::path base = folder_ / "base.vxdoc";
  ASSERT_EQ(Document({kRaw, "--set", "1.2=1", "--save", base.string()}).code, 0);
  std::vector<Vireonix::DocumentSection> sections = Vireonix::ReadDocumentFile(base);
  ASSERT_EQ(sections.size(), 4u);
  std::string& kind0 = sections[2].bytes;
  ASSERT_EQ(sections[2].name, "settings/Cardyx Document/0");
  // Header, version, count, model id 1, the guided-workflow byte, the pressure channel, then the
  // volume channel.
  std::int32_t word = 0;
  std::memcpy(&word, kind0.data() + 21, 4);
  ASSERT_EQ(word, 1);
  word = 3;  // channel 4
  std::memcpy(kind0.data() + 21, &word, 4);
  const fs::path saved = folder_ / "channel4.vxdoc";
  Vireonix::WriteDocumentFile(saved, sections);
  const Result opened = Document({saved.string(), "--print-settings"});
  ASSERT_EQ(opened.code, 0) << opened.err;
  EXPECT_EQ(Printed(opened.out, 1, 2), "3");
  const std::string reason =
      "model 1 holds a value its rule refuses (The volume channel (setting 1.2) is channel 4, "
      "which the recording does not have: it has 3 channels.)";
  ExpectRunsRefused(saved, reason);
}

// The event source loops are found from (1.29, a formula of the host's): refused by `--set`
// and set-setting alike when it names a channel the recording lacks, does not read, gives no
// events or has an argument the detector cannot act on; a document holding such a one (written
// into its settings record by hand: no door stores one), or none while 1.28 = 1 finds the loops
// from it, opens as saved and its run is refused with the rule's reason, exit 2, nothing written,
// where it used to find 0 loops with exit 0.
TEST_F(SettingRuleFaults, AnEventSourceIsJudgedAtTheDoorAndARunThatWouldUseItIsRefused) {
  const std::string menus[] = {"--menu", kAnalyzeMenu};
  for (const std::string& source :
       {std::string("CMPeakDet(ch9, 0.5, 0)"), std::string("bogus"),
        std::string("CMPeakDet(ch3, 1e300, 0)"), std::string("CMPeakDet(ch3, 0.5, 0)\nx")}) {
    SCOPED_TRACE(source);
    const std::string& value = source;
    const Result set = Document({kRaw, "--set", "1.28=1", "--set", "1.29=" + value, menus[0],
                                 menus[1], "--out", (folder_ / "e3").string()});
    EXPECT_EQ(set.code, 2) << set.err;
    EXPECT_NE(set.err.find("model 1 refuses"), std::string::npos) << set.err;
    EXPECT_FALSE(fs::exists(folder_ / "e3"));
    if (value.find('\n') != std::string::npos) continue;
    const fs::path script = Write("ecg.workflow", "set-setting 1 29 \"" + value + "\"\n");
    const Result flow = Workflow(script, folder_ / "wf");
    EXPECT_EQ(flow.code, 2) << flow.err;
    EXPECT_NE(flow.err.find("Setting 1.29 "), std::string::npos) << flow.err;
  }

  // None named while the loops are to be found from it: each write was taken, the run is not.
  const fs::path empty = folder_ / "empty.vxdoc";
  ASSERT_EQ(Document({kRaw, "--set", "1.2=1", "--set", "1.28=1", "--save", empty.string()}).code,
            0);
  ExpectRunsRefused(
      empty,
      "model 1 holds a value its rule refuses (Setting 1.29 names no event source, which "
      "setting 1.28 = 1 finds the loops from.)");

  // A channel the recording lacks, as a document from a larger recording would hold it.
  const fs::path base = folder_ / "base.vxdoc";
  ASSERT_EQ(Document({kRaw, "--set", "1.2=1", "--set", "1.29=CMPeakDet(ch3, 0.5, 0)", "--set",
                      "1.28=1", "--save", base.string()})
                .code,
            0);
  std::vector<Vireonix::DocumentSection> sections = Vireonix::ReadDocumentFile(base);
  ASSERT_EQ(sections[2].name, "settings/Cardyx Document/0");
  std::string& kind0 = sections[2].bytes;
  const std::u16string was = u"CMPeakDet(ch3", now = u"CMPeakDet(ch7";
  const std::string wasBytes(reinterpret_cast<const char*>(was.data()), was.size() * 2);
  const std::size_t at = kind0.find(wasBytes);
  ASSERT_NE(at, std::string::npos);
  kind0.replace(at, wasBytes.size(),
                std::string(reinterpret_cast<const char*>(now.data()), now.size() * 2));
  const fs::path saved = folder_ / "channel7.vxdoc";
  Vireonix::WriteDocumentFile(saved, sections);
  const Result opened = Document({saved.string(), "--print-settings"});
  ASSERT_EQ(opened.code, 0) << opened.err;
  EXPECT_EQ(Printed(opened.out, 1, 29), "CMPeakDet(ch7, 0.5, 0)");
  ExpectRunsRefused(
      saved,
      "model 1 holds a value its rule refuses (Setting 1.29 is no event source of the "
      "recording: it names channel 7, which the recording does not have: it has 3 "
      "channels.)");
}

// A number the current mode does not read (the alpha calibration's cardiac outputs while it
// refers to stroke volumes, the known-volume calibration's stroke volumes while it takes ESV and
// EDV) refuses NaN by its own rule as the numbers the mode reads do, so that a later switch of
// the mode is never refused for a value written earlier.
TEST_F(SettingRuleFaults, ANumberTheModeDoesNotReadRefusesNaNAsItsNeighboursDo) {
  for (const char* write : {"10.45=nan", "10.46=nan", "10.47=nan", "10.48=nan", "14.65=nan",
                            "14.66=nan", "14.67=nan", "14.68=nan", "14.69=nan", "14.70=nan"}) {
    SCOPED_TRACE(write);
    const Result r = Document({kRaw, "--set", write});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("--set " + std::string(write) + ": model "), std::string::npos) << r.err;
  }
  const Result switched = Document({kRaw, "--set", "14.67=nan", "--set", "14.63=1"});
  EXPECT_EQ(switched.code, 2);
  const Result modes = Document({kRaw, "--set", "14.67=2.5", "--set", "14.70=3", "--set", "14.63=1",
                                 "--set", "10.45=4", "--set", "10.44=1", "--print-settings"});
  ASSERT_EQ(modes.code, 0) << modes.err;
  EXPECT_EQ(Printed(modes.out, 14, 63), "1");
  EXPECT_EQ(Printed(modes.out, 10, 44), "1");
}

// The analysis region's start and end (1.59, 1.60: record:sample, records from 0) take the rule
// `--select` and the workflow's selection line have (one function): a record or sample the
// recording lacks, or an end before the start, is refused with exit 2 and analyses nothing, where
// the region used to be taken and find 0 loops with exit 0.
TEST_F(SettingRuleFaults, TheAnalysisRegionTakesTheRuleOfASelection) {
  const std::string bundled = CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt";
  const Result lacking =
      Document({bundled, "--select", "1:0-1:20", "--menu", kAnalyzeMenu, "--set", "1.59=5:0",
                "--set", "1.60=9:100", "--menu", "Cardyx|Reselect^ANALYZE", "--menu", kAnalyzeMenu,
                "--out", (folder_ / "rso").string()});
  EXPECT_EQ(lacking.code, 2);
  EXPECT_NE(lacking.err.find("(Setting 1.59 is no start of a region of the recording: record 5 "
                             "does not exist: the recording has 1 record.)"),
            std::string::npos)
      << lacking.err;
  EXPECT_FALSE(fs::exists(folder_ / "rso"));
  // One end written with the other held is judged alone, as a position of the recording, so
  // that the settings read back in their printed order (the start first); the end before the
  // start is refused when both are written together and by the run that would use the region:
  // the same words as --select and the selection line.
  const Result backwards =
      Document({bundled, "--set", "1.60=0:100", "--set", "1.59=0:200", "--print-settings"});
  EXPECT_EQ(backwards.code, 0) << backwards.err;
  EXPECT_EQ(Printed(backwards.out, 1, 59), "0:200");
  const Result used = Document(
      {bundled, "--set", "1.60=0:100", "--set", "1.59=0:200", "--out", (folder_ / "rsb").string()});
  EXPECT_EQ(used.code, 2);
  EXPECT_NE(used.err.find("(Setting 1.59 is no start of a region of the recording: the "
                          "selection ends before it starts.)"),
            std::string::npos)
      << used.err;
  EXPECT_FALSE(fs::exists(folder_ / "rsb" / "loops.tsv"));
  const Result startFirst =
      Document({bundled, "--set", "1.59=0:5", "--set", "1.60=0:10", "--print-settings"});
  ASSERT_EQ(startFirst.code, 0) << startFirst.err;
  EXPECT_EQ(Printed(startFirst.out, 1, 59), "0:5");
  EXPECT_EQ(Printed(startFirst.out, 1, 60), "0:10");
  const Result select = Document({bundled, "--select", "1:0.2-1:0.1"});
  EXPECT_EQ(select.code, 2);
  EXPECT_NE(select.err.find("--select: the selection ends before it starts"), std::string::npos)
      << select.err;
  const fs::path script = Write("sel.workflow", "selection 1 0.2 0.1\n");
  const Result flow = Workflow(script, folder_ / "wf", bundled);
  EXPECT_EQ(flow.code, 2);
  EXPECT_NE(flow.err.find("the selection ends before it starts"), std::string::npos) << flow.err;
  // Within the recording and in order: taken, both through --set and set-setting.
  const Result taken =
      Document({bundled, "--set", "1.60=0:20000", "--set", "1.59=0:100", "--print-settings"});
  ASSERT_EQ(taken.code, 0) << taken.err;
  EXPECT_EQ(Printed(taken.out, 1, 59), "0:100");
  EXPECT_EQ(Printed(taken.out, 1, 60), "0:20000");
  const fs::path set = Write("region.workflow", "set-setting 1 60 \"0:20001\"\n");
  const Result past = Workflow(set, folder_ / "wf2", bundled);
  EXPECT_EQ(past.code, 2);
  EXPECT_NE(past.err.find("Setting 1.60 is no end of a region of the recording: sample 20001 is "
                          "past the end of record 0 (sample 20000)."),
            std::string::npos)
      << past.err;
}

// A region end in record 0x7FFFFFFF that is not the end of the data (the one position standing
// for "no position given") is a record the recording lacks: refused by every door (the table
// above), and a document holding one (written into its settings record by hand) opens as saved
// while its run is refused, where it used to find no loops with exit 0.
TEST_F(SettingRuleFaults, ARegionInARecordPastTheLastIsRefusedByTheRun) {
  const fs::path base = folder_ / "base.vxdoc";
  // A start the record could not hold by chance: record 1, sample 1717 (the raw recording's
  // second record holds 10000 samples).
  ASSERT_EQ(Document({kRaw, "--set", "1.59=1:1717", "--save", base.string()}).code, 0);
  std::vector<Vireonix::DocumentSection> sections = Vireonix::ReadDocumentFile(base);
  const std::int32_t position[2] = {1, 1717};  // record, then sample
  const std::string bytes(reinterpret_cast<const char*>(position), sizeof position);
  std::string* holder = nullptr;
  std::size_t at = std::string::npos;
  for (Vireonix::DocumentSection& section : sections)
    for (std::size_t i = section.bytes.find(bytes); i != std::string::npos;
         i = section.bytes.find(bytes, i + 1)) {
      ASSERT_EQ(holder, nullptr) << "the position is written once";
      holder = &section.bytes;
      at = i;
    }
  ASSERT_NE(holder, nullptr);
  std::string& kind0 = *holder;
  const std::int32_t past[2] = {2147483647, 0};
  kind0.replace(at, sizeof past, reinterpret_cast<const char*>(past), sizeof past);
  const fs::path saved = folder_ / "past.vxdoc";
  Vireonix::WriteDocumentFile(saved, sections);
  const Result opened = Document({saved.string(), "--print-settings"});
  ASSERT_EQ(opened.code, 0) << opened.err;
  EXPECT_EQ(Printed(opened.out, 1, 59), "2147483647:0");
  const std::string reason =
      "model 1 holds a value its rule refuses (Setting 1.59 is no start of a region of the "
      "recording: record 2147483647 does not exist: the recording has 3 records.)";
  // The run that uses the held region (the Analyze menu would take the selection instead).
  const fs::path macro = Write("analyze.macro", "Doc.AnalyzeCardyxNow()\n");
  const Result run = HostTests::RunVireonix("run " + Quote(macro) + " " + Quote(kRaw) +
                                                " --settings " + Quote(saved) + " --out " +
                                                Quote(folder_ / "run"),
                                            folder_);
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err, "vireonix run: --settings " + saved.string() + ": " + reason + "\n");
  EXPECT_FALSE(fs::exists(folder_ / "run"));
  const Result document = Document({saved.string(), "--out", (folder_ / "doc").string()});
  EXPECT_EQ(document.code, 2);
  EXPECT_EQ(document.err,
            "vireonix document: --out " + (folder_ / "doc").string() + ": " + reason + "\n");
  EXPECT_FALSE(fs::exists(folder_ / "doc" / "loops.tsv"));
  const fs::path script = Write("past.workflow", "set-setting 1 59 \"2147483647:0\"\n");
  const Result flow = Workflow(script, folder_ / "wf", kRaw);
  EXPECT_EQ(flow.code, 2);
  EXPECT_NE(flow.err.find("Setting 1.59 is no start of a region of the recording: record "
                          "2147483647 does not exist: the recording has 3 records."),
            std::string::npos)
      << flow.err;
}

// The settings dialog's OK commits every value it holds: one a loaded document held that the
// setting's rule refuses (written into its settings record by hand) is refused by an OK given
// for the user as the dialog refuses it typed, in the rule's words, and nothing is committed.
TEST_F(SettingRuleFaults, TheSettingsDialogsOkJudgesHeldValuesAsTypedOnes) {
  const struct {
    int setting;
    double marker;  // a value the rule takes, written once and found in the document's bytes
    double held;
    std::string words;
  } cases[] = {
      {30, 7.25, 0.0, "Setting 1.30 takes a number from 1e-09 to 1000, not 0."},
      {30, 7.25, INFINITY, "Setting 1.30 must be a finite number."},
      {30, 7.25, 5000.0, "Setting 1.30 takes a number from 1e-09 to 1000, not 5000."},
      {31, 0.3125, -1.0, "Setting 1.31 takes a number from 0 to 10000, not -1."},
      {31, 0.3125, INFINITY, "Setting 1.31 must be a finite number."},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const std::string name = "d" + std::to_string(n++);
    const fs::path base = folder_ / (name + "-base.vxdoc");
    ASSERT_EQ(Document({kRaw, "--set", "1." + std::to_string(c.setting) + "=" + Number(c.marker),
                        "--save", base.string()})
                  .code,
              0);
    const Result taken = Document({base.string(), "--answer", "ok", "--message", "0x010A0114"});
    EXPECT_EQ(taken.code, 0) << taken.err;
    std::vector<Vireonix::DocumentSection> sections = Vireonix::ReadDocumentFile(base);
    const std::string bytes(reinterpret_cast<const char*>(&c.marker), sizeof c.marker);
    int found = 0;
    for (Vireonix::DocumentSection& section : sections)
      for (std::size_t i = section.bytes.find(bytes); i != std::string::npos;
           i = section.bytes.find(bytes, i + 1)) {
        section.bytes.replace(i, sizeof c.held, reinterpret_cast<const char*>(&c.held),
                              sizeof c.held);
        ++found;
      }
    ASSERT_EQ(found, 1);
    const fs::path saved = folder_ / (name + ".vxdoc");
    Vireonix::WriteDocumentFile(saved, sections);
    // The dialog's command and its menu entry: a refused value, exit 2, nothing after it run
    // and nothing written.
    for (const auto& [option, command] :
         {std::pair<std::string, std::string>{"--message", "0x010A0114"},
          {"--menu", "Cardyx|Settings..."}}) {
      SCOPED_TRACE(option);
      const Result ok = Document({saved.string(), "--answer", "ok", option, command,
                                  "--print-settings", "--save",
                                  (folder_ / (name + "-after.vxdoc")).string()});
      EXPECT_EQ(ok.code, 2);
      EXPECT_EQ(ok.err, "vireonix document: " + option + " " + command +
                            ": refused: Out of Range: " + c.words + "\n");
      EXPECT_EQ(ok.out, "");
      EXPECT_FALSE(fs::exists(folder_ / (name + "-after.vxdoc")));
    }
    // Cancel commits nothing and judges nothing.
    const Result cancel =
        Document({saved.string(), "--answer", "cancel", "--message", "0x010A0114"});
    EXPECT_EQ(cancel.code, 0) << cancel.err;
  }
}

// A source channel written to be the channel of another source role is refused naming both
// roles and their settings (the pressure and phase channels are not "the pressure and volume
// source channels").
TEST_F(SettingRuleFaults, TwoSourceRolesOnOneChannelAreNamedByTheirRoles) {
  struct Case {
    std::vector<std::string> writes;
    std::string words;
  };
  const Case cases[] = {
      {{"1.1=0", "1.76=0"},
       "The pressure channel (setting 1.1) and the phase channel (setting 1.76) are the same "
       "channel, channel 1."},
      {{"1.1=2", "1.82=2"},
       "The pressure channel (setting 1.1) and the magnitude channel (setting 1.82) are the same "
       "channel, channel 3."},
      {{"1.2=1", "1.76=1"},
       "The volume channel (setting 1.2) and the phase channel (setting 1.76) are the same "
       "channel, channel 2."},
      {{"1.82=2", "1.76=2"},
       "The phase channel (setting 1.76) and the magnitude channel (setting 1.82) are the same "
       "channel, channel 3."},
      {{"1.76=1", "1.82=1"},
       "The phase channel (setting 1.76) and the magnitude channel (setting 1.82) are the same "
       "channel, channel 2."},
      {{"1.1=0", "1.2=0"},
       "The pressure and volume source channels are the same. You must select different source "
       "channels before continuing."},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {kRaw};
    for (const std::string& w : c.writes) {
      args.push_back("--set");
      args.push_back(w);
    }
    SCOPED_TRACE(c.writes.back());
    const Result r = Document(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("(" + c.words + ")"), std::string::npos) << r.err;
  }
}

// The part of a refusal line after the value's quote (and the setting's value after it, where
// a command's units make it another): "for setting 18 (REASON)", "does not read as the value of
// model 1 setting 58"; the quote itself in `quoted`.
std::string ReasonPart(std::string line, std::string* quoted) {
  const std::string help = " (see vireonix document --help)";
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (line.size() >= help.size() &&
      line.compare(line.size() - help.size(), help.size(), help) == 0)
    line.resize(line.size() - help.size());
  const std::size_t open = line.find('\'');
  const std::size_t close = open == std::string::npos ? open : line.find('\'', open + 1);
  if (close == std::string::npos) return line;
  *quoted = line.substr(open + 1, close - open - 1);
  std::string rest = line.substr(close + 1);
  if (rest.rfind(" (stored as ", 0) == 0) rest = rest.substr(rest.find(')') + 1);
  return rest.empty() ? rest : rest.substr(1);
}

// A value refused is refused by every door in the same words, naming the number as written: for
// each value text, `document --set`, `workflow`'s set-setting, `document --message` and a macro
// in `run` give one reason, each quoting the value as that door was given it. The commands are
// those whose argument is a setting's value: the saline calibration's Vp (6.18), the selected
// loop (1.58) and the cuvette slope (5.15, in micro-units, whose refusal names the setting's
// value after the written one).
TEST_F(SettingRuleFaults, EveryDoorGivesOneReasonForAValueAsWritten) {
  const struct {
    int model, setting;
    const char* command;  // the message's number
    const char* name;     // the macro's command
    const char* setText;  // the value as --set and set-setting are given it
    const char* argText;  // the argument as --message and the macro are given it
    const char* after;    // the command's arguments after it
    std::string reason;
  } cases[] = {
      {6, 18, "262", "ApplyCardyxSalineCalibration", "1E21", "1E21", "",
       "for setting 18 (The parallel volume (setting 6.18) must be a finite number from -1e+20 L "
       "to 1e+20 L.)"},
      {6, 18, "262", "ApplyCardyxSalineCalibration", " +1e21 ", "+1e21", "",
       "for setting 18 (The parallel volume (setting 6.18) must be a finite number from -1e+20 L "
       "to 1e+20 L.)"},
      {6, 18, "262", "ApplyCardyxSalineCalibration", "nan", "nan", "",
       "for setting 18 (Setting 6.18 must be a finite number.)"},
      {6, 18, "262", "ApplyCardyxSalineCalibration", "true", "true", "",
       "does not read as the value of model 6 setting 18"},
      {5, 15, "270", "ApplyCardyxCuvetteCalibration", "nan", "nan", ", 0",
       "for setting 15 (Setting 5.15 must be a finite number.)"},
      {1, 58, "268", "SelectACardyx", "187.6", "187.6", "",
       "does not read as the value of model 1 setting 58"},
      {1, 58, "268", "SelectACardyx", "1e1", "1e1", "",
       "for setting 58 (the document has no loops: -1 for none)"},
      {1, 58, "268", "SelectACardyx", " 1E1 ", "1E1", "",
       "for setting 58 (the document has no loops: -1 for none)"},
      {1, 58, "268", "SelectACardyx", "true", "true", "",
       "does not read as the value of model 1 setting 58"},
      {1, 58, "268", "SelectACardyx", "-2", "-2", "",
       "for setting 58 (the document has no loops: -1 for none)"},
  };
  for (const auto& c : cases) {
    const std::string m = std::to_string(c.model), id = std::to_string(c.setting);
    SCOPED_TRACE(m + "." + id + " " + c.setText + " / " + c.argText);
    std::string after = c.after;
    std::string messageAfter = after;
    messageAfter.erase(std::remove(messageAfter.begin(), messageAfter.end(), ' '),
                       messageAfter.end());
    struct Door {
      std::string name;
      Result result;
      std::string written;
    };
    std::vector<Door> doors;
    doors.push_back({"--set", Document({kRaw, "--set", m + "." + id + "=" + c.setText}), c.setText});
    doors.push_back({"set-setting",
                     Workflow(Write("set.workflow", "set-setting " + m + " " + id + " \"" +
                                                        c.setText + "\"\n"),
                              folder_ / "wf"),
                     c.setText});
    doors.push_back({"--message",
                     Document({kRaw, "--message", std::string(c.command) + "," + c.argText +
                                                      messageAfter}),
                     c.argText});
    const fs::path macro =
        Write("door.macro", std::string("Doc.") + c.name + "(" + c.argText + after + ")\n");
    // (A macro names its Booleans as it writes them: True, False.)
    doors.push_back({"macro",
                     HostTests::RunVireonix("run " + Quote(macro) + " " + Quote(kRaw), folder_),
                     std::string(c.argText) == "true" ? "True" : c.argText});
    for (const Door& door : doors) {
      SCOPED_TRACE(door.name + ": " + door.result.err);
      EXPECT_EQ(door.result.code, 2);
      std::string quoted;
      EXPECT_EQ(ReasonPart(door.result.err, &quoted), c.reason);
      EXPECT_EQ(quoted, door.written);
    }
  }
}

// A negative zero is held as 0 in every number a setting holds, whichever door wrote it: a
// setting's text (a number, a list's, a matrix's or a bolus's element) and a command's argument;
// --print-settings lists 0.
TEST_F(SettingRuleFaults, ANegativeZeroIsHeldAsZero) {
  const struct {
    std::vector<std::string> args;
    int model, setting;
    std::string printed;
  } cases[] = {
      {{"--set", "1.31=-0"}, 1, 31, "0"},
      {{"--set", "1.31=-0e7"}, 1, 31, "0"},
      {{"--set", "2.3=-0"}, 2, 3, "0"},
      {{"--set", "1.0=-0"}, 1, 0, "0"},
      {{"--set", "5.37=[-0,1e-06,-0.0]"}, 5, 37, "[0,1e-06,0]"},
      {{"--set", "5.38=1x2[-0,1]"}, 5, 38, "1x2[0,1]"},
      {{"--set", "6.40=[(-0,0:0,0:100,[])]"}, 6, 40, "[(0,0:0,0:100,[])]"},
      {{"--set", "6.18=-0"}, 6, 18, "0"},
      {{"--set", "1.34=false", "--set", "1.2=1", "--message", "270,1,-0"}, 5, 16, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = {kRaw};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("--print-settings");
    const Result r = Document(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Printed(r.out, c.model, c.setting), c.printed);
  }
}

// Several --set given one after another are judged together by the rule "no channel another
// source role holds": the state they leave, so that two roles swap their channels without a
// detour through none, in either order, while one of them written alone, or a run that leaves
// two roles on one channel, is refused naming its own --set. Every pair of the roles.
TEST_F(SettingRuleFaults, SetsGivenTogetherSwapTwoChannelRoles) {
  const struct Role {
    std::string setting, name;
  } roles[] = {{"1.1", "pressure"}, {"1.2", "volume"}, {"1.76", "phase"}, {"1.82", "magnitude"}};
  // The words refusing the roles `a` and `b` (a before b above) on channel `channel` (from 1);
  // empty where the pair may share one (the volume and magnitude channels).
  const auto same = [](const Role& a, const Role& b, int channel) -> std::string {
    if (a.name == "pressure" && b.name == "volume")
      return "The pressure and volume source channels are the same. You must select different "
             "source channels before continuing.";
    if (a.name == "volume" && b.name == "magnitude") return {};
    return "The " + a.name + " channel (setting " + a.setting + ") and the " + b.name +
           " channel (setting " + b.setting + ") are the same channel, channel " +
           std::to_string(channel) + ".";
  };
  for (std::size_t i = 0; i < std::size(roles); ++i) {
    for (std::size_t j = i + 1; j < std::size(roles); ++j) {
      const Role& a = roles[i];
      const Role& b = roles[j];
      SCOPED_TRACE(a.name + " and " + b.name);
      // A document with the two roles on channels 0 and 1 (the others none).
      const fs::path base = folder_ / "roles.vxdoc";
      const Result made =
          Document({kRaw, "--set", "1.1=none", "--set", "1.2=none", "--set", "1.76=none", "--set",
                    "1.82=none", "--set", a.setting + "=0", "--set", b.setting + "=1", "--save",
                    base.string()});
      ASSERT_EQ(made.code, 0) << made.err;
      const Result before = Document({base.string(), "--print-settings"});
      ASSERT_EQ(before.code, 0) << before.err;
      // The listing expected after the swap: the two lines changed, every other as before.
      std::string want;
      std::istringstream lines(before.out);
      for (std::string line; std::getline(lines, line);) {
        for (const auto& [role, channel] : {std::pair{&a, "1"}, std::pair{&b, "0"}}) {
          const std::string head =
              "model 1 setting " + role->setting.substr(2) + " = ";
          if (line.rfind(head, 0) == 0) line = head + channel;
        }
        want += line + "\n";
      }
      const std::string toA = a.setting + "=1", toB = b.setting + "=0";
      for (const auto& order : {std::vector<std::string>{"--set", toA, "--set", toB},
                                std::vector<std::string>{"--set", toB, "--set", toA}}) {
        SCOPED_TRACE(order[1] + " then " + order[3]);
        std::vector<std::string> args = {base.string()};
        args.insert(args.end(), order.begin(), order.end());
        args.push_back("--print-settings");
        const Result swapped = Document(args);
        ASSERT_EQ(swapped.code, 0) << swapped.err;
        EXPECT_EQ(swapped.out, want);
      }
      // One of them alone collides with the other role's held channel: refused in its words.
      const std::string words = same(a, b, 2);
      const Result alone = Document({base.string(), "--set", toA});
      if (words.empty()) {
        EXPECT_EQ(alone.code, 0) << alone.err;
        continue;
      }
      EXPECT_EQ(alone.code, 2);
      EXPECT_EQ(alone.err, "vireonix document: --set " + toA + ": model 1 refuses '1' for setting " +
                               a.setting.substr(2) + " (" + words +
                               ") (see vireonix document --help)\n");
      // Both written to one channel, or one written onto the other's held channel with a write
      // between that leaves it: the run leaves them together, refused at the later write of the
      // two, in its own words.
      const Result both =
          Document({base.string(), "--set", b.setting + "=2", "--set", a.setting + "=2"});
      EXPECT_EQ(both.code, 2);
      EXPECT_EQ(both.err, "vireonix document: --set " + a.setting +
                              "=2: model 1 refuses '2' for setting " + a.setting.substr(2) +
                              " (" + same(a, b, 3) + ") (see vireonix document --help)\n");
      const Result onto = Document({base.string(), "--set", b.setting + "=0", "--set",
                                    "1.31=5", "--set", a.setting + "=0"});
      EXPECT_EQ(onto.code, 2);
      EXPECT_EQ(onto.err, "vireonix document: --set " + a.setting +
                              "=0: model 1 refuses '0' for setting " + a.setting.substr(2) +
                              " (" + same(a, b, 1) + ") (see vireonix document --help)\n");
    }
  }
}

// The known values of the conductance calibration feed the cuvette line, and its volumes the
// saline calibration: each of the volume chain's values takes a finite range, as the cuvette's
// slope and intercept and the parallel volume do, while the raw (base) points take any finite
// number. A known conductance of 1e36 is refused in the rule's words, named as written.
TEST(SettingRuleList, TheVolumeChainsValuesTakeFiniteRanges) {
  const std::map<std::pair<int, int>, std::string> ranges = {
      {{3, 8}, "range -1.7976931348623157e+308 1.7976931348623157e+308 or empty"},
      {{3, 9}, "range -1e+20 1e+20 or empty"},
      {{3, 10}, "range -1.7976931348623157e+308 1.7976931348623157e+308 or empty"},
      {{3, 11}, "range -1e+20 1e+20 or empty"},
      {{5, 15}, "range -1e+05 1e+05 or empty"},
      {{5, 16}, "range -1e+05 1e+05 or empty"},
      {{6, 18}, "range -1e+20 1e+20 or empty"},
  };
  std::size_t found = 0;
  for (const Rule& rule : Rules()) {
    const auto range = ranges.find({rule.model, rule.setting});
    if (range == ranges.end()) continue;
    ++found;
    EXPECT_EQ(rule.text, range->second) << rule.model << "." << rule.setting;
  }
  EXPECT_EQ(found, ranges.size());
  for (const char* known : {"9", "11"}) {
    for (const char* value : {"1e36", "-1e21", "1.0000000000000001e20x"}) {
      const std::string write = std::string("3.") + known + "=" + value;
      SCOPED_TRACE(write);
      const Result r = Document({kRaw, "--set", write});
      EXPECT_EQ(r.code, 2);
      if (std::string(value).back() == 'x') continue;  // no number at all
      EXPECT_EQ(r.err, "vireonix document: --set " + write + ": model 3 refuses '" + value +
                           "' for setting " + known + " (Setting 3." + known +
                           " takes a number from -1e+20 to 1e+20, not " + value +
                           ".) (see vireonix document --help)\n");
    }
    const Result edge = Document({kRaw, "--set", std::string("3.") + known + "=-1e20",
                                  "--print-settings"});
    EXPECT_EQ(edge.code, 0) << edge.err;
    EXPECT_EQ(Printed(edge.out, 3, std::stoi(known)), "-1e+20");
  }
}

// A document file holding a unit its rule refuses (the cuvette's volume unit, applied, written into
// its settings record by hand: no door stores one) still opens as saved, and saved again reopens;
// the run that would use it is refused with the rule's reason, exit 2, and nothing is written: a
// bidirectional control that would reorder the volume columns' headers, and a lone surrogate,
// which no text holds. A --set of a unit the rule takes repairs it.
TEST_F(SettingRuleFaults, ADocumentHoldingAUnitItsRuleRefusesOpensAndItsRunIsRefused) {
  const fs::path base = folder_ / "base.vxdoc";
  ASSERT_EQ(Document({kRaw, "--set", "1.34=false", "--set", "1.2=1", "--set", "5.15=1e-5", "--set",
                      "5.16=0", "--set", "5.17=true", "--set", "5.33=nL", "--save", base.string()})
                .code,
            0);
  const auto le32 = [](std::int32_t v) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &v, 4);
    return bytes;
  };
  // The unit field: the prefix's code (5, nano), then the text's string record (UTF-16, two
  // units with the closing NUL): "L" and NUL, which the cases replace by "L" and the character.
  const std::string field = le32(5) + le32(static_cast<std::int32_t>(0x80000001u)) + le32(2) +
                            le32(-2) + std::string("L\0\0\0", 4);
  const struct {
    std::string unit;             // the second UTF-16 unit, little-endian
    std::string printed, reason;  // as --print-settings lists the unit; the rule's words
  } cases[] = {
      // The listing quotes the character as every message does.
      {std::string("\x2E\x20", 2), "nL\\u202E",
       "Setting 5.33 holds a bidirectional control (U+202E), which no unit takes."},
      {std::string("\x00\xD8", 2), "nL\xEF\xBF\xBD",
       "Setting 5.33 holds a lone surrogate (U+D800), which no unit takes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<Vireonix::DocumentSection> sections = Vireonix::ReadDocumentFile(base);
    ASSERT_EQ(sections.size(), 4u);
    ASSERT_EQ(sections[2].name, "settings/Cardyx Document/0");
    std::string& kind0 = sections[2].bytes;
    const std::size_t at = kind0.find(field);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(kind0.find(field, at + 1), std::string::npos);
    kind0.replace(at + field.size() - 2, 2, c.unit);
    const fs::path held = folder_ / "held.vxdoc";
    Vireonix::WriteDocumentFile(held, sections);
    const Result opened = Document({held.string(), "--print-settings"});
    ASSERT_EQ(opened.code, 0) << opened.err;
    EXPECT_EQ(Printed(opened.out, 5, 33), c.printed);
    // In the words of an applied calibration whose values its model refuses on the recording.
    const std::string reason = "model 5 refuses 'true' for setting 17 (" + c.reason + ")";
    ExpectRunsRefused(held, reason);
    // Saved again as it is, it opens again as it was: the refused unit reached no conversion.
    const fs::path again = folder_ / "again.vxdoc";
    const Result saved = Document({held.string(), "--save", again.string()});
    EXPECT_EQ(saved.code, 0) << saved.err;
    const Result reopened = Document({again.string(), "--print-settings"});
    EXPECT_EQ(reopened.code, 0) << reopened.err;
    EXPECT_EQ(Printed(reopened.out, 5, 33), c.printed);
    // Repaired by a --set, the run goes on.
    const Result repaired = Document({held.string(), "--set", "5.33=nL", "--menu", kAnalyzeMenu,
                                      "--out", (folder_ / "doc").string()});
    EXPECT_EQ(repaired.code, 0) << repaired.err;
    EXPECT_TRUE(fs::exists(folder_ / "doc" / "loops.tsv"));
    fs::remove_all(folder_ / "doc");
  }
}

// A document holding two values their rules refuse (the minimum peak height 1.30 = 0 and the
// SV method 1.72 = 5, written into its set-up record by hand) is repaired one setting at a
// time: a write is judged by the written setting's own rule, never refused with the reason of
// another held value; a written value its rule refuses is still refused in its own words.
TEST_F(SettingRuleFaults, AWriteIsJudgedByItsOwnRuleNotByAnotherHeldValue) {
  const fs::path base = folder_ / "base.vxdoc";
  ASSERT_EQ(Document({kRaw, "--set", "1.30=20", "--set", "1.72=0", "--save", base.string()}).code,
            0);
  std::vector<Vireonix::DocumentSection> sections = Vireonix::ReadDocumentFile(base);
  ASSERT_EQ(sections.size(), 4u);
  std::string& kind0 = sections[2].bytes;
  // The set-up record's minimum peak height (a double) and SV method (an int32).
  double height = 0.0;
  std::int32_t method = -1;
  std::memcpy(&height, kind0.data() + 51, 8);
  std::memcpy(&method, kind0.data() + 74, 4);
  ASSERT_EQ(height, 20.0);
  ASSERT_EQ(method, 0);
  height = 0.0;
  method = 5;
  std::memcpy(kind0.data() + 51, &height, 8);
  std::memcpy(kind0.data() + 74, &method, 4);
  const fs::path held = folder_ / "held.vxdoc";
  Vireonix::WriteDocumentFile(held, sections);
  const struct {
    std::string set;
    int code;
    std::string height, method;  // as printed after the write
    std::string refusal;
  } cases[] = {
      {"1.27=1", 0, "0", "5", ""},
      {"1.72=0", 0, "0", "0", ""},
      {"1.30=20", 0, "20", "5", ""},
      {"1.72=7", 2, "", "", "Setting 1.72 takes 0 or 1, not 7."},
      {"1.30=1e-40", 2, "", "", "Setting 1.30 takes a number from 1e-09 to 1000, not 1e-40."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    const Result set = Document({held.string(), "--set", c.set, "--print-settings"});
    EXPECT_EQ(set.code, c.code) << set.err;
    if (c.code == 0) {
      EXPECT_EQ(Printed(set.out, 1, 30), c.height);
      EXPECT_EQ(Printed(set.out, 1, 72), c.method);
    } else {
      EXPECT_NE(set.err.find("(" + c.refusal + ")"), std::string::npos) << set.err;
    }
  }
  // A held infinity or a height beyond any range blocks no other setting's write either, and is
  // repaired by its own.
  for (const double bad :
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e300}) {
    std::vector<Vireonix::DocumentSection> holding = Vireonix::ReadDocumentFile(base);
    std::memcpy(holding[2].bytes.data() + 51, &bad, 8);
    const fs::path file = folder_ / "held-height.vxdoc";
    Vireonix::WriteDocumentFile(file, holding);
    for (const std::string set : {"1.27=1", "1.31=5", "1.0=1", "1.58=-1", "1.72=1"}) {
      SCOPED_TRACE(std::to_string(bad) + ": " + set);
      const Result write = Document({file.string(), "--set", set, "--print-settings"});
      EXPECT_EQ(write.code, 0) << write.err;
    }
    const Result repair = Document({file.string(), "--set", "1.30=20", "--print-settings"});
    EXPECT_EQ(repair.code, 0) << repair.err;
    EXPECT_EQ(Printed(repair.out, 1, 30), "20");
    ExpectRunsRefused(file,
                      std::string("model 1 holds a value its rule refuses (Setting 1.30 ") +
                          (std::isinf(bad) ? "must be a finite number.)"
                                           : "takes a number from 1e-09 to 1000, not 1e+300.)"));
  }
  // Both repaired, the document holds nothing its rules refuse.
  const fs::path repaired = folder_ / "repaired.vxdoc";
  ASSERT_EQ(
      Document({held.string(), "--set", "1.72=0", "--set", "1.30=20", "--save", repaired.string()})
          .code,
      0);
  const Result opened = Document({repaired.string(), "--print-settings"});
  EXPECT_EQ(Printed(opened.out, 1, 30), "20");
  EXPECT_EQ(Printed(opened.out, 1, 72), "0");
}

// A tick of a calibration's Apply box that the value check refuses (the line takes the channel's
// values beyond what a sample holds) leaves the calibration as it was: not applied, and not
// applied later by an edit of another field that the check takes. The pressure page and the
// two-channel page alike.
TEST_F(SettingRuleFaults, ARefusedTickNeverAppliesLater) {
  const struct {
    const char* name;
    std::string script;
  } pages[] = {
      {"pressure page",
       "select 1070 5\nselect 1005 0\nselect 1006 1\n"
       "expand 2\nselection 1 0.5 1.5 1\nclick 1075\nselection 1 2.5 3.5 1\nclick 1076\n"
       "type 1078 \"0\"\ntype 1080 \"1e39\"\nclick 1077\nexpect-setting 2 7 false\n"
       "type 1080 \"100\"\nexpect-setting 2 7 false\nexpect-setting 2 6 100\n"},
      {"two-channel page",
       "select 1070 0\nselect 1005 0\nselect 1006 1\nselect 1213 2\nselect 1212 1\n"
       "expand 11\nselection 1 0.5 1.5\nclick 1075\nselection 1 2.5 3.5\nclick 1076\n"
       "type 1078 \"0\"\ntype 1080 \"1e39\"\nclick 1231\nexpect-setting 2 7 false\n"
       "type 1080 \"100\"\nexpect-setting 2 7 false\nexpect-setting 2 6 100\n"},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    const fs::path script = Write("tick.workflow", p.script);
    const Result r = Workflow(script, folder_ / "wf");
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string log = HostTests::Read(folder_ / "wf" / "workflow.log");
    EXPECT_NE(log.find("Out of Range"), std::string::npos) << log;
  }
}

// What --set takes a micro unit as, the micro sign and the Greek mu alike, a saved document holds
// and reopens to: every micro-capable unit setting, and a recording whose header names its
// channel's unit with either letter.
TEST_F(SettingRuleFaults, AMicroUnitOfEitherLetterSavesAndReopens) {
  for (const std::string micro : {"\u00B5", "\u03BC"}) {
    SCOPED_TRACE(micro);
    const fs::path file = folder_ / "micro.vxdoc";
    std::vector<std::string> args = {kRaw};
    for (const char* write : {"5.33=%L", "11.49=%L", "14.64=%L", "3.13=%S", "16.87=%S"}) {
      std::string w = write;
      w.replace(w.find('%'), 1, micro);
      args.insert(args.end(), {"--set", w});
    }
    args.insert(args.end(), {"--save", file.string(), "--print-settings"});
    const Result saved = Document(args);
    ASSERT_EQ(saved.code, 0) << saved.err;
    const std::tuple<int, int, const char*> units[] = {
        {5, 33, "L"}, {11, 49, "L"}, {14, 64, "L"}, {3, 13, "S"}, {16, 87, "S"}};
    for (const auto& [model, setting, unit] : units)
      EXPECT_EQ(Printed(saved.out, model, setting), std::string("\u00B5") + unit);
    // The settings lines of a --print-settings output.
    const auto settings = [](const std::string& out) {
      std::istringstream in(out);
      std::string lines;
      for (std::string line; std::getline(in, line);)
        if (line.rfind("model ", 0) == 0) lines += line + "\n";
      return lines;
    };
    const Result reopened = Document({file.string(), "--print-settings"});
    ASSERT_EQ(reopened.code, 0) << reopened.err;
    EXPECT_EQ(settings(reopened.out), settings(saved.out));

    std::string rows = "Time [s]\tPressure [mmHg]\tVolume [" + micro + "L]\n";
    for (int i = 0; i < 300; ++i)
      rows += std::to_string(i * 0.001) + "\t" + std::to_string(10 + i % 50) + "\t" +
              std::to_string(20 + i % 7) + "\n";
    const fs::path recording = Write("micro.txt", rows);
    const fs::path fromHeader = folder_ / "header.vxdoc";
    const Result header =
        Document({recording.string(), "--save", fromHeader.string(), "--print-settings"});
    ASSERT_EQ(header.code, 0) << header.err;
    const Result again = Document({fromHeader.string(), "--print-settings"});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(settings(again.out), settings(header.out));
  }
}

// A refused Apply's balloon floats over the Apply box: a following `click ID` names the box and
// acts on it as a program's click does, not on the balloon above it, and the refusal still holds
// (the flag stays false, the balloon said again). Each page with such a box, from one table.
TEST_F(SettingRuleFaults, AClickOnABoxUnderARefusalsBalloonReachesTheBox) {
  const struct {
    const char* name;
    std::string reach;  // the page opened with its points taken
    int box;
  } pages[] = {
      {"pressure page",
       "select 1070 5\nselect 1005 0\nselect 1006 1\n"
       "expand 2\nselection 1 0.5 1.5 1\nclick 1075\nselection 1 2.5 3.5 1\nclick 1076\n",
       1077},
      {"two-channel page",
       "select 1070 0\nselect 1005 0\nselect 1006 1\nselect 1213 2\nselect 1212 1\n"
       "expand 11\nselection 1 0.5 1.5\nclick 1075\nselection 1 2.5 3.5\nclick 1076\n",
       1231},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    const std::string click = "click " + std::to_string(p.box) + "\n";
    const fs::path script =
        Write("balloon.workflow", p.reach + "type 1078 \"0\"\ntype 1080 \"1e39\"\n" + click +
                                      "expect-setting 2 7 false\n" + click +
                                      "expect-setting 2 7 false\n" + click +
                                      "expect-setting 2 7 false\n");
    const Result r = Workflow(script, folder_ / "wf");
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string log = HostTests::Read(folder_ / "wf" / "workflow.log");
    std::size_t balloons = 0;
    for (std::size_t at = log.find("Out of Range"); at != std::string::npos;
         at = log.find("Out of Range", at + 1))
      ++balloons;
    EXPECT_EQ(balloons, 3u) << log;
  }
}

// Through the workflow driver, a refused Apply's balloon and the user's next action: typing into
// an edit, a mouse click on an edit, the focus moving to another button clicked by its ID. Each
// runs (a balloon left standing holds the mouse capture and covers the box), the refusal holds,
// and a second click on the box shows its balloon again. (The balloon itself is a popup over
// the frame, so the frame's `png` pictures never show it; the page tests check its pixels.)
TEST_F(SettingRuleFaults, ARefusalsBalloonAndTheUsersNextAction) {
  const std::string reach =
      "select 1070 5\nselect 1005 0\nselect 1006 1\n"
      "expand 2\nselection 1 0.5 1.5 1\nclick 1075\nselection 1 2.5 3.5 1\nclick 1076\n"
      "type 1078 \"0\"\ntype 1080 \"1e39\"\n";
  for (const char* action : {"type 1080 \"1e39\"\n", "click 1079\n", "click 1076\n"}) {
    SCOPED_TRACE(action);
    const fs::path out = folder_ / "wf";
    fs::remove_all(out);
    const fs::path script =
        Write("balloon.workflow", reach + "click 1077\n" + action +
                                      "expect-setting 2 7 false\nexpect 1080 \"1e39\"\n"
                                      "click 1077\nexpect-setting 2 7 false\n");
    const Result r = Workflow(script, out);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string log = HostTests::Read(out / "workflow.log");
    std::size_t balloons = 0;
    for (std::size_t at = log.find("balloon: Out of Range"); at != std::string::npos;
         at = log.find("balloon: Out of Range", at + 1))
      ++balloons;
    EXPECT_EQ(balloons, 2u) << log;
  }
}

// An Apply the value check refuses leaves no refused value in the model: it goes back to what it
// held before the typed edit began (here: nothing typed yet, never the last prefix of the refused
// text the model took while the box was typed into), the calibration is not applied, and an edit
// another door makes next is checked on its own. A box
// reads its whole text as a number, as --set reads a value: text after a number ("100abc",
// "100 mmHg", "1e2x", "1,5" with a decimal point) makes none, and Apply refuses it with the page's
// "Not A Number" balloon instead of applying the leading number.
TEST_F(SettingRuleFaults, ARefusedApplyKeepsNoRefusedValueAndBoxesReadTheirWholeText) {
  const std::string pressurePage =
      "select 1070 5\nselect 1005 0\nselect 1006 1\n"
      "expand 2\nselection 1 0.5 1.5 1\nclick 1075\nselection 1 2.5 3.5 1\nclick 1076\n"
      "type 1078 \"0\"\n";
  // The slope box shows mL/mS, stored as L/S: typed x 1e-3, within +-1e5 L/S.
  const std::string cuvettePage = "select 1070 3\nexpand 5\ntype 1113 \"2\"\ntype 1114 \"5\"\n";
  const struct {
    const char* name;
    std::string script;
    const char* balloon;
  } cases[] = {
      // 150000000 is 1.5e5 L/S; the box's last text the model took was 15000000, 1.5e4 L/S.
      {"cuvette slope out of range",
       cuvettePage + "type 1113 \"150000000\"\ntype 1114 \"0\"\nclick 1077\n"
                     "expect-setting 5 17 false\nexpect-setting 5 15 empty\n"
                     "expect-setting 5 16 empty\nnote 1113\n"
                     "set-setting 5 16 1e-6\n"
                     "expect-setting 5 16 1e-6\n",
       "Out of Range"},
      // Not applied: set-setting's edit does not take the box's refused value with it, nor the
      // last prefix of it the model took (15000): the page's edit goes back to before its first
      // keystroke and ends, and the Apply after it reads no box again.
      {"cuvette slope out of range, set-setting before Apply",
       cuvettePage + "type 1113 \"150000000\"\nset-setting 5 16 1e-6\nexpect-setting 5 15 empty\n"
                     "expect-setting 5 16 1e-6\nclick 1077\nexpect-setting 5 15 empty\n",
       "Can't Apply Calibration"},
      {"cuvette slope 10abc",
       cuvettePage + "type 1113 \"10abc\"\nclick 1077\nexpect-setting 5 17 false\n"
                     "expect-setting 5 15 empty\nset-setting 5 16 1e-6\n",
       "Not A Number"},
      {"cuvette slope 1,5",
       cuvettePage + "type 1113 \"1,5\"\nclick 1077\nexpect-setting 5 17 false\n"
                     "expect-setting 5 15 empty\nset-setting 5 16 1e-6\n",
       "Not A Number"},
      {"pressure 100abc",
       pressurePage + "type 1080 \"100abc\"\nclick 1077\nexpect-setting 2 7 false\n"
                      "expect-setting 2 6 empty\nset-setting 2 6 50\n",
       "Not A Number"},
      {"pressure 100 mmHg",
       pressurePage + "type 1080 \"100 mmHg\"\nclick 1077\nexpect-setting 2 7 false\n"
                      "expect-setting 2 6 empty\nset-setting 2 6 50\n",
       "Not A Number"},
      {"pressure 1e2x",
       pressurePage + "type 1080 \"1e2x\"\nclick 1077\nexpect-setting 2 7 false\n"
                      "expect-setting 2 6 empty\nset-setting 2 6 50\n",
       "Not A Number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path script = Write("apply.workflow", c.script);
    const Result r = Workflow(script, folder_ / "wf");
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string log = HostTests::Read(folder_ / "wf" / "workflow.log");
    const std::size_t click = log.find("click 1077");
    ASSERT_NE(click, std::string::npos) << log;
    EXPECT_NE(log.find(std::string("balloon: ") + c.balloon, click), std::string::npos) << log;
  }
  // The refused text stays in the box as typed.
  const fs::path script = Write("again.workflow", cases[0].script);
  const Result r = Workflow(script, folder_ / "wf");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(HostTests::Read(folder_ / "wf" / "workflow.log").find("control 1113: 150000000"),
            std::string::npos);
}

// A write through another door (set-setting) while a page's typed edit is open, its last text
// refused by the check or its Apply refused: the edit ends as a refused Apply ends it, every model
// it touched back to what it held before its first keystroke (never the last prefix of a refused
// text a keystroke stored), then the write is made; the boxes show what the models hold, and a
// later Apply reads none of the text typed before. Alike on the cuvette page and on the
// two-channel page, whose boxes write the row models that another door writes.
TEST_F(SettingRuleFaults, AnotherDoorsWriteEndsAPagesOpenEdit) {
  const std::string cuvettePage =
      "set-setting 1 0 1\nset-setting 1 1 0\nset-setting 1 2 1\nexpand 5\ntype 1114 \"1\"\n"
      "type 1113 \"1e-30\"\n";
  // The pressure row of the two-channel conductance page: 0.85 and 1.8 V against 0 mmHg and one
  // no sample holds.
  const std::string twoChannelPage =
      "set-setting 1 0 5\nset-setting 1 1 0\nset-setting 1 2 1\nexpand 12\n"
      "type 1079 \"0.85\"\ntype 1081 \"1.8\"\ntype 1078 \"0\"\ntype 1080 \"1e39\"\n";
  const struct {
    const char* name;
    std::string script;
  } cases[] = {
      // The slope box took "1" (1e-6 L/S) before "1e-30" was refused.
      {"cuvette, refused text",
       cuvettePage + "set-setting 5 16 3e-6\nexpect-setting 5 15 empty\nexpect-setting 5 16 3e-6\n"
                     "expect 1113 \"\"\nexpect 1114 \"3\"\nclick 1077\n"
                     "expect-setting 5 15 empty\nexpect-setting 5 17 false\n"},
      // (The Apply's balloon covers the box: no second click.)
      {"cuvette, refused Apply",
       cuvettePage + "click 1077\nset-setting 5 16 3e-6\nexpect-setting 5 15 empty\n"
                     "expect-setting 5 16 3e-6\nexpect 1113 \"\"\nexpect 1114 \"3\"\n"},
      {"two-channel, refused Apply",
       twoChannelPage + "click 1231\nset-setting 2 3 0.9\nexpect-setting 2 3 0.9\n"
                        "expect-setting 2 4 empty\nexpect-setting 2 6 empty\nexpect 1079 \"0.9\"\n"
                        "expect 1080 \"\"\nexpect 1081 \"\"\n"},
      {"two-channel, another setting of the row's model",
       twoChannelPage + "set-setting 2 5 1.7\nexpect-setting 2 3 empty\nexpect-setting 2 5 1.7\n"
                        "expect-setting 2 6 empty\nexpect 1080 \"\"\nexpect 1081 \"1.7\"\n"
                        "click 1231\nexpect-setting 2 6 empty\nexpect-setting 2 7 false\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path script = Write("door.workflow", c.script);
    const Result r = Workflow(script, folder_ / "wf");
    EXPECT_EQ(r.code, 0) << r.err;
  }
}

// The settings dialog refuses a minimum peak height or period as set-setting does: exit 2, and
// its "invalid settings" box names the setting's rule in the very words set-setting gives. Every
// edit of the dialog that writes a setting is listed.
TEST_F(SettingRuleFaults, TheSettingsDialogRefusesAsSetSettingDoes) {
  struct Box {
    int id, setting;
  };
  // Out of the range, no finite number, and a text no door reads as a number: the dialog gives
  // the words set-setting gives (the rule's reason, or that the text does not read).
  for (const Box box : {Box{1006, 30}, Box{1007, 31}}) {
    for (const char* value :
         {"0", "-5", "5000", "1e39", "1E21", "nan", "inf", "-inf", "0x10", "abc", "1\t", "\t2"}) {
      const std::string written = "set-setting 1 " + std::to_string(box.setting) + " \"" +
                                  value + "\"\n";
      SCOPED_TRACE(written);
      const Result set = Workflow(Write("set.workflow", written), folder_ / "wf");
      if (set.code == 0) continue;  // taken (a period of 0 or 5000 s)
      EXPECT_EQ(set.code, 2) << set.err;
      const std::size_t refuses = set.err.find(" refuses ");
      const std::size_t from = refuses != std::string::npos ? set.err.find(" (", refuses) + 2
                                                            : set.err.find(":1: ") + 4;
      ASSERT_LT(from, set.err.size()) << set.err;
      const std::string words = set.err.substr(
          from, set.err.find(refuses != std::string::npos ? ".)" : "\n", from) - from);
      ASSERT_FALSE(words.empty()) << set.err;
      const Result dialog =
          Workflow(Write("dialog.workflow", "select 1070 3\nexpand 7\ndialog " +
                                                std::to_string(box.id) + " \"" + value +
                                                "\" ok\nanswer ok\nclick 1092\n"),
                   folder_ / "wf");
      EXPECT_EQ(dialog.code, 2) << dialog.err;
      // A tab cannot be typed into the box (it moves the focus on): the script's line refuses it.
      if (std::string(value).find('\t') != std::string::npos) {
        EXPECT_NE(dialog.err.find(":3: the TEXT holds a control character (U+0009)"),
                  std::string::npos)
            << dialog.err;
        continue;
      }
      EXPECT_NE(dialog.err.find("did not close on ok (its message: \"Vireonix: " + words),
                std::string::npos)
          << words << "\n"
          << dialog.err;
    }
  }
}

// A saline calibration applied on a volume channel that its check does not take as litres is
// refused by every door alike, in the check's words, exit 2, nothing changed: never stored on and
// switched off again.
TEST_F(SettingRuleFaults, ASalineCalibrationOnAChannelNotInLitresIsRefusedAlikeByEveryDoor) {
  // A recording whose volume channel is in microlitres.
  std::ifstream source(CARDYX_EXAMPLES_DIR "/mouse_lv_preload_reduction.txt");
  std::ostringstream rows;
  std::string line;
  bool header = false;
  int kept = 0;
  while (kept < 600 && std::getline(source, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (!header) {
      rows << "Time [s]\tPressure [mmHg]\tVolume [ul]\tECG [mV]\n";
      header = true;
      continue;
    }
    rows << line << "\n";
    ++kept;
  }
  ASSERT_EQ(kept, 600);
  const fs::path recording = Write("ul.txt", rows.str());
  const std::string why =
      "(The saline calibration subtracts a volume, but the volume channel is in ul. Calibrate the "
      "channel in litres first (a conductance channel with its conductance or cuvette "
      "calibration).)";
  struct Door {
    const char* name;
    std::function<Result()> run;
    std::string refusal;  // what the door refuses, before the check's words
  };
  const Door doors[] = {
      {"--set",
       [&] {
         return Document(
             {recording.string(), "--set", "6.18=1e-6", "--set", "6.19=true", "--print-settings"});
       },
       "--set 6.19=true: model 6 refuses 'true' for setting 19 "},
      {"--message",
       [&] {
         return Document({recording.string(), "--message", "0x0106,1e-6", "--print-settings"});
       },
       "ApplyCardyxSalineCalibration: model 6 refuses '1e-6' for setting 18 "},
      {"macro",
       [&] {
         const fs::path macro = Write("s.macro", "Doc.ApplyCardyxSalineCalibration(1e-6)\n");
         return HostTests::RunVireonix(
             "run " + Quote(macro) + " " + Quote(recording) + " --out " + Quote(folder_ / "run"),
             folder_);
       },
       "s.macro:1: ApplyCardyxSalineCalibration: model 6 refuses '1e-6' for setting 18 "},
      {"workflow set-setting",
       [&] {
         return Workflow(Write("s.workflow",
                               "set-setting 6 18 1e-6\nset-setting 6 19 true\n"
                               "expect-setting 6 19 false\n"),
                         folder_ / "wf", recording.string());
       },
       "s.workflow:2: model 6 refuses 'true' for setting 19 "},
  };
  for (const Door& door : doors) {
    SCOPED_TRACE(door.name);
    const Result r = door.run();
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(door.refusal + why), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("switched off"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace

}  // namespace vireonix_setting_rules_test
