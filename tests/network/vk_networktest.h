// Test support of the network tests: the engine connected with itself over 127.0.0.1.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_scratchbuffer.h"
#include "driver/vk_driver.h"
#include "file/vk_stream.h"
#include "network/vk_network.h"

// Little-endian words and joined byte runs.
inline std::vector<uint8_t> word(int32_t v) {
  std::vector<uint8_t> b(4);
  memcpy(b.data(), &v, 4);
  return b;
}
inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline std::string here(int port) { return "127.0.0.1," + std::to_string(port); }

// A port of 127.0.0.1 that nothing uses at the moment, chosen by the system (so that test programs
// running at the same time never pick the same one).
inline int vk_test_freeport() {
#ifdef _WIN32
  // Windows Sockets count their users: this one is given back below.
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  bool made = s != INVALID_SOCKET;
#else
  int s = socket(AF_INET, SOCK_STREAM, 0);
  bool made = s >= 0;
#endif
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (made && bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) == 0)
    port = ntohs(a.sin_port);
#ifdef _WIN32
  if (made) closesocket(s);
  WSACleanup();
#else
  if (made) close(s);
#endif
  return port;
}

class VkNetworkPairTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_scratchbuffer_install();
    vk_stream_install();
    vk_network_install();
  }
  void TearDown() override {
    vk_network_setstalllimit(0);
    vk_network_uninstall();
    vk_stream_uninstall();
    vk_scratchbuffer_uninstall();
    VkEngineTest::TearDown();
  }

  // A connection made by the engine with itself: the server end polled until the client connects.
  // A port nothing listens on (a port the engine served keeps listening until the module goes).
  static int freeport() { return vk_test_freeport(); }

  void pair() {
    port = freeport();
    ASSERT_EQ(vk_network_serverconnect(here(port).c_str()), nullptr);
    connectpair();
  }
  // Both ends on the port, which is listening already.
  void connectpair() {
    client = vk_network_clientconnect(here(port).c_str());
    ASSERT_NE(client, nullptr);
    for (int i = 0; i < 5000 && server == nullptr; i++) {
      server = vk_network_serverconnect(here(port).c_str());
      if (server == nullptr) vk_driver_sleep(1);
    }
    ASSERT_NE(server, nullptr);
  }
  void unpair() {
    vk_network_disconnect(client);
    vk_network_disconnect(server);
    client = server = nullptr;
  }
  void send(const std::vector<uint8_t> &bytes) {
    ASSERT_EQ(vk_network_write(client, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
  }

  int port = 0;
  vk_tnetworkhandle *client = nullptr, *server = nullptr;
};

