// Tests of the vireonix command's text recording reader.
#include "host/recording_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using Vireonix::ParseRecording;
using Vireonix::Recording;
using Vireonix::RecordingError;

// A file of the temporary folder for one test, named after this process: other test runs on
// the machine (another build's) write files of their own.
std::filesystem::path TempFile(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("vireonix-" + name + "-" + std::to_string(::getpid()) + ".txt");
}

TEST(RecordingFile, ReadsChannelsUnitsRecordsAndTheSampleInterval) {
  // A byte-order mark, CR LF line ends, comments between samples, a "#record" before the first
  // sample (no empty record) and two records.
  const std::string text =
      "\xEF\xBB\xBF# made by hand\r\n"
      "#record\r\n"
      "Time [s]\tPressure [mmHg]\tVolume [uL]\tECG [mV]\tIndex []\r\n"
      "0\t1.5\t10\t-0.25\t0\r\n"
      "# a comment inside the data\r\n"
      "0.002\t2.5\t20\t0.5\t1\r\n"
      "0.004\t3.5\t30\t1e-3\t2\r\n"
      "\r\n"
      "#record   \r\n"
      "0\t4\t40\t+2\t3\r\n";
  const Recording r = ParseRecording(text, "rec.txt");
  ASSERT_EQ(r.channels.size(), 4u);
  const char16_t* titles[] = {u"Pressure", u"Volume", u"ECG", u"Index"};
  const char16_t* units[] = {u"mmHg", u"uL", u"mV", u""};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r.channels[i].title, titles[i]);
    EXPECT_EQ(r.channels[i].unit, units[i]);
  }
  EXPECT_DOUBLE_EQ(r.sampleInterval, 0.002);
  ASSERT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.records[0][0], (std::vector<float>{1.5f, 2.5f, 3.5f}));
  EXPECT_EQ(r.records[0][2], (std::vector<float>{-0.25f, 0.5f, 0.001f}));
  EXPECT_EQ(r.records[1][2], (std::vector<float>{2.0f}));
  EXPECT_EQ(r.SampleCount(), 4u);
}

TEST(RecordingFile, BecomesAHostDataDocument) {
  Recording r =
      ParseRecording("Time [s]\tP [mmHg]\tV [uL]\n0\t1\t2\n0.001\t3\t4\n#record\n0\t5\t6\n", "r");
  const auto doc = r.TakeDataDocument();
  ASSERT_EQ(doc->ChannelCount(), 2);
  ASSERT_EQ(doc->RecordCount(), 2);
  EXPECT_EQ(doc->Channel(1).unit, u"uL");
  EXPECT_DOUBLE_EQ(doc->SampleInterval(), 0.001);
  EXPECT_EQ(doc->Samples(0, 1), (std::vector<float>{2, 4}));
  EXPECT_EQ(doc->Samples(1, 0), (std::vector<float>{5}));
}

TEST(RecordingFile, ASingleSampleGetsTheDefaultInterval) {
  EXPECT_DOUBLE_EQ(ParseRecording("Time [s]\tP [mmHg]\n0\t1\n", "r").sampleInterval, 0.001);
}

struct MalformedCase {
  const char* name;
  const char* text;
  int line;             // 0: the file as a whole
  const char* message;  // the whole message
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class MalformedRecording : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedRecording, NamesTheFileTheLineAndTheFault) {
  const MalformedCase& c = GetParam();
  try {
    ParseRecording(c.text, "rec.txt");
    FAIL() << "no error";
  } catch (const RecordingError& e) {
    EXPECT_EQ(e.Line(), c.line);
    EXPECT_STREQ(e.what(), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedRecording,
    ::testing::Values(
        MalformedCase{"Empty", "", 0, "rec.txt: no header line (\"Time [s]\" ...)"},
        MalformedCase{"OnlyComments", "# one\n#record\n\n", 0,
                      "rec.txt: no header line (\"Time [s]\" ...)"},
        MalformedCase{"HeaderWithoutSamples", "Time [s]\tP [mmHg]\n# end\n", 0,
                      "rec.txt: no samples"},
        MalformedCase{"FirstColumnNotTime", "# c\nt [s]\tP [mmHg]\n0\t1\n", 2,
                      "rec.txt:2: malformed header: the first column must be \"Time [s]\", "
                      "found \"t [s]\""},
        MalformedCase{"TimeInMilliseconds", "Time [ms]\tP [mmHg]\n", 1,
                      "rec.txt:1: malformed header: the first column must be \"Time [s]\", "
                      "found \"Time [ms]\""},
        MalformedCase{"NoChannel", "Time [s]\n0\n", 1,
                      "rec.txt:1: malformed header: no channel after \"Time [s]\""},
        MalformedCase{"ChannelWithoutUnit", "Time [s]\tP [mmHg]\tVolume\n", 1,
                      "rec.txt:1: malformed header: column 3 \"Volume\" is not \"Title [unit]\""},
        MalformedCase{"ChannelWithoutTitle", "Time [s]\t[mmHg]\n", 1,
                      "rec.txt:1: malformed header: column 2 \"[mmHg]\" is not \"Title [unit]\""},
        MalformedCase{"HeaderNotUtf8", "Time [s]\tP\xFF [mmHg]\n", 1,
                      "rec.txt:1: malformed header: not UTF-8 text"},
        // A unit heads the columns of tables and the views: it refuses what a unit setting
        // refuses, with its byte column (a title keeps its joiners and direction marks).
        MalformedCase{"LineSeparatorInAUnit", "Time [s]\tP [mmHg]\tV [m\xE2\x80\xA8L]\n0\t1\t2\n",
                      1,
                      "rec.txt:1:23: malformed header: a line or paragraph separator (U+2028) in a "
                      "unit"},
        MalformedCase{"RightToLeftOverrideInAUnit",
                      "# c\nTime [s]\tP\xE2\x80\x8D [mm\xE2\x80\xAEHg]\n0\t1\n", 2,
                      "rec.txt:2:18: malformed header: a bidirectional control (U+202E) in a unit"},
        MalformedCase{"ByteOrderMarkInAUnit", "Time [s]\tP [\xEF\xBB\xBFmmHg]\n0\t1\n", 1,
                      "rec.txt:1:13: malformed header: an invisible character (U+FEFF) in a unit"},
        MalformedCase{"TagCharacterInAUnit", "Time [s]\tP [mmHg\xF3\xA0\x80\x81]\n0\t1\n", 1,
                      "rec.txt:1:17: malformed header: an invisible character (U+E0001) in a unit"},
        // Every format character and default ignorable is invisible: a variation selector, a
        // prepended concatenation mark, a shorthand format control.
        MalformedCase{"VariationSelectorInAUnit", "Time [s]\tP [m\xEF\xB8\x8FmHg]\n0\t1\n", 1,
                      "rec.txt:1:14: malformed header: an invisible character (U+FE0F) in a unit"},
        MalformedCase{"ConcatenationMarkInAUnit", "Time [s]\tP [\xD8\x80mmHg]\n0\t1\n", 1,
                      "rec.txt:1:13: malformed header: an invisible character (U+0600) in a unit"},
        MalformedCase{"ShorthandControlInAUnit", "Time [s]\tP [mmHg\xF0\x9B\xB2\xA0]\n0\t1\n", 1,
                      "rec.txt:1:17: malformed header: an invisible character (U+1BCA0) in a "
                      "unit"},
        MalformedCase{"ReplacementCharacterInAUnit", "Time [s]\tP [\xC2\xB5\xEF\xBF\xBDL]\n0\t1\n",
                      1,
                      "rec.txt:1:15: malformed header: a replacement for bytes that are not UTF-8 "
                      "(U+FFFD) in a unit"},
        MalformedCase{"TooFewValues", "Time [s]\tP [mmHg]\tV [uL]\n0\t1\t2\n0.001\t3\n", 3,
                      "rec.txt:3: expected 3 tab-separated values, found 2"},
        MalformedCase{"TooManyValues", "Time [s]\tP [mmHg]\n0\t1\t2\n", 2,
                      "rec.txt:2: expected 2 tab-separated values, found 3"},
        MalformedCase{"NotANumber", "Time [s]\tP [mmHg]\n0\t1\n0.001\tabc\n", 3,
                      "rec.txt:3: column 2: \"abc\" is not a number"},
        MalformedCase{"DecimalComma", "Time [s]\tP [mmHg]\n0\t1,5\n", 2,
                      "rec.txt:2: column 2: \"1,5\" is not a number"},
        MalformedCase{"EmptyField", "Time [s]\tP [mmHg]\n0\t\n", 2,
                      "rec.txt:2: column 2: \"\" is not a number"},
        MalformedCase{"ExponentWithoutDigits", "Time [s]\tP [mmHg]\n0\t1\n0.001\t1e+\n", 3,
                      "rec.txt:3: column 2: \"1e+\" is not a number"},
        MalformedCase{"SignInsideANumber", "Time [s]\tP [mmHg]\n0\t1\n0.001\t1-2\t3\n", 3,
                      "rec.txt:3: expected 2 tab-separated values, found 3"},
        MalformedCase{"NotFinite", "Time [s]\tP [mmHg]\n0\tnan\n", 2,
                      "rec.txt:2: column 2: \"nan\" is not a number"},
        // Samples are floats: a finite number past their range is refused, not made infinite.
        MalformedCase{"BeyondTheRangeOfASample", "Time [s]\tP [mmHg]\tV [uL]\n0\t1\t-3.5e38\r\n", 2,
                      "rec.txt:2: column 3: \"-3.5e38\" is beyond the range of a sample "
                      "(3.4028234663852886e+38)"},
        // The same for an ordinary line after the first sample, which the fast path reads.
        MalformedCase{"BeyondTheRangeAfterTheFirstSample",
                      "Time [s]\tP [mmHg]\n0\t1\n0.001\t1e39\n", 3,
                      "rec.txt:3: column 2: \"1e39\" is beyond the range of a sample "
                      "(3.4028234663852886e+38)"},
        MalformedCase{"SpacesInsteadOfTabs", "Time [s]\tP [mmHg]\n0 1\n", 2,
                      "rec.txt:2: expected 2 tab-separated values, found 1"},
        MalformedCase{"TimeRunsBackwards", "Time [s]\tP [mmHg]\n0\t1\n0.002\t1\n0.001\t1\n", 4,
                      "rec.txt:4: time runs backwards (0.001 s after 0.002 s)"},
        // A quoted field is quoted as every message quotes outside text: control characters
        // escaped (\r, \uXXXX), bytes that are not UTF-8 written as \xHH, UTF-8 characters
        // kept but for those that reorder or hide text, shown by their codes.
        MalformedCase{"ControlCharactersAndStrayBytesAreEscaped",
                      "Time [s]\tP [mmHg]\n0\t1\r\x99\x01z\xC2\xB5\xC2\n", 2,
                      "rec.txt:2: column 2: \"1\\r\\x99\\u0001z\xC2\xB5\\xC2\" is not a number"},
        MalformedCase{"LineEndInsideAHeaderField", "\xEF\xBB\xBFTime [s]\tP Hg[]mm\r\n0\t1\n", 1,
                      "rec.txt:1: malformed header: column 2 \"P Hg[]mm\\r\" is not "
                      "\"Title [unit]\""},
        // A doubled byte-order mark: the second is part of the first field, and shown as such.
        MalformedCase{"DoubledByteOrderMark", "\xEF\xBB\xBF\xEF\xBB\xBFTime [s]\tP [mmHg]\n0\t1\n",
                      1,
                      "rec.txt:1: malformed header: the first column must be \"Time [s]\", found "
                      "\"\\uFEFFTime [s]\""},
        MalformedCase{"RightToLeftOverrideInANumber",
                      "Time [s]\tP [mmHg]\n0\t1\xE2\x80\xAE"
                      "2\n",
                      2, "rec.txt:2: column 2: \"1\\u202E2\" is not a number"},
        MalformedCase{"FirstTwoSamplesAtOneTime", "Time [s]\tP [mmHg]\n0\t1\n0\t2\n", 0,
                      "rec.txt: the first two samples do not advance in time"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingFile, ANewRecordMayRestartItsTime) {
  const Recording r =
      ParseRecording("Time [s]\tP [mmHg]\n0\t1\n0.5\t2\n#record\n0\t3\n0.5\t4\n", "r");
  ASSERT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.records[1][0], (std::vector<float>{3, 4}));
}

TEST(RecordingFile, AMissingFileOrAFolderIsOneClearError) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::filesystem::path missing = dir / "vireonix-no-such-recording.txt";
  try {
    Vireonix::ReadRecordingFile(missing);
    FAIL();
  } catch (const RecordingError& e) {
    EXPECT_EQ(std::string(e.what()),
              missing.string() + ": cannot open (No such file or directory)");
    EXPECT_EQ(e.Line(), 0);
  }
  EXPECT_THROW(Vireonix::ReadRecordingFile(dir), RecordingError);
}

TEST(RecordingFile, ReadsAFileLineByLine) {
  const std::filesystem::path path = TempFile("recording-file-test");
  {
    std::ofstream out(path, std::ios::binary);
    out << "Time [s]\tP [mmHg]\n0\t1\n0.01\t2\n0.02\tx\n";
  }
  try {
    Vireonix::ReadRecordingFile(path);
    FAIL();
  } catch (const RecordingError& e) {
    EXPECT_EQ(std::string(e.what()), path.string() + ":4: column 2: \"x\" is not a number");
  }
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "Time [s]\tP [mmHg]\n0\t1\n0.01\t2\n";
  }
  const Recording r = Vireonix::ReadRecordingFile(path);
  EXPECT_DOUBLE_EQ(r.sampleInterval, 0.01);
  EXPECT_EQ(r.records[0][0], (std::vector<float>{1, 2}));
  std::filesystem::remove(path);
}

// Numbers in every form the format allows: each is the double std::from_chars gives for it.
TEST(RecordingFile, NumbersAreTheDoublesFromCharsGives) {
  std::vector<std::string> numbers = {
      "0", "-0", "+1.5", "1e3", "1E-7", ".5", "5.", "-12.3456", "0.0005", "3599.9995",
      "123456789", "9007199254740993", "12345678901234567890123", "1e22", "1e23", "1e-300",
      "0.1", "2.2250738585072014e-300", "340.28234663852886e36", " 7 ", "1e+05", "-0.000001",
      "2\r\r", "1e5", "-1.25E-3"};
  // (340.28…e36 is the largest float: samples past it are refused, see BeyondTheRangeOfASample.)
  // Runs of 0 to 12 digits on either side of the point, each digit place taking several values
  // (the reader takes up to eight digits at a time).
  for (int whole = 0; whole <= 12; ++whole) {
    for (int fraction = 0; fraction <= 12; ++fraction) {
      if (whole + fraction == 0) continue;
      std::string n;
      for (int i = 0; i < whole + fraction; ++i) {
        if (i == whole) n += '.';
        n += static_cast<char>('0' + (7 * i + whole + 3 * fraction) % 10);
      }
      numbers.push_back(n);
    }
  }
  std::string text = "Time [s]\tV [mV]\n";
  for (std::size_t i = 0; i < numbers.size(); ++i)
    text += std::to_string(i) + "\t" + numbers[i] + "\n";
  const Recording r = ParseRecording(text, "n");
  ASSERT_EQ(r.records[0][0].size(), numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    std::string n = numbers[i];
    while (n.front() == ' ') n.erase(0, 1);
    while (n.back() == ' ' || n.back() == '\r') n.pop_back();
    if (n.front() == '+') n.erase(0, 1);
    double expected = 0;
    std::from_chars(n.data(), n.data() + n.size(), expected);
    const float want = static_cast<float>(expected), got = r.records[0][0][i];
    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << numbers[i];
  }
}

// Times and samples as recordings write them (one to twelve digits, the point anywhere, a sign,
// an exponent now and then, followed by a tab, a line end or a carriage return): each sample is
// the float of the double std::from_chars gives, and the interval, from the time of the second
// sample, that double to the bit.
TEST(RecordingFile, ShortAndLongNumbersAreTheDoublesFromCharsGives) {
  std::uint64_t state = 12345;
  const auto next = [&state](unsigned range) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((state >> 33) % range);
  };
  for (int k = 0; k < 400; ++k) {
    std::string number;
    const unsigned digits = 1 + next(12);
    const unsigned point = next(digits + 2);  // digits + 1: no point
    for (unsigned i = 0; i < digits; ++i) {
      if (i == point) number += '.';
      number += static_cast<char>('0' + next(10));
    }
    if (point == digits) number += '.';
    if (next(8) == 0) number += next(2) == 0 ? "e3" : "E-2";
    const char* ends[] = {"\n", "\r\n", "\t"};
    const std::string end = ends[next(3)];
    // The second sample's time is the number (a positive time after 0); its sample the number
    // with a sign.
    const std::string sample = (next(2) == 0 ? "-" : "") + number;
    std::string text = "Time [s]\tV [mV]" + std::string(end == "\t" ? "\tW [mV]\n" : "\n");
    const std::string second = end == "\t" ? "1\n" : "";
    text += "0\t" + sample + end + second + number + "\t" + sample + end + second;
    double time = 0, value = 0;
    std::from_chars(number.data(), number.data() + number.size(), time);
    std::from_chars(sample.data(), sample.data() + sample.size(), value);
    // (Intervals outside the reader's range are refused: sample_interval_test.cpp.)
    if (!(time >= Vireonix::kShortestSampleInterval && time <= Vireonix::kLongestSampleInterval) ||
        std::isinf(static_cast<float>(value)))
      continue;
    const Recording r = ParseRecording(text, "n");
    ASSERT_EQ(r.records[0][0].size(), 2u) << text;
    EXPECT_EQ(std::memcmp(&r.sampleInterval, &time, sizeof time), 0) << number;
    const float want = static_cast<float>(value);
    for (const float got : r.records[0][0])
      EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << sample;
  }
}

// The wide reading of a number (the threads', sixteen bytes at a time) and the scalar one take the
// same numbers, end them at the same byte and give the same double to the bit, which for every
// number taken is the double std::from_chars gives for the bytes taken; what one leaves to the
// general reading the other leaves too. Each text is tried with the text's end at every byte up
// to twenty past the number (a field at a window's or piece's end), followed by each of the bytes
// that can end a field, and over a large random set of digit strings and other bytes.
TEST(RecordingFile, WideAndScalarReadingsOfANumberAgree) {
  if (!Vireonix::WideRecordingDecimals()) GTEST_SKIP() << "no wide reading on this processor";
  int taken = 0, left = 0;
  // Both readings of [text, text + end) agree; returns whether they took a number.
  const auto agree = [&](const std::string& text, std::size_t end) {
    double wide = -1, scalar = -1;
    const char* const p = text.data();
    const char* const w = Vireonix::ReadRecordingDecimal(p, p + end, wide, true);
    const char* const s = Vireonix::ReadRecordingDecimal(p, p + end, scalar, false);
    EXPECT_EQ(w, s) << '"' << text.substr(0, end) << "\" end " << end;
    if (w == nullptr || s == nullptr || w != s) {
      ++left;
      return;
    }
    ++taken;
    EXPECT_EQ(std::memcmp(&wide, &scalar, sizeof wide), 0) << text.substr(0, end);
    // The reference: std::from_chars over the bytes taken (the sign it reads itself).
    double reference = 0;
    const auto [ptr, ec] = std::from_chars(p, w, reference);
    EXPECT_TRUE(ec == std::errc() && ptr == w) << text.substr(0, end);
    EXPECT_EQ(std::memcmp(&wide, &reference, sizeof wide), 0) << text.substr(0, end);
  };
  const std::vector<std::string> afters = {"\t", "\n", "\r\n", " ", "", "x", "/", ":", ".",
                                           "e", "E5", "\xC2\xB5", "\x80", std::string(1, '\0'),
                                           "0", "12345678901234567"};
  const auto tryAll = [&](const std::string& number) {
    for (const std::string& after : afters) {
      // Room to read past the end that is set.
      const std::string text = number + after + std::string(24, '\t');
      for (std::size_t end = 0; end <= number.size() + 20; ++end) agree(text, end);
    }
  };
  const std::vector<std::string> table = {
      "0", "5", "-5", "-0", "-0.0", "00012.5", "0.0005", "3599.9995", "24.3537", "299.9965",
      "1.", ".5", "-.5", ".", "-", "", "-.", "1e5", "1E-3", "2.5e+10", "1.5e", "1.5e+", "123456789",
      "1234567890", "12345678.9", "1.23456789", "123456789012345", "12345678901234.5",
      ".123456789012345", "1234567890123456", "123456789012345.6", "12345678901234567",
      "1234567890123456789", "12345678901234567890", "0.000000000000001", "0.0000000000000001",
      "0.12345678901234567890", "1.2.3", "1..2", "12\t3", "+5", "--5", "-+5", "9007199254740993",
      "999999999999999", "-999999999999999.", "9999999999999999", "000000000000001",
      "0000000000000001", "00000000000000000000001", std::string("1\0" "1", 3), "7/", "7:",
      "-7.25", "1.5\r",
      "65535.5", "4294967295.5", "4294967296", "18446744073709551615", "0.5e0", "5.e3"};
  for (const std::string& number : table) tryAll(number);
  // Random digit strings with a point anywhere (or none), a sign now and then, an exponent now
  // and then, and random bytes among the digits.
  std::uint64_t state = 98;
  const auto next = [&state](unsigned range) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((state >> 33) % range);
  };
  for (int k = 0; k < 100000; ++k) {
    std::string text;
    if (next(4) == 0) text += '-';
    const unsigned digits = next(20);
    const unsigned point = next(digits + 2);
    for (unsigned i = 0; i < digits; ++i) {
      if (i == point) text += '.';
      text += static_cast<char>(next(16) == 0 ? next(256) : '0' + next(10));
    }
    if (next(10) == 0) text += next(2) == 0 ? "e-3" : "E7";
    const char* ends[] = {"\t", "\n", "\r\n", "."};
    text += ends[next(4)];
    text += std::string(next(20), static_cast<char>('0' + next(10)));
    const std::size_t end = next(static_cast<unsigned>(text.size()) + 1);
    text += std::string(24, '\t');
    agree(text, end);
  }
  EXPECT_GT(taken, 100000 / 3);
  EXPECT_GT(left, 1000);
}

// The file is read in blocks: lines across block ends, a line longer than a block and CR LF ends
// give what the text itself gives, and an error far into the file names its line.
TEST(RecordingFile, AFileInBlocksReadsAsItsText) {
  std::string text = "\xEF\xBB\xBF# " + std::string(3u << 20, 'c') + "\r\n";  // a long comment
  text += "Time [s]\tP [mmHg]\tV [uL]\r\n";
  for (int i = 0; i < 150000; ++i) {
    if (i == 90000) text += "#record\r\n";
    text += std::to_string((i % 90000) * 0.0005) + "\t" + std::to_string(80 + (i % 97) * 0.125) +
            "\t" + std::to_string(i % 11 - 5) + "e-2\r\n";
  }
  const std::filesystem::path path = TempFile("recording-blocks-test");
  std::ofstream(path, std::ios::binary) << text << "99.5\t1\t2";  // the last line has no end
  const Recording fromText = ParseRecording(text + "99.5\t1\t2", "t");
  const Recording fromFile = Vireonix::ReadRecordingFile(path);
  ASSERT_EQ(fromFile.records.size(), 2u);
  EXPECT_EQ(fromFile.records, fromText.records);
  EXPECT_EQ(fromFile.records[1][0].size(), 60001u);
  EXPECT_EQ(fromFile.sampleInterval, fromText.sampleInterval);

  std::ofstream(path, std::ios::binary) << text << "99.5\t1\n";
  try {
    Vireonix::ReadRecordingFile(path);
    ADD_FAILURE() << "a short line was read";
  } catch (const RecordingError& e) {
    EXPECT_EQ(std::string(e.what()),
              path.string() + ":150004: expected 3 tab-separated values, found 2");
  }
  std::filesystem::remove(path);
}

// Lines of a few bytes, more of them in a piece than the threads' buffers first make room for
// (a line per 16 bytes): the buffers grow as the lines come, and the samples are those of the
// text, in order, on two and three threads, with one channel and with two.
TEST(RecordingFile, ThreadsTakeShortLinesOfAnyNumber) {
  const std::filesystem::path path = TempFile("recording-short-lines-test");
  for (const int channels : {1, 2}) {
    std::string text = channels == 1 ? "Time [s]\tP [mmHg]\n" : "Time [s]\tP [mmHg]\tV [uL]\n";
    constexpr int kLines = 30000;
    for (int i = 0; i < kLines; ++i) {
      text += std::to_string(i) + "\t" + std::to_string(i % 10);
      if (channels == 2) text += "\t" + std::to_string(9 - i % 10);
      text += "\n";
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    for (const Vireonix::RecordingReadPlan plan :
         {Vireonix::RecordingReadPlan{2, 4096}, Vireonix::RecordingReadPlan{3, 1000}}) {
      SCOPED_TRACE(std::to_string(plan.threads) + " threads, " + std::to_string(channels) +
                   " channels");
      const Recording r = Vireonix::ReadRecordingFile(path, plan);
      ASSERT_EQ(r.records.size(), 1u);
      ASSERT_EQ(r.records[0].size(), static_cast<std::size_t>(channels));
      ASSERT_EQ(r.records[0][0].size(), static_cast<std::size_t>(kLines));
      bool same = true;
      for (int i = 0; i < kLines; ++i) {
        same &= r.records[0][0][i] == static_cast<float>(i % 10);
        if (channels == 2) same &= r.records[0][1][i] == static_cast<float>(9 - i % 10);
      }
      EXPECT_TRUE(same);
      EXPECT_EQ(r.sampleInterval, 1.0);
    }
  }
  std::filesystem::remove(path);
}

// Which thread a read's beforePiece hook holds up: none, the helpers or the calling thread.
enum class Slow { kNone, kHelpers, kCaller };
Slow slowThread = Slow::kNone;
std::thread::id callerThread;
void HoldUpOneThread(std::size_t piece) {
  const bool caller = std::this_thread::get_id() == callerThread;
  if (piece < 2 &&
      ((slowThread == Slow::kHelpers && !caller) || (slowThread == Slow::kCaller && caller)))
    std::this_thread::sleep_for(std::chrono::microseconds(50));
}

// Read on several threads, a file gives what the text gives on one, whatever the pieces: the same
// records, samples and interval, and for a fault the same message and line. The text mixes the
// lines the threads read (plain decimals) with lines they leave to the one-line reader (comments,
// "#record", blank lines, a sign '+', a blank before a number, CR LF ends, a comment and a sample
// line longer than the windows), and each fault is placed at several lines so that it falls at
// the start, inside and at the end of pieces, on a window's first lines and in the last window;
// across one whole window of each plan it is placed on every line. While one window's samples are
// appended the next is read: a fault just after a window whose every line was read must give the
// same. One thread or the other held up changes nothing either.
TEST(RecordingFile, ThreadsReadWhatOneThreadReads) {
  std::string text = "\xEF\xBB\xBF# pieces\nTime [s]\tP [mmHg]\tV [uL]\n";
  for (int i = 0; i < 3000; ++i) {
    if (i == 1700) text += "#record\n";
    if (i % 797 == 5) text += "# a comment\n\n";
    // A line longer than any window: the window grows while the lines around it are read ahead.
    if (i == 2500) text += "# " + std::string(9000, 'x') + "\n";
    const int t = i < 1700 ? i : i - 1700;
    // A sample line longer than any window (its time with 9000 leading zeros).
    if (i == 2200) text += std::string(9000, '0');
    text += std::to_string(t * 0.0005) + "\t" + (i % 401 == 7 ? "+" : "") +
            std::to_string(80 + (i % 97) * 0.125) + "\t" + (i % 503 == 9 ? " " : "") +
            std::to_string(i % 11 - 5) + "e-2" + (i % 2 ? "\r\n" : "\n");
  }
  const std::filesystem::path path = TempFile("recording-threads-test");
  // The recording or the fault ("<line> <message>") of `content`.
  struct Result {
    Recording recording;
    std::string error;
  };
  const auto parse = [&](const std::string& content) {
    Result r;
    try {
      r.recording = ParseRecording(content, path.string());
    } catch (const RecordingError& e) {
      r.error = std::to_string(e.Line()) + " " + e.what();
    }
    return r;
  };
  const auto read = [&](const std::string& content, const Vireonix::RecordingReadPlan& plan) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    Result r;
    try {
      r.recording = Vireonix::ReadRecordingFile(path, plan);
    } catch (const RecordingError& e) {
      r.error = std::to_string(e.Line()) + " " + e.what();
    }
    return r;
  };
  const auto same = [](const Result& got, const Result& expected) {
    EXPECT_EQ(got.error, expected.error);
    EXPECT_EQ(got.recording.records, expected.recording.records);
    EXPECT_EQ(got.recording.sampleInterval, expected.recording.sampleInterval);
  };
  const Vireonix::RecordingReadPlan plans[] = {
      {1, 1u << 20}, {2, 4096}, {2, 300}, {3, 1000}, {4, 257}};
  callerThread = std::this_thread::get_id();
  const Result one = parse(text + "1.5\t1\t2");
  ASSERT_EQ(one.error, "");
  ASSERT_EQ(one.recording.records.size(), 2u);
  for (const Slow slow : {Slow::kNone, Slow::kHelpers, Slow::kCaller}) {
    slowThread = slow;
    for (auto plan : plans) {
      SCOPED_TRACE(std::to_string(plan.threads) + " threads, pieces of " +
                   std::to_string(plan.pieceBytes) + ", slow " +
                   std::to_string(static_cast<int>(slow)));
      plan.beforePiece = HoldUpOneThread;
      same(read(text + "1.5\t1\t2", plan), one);
    }
  }
  slowThread = Slow::kNone;
  // Faults: a sample beyond a float's range, a short line, time running backwards; the line
  // after the header's `line` lines.
  const std::string faults[] = {"0.9\t1\t-1e39", "0.9\t1", "0\t1\t1"};
  const std::size_t body = text.find("Time");
  std::vector<std::size_t> starts;  // where each line after the header starts
  for (std::size_t at = text.find('\n', body); at + 1 < text.size(); at = text.find('\n', at + 1))
    starts.push_back(at + 1);
  const auto withFault = [&](std::size_t line, const std::string& fault) {
    const std::size_t next = text.find('\n', starts[line]);
    return text.substr(0, starts[line]) + fault + text.substr(next);
  };
  for (const std::size_t line : {41u, 1333u, 2990u}) {
    for (const std::string& fault : faults) {
      if (fault == "0\t1\t1" && text.compare(starts[line], 2, "0\t") == 0) continue;
      const std::string faulty = withFault(line, fault);
      const Result expected = parse(faulty);
      ASSERT_NE(expected.error, "") << fault << " at " << line;
      for (const auto& plan : plans) {
        SCOPED_TRACE(std::to_string(plan.threads) + " threads, pieces of " +
                     std::to_string(plan.pieceBytes) + ": " + fault + " at " +
                     std::to_string(line));
        same(read(faulty, plan), expected);
      }
    }
  }
  // Every line of the third window of each plan (and a few around it), the faults in turn, with
  // the helpers or this thread held up in turn.
  for (auto plan : plans) {
    if (plan.threads == 1) continue;
    const std::size_t window = plan.threads * plan.pieceBytes;
    plan.beforePiece = HoldUpOneThread;
    for (std::size_t line = 0; line < starts.size(); ++line) {
      if (starts[line] + 60 < 2 * window || starts[line] > 3 * window + 60) continue;
      slowThread = line % 4 == 1 ? Slow::kHelpers : line % 4 == 3 ? Slow::kCaller : Slow::kNone;
      const std::string& fault = faults[line % 3];
      SCOPED_TRACE(std::to_string(plan.threads) + " threads, pieces of " +
                   std::to_string(plan.pieceBytes) + ": " + fault + " at " + std::to_string(line));
      const std::string faulty = withFault(line, fault);
      same(read(faulty, plan), parse(faulty));
    }
  }
  slowThread = Slow::kNone;
  // Lines of a few bytes, so that a file's last window may hold too few bytes to be cut into
  // pieces: its lines are read by this thread alone, after the previous window's samples.
  std::string shortLines = "Time [s]\tP [mmHg]\n0\t9\n";
  for (int i = 1; i < 120; ++i) {
    shortLines += std::to_string(i / 7 + 1) + "\t" + std::to_string(i % 10) + "\n";
    for (const Vireonix::RecordingReadPlan plan :
         {Vireonix::RecordingReadPlan{2, 16}, Vireonix::RecordingReadPlan{3, 20}}) {
      SCOPED_TRACE(std::to_string(plan.threads) + " threads, " + std::to_string(i) + " lines");
      same(read(shortLines, plan), parse(shortLines));
    }
  }
  // One to four channels (the threads read three and four fields by a way of their own), with a
  // sample beyond a float's range in the last channel, early and late.
  for (int channels = 1; channels <= 4; ++channels) {
    std::string columns = "Time [s]";
    for (int c = 0; c < channels; ++c) columns += "\tC" + std::to_string(c) + " [mV]";
    std::string lines;
    for (int i = 0; i < 2000; ++i) {
      lines += std::to_string(i * 0.0005);
      for (int c = 0; c < channels; ++c) lines += "\t" + std::to_string((i * (c + 3)) % 101 * 0.25);
      lines += "\n";
    }
    const std::string content = columns + "\n" + lines;
    std::vector<std::string> texts = {content};
    for (const std::size_t at : {lines.find('\n', 900), lines.find('\n', lines.size() - 900)}) {
      const std::size_t cut = lines.rfind('\t', at);
      texts.push_back(columns + "\n" + lines.substr(0, cut) + "\t-4e38" + lines.substr(at));
    }
    for (const std::string& t : texts) {
      const Result expected = parse(t);
      if (&t != &texts.front()) {
        EXPECT_NE(expected.error, "");
      }
      for (const Vireonix::RecordingReadPlan plan :
           {Vireonix::RecordingReadPlan{2, 4096}, Vireonix::RecordingReadPlan{3, 1000}}) {
        SCOPED_TRACE(std::to_string(plan.threads) + " threads, " + std::to_string(channels) +
                     " channels");
        same(read(t, plan), expected);
      }
    }
  }
  std::filesystem::remove(path);
}

// A number has at most one sign, and every number beyond a sample's range, at either end and
// however it is written (past a float's range, past a double's, hundreds of digits), is refused in
// one wording; a number too small for any float sample reads as zero, as any number reads as its
// nearest float. Each form sits in a line among plain ones and reads alike on one thread (the
// scalar reading) and on several (the threads' wide reading of the plain lines around it), and
// the quick readings of the number itself agree.
TEST(RecordingFile, SignFormsAndRangeEndsReadAlikeWideAndScalar) {
  struct Form {
    std::string text;
    float value;          // the sample, when read
    const char* refusal;  // the message's end, when refused ("" when read)
  };
  const float kMax = std::numeric_limits<float>::max();
  const std::string kBeyond = "is beyond the range of a sample (3.4028234663852886e+38)";
  const std::string kNotANumber = "is not a number";
  const std::string zeros400(400, '0');
  const std::vector<Form> forms = {
      {"12.75", 12.75f, ""},
      {"+12.75", 12.75f, ""},
      {"-12.75", -12.75f, ""},
      {"+.5", 0.5f, ""},
      {"-.5", -0.5f, ""},
      {"+1e3", 1000.0f, ""},
      {"-1e+3", -1000.0f, ""},
      {"+12.7500000000000000000", 12.75f, ""},
      {"-12.7500000000000000000", -12.75f, ""},
      {"+-12.75", 0, "x"},
      {"+-1", 0, "x"},
      {"+-.5", 0, "x"},
      {"-+1", 0, "x"},
      {"++1", 0, "x"},
      {"--1", 0, "x"},
      {"+-12.7500000000000000000", 0, "x"},
      {"1e+-3", 0, "x"},
      {"1e--3", 0, "x"},
      {"- 1", 0, "x"},
      // The largest float, and past it at both ends.
      {"3.4028234663852886e+38", kMax, ""},
      {"-3.40282347e+38", -kMax, ""},
      {"3.5e38", 0, "r"},
      {"-3.5e38", 0, "r"},
      {"1e39", 0, "r"},
      {"1e400", 0, "r"},
      {"-1e400", 0, "r"},
      {"1" + zeros400, 0, "r"},
      {"-1" + zeros400, 0, "r"},
      {"1" + zeros400 + ".5", 0, "r"},
      {"0.000" + zeros400 + "1e800", 0, "r"},
      {"1e99999999999999999999", 0, "r"},
      // Below the smallest float: zero, whether a double holds the number or not.
      {"1e-45", std::numeric_limits<float>::denorm_min(), ""},
      {"1e-46", 0.0f, ""},
      {"1e-50", 0.0f, ""},
      {"1e-400", 0.0f, ""},
      {"-1e-400", -0.0f, ""},
      {"0." + zeros400 + "1", 0.0f, ""},
      {"1" + zeros400 + "e-900", 0.0f, ""},
      {"+1e-99999999999999999999", 0.0f, ""},
      {"inf", 0, "x"},
      {"-nan", 0, "x"},
  };
  std::string before = "Time [s]\tP [mmHg]\tV [uL]\n", after;
  for (int i = 0; i < 150; ++i)
    before += std::to_string(i * 0.001) + "\t" + std::to_string(80 + i % 7) + "\t20.5\n";
  for (int i = 151; i < 300; ++i)
    after += std::to_string(i * 0.001) + "\t" + std::to_string(80 + i % 7) + "\t21.25\n";
  const std::filesystem::path path = TempFile("recording-sign-forms-test");
  for (const Form& form : forms) {
    SCOPED_TRACE(form.text.substr(0, 40));
    const std::string text = before + "0.15\t" + form.text + "\t20\n" + after;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    std::vector<std::string> readings;
    for (const int plan : {0, 1, 2}) {
      std::string error;
      try {
        const Recording r =
            plan == 0 ? ParseRecording(text, path.string())
                      : Vireonix::ReadRecordingFile(
                            path, plan == 1 ? Vireonix::RecordingReadPlan{3, 256}
                                            : Vireonix::RecordingReadPlan{2, 1000});
        ASSERT_EQ(r.records.size(), 1u);
        ASSERT_EQ(r.records[0][0].size(), 300u);
        const float got = r.records[0][0][150];
        EXPECT_EQ(std::string(form.refusal), "") << "read as " << got;
        EXPECT_EQ(std::memcmp(&got, &form.value, sizeof got), 0)
            << got << " for " << form.value << ", reading " << plan;
        EXPECT_EQ(r.records[0][0][151], 80.0f + 151 % 7);
      } catch (const RecordingError& e) {
        error = e.what();
        const std::string want = std::string(form.refusal) == "r" ? kBeyond : kNotANumber;
        EXPECT_EQ(e.Line(), 152);
        EXPECT_NE(std::string(form.refusal), "") << error;
        EXPECT_EQ(error.substr(error.size() - std::min(error.size(), want.size())), want)
            << error;
        EXPECT_NE(error.find(":152: column 2: \""), std::string::npos) << error;
      }
      readings.push_back(error);
    }
    EXPECT_EQ(readings[1], readings[0]);
    EXPECT_EQ(readings[2], readings[0]);
    // The quick readings of the number itself, with room for sixteen bytes and without.
    if (Vireonix::WideRecordingDecimals()) {
      const std::string field = form.text + "\t20\n" + std::string(24, '0');
      for (const std::size_t end : {form.text.size(), field.size()}) {
        double wide = -1, scalar = -1;
        const char* const w = Vireonix::ReadRecordingDecimal(field.data(), field.data() + end,
                                                            wide, true);
        const char* const sc = Vireonix::ReadRecordingDecimal(field.data(), field.data() + end,
                                                             scalar, false);
        EXPECT_EQ(w, sc);
        if (w != nullptr && w == sc) {
          EXPECT_EQ(std::memcmp(&wide, &scalar, sizeof wide), 0);
        }
      }
    }
  }
  // The time's own range: beyond a double's.
  try {
    ParseRecording("Time [s]\tP [mmHg]\n0\t1\n1e400\t2\n", "rec.txt");
    ADD_FAILURE() << "a time beyond a double's range was read";
  } catch (const RecordingError& e) {
    EXPECT_EQ(std::string(e.what()),
              "rec.txt:3: column 1: \"1e400\" is beyond the range of a time "
              "(1.7976931348623157e+308 s)");
  }
  std::filesystem::remove(path);
}

// A sample is the float nearest to its decimal also where the nearest double falls exactly halfway
// between two floats: rounding through the double would then be a tie to the even float, which
// may lie on the decimal's far side. Sixteen digits (read by the quick readings, here amid plain
// lines read by one thread and by several) and more (read by the general one), at one and at
// the range's two ends: just below the halfway point past the largest float a number is that
// float, at the halfway point it is beyond the range; just above half the smallest float it is
// that float. A decimal that is itself a halfway point ties to the even float.
TEST(RecordingFile, ASampleIsTheFloatNearestToItsDecimalWhereTheDoubleIsATie) {
  const float kMax = std::numeric_limits<float>::max();
  const float kLeast = std::numeric_limits<float>::denorm_min();
  struct Form {
    std::string text;
    float value;  // the sample (its float bits), or refused when beyond the range
    bool refused;
  };
  const std::vector<Form> forms = {
      // Halfway points between floats rounded to doubles from the side the even float is not.
      {"62.38065528869629", 62.38065719604492f, false},
      {"9.419491291046143", 9.4194917678833f, false},
      {"-74.31581497192383", -74.3158187866211f, false},
      {"62.09908866882324", 62.09908676147461f, false},
      {"1.0000000596046448", 1.0000001192092896f, false},
      {"+1.00000005960464478", 1.0000001192092896f, false},
      {"1.0000000596046447753906249", 1.0f, false},
      {"1.000000059604644775390625", 1.0f, false},  // the halfway point itself: the even float
      // The top end: 2^128 - 2^103 is halfway between the largest float and 2^128.
      {"340282356779733661637539395458142568447", kMax, false},
      {"-340282356779733661637539395458142568447", -kMax, false},
      {"340282356779733661637539395458142568448", 0, true},
      // The bottom end: 2^-150 is halfway between 0 and the least float.
      {"7.0064923216240862e-46", kLeast, false},
      {"-7.0064923216240862e-46", -kLeast, false},
      {"7.0064923216240853e-46", 0.0f, false},
  };
  std::string before = "Time [s]\tP [mmHg]\tV [uL]\n", after;
  for (int i = 0; i < 150; ++i)
    before += std::to_string(i * 0.001) + "\t" + std::to_string(80 + i % 7) + "\t20.5\n";
  for (int i = 151; i < 300; ++i)
    after += std::to_string(i * 0.001) + "\t" + std::to_string(80 + i % 7) + "\t21.25\n";
  const std::filesystem::path path = TempFile("recording-float-ties-test");
  for (const Form& form : forms) {
    SCOPED_TRACE(form.text);
    // The form in the pressure column, and in the volume column of a line of plain numbers.
    for (const int column : {0, 1}) {
      const std::string line =
          column == 0 ? "0.15\t" + form.text + "\t20\n" : "0.15\t80\t" + form.text + "\n";
      const std::string text = before + line + after;
      std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
      for (const int plan : {0, 1, 2}) {
        SCOPED_TRACE(plan);
        try {
          const Recording r =
              plan == 0 ? ParseRecording(text, path.string())
                        : Vireonix::ReadRecordingFile(
                              path, plan == 1 ? Vireonix::RecordingReadPlan{3, 256}
                                              : Vireonix::RecordingReadPlan{2, 1000});
          ASSERT_EQ(r.records.size(), 1u);
          ASSERT_EQ(r.records[0][column].size(), 300u);
          const float got = r.records[0][column][150];
          EXPECT_FALSE(form.refused) << "read as " << got;
          EXPECT_EQ(std::memcmp(&got, &form.value, sizeof got), 0) << got << " for " << form.value;
        } catch (const RecordingError& e) {
          EXPECT_TRUE(form.refused) << e.what();
          EXPECT_NE(std::string(e.what()).find(
                        ":152: column " + std::to_string(column + 2) + ": \"" + form.text +
                        "\" is beyond the range of a sample (3.4028234663852886e+38)"),
                    std::string::npos)
              << e.what();
        }
      }
    }
  }
  std::filesystem::remove(path);
}

}  // namespace
