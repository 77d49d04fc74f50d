// The zip wrapper: one zip or unzip operation per call, reduced to three
// outcomes, with the detailed result kept for the caller's message.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/info_zip.h"
#include "common/zip_report.h"
#include "common/zip_results.h"

inline constexpr int kZipDirectionUnzip = 0;
inline constexpr int kZipDirectionZip = 1;  // any non-zero direction zips

class CMyZip {
 public:
  // Entry lines, counts and the replace answer go to report, which outlives
  // this object (the program's run state owns it).
  explicit CMyZip(ZipReportState& report) : info_zip_(report) {}

  // Zips into or unzips archive: directory and specification may be empty
  // (absent; the specification is then "*.*"); flags as in common/info_zip.h.
  // Returns kZipDone, kZipNothing or kZipFailed (common/zip_results.h).
  int Run(int direction, std::string_view archive, std::string_view directory, std::string_view specification,
          unsigned flags);

  // The detailed result of the last Run.
  int GetLastResult() const { return last_result_; }

 private:
  static constexpr unsigned kZipReady = 0x01;
  static constexpr unsigned kUnzipReady = 0x02;

  unsigned initialised_ = 0;
  int last_result_ = kZipOk;
  CInfoZip info_zip_;
};

// Run on a CMyZip of its own. code, when given, receives the detailed result
// when it is not 0, else the number of entries this call processed.
int ZipOrUnzip(ZipReportState& report, int direction, std::string_view archive, std::string_view directory,
               std::string_view specification, unsigned flags, std::int64_t* code = nullptr);
