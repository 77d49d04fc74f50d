// The files sent to the server: where they are kept while their volumes
// arrive and once complete (the protocol number names them in the files
// directory), and the work on the whole file at its end: a compressed file
// expanded from its single zip entry, the SHA-1 taken, nothing ever larger
// than the size its sender declared.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// An open file descriptor, closed with the object.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// "NNNNNNNN", the complete file; ".part" while it is being received or
// expanded; ".zip.part" for the compressed content of a single volume.
std::string ReceivedFilePath(const std::string& files_dir, std::int64_t protocol);
std::string PartialFilePath(const std::string& files_dir, std::int64_t protocol);
std::string CompressedPartPath(const std::string& files_dir, std::int64_t protocol);

// Opens (creating it, mode 0600) a file for reading and writing.
FileDescriptor OpenForWriting(const std::string& path);

// The outcome of work on a file: 0 and the digest, or a server status
// (87 content refused, 5000, 5001 no space) with its reason.
struct FileOutcome {
  std::int32_t status = 0;
  std::string text;
  std::string sha1;  // upper-case hexadecimal
};

// Writes bytes at offset, all of them.
FileOutcome WriteAt(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset);

// Expands the single entry of archive into target from its start; the entry
// must expand to exactly size bytes. buffer is the work area (kept for reuse).
FileOutcome ExpandSingleEntry(const std::string& archive, int target, std::int64_t size,
                              std::vector<std::uint8_t>& buffer);

// SHA-1 of the first size bytes of fd.
FileOutcome HashFile(int fd, std::int64_t size, std::vector<std::uint8_t>& buffer);

// Makes the partial file the complete file: synced, then renamed.
FileOutcome KeepFile(int fd, const std::string& partial, const std::string& complete);
