// The CLAP edition's queue of the editor's edits: whatever the consumer's
// pace, the host hears every gesture opened and closed, in the order made,
// and each parameter's last value; nothing the producer posts is lost, also
// while the ring is full and when both ends run at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "formats/clap/ClapEdits.h"

namespace panoravell::clap {
namespace {

using Kind = Edit::Kind;

struct Posted {
  Kind kind;
  std::uint32_t param;
  double value;
};

/// What the consumer took, checked for what a host needs: serials rising,
/// gestures begun before their values and ended once, last values.
class Taken {
 public:
  void Add(const Edit& edit) {
    EXPECT_GT(edit.serial, lastSerial_) << "out of order";
    lastSerial_ = edit.serial;
    bool& open = open_[edit.param];
    switch (edit.kind) {
      case Kind::kBegin:
        EXPECT_FALSE(open) << "a gesture on " << edit.param << " begun twice";
        open = true;
        ++gestures_;
        break;
      case Kind::kEnd:
        EXPECT_TRUE(open) << "a gesture on " << edit.param << " ended unbegun";
        open = false;
        break;
      case Kind::kValue: last_[edit.param] = edit.value; break;
    }
    ++count_;
  }
  void ExpectClosedWith(const std::map<std::uint32_t, double>& last) const {
    for (const auto& [param, open] : open_) EXPECT_FALSE(open) << "gesture on " << param;
    EXPECT_EQ(last_, last);
  }
  std::size_t count() const { return count_; }
  int gestures() const { return gestures_; }
  std::uint32_t lastSerial() const { return lastSerial_; }

 private:
  std::uint32_t lastSerial_ = 0;
  std::map<std::uint32_t, bool> open_;
  std::map<std::uint32_t, double> last_;
  std::size_t count_ = 0;
  int gestures_ = 0;
};

void Drain(EditQueue& queue, Taken& taken) {
  while (const Edit* edit = queue.Front()) {
    taken.Add(*edit);
    queue.Pop();
  }
}

std::vector<Posted> Drag(std::uint32_t param, int values, double from) {
  std::vector<Posted> edits{{Kind::kBegin, param, 0.0}};
  for (int i = 1; i <= values; ++i) edits.push_back({Kind::kValue, param, from + i});
  edits.push_back({Kind::kEnd, param, 0.0});
  return edits;
}

std::vector<Posted> Notches(std::uint32_t param, int notches) {
  std::vector<Posted> edits;
  for (int i = 1; i <= notches; ++i) {
    const std::vector<Posted> one = Drag(param, 1, 100.0 - i);
    edits.insert(edits.end(), one.begin(), one.end());
  }
  return edits;
}

std::vector<Posted> Joined(std::initializer_list<std::vector<Posted>> parts) {
  std::vector<Posted> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(ClapEdits, NothingIsLostWhileTheHostTakesNone) {
  const std::uint32_t slots = EditQueue::kSlots;
  struct Case {
    const char* what;
    std::vector<Posted> edits;
    std::map<std::uint32_t, double> last;
    /// At most this many reach the host.
    std::size_t most;
  };
  const Case cases[] = {
      {"a drag that fits", Drag(0, 10, 0.0), {{0, 10.0}}, 12},
      {"a drag of a thousand values", Drag(0, 1000, 0.0), {{0, 1000.0}}, slots + 2},
      {"three hundred wheel notches", Notches(2, 300), {{2, -199.0}}, slots + 3},
      {"drags on two knobs, one after the other",
       Joined({Drag(0, 400, 0.0), Drag(1, 400, 500.0), Drag(0, 3, 7.0)}),
       {{0, 10.0}, {1, 900.0}},
       slots + 9},
      {"values without a gesture",
       Joined({Drag(3, 300, 0.0), {{Kind::kValue, 3, -1.0}}}),
       {{3, -1.0}},
       slots + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditQueue queue;
    std::uint32_t serial = 0;
    for (const Posted& p : c.edits) serial = queue.Post(p.kind, p.param, p.value);
    EXPECT_EQ(serial, c.edits.size());
    // The host comes back: the ring is drained, the held edits follow.
    Taken taken;
    do {
      Drain(queue, taken);
    } while (!queue.Pump());
    Drain(queue, taken);
    EXPECT_FALSE(queue.Holding());
    EXPECT_EQ(queue.Front(), nullptr);
    taken.ExpectClosedWith(c.last);
    EXPECT_LE(taken.count(), c.most);
    EXPECT_GE(taken.gestures(), 1);
    EXPECT_EQ(queue.Taken(), taken.lastSerial());
  }
}

TEST(ClapEdits, HeldEditsGoBeforeNewOnes) {
  EditQueue queue;
  for (std::uint32_t i = 0; i < EditQueue::kSlots + 5; ++i) queue.Post(Kind::kValue, i % 3, i);
  ASSERT_TRUE(queue.Holding());
  // Room for one: the next post must not overtake the held edits.
  queue.Pop();
  queue.Post(Kind::kValue, 5, 1.0);
  Taken taken;
  do {
    Drain(queue, taken);
  } while (!queue.Pump());
  Drain(queue, taken);
  EXPECT_EQ(taken.lastSerial(), EditQueue::kSlots + 6);
}

TEST(ClapEdits, OneProducerAndOneConsumerAtOnce) {
  EditQueue queue;
  constexpr int kGestures = 20000;
  std::map<std::uint32_t, double> last;
  std::thread producer([&] {
    for (int g = 0; g < kGestures; ++g) {
      const auto param = static_cast<std::uint32_t>(g % 3);
      queue.Post(Kind::kBegin, param, 0.0);
      for (int v = 0; v < 5; ++v) queue.Post(Kind::kValue, param, g * 10.0 + v);
      queue.Post(Kind::kEnd, param, 0.0);
    }
    while (!queue.Pump()) std::this_thread::yield();
  });
  for (int g = kGestures - 3; g < kGestures; ++g) {
    last[static_cast<std::uint32_t>(g % 3)] = g * 10.0 + 4;
  }
  Taken taken;
  const std::uint32_t total = kGestures * 7;
  while (taken.lastSerial() < total) {
    if (const Edit* edit = queue.Front()) {
      taken.Add(*edit);
      queue.Pop();
    } else {
      std::this_thread::yield();
    }
    if (::testing::Test::HasFailure()) break;
  }
  producer.join();
  Drain(queue, taken);
  taken.ExpectClosedWith(last);
  EXPECT_EQ(queue.Taken(), total);
}

}  // namespace
}  // namespace panoravell::clap
