#include "core/Assert.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/Product.h"
#include "support/PersistantStorage.h"

PANORAVELL_BUILD_RECORD(Assert);

namespace panoravell {
namespace {

constexpr std::size_t kPathBytes = 1024;
constexpr char kReportName[] = "Vorel exception.txt";
constexpr char kDumpName[] = "Vorel.dmp";

std::atomic<ReportSink> gReportSink{nullptr};

/// Cleared by the first report and never set again while the library is loaded.
std::atomic<bool> gReportArmed{true};

/// The report is built here rather than on the stack of whichever thread
/// failed; only the thread that disarmed the report ever touches it.
char gReport[16384];

/// Appends to a fixed buffer, keeping room for the closing zero byte.
class Appender {
 public:
  Appender(char* out, std::size_t capacity) : out_(out), capacity_(capacity) {}

  void Text(const char* text) {
    for (; text != nullptr && *text != 0 && length_ + 1 < capacity_; ++text) {
      out_[length_++] = *text;
    }
  }
  std::size_t Finish() {
    if (capacity_ == 0) return 0;
    out_[length_] = 0;
    return length_ + 1;
  }

 private:
  char* out_;
  std::size_t capacity_;
  std::size_t length_ = 0;
};

/// Concatenates directory and name into path; false when it does not fit.
bool JoinPath(char (&path)[kPathBytes], const char* directory, const char* name) {
  const int length = std::snprintf(path, sizeof path, "%s%s", directory, name);
  return length > 0 && static_cast<std::size_t>(length) < sizeof path;
}

}  // namespace

namespace detail {
std::atomic<FaultHook> gFaultHook{nullptr};
}  // namespace detail

void SetFaultHook(FaultHook hook) noexcept {
  detail::gFaultHook.store(hook, std::memory_order_relaxed);
}

void SetReportSink(ReportSink sink) noexcept { gReportSink.store(sink, std::memory_order_relaxed); }

std::size_t FormatExceptionReport(char* out, std::size_t capacity, const char* context,
                                  const platform::LocalTime& time) noexcept {
  Appender report(out, capacity);
  report.Text("Vorel Audio Exception Information\r\n");
  char line[256];
  std::snprintf(line, sizeof line, "%s %i/%i/%i %i:%i:%i\r\n", ProductName(), time.day, time.month,
                time.year, time.hour, time.minute, time.second);
  report.Text(line);
  report.Text("\r\nBuild:\r\n");
  for (const BuildRecord* record = BuildRecord::Head(); record != nullptr;
       record = record->Next()) {
    report.Text("\t");
    report.Text(record->Text());
    report.Text("\r\n");
  }
  report.Text("\r\nException context '");
  report.Text(context);
  report.Text("'.\r\n");
  return report.Finish();
}

void ReportException(const char* context) noexcept {
  if (const ReportSink sink = gReportSink.load(std::memory_order_relaxed)) sink(context);
  // Test and clear in one step: of two failures at once only one reports, and
  // a failure while reporting never starts a second attempt.
  if (!gReportArmed.exchange(false)) return;

  char directory[kPathBytes] = {};
  if (platform::TempDirectory(directory, sizeof directory) == 0) {
    std::strcpy(directory, "C:/");
  }
  WriteSettingString(CompanyKey, "Exception Dump Dir", directory);

  char path[kPathBytes];
  if (!JoinPath(path, directory, kReportName)) return;
  const std::size_t length =
      FormatExceptionReport(gReport, sizeof gReport, context, platform::CurrentLocalTime());
  platform::WriteReportFile(path, gReport, length);
}

void RemoveDumpFile() noexcept {
  char directory[kPathBytes] = {};
  char path[kPathBytes];
  if (platform::DumpDirectory(directory, sizeof directory) == 0) return;
  if (JoinPath(path, directory, kDumpName)) platform::DeleteFileQuietly(path);
}

}  // namespace panoravell
