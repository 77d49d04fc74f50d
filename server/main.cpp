// golmd, the reference transfer server: "golmd serve ..." serves the clients'
// sessions; "golmd user ..." administers its users;
// "golmd publish ..." publishes a file for a unit to receive.
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "server/publish_command.h"
#include "server/serve_command.h"
#include "server/user_command.h"

namespace {

// fputs needs a NUL at the end; data() is safe here only because the view wraps a string literal.
constexpr std::string_view kUsage =
    "usage: golmd serve [--port N] [--address A] [--data DIR] [--db FILE] [--config FILE] [--key FILE]\n"
    "                   [--trace FILE|-] [--max-connections N] [--timeout SECONDS] [--program-version DDDD]\n"
    "                   [--refuse-password] [--close-after N] [--silent-after N] [--wrong-code CODE[:N]]\n"
    "                   [--on-connection N] [--tamper-record] [--ack-only] [--demo-reply] [--update FILE]\n"
    "       golmd user add|passwd|flags|expiry|transactions ...   (golmd user for details)\n"
    "       golmd publish USER-UNIT FILE --document D [--file-code C] [--name NAME] [--origin PROTOCOL]\n";

}  // namespace

int main(int argc, char** argv) {
  // argv[0], the program's own name, is left out.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  // rest drops the subcommand word. When there are no arguments it is built empty, because
  // subspan(1) on an empty vector is not allowed.
  const std::span<const std::string_view> rest =
      args.empty() ? std::span<const std::string_view>() : std::span(args).subspan(1);
  // Each subcommand's return value becomes the exit status. publish and user are handed the
  // standard streams to read and write.
  if (!args.empty() && args[0] == "serve") return RunServeCommand(rest);
  if (!args.empty() && args[0] == "publish") return RunPublishCommand(rest, stdout, stderr);
  if (!args.empty() && args[0] == "user") return RunUserCommand(rest, stdin, stdout, stderr);
  // Any other first word, or none at all, prints the usage to stderr and exits with 2; only --help
  // or -h prints it to stdout and exits with 0.
  const bool asked = !args.empty() && (args[0] == "--help" || args[0] == "-h");
  std::fputs(kUsage.data(), asked ? stdout : stderr);
  return asked ? 0 : 2;
}
