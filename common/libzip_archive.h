// Ownership of libzip archives and entries, and libzip errors as the
// wrapper's detailed results. Included by the archive code only.
#pragma once

#include <zip.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/zip_results.h"

static_assert(kZipFailedRename == kZipLibraryFailure + ZIP_ER_RENAME);
static_assert(kZipFailedRead == kZipLibraryFailure + ZIP_ER_READ);
static_assert(kZipFailedWrite == kZipLibraryFailure + ZIP_ER_WRITE);
static_assert(kZipFailedCrc == kZipLibraryFailure + ZIP_ER_CRC);
static_assert(kZipFailedExists == kZipLibraryFailure + ZIP_ER_EXISTS);
static_assert(kZipFailedOpen == kZipLibraryFailure + ZIP_ER_OPEN);
static_assert(kZipFailedUnsupported == kZipLibraryFailure + ZIP_ER_COMPNOTSUPP);
static_assert(kZipFailedNotZip == kZipLibraryFailure + ZIP_ER_NOZIP);
static_assert(kZipFailedInconsistent == kZipLibraryFailure + ZIP_ER_INCONS);
static_assert(kZipFailedEncrypted == kZipLibraryFailure + ZIP_ER_ENCRNOTSUPP);

// An open archive that is discarded (left unchanged) unless it was closed.
struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchivePtr = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipEntryPtr = std::unique_ptr<zip_file_t, ZipFileClose>;

inline int LibzipFailure(int libzip_code) { return kZipLibraryFailure + libzip_code; }
inline int LibzipFailure(const zip_error_t* error) { return LibzipFailure(zip_error_code_zip(error)); }

// libzip's text for one of its error codes.
inline std::string LibzipErrorText(int libzip_code) {
  zip_error_t error;
  zip_error_init_with_code(&error, libzip_code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// "<what>: <path>: <reason>\n", a message of the archive code.
inline std::string ZipMessage(std::string_view what, std::string_view path, std::string_view reason) {
  std::string text(what);
  text.append(": ").append(path).append(": ").append(reason).push_back('\n');
  return text;
}
