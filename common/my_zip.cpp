// One zip or unzip operation and its three-way result.
#include "common/my_zip.h"

int CMyZip::Run(int direction, std::string_view archive, std::string_view directory,
                std::string_view specification, unsigned flags) {
  // Direction 0 unzips and any other value zips. Each callback table is filled once per object,
  // tracked by a bit in initialised_.
  if (direction != kZipDirectionUnzip) {
    if (!(initialised_ & kZipReady)) info_zip_.InitZip();
    initialised_ |= kZipReady;
    last_result_ = info_zip_.Zip(archive, directory, specification, flags);
  } else {
    if (!(initialised_ & kUnzipReady)) info_zip_.InitUnzip();
    initialised_ |= kUnzipReady;
    last_result_ = info_zip_.Unzip(archive, directory, specification, flags);
  }
  return ReduceZipResult(last_result_);
}

int ZipOrUnzip(ZipReportState& report, int direction, std::string_view archive, std::string_view directory,
               std::string_view specification, unsigned flags, std::int64_t* code) {
  std::int64_t before = GetTotals(report);
  CMyZip zip(report);
  int result = zip.Run(direction, archive, directory, specification, flags);
  // The entry count is the change in the shared report's totals, so 10 before and 13 after gives
  // 3; any non-zero detailed result replaces it.
  if (code != nullptr) *code = zip.GetLastResult() != kZipOk ? zip.GetLastResult() : GetTotals(report) - before;
  return result;
}
