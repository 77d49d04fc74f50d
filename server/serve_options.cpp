// Parsing of the serve command line.
#include "server/serve_options.h"

#include <algorithm>
#include <charconv>

// from_chars reads base 10 with at most a leading '-', no spaces or '+'; the number must take the
// whole text and lie within low..high, and an overflow comes back as result_out_of_range and is
// refused.
bool ParseWholeInt(std::string_view text, long long low, long long high, long long& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty() && value >= low && value <= high;
}

namespace {

bool ParseInt(std::string_view text, long long low, long long high, int& out) {
  long long value = 0;
  if (!ParseWholeInt(text, low, high, value)) return false;
  // Every bound passed to ParseInt fits in int, so the narrowing cast keeps the value.
  out = static_cast<int>(value);
  return true;
}

// "CODE" or "CODE:N".
bool ParseWrongCode(std::string_view text, FailureSwitches& switches) {
  // Without a colon, substr(0, npos) is the whole text and only the code is set; "5003:2" sets
  // wrong_code to 5003 and wrong_code_at to 2.
  const std::size_t colon = text.find(':');
  if (!ParseInt(text.substr(0, colon), 1, 0x7FFFFFFF, switches.wrong_code)) return false;
  return colon == std::string_view::npos || ParseInt(text.substr(colon + 1), 1, 1000000, switches.wrong_code_at);
}

}  // namespace

bool ParseServeOptions(std::span<const std::string_view> args, ServeOptions& options, std::string& error) {
  FailureSwitches& switches = options.switches;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view option = args[i];
    // The four switches take no value and are matched before the value check, so they may also
    // come last on the line.
    if (option == "--refuse-password") {
      switches.refuse_password = true;
      continue;
    }
    if (option == "--tamper-record") {
      switches.tamper_record = true;
      continue;
    }
    if (option == "--ack-only") {
      options.ack_only = true;
      continue;
    }
    if (option == "--demo-reply") {
      options.demo_reply = true;
      continue;
    }
    // Any other option needs a following argument; when none is left, the option may be unknown or
    // its value missing, hence the combined message.
    if (i + 1 == args.size()) {
      error = "unknown option or missing value: " + std::string(option);
      return false;
    }
    const std::string_view value = args[++i];
    bool ok = true;
    if (option == "--address") options.listener.address = value;
    else if (option == "--port") ok = ParseInt(value, 0, 65535, options.listener.port);
    else if (option == "--data") options.data_dir = value;
    else if (option == "--db") options.db = value;
    else if (option == "--config") options.config = value;
    else if (option == "--key") options.key = value;
    else if (option == "--trace") options.trace = value;
    else if (option == "--update") options.update_file = value;
    else if (option == "--max-connections") ok = ParseInt(value, 1, 10000, options.listener.max_connections);
    else if (option == "--timeout") ok = ParseInt(value, 1, 86400, options.listener.timeout_seconds);
    else if (option == "--program-version") {
      // Only exactly 4 decimal digits are accepted.
      options.program_version = value;
      ok = value.size() == 4 && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    } else if (option == "--close-after") ok = ParseInt(value, 0, 1000000, switches.close_after);
    else if (option == "--silent-after") ok = ParseInt(value, 1, 1000000, switches.silent_after);
    else if (option == "--on-connection") ok = ParseInt(value, 1, 1000000, switches.faulty_connection);
    else if (option == "--wrong-code") ok = ParseWrongCode(value, switches);
    else {
      error = "unknown option: " + std::string(option);
      return false;
    }
    // A value out of range or not a whole number stops parsing and names both the option and the
    // value; options read before it stay set.
    if (!ok) {
      error = "bad value for " + std::string(option) + ": " + std::string(value);
      return false;
    }
  }
  return true;
}
