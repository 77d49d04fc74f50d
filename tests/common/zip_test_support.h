// Helpers of the zip tests: running the Info-ZIP programs that serve as
// oracles, and writing small stored archives whose entry names no zip
// program would write.
#pragma once

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/console_status.h"
#include "common/my_zip.h"
#include "tests/platform/temp_directory.h"

struct CommandRun {
  int status = -1;  // exit code
  std::string output;
};

inline CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) run.output.append(buffer.data(), n);
  int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// The names Info-ZIP's unzip sees in an archive, one a line, in order.
inline std::string ZipNames(const std::string& archive) {
  return RunCommand("unzip -Z1 " + Quoted(archive)).output;
}

inline std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A stored (uncompressed) archive of the given entries, names as they stand.
inline std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  auto le = [](std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  };
  std::string local, central;
  for (const auto& [name, data] : entries) {
    auto offset = static_cast<std::uint32_t>(local.size());
    std::uint32_t crc = Crc32(data);
    auto size = static_cast<std::uint32_t>(data.size());
    auto name_size = static_cast<std::uint32_t>(name.size());
    le(local, 0x04034b50, 4);
    le(local, 20, 2), le(local, 0, 2), le(local, 0, 2);          // version, flags, method
    le(local, 0, 2), le(local, 0x21, 2);                         // time, date (1980-01-01)
    le(local, crc, 4), le(local, size, 4), le(local, size, 4);
    le(local, name_size, 2), le(local, 0, 2);
    local += name + data;
    le(central, 0x02014b50, 4);
    le(central, 20, 2), le(central, 20, 2), le(central, 0, 2), le(central, 0, 2);
    le(central, 0, 2), le(central, 0x21, 2);
    le(central, crc, 4), le(central, size, 4), le(central, size, 4);
    le(central, name_size, 2), le(central, 0, 2), le(central, 0, 2);  // name, extra, comment
    le(central, 0, 2), le(central, 0, 2), le(central, 0, 4);          // disk, internal, external
    le(central, offset, 4);
    central += name;
  }
  std::string archive = local + central;
  le(archive, 0x06054b50, 4);
  le(archive, 0, 2), le(archive, 0, 2);
  le(archive, static_cast<std::uint32_t>(entries.size()), 2), le(archive, static_cast<std::uint32_t>(entries.size()), 2);
  le(archive, static_cast<std::uint32_t>(central.size()), 4), le(archive, static_cast<std::uint32_t>(local.size()), 4);
  le(archive, 0, 2);
  return archive;
}

// A zip wrapper over a scratch directory, its console output kept in a file.
class ZipTest : public ::testing::Test {
 protected:
  ZipTest() : console_file_(std::tmpfile()), report_(console_) { console_.out = console_file_; }
  ~ZipTest() override { std::fclose(console_file_); }

  // Writes a file under the scratch directory, making its directories.
  std::string Make(const std::string& name, const std::string& bytes) {
    std::string path = dir_.File(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFileBytes(path, bytes);
    return path;
  }

  // Everything printed on the console so far.
  std::string Console() {
    std::fflush(console_file_);
    std::rewind(console_file_);
    std::string text;
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), console_file_)) > 0;) text.append(buffer.data(), n);
    return text;
  }

  // Runs one operation on a fresh CMyZip; last receives the detailed result.
  int Run(int direction, const std::string& archive, const std::string& directory, const std::string& specification,
          unsigned flags, int* last = nullptr) {
    CMyZip zip(report_);
    int result = zip.Run(direction, archive, directory, specification, flags);
    if (last != nullptr) *last = zip.GetLastResult();
    return result;
  }

  TempDirectory dir_;
  std::FILE* console_file_;
  ConsoleState console_;
  ZipReportState report_;
};

// Bytes that deflate well but not trivially.
inline std::string TextBytes(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += "linha " + std::to_string(i % 97) + " do arquivo\n";
  text.resize(size);
  return text;
}

inline std::string RandomBytes(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (auto& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<char>(seed >> 24);
  }
  return bytes;
}
