// CMySock: states, error codes, time-out rules and peer name.
#include "common/my_sock.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/protocol/loopback.h"

namespace {

// Each call made in the wrong state returns 0 and sets kSockErrorWrongState: Connect or Close
// before Create, or a second Create. A successful Create resets the error to 0. Close then returns
// 1 and puts the state back to kNoSocket.
TEST(MySock, CallsInTheWrongState) {
  CMySock never_created;
  EXPECT_EQ(never_created.Connect("127.0.0.1", 1024), 0);
  EXPECT_EQ(never_created.GetLastError(), kSockErrorWrongState);
  EXPECT_EQ(never_created.Close(), 0);
  EXPECT_EQ(never_created.GetLastError(), kSockErrorWrongState);

  CMySock twice;
  ASSERT_EQ(twice.Create(), 1);
  EXPECT_EQ(twice.GetLastError(), 0);
  EXPECT_EQ(twice.Create(), 0);
  EXPECT_EQ(twice.GetLastError(), kSockErrorWrongState);
  EXPECT_EQ(twice.Close(), 1);
  EXPECT_EQ(twice.State(), CMySock::kNoSocket);
}

TEST(MySock, ConnectionFailures) {
  CMySock unknown;
  ASSERT_EQ(unknown.Create(), 1);
  // A host name that cannot be resolved reports kSockErrorInvalid, not a resolver code.
  EXPECT_EQ(unknown.Connect("no-such-host.invalid", 1024), 0);
  EXPECT_EQ(unknown.GetLastError(), kSockErrorInvalid);

  // The listener is closed when its scope ends, so the port it held should refuse the connection,
  // and Connect reports the plain errno value.
  int closed_port;
  {
    LoopbackListener listener;
    closed_port = listener.port();
  }
  CMySock refused;
  ASSERT_EQ(refused.Create(), 1);
  EXPECT_EQ(refused.Connect("127.0.0.1", closed_port), 0);
  EXPECT_EQ(refused.GetLastError(), ECONNREFUSED);

  CMySock bad_local;
  // A malformed local address is rejected by Create itself.
  EXPECT_EQ(bad_local.Create(0, kSockStream, 0, "300.1.1.1"), 0);
  EXPECT_EQ(bad_local.GetLastError(), kSockErrorInvalid);
}

// TimeoutSeconds reports one second more than the set value: the default of 300 gives 301, and 30
// gives 31. A value of 0 means no limit and reports 0, while a negative value goes back to the
// default.
TEST(MySock, TimeoutRules) {
  CMySock sock;
  EXPECT_EQ(sock.TimeoutSeconds(), 301);
  sock.SetTimeout(30);
  EXPECT_EQ(sock.TimeoutSeconds(), 31);
  sock.SetTimeout(0);
  EXPECT_EQ(sock.TimeoutSeconds(), 0);  // no limit
  sock.SetTimeout(-5);
  EXPECT_EQ(sock.TimeoutSeconds(), 301);
}

TEST(MySock, PeerNameAndLocalAddress) {
  LoopbackPair pair;
  std::string address, name;
  ASSERT_EQ(pair.client.GetPeerName(&address, &name), 1);
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_FALSE(name.empty());

  std::string local;
  std::string host = "localhost";
  // Resolving "localhost" gives the loopback address. The address output may be null when only the
  // name is wanted.
  EXPECT_EQ(GetLocalHostAddress(&local, &host, -1), 0);
  EXPECT_EQ(local, "127.0.0.1");
  std::string own;
  EXPECT_EQ(GetLocalHostAddress(nullptr, &own, 0), 0);
  EXPECT_FALSE(own.empty());
}

}  // namespace
