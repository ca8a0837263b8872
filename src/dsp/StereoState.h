// The processor's state as bytes, for hosts to keep in their sessions and
// presets: the whole bank (the current program's index and all twenty
// programs' names and values) or one program. Little-endian whatever the
// machine, versioned, and checked on the way back in: a short, foreign or
// damaged blob is refused and changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/StereoProcessor.h"

namespace panoravell {

/// Leading bytes of every blob.
constexpr char kStateMagic[4] = {'P', 'N', 'R', 'V'};
/// The layout written here; blobs of any other version are refused.
constexpr std::uint16_t kStateVersion = 1;

enum class StateKind : std::uint16_t { kBank = 1, kProgram = 2 };

/// The bank: every slot's name and values, and which one is current.
struct BankState {
  std::int32_t current = 0;
  StereoProgram programs[kNumPrograms] = {};
};

/// Reads the processor's bank or its current program; any thread.
BankState CaptureBank(const StereoProcessor& processor);
/// Puts a bank into the processor: every slot, and its current program made
/// current. Applying that program's values is the caller's. Any thread.
void RestoreBank(StereoProcessor& processor, const BankState& bank);
std::vector<std::uint8_t> SaveBank(const BankState& bank);
std::vector<std::uint8_t> SaveProgram(const StereoProgram& program);

/// False, leaving the output untouched, for anything but a blob of exactly
/// the kind asked for, written by this version.
bool ReadBank(const void* data, std::size_t size, BankState& bank);
bool ReadProgram(const void* data, std::size_t size, StereoProgram& program);

}  // namespace panoravell
