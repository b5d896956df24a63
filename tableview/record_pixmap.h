// record_pixmap.h — TVF_PixMap, the table's record pixel map: the data rows of one table area as
// the one record of a position axis (IRecordDataPixMap), which the table renderer walks segment
// by segment.
//
// The record's data length is the area's stored row count less the row offset. Changing a gap,
// the scale or the mode only marks the map dirty; the next query lays the record out again.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/unknown_imp.h"
#include "hostclient/record_pixmap_interfaces.h"
#include "tableview/table_interfaces.h"

class TVF_PixMap final
    : public SimpleUnknownImp1<Qor::Face<IRecordDataPixMap, IID_IRecordDataPixMap>, 0> {
 public:
  // `rowSource` answers ITableStoredRowInfo (one reference kept); the offsets are the grid's
  // header line counts, `area` the table area (8 or 16). Handed out with no reference: the
  // caller takes the first.
  TVF_PixMap(IUnknown* rowSource, std::int32_t rowOffset, std::int32_t columnOffset,
             std::uint32_t area);
  ~TVF_PixMap() override;
  TVF_PixMap(const TVF_PixMap&) = delete;
  TVF_PixMap& operator=(const TVF_PixMap&) = delete;

  HRESULT Reset(std::int32_t value) override;
  HRESULT MarkDirty() override;
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT SetParameter(std::int32_t kind, std::int32_t value) override;
  HRESULT GetParameter(std::int32_t, std::int32_t*) override { return E_NOTIMPL; }
  HRESULT SetScale(const Qor::Rational* scale) override;
  HRESULT GetScale(Qor::Rational* scale) override;
  HRESULT Reserved11() override;
  HRESULT Reserved12() override;
  HRESULT Rebuild() override;
  HRESULT BeginWalk() override;
  HRESULT Reserved15() override { return E_NOTIMPL; }
  HRESULT EndWalk() override;
  HRESULT GetWalkPosition(std::int32_t ignored, std::int64_t* position) override;
  HRESULT Reserved18() override { return E_NOTIMPL; }
  HRESULT GetExtent(std::int64_t* extent) override;
  HRESULT GetRecordCount(std::int32_t* count) override;
  HRESULT Reserved21() override { return E_NOTIMPL; }
  HRESULT Locate(std::int64_t position, PixMapPlace* place, std::int64_t* recordEnd) override;
  HRESULT Reserved23() override { return E_NOTIMPL; }
  HRESULT GetRecordRange(std::int32_t record, std::int64_t* first, std::int64_t* end) override;
  HRESULT LocateNearest(std::int32_t rule, std::int64_t position, std::int64_t* offset,
                        PixMapPlace32* place) override;
  HRESULT GetRecordStart(std::int32_t, std::int64_t*) override { return E_NOTIMPL; }
  HRESULT SampleToX(std::int32_t, std::int64_t, double*) override { return E_NOTIMPL; }
  HRESULT GetSecondsPerPixel(std::int32_t, double*) override { return E_NOTIMPL; }
  HRESULT GetRecordTimes(std::int32_t, double*, double*, double*) override { return E_NOTIMPL; }
  HRESULT GetSizeAnswers(std::int64_t*, std::int64_t*) override { return E_NOTIMPL; }
  HRESULT GetRecordService(IUnknown**) override { return E_NOTIMPL; }
  HRESULT Reserved32() override { return S_OK; }
  HRESULT Reserved33() override { return S_OK; }
  HRESULT Reserved34() override { return S_OK; }
  HRESULT GetSegmentData(std::int32_t, std::int64_t, void**, std::int64_t*,
                         std::int64_t*) override {
    return E_NOTIMPL;
  }
  HRESULT Reserved36() override { return E_NOTIMPL; }
  HRESULT Reserved37() override { return E_NOTIMPL; }
  HRESULT Reserved38() override { return E_NOTIMPL; }
  HRESULT Reserved39() override { return E_NOTIMPL; }
  HRESULT Reserved40() override { return E_NOTIMPL; }
  HRESULT Reserved41() override { return E_NOTIMPL; }

  double Scale() const { return scale_; }
  std::int32_t Mode() const { return mode_; }
  bool IsDirty() const { return dirty_ != 0; }

 private:
  void RebuildIfDirty();
  void LayOut();
  std::int64_t DataLength() const;
  std::int64_t GapOf(std::int32_t record) const { return record == 0 ? firstGap_ : laterGap_; }
  std::int32_t FindRecord(std::int64_t position);
  std::int64_t RecordEnd(std::int32_t record) const;

  ITableStoredRowInfo* rows_ = nullptr;
  double scale_ = 1.0;
  std::int64_t numerator_ = 1;
  std::int64_t denominator_ = 1;
  std::vector<std::int64_t> starts_;
  std::int32_t firstGap_ = 0;
  std::int32_t laterGap_ = 0;
  std::int32_t third_ = 0;
  std::int32_t walkIndex_ = 0;
  std::int32_t mode_ = 0;
  std::int64_t axisEnd_ = 0;
  std::uint8_t walking_ = 0;
  std::uint8_t dirty_ = 1;
  std::int32_t rowOffset_;
  [[maybe_unused]] std::int32_t columnOffset_;  // kept with the map; cells are located by row
  std::uint32_t area_;
};
