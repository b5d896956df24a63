// engine_scene.h — the drawing engine of the engine, annotation and cursor tests: a host of the
// test's own, and a 300 x 200 engine whose host axes show x [0, 240] and y [0, 140], so that the
// plot is {60, 0, 300, 140} and a value maps to the pixel px = x + 60, py = 140 - y (the margins
// are kept as given: paints do not fit them to the axes' text). Also the
// counting elements and receivers those tests share.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "graph/glyph_plotter.h"
#include "graph/graph_2d_drawer.h"
#include "graph/xyc_plotter.h"
#include "series_data.h"
#include "testsuite/test_host.h"

namespace graph_test {

inline constexpr RECT kEngineClient{0, 0, 300, 200};
inline constexpr RECT kEnginePlot{60, 0, 300, 140};

struct EngineScene {
  TestSuite::TestHost host;  // before the engine: it makes its axes through the host
  MGraph1::Graph2DDrawer engine;
  EngineScene() {
    engine.SetFitMargins(false);
    engine.SetXDomain(0.0, 240.0);
    engine.SetYDomain(0.0, 140.0);
    engine.Layout(kEngineClient);
  }
};

// Logs the engine's redraw, range and mouse-leave messages by name and keeps the redraw records.
class LogReceiver : public MessSys::MessageReceiver {
 public:
  explicit LogReceiver(std::vector<std::string>* log) : log_(log) {}
  bool Receive(const MessSys::Message& message) override {
    if (const auto* begin =
            dynamic_cast<const MGraph1::MsgGraph2DDrawerNotifyBeginRedraw*>(&message)) {
      log_->push_back("begin redraw");
      redraws.push_back(*begin->redraw);
    } else if (dynamic_cast<const MGraph1::MsgGraph2DDrawerNotifyEndRedraw*>(&message)) {
      log_->push_back("end redraw");
    } else if (dynamic_cast<const MGraph1::MsgGraph2DDrawerOnDomainChanged*>(&message)) {
      log_->push_back("domain changed");
    } else if (dynamic_cast<const MGraph1::MsgGraph2DDrawerOnRangeChanged*>(&message)) {
      log_->push_back("range changed");
    } else if (dynamic_cast<const MGraph1::MouseLeaveMsg*>(&message)) {
      log_->push_back("mouse leave");
    } else {
      log_->push_back("other");
    }
    return true;
  }
  std::vector<MGraph1::RedrawRecord> redraws;

 private:
  std::vector<std::string>* log_;
};

// Counts its draws and its destruction.
template <class Base>
class Counted : public Base {
 public:
  explicit Counted(int* deaths = nullptr, std::vector<std::string>* log = nullptr,
                   std::string name = "")
      : deaths_(deaths), log_(log), name_(std::move(name)) {}
  ~Counted() override {
    if (deaths_ != nullptr) ++*deaths_;
  }
  void OnDraw(HDC target, HDC attribute, RECT plot, RECT client) override {
    ++draws;
    if (log_ != nullptr) log_->push_back(name_);
    Base::OnDraw(target, attribute, plot, client);
  }
  int draws = 0;

 private:
  int* deaths_;
  std::vector<std::string>* log_;
  std::string name_;
};

// An XY plotter over its own red series.
struct XYSeries {
  explicit XYSeries(Series s) : data(std::move(s)) { plotter.SetPlotData(&data, 7, false); }
  VectorPlotData data;
  Counted<MGraph1::XYCPlotter> plotter;
};

}  // namespace graph_test
