// Results of the zip wrapper: the three-way result of an operation and the
// detailed result behind it (what GetLastResult reports).
#pragma once

// Three-way result of a zip or unzip operation.
inline constexpr int kZipDone = 0;
inline constexpr int kZipNothing = 1;  // nothing to do, or nothing found
inline constexpr int kZipFailed = 2;

// Detailed results. The positive ones below 100 are the "nothing" outcomes.
inline constexpr int kZipOk = 0;
inline constexpr int kZipNothingFound = 11;  // unzip: no entry selected
inline constexpr int kZipNothingToDo = 12;   // zip: no file selected, none newer, no entry to delete

// The wrapper's own refusals.
inline constexpr int kZipBadArguments = -2;         // archive path or file specification unusable
inline constexpr int kUnzipArchiveNotOpened = -21;  // missing, unreadable, or a directory
inline constexpr int kUnzipNotZipArchive = -11;     // no local header at the start
inline constexpr int kUnzipArchiveTooShort = -12;   // fewer than 112 bytes

// A failure of the archive code is 100 plus its error number; those that
// callers meet most often are named here.
inline constexpr int kZipLibraryFailure = 100;
inline constexpr int kZipFailedRename = 102;         // temporary file not renamed to its final name
inline constexpr int kZipFailedRead = 105;           // a source file could not be read
inline constexpr int kZipFailedWrite = 106;          // an output file could not be written (disk full)
inline constexpr int kZipFailedCrc = 107;            // entry data do not match their CRC
inline constexpr int kZipFailedExists = 110;         // a directory stands where a file must go
inline constexpr int kZipFailedOpen = 111;           // a file or the target directory could not be opened
inline constexpr int kZipFailedNotZip = 119;         // no central directory (truncated, or not a zip archive)
inline constexpr int kZipFailedInconsistent = 121;   // the archive's structure does not hold together
inline constexpr int kZipFailedUnsupported = 116;    // compression method not supported
inline constexpr int kZipFailedEncrypted = 124;      // encrypted entry (no password is ever given)

// Reduces a detailed result to the three-way result.
constexpr int ReduceZipResult(int detailed) {
  if (detailed == kZipOk) return kZipDone;
  if (detailed == kZipNothingFound || detailed == kZipNothingToDo) return kZipNothing;
  return kZipFailed;
}
