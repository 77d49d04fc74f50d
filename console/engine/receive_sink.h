// A file, list or detail received in chunks of one session: deciphered in
// place as each chunk arrives and written at once, into the target or into
// the temporary volume file; when the last chunk has come, the received data
// are expanded, checked against the server's SHA-1, or joined with the
// earlier volumes.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "common/tdes.h"
#include "console/engine/session.h"

// Operations of a receipt.
inline constexpr int kOperationReceive = 35;
inline constexpr int kOperationReceiveInternal = 36;
inline constexpr int kOperationReceiveIntoDirectory = 39;
inline constexpr int kOperationReceiveEvent = 45;
inline constexpr int kOperationReceiveAdministration = 47;

// Join failures; the session ends with detail 34000 plus one of them.
inline constexpr int kJoinDone = 0;
inline constexpr int kJoinDigestDiffers = 2;
inline constexpr int kJoinFailed = 3;

inline constexpr std::int32_t kDetailExpansionFailed = 34001;
inline constexpr std::int32_t kDetailDigestDiffers = 34002;
inline constexpr std::int32_t kDetailJoinBase = 34000;

// What the routine settled before the sessions.
struct ReceiptPlan {
  int operation = kOperationReceive;
  int compression_mode = 0;  // 0 chunks into the target; above 0 into the volume file, then expanded
  bool volumes_known = false;  // volume and count are settled: resumed, or after the first volume
  std::string target;        // the file, or the directory with into_directory
  bool into_directory = false;
  std::string volume_file;   // the first volume's temporary file; volume n rewrites its digits
  int volume = 1;
  int volume_count = 1;
  std::int64_t total_size = 0;  // the whole file's size, from the first answer
};

// The plan of a list or a detail: a zip of one volume, its count known from
// the start, expanded into target.
ReceiptPlan ZippedListPlan(int operation, const std::string& target, const std::string& volume_file);

// The server's name for a received file reduced to a plain file name: what
// follows the last "/" or "\", trailing blanks dropped. Empty when nothing
// usable remains ("", ".", "..", or a control character anywhere).
std::string PlainReceivedName(std::string_view name);

// Joins volume files 1 to count of first_volume into target, comparing the
// SHA-1 of the whole with digest (40 hexadecimal characters). A target whose
// name the server gave is never written through a symbolic link. kJoinDone,
// kJoinDigestDiffers, or kJoinFailed with the reason shown and logged.
int JoinVolumes(RunState& state, const std::string& first_volume, int count, const std::string& target,
                std::string_view digest, bool server_named);

class FileReceipt : public ReceiveSink {
 public:
  FileReceipt(RunState& state, const RoutineRun& run, ReceiptPlan& plan) : state_(state), run_(run), plan_(plan) {}
  std::int32_t Open(const ControlRecord& answer, std::int32_t& detail) override;
  Outcome Take(std::span<unsigned char> payload) override;
  // Where this volume's chunks went; the received file's path.
  const std::string& ChunkFile() const { return chunk_file_; }
  const std::string& TargetFile() const { return target_file_; }

 private:
  Outcome Finish();
  std::string_view AnswerDigest() const;
  // The target is the directory's file of the name the server sent.
  bool ServerNamed() const;

  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  RunState& state_;
  const RoutineRun& run_;
  ReceiptPlan& plan_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::string chunk_file_;
  std::string target_file_;
  TdesContext context_{};
  std::int64_t size_ = 0;      // this volume's plain size
  std::int64_t expected_ = 0;  // the enciphered bytes that arrive
  std::int64_t received_ = 0;
  std::int64_t written_ = 0;
};
