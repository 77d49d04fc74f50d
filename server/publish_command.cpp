// Parsing and running "golmd publish".
#include "server/publish_command.h"

#include <string>
#include <vector>

#include "server/data_directory.h"
#include "server/publication.h"
#include "server/serve_options.h"

namespace {

constexpr std::string_view kUsage =
    "usage: golmd publish USER-UNIT FILE --document D [--file-code C] [--name NAME] [--origin PROTOCOL]\n"
    "                     [--data DIR | --db FILE]\n";

constexpr long long kLargestProtocol = 99999999;

// Prints the problem, if any, then the usage text; every command-line error gives exit code 2.
int Usage(std::FILE* err, std::string_view problem) {
  if (!problem.empty()) std::fprintf(err, "golmd publish: %.*s\n", static_cast<int>(problem.size()), problem.data());
  std::fputs(kUsage.data(), err);
  return 2;
}

}  // namespace

int RunPublishCommand(std::span<const std::string_view> args, std::FILE* out, std::FILE* err) {
  std::vector<std::string_view> positional;
  std::string data_dir = "golmd-data";
  std::string db;
  Publication publication;
  // Arguments not starting with "--" are positional, kept in order; every option takes the next
  // argument as its value.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (!arg.starts_with("--")) {
      positional.push_back(arg);
      continue;
    }
    if (i + 1 == args.size()) return Usage(err, "a value is missing");
    const std::string_view value = args[++i];
    long long origin = 0;
    // Each option accepts its value only under its own condition; a value that fails (a document
    // empty or over 5 characters, a file code over 8, an origin that is not a whole number in
    // 0..99999999) falls through to the last else and is reported as a bad option.
    if (arg == "--document" && !value.empty() && value.size() <= 5) publication.document = value;
    else if (arg == "--file-code" && value.size() <= 8) publication.file_code = value;
    else if (arg == "--name") publication.name = value;
    else if (arg == "--origin" && ParseWholeInt(value, 0, kLargestProtocol, origin)) publication.origin = origin;
    else if (arg == "--data") data_dir = value;
    else if (arg == "--db") db = value;
    else return Usage(err, std::string("bad option or value: ") + std::string(arg));
  }
  // Exactly two positionals, the unit and the file, and a document are required.
  if (positional.size() != 2 || publication.document.empty()) return Usage(err, {});
  publication.recipient = UnitOf(positional[0]);
  if (publication.recipient.empty()) return Usage(err, "the unit must be 5 letters or 9 letters and digits");
  const std::string source(positional[1]);
  // Without --name the file is received under its source path, which PublishFile cuts to the last
  // 12 characters after the last separator.
  if (publication.name.empty()) publication.name = source;

  std::string error;
  std::string files_dir;
  const auto store = OpenStoreIn(db, data_dir, error);
  // The database and the files directory are both ready before anything is published; either
  // failing gives exit code 3.
  if (!store || !MakeFilesDirectory(data_dir, files_dir, error)) {
    std::fprintf(err, "golmd publish: %s\n", error.c_str());
    return 3;
  }
  const std::int64_t number = PublishFile(*store, files_dir, source, publication, error);
  if (number == 0) {
    std::fprintf(err, "golmd publish: %s\n", error.c_str());
    return 1;
  }
  // The protocol is printed zero-padded to 8 digits.
  std::fprintf(out, "%08lld\n", static_cast<long long>(number));
  return 0;
}
