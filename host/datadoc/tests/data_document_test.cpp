// Tests of the stand-in host's data document and its sample readers.
#include "host/datadoc/data_document.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using HostDoc::DataDocument;

std::vector<float> Read(IEnumFloatEx* r, LONG count, HRESULT* hr) {
  std::vector<float> out(static_cast<std::size_t>(count));
  // Starting at -1 makes a Next that does not write its count fail in the resize below instead of
  // passing as an empty read.
  LONG n = -1;
  *hr = r->Next(count, out.data(), &n);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

TEST(ChannelReader, ReadsSkipsClonesAndEndsWithSFalse) {
  DataDocument doc;
  doc.AddChannel(u"P", u"mmHg");
  doc.AddRecord();
  doc.SetSamples(0, 0, {1, 2, 3, 4, 5});
  IEnumFloatEx* r = doc.CreateReader(0, 0);
  HRESULT hr;
  EXPECT_EQ(Read(r, 2, &hr), (std::vector<float>{1, 2}));
  EXPECT_EQ(hr, S_OK);
  IEnumFloatEx* copy = nullptr;
  ASSERT_EQ(r->Clone(&copy), S_OK);
  LONG skipped = 0;
  // Only two values were read, so going back five stops at the start after -2. The clone keeps its
  // own position and still reads on from the third value.
  EXPECT_EQ(r->Skip(-5, &skipped), S_FALSE);
  EXPECT_EQ(skipped, -2);
  EXPECT_EQ(Read(copy, 10, &hr), (std::vector<float>{3, 4, 5}));
  EXPECT_EQ(hr, S_FALSE);
  copy->Release();
  r->Release();
}

TEST(ChannelReader, WhileSamplingShortReadsAnswerSOkAndFilling) {
  DataDocument doc;
  doc.AddChannel(u"P", u"mmHg");
  doc.AddRecord();
  doc.SetSamples(0, 0, {1, 2, 3, 4, 5});
  // All five samples are stored, but only the first two may be seen yet.
  doc.StartSampling(0, 2);
  IEnumFloatEx* r = doc.CreateReader(0, 0);
  HRESULT hr;
  EXPECT_EQ(Read(r, 4, &hr), (std::vector<float>{1, 2}));
  EXPECT_EQ(hr, S_OK);
  SHORT filling = 0;
  r->IsFilling(&filling);
  EXPECT_EQ(filling, -1);
  doc.SetAvailable(0, 4);
  EXPECT_EQ(Read(r, 4, &hr), (std::vector<float>{3, 4}));
  doc.EndSampling(0);
  // Ending the sampling uncovers the fifth sample; one value for four asked is now the end, hence
  // S_FALSE.
  EXPECT_EQ(Read(r, 4, &hr), (std::vector<float>{5}));
  EXPECT_EQ(hr, S_FALSE);
  r->Release();
}

TEST(ChannelReader, AReaderWithoutASourceHasNoDataRatherThanZeros) {
  DataDocument doc;
  doc.AddChannel(u"P", u"mmHg");
  doc.AddRecord();
  // The document has one channel, so index 7 is outside it.
  IEnumFloatEx* r = doc.CreateReader(0, 7);
  HRESULT hr;
  EXPECT_TRUE(Read(r, 3, &hr).empty());
  EXPECT_EQ(hr, S_FALSE);
  // Set to -1 so that the 0 expected below must come from the call.
  SHORT filling = -1;
  r->IsFilling(&filling);
  EXPECT_EQ(filling, 0);
  r->Release();
}

}  // namespace
