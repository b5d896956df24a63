// Tests of the typed binary stream format, its error states and damaged input.
#include "foundation/bin_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/mem_stream.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Qor::String;

// Checks the binary format byte for byte in both directions. Writer tests run a callback on a
// StorageBinOStreamLite over a memory stream and compare the bytes left there; reader tests feed
// hand-built bytes to a StorageBinIStreamLite and check values, states and result codes. The
// header is AA AA, a version byte and 55, and the version decides how a string record is laid out.
// Last, a sample record with its own reader goes through truncation and random damage.
ComPtr<IStream> StreamOf(const Bytes& bytes) {
  ComPtr<IStream> s;
  s.Attach(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
  return s;
}

Bytes ContentOf(IStream* stream) {
  STATSTG stat;
  // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here.
  stream->Stat(&stat, STATFLAG_NONAME);
  Bytes bytes(stat.cbSize.QuadPart);
  LARGE_INTEGER zero{};
  // The writer leaves the position behind its last byte, so without this seek the read would start
  // at the wrong place.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG got = 0;
  stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
  return bytes;
}

// Writes through a StorageBinOStreamLite and returns the stream's bytes.
template <typename F>
Bytes Written(F write) {
  ComPtr<IStream> stream = StreamOf({});
  {
    // The inner scope ends the writer before the content is fetched, because output can still sit
    // in its buffer while it lives.
    Qor::StorageBinOStreamLite out(stream.Get());
    write(out);
  }
  return ContentOf(stream.Get());
}

TEST(BinStreamFormatTest, HeaderWordCarriesVersion21) {
  // 0x15 is 21. The header appears although the callback writes nothing, which is why the format
  // tests below compare from byte 4 on.
  EXPECT_EQ(Written([](auto&) {}), (Bytes{0xAA, 0xAA, 0x15, 0x55}));
}

TEST(BinStreamFormatTest, EmptyStringRecordIsFourteenBytes) {
  const Bytes bytes = Written([](Qor::BinOStream& out) { out.WriteString(String().Interface()); });
  // The record is a marker word, the count of units including the NUL (1), the negated count as a
  // check (-1, so FF FF FF FF) and the NUL itself: 4 + 4 + 4 + 2 = 14 bytes.
  EXPECT_EQ(
      Bytes(bytes.begin() + 4, bytes.end()),
      (Bytes{0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
  // A null interface gives the same bytes as an empty string, so a reader cannot tell the two
  // apart.
  const Bytes nullRecord = Written([](Qor::BinOStream& out) { out.WriteString(nullptr); });
  EXPECT_EQ(nullRecord, bytes);
}

TEST(BinStreamFormatTest, StringRecordOfAb) {
  // Two units and the NUL make the count 3, and its check is -3, stored as FD FF FF FF.
  const Bytes bytes = Written([](Qor::BinOStream& out) { out << String(u"ab"); });
  EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.end()),
            (Bytes{0x01, 0x00, 0x00, 0x80, 0x03, 0x00, 0x00, 0x00, 0xFD, 0xFF, 0xFF, 0xFF, 0x61,
                   0x00, 0x62, 0x00, 0x00, 0x00}));
}

TEST(BinStreamFormatTest, ValuesAreLittleEndianWithoutPadding) {
  // The sizes 1 + 2 + 4 + 8 + 8 give 23 bytes. The long starts at offset 3 of the content, so
  // nothing is aligned; -2 becomes FE FF FF FF, and 1.0 is six zero bytes followed by F0 3F.
  const Bytes bytes = Written([](Qor::BinOStream& out) {
    out.WriteByte(0x7F);
    out.WriteShort(0x0102);
    out.WriteLong(-2);
    out.WriteDouble(1.0);
    out.WriteInt64(0x0102030405060708);
  });
  EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.end()),
            (Bytes{0x7F, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,   0,
                   0,    0xF0, 0x3F, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}));
}

TEST(BinStreamReadTest, HeaderGivesVersionAndHeaderlessStreamRestarts) {
  ComPtr<IStream> v10 = StreamOf({0xAA, 0xAA, 0x0A, 0x55});
  Qor::StorageBinIStreamLite a(v10.Get());
  EXPECT_EQ(a.Version(), 10);

  // These bytes do not have the header pattern, so they count as content: the version falls back
  // to 1 and the first read gets the same four bytes again.
  ComPtr<IStream> plain = StreamOf({0x01, 0x02, 0x03, 0x04});
  Qor::StorageBinIStreamLite b(plain.Get());
  EXPECT_EQ(b.Version(), 1);
  std::int32_t value = 0;
  EXPECT_EQ(b.ReadLong(&value), S_OK);
  EXPECT_EQ(value, 0x04030201);
}

TEST(BinStreamReadTest, EmptyStreamFailsEveryRead) {
  ComPtr<IStream> empty = StreamOf({});
  Qor::StorageBinIStreamLite in(empty.Get());
  // Looking for the header already runs out of data, so the stream is in the error state before
  // the first read is asked for.
  EXPECT_EQ(in.State(), Qor::BinStream::kShort);
  EXPECT_EQ(in.Version(), 1);
  std::int32_t value = 42;
  EXPECT_EQ(in.ReadLong(&value), E_FAIL);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(in.GetStatus(), E_FAIL);
}

TEST(BinStreamReadTest, FailedReadLeavesDestinationsAloneButReadByteStoresZero) {
  ComPtr<IStream> stream = StreamOf({0xAA, 0xAA, 0x15, 0x55, 0x01, 0x02});
  Qor::StorageBinIStreamLite in(stream.Get());
  std::int32_t value = 7;
  EXPECT_EQ(in.ReadLong(&value), E_FAIL);  // only 2 bytes remain
  EXPECT_EQ(value, 7);
  std::int16_t shortValue = 9;
  // Two bytes would be enough for a short, but a failed read makes the later ones fail too, so
  // record code may check once at the end.
  EXPECT_EQ(in.ReadShort(&shortValue), E_FAIL);
  EXPECT_EQ(shortValue, 9);
  std::int8_t byte = 5;
  // After an earlier failure ReadByte stores 0, whereas a byte read that itself meets the end
  // stores FF, as the next test shows. Only the result tells failure from data.
  EXPECT_EQ(in.ReadByte(&byte), E_FAIL);
  EXPECT_EQ(byte, 0);
}

TEST(BinStreamReadTest, ReadByteAtTheEndStoresFF) {
  ComPtr<IStream> stream = StreamOf({0xAA, 0xAA, 0x15, 0x55});
  Qor::StorageBinIStreamLite in(stream.Get());
  std::int8_t byte = 0;
  EXPECT_EQ(in.ReadByte(&byte), E_FAIL);
  EXPECT_EQ(static_cast<std::uint8_t>(byte), 0xFF);
}

struct StringRecordCase {
  const char* name;
  Bytes bytes;               // the whole stream
  const char16_t* expected;  // null: throws QOR_E_BADSTRINGRECORD
};

class StringRecordTest : public ::testing::TestWithParam<StringRecordCase> {};

TEST_P(StringRecordTest, ReadsOrRejects) {
  const StringRecordCase& c = GetParam();
  ComPtr<IStream> stream = StreamOf(c.bytes);
  Qor::StorageBinIStreamLite in(stream.Get());
  // Starts non-empty so that a successful read has to replace the old text, not merely add to it.
  String s(u"previous");
  if (c.expected == nullptr) {
    // FAIL returns from the test without throwing, so this handler sees nothing but what the read
    // threw; an exception of another type escapes and fails the test.
    try {
      in >> s;
      FAIL() << "no exception";
    } catch (const XQor& e) {
      EXPECT_EQ(e.Code(), QOR_E_BADSTRINGRECORD);
    }
  } else {
    in >> s;
    EXPECT_EQ(s, c.expected);
  }
}

// Version 9 stores a plain count and 8-bit text; 01 FA is 64001, one above the limit. From version
// 10 on, a marker selects 8-bit (0) or UTF-16 text, and count and check must add up to zero: 3
// with -2 is rejected. The negative count -1 and the huge count 0x10000000 carry matching checks,
// so they must be caught by their sign and by the bytes remaining. A UTF-16 text whose count
// covers no NUL is still accepted.
INSTANTIATE_TEST_SUITE_P(
    Records, StringRecordTest,
    ::testing::Values(StringRecordCase{"Version9AddsNul",
                                       {0xAA, 0xAA, 0x09, 0x55, 3, 0, 0, 0, 0x41, 0x42, 0x43},
                                       u"ABC"},
                      StringRecordCase{"Version9CountAbove64000",
                                       {0xAA, 0xAA, 0x09, 0x55, 0x01, 0xFA, 0x00, 0x00, 0x41},
                                       nullptr},
                      StringRecordCase{"Version10EightBit",
                                       {0xAA, 0xAA, 0x0A, 0x55, 0, 0, 0, 0, 3, 0, 0, 0, 0xFD, 0xFF,
                                        0xFF, 0xFF, 0x41, 0x42, 0x00},
                                       u"AB"},
                      StringRecordCase{"Version10CheckOffByOne",
                                       {0xAA, 0xAA, 0x0A, 0x55, 0x01, 0,    0, 0x80, 3, 0, 0,
                                        0,    0xFE, 0xFF, 0xFF, 0xFF, 0x41, 0, 0x42, 0, 0, 0},
                                       nullptr},
                      StringRecordCase{"NegativeCount",
                                       {0xAA, 0xAA, 0x15, 0x55, 0x01, 0, 0, 0x80, 0xFF, 0xFF, 0xFF,
                                        0xFF, 1, 0, 0, 0},
                                       nullptr},
                      StringRecordCase{"CountBeyondTheRemainingBytes",
                                       {0xAA, 0xAA, 0x15, 0x55, 0x01, 0, 0, 0x80, 0x00, 0x00, 0x00,
                                        0x10, 0x00, 0x00, 0x00, 0xF0, 0x41, 0},
                                       nullptr},
                      StringRecordCase{"Utf16WithoutNul",
                                       {0xAA, 0xAA, 0x15, 0x55, 0x01, 0,    0,    0x80, 2,    0,
                                        0,    0,    0xFE, 0xFF, 0xFF, 0xFF, 0x78, 0,    0x79, 0},
                                       u"xy"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BinStreamRoundTripTest, EveryTypeSurvivesAcrossBufferBoundaries) {
  ComPtr<IStream> stream = StreamOf({});
  std::u16string longText(700, u'q');  // 1400 bytes: crosses the 1024-byte buffer
  {
    Qor::StorageBinOStreamLite out(stream.Get());
    // The unsigned value is above the largest signed 64-bit integer (about 9.22e18), so it would
    // show a detour through a signed type that loses the value.
    out << std::int8_t{-3} << std::int16_t{-1234} << std::int32_t{123456789} << 2.5f << -0.125
        << std::int64_t{-9876543210} << std::uint64_t{18000000000000000000ull} << String(longText)
        << true << String(u"end");
    EXPECT_EQ(out.GetStatus(), S_OK);
  }
  LARGE_INTEGER zero{};
  // The reader starts at the stream's current position, which the writer has left at the end.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  Qor::StorageBinIStreamLite in(stream.Get());
  // Numbers carry no type tag in the stream, so the variables must match the written values in
  // order and width; one wrong type would shift everything after it.
  std::int8_t a;
  std::int16_t b;
  std::int32_t c;
  float d;
  double e;
  std::int64_t f;
  std::uint64_t g;
  String h, j;
  bool i = false;
  in >> a >> b >> c >> d >> e >> f >> g >> h >> i >> j;
  EXPECT_EQ(in.GetStatus(), S_OK);
  EXPECT_EQ(a, -3);
  EXPECT_EQ(b, -1234);
  EXPECT_EQ(c, 123456789);
  EXPECT_EQ(d, 2.5f);
  EXPECT_EQ(e, -0.125);
  EXPECT_EQ(f, -9876543210);
  EXPECT_EQ(g, 18000000000000000000ull);
  EXPECT_EQ(h.ToStdString(), longText);
  EXPECT_TRUE(i);
  EXPECT_EQ(j, u"end");
}

TEST(BinStreamWriteTest, SeekBackPatchesAndRewindEmpties) {
  ComPtr<IStream> stream = StreamOf({});
  {
    Qor::StorageBinOStreamLite out(stream.Get());
    out << std::int32_t{0} << std::int32_t{2};
    // Positions count from the start of the stream, header included: 4 is the first value and 12
    // is the end of the two longs.
    out.Seek(4);
    out << std::int32_t{1};  // patch the placeholder
    // Without going back to the end, the 3 would overwrite the 2 at offset 8.
    out.Seek(12);
    out << std::int32_t{3};
  }
  EXPECT_EQ(ContentOf(stream.Get()),
            (Bytes{0xAA, 0xAA, 0x15, 0x55, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
  {
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    Qor::StorageBinOStreamLite out(stream.Get());
    out << std::int32_t{9};
    // Drops the 16 bytes of the first writer as well as this writer's output. No header is written
    // again, so the single byte 5 is all that remains.
    EXPECT_EQ(out.Rewind(), S_OK);
    out << std::int8_t{5};
  }
  EXPECT_EQ(ContentOf(stream.Get()), (Bytes{5}));
}

TEST(BinStreamReadTest, ReadCountRejectsCountsTheStreamCannotHold) {
  ComPtr<IStream> stream = StreamOf({0xAA, 0xAA, 0x15, 0x55, 0x00, 0x00, 0x00, 0x40, 1, 2, 3, 4});
  Qor::StorageBinIStreamLite in(stream.Get());
  std::uint32_t count = 0;
  // 0x40000000 elements of 8 bytes need 0x200000000 bytes, which is 0 in 32 bits; a check with a
  // 32-bit product would therefore let this count pass. Only 4 bytes remain, so the count is
  // refused and the variable keeps its 0.
  EXPECT_EQ(in.ReadCount(&count, 8), QOR_E_INCONSISTENTRECORD);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(in.RecordResult(), QOR_E_INCONSISTENTRECORD);
}

// A record as record code reads it: version check, a string, a counted list of doubles, a flag.
HRESULT ReadSampleRecord(IStream* stream, String& name, std::vector<double>& values) {
  // Errors come out in two ways: a failed read stays recorded in the stream until RecordResult
  // reports it, while a bad string record throws and is turned into its code by the handler.
  try {
    Qor::StorageBinIStreamLite in(stream);
    if (HRESULT hr = in.CheckVersion(21); FAILED(hr)) return hr;
    in >> name;
    std::uint32_t count = 0;
    // Must succeed before the resize below, or a damaged count could ask for gigabytes. The 8 is
    // the stored size of one double, which ties the count to the bytes that remain.
    if (HRESULT hr = in.ReadCount(&count, 8); hr != S_OK) return in.RecordResult();
    values.resize(count);
    // Needs no check per element: after a failure the remaining values keep their zeros and the
    // final result reports the error.
    for (double& v : values) in >> v;
    std::int32_t flag = 0;
    in >> flag;
    return in.RecordResult();
  } catch (const XQor& e) {
    return e.Code();
  }
}

Bytes SampleRecord() {
  // Gives 88 bytes: header 4, string 12 + 32 (15 units and the NUL), count 4, doubles 32, flag 4.
  return Written([](Qor::BinOStream& out) {
    out << String(u"Pressure [mmHg]") << std::uint32_t{4} << 1.0 << 2.0 << 3.0 << 4.0
        << std::int32_t{1};
  });
}

TEST(BinStreamDamageTest, NewerAndTruncatedRecordsGiveTheirCodes) {
  Bytes newer = SampleRecord();
  // Byte 2 is the version in the header; 22 is one more than the reader accepts.
  newer[2] = 22;
  String name;
  std::vector<double> values;
  EXPECT_EQ(ReadSampleRecord(StreamOf(newer).Get(), name, values), QOR_E_NEWERVERSION);
  Bytes truncated = SampleRecord();
  // Cuts into the four bytes of the flag, so everything before it still reads well and only the
  // last read fails.
  truncated.resize(truncated.size() - 3);
  EXPECT_EQ(ReadSampleRecord(StreamOf(truncated).Get(), name, values), QOR_E_INCONSISTENTRECORD);
  EXPECT_EQ(ReadSampleRecord(StreamOf(SampleRecord()).Get(), name, values), S_OK);
  EXPECT_EQ(name, u"Pressure [mmHg]");
  EXPECT_EQ(values, (std::vector<double>{1, 2, 3, 4}));
}

// Mutated and truncated copies of a record: every read ends in one of the documented results.
TEST(BinStreamDamageTest, MutatedStreamsGiveOnlyDocumentedResults) {
  const Bytes good = SampleRecord();
  // The fixed seed gives the same damage on each run, so a failing trial can be repeated.
  std::mt19937 random(20261214);
  int accepted = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    Bytes bytes = good;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < edits; ++k) {
      // Overwrites a byte, cuts the record to a length from 0 up to its present size, or inserts a
      // byte anywhere, the end included.
      switch (random() % 3) {
        case 0:
          bytes[random() % bytes.size()] = static_cast<unsigned char>(random());
          break;
        case 1:
          bytes.resize(random() % (bytes.size() + 1));
          break;
        default:
          bytes.insert(bytes.begin() + static_cast<long>(random() % (bytes.size() + 1)),
                       static_cast<unsigned char>(random()));
      }
      // A further edit of an empty vector could compute random() % 0.
      if (bytes.empty()) break;
    }
    String name;
    std::vector<double> values;
    const HRESULT hr = ReadSampleRecord(StreamOf(bytes).Get(), name, values);
    EXPECT_TRUE(hr == S_OK || hr == QOR_E_NEWERVERSION || hr == QOR_E_INCONSISTENTRECORD ||
                hr == QOR_E_BADSTRINGRECORD)
        << std::hex << hr;
    // Four insertions at most make 92 bytes, and 92 / 8 is still 11, the same bound as for the
    // undamaged 88.
    EXPECT_LE(values.size(), good.size() / 8);
    accepted += hr == S_OK;
  }
  // Guards against a reader that rejects everything, which would pass the checks above; a changed
  // byte inside a double, for instance, still gives a valid record.
  EXPECT_GT(accepted, 0);
}

}  // namespace
