// golmd's handling of whatever a client sends: the input is the byte stream
// of one connection, fed through the frame assembler into a session over a
// fresh database with one user, the development key and the sample
// configuration. Beyond not crashing: no more messages are handled than the
// bytes can hold, and the only files a session leaves are plain files in the
// server's files directory.
//
// Making a database costs tens of milliseconds, so one serves a run of
// inputs before it is made anew, its user set back before each: an input
// sees the files the inputs before it sent (as a server does), and an input
// run alone always meets a fresh database.
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/hex.h"
#include "fuzz/fuzz_support.h"
#include "server/client_input.h"
#include "server/data_directory.h"
#include "server/failure_switches.h"
#include "server/served_configuration.h"
#include "server/server_context.h"
#include "server/server_crypto.h"
#include "server/store.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUser = "12345678X OPER      ";
constexpr std::string_view kPassword = "senha12";
constexpr unsigned kInputsPerStore = 256;

// The stored form of kPassword with a single iteration: the server's own
// count makes every logon cost milliseconds, which the fuzzer cannot spare.
std::string QuickPasswordHash() {
  const std::array<unsigned char, 16> salt{'f', 'u', 'z', 'z', 's', 'a', 'l', 't', '0', '1', '2', '3', '4', '5', '6', '7'};
  std::array<unsigned char, 32> hash{};
  if (PKCS5_PBKDF2_HMAC(kPassword.data(), static_cast<int>(kPassword.size()), salt.data(),
                        static_cast<int>(salt.size()), 1, EVP_sha256(), static_cast<int>(hash.size()), hash.data()) != 1)
    std::abort();
  std::string salt_text(2 * salt.size(), '0');
  std::string hash_text(2 * hash.size(), '0');
  HexEncode(salt_text, salt);
  HexEncode(hash_text, hash);
  return "pbkdf2-sha256$1$" + salt_text + "$" + hash_text;
}

// What every input shares: the key, the configuration, and a scratch data
// directory on /dev/shm.
class Server {
 public:
  Server() {
    std::string error;
    key_ = LoadServerKey(VELTRANE_PROJECT_DATA "/dev-server-key.pem", error);
    if (!key_.key || !LoadServedConfiguration(VELTRANE_PROJECT_DATA "/MARLUNE.CFG", configuration_, error) ||
        !MakeFilesDirectory(root_.string(), files_dir_, error))
      std::abort();
    user_.user = kUser;
    user_.password_hash = QuickPasswordHash();
    user_.flags = 6;
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The context of the next input: every kInputsPerStore inputs a fresh
  // database and an empty files directory.
  ServerContext NextContext() {
    if (inputs_++ % kInputsPerStore == 0) {
      std::error_code ignored;
      for (const auto& entry : fs::directory_iterator(files_dir_)) fs::remove_all(entry.path(), ignored);
      std::string error;
      store_ = Store::Open(":memory:", error);
      if (!store_ || store_->AddUser(user_) != kStoreOk) std::abort();
    }
    // The user as made, whatever a password change before did to it.
    if (store_->SetPassword(user_.user, user_.password_hash) != kStoreOk ||
        store_->SetFlags(user_.user, user_.flags) != kStoreOk ||
        store_->SetExpiry(user_.user, user_.expiry) != kStoreOk ||
        store_->SetTransactions(user_.user, user_.transactions) != kStoreOk)
      std::abort();
    return ServerContext{key_, *store_, configuration_, switches_, "", files_dir_};
  }

  // Only the files directory, holding plain files.
  void CheckTree() const {
    for (const auto& entry : fs::directory_iterator(root_)) {
      if (entry.path() != files_dir_ || !entry.is_directory() || entry.is_symlink()) std::abort();
      for (const auto& file : fs::directory_iterator(files_dir_))
        if (!file.is_regular_file() || file.is_symlink()) std::abort();
    }
  }

 private:
  FuzzScratch scratch_{"golmd"};
  fs::path root_{scratch_.root()};
  ServerKey key_;
  ServedConfiguration configuration_;
  FailureSwitches switches_;
  std::string files_dir_;
  UserRecord user_;
  std::unique_ptr<Store> store_;
  unsigned inputs_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Server server;
  const ServerContext context = server.NextContext();
  const int handled = ServeBytes(context, std::span(data, size));
  if (handled < 0 || static_cast<std::size_t>(handled) > size / 16) std::abort();
  server.CheckTree();
  return 0;
}
