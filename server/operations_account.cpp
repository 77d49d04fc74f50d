// The logon operations: plain logon and its checks, the configuration that
// follows operation 60, and the password change of operation 65.
#include <ctime>

#include "common/cp1252_literal.h"
#include "common/date_text.h"
#include "server/operation_handlers.h"
#include "server/password_hash.h"

namespace {

constexpr std::int64_t kDefaultChunk = 8192;
constexpr std::int64_t kLargestChunk = 1048576;
constexpr int kPasswordLifeDays = 90;

OperationOutcome Refusal(std::int32_t status, std::string_view text) {
  OperationOutcome outcome;
  outcome.status = status;
  outcome.text = text;
  return outcome;
}

// "yyyymmdd" days from now.
std::string DateAfterDays(int days) {
  char text[15];
  FormatTime(text, static_cast<std::int64_t>(std::time(nullptr)) + std::int64_t{days} * 86400, 0, 14);
  return std::string(text, 8);
}

}  // namespace

OperationOutcome AcceptOperation(OperationRequest&) { return {}; }

OperationOutcome HandOutConfiguration(OperationRequest& request) {
  const std::string& text = request.context.configuration.text;
  if (text.empty()) return Refusal(kServerInternalFailure, "Configuração não disponível neste servidor."_cp);
  // The client asks for its own chunk size; one it cannot mean gets the default.
  std::int64_t chunk = DigitsOf(request.received, kRecChunkSize);
  if (chunk < 8 || chunk > kLargestChunk) chunk = kDefaultChunk;
  PutDigits(request.answer, kRecTotalSize, static_cast<std::int64_t>(text.size()));
  PutDigits(request.answer, kRecChunkSize, chunk);
  PutDigits(request.answer, kRecDataSize, static_cast<std::int64_t>(text.size()));
  OperationOutcome outcome;
  outcome.download = text;
  outcome.chunk_size = static_cast<std::size_t>(chunk);
  return outcome;
}

OperationOutcome ChangePassword(OperationRequest& request) {
  const UserRecord& user = *request.user;
  const std::string_view password = Trimmed(FieldOf(request.received, kRecNewPassword));
  if (!PasswordShapeOk(password))
    return Refusal(kServerNewPasswordRefused, "A nova senha deve ter de 6 a 8 caracteres, sem brancos."_cp);
  if (PasswordMatches(password, user.password_hash))
    return Refusal(kServerNewPasswordRefused, "A nova senha repete a anterior.");
  const std::string hash = HashPassword(password);
  // A password that never expired keeps never expiring; any other gets a new term.
  const std::string expiry = user.expiry.substr(0, 4) > "2099" ? user.expiry : DateAfterDays(kPasswordLifeDays);
  Store& store = request.context.store;
  if (hash.empty() || store.SetPassword(user.user, hash) != kStoreOk || store.SetExpiry(user.user, expiry) != kStoreOk)
    return Refusal(kServerInternalFailure, "Falha ao gravar a nova senha.");
  PutText(request.answer, kAnswerExpiry, expiry);
  return {};
}
