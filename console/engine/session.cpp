// RunSession: connection, opening exchange and the session loop.
#include "console/engine/session.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "common/cp1252_literal.h"
#include "common/my_sock.h"
#include "common/tdes.h"
#include "console/report_message.h"
#include "console/run_state.h"
#include "protocol/operations.h"
#include "protocol/session_status.h"

namespace {

// Upper bound for a chunk size the server announces: AdoptChunkSize ignores any value above these
// 1048576 bytes, or below 1, and leaves the buffer and its capacity as they were.
inline constexpr std::size_t kMaxChunk = 1048576;
// ReadTransferHead copies exactly this many bytes over the start of run.record, so the record's
// later bytes keep what the routine prepared.
inline constexpr std::size_t kTransferHeadSize = 96;  // the record's first bytes, plain, in the transfer file

// Used through File, so every early return in ReadTransferHead and RunSession closes the transfer
// file that was opened.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;


// The console's trace of every message (-XX).
MessageTrace ConsoleTrace(RunState& state) {
  // Without the trace flag a default-constructed trace goes to StartMessageSession.
  if (!(state.run_flags & kRunTraceMessages)) return {};
  // Each case hands ReportFormatted's result back to the message exchange; Converse treats a
  // failed send or receive that left m.failed unset as the operator stopping at the trace.
  return [&state](TraceStep step, const FrameHeader& h) {
    switch (step) {
      case TraceStep::kSending:
        return ReportFormatted(state, kReportProgress, "Enviando mensagem %d/%d/%d, com %d bytes.", h.code, h.status, h.detail,
                      h.length);
      case TraceStep::kSent:
        return ReportFormatted(state, kReportProgress, "Enviada mensagem %d/%d/%d, com %d bytes.", h.code, h.status, h.detail,
                      h.length);
      case TraceStep::kWaiting:
        return ReportFormatted(state, kReportProgress, "Aguardando recebimento de mensagem %d.", h.code);
      case TraceStep::kReceived:
        return ReportFormatted(state, kReportProgress, "Recebida mensagem %d/%d/%d, com %d bytes.", h.code, h.status, h.detail,
                      h.length);
    }
    // Reached only when step holds a value outside the four enumerators.
    return 0;
  };
}

// What a session moves: the bytes so far and the total.
struct Progress {
  // Bytes read from the transfer file for a send, or bytes received and passed to the sink for a
  // download.
  std::int64_t done = 0;
  // For a send, the transfer file's length after its head; for a download, the padded data size
  // from the first answer.
  std::int64_t total = 0;
};

// "000000000000/000000000000"; a negative result when the operator stops.
int ShowProgress(RunState& state, const Progress& progress) {
  // Both counts are zero-padded to 12 digits: 4096 of 10000 shows "000000004096/000000010000".
  return ReportFormatted(state, kReportProgress, "%012" PRId64 "/%012" PRId64, progress.done, progress.total);
}

// Records status and detail only; each caller decides whether to set m.failed or to return a
// failure.
void SetStatus(MessageState& m, std::int32_t status, std::int32_t detail) {
  m.header.status = status;
  m.header.detail = detail;
}

// fread with an element size of 1 returns a byte count, so a short read from end of file and a
// read error both give false.
bool ReadExactly(std::FILE* file, std::span<unsigned char> out) {
  return std::fread(out.data(), 1, out.size(), file) == out.size();
}

// A send's opening from its transfer file: the record's first 96 bytes, the
// enciphered first half straight into the payload, then the enciphered
// header data; what remains of the file is the content to send. The data
// length behind the record, or -1 with status 77.
std::int64_t ReadTransferHead(RoutineRun& run, File& file, Progress& progress) {
  MessageState& m = run.messages;
  std::span<unsigned char> payload = m.Payload();
  // On an open failure the detail is errno.
  file.reset(std::fopen(run.transfer_file.c_str(), "rb"));
  if (!file) {
    SetStatus(m, kStatusTransferFile, errno);
    return -1;
  }
  std::array<unsigned char, kTransferHeadSize> head{};
  if (!ReadExactly(file.get(), head)) {
    // The detail is the byte count that could not be read in full: 96 here, the half's size or the
    // padded header length below.
    SetStatus(m, kStatusTransferFile, static_cast<std::int32_t>(kTransferHeadSize));
    return -1;
  }
  // The plain head replaces the record's first bytes, so the opening carries the values the
  // transfer file was prepared with.
  std::copy(head.begin(), head.end(), run.record.begin());
  // These bytes are copied into the payload's first half unchanged; they are never re-enciphered
  // here.
  if (!ReadExactly(file.get(), payload.first(kControlHalfSize))) {
    SetStatus(m, kStatusTransferFile, static_cast<std::int32_t>(kControlHalfSize));
    return -1;
  }
  // The file holds the header data at its padded length, so that many bytes are read into the
  // payload behind the whole record's slot.
  std::int64_t header_length = PaddedLength(static_cast<std::int64_t>(run.header_data_length));
  // The bound is tested before the read, so the subspan never runs past the buffer.
  if (kControlRecordSize + static_cast<std::size_t>(header_length) > payload.size() ||
      !ReadExactly(file.get(), payload.subspan(kControlRecordSize, static_cast<std::size_t>(header_length)))) {
    SetStatus(m, kStatusTransferFile, static_cast<std::int32_t>(header_length));
    return -1;
  }
  // The current position marks where the content begins; its length is measured by seeking to the
  // end.
  long here = std::ftell(file.get());
  if (here < 0 || std::fseek(file.get(), 0, SEEK_END) != 0) {
    SetStatus(m, kStatusTransferFile, errno);
    return -1;
  }
  // Everything after the head is content, and NextChunk streams exactly this many bytes.
  progress.total = std::ftell(file.get()) - here;
  // Back to the content's start, so the first chunk follows the head.
  std::fseek(file.get(), here, SEEK_SET);
  // The new-password field is blanked, and both sizes are written into the record before it is
  // enciphered.
  PutText(run.record, kRecNewPassword, "");
  PutDigits(run.record, kRecTotalSize, run.input_size);
  PutDigits(run.record, kRecDataSize, run.volume_size);
  // The padded length, so PrepareOpening's payload length is the record's size plus this.
  return header_length;
}

// Plain data behind the record, enciphered under the session key. Their
// enciphered length, or -1 with status 77 when they do not fit the buffer.
std::int64_t PutOpeningData(RunState& state, RoutineRun& run) {
  MessageState& m = run.messages;
  // With no data the opening is the record alone, and the record's data-length field keeps what
  // the routine put there.
  if (run.opening_data_length == 0) return 0;
  std::span<unsigned char> payload = m.Payload();
  auto length = static_cast<std::size_t>(PaddedLength(static_cast<std::int64_t>(run.opening_data_length)));
  // The payload must hold the padded data, and the span must hold at least the plain length about
  // to be copied.
  if (kControlRecordSize + length > payload.size() || run.opening_data_length > run.opening_data.size()) {
    SetStatus(m, kStatusTransferFile, static_cast<std::int32_t>(length));
    return -1;
  }
  PutDigits(run.record, kRecDataLength, static_cast<std::int64_t>(run.opening_data_length));
  std::span<unsigned char> data = payload.subspan(kControlRecordSize, length);
  // The plain bytes are copied into the payload and enciphered there; the routine's span itself is
  // only read.
  std::copy_n(run.opening_data.begin(), run.opening_data_length, data.begin());
  // The enciphered length becomes the data part of the opening's length.
  return static_cast<std::int64_t>(EncipherSessionData(data, run.opening_data_length, state.logon.session_key));
}

// The opening payload: the record's halves under the public key, then the
// data. Its length, or 0 with the failure's status (77 or 125).
std::size_t PrepareOpening(RunState& state, RoutineRun& run, File& file, Progress& progress) {
  MessageState& m = run.messages;
  const bool send = IsSendOperation(run.operation);
  // A send takes its data from the transfer file; every other operation uses the routine's opening
  // data.
  std::int64_t data_length = send ? ReadTransferHead(run, file, progress) : PutOpeningData(state, run);
  if (data_length < 0) return 0;
  // Mode 1 writes neither value and keeps the flag the routine set.
  if (run.compression_mode == 0) PutText(run.record, kRecCompression, "1");
  if (run.compression_mode == 2) PutText(run.record, kRecCompression, "0");
  // The console's buffer size is announced here; for a download, the size in the server's answer
  // is the one AdoptChunkSize uses.
  PutDigits(run.record, kRecChunkSize, state.settings.buffer_size);
  int error = EncipherControlRecord(run.record, send, m.Payload().first<kControlRecordSize>(),
                                    state.settings.public_modulus);
  if (error != 0) {
    SetStatus(m, kStatusCipherOrAnswer, error);
    return 0;
  }
  // An opening is never shorter than the record, so 0 can serve as the failure value.
  return kControlRecordSize + static_cast<std::size_t>(data_length);
}

// The first answer: deciphered in place; its record replaces the prepared one
// when it gives back what must not change. False with status 125.
bool TakeFirstAnswer(RunState& state, RoutineRun& run) {
  MessageState& m = run.messages;
  // Only the bytes actually received are taken, not the whole buffer.
  std::span<unsigned char> payload = m.Payload().first(m.ReceivedPayload().size());
  // The answer must hold a whole record and be a multiple of 8 bytes; the detail is the received
  // size.
  if (payload.size() < kControlRecordSize || payload.size() % 8 != 0) {
    SetStatus(m, kStatusCipherOrAnswer, static_cast<std::int32_t>(payload.size()));
    return false;
  }
  std::size_t plain = DecipherSessionData(payload, state.logon.session_key);
  // The first test keeps the unsigned subtraction from wrapping; the second keeps the copy within
  // answer_data.
  if (plain < kControlRecordSize || plain - kControlRecordSize > kAnswerDataMax) {
    SetStatus(m, kStatusCipherOrAnswer, static_cast<std::int32_t>(plain));
    return false;
  }
  ControlRecord answer;
  std::memcpy(answer.data(), payload.data(), kControlRecordSize);
  // When the answer does not match, the status is set and the detail keeps its previous value.
  if (!AnswerMatches(run.record, answer, run.operation, true)) {
    m.header.status = kStatusCipherOrAnswer;
    return false;
  }
  run.record = answer;
  run.answer_length = plain - kControlRecordSize;
  std::copy_n(payload.begin() + kControlRecordSize, run.answer_length, run.answer_data.begin());
  // server_text first holds the answer data; a later 191 replaces it in Converse.
  run.server_text.assign(reinterpret_cast<const char*>(run.answer_data.data()), run.answer_length);
  return true;
}

// The chunk size the server announced governs the buffer from here on.
void AdoptChunkSize(MessageState& m, const ControlRecord& answer) {
  std::int64_t chunk = DigitsOf(answer, kRecChunkSize);
  if (chunk < 1 || chunk > static_cast<std::int64_t>(kMaxChunk)) return;
  // The buffer must hold one frame header plus one chunk: a chunk of 65536 needs 65536 +
  // kFrameHeaderSize bytes.
  std::size_t needed = static_cast<std::size_t>(chunk) + kFrameHeaderSize;
  if (needed > m.buffer.size()) {
    // A failed allocation is ignored; the min below then keeps the capacity within the buffer that
    // exists.
    try {
      m.buffer.resize(needed);
    } catch (const std::bad_alloc&) {
    }
  }
  // The capacity also shrinks when the buffer is larger than needed, so a payload is never longer
  // than the announced chunk.
  m.capacity = std::min(needed, m.buffer.size());
}

// The next chunk of the transfer file as a 120 message; when nothing
// remains, the end of transfer. A read failure abandons the session (77).
void NextChunk(RunState& state, RoutineRun& run, std::FILE* file, Progress& progress) {
  MessageState& m = run.messages;
  std::int64_t left = progress.total - progress.done;
  // With nothing left, the next message is the end of transfer with status 0.
  if (left <= 0) {
    SendEndOfTransfer(m, 0, 0);
    return;
  }
  // The smallest of the buffer size (at least 1), the payload capacity and what remains: 32768,
  // 65536 and 10000 left give 10000.
  std::size_t chunk = std::min({static_cast<std::size_t>(std::max(state.settings.buffer_size, 1)),
                                m.PayloadCapacity(), static_cast<std::size_t>(left)});
  std::size_t got = std::fread(m.Payload().data(), 1, chunk, file);
  // A short read ends the transfer with status 77; the detail is errno only when the stream's
  // error flag is set, else 0.
  if (got != chunk) {
    SendEndOfTransfer(m, kStatusTransferFile, std::ferror(file) ? errno : 0);
    return;
  }
  progress.done += static_cast<std::int64_t>(got);
  // The header's length field carries the chunk's byte count; the counter is set so the answer is
  // checked as 120 + 1.
  m.header = {kCodeSendChunk, 0, static_cast<std::int32_t>(got), 0};
  m.counter = kCodeSendChunk;
}

// After the first answer: the data phase of a send or a download. False
// when the session ended there.
bool StartDataPhase(RunState& state, RoutineRun& run, std::FILE* file, Progress& progress) {
  MessageState& m = run.messages;
  // Logged on a first volume, and on every volume for operations 2 and 10.
  if (run.first_volume || run.operation == 2 || run.operation == 10)
    ReportMessage(state, kReportLog, "Usuário/Operação validados no KORVALEN"_cp);
  if (IsSendOperation(run.operation)) {
    if (run.volume_count > 1)
      ReportFormatted(state, kReportInformative, "Iniciando o envio do volume %d/%d do Arquivo.", run.volume,
             run.volume_count);
    else
      ReportMessage(state, kReportInformative, "Iniciando o envio do Arquivo.");
    // The first chunk, or an end of transfer, is left in m for the loop to send; m.failed stays
    // unset either way.
    NextChunk(state, run, file, progress);
    return !m.failed;
  }
  // A download needs a sink; without one the session fails, with the received code as the detail.
  if (run.sink == nullptr) {
    SetStatus(m, kStatusUnexpectedCode, m.header.code);
    m.failed = true;
    return false;
  }
  // The buffer follows the server's chunk size before the first chunk is requested.
  AdoptChunkSize(m, run.record);
  // A negative data size counts as 0.
  progress.total = PaddedLength(std::max<std::int64_t>(0, DigitsOf(run.record, kRecDataSize)));
  std::int32_t detail = 0;
  // A refusal by the sink sets m.failed, so the loop ends without sending an end of transfer.
  if (std::int32_t status = run.sink->Open(run.record, detail); status != 0) {
    SetStatus(m, status, detail);
    m.failed = true;
    return false;
  }
  m.header = {kCodeChunkRequest, 0, 0, 0};
  m.counter = kCodeChunkRequest;
  return true;
}

// A chunk of a download, handed to the sink.
void TakeChunk(RoutineRun& run, Progress& progress) {
  MessageState& m = run.messages;
  std::span<unsigned char> chunk = m.Payload().first(m.ReceivedPayload().size());
  // The bytes count as done before the sink sees them, even when the sink then fails.
  progress.done += static_cast<std::int64_t>(chunk.size());
  ReceiveSink::Outcome outcome = run.sink->Take(chunk);
  if (outcome.status != 0) {
    // A sink failure ends the transfer with the sink's own status and detail.
    SendEndOfTransfer(m, outcome.status, outcome.detail);
  } else if (outcome.complete) {
    SendEndOfTransfer(m, 0, 0);
  } else {
    m.header = {kCodeChunkRequest, 0, 0, 0};
    m.counter = kCodeChunkRequest;
  }
}

int SessionResult(const RoutineRun& run, int seq_key) {
  const MessageState& m = run.messages;
  std::int32_t status = m.header.status;
  // The session ended when the last code is the answer to the opening (a single exchange) or the
  // end of session.
  bool ended = m.header.code == seq_key + 1 || m.header.code == kCodeEndOfSession;
  if (!m.failed && status == kStatusAccepted && ended) return kSessionDone;
  // Reservation statuses count whatever the last code was.
  if (!m.failed && (status == kStatusReservation || status == kStatusAlreadySent)) return kSessionReservation;
  return kSessionFailed;
}

// The exchange after the connection; the session's result.
int Converse(RunState& state, RoutineRun& run, std::size_t opening_length, std::FILE* file, Progress& progress) {
  MessageState& m = run.messages;
  const int seq_key = state.settings.seq_key;
  // The opening's header holds seq_key as the code, the operation in the status field and the
  // opening's length; the counter makes seq_key + 1 the expected answer.
  m.header = {seq_key, run.operation, static_cast<std::int32_t>(opening_length), run.opening_detail};
  m.counter = seq_key;
  while (!m.failed) {
    // Before each chunk request, except for the configuration operation, progress is shown; a stop
    // by the operator sends an end of transfer instead.
    if (m.header.code == kCodeChunkRequest && run.operation != kOperationConfiguration &&
        ShowProgress(state, progress) < 0) {
      SendEndOfTransfer(m, kStatusInterrupted, 0);
      break;
    }
    // Each pass sends whatever the previous step left in m.header, then waits for the answer.
    if (!SendMessage(m) || !ReceiveMessage(m)) {
      // Without a transport failure it was the operator, at the trace.
      if (!m.failed) SendEndOfTransfer(m, kStatusInterrupted, 0);
      break;
    }
    // A 191 ends the loop whatever the counter; its payload becomes the server's text.
    if (m.header.code == kCodeEndOfSession) {
      std::span<const unsigned char> text = m.ReceivedPayload();
      run.server_text.assign(reinterpret_cast<const char*>(text.data()), text.size());
      break;
    }
    // Every other answer must carry the code just sent plus one.
    if (m.header.code != m.counter + 1) {
      std::int32_t code = m.header.code;
      SetStatus(m, kStatusUnexpectedCode, code);
      m.failed = true;
      break;
    }
    // Only the first matching answer is taken as the reply to the opening.
    if (!m.past_opening) {
      m.past_opening = true;
      if (!TakeFirstAnswer(state, run)) {
        m.failed = true;
        break;
      }
      // Single-exchange operations end here; so does a download whose data phase could not start.
      if (IsSingleExchange(run.operation) || !StartDataPhase(state, run, file, progress)) break;
    } else if (m.header.code == kCodeChunkAccepted) {
      // After each accepted chunk, progress is shown; a stop sends an end of transfer with its own
      // status instead of the next chunk.
      if (ShowProgress(state, progress) < 0)
        SendEndOfTransfer(m, kStatusInterruptedAfterChunk, 0);
      else
        NextChunk(state, run, file, progress);
    } else {
      // Any other matching code is a download's chunk.
      TakeChunk(run, progress);
    }
  }
  return SessionResult(run, seq_key);
}

int FinishSession(RunState& state, RoutineRun& run, int result) {
  // The final status, detail, operation and record are copied into the run state for the routine's
  // messages.
  state.last_status = run.messages.header.status;
  state.last_detail = run.messages.header.detail;
  state.session_operation = run.operation;
  std::copy(run.record.begin(), run.record.end(), state.session_record.begin());
  // The socket is a local of RunSession, so run.messages keeps no pointer to it after the return.
  run.messages.socket = nullptr;
  return result;
}

}  // namespace

// A value that is absent, not numeric or not above 0 gives 0, which means no override: "30" gives
// 30, "abc" gives 0.
int SessionTimeoutOverride() {
  const char* text = std::getenv("VELTRANE_SOCKET_TIMEOUT");
  if (text == nullptr) return 0;
  int seconds = std::atoi(text);
  return seconds > 0 ? seconds : 0;
}

int RunSession(RunState& state, RoutineRun& run) {
  CMySock socket;
  // Only a positive override changes the socket's time-out.
  if (int seconds = SessionTimeoutOverride()) socket.SetTimeout(seconds);
  MessageState& m = run.messages;
  StartMessageSession(m, socket, ConsoleTrace(state));
  // run carries every session of the routine, so the previous session's texts are cleared first.
  run.server_text.clear();
  run.answer_length = 0;
  run.host_text = state.settings.server_host;

  File file;
  Progress progress;
  // The opening is built before connecting, so a local failure returns without a connection.
  std::size_t opening_length = PrepareOpening(state, run, file, progress);
  if (opening_length == 0) return FinishSession(state, run, kSessionLocalFailure);

  ReportFormatted(state, kReportLog, "Conectando-se ao Servidor %s na porta %d.", run.host_text.c_str(),
         state.settings.server_port);
  // A socket that cannot be created returns kSessionNoSocket; a failed connection returns
  // kSessionFailed; both keep the socket's error as the detail.
  if (!socket.Create(0, kSockStream, 0)) {
    SetStatus(m, kStatusConnectFailed, socket.GetLastError());
    return FinishSession(state, run, kSessionNoSocket);
  }
  if (!socket.Connect(state.settings.server_host, state.settings.server_port)) {
    SetStatus(m, kStatusConnectFailed, socket.GetLastError());
    return FinishSession(state, run, kSessionFailed);
  }
  // A host text beginning with a digit from 1 to 9 is taken as an address already; any other gets
  // the peer's address appended.
  char first = run.host_text.empty() ? '\0' : run.host_text.front();
  if (first < '1' || first > '9') {
    std::string peer;
    if (socket.GetPeerName(&peer, nullptr)) run.host_text += ", IP=" + peer;
  }
  return FinishSession(state, run, Converse(state, run, opening_length, file.get(), progress));
}
