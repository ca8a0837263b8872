#include "formats/clap/ClapEdits.h"

namespace panoravell::clap {

static_assert((EditQueue::kSlots & (EditQueue::kSlots - 1)) == 0,
              "the counts wrap at 2^32, a multiple of the ring's size");

std::uint32_t EditQueue::Post(Edit::Kind kind, std::uint32_t param, double value) {
  const Edit edit{kind, param, value, ++serial_};
  // Held edits go first, or the host would hear them out of order.
  if (!Pump() || !TryPush(edit)) Hold(edit);
  return edit.serial;
}

bool EditQueue::Pump() {
  std::size_t moved = 0;
  while (moved < held_.size() && TryPush(held_[moved])) ++moved;
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(moved));
  return held_.empty();
}

void EditQueue::Hold(const Edit& edit) {
  if (!held_.empty()) {
    Edit& last = held_.back();
    if (last.param == edit.param) {
      // A gesture's values reach the host as its last one, and a gesture
      // that follows one just ended continues it.
      if (edit.kind == Edit::Kind::kValue && last.kind == Edit::Kind::kValue) {
        last = edit;
        return;
      }
      if (edit.kind == Edit::Kind::kBegin && last.kind == Edit::Kind::kEnd) {
        held_.pop_back();
        return;
      }
    }
  }
  held_.push_back(edit);
}

bool EditQueue::TryPush(const Edit& edit) {
  const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
  if (tail - head_.load(std::memory_order_acquire) >= kSlots) return false;
  slots_[tail % kSlots] = edit;
  tail_.store(tail + 1, std::memory_order_release);
  return true;
}

const Edit* EditQueue::Front() const {
  const std::uint32_t head = head_.load(std::memory_order_relaxed);
  if (head == tail_.load(std::memory_order_acquire)) return nullptr;
  return &slots_[head % kSlots];
}

void EditQueue::Pop() {
  const std::uint32_t head = head_.load(std::memory_order_relaxed);
  if (head == tail_.load(std::memory_order_acquire)) return;
  taken_.store(slots_[head % kSlots].serial, std::memory_order_release);
  head_.store(head + 1, std::memory_order_release);
}

}  // namespace panoravell::clap
