// TCP connections on 127.0.0.1: the engine as server and as client of a python3 peer that
// exchanges 1 MiB each way, the states after the peer closes, and the address handling.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/vk_testenv.h"
#include "driver/vk_driversocket.h"
#include "driver/vk_xsession.h"

namespace {

using vk_xtest::Process;

const int kexchange = 1 << 20;
const int kengineseed = 11, kpeerseed = 29;

std::vector<uint8_t> pattern(int seed, int size) {
  std::vector<uint8_t> p(static_cast<size_t>(size));
  for (int i = 0; i < size; i++) p[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + seed + (i >> 9));
  return p;
}

// A port that nothing listens on at the moment.
int freeport() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
  getsockname(s, reinterpret_cast<sockaddr *>(&sa), &len);
  close(s);
  return ntohs(sa.sin_port);
}

std::string address(const char *host, int port) { return std::string(host) + "," + std::to_string(port); }

void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

class SocketTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_driver_networkinstall();
  }
  void TearDown() override {
    vk_driver_networkuninstall();
    VkEngineTest::TearDown();
  }

  bool startpeer(Process &peer, const char *mode, int port) {
    return peer.start({"/usr/bin/env", "python3", std::string(VK_TEST_SOURCE_DIR) + "/tools/socketpeer.py", mode, std::to_string(port),
                       std::to_string(kexchange), std::to_string(kpeerseed), std::to_string(kengineseed)},
                      {});
  }

  // Sends the engine's pattern while it receives the peer's, as a frame loop would; then the peer
  // closes: reads give 0 and the status drops to 0, and writes to the closed peer do not end the
  // process.
  void exchange(vk_tdriverconnection *c, Process &peer) {
    std::vector<uint8_t> out = pattern(kengineseed, kexchange), in(kexchange);
    int sent = 0, got = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((sent < kexchange || got < kexchange) && std::chrono::steady_clock::now() < end) {
      int w = vk_driver_networkwrite(c, out.data() + sent, std::min(kexchange - sent, 100000));
      int r = vk_driver_networkread(c, in.data() + got, kexchange - got);
      sent += w;
      got += r;
      ASSERT_EQ(vk_driver_networkgetstatus(c), 1);
      if (w == 0 && r == 0) pause();
    }
    ASSERT_EQ(sent, kexchange);
    ASSERT_EQ(got, kexchange);
    EXPECT_TRUE(in == pattern(kpeerseed, kexchange)) << "the peer's bytes arrive as sent";
    EXPECT_EQ(peer.waitline("received", 30000), "received 1048576 ok");
    EXPECT_EQ(peer.wait(30000), 0);

    char byte;
    while (vk_driver_networkgetstatus(c) == 1 && std::chrono::steady_clock::now() < end) {
      EXPECT_EQ(vk_driver_networkread(c, &byte, 1), 0);
      pause();
    }
    EXPECT_EQ(vk_driver_networkgetstatus(c), 0) << "the peer closed";
    EXPECT_EQ(vk_driver_networkread(c, &byte, 1), 0);
    // The record stays readable; writes to it do nothing.
    EXPECT_EQ(vk_driver_networkwrite(c, out.data(), 10), 0);
  }
};

TEST_F(SocketTest, EngineServesAPeer) {
  int port = freeport();
  std::string here = address("127.0.0.1", port);
  // No peer yet: null, and the port keeps listening.
  EXPECT_EQ(vk_driver_networkserverconnect(here.c_str()), nullptr);
  Process peer;
  ASSERT_TRUE(startpeer(peer, "client", port));
  vk_tdriverconnection *c = nullptr;
  for (int i = 0; i < 15000 && c == nullptr; i++) {
    c = vk_driver_networkserverconnect(here.c_str());
    if (c == nullptr) pause();
  }
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->address, "127.0.0.1");
  char text[vk_stringsize];
  vk_driver_networkgetaddress(c, text);
  EXPECT_EQ(std::string(text), here);
  exchange(c, peer);
  vk_driver_networkdisconnect(c);
}

TEST_F(SocketTest, EngineDialsAPeer) {
  int port = freeport();
  Process peer;
  ASSERT_TRUE(startpeer(peer, "server", port));
  ASSERT_EQ(peer.waitline("ready", 30000), "ready");
  // A host name is not looked up: it has to be resolved first.
  EXPECT_EQ(vk_driver_networkclientconnect(address("localhost", port).c_str()), nullptr);
  char resolved[vk_stringsize];
  vk_driver_networkgetaddressbyname("localhost", resolved);
  EXPECT_STREQ(resolved, "127.0.0.1");
  vk_tdriverconnection *c = vk_driver_networkclientconnect(address(resolved, port).c_str());
  ASSERT_NE(c, nullptr);
  exchange(c, peer);
  vk_driver_networkdisconnect(c);
}

TEST_F(SocketTest, ServerBindsTheAddressItIsGiven) {
  int port = freeport();
  // An address of no interface here: the listen fails and leaves nothing behind.
  EXPECT_EQ(vk_driver_networkserverconnect(address("192.0.2.1", port).c_str()), nullptr);
  std::string here = address("127.0.0.1", port);
  EXPECT_EQ(vk_driver_networkserverconnect(here.c_str()), nullptr);
  // Listening on 127.0.0.1 only: another loopback address is refused.
  EXPECT_EQ(vk_driver_networkclientconnect(address("127.0.0.2", port).c_str()), nullptr);
  vk_tdriverconnection *client = vk_driver_networkclientconnect(here.c_str());
  ASSERT_NE(client, nullptr);
  vk_tdriverconnection *server = nullptr;
  for (int i = 0; i < 1000 && server == nullptr; i++) {
    server = vk_driver_networkserverconnect(here.c_str());
    if (server == nullptr) pause();
  }
  ASSERT_NE(server, nullptr);
  // An empty read: 0, and the connection stays up.
  char buffer[16];
  EXPECT_EQ(vk_driver_networkread(server, buffer, sizeof buffer), 0);
  EXPECT_EQ(vk_driver_networkgetstatus(server), 1);
  EXPECT_EQ(vk_driver_networkread(server, buffer, 0), 0);
  EXPECT_EQ(vk_driver_networkread(server, buffer, -5), 0);
  EXPECT_EQ(vk_driver_networkgetstatus(server), 1);
  EXPECT_EQ(vk_driver_networkwrite(client, "hello", 5), 5);
  int n = 0;
  for (int i = 0; i < 1000 && n == 0; i++) {
    n = vk_driver_networkread(server, buffer, sizeof buffer);
    if (n == 0) pause();
  }
  EXPECT_EQ(n, 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  // Closing one end breaks the other, and writing there keeps the process alive.
  vk_driver_networkdisconnect(client);
  for (int i = 0; i < 1000 && vk_driver_networkgetstatus(server); i++) {
    vk_driver_networkwrite(server, "x", 1);
    pause();
  }
  EXPECT_EQ(vk_driver_networkgetstatus(server), 0);
  vk_driver_networkdisconnect(server);
}

TEST_F(SocketTest, AddressesAndTheUninstalledLayer) {
  char text[vk_stringsize] = "old";
  vk_driver_networkgetaddress(nullptr, text);
  EXPECT_STREQ(text, "");
  vk_driver_networkgetaddressbyname(nullptr, text);
  EXPECT_STREQ(text, "");
  strcpy(text, "old");
  vk_driver_networkgetaddressbyname("no-such-host.invalid", text);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(vk_driver_networkclientconnect(""), nullptr);
  EXPECT_EQ(vk_driver_networkclientconnect(nullptr), nullptr);
  EXPECT_EQ(vk_driver_networkgetstatus(nullptr), 0);
  EXPECT_EQ(vk_driver_networkisenabled(), 1);
  vk_driver_networkinstall();  // a second install changes nothing
  vk_driver_networkuninstall();
  EXPECT_EQ(vk_driver_networkisenabled(), 0);
  EXPECT_EQ(vk_driver_networkserverconnect(address("127.0.0.1", freeport()).c_str()), nullptr);
}

}  // namespace
