// The table's record pixel map: one record of the area's stored rows less the header lines.
#include <gtest/gtest.h>

#include "tableview/record_pixmap.h"

namespace {

// A row source whose count a test can change at will. It lives inside the fixture, so Release only
// counts down and never deletes.
class Rows : public ITableStoredRowInfo {
 public:
  LONG count = 0;
  // Starts at 1 for the fixture itself; anything above that is held by the map.
  LONG refs = 1;
  DWORD askedArea = 0;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_ITableStoredRowInfo) {
      // The caller of a successful query owns a reference, so it is counted here.
      AddRef();
      *out = static_cast<ITableStoredRowInfo*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override { return static_cast<ULONG>(--refs); }
  HRESULT GetStoredRowCount(DWORD area, LONG* n) override {
    // Kept so that a test can see which area the map passes on.
    askedArea = area;
    *n = count;
    return S_OK;
  }
};

// Owns the row source and one reference to the map. TearDown runs before the members are
// destroyed, so the map can still release its row source.
struct MapFixture : ::testing::Test {
  Rows rows;
  IRecordDataPixMap* map = nullptr;
  // rowOffset is the number of header lines taken off the stored rows: 25 stored with offset 2
  // leave 23 positions.
  void Make(LONG count, std::int32_t rowOffset, std::uint32_t area = 8) {
    rows.count = count;
    map = new TVF_PixMap(&rows, rowOffset, 0, area);
    // The fixture's one reference. A single Release gives it back and ends the map, which in turn
    // lets go of the row source.
    map->AddRef();
  }
  void TearDown() override {
    // A test that releases the map itself must set the pointer to null, or it would be released
    // twice.
    if (map != nullptr) map->Release();
  }
};

TEST_F(MapFixture, HoldsTheRowSourceAndAnswersItsFaces) {
  Make(10, 1);
  // The fixture's own 1 plus the one the map holds.
  EXPECT_EQ(rows.refs, 2);
  IUnknown* unknown = nullptr;
  EXPECT_EQ(map->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // Gives back only the reference the query added; the map lives on through the fixture's.
  unknown->Release();
  void* other = nullptr;
  EXPECT_EQ(map->QueryInterface(IID_ITableStoredRowInfo, &other), E_NOINTERFACE);
  map->Release();
  map = nullptr;
  EXPECT_EQ(rows.refs, 1);
}

TEST_F(MapFixture, OneRecordOfTheDataRows) {
  Make(25, 2, 16);
  std::int64_t extent = -1;
  std::int32_t count = -1;
  EXPECT_EQ(map->GetExtent(&extent), S_OK);
  EXPECT_EQ(extent, 23);
  // The area given to the constructor reaches the row source unchanged.
  EXPECT_EQ(rows.askedArea, 16u);
  EXPECT_EQ(map->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  PixMapPlace place;
  std::int64_t end = 0;
  EXPECT_EQ(map->Locate(7, &place, &end), S_OK);
  EXPECT_EQ(place.offset, 7);
  EXPECT_EQ(place.record, 0);
  // The end is exclusive, the same 23 as the extent.
  EXPECT_EQ(end, 23);
  std::int64_t first = 0;
  EXPECT_EQ(map->GetRecordRange(0, &first, &end), S_OK);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end, 23);
}

TEST_F(MapFixture, PositionsOutsideTheRecordAnswerFalse) {
  Make(10, 0);
  PixMapPlace place;
  std::int64_t end = 0;
  // S_FALSE still fills the place: the offset is reported as it is, negative and not clamped,
  // against record 0.
  EXPECT_EQ(map->Locate(-3, &place, &end), S_FALSE);
  EXPECT_EQ(place.record, 0);
  EXPECT_EQ(place.offset, -3);
  // With ten rows the positions run from 0 to 9, so 10 is the first one outside.
  EXPECT_EQ(map->Locate(10, &place, &end), S_FALSE);
  EXPECT_EQ(map->Locate(9, &place, &end), S_OK);
  std::int64_t first = 0;
  // Record 0 is the only one, so index 1 gets the no-position mark in both bounds.
  EXPECT_EQ(map->GetRecordRange(1, &first, &end), S_FALSE);
  EXPECT_EQ(first, kPixMapNoPosition);
  EXPECT_EQ(end, kPixMapNoPosition);
}

TEST_F(MapFixture, AGapBeforeTheRecordShiftsItsData) {
  Make(10, 0);
  EXPECT_EQ(map->SetParameter(kPixMapFirstGap, 4), S_OK);
  std::int64_t extent = 0;
  map->GetExtent(&extent);
  // The gap counts towards the extent: 10 rows + 4.
  EXPECT_EQ(extent, 14);
  PixMapPlace place;
  std::int64_t end = 0;
  EXPECT_EQ(map->Locate(2, &place, &end), S_OK);  // in the gap: a negative offset
  // Offsets count from the first data row, which now sits at position 4: 2 - 4 = -2.
  EXPECT_EQ(place.offset, -2);
  EXPECT_EQ(end, 14);
  std::int64_t first = 0;
  map->GetRecordRange(0, &first, &end);
  // The range takes in the gap, so it starts 4 before the data.
  EXPECT_EQ(first, -4);
  // LocateNearest snaps the gap of the first record to its first data position.
  std::int64_t offset = 0;
  PixMapPlace32 pair{9, 9};
  // The 64-bit offset stays raw, 1 - 4 = -3, while the pair gets the snapped 0.
  EXPECT_EQ(map->LocateNearest(1, 1, &offset, &pair), S_OK);
  EXPECT_EQ(offset, -3);
  EXPECT_EQ(pair.offset, 0);
  EXPECT_EQ(pair.record, 0);
  EXPECT_EQ(map->LocateNearest(0, 9, &offset, &pair), S_OK);
  // Past the gap nothing is snapped: 9 - 4 = 5.
  EXPECT_EQ(pair.offset, 5);
}

TEST_F(MapFixture, ChangesOnlyMarkDirtyUntilTheNextQuery) {
  Make(10, 0);
  std::int64_t extent = 0;
  map->GetExtent(&extent);
  // The dirty flag, scale and mode are read through the concrete class, which Make is known to
  // have created.
  auto* pix = static_cast<TVF_PixMap*>(map);
  EXPECT_FALSE(pix->IsDirty());
  // The map is not told of the new count; it keeps its old figures until it is dirty and queried
  // again.
  rows.count = 30;
  EXPECT_EQ(map->SetParameter(3, 1), E_INVALIDARG);  // refused, but dirty all the same
  EXPECT_TRUE(pix->IsDirty());
  map->GetExtent(&extent);
  EXPECT_EQ(extent, 30);
  EXPECT_FALSE(pix->IsDirty());
  const Qor::Rational half{1, 2};
  // The scale is kept as a fraction, so GetScale returns 1 and 2 exactly, while Scale answers the
  // quotient.
  EXPECT_EQ(map->SetScale(&half), S_OK);
  EXPECT_TRUE(pix->IsDirty());
  EXPECT_DOUBLE_EQ(pix->Scale(), 0.5);
  Qor::Rational back{};
  map->GetScale(&back);
  EXPECT_EQ(back.numerator, 1);
  EXPECT_EQ(back.denominator, 2);
  map->Rebuild();
  EXPECT_EQ(map->Reset(5), S_OK);
  EXPECT_TRUE(pix->IsDirty());
  EXPECT_EQ(pix->Mode(), 5);
}

TEST_F(MapFixture, WalkPositions) {
  Make(10, 0);
  map->SetParameter(kPixMapFirstGap, 2);
  map->SetParameter(kPixMapLaterGap, 3);
  EXPECT_EQ(map->BeginWalk(), S_OK);
  std::int64_t p = 0;
  // While a walk is open, record 0 begins right after the first gap. The later gap plays no part
  // yet.
  EXPECT_EQ(map->GetWalkPosition(0, &p), S_OK);
  EXPECT_EQ(p, 2);
  EXPECT_EQ(map->EndWalk(), S_OK);
  // Where a further record's data would begin: 0 + 10 + 2 (first gap, one record) + 3.
  EXPECT_EQ(map->GetWalkPosition(0, &p), S_FALSE);
  EXPECT_EQ(p, 15);
}

TEST_F(MapFixture, UnimplementedSlotsSaySo) {
  Make(1, 0);
  EXPECT_EQ(map->Reserved6(), E_NOTIMPL);
  EXPECT_EQ(map->Reserved32(), S_OK);
  EXPECT_EQ(map->Reserved41(), E_NOTIMPL);
  double s = 0;
  EXPECT_EQ(map->GetSecondsPerPixel(0, &s), E_NOTIMPL);
}

// Eleven stored rows under one title row, as a table hands them to the renderer.
TEST_F(MapFixture, ATableOfElevenStoredRows) {
  // Eleven stored rows less one title row leave ten, so position 10 is already outside.
  Make(11, 1);
  std::int64_t extent = 0;
  EXPECT_EQ(map->GetExtent(&extent), S_OK);
  EXPECT_EQ(extent, 10);
  PixMapPlace place;
  std::int64_t end = 0;
  EXPECT_EQ(map->Locate(3, &place, &end), S_OK);
  EXPECT_EQ(place.offset, 3);
  EXPECT_EQ(place.record, 0);
  EXPECT_EQ(end, 10);
  EXPECT_EQ(map->Locate(10, &place, &end), S_FALSE);
  EXPECT_EQ(map->Locate(-1, &place, &end), S_FALSE);
  EXPECT_EQ(place.offset, -1);
  EXPECT_EQ(place.record, 0);
  std::int64_t first = 0;
  EXPECT_EQ(map->GetRecordRange(1, &first, &end), S_FALSE);
  // Spells out the lowest 64-bit value, so a changed kPixMapNoPosition would show up here.
  EXPECT_EQ(first, static_cast<std::int64_t>(0x8000000000000000ULL));
  EXPECT_EQ(end, static_cast<std::int64_t>(0x8000000000000000ULL));
  map->SetParameter(kPixMapFirstGap, 5);
  map->GetExtent(&extent);
  EXPECT_EQ(extent, 15);
  EXPECT_EQ(map->Locate(3, &place, &end), S_OK);
  // A first gap of 5 turns position 3 into 3 - 5 = -2 and the extent into 10 + 5 = 15.
  EXPECT_EQ(place.offset, -2);
}

TEST_F(MapFixture, OnlySlotsThirtyTwoToThirtyFourAnswerWithoutDoingAnything) {
  Make(1, 0);
  double d = 0;
  std::int64_t a = 0, b = 0;
  std::int32_t i = 0;
  void* block = nullptr;
  IUnknown* service = nullptr;
  // The calls run while the array is being filled; the loop only compares their results. The
  // locals merely give them somewhere to write, and their values are not checked.
  const HRESULT notImplemented[] = {
      map->MarkDirty(),          map->Reserved6(),
      map->GetParameter(0, &i),  map->Reserved11(),
      map->Reserved12(),         map->Reserved15(),
      map->Reserved18(),         map->Reserved21(),
      map->Reserved23(),         map->GetRecordStart(0, &a),
      map->SampleToX(0, 0, &d),  map->GetSecondsPerPixel(0, &d),
      map->GetRecordTimes(0, &d, &d, &d), map->GetSizeAnswers(&a, &b),
      map->GetRecordService(&service), map->GetSegmentData(0, 0, &block, &a, &b),
      map->Reserved36(),         map->Reserved37(),
      map->Reserved38(),         map->Reserved39(),
      map->Reserved40(),         map->Reserved41()};
  for (HRESULT hr : notImplemented) EXPECT_EQ(hr, E_NOTIMPL);
  EXPECT_EQ(map->Reserved32(), S_OK);
  EXPECT_EQ(map->Reserved33(), S_OK);
  EXPECT_EQ(map->Reserved34(), S_OK);
}

}  // namespace
