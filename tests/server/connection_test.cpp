// The server over loopback sockets: hostile frames, the connection limit,
// the trace, and the failure switches as a client meets them.
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

#include "server/connection.h"
#include "socket_client.h"

namespace {

using Outcome = Client::Outcome;

// Sends the 111 opening with operation 62 and does not wait for the reply.
void LogOn(Client& client) {
  const std::vector<std::uint8_t> payload = OpeningPayload(ClientRecord());
  client.SendMessage(Header(111, 62, payload.size()), payload);
}

// Each bad frame drops only its own connection: a 10-byte header followed by a close, and the
// lengths 0x7FFFFFFF, 15 (less than the 16-byte header) and -16. A new client logged on afterwards
// still gets 112, so the listener keeps serving.
TEST_F(ServerTest, HostileFramesDropOnlyTheirConnection) {
  TraceLog trace;
  const ServerContext context = Context();
  RunningServer server(context, trace);
  {
    Client short_header(server.port());
    const std::array<std::uint8_t, 10> bytes{};
    short_header.Send(bytes);
  }
  for (std::int32_t length : {0x7FFFFFFF, 15, -16}) {
    Client absurd(server.port());
    absurd.SendMessage({111, 62, length, 0});
    EXPECT_EQ(absurd.Receive().outcome, Outcome::kClosed) << length;
  }
  Client fine(server.port());
  LogOn(fine);
  const Client::Received reply = fine.Receive();
  ASSERT_EQ(reply.outcome, Outcome::kMessage);
  EXPECT_EQ(reply.header.code, 112);
}

TEST_F(ServerTest, TraceHasALinePerMessage) {
  const std::filesystem::path path = dir_ / "trace.txt";
  TraceLog trace;
  std::string error;
  ASSERT_TRUE(trace.Open(path.string(), error));
  const ServerContext context = Context();
  {
    RunningServer server(context, trace);
    Client client(server.port());
    LogOn(client);
    ASSERT_EQ(client.Receive().outcome, Outcome::kMessage);
  }
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  // A trace line gives code/operation/status and the frame size. The opening is 272 bytes, which
  // is 16 of header plus 256 of payload.
  EXPECT_NE(text.str().find("] received 111/62/0, 272 bytes\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("] sent 112/0/0, 280 bytes\n"), std::string::npos) << text.str();
}

TEST_F(ServerTest, ConnectionsBeyondTheLimitAreClosed) {
  TraceLog trace;
  const ServerContext context = Context();
  // With a limit of 1, the first client has been answered and so holds the only place.
  RunningServer server(context, trace, 1);
  Client first(server.port());
  LogOn(first);
  ASSERT_EQ(first.Receive().outcome, Outcome::kMessage);  // the first is being served
  Client second(server.port());
  EXPECT_EQ(second.Receive().outcome, Outcome::kClosed);
}

// A client that sends a byte now and then, never a whole frame, is closed
// once the time-out has passed since the frame began.
TEST_F(ServerTest, ATricklingClientIsClosedAtTheTimeOut) {
  TraceLog trace;
  const ServerContext context = Context();
  int ends[2];
  // A socketpair drives ServeConnection directly, without a listener.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  std::atomic<bool> done{false};
  std::thread serving([&] {
    ServeConnection(ends[0], ConnectionSettings{1, "trickle", 1}, context, trace);
    done = true;
  });
  std::array<std::uint8_t, 16> header{};
  EncodeFrameHeader(header, {111, 62, 1000, 0});
  const auto start = std::chrono::steady_clock::now();
  // One byte every 250 ms would need 4 s for the whole 16-byte header. The loop stops sending once
  // the server has given up, and the server must do so within 2.5 s.
  for (std::size_t i = 0; i < header.size() && !done; ++i) {
    // MSG_NOSIGNAL keeps a send to an already closed peer from raising SIGPIPE.
    send(ends[1], &header[i], 1, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(done);
  EXPECT_LT(waited, std::chrono::milliseconds(2500));
  close(ends[1]);
  serving.join();
  close(ends[0]);
}

struct SwitchCase {
  const char* name;
  FailureSwitches switches;
  Outcome outcome;
  std::int32_t code;  // of the reply, when one comes
};

class Switches : public ServerTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(Switches, ActOnTheFirstAnswer) {
  const SwitchCase& c = GetParam();
  switches_ = c.switches;
  TraceLog trace;
  const ServerContext context = Context();
  RunningServer server(context, trace);
  Client client(server.port());
  LogOn(client);
  // A Silent case waits only 300 ms, since no reply will ever come.
  const Client::Received reply = client.Receive(c.outcome == Outcome::kSilent ? 300 : 5000);
  EXPECT_EQ(reply.outcome, c.outcome);
  if (c.outcome == Outcome::kMessage) {
    EXPECT_EQ(reply.header.code, c.code);
  }
}

// close_after 0 closes on accepting, 1 closes on the opening, and 2 lets the first answer, 112,
// through. wrong_code_at 2 leaves the first answer correct. The lambda turns each case's name into
// its test name.
INSTANTIATE_TEST_SUITE_P(
    Connection, Switches,
    ::testing::Values(SwitchCase{"CloseOnAccepting", {.close_after = 0}, Outcome::kClosed, 0},
                      SwitchCase{"CloseOnTheOpening", {.close_after = 1}, Outcome::kClosed, 0},
                      SwitchCase{"CloseLater", {.close_after = 2}, Outcome::kMessage, 112},
                      SwitchCase{"Silent", {.silent_after = 1}, Outcome::kSilent, 0},
                      SwitchCase{"WrongCode", {.wrong_code = 150}, Outcome::kMessage, 150},
                      SwitchCase{"WrongCodeLater", {.wrong_code = 150, .wrong_code_at = 2}, Outcome::kMessage, 112},
                      SwitchCase{"RefusePassword", {.refuse_password = true}, Outcome::kMessage, 191}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
