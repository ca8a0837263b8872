// What the editor does to the parameters, on its way from the main thread to
// the host: the host takes a plug-in's own changes only as output events of
// process() or flush(), on the audio thread while the plug-in is active.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace panoravell::clap {

/// One step of the user's work on a parameter: a gesture's start or end, or
/// a value in the host's units.
struct Edit {
  enum class Kind : std::uint8_t { kBegin, kValue, kEnd };
  Kind kind = Kind::kValue;
  std::uint32_t param = 0;
  double value = 0.0;
  /// Counts the edits posted, from 1; the consumer reports the last one it
  /// took, so that the editor knows which of its values are still on the way.
  std::uint32_t serial = 0;
};

/// Carries edits from one producer (the main thread) to one consumer (the
/// audio thread, or the main thread while the plug-in is inactive; never two
/// at once, as the host guarantees). The consumer takes them through a
/// lock-free ring and allocates nothing. Nothing is lost: when the ring is
/// full, for instance because the host neither processes nor flushes while a
/// knob is dragged, the producer holds the edits back in order, merging the
/// values of one gesture into its last and back-to-back gestures on one
/// parameter into one, and moves them on as room comes.
class EditQueue {
 public:
  static constexpr std::uint32_t kSlots = 256;

  EditQueue() { held_.reserve(64); }

  /// Producer: queues an edit and answers its serial.
  std::uint32_t Post(Edit::Kind kind, std::uint32_t param, double value);
  /// Producer: moves held-back edits into the ring as far as it has room;
  /// true when none remain held.
  bool Pump();
  /// Producer: whether edits wait for room in the ring.
  bool Holding() const { return !held_.empty(); }

  /// Consumer: the oldest edit, or null; it stays queued until Pop().
  const Edit* Front() const;
  /// Consumer: drops the edit Front() gave.
  void Pop();
  /// Any thread: the serial of the last edit popped; 0 before the first.
  std::uint32_t Taken() const { return taken_.load(std::memory_order_acquire); }

 private:
  bool TryPush(const Edit& edit);
  void Hold(const Edit& edit);

  std::array<Edit, kSlots> slots_{};
  /// Next slot to read (written by the consumer) and to write (producer);
  /// both count on for ever, the slot is the count modulo kSlots.
  std::atomic<std::uint32_t> head_{0};
  std::atomic<std::uint32_t> tail_{0};
  std::atomic<std::uint32_t> taken_{0};
  /// Producer only.
  std::vector<Edit> held_;
  std::uint32_t serial_ = 0;
};

}  // namespace panoravell::clap
