// RunSession: connection, opening exchange and the session loop.
#include "console/engine/session.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/cp1252_literal.h"
#include "common/my_sock.h"
#include "common/tdes.h"
#include "console/report_message.h"
#include "console/run_state.h"
#include "protocol/operations.h"
#include "protocol/session_status.h"

namespace {

inline constexpr std::size_t kMaxChunk = 1048576;

int Report(RunState& state, int flags, const char* format, ...) {
  char text[kMessageTextSize];
  std::va_list values;
  va_start(values, format);
  std::vsnprintf(text, sizeof text, format, values);
  va_end(values);
  return ReportMessage(state, flags, text);
}

// The console's trace of every message (-XX).
MessageTrace ConsoleTrace(RunState& state) {
  if (!(state.run_flags & kRunTraceMessages)) return {};
  return [&state](TraceStep step, const FrameHeader& h) {
    switch (step) {
      case TraceStep::kSending:
        return Report(state, kReportProgress, "Enviando mensagem %d/%d/%d, com %d bytes.", h.code, h.status, h.detail,
                      h.length);
      case TraceStep::kSent:
        return Report(state, kReportProgress, "Enviada mensagem %d/%d/%d, com %d bytes.", h.code, h.status, h.detail,
                      h.length);
      case TraceStep::kWaiting:
        return Report(state, kReportProgress, "Aguardando recebimento de mensagem %d.", h.code);
      case TraceStep::kReceived:
        return Report(state, kReportProgress, "Recebida mensagem %d/%d/%d, com %d bytes.", h.code, h.status, h.detail,
                      h.length);
    }
    return 0;
  };
}

struct Progress {
  std::int64_t done = 0;
  std::int64_t total = 0;
};

// "000000000000/000000000000"; a negative result when the operator stops.
int ShowProgress(RunState& state, const Progress& progress) {
  return Report(state, kReportProgress, "%012" PRId64 "/%012" PRId64, progress.done, progress.total);
}

void SetStatus(MessageState& m, std::int32_t status, std::int32_t detail) {
  m.header.status = status;
  m.header.detail = detail;
}

// The opening payload: both halves under the public key, then the data
// under the session key. Its length, or 0 with status 125 (or 77 when the
// data do not fit the buffer).
std::size_t PrepareOpening(RunState& state, RoutineRun& run) {
  MessageState& m = run.messages;
  std::span<unsigned char> payload = m.Payload();
  std::size_t data_length = 0;
  if (run.opening_data_length > 0) {
    data_length = static_cast<std::size_t>(PaddedLength(static_cast<std::int64_t>(run.opening_data_length)));
    if (kControlRecordSize + data_length > payload.size() || data_length > run.opening_data.size()) {
      SetStatus(m, kStatusTransferFile, static_cast<std::int32_t>(data_length));
      return 0;
    }
    PutDigits(run.record, kRecDataLength, static_cast<std::int64_t>(run.opening_data_length));
    std::span<unsigned char> data = payload.subspan(kControlRecordSize, data_length);
    std::copy_n(run.opening_data.begin(), run.opening_data_length, data.begin());
    EncipherSessionData(data, run.opening_data_length, state.logon.session_key);
  }
  if (run.compression_mode == 0) PutText(run.record, kRecCompression, "1");
  if (run.compression_mode == 2) PutText(run.record, kRecCompression, "0");
  PutDigits(run.record, kRecChunkSize, state.settings.buffer_size);
  int error = EncipherControlRecord(run.record, false, payload.first<kControlRecordSize>(),
                                    state.settings.public_modulus);
  if (error != 0) {
    SetStatus(m, kStatusCipherOrAnswer, error);
    return 0;
  }
  return kControlRecordSize + data_length;
}

// The first answer: deciphered in place; its record replaces the prepared one
// when it gives back what must not change. False with status 125.
bool TakeFirstAnswer(RunState& state, RoutineRun& run) {
  MessageState& m = run.messages;
  std::span<unsigned char> payload = m.Payload().first(m.ReceivedPayload().size());
  if (payload.size() < kControlRecordSize || payload.size() % 8 != 0) {
    SetStatus(m, kStatusCipherOrAnswer, static_cast<std::int32_t>(payload.size()));
    return false;
  }
  std::size_t plain = DecipherSessionData(payload, state.logon.session_key);
  if (plain < kControlRecordSize || plain - kControlRecordSize > kAnswerDataMax) {
    SetStatus(m, kStatusCipherOrAnswer, static_cast<std::int32_t>(plain));
    return false;
  }
  ControlRecord answer;
  std::memcpy(answer.data(), payload.data(), kControlRecordSize);
  if (!AnswerMatches(run.record, answer, run.operation, true)) {
    m.header.status = kStatusCipherOrAnswer;
    return false;
  }
  run.record = answer;
  run.answer_length = plain - kControlRecordSize;
  std::copy_n(payload.begin() + kControlRecordSize, run.answer_length, run.answer_data.begin());
  run.server_text.assign(reinterpret_cast<const char*>(run.answer_data.data()), run.answer_length);
  return true;
}

// The chunk size the server announced governs the buffer from here on.
void AdoptChunkSize(MessageState& m, const ControlRecord& answer) {
  std::int64_t chunk = DigitsOf(answer, kRecChunkSize);
  if (chunk < 1 || chunk > static_cast<std::int64_t>(kMaxChunk)) return;
  std::size_t needed = static_cast<std::size_t>(chunk) + kFrameHeaderSize;
  if (needed > m.buffer.size()) {
    try {
      m.buffer.resize(needed);
    } catch (const std::bad_alloc&) {
    }
  }
  m.capacity = std::min(needed, m.buffer.size());
}

int SessionResult(const RoutineRun& run, int seq_key) {
  const MessageState& m = run.messages;
  std::int32_t status = m.header.status;
  bool ended = m.header.code == seq_key + 1 || m.header.code == kCodeEndOfSession;
  if (!m.failed && status == kStatusAccepted && ended) return kSessionDone;
  if (!m.failed && (status == kStatusReservation || status == kStatusAlreadySent)) return kSessionReservation;
  return kSessionFailed;
}

// The exchange after the connection; the session's result.
int Converse(RunState& state, RoutineRun& run, std::size_t opening_length) {
  MessageState& m = run.messages;
  const int seq_key = state.settings.seq_key;
  m.header = {seq_key, run.operation, static_cast<std::int32_t>(opening_length), run.opening_detail};
  m.counter = seq_key;
  Progress progress;
  for (;;) {
    if (m.header.code == kCodeChunkRequest && run.operation != kOperationConfiguration &&
        ShowProgress(state, progress) < 0) {
      SendEndOfTransfer(m, kStatusInterrupted, 0);
      break;
    }
    if (!SendMessage(m) || !ReceiveMessage(m)) {
      // Without a transport failure it was the operator, at the trace.
      if (!m.failed) SendEndOfTransfer(m, kStatusInterrupted, 0);
      break;
    }
    if (m.header.code == kCodeEndOfSession) {
      std::span<const unsigned char> text = m.ReceivedPayload();
      run.server_text.assign(reinterpret_cast<const char*>(text.data()), text.size());
      break;
    }
    if (m.header.code != m.counter + 1) {
      std::int32_t code = m.header.code;
      SetStatus(m, kStatusUnexpectedCode, code);
      m.failed = true;
      break;
    }
    if (!m.past_opening) {
      m.past_opening = true;
      if (!TakeFirstAnswer(state, run)) {
        m.failed = true;
        break;
      }
      if (IsSingleExchange(run.operation)) break;
      if (run.first_volume) ReportMessage(state, kReportLog, "Usuário/Operação validados no KORVALEN"_cp);
      if (run.sink == nullptr) {
        SetStatus(m, kStatusUnexpectedCode, m.header.code);
        m.failed = true;
        break;
      }
      AdoptChunkSize(m, run.record);
      progress.total = PaddedLength(std::max<std::int64_t>(0, DigitsOf(run.record, kRecDataSize)));
      std::int32_t detail = 0;
      if (std::int32_t status = run.sink->Open(run.record, detail); status != 0) {
        SetStatus(m, status, detail);
        m.failed = true;
        break;
      }
      m.header = {kCodeChunkRequest, 0, 0, 0};
      m.counter = kCodeChunkRequest;
      continue;
    }
    // A chunk of the download.
    std::span<unsigned char> chunk = m.Payload().first(m.ReceivedPayload().size());
    progress.done += static_cast<std::int64_t>(chunk.size());
    ReceiveSink::Outcome outcome = run.sink->Take(chunk);
    if (outcome.status != 0) {
      SendEndOfTransfer(m, outcome.status, outcome.detail);
      break;
    }
    if (outcome.complete) {
      SendEndOfTransfer(m, 0, 0);
    } else {
      m.header = {kCodeChunkRequest, 0, 0, 0};
      m.counter = kCodeChunkRequest;
    }
  }
  return SessionResult(run, seq_key);
}

int FinishSession(RunState& state, RoutineRun& run, int result) {
  state.last_status = run.messages.header.status;
  state.last_detail = run.messages.header.detail;
  state.session_operation = run.operation;
  std::copy(run.record.begin(), run.record.end(), state.session_record.begin());
  run.messages.socket = nullptr;
  return result;
}

}  // namespace

int SessionTimeoutOverride() {
  const char* text = std::getenv("VELTRANE_SOCKET_TIMEOUT");
  if (text == nullptr) return 0;
  int seconds = std::atoi(text);
  return seconds > 0 ? seconds : 0;
}

int RunSession(RunState& state, RoutineRun& run) {
  CMySock socket;
  if (int seconds = SessionTimeoutOverride()) socket.SetTimeout(seconds);
  MessageState& m = run.messages;
  StartMessageSession(m, socket, ConsoleTrace(state));
  run.server_text.clear();
  run.answer_length = 0;
  run.host_text = state.settings.server_host;

  std::size_t opening_length = PrepareOpening(state, run);
  if (opening_length == 0) return FinishSession(state, run, kSessionLocalFailure);

  Report(state, kReportLog, "Conectando-se ao Servidor %s na porta %d.", run.host_text.c_str(),
         state.settings.server_port);
  if (!socket.Create(0, kSockStream, 0)) {
    SetStatus(m, kStatusConnectFailed, socket.GetLastError());
    return FinishSession(state, run, kSessionNoSocket);
  }
  if (!socket.Connect(state.settings.server_host, state.settings.server_port)) {
    SetStatus(m, kStatusConnectFailed, socket.GetLastError());
    return FinishSession(state, run, kSessionFailed);
  }
  char first = run.host_text.empty() ? '\0' : run.host_text.front();
  if (first < '1' || first > '9') {
    std::string peer;
    if (socket.GetPeerName(&peer, nullptr)) run.host_text += ", IP=" + peer;
  }
  return FinishSession(state, run, Converse(state, run, opening_length));
}
