// The transfer files of a send, volume by volume.
#include "console/engine/transfer_preparation.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/compression.h"
#include "common/cp1252_literal.h"
#include "console/engine/session.h"
#include "console/engine/volume_preparation.h"
#include "console/exit_codes.h"
#include "console/report_message.h"
#include "console/run_state.h"
#include "protocol/transfer_file.h"

namespace {

namespace fs = std::filesystem;

// Tells PrepareVolume what its source is. That decides which name the unreadable-source message
// shows and whether the source is deleted once it has been enciphered. Only kCompressed is deleted
// here; PrepareVolumes removes the slice.
enum class SourceKind { kInput, kSlice, kCompressed };

// Sets the message for a source that could not be read and always returns kExitFailure. The slice
// and the compressed file are named by a fixed word instead of their path. Only the input is named
// by its own path.
int SourceUnreadable(RunState& state, SourceKind kind, const std::string& source) {
  const char* name = kind == SourceKind::kSlice ? "temporário"_cp.data()
                     : kind == SourceKind::kCompressed ? "compactado"
                                                       : source.c_str();
  FormatMessageText(state, "Impossível ler o arquivo %s."_cp.data(), name);
  return kExitFailure;
}

// The transfer file of volume k from its source (the input, or the slice).
int PrepareVolume(RunState& state, RoutineRun& run, const SendPlan& plan, int volume, std::string source,
                  SourceKind kind, std::int64_t size, std::span<const unsigned char> header) {
  // The error_code overloads keep filesystem failures from throwing. A failed exists() check
  // counts as a missing file and gives the "not found" message.
  std::error_code error;
  if (!fs::exists(source, error)) {
    FormatMessageText(state, "Arquivo %s não encontrado."_cp.data(), source.c_str());
    return kExitFailure;
  }
  // WriteTransferFile gets a pointer to run.record, so the volume number and count must be written
  // before it runs. Each transfer file then carries its own number, such as 2 of 3.
  PutDigits(run.record, kRecVolume, volume);
  PutDigits(run.record, kRecVolumeCount, plan.volume_count);
  // For example, volume 3 with a first volume path ending "AERV0001.TMC" gives "AERV0003.TMC" in
  // the same directory.
  const std::string path = VolumeFilePath(state.files.volume, volume);

  const std::string& compressed = state.files.compressed;
  // Compresses only when the mode is kCompressAlways. If compression fails, the partial compressed
  // file is removed and the volume fails before anything is enciphered.
  if (plan.compression_mode == kCompressAlways) {
    ReportFormatted(state, kReportInformative, "Compactando o arquivo %s.", source.c_str());
    if (int code = CompressFile(source, compressed); code != 0) {
      fs::remove(compressed, error);
      FormatMessageText(state, "Erro %d na compactação do arquivo."_cp.data(), code);
      return kExitFailure;
    }
    auto compressed_size = static_cast<std::int64_t>(fs::file_size(compressed, error));
    ReportFormatted(state, kReportInformative, "Compressão de %lld bytes em %lld."_cp.data(), static_cast<long long>(size),
         static_cast<long long>(compressed_size));
    // From here, source, kind and size all describe the compressed file. An unreadable-source
    // message then says "compactado", and the file is deleted after enciphering.
    source = compressed;
    kind = SourceKind::kCompressed;
    size = compressed_size;
  }

  ReportFormatted(state, kReportInformative, "Criptografando o arquivo %s.", path.c_str());
  TransferFileRequest request;
  request.path = path;
  request.source = source;
  request.source_size = size;
  request.record = &run.record;
  request.header_data = header;
  request.key = &state.logon.session_key;
  request.modulus = state.settings.public_modulus;
  request.buffer = state.work_buffer;
  TransferFileOutcome outcome = WriteTransferFile(request);
  // The compressed file is removed whatever the outcome, before the result is examined, so a
  // failed send does not leave it behind.
  if (kind == SourceKind::kCompressed) fs::remove(compressed, error);
  switch (outcome.result) {
    case kTransferWritten:
      return kSendPrepared;
    case kTransferSourceMissing:
    case kTransferSourceUnreadable:
      // A missing source and an unreadable source give the same message, which names the source by
      // its kind.
      return SourceUnreadable(state, kind, source);
    case kTransferSourceChanged:
      // This message names the user's input even when the file actually read was a slice or a
      // compressed copy.
      FormatMessageText(state, "Arquivo %s alterado durante a preparação do envio."_cp.data(), plan.input.c_str());
      return kExitFailure;
    case kTransferSealFailed:
      FormatMessageText(state, "Erro %d na criptografia do arquivo."_cp.data(), outcome.error);
      return kExitFailure;
    // Any other outcome counts as a failure to write the volume's transfer file.
    default:
      FormatMessageText(state, "Impossível gravar o arquivo %s."_cp.data(), path.c_str());
      return kExitFailure;
  }
}

// Several volumes: each copied into the slice beside the input, then
// enciphered into its transfer file.
int PrepareVolumes(RunState& state, RoutineRun& run, const SendPlan& plan, std::span<const unsigned char> header) {
  // One slice path serves every volume; each CopyVolumeSlice call rewrites it with that volume's
  // bytes.
  const std::string slice = VolumeSlicePath(plan.input);
  // Interactive runs report with the progress flag. A negative return from the report is taken as
  // an interruption and ends the loop with kExitInterrupted.
  const int flags = (state.run_flags & kRunInteractive) ? kReportProgress : kReportInformative;
  int result = kSendPrepared;
  // The loop stops at the first volume whose result is not kSendPrepared, so later volumes are
  // never prepared, and result keeps that code.
  for (int volume = 1; volume <= plan.volume_count && result == kSendPrepared; ++volume) {
    // For example, a 25-byte input with a volume size of 10 gives three volumes of 10, 10 and 5
    // bytes.
    std::int64_t bytes = VolumeBytes(volume, plan.volume_count, plan.input_size, plan.volume_size);
    if (ReportFormatted(state, flags, "Preparando volume %d/%d, com %lld bytes.", volume, plan.volume_count,
             static_cast<long long>(bytes)) < 0) {
      SetMessageText(state, "Preparação dos volumes interrompida."_cp);
      result = kExitInterrupted;
      break;
    }
    // The slice starts at (volume - 1) times the volume size. With the same numbers, volume 3
    // starts at byte 20.
    switch (CopyVolumeSlice(plan.input, (volume - 1) * plan.volume_size, bytes, slice, state.work_buffer)) {
      case kSliceCopied:
        result = PrepareVolume(state, run, plan, volume, slice, SourceKind::kSlice, bytes, header);
        break;
      case kSliceCannotReopen:
        SetMessageText(state, "Impossível reabrir o arquivo original."_cp);
        result = kExitFailure;
        break;
      case kSliceCannotCreate:
        FormatMessageText(state, "Impossível gravar o arquivo %s."_cp.data(), slice.c_str());
        result = kExitFailure;
        break;
      case kSliceReadFailed:
        SetMessageText(state, "Impossível leitura do arquivo original."_cp);
        result = kExitFailure;
        break;
      default:
        SetMessageText(state, "Impossível gravação do arquivo temporário."_cp);
        result = kExitFailure;
        break;
    }
  }
  // The slice is a copy of what the transfer files now hold.
  std::error_code error;
  // The slice is removed on every way out of the loop, including failure and interruption.
  fs::remove(slice, error);
  return result;
}
}  // namespace


int PrepareTransferFiles(RunState& state, RoutineRun& run, const SendPlan& plan,
                         std::span<const unsigned char> header_data) {
  // A single volume is enciphered straight from the input, with no slice copy.
  if (plan.volume_count == 1)
    return PrepareVolume(state, run, plan, 1, plan.input, SourceKind::kInput, plan.input_size, header_data);
  return PrepareVolumes(state, run, plan, header_data);
}
