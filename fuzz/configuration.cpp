// The configuration text as received from the server and as a plain file,
// then the lookups the program makes on it: keys, table rows with keys and
// "%P" numbers, help sections, the start-up settings and the document check.
// Input: a first line of lookup parameters separated by "|" (key, section,
// -D, -A, the unit's codes, unit flags, -V, -B, -H, and "F" to load a plain
// file instead of a received text; a missing one is absent), then the
// configuration text. Beyond not crashing: every view stays inside
// the text or its row buffer, a row has at most the fields asked for and 20,
// fixed fields keep their widths, the enciphered copy reads back as the text
// loaded, and the document check writes only its two control-record fields.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/configuration.h"
#include "console/document_access.h"
#include "console/load_configuration.h"
#include "console/run_state.h"
#include "console/startup_settings.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Parameters {
  std::array<std::optional<std::string_view>, 10> field;
  std::string_view Or(std::size_t i, std::string_view absent) const { return field[i].value_or(absent); }
};

Parameters SplitParameters(std::string_view line) {
  Parameters parameters;
  for (std::size_t i = 0; i < parameters.field.size() && !line.empty(); ++i) {
    const std::size_t bar = line.find('|');
    parameters.field[i] = line.substr(0, bar);
    line.remove_prefix(bar == std::string_view::npos ? line.size() : bar + 1);
  }
  return parameters;
}

void SetOption(RoutineCall& call, char letter, std::optional<std::string_view> value) {
  if (!value) return;
  OptionEntry& entry = call.options[static_cast<std::size_t>(letter - 'A')];
  entry.value.assign(*value);
  entry.length = static_cast<std::int32_t>(entry.value.size());
  entry.option_class = value->empty() ? kOptionLetterValue : kOptionText;
}

bool Inside(std::string_view part, std::string_view whole) {
  return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void CheckRow(const ConfigFields& row, int count, int max_fields, int ordinal) {
  if (count != row.count || count < 0 || count > std::clamp(max_fields, 1, kConfigMaxFields)) std::abort();
  if (count > 0 && row.ordinal < ordinal) std::abort();
  const std::string_view buffer(row.value.data(), row.value.size());
  if (row.value.back() != '\0') std::abort();
  for (int i = 0; i < count; ++i)
    if (!Inside(row[i], buffer) || row[i].size() > kConfigLineMax) std::abort();
}

// The tables the program reads: a row by number, and the first two rows
// that begin with the key.
void LookUpRows(const Configuration& config, std::string_view key, int max_fields, int ordinal) {
  ConfigFields row;
  for (int table = kTabArq; table <= kTabOpe; ++table) {
    const auto which = static_cast<ConfigTable>(table);
    CheckRow(row, ConfigRow(config, which, ordinal, max_fields, {}, row), max_fields, ordinal);
    int count = ConfigRow(config, which, 1, max_fields, key, row);
    CheckRow(row, count, max_fields, 1);
    if (count == 0) continue;
    const int next = row.ordinal + 1;
    CheckRow(row, ConfigRow(config, which, next, max_fields, key, row), max_fields, next);
  }
}

void CheckSettings(const StartupSettings& s) {
  if (s.public_modulus.size() > 256 || s.server_host.size() > kServerHostMax) std::abort();
  if (s.max_volume < 1 || s.volume_size > s.max_volume) std::abort();
  if (s.buffer_size != kDefaultBuffer &&
      (s.buffer_size < kMinBuffer || s.buffer_size > kMaxBuffer || s.buffer_size % 8 != 0))
    std::abort();
  if (s.seq_key < 1) std::abort();
}

void CheckDocument(const Configuration& config, const Parameters& p) {
  DocumentRequest request;
  request.document = p.field[2];
  request.file = p.field[3];
  request.unit_codes = p.Or(4, "");
  const std::string_view flags = p.Or(5, "");
  request.unit_flags = flags.empty() ? 0 : static_cast<unsigned char>(flags[0]);
  request.destination_mode = flags.size() > 1;

  DocumentAccess access;
  std::array<char, kSessionRecordSize> control;
  control.fill('#');
  const int allowed = CheckDocumentAccess(config, request, access, control);
  if (allowed != 0 && allowed != 1) std::abort();
  if (access.document.back() != '\0' || std::strlen(access.document.data()) > 5) std::abort();
  for (std::size_t i = 0; i < control.size(); ++i) {
    const bool field = (i >= 1 && i < 6) || (i >= 18 && i < 26);
    if (!field && control[i] != '#') std::abort();
  }
  if (access.row.count > kArqFields) std::abort();
}

void LookUp(const Configuration& config, const Parameters& p) {
  const std::string_view text = config.text;
  const std::string_view key = p.Or(0, "Vercfg");
  const std::string_view value = ConfigValue(config, key, p.Or(1, "Main"));
  if (!Inside(value, text) || value.size() > kConfigLineMax) std::abort();

  const int max_fields = key.empty() ? kConfigMaxFields : static_cast<unsigned char>(key[0]) % 24 - 1;
  LookUpRows(config, key, max_fields, static_cast<int>(key.size()) % 8);

  std::string help;
  for (int number : {0, 1, static_cast<int>(key.size()) % 100}) {
    const int found = ConfigText(config, number, help);
    if (found != kConfigTextMissing && found != kConfigTextEmpty && found != kConfigTextFound) std::abort();
    if (found != kConfigTextFound && !help.empty()) std::abort();
  }
  for (int operation : {1, 5, 61, 72}) {
    const std::string_view transaction = TransactionOfOperation(config, operation);
    if (!Inside(transaction, text) || transaction.size() > 8) std::abort();
  }
  CheckDocument(config, p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzScratch scratch("config");
  static RunState state;
  if (state.work_buffer.empty()) {
    state.work_buffer.resize(kWorkBufferSize);
    state.files.configuration = scratch.Path("MARLUNE.CFG");
    state.files.settings = scratch.Path("MARLUNE.INI");
    for (std::size_t i = 0; i < state.file_key.size(); ++i) state.file_key[i] = static_cast<unsigned char>(0x31 + i);
  }
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const Parameters parameters = SplitParameters(NextLine(input));
  const std::string_view text = input;

  state.configuration = Configuration{};
  state.settings = StartupSettings{};
  state.call = RoutineCall{};
  state.call.routine_letter = 'E';
  SetOption(state.call, 'V', parameters.field[6]);
  SetOption(state.call, 'B', parameters.field[7]);
  SetOption(state.call, 'H', parameters.field[8]);
  std::error_code ignored;
  std::filesystem::remove(state.files.settings, ignored);

  // Every load enciphers the text, which is what costs: one load per input.
  if (parameters.Or(9, "") != "F") {
    // As received from the server: only the text and its version are taken.
    std::copy(text.begin(), text.end(), state.work_buffer.begin());
    const bool received = LoadConfiguration(state, kLoadReceived, text.size());
    if (received != (text.size() >= kConfigurationMinLength)) std::abort();
    if (received && (state.configuration.text != text || state.settings.configuration_version.empty())) std::abort();
  } else {
    // As a plain file, then its enciphered copy read back.
    WriteBytes(state.files.configuration, text);
    const bool loaded = LoadConfiguration(state, kLoadPlain);
    if (loaded != (text.size() >= kConfigurationMinLength)) std::abort();
    if (loaded) {
      if (state.configuration.text != text) std::abort();
      CheckSettings(state.settings);
      state.configuration = Configuration{};
      if (!LoadConfiguration(state, kLoadEnciphered) || state.configuration.text != text) std::abort();
      CheckSettings(state.settings);
    }
  }
  LookUp(Configuration{std::string(text)}, parameters);
  return 0;
}
