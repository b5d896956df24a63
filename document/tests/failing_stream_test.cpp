// The test stream that fails after n bytes (testsuite/failing_stream.h), as the settings tests use
// it.
#include "testsuite/failing_stream.h"

#include <gtest/gtest.h>

namespace {

using TestSuite::FailingStream;

TEST(FailingStream, WritesFailOncePastTheLimitAndKeepTheBytesBeforeIt) {
  FailingStream* stream = FailingStream::Create({}, 10);
  const BYTE bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ULONG put = 99;
  EXPECT_EQ(stream->Write(bytes, 8, &put), S_OK);
  EXPECT_EQ(put, 8u);
  EXPECT_EQ(stream->Write(bytes, 8, &put), STG_E_WRITEFAULT);
  EXPECT_EQ(put, 2u);
  EXPECT_EQ(stream->Write(bytes, 1, &put), STG_E_WRITEFAULT);
  EXPECT_EQ(put, 0u);
  EXPECT_EQ(stream->FailedWrites(), 2);
  EXPECT_EQ(stream->Bytes(), (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2}));
  EXPECT_EQ(stream->Release(), 0u);
}

TEST(FailingStream, ReadsFailPastTheLimitButAShortReadAtTheEndIsNoFailure) {
  FailingStream* stream = FailingStream::Create({1, 2, 3, 4, 5, 6}, FailingStream::kNever, 4);
  BYTE got[8] = {};
  ULONG n = 0;
  EXPECT_EQ(stream->Read(got, 3, &n), S_OK);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(stream->Read(got, 3, &n), STG_E_READFAULT);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(got[0], 4);
  stream->SetReadLimit(FailingStream::kNever);
  EXPECT_EQ(stream->Read(got, 8, &n), S_OK);  // the last two bytes, then the end
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(stream->BytesRead(), 6u);
  LARGE_INTEGER zero{};
  EXPECT_EQ(stream->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(stream->Position(), 0u);
  IStream* asStream = nullptr;
  EXPECT_EQ(stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&asStream)), S_OK);
  asStream->Release();
  EXPECT_EQ(stream->Release(), 0u);
}

}  // namespace
