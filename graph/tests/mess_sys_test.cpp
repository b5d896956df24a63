/*
 * Exercises a synchronous sender that passes each message in turn to its registered receivers. The
 * table cases each run a small script on a fresh World, then compare the shared log and the number
 * of registrations left. Because a Recorder logs before it runs its action, the log shows the true
 * nesting when an action adds, removes or sends from inside a delivery. Separate tests cover a
 * second thread that must wait for a running send, the base receiver's default answer, and
 * receivers that recognise messages by dynamic_cast.
 */
#include "graph/mess_sys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graph/graph_messages.h"

namespace {

using MessSys::Message;
using MessSys::MessageReceiver;
using MessSys::MessageSender;

// The tag tells one send from another in the log, so a case can state which receiver heard which
// message.
struct Tagged : Message {
  explicit Tagged(std::string t) : tag(std::move(t)) {}
  std::string tag;
};

// Appends "name:tag" to a shared log for each message, runs its action, answers `result`.
class Recorder : public MessageReceiver {
 public:
  // The log is borrowed, not owned, and must outlive the recorder.
  Recorder(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  // The entry is written before the action runs. If the action sends again, the inner entries
  // therefore follow this one in the log.
  bool Receive(const Message& message) override {
    // The pointer form of the cast gives null for any other message class, which is logged as "?"
    // instead of throwing.
    const auto* tagged = dynamic_cast<const Tagged*>(&message);
    log_->push_back(name_ + ":" + (tagged ? tagged->tag : "?"));
    // Calling an empty std::function throws, so a recorder without an action skips this step.
    if (action) action(message);
    return result;
  }
  // Runs inside Send, on the sending thread, and may call back into the same sender.
  std::function<void(const Message&)> action;
  bool result = false;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// The recorders keep the address of log, so log is declared before them. A copied World would hold
// recorders that still write to the first one's log, which is why the scripts take it by
// reference.
struct World {
  MessageSender sender;
  std::vector<std::string> log;
  Recorder a{"a", &log}, b{"b", &log}, c{"c", &log};
};

// The field receiversAfter counts registrations, not distinct receivers: adding a twice and b
// once, then removing a once, leaves 2.
struct SenderCase {
  const char* name;
  std::function<void(World&)> run;
  std::vector<std::string> expected;
  std::size_t receiversAfter;
};

class SenderTest : public ::testing::TestWithParam<SenderCase> {};

// Comparing the whole log catches extra calls and a wrong order as well as missing calls.
TEST_P(SenderTest, CallsTheExpectedReceiversInOrder) {
  World w;
  GetParam().run(w);
  EXPECT_EQ(w.log, GetParam().expected);
  EXPECT_EQ(w.sender.ReceiverCount(), GetParam().receiversAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, SenderTest,
                         ::testing::Values(SenderCase{"NoReceivers",
                                                      [](World& w) { w.sender.Send(Tagged("m")); },
                                                      {},
                                                      0},
                                           SenderCase{"NullIsIgnored",
                                                      [](World& w) {
                                                        // A null registration is dropped at once: the count
                                                        // stays 0 and the send finds nobody to call.
                                                        w.sender.AddReceiver(nullptr);
                                                        w.sender.Send(Tagged("m"));
                                                      },
                                                      {},
                                                      0},
                                           SenderCase{"AddedTwiceIsCalledTwiceRemovedOnceLeavesOne",
                                                      [](World& w) {
                                                        w.sender.AddReceiver(&w.a);
                                                        w.sender.AddReceiver(&w.b);
                                                        w.sender.AddReceiver(&w.a);
                                                        w.sender.Send(Tagged("1"));
                                                        // Removal takes out the first matching entry: a, b,
                                                        // a becomes b, a. The second send therefore logs b
                                                        // before a; dropping the last entry would have given
                                                        // a before b.
                                                        w.sender.RemoveReceiver(&w.a);
                                                        w.sender.Send(Tagged("2"));
                                                      },
                                                      {"a:1", "b:1", "a:1", "b:2", "a:2"},
                                                      2},
                                           SenderCase{"RemovingAnUnknownReceiverChangesNothing",
                                                      [](World& w) {
                                                        w.sender.AddReceiver(&w.a);
                                                        w.sender.RemoveReceiver(&w.b);
                                                        w.sender.Send(Tagged("m"));
                                                      },
                                                      {"a:m"},
                                                      1},
                                           SenderCase{"HandledDoesNotStopTheOthers",
                                                      [](World& w) {
                                                        // A true result from a does not end the delivery, so
                                                        // b is still called.
                                                        w.a.result = true;
                                                        w.sender.AddReceiver(&w.a);
                                                        w.sender.AddReceiver(&w.b);
                                                        w.sender.Send(Tagged("m"));
                                                      },
                                                      {"a:m", "b:m"},
                                                      2},
                                           SenderCase{"RemovingItselfAndALaterOneDuringASend",
                                                      [](World& w) {
                                                        // During the first send a drops itself and c. The
                                                        // sender must still reach b, which follows the
                                                        // removed entry, and must skip c although c was
                                                        // registered when the send began. Only b is left for
                                                        // the second send.
                                                        w.a.action = [&w](const Message&) {
                                                          w.sender.RemoveReceiver(&w.a);
                                                          w.sender.RemoveReceiver(&w.c);
                                                        };
                                                        w.sender.AddReceiver(&w.a);
                                                        w.sender.AddReceiver(&w.b);
                                                        w.sender.AddReceiver(&w.c);
                                                        w.sender.Send(Tagged("1"));
                                                        w.sender.Send(Tagged("2"));
                                                      },
                                                      {"a:1", "b:1", "b:2"},
                                                      1},
                                           SenderCase{"AddedDuringASendHearsTheNextMessage",
                                                      [](World& w) {
                                                        w.a.action = [&w](const Message&) {
                                                          // Without this check the second send would register
                                                          // b again and leave 3 entries. As written, b joins
                                                          // during message 1, misses it, and hears message 2.
                                                          if (w.sender.ReceiverCount() == 1)
                                                            w.sender.AddReceiver(&w.b);
                                                        };
                                                        w.sender.AddReceiver(&w.a);
                                                        w.sender.Send(Tagged("1"));
                                                        w.sender.Send(Tagged("2"));
                                                      },
                                                      {"a:1", "a:2", "b:2"},
                                                      2},
                                           SenderCase{"SendingAgainFromInsideReceive",
                                                      [](World& w) {
                                                        w.a.action = [&w](const Message& m) {
                                                          // Only the outer message triggers another send.
                                                          // Without this test the inner message would send
                                                          // itself again without end. The static_cast holds
                                                          // because this case sends nothing but Tagged
                                                          // messages.
                                                          if (static_cast<const Tagged&>(m).tag ==
                                                              "outer") {
                                                            // The nested send runs to completion before the
                                                            // outer one moves on, so b hears "inner" before
                                                            // "outer". The sender must let the thread that is
                                                            // already sending enter again.
                                                            w.sender.Send(Tagged("inner"));
                                                          }
                                                        };
                                                        w.sender.AddReceiver(&w.a);
                                                        w.sender.AddReceiver(&w.b);
                                                        w.sender.Send(Tagged("outer"));
                                                      },
                                                      {"a:outer", "a:inner", "b:inner", "b:outer"},
                                                      2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another thread that adds a receiver while a send runs waits until the send has finished.
TEST(MessageSender, AnotherThreadWaitsForTheRunningSend) {
  World w;
  std::atomic<bool> added{false};
  std::thread other;
  // The second thread starts while Send is still inside a's Receive, so its AddReceiver meets a
  // send in progress.
  w.a.action = [&](const Message&) {
    other = std::thread([&] {
      w.sender.AddReceiver(&w.b);
      added = true;
    });
    // The pause gives the other thread time to reach AddReceiver. Joining it here would deadlock,
    // since it waits for the send that this action is holding up.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(added.load()) << "the add did not wait for the send";
  };
  w.sender.AddReceiver(&w.a);
  w.sender.Send(Tagged("1"));
  // The send is over, so the add can now finish. The join must come before w and added go out of
  // scope, and destroying a thread that is still joinable would end the program.
  other.join();
  EXPECT_TRUE(added.load());
  // With the action left in place, the second send would start another thread and add b once more.
  w.a.action = nullptr;
  w.sender.Send(Tagged("2"));
  // No "b:1" appears, because b was registered only after the first send had ended.
  EXPECT_EQ(w.log, (std::vector<std::string>{"a:1", "a:2", "b:2"}));
}

// The base class can be instantiated and answers false, so a derived receiver that does not
// override Receive counts as not handling the message.
TEST(MessageReceiver, BaseHandlesNothing) {
  MessageReceiver receiver;
  EXPECT_FALSE(receiver.Receive(Tagged("m")));
}

// A receiver tells messages apart by their class; the fields arrive as constructed.
TEST(GraphMessages, ReceiversTellKindsByTheirClass) {
  // Tries one class after another and returns true at the first match; a message of another class
  // gets false.
  struct Catcher : MessageReceiver {
    bool Receive(const Message& m) override {
      if (const auto* s = dynamic_cast<const MGraph1::MsgScalingChanged*>(&m)) {
        scaledAxis = s->axisId;
        // The message carries a pointer to the transform, so the scale is read during the call,
        // while the sender's object is alive.
        pixelScale = s->pixel->scale;
        return true;
      }
      if (const auto* q = dynamic_cast<const MGraph1::MessageTrackMessage*>(&m)) {
        // A track end also passes the cast to MessageTrackMessage above, so a second cast is
        // needed to tell it from other track messages.
        trackEnd = dynamic_cast<const MGraph1::MessageQueenTrackEnd*>(&m) != nullptr;
        currentY2 = q->currentY2;
        return true;
      }
      if (const auto* p = dynamic_cast<const MGraph1::PreDisplayMenuMessage*>(&m)) {
        // The message is const but the state it points to is not. This is how a receiver hands an
        // answer back to the sender of the message.
        p->state->checked = true;
        return true;
      }
      return false;
    }
    std::int32_t scaledAxis = 0;
    double pixelScale = 0.0;
    bool trackEnd = false;
    double currentY2 = 0.0;
  } catcher;
  MessageSender sender;
  sender.AddReceiver(&catcher);
  const MGraph1::Transform pixel{2.5, 0.0}, unit{1.0, 0.0};
  sender.Send(MGraph1::MsgScalingChanged(0, &pixel, &unit, MGraph1::kYAxisId));
  EXPECT_EQ(catcher.scaledAxis, 101);
  EXPECT_EQ(catcher.pixelScale, 2.5);
  sender.Send(MGraph1::MessageQueenTrackEnd(3, 1, 2, 1, 2, 5, 6, 7, 8));
  EXPECT_TRUE(catcher.trackEnd);
  // The last constructor argument, 8, must arrive as currentY2; a shifted argument order would
  // show here.
  EXPECT_EQ(catcher.currentY2, 8.0);
  MGraph1::MenuItemState state;
  sender.Send(MGraph1::PreDisplayMenuMessage(7, &state));
  EXPECT_TRUE(state.checked);
  const MGraph1::MouseTrackHintMsg hint(4, nullptr);
  EXPECT_EQ(hint.unused, -1);
  sender.RemoveReceiver(&catcher);
}

}  // namespace
