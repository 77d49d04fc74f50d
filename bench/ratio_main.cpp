// Main of every benchmark program. Benchmarks come in pairs named
// "<pair>/ours" and "<pair>/peer"; each reports a rate (SetBytesProcessed or
// SetItemsProcessed). After the usual table the program prints, for each pair
// in the order first seen,
//   RATIO <pair> <our rate / peer rate>
// so that a figure never depends on the speed of the machine it ran on.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      std::string name = run.benchmark_name();
      auto slash = name.rfind('/');
      if (slash == std::string::npos) continue;
      std::string pair = name.substr(0, slash);
      std::string side = name.substr(slash + 1);
      double rate = RateOf(run);
      if (rate <= 0) continue;
      if (rates_.find(pair) == rates_.end()) order_.push_back(pair);
      rates_[pair][side] = rate;
    }
  }

  void PrintRatios() const {
    for (const std::string& pair : order_) {
      const auto& sides = rates_.at(pair);
      auto ours = sides.find("ours");
      auto peer = sides.find("peer");
      if (ours == sides.end() || peer == sides.end()) continue;
      std::printf("RATIO %s %.2f\n", pair.c_str(), ours->second / peer->second);
    }
  }

 private:
  static double RateOf(const Run& run) {
    for (const char* key : {"bytes_per_second", "items_per_second"}) {
      auto counter = run.counters.find(key);
      if (counter != run.counters.end()) return counter->second.value;
    }
    return 0;
  }

  std::vector<std::string> order_;
  std::map<std::string, std::map<std::string, double>> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.PrintRatios();
  return 0;
}
