// A whole send: "tervosk E -S" of a 512 MiB file that does not compress, to
// golmd on the loopback in its acknowledge-only mode, against
// "openssl enc -des-ede3-cbc" of the same file. Both run as programs; the
// rate counts each one's own processor time (user + system, from wait4), so
// that the load of a shared machine and the server's work stay out of the
// ratio. At the end the program prints that ratio, the wall-clock rate of
// both and tervosk's peak resident memory:
//   RATIO e2e_send_cpu <(bytes per processor second of tervosk) / (of openssl)>
//   WALL_MBPS e2e_send ours <MB/s> peer <MB/s>
//   PEAK_RSS_MIB <tervosk's peak>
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

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 1 << 20;
constexpr std::size_t kBlocks = 512;
constexpr double kFileBytes = static_cast<double>(kBlock * kBlocks);
const std::string kUser = "000010001.OPER1";
const std::string kPassword = "SENHA12";

// What one program run cost.
struct RunCost {
  bool ok = false;
  double cpu_seconds = 0;
  double wall_seconds = 0;
  double peak_mib = 0;
};

// Runs argv in directory with the output to /dev/null, and waits for it.
RunCost RunProgram(const std::string& directory, std::vector<std::string> argv) {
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

// The work directory: the file, a copy of tervosk logged on to a golmd that
// only acknowledges what it receives. Removed, and golmd stopped, at exit.
class Workspace {
 public:
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "veltrane-send-bench-XXXXXX").string();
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
      std::printf("RATIO e2e_send_cpu %.2f\n", peer_.cpu_seconds / ours_.cpu_seconds);
      std::printf("WALL_MBPS e2e_send ours %.1f peer %.1f\n", kFileBytes / ours_.wall_seconds / 1e6,
                  kFileBytes / peer_.wall_seconds / 1e6);
      std::printf("PEAK_RSS_MIB %.1f\n", ours_.peak_mib);
    }
  }

  const std::string& dir() const { return dir_; }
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
    const std::string golmd = std::string(VELTRANE_BINARY_DIR) + "/server/golmd";
    const std::string data = Path("server");
    if (!RunProgram(dir_, {golmd, "user", "add", kUser, kPassword, "--flags", "6", "--data", data}).ok) std::abort();
    int out[2];
    if (::pipe(out) != 0) std::abort();
    server_ = ::fork();
    if (server_ == 0) {
      ::dup2(out[1], 1);
      ::execl(golmd.c_str(), golmd.c_str(), "serve", "--port", "0", "--data", data.c_str(), "--config",
              VELTRANE_SAMPLE_CONFIGURATION, "--ack-only", static_cast<char*>(nullptr));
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

  std::string dir_;
  pid_t server_ = -1;
  int port_ = 0;
  mutable RunCost ours_;
  mutable RunCost peer_;
};

const Workspace& Work() {
  static const Workspace work;
  return work;
}

// Runs the program once untimed, so that both sides find the page cache in
// the same state, then once per iteration.
void Measure(benchmark::State& state, bool ours, const std::vector<std::string>& argv) {
  const Workspace& work = Work();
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

void BM_SendOurs(benchmark::State& state) {
  Measure(state, true, {"./tervosk", "E", "noise.bin", "-D4020", "-S", "-Q"});
}

void BM_SendPeer(benchmark::State& state) {
  Measure(state, false,
          {"openssl", "enc", "-des-ede3-cbc", "-K", "0123456789ABCDEFFEDCBA987654321089ABCDEF01234567", "-iv",
           "0123456789ABCDEF", "-in", "noise.bin", "-out", "peer.enc"});
}

}  // namespace

BENCHMARK(BM_SendOurs)->Name("e2e_send_cpu/ours")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SendPeer)->Name("e2e_send_cpu/peer")->Unit(benchmark::kSecond)->Iterations(1);
