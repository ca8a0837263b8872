#include "dsp/StereoState.h"

#include <cstring>

namespace panoravell {
namespace {

constexpr std::size_t kNameBytes = sizeof(StereoProgram::name);
constexpr std::size_t kHeaderBytes = 4 + 2 + 2;
constexpr std::size_t kProgramBytes = kNameBytes + 4 * kNumParams;
constexpr std::size_t kChecksumBytes = 4;
constexpr std::size_t kBankBytes =
    kHeaderBytes + 4 + 4 + kNumPrograms * kProgramBytes + kChecksumBytes;
constexpr std::size_t kProgramBlobBytes = kHeaderBytes + kProgramBytes + kChecksumBytes;

/// 32-bit FNV-1a: enough to tell a damaged blob from a sound one.
std::uint32_t Checksum(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t hash = 0x811C9DC5u;
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x01000193u;
  }
  return hash;
}

class Writer {
 public:
  void Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
  }
  void U16(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
      out_.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  void F32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
  }
  void Program(const StereoProgram& p) {
    char name[kNameBytes] = {};
    std::memcpy(name, p.name, strnlen(p.name, kProgramNameChars));
    Bytes(name, kNameBytes);
    for (float v : p.values) F32(v);
  }
  std::vector<std::uint8_t> Finish() {
    U32(Checksum(out_.data(), out_.size()));
    return std::move(out_);
  }

 private:
  std::vector<std::uint8_t> out_;
};

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  std::uint16_t U16() {
    const std::uint16_t v = static_cast<std::uint16_t>(p_[0] | (p_[1] << 8));
    p_ += 2;
    return v;
  }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p_[i]) << (8 * i);
    p_ += 4;
    return v;
  }
  float F32() {
    const std::uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  /// False for a name that does not end within its 24 characters.
  bool Program(StereoProgram& p) {
    if (std::memchr(p_, 0, kProgramNameChars + 1) == nullptr) return false;
    std::memcpy(p.name, p_, kNameBytes);
    p_ += kNameBytes;
    for (float& v : p.values) v = F32();
    return true;
  }
  bool AtEnd() const { return p_ == end_; }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

void Header(Writer& w, StateKind kind) {
  w.Bytes(kStateMagic, sizeof kStateMagic);
  w.U16(kStateVersion);
  w.U16(static_cast<std::uint16_t>(kind));
}

/// The blob's bytes once its size, header and checksum are right; null when not.
const std::uint8_t* Checked(const void* data, std::size_t size, std::size_t expected,
                            StateKind kind) {
  if (data == nullptr || size != expected) return nullptr;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (std::memcmp(bytes, kStateMagic, sizeof kStateMagic) != 0) return nullptr;
  Reader header(bytes + sizeof kStateMagic, kHeaderBytes - sizeof kStateMagic);
  if (header.U16() != kStateVersion) return nullptr;
  if (header.U16() != static_cast<std::uint16_t>(kind)) return nullptr;
  Reader tail(bytes + size - kChecksumBytes, kChecksumBytes);
  if (tail.U32() != Checksum(bytes, size - kChecksumBytes)) return nullptr;
  return bytes;
}

}  // namespace

BankState CaptureBank(const StereoProcessor& processor) {
  BankState bank;
  bank.current = processor.CurrentProgram();
  for (int i = 0; i < kNumPrograms; ++i) bank.programs[i] = processor.ReadProgram(i);
  return bank;
}

void RestoreBank(StereoProcessor& processor, const BankState& bank) {
  for (int i = 0; i < kNumPrograms; ++i) processor.StoreProgram(i, bank.programs[i]);
  processor.SelectProgram(bank.current);
}

std::vector<std::uint8_t> SaveBank(const BankState& bank) {
  Writer w;
  Header(w, StateKind::kBank);
  w.U32(static_cast<std::uint32_t>(bank.current));
  w.U32(kNumPrograms);
  for (const StereoProgram& p : bank.programs) w.Program(p);
  return w.Finish();
}

std::vector<std::uint8_t> SaveProgram(const StereoProgram& program) {
  Writer w;
  Header(w, StateKind::kProgram);
  w.Program(program);
  return w.Finish();
}

bool ReadBank(const void* data, std::size_t size, BankState& bank) {
  const std::uint8_t* bytes = Checked(data, size, kBankBytes, StateKind::kBank);
  if (bytes == nullptr) return false;
  Reader r(bytes + kHeaderBytes, size - kHeaderBytes - kChecksumBytes);
  BankState read;
  read.current = static_cast<std::int32_t>(r.U32());
  if (read.current < 0 || read.current >= kNumPrograms) return false;
  if (r.U32() != static_cast<std::uint32_t>(kNumPrograms)) return false;
  for (StereoProgram& p : read.programs) {
    if (!r.Program(p)) return false;
  }
  if (!r.AtEnd()) return false;
  bank = read;
  return true;
}

bool ReadProgram(const void* data, std::size_t size, StereoProgram& program) {
  const std::uint8_t* bytes = Checked(data, size, kProgramBlobBytes, StateKind::kProgram);
  if (bytes == nullptr) return false;
  Reader r(bytes + kHeaderBytes, size - kHeaderBytes - kChecksumBytes);
  StereoProgram read{};
  if (!r.Program(read) || !r.AtEnd()) return false;
  program = read;
  return true;
}

}  // namespace panoravell
