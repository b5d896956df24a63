#include "graph/graph_drawer.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "testsuite/imagecheck/canvas.h"
#include "testsuite/imagecheck/golden.h"

namespace {

using MGraph1::GraphDrawer;
using MGraph1::Transform;
using MGraph1::TransformKind;

struct TransformCase {
  const char* name;
  Transform t;
  double value, origin, pixel;
};

class TransformTest : public ::testing::TestWithParam<TransformCase> {};

TEST_P(TransformTest, MapsValueToPixelAndBack) {
  const TransformCase& c = GetParam();
  EXPECT_DOUBLE_EQ(c.t.ToPixel(c.value, c.origin), c.pixel);
  EXPECT_DOUBLE_EQ(c.t.ToValue(c.pixel, c.origin), c.t.scale == 0.0 ? 0.0 : c.value);
}

// (v + offset) * scale + origin, by hand.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransformTest,
    ::testing::Values(TransformCase{"Default", {}, 7.0, 10.0, 17.0},
                      TransformCase{"ScaleAndOffset", {2.0, 3.0}, 4.0, 10.0, 24.0},
                      TransformCase{"UpsideDown", {-1.0, -60.0}, 30.0, 10.0, 40.0},
                      TransformCase{"ZeroScaleMapsBackToZero", {0.0, 5.0}, 4.0, 10.0, 10.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Logs its draw and end calls, and changes its own copies of the rectangles.
class Logged : public GraphDrawer {
 public:
  Logged(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void OnDraw(HDC, HDC, RECT plot, RECT client) override {
    log_->push_back(name_ + " draw " + std::to_string(plot.left) + " " +
                    std::to_string(client.right));
    plot.left += 100;
    client.right += 100;
  }
  void OnDrawEnd(HDC, HDC, RECT plot, RECT client) override {
    log_->push_back(name_ + " end " + std::to_string(plot.left) + " " +
                    std::to_string(client.right));
  }
  void OnXIntervalChanged(double minimum, double maximum) override {
    log_->push_back(name_ + " x " + std::to_string(static_cast<int>(minimum)) + ".." +
                    std::to_string(static_cast<int>(maximum)));
  }
  void OnYPixelTransformChanged() override { log_->push_back(name_ + " y pixel"); }
  void OnPlotSizeChanged() override {
    log_->push_back(name_ + " size " + std::to_string(PlotWidth()) + "x" +
                    std::to_string(PlotHeight()));
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST(GraphDrawer, ChainDrawsInOrderAndEndsInReverseEachWithItsOwnRectangles) {
  std::vector<std::string> log;
  Logged a("A", &log), b("B", &log), c("C", &log);
  a.SetNext(&b);
  b.SetNext(&c);
  imagecheck::Canvas canvas(20, 20);
  MGraph1::DrawElementChain(a, canvas.dc(), nullptr, RECT{1, 2, 3, 4}, RECT{0, 0, 5, 6});
  EXPECT_EQ(log, (std::vector<std::string>{"A draw 1 5", "B draw 1 5", "C draw 1 5", "C end 1 5",
                                           "B end 1 5", "A end 1 5"}));
}

// A link that would close the chain on itself is refused, so drawing the chain ends.
TEST(GraphDrawer, AChainThatWouldLoopBackIsRefused) {
  std::vector<std::string> log;
  Logged a("A", &log), b("B", &log), c("C", &log);
  EXPECT_TRUE(a.SetNext(&b));
  EXPECT_TRUE(b.SetNext(&c));
  EXPECT_FALSE(c.SetNext(&a));  // C -> A -> B -> C
  EXPECT_FALSE(b.SetNext(&a));  // B -> A -> B
  EXPECT_FALSE(a.SetNext(&a));  // itself
  EXPECT_EQ(c.Next(), nullptr);
  EXPECT_EQ(b.Next(), &c);
  EXPECT_EQ(a.Next(), &b);
  imagecheck::Canvas canvas(20, 20);
  MGraph1::DrawElementChain(a, canvas.dc(), nullptr, RECT{1, 2, 3, 4}, RECT{0, 0, 5, 6});
  EXPECT_EQ(log.size(), 6u);
  // Relinking is free while no loop forms: B after C is fine once B no longer leads to C.
  EXPECT_TRUE(b.SetNext(nullptr));
  EXPECT_TRUE(c.SetNext(&b));
  EXPECT_TRUE(a.SetNext(&c));
}

TEST(GraphDrawer, SettersStoreThenNotify) {
  std::vector<std::string> log;
  Logged a("A", &log);
  a.SetXInterval(-3, 8);
  EXPECT_EQ(a.XInterval().minimum, -3.0);
  EXPECT_EQ(a.XInterval().maximum, 8.0);
  a.SetPlotSize(160, 60);
  a.SetTransform(TransformKind::kYPixel, nullptr, false);
  EXPECT_EQ(log, (std::vector<std::string>{"A x -3..8", "A size 160x60", "A y pixel"}));
  // Defaults: the whole double range, visible, no transforms ({1, 0} when asked for one).
  EXPECT_EQ(a.YInterval().minimum, -DBL_MAX);
  EXPECT_EQ(a.MiddleInterval().maximum, DBL_MAX);
  EXPECT_TRUE(a.IsVisible());
  EXPECT_EQ(a.TransformOrDefault(TransformKind::kXUnit), (Transform{1.0, 0.0}));
}

// Records the addresses deleted while recording is on, so a test sees which transforms an element
// deleted (Transform is a plain value type with no destructor to observe). Only the sized form of
// the global operator delete is replaced, which a delete-expression of a complete type calls; it
// hands the memory on to the unsized form, the library's own, so every allocation is still freed
// by the deallocation function that matches it (and a sanitizer sees no mismatch).
std::vector<void*>* g_freed = nullptr;

}  // namespace

// GCC asks for the unsized form to be replaced too whenever the sized one is; leaving it the
// library's is the point here. (Clang has no such warning.)
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsized-deallocation"
#endif
void operator delete(void* p, std::size_t) noexcept {
  if (g_freed != nullptr) g_freed->push_back(p);
  ::operator delete(p);
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

TEST(GraphDrawer, DeletesOwnedTransformsOnlyAndReplacedOwnedOnes) {
  std::vector<void*> freed;
  freed.reserve(16);
  Transform engineX, engineY;
  auto* ownedX = new Transform{2.0, 0.0};
  auto* ownedXUnit = new Transform{0.5, 0.0};
  auto* ownedYUnit = new Transform{0.25, 0.0};
  {
    GraphDrawer element;
    element.SetTransform(TransformKind::kXPixel, ownedX, true);
    g_freed = &freed;
    element.SetTransform(TransformKind::kXPixel, &engineX, false);  // the owned one goes
    g_freed = nullptr;
    EXPECT_EQ(freed, std::vector<void*>{ownedX});
    EXPECT_FALSE(element.OwnsTransform(TransformKind::kXPixel));
    element.SetTransform(TransformKind::kYPixel, &engineY, false);
    element.SetTransform(TransformKind::kXUnit, ownedXUnit, true);
    element.SetTransform(TransformKind::kYUnit, ownedYUnit, true);
    EXPECT_EQ(element.GetTransform(TransformKind::kYPixel), &engineY);
    freed.clear();
    g_freed = &freed;
  }
  g_freed = nullptr;
  // The two owned unit transforms; the engine's (on this stack) are never freed.
  EXPECT_EQ(freed, (std::vector<void*>{ownedXUnit, ownedYUnit}));
}

TEST(GraphDrawer, WithoutOnDrawWritesTheReminderCentredAndKeepsTheAlignment) {
  imagecheck::Canvas canvas(240, 60);
  SetTextAlign(canvas.dc(), TA_RIGHT | TA_BOTTOM);
  const imagecheck::DcState before = imagecheck::DcState::Of(canvas.dc());
  GraphDrawer element;
  MGraph1::DrawElementChain(element, canvas.dc(), nullptr, RECT{20, 10, 220, 50},
                            RECT{0, 0, 240, 60});
  EXPECT_EQ(imagecheck::DcState::Of(canvas.dc()), before);
  const gdi::DrawLog log(canvas.ops());
  const gdi::Op* text = log.FindText(u"You forgot the OnDraw handler");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->points.at(0).x, 120);  // (20 + 220) / 2
  EXPECT_EQ(text->points.at(0).y, 30);   // (10 + 50) / 2
  EXPECT_EQ(text->textAlign, static_cast<UINT>(TA_CENTER));
  EXPECT_TRUE(imagecheck::MatchesGolden(canvas.surface(), "graph_missing_ondraw"));
}

}  // namespace
