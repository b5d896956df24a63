// The host's scale controls beside trace lanes: show and enable, value and conversion, range
// notifications, mouse drags heard by the drag observer, scale requests, copies, label width.
#include "host/graphscale/scale_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/com_object.h"

namespace {

class Observer : public IDragScaleObserver {
 public:
  std::vector<std::string> heard;
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT BeginDrag(LONG id) override { return Note("begin", id); }
  HRESULT EndDrag(LONG id) override { return Note("end", id); }
  HRESULT ScalingChanged(LONG id, LONG, const GraphScaleTransform*) override {
    return Note("changed", id);
  }
  HRESULT AutoScaleRequest(LONG id) override { return Note("request", id); }
  ULONG refs = 1;

 private:
  HRESULT Note(const char* what, LONG id) {
    heard.push_back(std::string(what) + std::to_string(id));
    return S_OK;
  }
};

struct Control {
  Control() {
    scale.Attach(Kiv::CreateScaleControl(nullptr, 0, 2));
    scale->QueryInterface(IID_IHostScaleControl,
                          reinterpret_cast<void**>(control.ReleaseAndGetAddressOf()));
  }
  GraphScaleRange Range() {
    GraphScaleRange r{0, 0};
    scale->GetRange(&r);
    return r;
  }
  ComPtr<IGraphScale> scale;
  ComPtr<IHostScaleControl> control;
};

TEST(ScaleControl, ShowEnableValueAndRangeNotifications) {
  Control c;
  ASSERT_TRUE(c.control);
  BOOL flag = TRUE;
  c.control->IsHidden(&flag);
  EXPECT_FALSE(flag);
  c.control->Show(FALSE);
  c.control->IsHidden(&flag);
  EXPECT_TRUE(flag);
  c.control->Enable(0);
  c.control->IsEnabled(&flag);
  EXPECT_FALSE(flag);
  c.control->Enable(static_cast<SHORT>(0xFFFF));
  c.control->IsEnabled(&flag);
  EXPECT_TRUE(flag);

  Observer observer;
  ASSERT_EQ(c.scale->AddDragObserver(&observer, nullptr), S_OK);
  const GraphScaleRange empty{4, 4};
  EXPECT_EQ(c.control->NotifyRange(&empty), E_INVALIDARG);
  EXPECT_TRUE(observer.heard.empty());
  const GraphScaleRange range{8, -2};
  EXPECT_EQ(c.control->NotifyRange(&range), S_OK);
  EXPECT_EQ(observer.heard, std::vector<std::string>{"changed2"});
  double value = 0;
  GraphScaleTransform conversion{0, 0};
  const GraphScaleTransform units{2.0, 0.5};
  c.scale->SetUnits(&units, u"mmHg");
  c.control->GetValue(&value, &conversion);
  EXPECT_EQ(value, 10.0);
  EXPECT_EQ(conversion.scale, 2.0);
  EXPECT_EQ(conversion.offset, 0.5);
  EXPECT_EQ(c.scale->RemoveDragObserver(&observer), S_OK);
  EXPECT_EQ(observer.refs, 1u);
}

TEST(ScaleControl, ADragMovesTheRangeByTheDraggedPixels) {
  Control c;
  const RECT rect{0, 0, 40, 100};
  c.scale->SetRect(&rect);
  const GraphScaleRange range{10, -10};
  c.scale->SetRange(&range);
  Observer observer;
  c.scale->AddDragObserver(&observer, nullptr);
  // Down by 25 of 100 pixels: both ends up by a quarter of the span (5).
  EXPECT_EQ(Kiv::DragScaleControl(c.scale.Get(), 40, 65), S_OK);
  EXPECT_EQ(observer.heard, (std::vector<std::string>{"begin2", "changed2", "end2"}));
  EXPECT_DOUBLE_EQ(c.Range().maximum, 15.0);
  EXPECT_DOUBLE_EQ(c.Range().minimum, -5.0);
  c.scale->RemoveDragObserver(&observer);
}

TEST(ScaleControl, ScaleRequestsCopiesAndLabelWidth) {
  Control c;
  EXPECT_EQ(c.control->AnswerScaleRequest(), S_FALSE);  // no home range
  ComPtr<IGraphScaleRange> ranges;
  c.scale->QueryInterface(IID_IGraphScaleRange,
                          reinterpret_cast<void**>(ranges.ReleaseAndGetAddressOf()));
  ASSERT_TRUE(ranges);
  const GraphScaleRange home{50, 0};
  ranges->SetHomeRange(&home);
  const GraphScaleRange range{3, 1};
  c.scale->SetRange(&range);
  EXPECT_EQ(c.control->AnswerScaleRequest(), S_OK);
  EXPECT_EQ(c.Range().maximum, 50.0);

  const RECT rect{0, 0, 40, 100};
  c.scale->SetRect(&rect);
  ComPtr<IGraphScale> copy;
  ASSERT_EQ(c.control->CreateCopy(copy.ReleaseAndGetAddressOf()), S_OK);
  c.scale->SetRange(&range);
  GraphScaleRange copied{0, 0};
  copy->GetRange(&copied);
  EXPECT_EQ(copied.maximum, 50.0);  // the copy keeps what the control had
  LONG width = 0;
  EXPECT_EQ(c.control->GetLabelWidth(&width), S_OK);
  EXPECT_GT(width, 0);
  EXPECT_EQ(Kiv::DragScaleControl(copy.Get(), 0, 1), E_INVALIDARG);
}

}  // namespace
