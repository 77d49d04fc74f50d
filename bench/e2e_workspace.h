// The end-to-end benchmarks of a whole transfer: tervosk and its peer run as
// programs on the same 512 MiB file that does not compress, against golmd on
// the loopback. The rate counts each program's own processor time (user +
// system, from wait4), so that the load of a shared machine and the server's
// work stay out of the ratio. At exit the workspace prints
//   RATIO <pair>_cpu <(bytes per processor second of tervosk) / (of the peer)>
//   WALL_MBPS <pair> ours <MB/s> peer <MB/s>
//   PEAK_RSS_MIB <tervosk's peak>
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

inline constexpr std::size_t kBlock = 1 << 20;
inline constexpr std::size_t kBlocks = 512;
inline constexpr double kFileBytes = static_cast<double>(kBlock * kBlocks);
inline const std::string kUser = "000010001.OPER1";
inline const std::string kPassword = "SENHA12";

// What one program run cost.
struct RunCost {
  bool ok = false;
  double cpu_seconds = 0;
  double wall_seconds = 0;
  double peak_mib = 0;
};

// Runs argv in directory with the output to /dev/null, and waits for it.
inline RunCost RunProgram(const std::string& directory, std::vector<std::string> argv) {
  auto start = std::chrono::steady_clock::now();
  pid_t child = ::fork();
  if (child == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, 1) < 0 || ::chdir(directory.c_str()) != 0) ::_exit(127);
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  RunCost cost;
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return cost;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  cost.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  cost.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return cost;
}

// The work directory: the file, a copy of tervosk logged on to a golmd
// started with the given switches. Removed, and golmd stopped, at exit, when
// the figures of the pair are printed.
class Workspace {
 public:
  Workspace(std::string pair, std::vector<std::string> server_switches)
      : pair_(std::move(pair)), server_switches_(std::move(server_switches)) {
    std::string pattern = (fs::temp_directory_path() / "veltrane-e2e-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    WriteNoise();
    for (const char* file : {"tervosk", "MARLUNE.CFC"})
      fs::copy_file(std::string(VELTRANE_BINARY_DIR) + "/console/" + file, Path(file));
    StartServer();
    std::ofstream(Path("MARLUNE.INI"), std::ios::binary)
        << "[Main]\r\nServidor=127.0.0.1\r\nPorta=" << port_ << "\r\n";
    if (!RunProgram(dir_, {"./tervosk", "L", "-U" + kUser, "-S" + kPassword}).ok) std::abort();
  }
  ~Workspace() {
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
    fs::remove_all(dir_);
    if (ours_.ok && peer_.ok) {
      // Printed here: the iteration count in the benchmarks' names keeps
      // them out of the shared ratio line.
      std::printf("RATIO %s_cpu %.2f\n", pair_.c_str(), peer_.cpu_seconds / ours_.cpu_seconds);
      std::printf("WALL_MBPS %s ours %.1f peer %.1f\n", pair_.c_str(), kFileBytes / ours_.wall_seconds / 1e6,
                  kFileBytes / peer_.wall_seconds / 1e6);
      std::printf("PEAK_RSS_MIB %.1f\n", ours_.peak_mib);
    }
  }

  const std::string& dir() const { return dir_; }
  const std::string& golmd() const { return golmd_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Keep(bool ours, const RunCost& cost) const { (ours ? ours_ : peer_) = cost; }

 private:
  void WriteNoise() const {
    std::ofstream out(Path("noise.bin"), std::ios::binary);
    std::vector<std::uint64_t> block(kBlock / 8);
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (std::size_t b = 0; b < kBlocks; ++b) {
      for (std::uint64_t& word : block) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        word = state;
      }
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(kBlock));
    }
  }

  void StartServer() {
    const std::string data = Path("server");
    if (!RunProgram(dir_, {golmd_, "user", "add", kUser, kPassword, "--flags", "6", "--data", data}).ok) std::abort();
    std::vector<std::string> argv = {golmd_, "serve", "--port", "0", "--data", data, "--config",
                                     VELTRANE_SAMPLE_CONFIGURATION};
    argv.insert(argv.end(), server_switches_.begin(), server_switches_.end());
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) std::abort();
    server_ = ::fork();
    if (server_ == 0) {
      ::dup2(out[1], 1);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // "golmd listening on 127.0.0.1:PORT"
    char line[128] = {};
    ssize_t got = ::read(out[0], line, sizeof line - 1);
    ::close(out[0]);
    const char* colon = got > 0 ? std::strrchr(line, ':') : nullptr;
    port_ = colon != nullptr ? std::atoi(colon + 1) : 0;
    if (port_ <= 0) std::abort();
  }

  std::string pair_;
  std::vector<std::string> server_switches_;
  std::string golmd_ = std::string(VELTRANE_BINARY_DIR) + "/server/golmd";
  std::string dir_;
  pid_t server_ = -1;
  int port_ = 0;
  mutable RunCost ours_;
  mutable RunCost peer_;
};

// Runs the program once untimed, so that both sides find the page cache in
// the same state, then once per iteration.
inline void Measure(benchmark::State& state, const Workspace& work, bool ours, const std::vector<std::string>& argv) {
  RunProgram(work.dir(), argv);
  RunCost total;
  total.ok = true;
  for (auto _ : state) {
    ::sync();
    RunCost cost = RunProgram(work.dir(), argv);
    if (!cost.ok) state.SkipWithError("the program failed");
    total.ok = total.ok && cost.ok;
    total.cpu_seconds += cost.cpu_seconds;
    total.wall_seconds += cost.wall_seconds;
    total.peak_mib = std::max(total.peak_mib, cost.peak_mib);
  }
  double bytes = kFileBytes * static_cast<double>(state.iterations());
  state.counters["bytes_per_second"] = benchmark::Counter(total.cpu_seconds > 0 ? bytes / total.cpu_seconds : 0);
  total.wall_seconds /= static_cast<double>(state.iterations());
  work.Keep(ours, total);
}

// The key and chaining value of the peer's runs.
inline const std::string kPeerKey = "0123456789ABCDEFFEDCBA987654321089ABCDEF01234567";
inline const std::string kPeerIv = "0123456789ABCDEF";

}  // namespace e2e
