// The CLAP edition's parameters: the six of the processor in the units users
// see, and a seventh that chooses among the factory programs. Hosts hold
// plain values; the processor gets the normalised values the VST 2.x edition
// uses, so that one setting sounds the same in both, and the texts are the
// ones the VST 2.x edition shows.
#pragma once

#include <clap/ext/params.h>

#include <cstddef>
#include <cstdint>

#include "dsp/StereoProcessor.h"

namespace panoravell::clap {

/// Ids 0 to 5 are the processor's parameter indices, for good: hosts keep
/// them in sessions and automation.
inline constexpr clap_id kProgramParamId = kNumParams;
inline constexpr std::uint32_t kParamCount = kNumParams + 1;
/// The programs the Program parameter chooses among.
inline constexpr int kChoosablePrograms = kFactoryProgramCount;

/// False for an index past the last parameter. The index is the id.
bool DescribeParam(std::uint32_t index, clap_param_info_t& info);

/// The normalised value for a host's plain value: out-of-range values and NaN
/// land in the range, stepped values are cut to whole steps as CLAP has it.
/// For the continuous parameters the way there and back is exact for every
/// normalised value in 0..1.
float NormalisedFromPlain(int index, double plain);
double PlainFromNormalised(int index, float normalised);

/// The program slot a plain Program value chooses.
int ProgramFromPlain(double plain);

/// The VST 2.x edition's display text for a plain value of one of the six.
void PlainText(int index, double plain, char* text, std::size_t capacity);
/// Reads typed text: what PlainText writes ("0.615499" for Width, "9" stages,
/// "150%", "On") and the user's unit with its suffix ("61.5 %", "9 stages",
/// "512 smp"). False, leaving plain as it was, for anything else or a value
/// out of range.
bool PlainFromText(int index, const char* text, double& plain);

/// A program by its number or its name among the choosable slots.
bool ProgramFromText(const StereoProcessor& processor, const char* text, double& plain);

}  // namespace panoravell::clap
