// Compressing a file into a single-entry zip archive and expanding it back.
#include "common/compression.h"

#include "common/zip_reader.h"
#include "common/zip_results.h"
#include "common/zip_writer.h"

namespace {

constexpr int kCompressionLevel = 6;

}  // namespace

int CompressFile(std::string_view source, std::string_view archive) {
  auto slash = source.rfind('/');
  // The entry is named after the text past the last '/', so "out/data/report.txt" is stored as
  // "report.txt"; a source without a slash is used whole.
  std::string_view name = slash == std::string_view::npos ? source : source.substr(slash + 1);
  return ZipSingleFile(archive, source, name, kCompressionLevel);
}

int ExpandFile(std::string_view archive, int entry, std::string_view target) {
  // A negative entry is refused here, before the cast below would turn -1 into a huge unsigned
  // entry number.
  if (entry < 0 || archive.empty() || target.empty()) return kZipBadArguments;
  return ExpandEntry(archive, static_cast<std::uint64_t>(entry), target);
}
