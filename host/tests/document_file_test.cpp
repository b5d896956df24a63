// The document file: its container (sections, CRC-32, every damage refused with its message),
// the recording section's text (floats back bit for bit) and the units section.
#include "host/document_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "host/document_units.h"
#include "host/host_data_document.h"
#include "host/recording_file.h"
#include "testsuite/test_host.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace document_file_test {

namespace {

using namespace Vireonix;

std::string Le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

std::string Le64(std::uint64_t v) {
  std::string s;
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// One section written by hand: name length, name, size, bytes, CRC.
std::string Section(const std::string& name, const std::string& bytes, std::uint32_t crc) {
  std::string s;
  s.push_back(static_cast<char>(name.size() & 0xFF));
  s.push_back(static_cast<char>(name.size() >> 8));
  return s + name + Le64(bytes.size()) + bytes + Le32(crc);
}

const std::string kMagic("VXDOC\r\n\x1A", 8);
// CRC-32 check values (the standard's test vector and the empty string).
constexpr std::uint32_t kCrc123456789 = 0xCBF43926u;
constexpr std::uint32_t kCrcEmpty = 0;

std::string Header(std::uint32_t version, std::uint32_t count) {
  return kMagic + Le32(version) + Le32(count);
}

TEST(DocumentFile, WritesTheFormatByteForByte) {
  const std::string bytes = FormatDocumentFile(
      {{"recording", "123456789"}, {"units", ""}, {"settings/Cardyx Document/1", "x"}});
  std::string expected = Header(1, 3) + Section("recording", "123456789", kCrc123456789) +
                         Section("units", "", kCrcEmpty);
  // CRC-32 of "x" (one byte, 0x78): 0x8CDC1683.
  expected += Section("settings/Cardyx Document/1", "x", 0x8CDC1683u);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x56\x58\x44\x4F\x43\x0D\x0A\x1A", 8));

  const std::vector<DocumentSection> back = ParseDocumentFile(bytes);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].name, "recording");
  EXPECT_EQ(back[0].bytes, "123456789");
  EXPECT_EQ(back[1].bytes, "");
  EXPECT_EQ(back[2].name, "settings/Cardyx Document/1");
  ASSERT_NE(FindSection(back, "units"), nullptr);
  EXPECT_EQ(FindSection(back, "nothing"), nullptr);
}

TEST(DocumentFile, RefusesEveryDamageWithItsMessage) {
  const std::string recording = Section("recording", "123456789", kCrc123456789);
  const std::string units = Section("units", "", kCrcEmpty);
  std::string badCrc = recording;
  badCrc[badCrc.size() - 1] ^= 1;
  std::string flipped = recording;
  flipped[2 + 9 + 8 + 4] ^= 0x20;  // a byte of the contents
  struct Case {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"", "not a Vireonix document"},
      {"Time [s]\tP [mmHg]\n0\t1\n", "not a Vireonix document"},
      // A text transfer turned CR LF into LF: the magic no longer matches.
      {std::string("VXDOC\n\x1A", 7) + Le32(1) + Le32(0), "not a Vireonix document"},
      {kMagic + Le32(1), "the document header is truncated"},
      {Header(2, 1) + recording, "unsupported document version 2"},
      {Header(0, 1) + recording, "unsupported document version 0"},
      {Header(1, 65), "too many sections (65; at most 64)"},
      {Header(1, 0xFFFFFFFFu), "too many sections (4294967295; at most 64)"},
      {Header(1, 1), "section 1 is truncated"},
      {Header(1, 2) + recording + std::string("\x05", 1), "section 2 is truncated"},
      {Header(1, 1) + std::string("\x09\x00rec", 5), "section 1 is truncated"},
      {Header(1, 1) + Section("", "", kCrcEmpty), "section 1 has no valid name"},
      {Header(1, 1) + Section("a\nb", "", kCrcEmpty), "section 1 has no valid name"},
      {Header(1, 1) + Section("\xC3(", "", kCrcEmpty), "section 1 has no valid name"},
      // A size beyond the bytes left (the largest there is: nothing is allocated for it).
      {Header(1, 1) + std::string("\x09\x00", 2) + "recording" + Le64(~0ull),
       "section 'recording' is truncated"},
      {Header(1, 1) + std::string("\x09\x00", 2) + "recording" + Le64(10) + "123456789",
       "section 'recording' is truncated"},
      {Header(1, 1) + recording.substr(0, recording.size() - 1),
       "section 'recording' is truncated"},
      {Header(1, 1) + badCrc, "section 'recording' is damaged (checksum)"},
      {Header(1, 1) + flipped, "section 'recording' is damaged (checksum)"},
      {Header(1, 3) + recording + units + units, "duplicate section 'units'"},
      {Header(1, 1) + units, "missing section 'recording'"},
      {Header(1, 0), "missing section 'recording'"},
      {Header(1, 1) + recording + "abc", "3 bytes follow the last section"},
  };
  for (const Case& c : cases) {
    try {
      ParseDocumentFile(c.bytes);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const DocumentFileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(DocumentFile, EveryTruncationAndByteFlipIsRefused) {
  const std::string bytes =
      FormatDocumentFile({{"recording", std::string(40, 'r')}, {"units", "uu"}});
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_THROW(ParseDocumentFile(std::string_view(bytes).substr(0, n)), DocumentFileError) << n;
  // Every single-bit change anywhere: refused or (a name byte changed into another valid name
  // other than "recording") still refused for the missing recording; never a crash.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string damaged = bytes;
      damaged[i] = static_cast<char>(damaged[i] ^ (1 << bit));
      try {
        const auto sections = ParseDocumentFile(damaged);
        // Only a changed byte of the "units" name can leave a valid file.
        EXPECT_GE(i, std::size_t{16 + 2 + 9 + 8 + 40 + 4 + 2}) << i;
        EXPECT_LT(i, std::size_t{16 + 2 + 9 + 8 + 40 + 4 + 2 + 5}) << i;
        EXPECT_EQ(sections.size(), 2u);
      } catch (const DocumentFileError&) {
      }
    }
  }
}

TEST(DocumentFile, SettingsSectionNames) {
  EXPECT_EQ(SettingsSectionName("Cardyx Document", 0), "settings/Cardyx Document/0");
  struct Case {
    const char* name;
    bool ok;
    std::uint32_t kind;
  } cases[] = {
      {"settings/Cardyx Document/0", true, 0},
      {"settings/Cardyx Document/1", true, 1},
      {"settings/Cardyx Document/4294967295", true, 0xFFFFFFFFu},
      {"settings/Cardyx Document/4294967296", false, 0},
      {"settings/Cardyx Document/01", false, 0},
      {"settings/Cardyx Document/", false, 0},
      {"settings/Cardyx Document/-1", false, 0},
      {"settings/Cardyx Document/1x", false, 0},
      {"settings/Other Document/1", false, 0},
      {"settings/Cardyx Document", false, 0},
      {"recording", false, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t kind = 77;
    EXPECT_EQ(ParseSettingsSectionName(c.name, "Cardyx Document", &kind), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(kind, c.kind) << c.name;
    }
  }
}

TEST(DocumentFile, WritingReplacesTheFileOnlyWhenComplete) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vxdoc-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "a.vxdoc";
  WriteDocumentFile(file, {{"recording", "one"}});
  EXPECT_TRUE(IsDocumentFileInput(file));
  EXPECT_EQ(ReadDocumentFile(file)[0].bytes, "one");
  // A name the format cannot hold: nothing is written, the earlier file stays.
  EXPECT_THROW(WriteDocumentFile(file, {{"recording", "two"}, {std::string(256, 'n'), ""}}),
               DocumentFileError);
  EXPECT_EQ(ReadDocumentFile(file)[0].bytes, "one");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
  // Inputs: by name or by their first bytes.
  const std::filesystem::path text = folder / "r.txt";
  std::ofstream(text) << "Time [s]\tP [mmHg]\n0\t1\n";
  EXPECT_FALSE(IsDocumentFileInput(text));
  std::filesystem::rename(file, folder / "renamed.bin");
  EXPECT_TRUE(IsDocumentFileInput(folder / "renamed.bin"));
  EXPECT_TRUE(IsDocumentFileInput(folder / "missing.vxdoc"));
  try {
    ReadDocumentFile(folder / "missing.vxdoc");
    ADD_FAILURE();
  } catch (const DocumentFileError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("cannot open (", 0), 0u) << e.what();
  }
  std::filesystem::remove_all(folder);
}

// ---- The recording section ---------------------------------------------------------------------

TEST(DocumentRecording, FloatsComeBackBitForBit) {
  HostDoc::DataDocument doc(1.0 / 3.0);  // an interval without a short decimal
  doc.AddChannel(u"Pressure", u"mmHg");
  doc.AddChannel(u"Volume [LV]", u"\u00B5L");
  std::mt19937 random(7);
  std::vector<float> a, b;
  // Random bit patterns (finite ones), the extremes, subnormals and both zeros.
  const float fixed[] = {0.0f, -0.0f, 1.0f, -1.5f, 3.4028235e38f, -3.4028235e38f, 1.17549435e-38f,
                         1.4e-45f, 0.1f, 16777217.0f, 1e-30f, 123456.789f};
  for (float f : fixed) a.push_back(f);
  while (a.size() < 5000) {
    const std::uint32_t bits = random();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (std::isfinite(f)) a.push_back(f);
  }
  b.assign(a.rbegin(), a.rend());
  doc.SetSamples(doc.AddRecord(), 0, a);
  doc.SetSamples(0, 1, b);
  doc.AddRecord();
  doc.SetSamples(1, 0, {2.5f});
  doc.SetSamples(1, 1, {-2.5f});

  const std::string text = FormatRecording(doc);
  EXPECT_EQ(text.substr(0, text.find('\n')), "Time [s]\tPressure [mmHg]\tVolume [LV] [\xC2\xB5L]");
  Recording back = ParseRecording(text, "section");
  EXPECT_EQ(back.sampleInterval, 1.0 / 3.0);
  ASSERT_EQ(back.channels.size(), 2u);
  EXPECT_EQ(back.channels[1].title, u"Volume [LV]");
  EXPECT_EQ(back.channels[1].unit, u"\u00B5L");
  ASSERT_EQ(back.records.size(), 2u);
  ASSERT_EQ(back.records[0][0].size(), a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(std::memcmp(&back.records[0][0][i], &a[i], sizeof(float)), 0) << a[i];
    EXPECT_EQ(std::memcmp(&back.records[0][1][i], &b[i], sizeof(float)), 0) << b[i];
  }
  EXPECT_EQ(back.records[1][0], std::vector<float>{2.5f});
  // 9 significant digits at most, as "%.9g" writes them: 0.1f is 0.100000001.
  EXPECT_NE(text.find("\t0.100000001"), std::string::npos);
}

TEST(DocumentRecording, RefusesWhatTheTextCannotHold) {
  const auto attempt = [](auto build) {
    HostDoc::DataDocument doc(0.002);
    build(doc);
    EXPECT_THROW(FormatRecording(doc), RecordingError);
  };
  attempt([](HostDoc::DataDocument&) {});  // no channels
  attempt([](HostDoc::DataDocument& d) { d.AddChannel(u"P", u"mmHg"); });  // no records
  attempt([](HostDoc::DataDocument& d) {
    d.AddChannel(u"P", u"mmHg");
    d.SetSamples(d.AddRecord(), 0, {1.f, 2.f});
    d.AddRecord();  // empty
  });
  attempt([](HostDoc::DataDocument& d) {
    d.AddChannel(u"P", u"mmHg");
    d.AddChannel(u"V", u"uL");
    d.SetSamples(d.AddRecord(), 0, {1.f, 2.f});
    d.SetSamples(0, 1, {1.f});
  });
  attempt([](HostDoc::DataDocument& d) {
    d.AddChannel(u"P", u"mmHg");
    d.SetSamples(d.AddRecord(), 0, {1.f, std::nanf("")});
  });
  attempt([](HostDoc::DataDocument& d) {
    d.AddChannel(u"P", u"mmHg");
    d.SetSamples(d.AddRecord(), 0, {1.f});  // one sample at 0.002 s
  });
  for (const char16_t* title : {u"", u"a\tb", u" P", u"P\n", u"P\x1B", u"P\x85"}) {
    attempt([title](HostDoc::DataDocument& d) {
      d.AddChannel(title, u"mmHg");
      d.SetSamples(d.AddRecord(), 0, {1.f, 2.f});
    });
  }
  attempt([](HostDoc::DataDocument& d) {
    d.AddChannel(u"P", u"mm[Hg");
    d.SetSamples(d.AddRecord(), 0, {1.f, 2.f});
  });
  // What the reader refuses in a unit beyond the control characters, so that a recording
  // written always reads back: a separator, a direction control, an invisible character, the
  // replacement character, a lone surrogate.
  for (const char16_t* unit : {u"m\u2028L", u"mm\u202EHg", u"\uFEFFmV", u"m\u200BV", u"\uFFFD",
                               u"mV\xD800"}) {
    attempt([unit](HostDoc::DataDocument& d) {
      d.AddChannel(u"P", unit);
      d.SetSamples(d.AddRecord(), 0, {1.f, 2.f});
    });
  }
}

// ---- The units section -------------------------------------------------------------------------

Kiv::HostDataDocument* TwoChannels() {
  auto doc = std::make_unique<HostDoc::DataDocument>(0.001);
  doc->AddChannel(u"Pressure", u"mV");
  doc->AddChannel(u"Volume", u"V");
  for (int r = 0; r < 2; ++r) {
    doc->AddRecord();
    doc->SetSamples(r, 0, {0.f, 1.f, 2.f});
    doc->SetSamples(r, 1, {0.f, 1.f, 2.f});
  }
  return new Kiv::HostDataDocument(std::move(doc));
}

TEST(DocumentUnits, CalibratedChannelsReopenCalibrated) {
  TestSuite::TestHost host;
  ComPtr<Kiv::HostDataDocument> saved(TwoChannels(), false);
  // Channel 0: a two-point calibration 0.85 mV -> 0 mmHg, 1.8 mV -> 100 mmHg as its default.
  UnitsInputDescription input;
  input.prefixCode = 7;
  Kiv::HostDataDocument::Conversion c;
  ASSERT_EQ(Kiv::MakeTwoPointConversion(input, u"V", u"0.85mV", u"1.8mV", u"0", u"100", u"mmHg",
                                        1, 0, &c),
            S_OK);
  ComPtr<IHostUnitsConversion> twoPoint(Kiv::MakeConversionObject(c), false);
  ASSERT_TRUE(saved->SetBlockConversion(0, kUnitsAnyBlock, twoPoint.Get()));
  // Channel 1, block 1 only: display = 2 x raw + 0.5 in "uL".
  saved->SetUnitsConversion(1, 1, 2.0, 0.5, Kiv::HostUnit{u"uL", 1});
  // Conversions the recording cannot hold are left out.
  saved->SetUnitsConversion(5, 0, 3.0, 0.0, Kiv::HostUnit{u"x", 1});
  saved->SetUnitsConversion(1, 7, 3.0, 0.0, Kiv::HostUnit{u"x", 1});

  const std::string bytes = FormatUnitsSection(*saved.Get());
  ComPtr<Kiv::HostDataDocument> opened(TwoChannels(), false);
  const std::vector<UnitsEntry> entries = ParseUnitsSection(bytes, 2, 2);
  ASSERT_EQ(entries.size(), 2u);
  ApplyUnits(*opened.Get(), entries);

  // Display values from hand: channel 0 raw 1 mV is 100 × (1 − 0.85) / (1.8 − 0.85) mmHg.
  Kiv::HostDataDocument::Conversion at;
  for (const LONG block : {LONG{0}, LONG{1}, kUnitsAnyBlock}) {
    ASSERT_TRUE(opened->ConversionAt(0, block, &at));
    EXPECT_NEAR(Kiv::HostDataDocument::Display(at, 1.0), 100.0 * 0.15 / 0.95, 1e-9);
    EXPECT_EQ(at.display.text, u"mmHg");
    EXPECT_TRUE(at.twoPoint);
    EXPECT_EQ(at.raw2, u"1.8mV");
  }
  ASSERT_TRUE(opened->ConversionAt(1, 1, &at));
  EXPECT_EQ(Kiv::HostDataDocument::Display(at, 2.0), 4.5);
  EXPECT_EQ(at.display.text, u"uL");
  ASSERT_TRUE(opened->ConversionAt(1, 0, &at));
  EXPECT_FALSE(at.set);
  EXPECT_EQ(at.display.text, u"V");
  // The same conversions write the same bytes.
  EXPECT_EQ(FormatUnitsSection(*opened.Get()), bytes);
}

TEST(DocumentUnits, RefusesDamageAndConversionsTheRecordingCannotHold) {
  TestSuite::TestHost host;
  ComPtr<Kiv::HostDataDocument> doc(TwoChannels(), false);
  doc->SetUnitsConversion(1, 1, 2.0, 0.5, Kiv::HostUnit{u"uL", 1});
  const std::string bytes = FormatUnitsSection(*doc.Get());
  // Header 4, version 4, count 4, channel at 12, block at 16, the blob from 20.
  const auto with = [&](std::size_t at, std::uint32_t value) {
    std::string s = bytes;
    const std::string v = Le32(value);
    s.replace(at, 4, v);
    return s;
  };
  for (const std::string& bad :
       {with(4, 2), with(8, 2), with(8, 0x10000000u), with(12, 2), with(12, 0xFFFFFFFFu),
        with(16, 2), with(20, 0x12345678u), with(bytes.size() - 4, 2), bytes + "x"}) {
    EXPECT_THROW(ParseUnitsSection(bad, 2, 2), DocumentFileError);
  }
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_THROW(ParseUnitsSection(std::string_view(bytes).substr(0, n), 2, 2),
                 DocumentFileError)
        << n;
  // The same entry twice.
  doc->SetUnitsConversion(0, 0, 1.0, 0.0, Kiv::HostUnit{u"mV", 1});
  std::string twice = FormatUnitsSection(*doc.Get());
  const std::size_t entry = (twice.size() - 16) / 2;  // two entries of the same size
  ASSERT_EQ(twice.substr(12, 8), Le32(0) + Le32(0));
  twice.replace(12 + entry, 8, Le32(0) + Le32(0));
  try {
    ParseUnitsSection(twice, 2, 2);
    ADD_FAILURE();
  } catch (const DocumentFileError& e) {
    EXPECT_EQ(std::string(e.what()), "section 'units' does not read (entry 2 repeats an earlier one)");
  }
}

// A unit or calibration text with a control character (a tab or line break would split the rows
// of loops.tsv and relations.txt, an ESC reach a terminal), or with what a unit setting refuses
// beyond it (a line or paragraph separator, a direction control that reorders the headers, an
// invisible character, the replacement character, a lone surrogate), is refused as a recording's
// header refuses it in a unit, naming the entry and the character, whichever of the six texts
// holds it.
TEST(DocumentUnits, RefusesACharacterThatBreaksOrHidesTheLineInAnyUnitOrCalibrationText) {
  TestSuite::TestHost host;
  using Conversion = Kiv::HostDataDocument::Conversion;
  struct Case {
    void (*spoil)(Conversion&);
    const char* code;
    const char* kind = "a control character";
  };
  const Case cases[] = {
      {[](Conversion& c) { c.display.text = u"mm\x1b[2JHg"; }, "U+001B"},
      {[](Conversion& c) { c.display.text = u"mm\nHg"; }, "U+000A"},
      {[](Conversion& c) { c.display.text = u"mm\tHg"; }, "U+0009"},
      {[](Conversion& c) { c.input.text = u"m\u009bV"; }, "U+009B"},
      {[](Conversion& c) { c.raw1 = std::u16string(u"0.85mV\0", 7); }, "U+0000"},
      {[](Conversion& c) { c.raw2 = u"1.8\x7fmV"; }, "U+007F"},
      {[](Conversion& c) { c.calibrated1 = u"0\r"; }, "U+000D"},
      {[](Conversion& c) { c.calibrated2 = u"\a100"; }, "U+0007"},
      {[](Conversion& c) { c.display.text = u"mm\u2029Hg"; }, "U+2029",
       "a line or paragraph separator"},
      {[](Conversion& c) { c.display.text = u"gH\u202Emm"; }, "U+202E", "a bidirectional control"},
      {[](Conversion& c) { c.input.text = u"\u2066mV"; }, "U+2066", "a bidirectional control"},
      {[](Conversion& c) { c.raw1 = u"0.85\u200BmV"; }, "U+200B", "an invisible character"},
      {[](Conversion& c) { c.raw2 = u"\uFEFF1.8mV"; }, "U+FEFF", "an invisible character"},
      {[](Conversion& c) { c.calibrated1 = u"0\U000E0041"; }, "U+E0041", "an invisible character"},
      {[](Conversion& c) { c.display.text = u"mm\uFE0FHg"; }, "U+FE0F", "an invisible character"},
      {[](Conversion& c) { c.input.text = u"\u06DDmV"; }, "U+06DD", "an invisible character"},
      {[](Conversion& c) { c.raw1 = u"0.85\U000E0100mV"; }, "U+E0100", "an invisible character"},
      {[](Conversion& c) { c.calibrated2 = u"1\uFFFD0"; }, "U+FFFD",
       "a replacement for bytes that are not UTF-8"},
      {[](Conversion& c) { c.display.text = std::u16string(u"mm") + char16_t(0xDC00) + u"Hg"; },
       "U+DC00", "a lone surrogate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ComPtr<Kiv::HostDataDocument> doc(TwoChannels(), false);
    UnitsInputDescription input;
    input.prefixCode = 1;
    Conversion conversion;
    ASSERT_EQ(Kiv::MakeTwoPointConversion(input, u"mV", u"0.85mV", u"1.8mV", u"0", u"100",
                                          u"mmHg", 1, 0, &conversion),
              S_OK);
    doc->SetUnitsConversion(0, 0, 2.0, 0.5, Kiv::HostUnit{u"mmHg", 1});  // entry 1, sound
    c.spoil(conversion);
    ComPtr<IHostUnitsConversion> object(Kiv::MakeConversionObject(conversion), false);
    ASSERT_TRUE(doc->SetBlockConversion(0, 1, object.Get()));
    const std::string bytes = FormatUnitsSection(*doc.Get());
    try {
      ParseUnitsSection(bytes, 2, 2);
      ADD_FAILURE();
    } catch (const DocumentFileError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("section 'units' does not read (entry 2: ") +
                                           c.kind + " (" + c.code +
                                           ") in a unit or calibration text)");
    }
  }
}

}  // namespace

}  // namespace document_file_test
