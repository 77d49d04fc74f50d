// Starting and stopping the reference server for the online tests.
#include "tests/console/golmd_server.h"

#include <netinet/in.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/console/tervosk_process.h"

GolmdServer::GolmdServer(std::string data_directory) : data_directory_(std::move(data_directory)) {}

// Acts only when Start forked a child (pid_ > 0). The child gets SIGTERM and is then reaped with
// waitpid, so no zombie is left. This also stops a server whose Start returned false.
GolmdServer::~GolmdServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

// The vector is "user", the caller's arguments, then "--data" and the data directory, so the
// directory always comes last. Only the exit code is returned.
int GolmdServer::User(const std::vector<std::string>& arguments) const {
  std::vector<std::string> all = {"user"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  all.insert(all.end(), {"--data", data_directory_});
  return RunProcess(BuiltProgram("server/golmd"), all, data_directory_).exit_code;
}

bool GolmdServer::Start(const std::string& config, const std::vector<std::string>& switches) {
  const std::string output = data_directory_ + "/golmd.out";
  // Port 0 lets the server choose its port. Start learns the port from the first line the server
  // writes to standard output, which the child redirects into golmd.out.
  std::vector<std::string> arguments = {BuiltProgram("server/golmd"), "serve", "--address", "127.0.0.1", "--port", "0",
                                        "--data", data_directory_, "--config", config, "--trace",
                                        data_directory_ + "/trace.log"};
  arguments.insert(arguments.end(), switches.begin(), switches.end());
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // Truncating keeps a line left by an earlier run from being read as this server's address.
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // On a failed redirect or exec the child exits with 127. The parent then never sees a line and
    // gives up when its polling ends.
    if (out < 0 || dup2(out, 1) < 0) _exit(127);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // It says "golmd listening on 127.0.0.1:PORT" once it listens.
  for (int wait = 0; wait < 500; ++wait) {
    std::ifstream in(output);
    std::string line;
    // in.good() stays true only when the line ended in a newline, so a half-written line is not
    // taken. The file is reopened on each pass to see new output.
    if (std::getline(in, line) && in.good()) {
      std::size_t colon = line.rfind(':');
      port_ = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
      return port_ > 0;
    }
    // 500 passes of 20 ms wait about ten seconds. When they run out, pid_ stays set, so the
    // destructor still stops the child.
    usleep(20000);
  }
  return false;
}

std::string GolmdServer::Trace() const {
  std::ifstream in(data_directory_ + "/trace.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Binding port 0 on loopback makes the system pick a free port. getsockname reads that port back,
// and closing the socket leaves nothing listening on it.
int ClosedLoopbackPort() {
  int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(descriptor);
  return ntohs(address.sin_port);
}
