// The build banners the exception report lists: each contributing module
// links one record into a process-wide list from its static constructor. The
// list lives down here so that every layer, this one included, can add to it.
#pragma once

namespace panoravell {

/// The modules that name their build in the report, in the order they link
/// themselves in; each goes ahead of those before it, so the report lists
/// the last one first.
enum class BuildModule {
  Stereo = 1,
  StereoEditor,
  StereoMain,
  Assert,
  RecursiveFilter,
  FlipEditor,
  DerivedControls,
  PersistantStorage,
};

/// One module's build banner, linked into the process-wide list by its static
/// constructor. The list is ordered by module rather than by the order the
/// linker happens to run static constructors in.
class BuildRecord {
 public:
  BuildRecord(BuildModule module, const char* text) noexcept : module_(module), text_(text) {
    BuildRecord** link = &head_;
    while (*link != nullptr && (*link)->module_ > module_) link = &(*link)->next_;
    next_ = *link;
    *link = this;
  }
  BuildRecord(const BuildRecord&) = delete;
  BuildRecord& operator=(const BuildRecord&) = delete;

  static const BuildRecord* Head() noexcept { return head_; }
  const BuildRecord* Next() const noexcept { return next_; }
  const char* Text() const noexcept { return text_; }

 private:
  // Constant-initialised, so it is valid before any record's constructor runs.
  static inline constinit BuildRecord* head_ = nullptr;
  BuildModule module_;
  const char* text_;
  BuildRecord* next_ = nullptr;
};

}  // namespace panoravell

/// One line in each contributing module's .cpp: its file name, compile time
/// and date, and the source's modification stamp.
#define PANORAVELL_BUILD_RECORD(module)                                                          \
  namespace {                                                                                    \
  const ::panoravell::BuildRecord gBuildRecord(::panoravell::BuildModule::module,                \
                                               #module ".cpp:\t\tcompiled" __TIME__ " " __DATE__ \
                                                       ",\tlast modified " __TIMESTAMP__);       \
  }                                                                                              \
  static_assert(true)
