// Collecting, deciphering and storing a downloaded configuration.
#include "console/engine/configuration_download.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "common/cp1252_literal.h"
#include "common/tdes.h"
#include "console/exit_codes.h"
#include "console/load_configuration.h"
#include "console/report_message.h"
#include "console/run_state.h"
#include "protocol/session_status.h"

// The announced size and its padded length must both be at least 1, and the padded length must fit
// the work buffer. Otherwise the download is refused with EFBIG before any chunk arrives. The
// counters are reset so the record can be reused.
std::int32_t ConfigurationDownload::Open(const ControlRecord& answer, std::int32_t& detail) {
  std::int64_t size = DigitsOf(answer, kRecDataSize);
  std::int64_t expected = PaddedLength(size);
  // A download the work buffer cannot hold is refused before any chunk.
  if (size < 1 || expected < 1 || static_cast<std::size_t>(expected) > state_.work_buffer.size()) {
    detail = EFBIG;
    return kStatusLocalWrite;
  }
  size_ = static_cast<std::size_t>(size);
  expected_ = static_cast<std::size_t>(expected);
  received_ = 0;
  text_length_ = 0;
  // The start message is shown only when no control pipe is connected.
  if (state_.pipe.state != kPipeConnected)
    ReportMessage(state_, kReportInformative, "Iniciando a recepção do Arquivo de configuração."_cp);
  return 0;
}

// Appends each chunk to the work buffer and refuses with EFBIG any chunk that would pass the
// padded length. Until that length is reached, it returns the default outcome.
ReceiveSink::Outcome ConfigurationDownload::Take(std::span<unsigned char> payload) {
  if (payload.size() > expected_ - received_) return {kStatusLocalWrite, EFBIG, false};
  std::copy(payload.begin(), payload.end(), state_.work_buffer.begin() + static_cast<std::ptrdiff_t>(received_));
  received_ += payload.size();
  if (received_ < expected_) return {};
  auto text = std::span(state_.work_buffer).first(expected_);
  // Deciphers the whole buffer in place with the session key, using the key's first 8 bytes as the
  // second key argument.
  std::size_t plain = TdesOneShot(kTdesOneShotDecipher, text, text, text.size(), state_.logon.session_key,
                                  std::span(state_.logon.session_key).first<8>());
  // The text length is capped at the announced size, so the deciphered length never exceeds what
  // the server declared.
  text_length_ = std::min(plain, size_);
  return {0, 0, true};
}

int StoreDownloadedConfiguration(RunState& state, const ConfigurationDownload& download) {
  // A download that yielded no text is treated like a failed load: MessageText is set and the call
  // is refused.
  if (download.TextLength() == 0 || !LoadConfiguration(state, kLoadReceived, download.TextLength())) {
    SetMessageText(state, "Erro na carga da Configuração do Programa."_cp);
    return kExitRefused;
  }
  std::string shown = "Carregada a versão da configuração "_cp.data();
  shown += state.settings.configuration_version;
  ReportMessage(state, kReportLog, shown);
  return kExitDone;
}
