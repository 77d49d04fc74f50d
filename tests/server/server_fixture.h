// A server without sockets for tests: a fresh database in a temporary
// directory with one user, the development key, the sample configuration,
// and a client side built with the clients' own protocol code, so that every
// exchange checks the clients' cipher against the server's.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/builtin_server.h"
#include "common/cp1252_literal.h"
#include "common/hex.h"
#include "protocol/control_record.h"
#include "protocol/frame.h"
#include "protocol/opening.h"
#include "server/data_directory.h"
#include "server/password_hash.h"
#include "server/served_configuration.h"
#include "server/server_context.h"
#include "server/session.h"

// Bytes for files of the tests: reproducible noise, and whole-file reads and writes.
inline std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

inline std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline const std::string kProjectData = std::string(VELTRANE_TEST_DATA) + "/../../data";
inline constexpr std::string_view kUser = "12345678X OPER      ";  // 12345678X.OPER
inline constexpr std::string_view kPassword = "senha12";
inline constexpr std::int64_t kUserFlags = 6;

// A session key as a client makes one; any 24 bytes do for the server.
inline constexpr SessionKey kTestKey = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1, 0x01, 0x23, 0x45, 0x67,
                                        0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

class ServerTest : public ::testing::Test {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/golmd_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::string error;
    key_ = LoadServerKey(kProjectData + "/dev-server-key.pem", error);
    ASSERT_TRUE(key_.key) << error;
    ASSERT_TRUE(LoadServedConfiguration(kProjectData + "/MARLUNE.CFG", configuration_, error)) << error;
    store_ = Store::Open((dir_ / "golmd.db").string(), error);
    ASSERT_TRUE(store_) << error;
    std::string files_dir;
    ASSERT_TRUE(MakeFilesDirectory(dir_.string(), files_dir, error)) << error;
    files_dir_ = files_dir;
    UserRecord user;
    user.user = kUser;
    user.password_hash = HashPassword(kPassword);
    user.flags = kUserFlags;
    ASSERT_EQ(store_->AddUser(user), kStoreOk);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  ServerContext Context() {
    return ServerContext{key_, *store_, configuration_, switches_, current_version_, files_dir_.string(), ack_only_};
  }

  std::filesystem::path dir_;
  ServerKey key_;
  ServedConfiguration configuration_;
  std::unique_ptr<Store> store_;
  FailureSwitches switches_;
  std::string current_version_;
  std::filesystem::path files_dir_;
  bool ack_only_ = false;
};

// The record a client sends for an operation, as the clients fill it.
inline ControlRecord ClientRecord(std::string_view user = kUser, std::string_view password = kPassword,
                                  std::string_view new_password = "") {
  ControlRecord record;
  FillControlTemplate(record, {"3.1.07", "TERVOSK", {'1', '0', '1', '0'}, user});
  PutSessionFields(record, kTestKey, password, new_password);
  PutText(record, kRecTransactions, "GOLM300 GOLM310 QUEL310");
  PutText(record, kRecLogonMark, "23");
  PutDigits(record, kRecChunkSize, 8192);
  return record;
}

inline std::string ModulusText() {
  std::string text(256, '0');
  HexEncode(text, kBuiltInModulus);
  return text;
}

// The opening payload: both halves under the public key, then the data
// under the session key.
inline std::vector<std::uint8_t> OpeningPayload(ControlRecord record, std::string_view data = {}) {
  PutDigits(record, kRecDataLength, static_cast<std::int64_t>(data.size()));
  std::vector<std::uint8_t> payload(256);
  EXPECT_EQ(EncipherControlRecord(record, false, std::span(payload).first<256>(), ModulusText()), 0);
  if (!data.empty()) {
    std::vector<std::uint8_t> tail(data.begin(), data.end());
    tail.resize(data.size() / 8 * 8 + 8);
    tail.resize(EncipherSessionData(tail, data.size(), SessionKeyOf(record)));
    payload.insert(payload.end(), tail.begin(), tail.end());
  }
  return payload;
}

inline FrameHeader Header(std::int32_t code, std::int32_t status, std::size_t payload_size = 0) {
  return {code, status, static_cast<std::int32_t>(16 + payload_size), 0};
}

// The first answer deciphered as a client does it: record, then answer data.
struct DecodedAnswer {
  ControlRecord record{};
  std::vector<std::uint8_t> data;
};
inline DecodedAnswer DecodeAnswer(const Reply& reply, const SessionKey& key = kTestKey) {
  std::vector<std::uint8_t> plain(reply.payload.begin(), reply.payload.end());
  plain.resize(DecipherSessionData(plain, key));
  DecodedAnswer answer;
  if (plain.size() < 256) {
    ADD_FAILURE() << "answer of " << plain.size() << " bytes";
    return answer;
  }
  std::copy_n(plain.begin(), 256, answer.record.begin());
  answer.data.assign(plain.begin() + 256, plain.end());
  return answer;
}

inline std::string PayloadText(const Reply& reply) { return std::string(reply.payload.begin(), reply.payload.end()); }
