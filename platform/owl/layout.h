// layout.h — OWL's layout window: children placed by constraints relative to their siblings or
// to the layout window (lmParent). Each child has four constraints: X (its left, right or centre
// edge), Y (top, bottom or centre), Width and Height. A constraint gives its edge:
//   lmAbsolute  the value itself (client pixels);
//   lmSameAs    the other window's edge plus the value;
//   lmLeftOf / lmAbove   the other window's edge minus the value (a margin);
//   lmRightOf / lmBelow  the other window's edge plus the value;
//   lmPercentOf the other window's edge times value / 100;
//   lmAsIs      what the child has now.
// Layout() solves them (any order of dependence between siblings) and moves the children; it runs
// on every size change of the layout window. Children whose constraints cannot be solved (a
// cycle, a window that is not a sibling) keep their place.
#pragma once
#include <map>

#include "platform/owl/window.h"

namespace owl {

enum TEdge { lmLeft, lmTop, lmRight, lmBottom, lmCenter, lmWidth, lmHeight };
enum TRelationship {
  lmAsIs = 0,
  lmPercentOf = 1,
  lmAbove = 2,
  lmLeftOf = lmAbove,
  lmBelow = 3,
  lmRightOf = lmBelow,
  lmSameAs = 4,
  lmAbsolute = 5
};
enum TMeasurementUnits { lmPixels, lmLayoutUnits };
inline TWindow* const lmParent = nullptr;

struct TEdgeConstraint {
  TWindow* RelWin = nullptr;
  TEdge MyEdge = lmLeft;
  TRelationship Relationship = lmAsIs;
  TMeasurementUnits Units = lmPixels;
  TEdge OtherEdge = lmLeft;
  int Value = 0;

  void Set(TEdge edge, TRelationship rel, TWindow* other, TEdge other_edge, int value = 0) {
    MyEdge = edge;
    Relationship = rel;
    RelWin = other;
    OtherEdge = other_edge;
    Value = value;
  }
  void LeftOf(TWindow* sibling, int margin = 0) { Set(lmRight, lmLeftOf, sibling, lmLeft, margin); }
  void RightOf(TWindow* sibling, int margin = 0) {
    Set(lmLeft, lmRightOf, sibling, lmRight, margin);
  }
  void Above(TWindow* sibling, int margin = 0) { Set(lmBottom, lmAbove, sibling, lmTop, margin); }
  void Below(TWindow* sibling, int margin = 0) { Set(lmTop, lmBelow, sibling, lmBottom, margin); }
  void SameAs(TWindow* other, TEdge edge) { Set(edge, lmSameAs, other, edge, 0); }
  void Absolute(TEdge edge, int value) { Set(edge, lmAbsolute, nullptr, edge, value); }
  void PercentOf(TWindow* other, TEdge edge, int percent) {
    Set(edge, lmPercentOf, other, edge, percent);
  }
  void AsIs(TEdge edge) { Set(edge, lmAsIs, nullptr, edge, 0); }
};

struct TLayoutMetrics {
  TLayoutMetrics();
  TEdgeConstraint X;
  TEdgeConstraint Y;
  TEdgeConstraint Width;
  TEdgeConstraint Height;
  void SetMeasurementUnits(TMeasurementUnits units) {
    X.Units = Y.Units = Width.Units = Height.Units = units;
  }
};

class TLayoutWindow : public TWindow {
 public:
  TLayoutWindow(TWindow* parent, LPCWSTR title = nullptr, TModule* module = nullptr);
  void SetChildLayoutMetrics(TWindow& child, const TLayoutMetrics& metrics);
  bool GetChildLayoutMetrics(const TWindow& child, TLayoutMetrics& metrics) const;
  bool RemoveChildLayoutMetrics(const TWindow& child);
  virtual void Layout();
  void EvSize(uint size_type, const TSize& size) override;

  DECLARE_RESPONSE_TABLE(TLayoutWindow);

 private:
  std::map<const TWindow*, TLayoutMetrics> metrics_;
};

}  // namespace owl
