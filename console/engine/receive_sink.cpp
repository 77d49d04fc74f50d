// Receiving the chunks of a file, and what follows the last one: expansion,
// the SHA-1 check, the join of the volumes.
#include "console/engine/receive_sink.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "common/compression.h"
#include "common/hex.h"
#include "common/cp1252_literal.h"
#include "common/my_zip.h"
#include "common/sha1.h"
#include "common/sha1_file.h"
#include "common/text_field.h"
#include "console/engine/volume_preparation.h"
#include "console/report_message.h"
#include "console/run_state.h"
#include "platform/no_follow_file.h"
#include "protocol/session_status.h"

namespace {

namespace fs = std::filesystem;

// Each read of the join takes at most this many bytes, or fewer when the work buffer is smaller.
inline constexpr std::size_t kJoinReadSize = 1048576;


// Hexadecimal digests are compared without regard to case, so "ab12" matches "AB12"; different
// lengths never match.
bool SameDigest(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A file that travels as it is arrives under this name beside its target and
// takes the target's name once whole: a receipt cut short never leaves part
// of a file, nor a truncated older copy, under the target's name.
std::string ArrivingPath(const std::string& target) { return target + ".TMP"; }

}  // namespace

// Mode 1 makes Open send the chunks to volume file 1, and Finish then expands them into target.
// Since volumes are known, the answer cannot change the count of 1.
ReceiptPlan ZippedListPlan(int operation, const std::string& target, const std::string& volume_file) {
  ReceiptPlan plan;
  plan.operation = operation;
  plan.compression_mode = 1;
  plan.volumes_known = true;
  plan.target = target;
  plan.volume_file = volume_file;
  return plan;
}

std::string PlainReceivedName(std::string_view name) {
  // Trailing blanks and NULs are dropped before the last separator is found. "dir/sub\report.txt
  // " gives "report.txt", while "a/" leaves nothing and yields an empty name.
  std::size_t end = name.find_last_not_of(std::string_view(" \0", 2));
  name = end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1);
  std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
  return std::string(name);
}

int JoinVolumes(RunState& state, const std::string& first_volume, int count, const std::string& target,
                std::string_view digest, bool server_named) {
  // Only a server-named target is opened without following links.
  File out{server_named ? OpenNoFollow(target, "wb") : std::fopen(target.c_str(), "wb")};
  if (!out) {
    ReportFormatted(state, kReportLog, "Erro %d ao abrir %s.", errno, target.c_str());
    return kJoinFailed;
  }
  std::span<unsigned char> buffer = std::span(state.work_buffer).first(std::min(kJoinReadSize, state.work_buffer.size()));
  Sha1Context sha;
  Sha1Init(sha);
  std::int64_t done = 0;
  // Volumes are read in order 1 to count, and the first that cannot be opened fails the join.
  for (int volume = 1; volume <= count; ++volume) {
    const std::string path = VolumeFilePath(first_volume, volume);
    File in{OpenNoFollow(path, "rb")};
    if (!in) {
      ReportFormatted(state, kReportLog, "Erro %d ao abrir \"%s\".", errno, path.c_str());
      return kJoinFailed;
    }
    for (;;) {
      std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
      // A read of zero bytes with a stream error fails the join; zero without an error is the end
      // of that volume.
      if (got == 0 && std::ferror(in.get())) {
        ReportFormatted(state, kReportLog, "Erro %d ao ler \"%s\".", errno, path.c_str());
        return kJoinFailed;
      }
      if (got == 0) break;
      std::size_t put = std::fwrite(buffer.data(), 1, got, out.get());
      if (put != got) {
        // A short write without a stream error reports the byte counts instead of errno.
        if (std::ferror(out.get()))
          ReportFormatted(state, kReportLog, "Erro %d ao gravar \"%s\".", errno, target.c_str());
        else
          ReportFormatted(state, kReportLog, "Divergência %d/%d ao gravar \"%s\"."_cp.data(), static_cast<int>(put),
               static_cast<int>(got), target.c_str());
        return kJoinFailed;
      }
      // Only bytes actually written are hashed, so the digest covers exactly the joined file.
      Sha1Update(sha, buffer.first(got));
      done += static_cast<std::int64_t>(got);
      // Interactive runs report progress; at volume 2 after 5000 bytes the text is
      // "0002/000000005000". A negative return from the report aborts the join.
      if ((state.run_flags & kRunInteractive) &&
          ReportFormatted(state, kReportProgress, "%04d/%012" PRId64, volume, done) < 0)
        return kJoinFailed;
    }
  }
  // Closing explicitly catches a failed flush of buffered data, which the deleter would silently
  // ignore.
  if (std::fclose(out.release()) != 0) {
    ReportFormatted(state, kReportLog, "Erro %d ao gravar \"%s\".", errno, target.c_str());
    return kJoinFailed;
  }
  std::array<std::uint8_t, kSha1DigestBytes> sum{};
  Sha1Final(sha, sum);
  std::array<char, 2 * kSha1DigestBytes> text{};
  HexEncode(text, sum);
  return SameDigest(std::string_view(text.data(), text.size()), digest) ? kJoinDone : kJoinDigestDiffers;
}

std::string_view FileReceipt::AnswerDigest() const {
  // The digest is the first kSha1TextDigits bytes of the answer data, or fewer when the answer is
  // shorter.
  std::size_t length = std::min(run_.answer_length, kSha1TextDigits);
  return std::string_view(reinterpret_cast<const char*>(run_.answer_data.data()), length);
}

bool FileReceipt::ServerNamed() const {
  // Operation 39 unzips into the directory itself, so only the other operations put a file named
  // by the server into a directory.
  return plan_.into_directory && plan_.operation != kOperationReceiveIntoDirectory;
}

std::int32_t FileReceipt::Open(const ControlRecord& answer, std::int32_t& detail) {
  // The server may send uncompressed what it was allowed to compress.
  if (plan_.compression_mode == 2 && answer[kRecCompression.offset] == '1') plan_.compression_mode = 0;
  // The volume pair is taken from the answer only in mode 0 and only while unknown. An
  // inconsistent pair, such as volume 3 of 2, is ignored.
  if (plan_.compression_mode == 0 && !plan_.volumes_known) {
    std::int64_t volume = DigitsOf(answer, kRecVolume);
    std::int64_t count = DigitsOf(answer, kRecVolumeCount);
    if (volume >= 1 && count >= volume) {
      plan_.volume = static_cast<int>(volume);
      plan_.volume_count = static_cast<int>(count);
    }
  }
  // A negative total size is kept as 0.
  plan_.total_size = std::max<std::int64_t>(0, DigitsOf(answer, kRecTotalSize));
  size_ = DigitsOf(answer, kRecDataSize);
  // A zero size still expects one 8-byte block; otherwise the enciphered length is the padded
  // size.
  expected_ = size_ == 0 ? 8 : PaddedLength(size_);
  if (size_ < 0 || expected_ < 1) {
    detail = EPROTO;
    return kStatusLocalWrite;
  }
  received_ = 0;
  written_ = 0;

  target_file_ = plan_.target;
  if (ServerNamed()) {
    // The server's file name follows the digest in the answer data.
    std::size_t offered = run_.answer_length > kSha1TextDigits ? run_.answer_length - kSha1TextDigits : 0;
    std::string name = PlainReceivedName(
        std::string_view(reinterpret_cast<const char*>(run_.answer_data.data()) + kSha1TextDigits, offered));
    if (name.empty()) {
      detail = EINVAL;
      return kStatusTransferFile;
    }
    target_file_ = (fs::path(plan_.target) / name).string();
  }
  // Several volumes each go to their own volume file for the join; one
  // compressed or zipped volume to the volume file for the expansion.
  if (plan_.volume_count > 1)
    chunk_file_ = VolumeFilePath(plan_.volume_file, plan_.volume);
  else if (plan_.compression_mode > 0 || plan_.operation == kOperationReceiveIntoDirectory)
    chunk_file_ = VolumeFilePath(plan_.volume_file, 1);
  else
    chunk_file_ = ArrivingPath(target_file_);
  // The volume files are made afresh in the temporary directory; a name the
  // server gave is never a link to somewhere else.
  if (chunk_file_ != ArrivingPath(target_file_))
    file_.reset(CreateFreshFile(chunk_file_));
  else
    file_.reset(OpenNoFollow(chunk_file_, "wb"));
  if (!file_) {
    detail = errno;
    return kStatusTransferFile;
  }
  if (plan_.volume_count > 1)
    ReportFormatted(state_, kReportInformative, "Iniciando a recepção do volume %d/%d do Arquivo."_cp.data(), plan_.volume,
         plan_.volume_count);
  else
    ReportMessage(state_, kReportInformative, "Iniciando a recepção do Arquivo."_cp);
  // This must run before Take. The context is keyed with the session key, and the key's first 8
  // bytes are passed as well.
  TdesSetup(context_, kTdesDecipher, state_.logon.session_key, std::span(state_.logon.session_key).first<8>());
  return 0;
}

ReceiveSink::Outcome FileReceipt::Take(std::span<unsigned char> payload) {
  const auto length = static_cast<std::int64_t>(payload.size());
  // A chunk that would go past the expected enciphered length is rejected with EFBIG.
  if (!file_ || length > expected_ - received_) return {kStatusLocalWrite, EFBIG, false};
  received_ += length;
  const bool last = received_ == expected_;
  // The stream deciphers whole blocks; only the last chunk may end it.
  if (!last && length % 8 != 0) return {kStatusLocalWrite, EPROTO, false};
  // The chunk is deciphered in place, and the last flag lets TdesRun end the stream.
  std::size_t plain = TdesRun(context_, payload, payload, payload.size(), last);
  // The padding is dropped: with size 13 and 8 bytes already written, a last chunk of 8 plain
  // bytes writes only 5.
  if (last) plain = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(plain), size_ - written_));
  if (plain > 0 && std::fwrite(payload.data(), 1, plain, file_.get()) != plain) {
    // A failed write that leaves errno at 0 is reported as ENOSPC.
    std::int32_t error = errno != 0 ? errno : ENOSPC;
    file_.reset();
    return {kStatusLocalWrite, error, false};
  }
  written_ += static_cast<std::int64_t>(plain);
  if (!last) return {};
  // The file is closed before Finish so the data are on disk before any rename, expansion or hash.
  if (std::fclose(file_.release()) != 0) return {kStatusLocalWrite, errno, false};
  return Finish();
}

ReceiveSink::Outcome FileReceipt::Finish() {
  Outcome outcome{0, 0, true};
  std::error_code error;
  const bool arrived = chunk_file_ == ArrivingPath(target_file_);
  const bool temporary = plan_.volume_count == 1 && !arrived;
  // The ".TMP" file takes the target's name only after every chunk has arrived.
  if (arrived && std::rename(chunk_file_.c_str(), target_file_.c_str()) != 0) return {kStatusLocalWrite, errno, true};
  if (plan_.operation == kOperationReceiveIntoDirectory) {
    // Operation 39 unzips the received volume into the target directory.
    if (ZipOrUnzip(state_.zip, kZipDirectionUnzip, chunk_file_, target_file_, "", 0) != kZipDone)
      outcome = {kStatusInterrupted, kDetailExpansionFailed, true};
  } else if (temporary && ExpandFile(chunk_file_, 0, target_file_) != 0) {
    outcome = {kStatusInterrupted, kDetailExpansionFailed, true};
  }
  // The SHA-1 check covers only single-volume 35 and 45 receipts; 36, 39 and 47 are not checked
  // here.
  if (outcome.status == 0 && plan_.volume_count == 1 &&
      (plan_.operation == kOperationReceive || plan_.operation == kOperationReceiveEvent)) {
    std::array<char, kSha1TextDigits> text{};
    auto buffer = std::span(state_.work_buffer);
    if (Sha1FileText(target_file_, buffer, text) != kSha1FileDone ||
        !SameDigest(std::string_view(text.data(), text.size()), AnswerDigest()))
      outcome = {kStatusInterrupted, kDetailDigestDiffers, true};
  } else if (outcome.status == 0 && plan_.volume_count > 1 && plan_.volume == plan_.volume_count) {
    int joined =
        JoinVolumes(state_, plan_.volume_file, plan_.volume_count, target_file_, AnswerDigest(), ServerNamed());
    // The detail is 34000 plus the join code, for example 34002 for a digest that differs.
    if (joined != kJoinDone) outcome = {kStatusInterrupted, kDetailJoinBase + joined, true};
    if (joined == kJoinDone)
      for (int volume = 1; volume <= plan_.volume_count; ++volume)
        fs::remove(VolumeFilePath(plan_.volume_file, volume), error);
  }
  // A single volume's temporary file is removed whatever the outcome.
  if (temporary) fs::remove(chunk_file_, error);
  return outcome;
}
