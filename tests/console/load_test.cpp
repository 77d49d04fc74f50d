// Load on the reference server: 32 tervosk processes at once, each in a
// sandbox of its own, send files of random size (some in several volumes) and
// receive files that "golmd publish" keeps publishing for their units while
// the run lasts, while the server replies to every file it receives.
// Afterwards every file a client reported as sent is on the server byte for
// byte with its reply, every file it reported as received is what was
// published, no session was refused and the server kept no descriptor.
// GOLMD_LOAD_SECONDS sets how long the clients keep starting transfers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iterator>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/sha1_text.h"
#include "tests/console/golmd_server.h"
#include "tests/console/tervosk_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kPassword = "SENHA12";
const std::string kSampleConfiguration = std::string(VELTRANE_TEST_DATA) + "/../../data/MARLUNE.CFG";
constexpr int kClients = 32;  // the server's default connection limit: none may be refused
constexpr int kSharedFrom = 28;  // clients from here on share a unit by pairs
constexpr int kWaitingPerUnit = 2;  // files the publishers keep waiting for each unit
constexpr int kPublishers = 2;  // "golmd publish" processes at once
constexpr int kProcessSeconds = 120;  // one tervosk run, however loaded the machine

int BudgetSeconds() {
  const char* text = std::getenv("GOLMD_LOAD_SECONDS");
  const int seconds = text ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 10;
}

// A few KiB to a few hundred, incompressible noise or repetitive text.
std::string RandomContent(std::mt19937& random) {
  const std::size_t size = 4096 + random() % (320 * 1024);
  std::string bytes(size, '\0');
  if (random() % 3 == 0) {
    for (std::size_t i = 0; i < size; ++i) bytes[i] = "Linha do balancete 0123456789\r\n"[(i + size) % 31];
  } else {
    for (char& byte : bytes) byte = static_cast<char>(random());
  }
  return bytes;
}

std::string Unit(int client) {
  const int unit = client < kSharedFrom ? client : kSharedFrom + (client - kSharedFrom) / 2 * 2;
  return "00002" + std::to_string(1000 + unit);
}

std::string User(int client) {
  return Unit(client) + (client < kSharedFrom || client % 2 == 0 ? ".OPER1" : ".OPER2");
}

// The last line a run wrote, to tell failures apart.
std::string LastLine(const std::string& out) {
  std::string text = out;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.substr(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
}

struct Published {
  std::string protocol;
  std::string sha1;
  std::size_t size = 0;
};

struct Transfer {
  bool send = true;
  std::string protocol;
  std::string sha1;
  std::size_t size = 0;
  double seconds = 0;
};

// What every thread of the run shares.
class LoadRun {
 public:
  // Every client of the unit receives the file: those sharing a unit take
  // the same files, often at the same time.
  void Publish(const std::string& unit, const Published& file) {
    std::lock_guard lock(mutex_);
    published_.push_back(file.protocol);
    for (int client = 0; client < kClients; ++client)
      if (Unit(client) == unit) waiting_[client].push_back(file);
  }
  std::optional<Published> Take(int client) {
    std::lock_guard lock(mutex_);
    std::deque<Published>& files = waiting_[client];
    if (files.empty()) return std::nullopt;
    Published file = files.front();
    files.pop_front();
    return file;
  }
  // The fewest files any client of the unit has still to receive.
  std::size_t Waiting(const std::string& unit) {
    std::lock_guard lock(mutex_);
    std::size_t fewest = SIZE_MAX;
    for (int client = 0; client < kClients; ++client)
      if (Unit(client) == unit) fewest = std::min(fewest, waiting_[client].size());
    return fewest;
  }
  void Done(const Transfer& transfer) {
    std::lock_guard lock(mutex_);
    done_.push_back(transfer);
  }
  void Error(const std::string& kind, const std::string& example) {
    std::lock_guard lock(mutex_);
    if (errors_[kind]++ == 0) examples_[kind] = example;
  }
  // Only once every thread has ended.
  const std::vector<Transfer>& done() const { return done_; }
  const std::vector<std::string>& published() const { return published_; }
  const std::map<std::string, int>& errors() const { return errors_; }
  const std::map<std::string, std::string>& examples() const { return examples_; }

 private:
  std::mutex mutex_;
  std::map<int, std::deque<Published>> waiting_;
  std::vector<Transfer> done_;
  std::vector<std::string> published_;
  std::map<std::string, int> errors_;
  std::map<std::string, std::string> examples_;
};

// What each open descriptor of a process refers to.
std::multiset<std::string> OpenDescriptors(pid_t pid) {
  std::error_code failure;
  std::multiset<std::string> targets;
  for (fs::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", failure), end; !failure && entry != end;
       entry.increment(failure))
    targets.insert(fs::read_symlink(entry->path(), failure).string());
  return targets;
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class GolmdLoad : public ::testing::Test {
 protected:
  // One client: its user, its logon, then sends and receipts in turn until
  // the end of the run.
  void Client(int client, const TervoskSandbox& program, std::latch& ready, std::latch& go,
              const Clock::time_point& end) {
    std::mt19937 random(static_cast<unsigned>(client) * 7919u + 17u);
    const int added = server_.User({"add", User(client), kPassword, "--flags", "6"});
    if (added != 0) run_.Error("user add exit " + std::to_string(added), User(client));
    program.WriteFile("MARLUNE.INI", "[Main]\r\nServidor=127.0.0.1\r\nPorta=" + std::to_string(server_.port()) + "\r\n");
    const ProcessResult logon = program.Run({"L", "-U" + User(client), "-S" + kPassword});
    if (logon.exit_code != 0) run_.Error("logon exit " + std::to_string(logon.exit_code), LastLine(logon.out));
    ready.count_down();
    go.wait();
    for (int turn = 0; logon.exit_code == 0 && Clock::now() < end; ++turn) {
      std::optional<Published> waiting = turn % 2 == 0 ? run_.Take(client) : std::nullopt;
      if (waiting) {
        Receive(program, random, *waiting);
      } else {
        Send(program, random);
      }
    }
  }

  void Send(const TervoskSandbox& program, std::mt19937& random) {
    const std::string content = RandomContent(random);
    program.WriteFile("envio.bin", content);
    fs::remove(program.Path("AERVOSK.NUM"));
    std::vector<std::string> arguments = {"E", "envio.bin", "-D4020"};
    if (random() % 2 == 0) arguments.push_back("-V65536");  // several volumes when larger
    if (random() % 2 == 0) arguments.push_back("-S");
    const auto start = Clock::now();
    const ProcessResult run = RunProcess(program.Path("tervosk"), arguments, program.directory(), {}, kProcessSeconds);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (run.exit_code != 0) {
      run_.Error("send exit " + std::to_string(run.exit_code), LastLine(run.out));
      return;
    }
    const std::string number = program.ReadFile("AERVOSK.NUM").substr(0, 8);
    run_.Done({true, number, Sha1Text(content), content.size(), seconds});
  }

  void Receive(const TervoskSandbox& program, std::mt19937& random, const Published& file) {
    fs::remove(program.Path("recebido.bin"));
    std::vector<std::string> arguments = {"R", "-N" + file.protocol, "recebido.bin"};
    if (random() % 2 == 0) arguments.push_back("-S");       // as it is rather than zipped
    if (random() % 2 == 0) arguments.push_back("-V65536");  // in volumes when sent as it is
    const auto start = Clock::now();
    const ProcessResult run = RunProcess(program.Path("tervosk"), arguments, program.directory(), {}, kProcessSeconds);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (run.exit_code != 0) {
      run_.Error("receipt exit " + std::to_string(run.exit_code), LastLine(run.out));
      return;
    }
    if (Sha1Text(program.ReadFile("recebido.bin")) != file.sha1) {
      run_.Error("receipt differs from what was published", file.protocol);
      return;
    }
    run_.Done({false, file.protocol, file.sha1, file.size, seconds});
  }

  // Keeps files waiting for its share of the units from the start until stop.
  void Publisher(int share, const std::atomic<bool>& stop) {
    std::mt19937 random(4711u + static_cast<unsigned>(share));
    std::set<std::string> all;
    for (int client = 0; client < kClients; ++client) all.insert(Unit(client));
    std::vector<std::string> units;
    int index = 0;
    for (const std::string& unit : all)
      if (index++ % kPublishers == share) units.push_back(unit);
    int published = 0;
    while (!stop) {
      bool any = false;
      for (const std::string& unit : units) {
        if (stop) break;
        if (run_.Waiting(unit) >= kWaitingPerUnit) continue;
        any = true;
        const std::string content = RandomContent(random);
        const std::string name = "pub" + std::to_string(share) + "-" + std::to_string(++published) + ".bin";
        publisher_directory_.WriteFile(name, content);
        const ProcessResult run = RunProcess(BuiltProgram("server/golmd"),
                                             {"publish", unit, publisher_directory_.Path(name), "--document", "4020",
                                              "--name", name, "--data", server_directory_.directory()},
                                             publisher_directory_.directory(), {}, kProcessSeconds);
        fs::remove(publisher_directory_.Path(name));
        if (run.exit_code != 0) {
          run_.Error("publish exit " + std::to_string(run.exit_code), LastLine(run.err));
          continue;
        }
        run_.Publish(unit, {run.out.substr(0, 8), Sha1Text(content), content.size()});
      }
      if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  ScratchDirectory server_directory_;
  ScratchDirectory publisher_directory_;
  GolmdServer server_{server_directory_.directory()};
  LoadRun run_;
};

TEST_F(GolmdLoad, ThirtyTwoClientsSendAndReceiveWithoutLoss) {
  ASSERT_TRUE(server_.Start(kSampleConfiguration, {"--demo-reply"}));
  const std::multiset<std::string> descriptors_before = OpenDescriptors(server_.pid());
  const int budget = BudgetSeconds();
  std::latch ready(kClients);
  std::latch go(1);
  Clock::time_point end;
  // Copied before any thread starts a process: a copy still open for
  // writing in a child of another thread could not be run ("text file busy").
  std::vector<std::unique_ptr<TervoskSandbox>> sandboxes;
  for (int client = 0; client < kClients; ++client) sandboxes.push_back(std::make_unique<TervoskSandbox>());
  // Files wait for the units from the start: the publishers run while the clients log on.
  std::atomic<bool> stop_publishing{false};
  std::vector<std::thread> publishers;
  for (int share = 0; share < kPublishers; ++share)
    publishers.emplace_back([this, share, &stop_publishing] { Publisher(share, stop_publishing); });
  std::vector<std::thread> clients;
  for (int client = 0; client < kClients; ++client)
    clients.emplace_back([this, client, &sandboxes, &ready, &go, &end] {
      Client(client, *sandboxes[static_cast<std::size_t>(client)], ready, go, end);
    });
  // The run starts once every client logged on.
  ready.wait();
  const int connections_before = Count(server_.Trace(), "connection from");
  const auto start = Clock::now();
  end = start + std::chrono::seconds(budget);
  go.count_down();
  std::this_thread::sleep_until(end);
  stop_publishing = true;
  for (std::thread& thread : clients) thread.join();
  for (std::thread& thread : publishers) thread.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  // Whatever a client reported as sent is stored whole, under a protocol of
  // its own that no publication took either.
  std::set<std::string> protocols(run_.published().begin(), run_.published().end());
  if (protocols.size() != run_.published().size()) run_.Error("publication protocol given twice", "");
  for (const Transfer& transfer : run_.done()) {
    if (!transfer.send) continue;
    if (!protocols.insert(transfer.protocol).second) run_.Error("send protocol given twice", transfer.protocol);
    const std::string stored = server_directory_.ReadFile("files/" + transfer.protocol);
    if (Sha1Text(stored) != transfer.sha1) run_.Error("send stored differently", transfer.protocol);
  }
  // Each of them got its reply, a short file published by the server itself.
  std::set<std::string> answered;
  const std::string reply_start = "Resposta ao protocolo ";
  for (const auto& entry : fs::directory_iterator(server_directory_.Path("files")))
    if (entry.is_regular_file() && entry.file_size() < 200) {
      const std::string text = server_directory_.ReadFile("files/" + entry.path().filename().string());
      if (text.starts_with(reply_start)) answered.insert(text.substr(reply_start.size(), 8));
    }
  for (const Transfer& transfer : run_.done())
    if (transfer.send && !answered.contains(transfer.protocol)) run_.Error("send without its reply", transfer.protocol);
  // The zips made for receipts are gone; a send that failed may leave its
  // part for a resume, else none is left.
  const bool failures = !run_.errors().empty();
  for (const auto& entry : fs::directory_iterator(server_directory_.Path("files"))) {
    const std::string name = entry.path().filename().string();
    if (name.find(".out.") != std::string::npos) run_.Error("receipt zip left", name);
    if (!failures && entry.path().extension() == ".part") run_.Error("part file left", name);
  }
  // Finished connections are let go within a second.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::string trace = server_.Trace();
  const int refused = Count(trace, "] refused:");
  if (refused > 0) run_.Error("connection refused", "");
  const std::multiset<std::string> descriptors_after = OpenDescriptors(server_.pid());
  std::vector<std::string> kept;
  std::set_difference(descriptors_after.begin(), descriptors_after.end(), descriptors_before.begin(),
                      descriptors_before.end(), std::back_inserter(kept));
  if (!kept.empty()) run_.Error("descriptors kept by the server", kept.front());
  int status = 0;
  if (waitpid(server_.pid(), &status, WNOHANG) != 0) run_.Error("server ended", std::to_string(status));

  struct Figures {
    int count = 0;
    double bytes = 0, total = 0, longest = 0;
  } sends, receipts;
  for (const Transfer& transfer : run_.done()) {
    Figures& figures = transfer.send ? sends : receipts;
    ++figures.count;
    figures.bytes += static_cast<double>(transfer.size);
    figures.total += transfer.seconds;
    figures.longest = std::max(figures.longest, transfer.seconds);
  }
  const int sessions = Count(trace, "connection from") - connections_before;
  int errors = 0;
  for (const auto& [kind, count] : run_.errors()) errors += count;
  std::printf("\ngolmd under load: %d clients, %d s of new transfers, %.1f s in all\n", kClients, budget, seconds);
  std::printf("  %-9s %6s %10s %8s %9s %9s\n", "transfer", "count", "MiB", "MiB/s", "avg s", "max s");
  for (const auto& [name, figures] : {std::pair{"sends", sends}, std::pair{"receipts", receipts}})
    std::printf("  %-9s %6d %10.2f %8.2f %9.2f %9.2f\n", name, figures.count, figures.bytes / 1048576,
                figures.bytes / 1048576 / seconds, figures.count ? figures.total / figures.count : 0.0,
                figures.longest);
  std::printf("  sessions %d (%.1f/s), files published %zu, connections refused %d, errors %d\n", sessions,
              sessions / seconds, run_.published().size(), refused, errors);
  for (const auto& [kind, count] : run_.errors())
    std::printf("  error %-40s %4d  e.g. %s\n", kind.c_str(), count, run_.examples().at(kind).c_str());
  std::fflush(stdout);

  EXPECT_EQ(errors, 0);
  EXPECT_GT(sends.count, kClients / 2);
  EXPECT_GT(receipts.count, 0);
}

}  // namespace
