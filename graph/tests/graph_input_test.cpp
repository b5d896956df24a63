// Mouse, keyboard and cursor operations of the drawing engine, without a window: the 300 x 200
// engine of engine_scene.h (plot {60, 0, 300, 140}, px = x + 60, py = 140 - y).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_scene.h"
#include "graph/queen.h"
#include "platform/win/user/modal_script.h"

namespace {

using graph_test::EngineScene;
using MGraph1::Annotation;
using MGraph1::HintList;
using MGraph1::QueenLineV;

// An annotation that logs clicks, changes on every move when told to, and has a fixed hint.
class ScriptedAnnotation : public Annotation {
 public:
  // The log is borrowed and shared by the annotations of one test, so it must outlive them; its
  // order is the order in which the engine offered them a click.
  ScriptedAnnotation(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  bool OnClick(const RECT&, UINT, POINT, POINT) override {
    // Logged before the answer is returned, so an annotation that declines the click appears in
    // the log as well.
    log_->push_back(name_);
    return takesClick;
  }
  bool OnMouseMove(int x, int, const RECT&, const RECT&) override {
    // Only x counts. With lastX starting at -1, the first move to a pixel inside the window is a
    // change, and a purely vertical move is not.
    const bool changed = changeOnMove && x != lastX;
    lastX = x;
    return changed;
  }
  bool GetHint(Qor::String* text) override {
    // Without a hint, the caller's text is left untouched.
    if (hint.empty()) return false;
    *text = Qor::String(hint.c_str());
    return true;
  }
  bool CanDrawLocally() const override { return local; }
  bool takesClick = false;
  bool changeOnMove = false;
  bool local = true;
  int lastX = -1;
  std::u16string hint;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// Copies each hint list out of its message, so the tests can inspect it after the send has
// returned. Both casts are tried on each message, and unknown types are ignored.
class HintReceiver : public MessSys::MessageReceiver {
 public:
  bool Receive(const MessSys::Message& message) override {
    if (const auto* m = dynamic_cast<const MGraph1::MouseTrackHintMsg*>(&message)) {
      hints.push_back(*m->hints);
    }
    if (dynamic_cast<const MGraph1::MessageQueenControllerTrackEnd*>(&message)) ++trackEnds;
    return true;
  }
  std::vector<HintList> hints;
  int trackEnds = 0;
};

TEST(GraphInput, ClickGoesToTheLastAddedAnnotationFirstUntilOneTakesIt) {
  EngineScene scene;
  std::vector<std::string> log;
  ScriptedAnnotation a("a", &log), b("b", &log), c("c", &log);
  b.takesClick = true;
  for (Annotation* x : {&a, &b, &c}) scene.engine.AddAnnotation(x, false);
  scene.engine.OnButtonDown({100, 50});
  scene.engine.OnButtonUp(0, {101, 50});  // 1 px: a click
  // c is offered the click first and declines, b takes it, and a is never asked.
  EXPECT_EQ(log, (std::vector<std::string>{"c", "b"}));
  log.clear();
  scene.engine.OnButtonDown({100, 50});
  scene.engine.OnButtonUp(0, {102, 50});  // 2 px: squared distance 4, no click
  EXPECT_TRUE(log.empty());
  scene.engine.OnButtonUp(0, {100, 50});  // a release without a press is no click
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(scene.engine.ButtonDown());
  // The annotations are locals declared after the scene and are destroyed before it, so the engine
  // has to drop its pointers first.
  scene.engine.ClearAnnotations();
}

TEST(GraphInput, MoveThatChangesAnAnnotationSendsOneHintMessage) {
  EngineScene scene;
  std::vector<std::string> log;
  ScriptedAnnotation quiet("q", &log), hinted("h", &log);
  hinted.changeOnMove = true;
  hinted.hint = u"x=40 y=70";
  scene.engine.AddAnnotation(&quiet, false);
  scene.engine.AddAnnotation(&hinted, false);
  HintReceiver receiver;
  scene.engine.AddMouseReceiver(&receiver);
  // Pixel (100, 70) becomes plot position (100 - 60, 140 - 70) = (40, 70), which the hint entry
  // must carry.
  EXPECT_TRUE(scene.engine.OnMouseMove(100, 70, 0));
  ASSERT_EQ(receiver.hints.size(), 1u);
  ASSERT_EQ(receiver.hints[0].size(), 1u);  // the quiet one has no hint
  EXPECT_EQ(receiver.hints[0][0].text, Qor::String(u"x=40 y=70"));
  EXPECT_EQ(receiver.hints[0][0].plotMouseX, 40);
  EXPECT_EQ(receiver.hints[0][0].plotMouseY, 70);
  EXPECT_FALSE(scene.engine.OnMouseMove(100, 80, 0));  // same x: nothing changed
  EXPECT_EQ(receiver.hints.size(), 1u);
  scene.engine.RemoveMouseReceiver(&receiver);
  HintList list;
  // With the receiver gone, collecting yields nothing until the always option is set. The list is
  // still empty at the second call, so the final size of 1 comes from that call alone.
  scene.engine.CollectHints(100, 70, &list);
  EXPECT_TRUE(list.empty());
  scene.engine.SetCollectHintsAlways(true);
  scene.engine.CollectHints(100, 70, &list);
  EXPECT_EQ(list.size(), 1u);
  scene.engine.ClearAnnotations();
}

// Counts its destruction.
class DyingQueen : public QueenLineV {
 public:
  DyingQueen(int* deaths) : QueenLineV(1, 100.0, 0.0), deaths_(deaths) {}
  ~DyingQueen() override { ++*deaths_; }

 private:
  int* deaths_;
};

TEST(GraphInput, CursorOwnershipAndOptions) {
  EngineScene scene;
  int deaths = 0;
  auto* owned = new DyingQueen(&deaths);
  QueenLineV unowned(2, 50.0, 0.0);
  auto* kept = new QueenLineV(3, 150.0, 0.0);
  EXPECT_TRUE(scene.engine.AddQueen(owned, true));
  // The refusal matters for ownership: a pointer held twice as owned would be deleted twice.
  EXPECT_FALSE(scene.engine.AddQueen(owned, true));  // already registered
  EXPECT_FALSE(scene.engine.AddQueen(nullptr, false));
  {
    auto* temporary = new QueenLineV(4, 20.0, 0.0);
    EXPECT_TRUE(scene.engine.AddQueen(temporary, false));
    scene.engine.RemoveQueen(temporary);
    delete temporary;  // the owner deletes it; the option below must not reach it
  }
  EXPECT_TRUE(scene.engine.AddQueen(&unowned, false));
  EXPECT_TRUE(scene.engine.AddQueen(kept, true));
  scene.engine.RemoveQueen(kept);  // owned: stays registered
  // Three cursors were added after the temporary one went, and removing kept leaves two in this
  // list. The option set below must still reach kept, so leaving the list neither deletes an owned
  // cursor nor detaches it from the controller's options.
  EXPECT_EQ(scene.engine.Queens().Cursors().size(), 2u);
  scene.engine.SetQueensOption(MGraph1::kQueenOptionDotted);
  EXPECT_TRUE(owned->Dotted());
  EXPECT_TRUE(unowned.Dotted());
  EXPECT_TRUE(kept->Dotted());
  // After this call owned and kept must not be dereferenced. Only owned is a DyingQueen, hence a
  // count of 1, while unowned survives and can be added again.
  EXPECT_TRUE(scene.engine.ResetQueens());
  EXPECT_EQ(deaths, 1);  // the owned cursors went with the old controller
  EXPECT_TRUE(scene.engine.Queens().Cursors().empty());
  EXPECT_TRUE(scene.engine.AddQueen(&unowned, false));  // the new controller knows none
  scene.engine.RemoveQueen(&unowned);
}

TEST(GraphInput, DragMovesAVerticalCursorClampedToThePlotAndEndsOnce) {
  EngineScene scene;
  QueenLineV cursor(1, 100.0, 0.0);  // at px 160
  scene.engine.AddQueen(&cursor, false);
  HintReceiver receiver;
  scene.engine.AddCursorReceiver(&receiver);
  scene.engine.OnButtonDown({160, 50});
  ASSERT_EQ(scene.engine.Queens().Dragged(), &cursor);
  scene.engine.OnMouseDrag({200, 60});
  // Pixel 200 is value 200 - 60 = 140; the vertical movement from 50 to 60 has no effect on x.
  EXPECT_DOUBLE_EQ(cursor.Current().x, 140.0);
  scene.engine.OnMouseDrag({400, 60});  // clamped to plot right − 1 = 299
  EXPECT_DOUBLE_EQ(cursor.Current().x, 239.0);
  // The release is still outside the plot, yet the committed value is the clamped 299 - 60 = 239.
  scene.engine.OnButtonUp(0, {400, 60});
  EXPECT_EQ(scene.engine.Queens().Dragged(), nullptr);
  EXPECT_DOUBLE_EQ(cursor.Committed().x, 239.0);
  EXPECT_EQ(receiver.trackEnds, 1);
  scene.engine.RemoveCursorReceiver(&receiver);
  scene.engine.RemoveQueen(&cursor);
}

TEST(GraphInput, AccessCodeShowsTheMessageBoxEachTimeItIsTyped) {
  EngineScene scene;
  sw::test::ResetScripts();
  // One answer is queued for each expected box; the check for zero pending scripts at the end
  // proves that both were used.
  sw::test::AnswerMessageBox(IDOK);
  sw::test::AnswerMessageBox(IDOK);
  // The first attempt breaks off one character early, and the character that breaks it is also the
  // start of the complete one. A matcher that merely reset and discarded that character would miss
  // the code.
  for (char16_t c : std::u16string(u"xx58Rola58Rolan")) scene.engine.OnChar(c);
  ASSERT_EQ(sw::test::MessageBoxLog().size(), 1u);
  EXPECT_EQ(sw::test::MessageBoxLog()[0].text, u"Secret Message caught");
  EXPECT_EQ(sw::test::MessageBoxLog()[0].caption, u"You typed the secret message for debugging");
  // The icon is a value within several bits, not a single flag: warning is 0x30, while error is
  // 0x10 and question 0x20. Comparing with the whole mask tells them apart, where a nonzero test
  // would not.
  EXPECT_EQ(sw::test::MessageBoxLog()[0].flags & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
  // Typing it again without a pause shows that a match returns the matcher to its start.
  for (char16_t c : std::u16string(u"58Rolan")) scene.engine.OnChar(c);
  EXPECT_EQ(sw::test::MessageBoxLog().size(), 2u);
  EXPECT_EQ(sw::test::PendingScripts(), 0u);
}

}  // namespace
