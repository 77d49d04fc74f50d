// The installer's part of the registry: creates the key under which a
// program registers itself (tervosk I opens it but never creates it), and
// reads a value back for scripts.
//
//   registry_key create KEY          e.g. registry_key create 'Software\Veltrane\TERVOSK'
//   registry_key get KEY VALUE       prints the value
//
// The registry lives under $VELTRANE_REGISTRY_ROOT, else /var/lib/veltrane/registry.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace {

int Fail(std::string_view what, std::string_view key, int error) {
  std::fprintf(stderr, "registry_key: %.*s %.*s: %s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(key.size()), key.data(), std::strerror(error));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view command = argc > 1 ? argv[1] : "";
  RegistryKey key;
  if (command == "create" && argc == 3) {
    if (int error = RegistryCreateKey(argv[2], key)) return Fail("cannot create", argv[2], error);
    return 0;
  }
  if (command == "get" && argc == 4) {
    if (int error = RegistryOpenKey(argv[2], false, key)) return Fail("cannot open", argv[2], error);
    std::string value;
    if (int error = RegistryQueryString(key, argv[3], value)) return Fail("no value in", argv[2], error);
    std::printf("%s\n", value.c_str());
    return 0;
  }
  std::fputs("usage: registry_key create KEY | registry_key get KEY VALUE\n", stderr);
  return 2;
}
