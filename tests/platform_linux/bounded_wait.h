// Waiting on an X server in tests: every wait is bounded, so a lost event
// fails the test instead of hanging the run.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace panoravell::testing {

/// Runs step until done() holds, for two seconds at most.
inline bool Within2s(const std::function<void()>& step, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < end) {
    step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace panoravell::testing
