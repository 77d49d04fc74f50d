// Zipping and unzipping a 256 MiB file of mixed content: "tervosk Z" (level
// 6) against Info-ZIP's "zip -6" and "unzip", each run as a program. The
// rate counts the processor time (user + system) of the waited children, so
// that the load of a shared machine stays out of the ratio. An iteration
// takes seconds, so each side runs once.
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlock = 1 << 20;
constexpr std::size_t kBlocks = 256;

// Of the waited children so far.
double ChildProcessorSeconds() {
  struct rusage usage {};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A work directory with the source file, removed at exit.
class Workspace {
 public:
  Workspace() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltrane-zip-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    WriteSource();
    // tervosk reads its configuration from its own directory.
    for (const char* file : {"tervosk", "MARLUNE.CFC"})
      std::filesystem::copy_file(std::string(VELTRANE_BINARY_DIR) + "/console/" + file, Path(file));
    // The archive both extractions read.
    Shell("zip -q -6 peer-made.zip mixed.bin");
  }
  ~Workspace() { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Runs a command in the work directory; false when it fails.
  bool Shell(const std::string& command) const {
    return std::system(("cd '" + dir_ + "' && " + command).c_str()) == 0;
  }

 private:
  // Three blocks of record-like text to one block of noise, as in a batch of
  // institution files with some already compressed attachments.
  void WriteSource() const {
    std::ofstream out(Path("mixed.bin"), std::ios::binary);
    std::vector<char> block(kBlock);
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    static const char* const kWords[] = {"LINHA", "arquivo", "protocolo", "0001234", "valor;", "registro", "\r\n"};
    for (std::size_t b = 0; b < kBlocks; ++b) {
      if (b % 4 == 3) {
        for (char& c : block) c = static_cast<char>(next() >> 24);
      } else {
        std::size_t at = 0;
        while (at < block.size()) {
          std::string piece = std::string(kWords[next() % 7]) + " " + std::to_string(next() % 100000) + " ";
          for (char c : piece)
            if (at < block.size()) block[at++] = c;
        }
      }
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }

  std::string dir_;
};

const Workspace& Work() {
  static const Workspace work;
  return work;
}

// The rate the ratio line compares: bytes per second of processor time.
// It is set as a plain counter since the benchmark's own timers see neither
// a child's processor time nor only the work of an iteration.
void SetRate(benchmark::State& state, double seconds) {
  double bytes = static_cast<double>(state.iterations() * kBlocks * kBlock);
  state.counters["bytes_per_second"] = benchmark::Counter(seconds > 0 ? bytes / seconds : 0);
}

// Runs work once untimed, so that both sides find the page cache in the
// same state (the output of the run before freed, no earlier writes still
// waiting), then once per iteration, counting the processor time it took.
template <typename Operation>
void Measure(benchmark::State& state, Operation work) {
  work();
  double seconds = 0;
  for (auto _ : state) {
    ::sync();
    double start = ChildProcessorSeconds();
    bool ok = work();
    seconds += ChildProcessorSeconds() - start;
    if (!ok) state.SkipWithError("the operation failed");
  }
  SetRate(state, seconds);
}

void BM_ZipCreateOurs(benchmark::State& state) {
  const Workspace& work = Work();
  Measure(state, [&] {
    std::filesystem::remove(work.Path("ours.zip"));
    return work.Shell("./tervosk Z ours.zip mixed.bin -Q >/dev/null");
  });
}

void BM_ZipCreatePeer(benchmark::State& state) {
  const Workspace& work = Work();
  Measure(state, [&] {
    std::filesystem::remove(work.Path("peer.zip"));
    return work.Shell("zip -q -6 peer.zip mixed.bin");
  });
}

void BM_ZipExtractOurs(benchmark::State& state) {
  const Workspace& work = Work();
  Measure(state, [&] {
    std::filesystem::remove_all(work.Path("out-ours"));
    std::filesystem::create_directory(work.Path("out-ours"));
    return work.Shell("./tervosk Z peer-made.zip -U out-ours -Q >/dev/null");
  });
}

void BM_ZipExtractPeer(benchmark::State& state) {
  const Workspace& work = Work();
  Measure(state, [&] {
    std::filesystem::remove_all(work.Path("out-peer"));
    return work.Shell("unzip -q -o peer-made.zip -d out-peer");
  });
}

}  // namespace

BENCHMARK(BM_ZipCreateOurs)->Name("zip_create/ours")->Unit(benchmark::kSecond);
BENCHMARK(BM_ZipCreatePeer)->Name("zip_create/peer")->Unit(benchmark::kSecond);
BENCHMARK(BM_ZipExtractOurs)->Name("zip_extract/ours")->Unit(benchmark::kSecond);
BENCHMARK(BM_ZipExtractPeer)->Name("zip_extract/peer")->Unit(benchmark::kSecond);
