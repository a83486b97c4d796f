// The network module's connections and raw transfers between two ends of one loopback
// connection: settings, the retry rule, and peers that lie about sizes and counts or close early.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "driver/vk_driver.h"
#include "file/vk_crunch.h"
#include "network/vk_network.h"
#include "network/vk_networktest.h"

namespace {

class NetworkTest : public VkNetworkPairTest {};

std::vector<uint8_t> text(const char *t, size_t n) { return std::vector<uint8_t>(t, t + n); }

TEST_F(NetworkTest, SettingsAndTheUninstalledModule) {
  vk_network_setnberrorretry(70000);
  EXPECT_EQ(vk_network_getnberrorretry(), 65535);
  vk_network_setnberrorretry(-5);
  EXPECT_EQ(vk_network_getnberrorretry(), 0);
  vk_network_setdebugmode(1);
  EXPECT_EQ(vk_network_getdebugmode(), 1);
  EXPECT_EQ(vk_network_get()->flags, 1);
  char address[vk_stringsize] = "old";
  vk_network_getaddressbyname("no-such-host.invalid", address);
  EXPECT_STREQ(address, "");
  vk_network_getaddressbyname("localhost", address);
  EXPECT_STREQ(address, "127.0.0.1");
  // A null handle is a closed connection.
  int value = 7;
  EXPECT_EQ(vk_network_read(nullptr, address, 4), 0);
  EXPECT_EQ(vk_network_write(nullptr, address, 4), 0);
  EXPECT_EQ(vk_network_readint(nullptr, &value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(vk_network_getstatus(nullptr), 0);
  vk_network_getaddress(nullptr, address);
  EXPECT_STREQ(address, "");
  vk_network_disconnect(nullptr);

  vk_network_uninstall();
  EXPECT_EQ(vk_network_isenabled(), 0);
  EXPECT_EQ(vk_network_get(), nullptr);
  EXPECT_EQ(vk_network_getdebugmode(), 0);
  vk_network_setdebugmode(1);
  EXPECT_EQ(vk_network_getdebugmode(), 0);
  EXPECT_EQ(vk_network_clientconnect("127.0.0.1,1"), nullptr);
  strcpy(address, "old");
  vk_network_getaddressbyname("localhost", address);
  EXPECT_STREQ(address, "");
  vk_network_install();
  EXPECT_EQ(vk_network_isenabled(), 1);
}

TEST_F(NetworkTest, RetryRuleAndStallLimit) {
  pair();
  char buffer[16];
  // Nothing comes: the read gives up after its empty attempts, the connection stays up.
  for (int retry : {1, 3}) {
    vk_network_setnberrorretry(retry);
    EXPECT_EQ(vk_network_read(server, buffer, sizeof buffer), 0) << retry;
    EXPECT_EQ(vk_network_getstatus(server), 1);
  }
  // No retry limit: a silent peer holds the read only until the stall limit.
  vk_network_setnberrorretry(0);
  vk_network_setstalllimit(50);
  EXPECT_EQ(vk_network_read(server, buffer, sizeof buffer), 0);
  EXPECT_EQ(vk_network_getstatus(server), 1);
  // Part of a value, then the peer closes: the bytes that came.
  send({1, 2});
  vk_network_disconnect(client);
  client = nullptr;
  int value = 0;
  EXPECT_EQ(vk_network_readint(server, &value), 2);
  EXPECT_EQ(vk_network_getstatus(server), 0);
  EXPECT_EQ(vk_network_readint8(server, &value), 0);
  EXPECT_EQ(value, 0);
  // Traffic is counted.
  EXPECT_EQ(vk_network_get()->bytesread, 2);
  EXPECT_EQ(vk_network_get()->byteswritten, 2);
  unpair();
  // The port still listens and takes the next connection.
  connectpair();
  EXPECT_EQ(vk_network_writestring(client, ""), 5);
  EXPECT_EQ(vk_network_readstring(server, buffer), 5);
  EXPECT_STREQ(buffer, "");
}

TEST_F(NetworkTest, PeerThatNeverReads) {
  pair();
  vk_network_setnberrorretry(20);
  static uint8_t block[16 << 20];
  int sent = vk_network_write(client, block, sizeof block);
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, static_cast<int>(sizeof block)) << "the socket buffers fill and the write gives up";
  EXPECT_EQ(vk_network_getstatus(client), 1);
  // Whatever went out arrives.
  vk_network_setnberrorretry(200);
  static uint8_t in[16 << 20];
  EXPECT_EQ(vk_network_read(server, in, sent), sent);
}

// Strings and packed blocks from a peer that lies: the handle breaks where the announced count or
// size cannot be right, and nothing beyond the bounds is read or written.
TEST_F(NetworkTest, HostileStringsAndBlocks) {
  static uint8_t block[4096];
  for (int i = 0; i < 4096; i++) block[i] = static_cast<uint8_t>(i / 5);
  static uint8_t packed[2 * 4096 + 65536];
  int p = 4096;
  ASSERT_EQ(vk_crunch_pack(block, packed, 0, &p, 4), 1);
  const std::string longest(vk_stringsize - 1, 'b');
  std::vector<uint8_t> good = word(p) + std::vector<uint8_t>(packed, packed + p);

  struct {
    const char *name;
    std::vector<uint8_t> bytes;
    bool close;     // the peer closes after its bytes
    int pack;       // -1: a string is read; else a block of size bytes packed with this method
    int size;
    int result;
    const char *string;
    int status;     // the handle afterwards
    const char *line;
  } cases[] = {
      {"string count 600", word(600) + std::vector<uint8_t>(600, 'a'), false, -1, 0, 0, "", 0, "invalid string size"},
      {"string count 2^31 - 1", word(0x7FFFFFFF), false, -1, 0, 0, "", 0, "invalid string size"},
      {"string count 0", word(0), false, -1, 0, 0, "", 0, "invalid string size"},
      {"string count -1", word(-1), false, -1, 0, 0, "", 0, "invalid string size"},
      {"string of 512 bytes", word(512) + std::vector<uint8_t>(512, 'b'), false, -1, 0, 516, longest.c_str(), 1, nullptr},
      {"string without terminator", word(3) + text("abc", 3), false, -1, 0, 7, "ab", 1, nullptr},
      {"string cut short", word(6) + text("abc", 3), true, -1, 0, 7, "abc", 0, nullptr},
      {"count only", word(6), true, -1, 0, 0, "", 0, nullptr},
      {"packed size 2^31 - 1", word(0x7FFFFFFF), false, 4, 4096, 4, nullptr, 0, "invalid packed size"},
      {"packed size with the top bit", word(static_cast<int32_t>(0x80000010)), false, 4, 4096, 4, nullptr, 0, "invalid packed size"},
      {"packed size above the room", word(2 * 4096 + 65537), false, 4, 4096, 4, nullptr, 0, "invalid packed size"},
      {"packed size 0", word(0), false, 4, 4096, 4, nullptr, 1, nullptr},
      {"packed block", good, false, 4, 4096, 4 + p, nullptr, 1, nullptr},
      {"packed block cut short", std::vector<uint8_t>(good.begin(), good.end() - 5), true, 4, 4096, 4, nullptr, 0, nullptr},
      {"packed block shorter than its count", good, false, 4, 8192, 4, nullptr, 0, "corrupt packed data"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    pair();
    vk_network_setnberrorretry(100);
    send(c.bytes);
    if (c.close) {
      vk_network_disconnect(client);
      client = nullptr;
    }
    static char string[vk_stringsize + 64];
    static uint8_t out[8192 + 64];
    memset(string, 'x', sizeof string);
    memset(out, 0xEE, sizeof out);
    int result = 0;
    std::string printed = vk_test_capture([&] {
      if (c.pack < 0) result = vk_network_readstring(server, string);
      else result = vk_network_readdata(server, c.size, out, c.pack);
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(vk_network_getstatus(server), c.status);
    if (c.pack < 0) {
      EXPECT_STREQ(string, c.string);
      EXPECT_EQ(string[vk_stringsize], 'x') << "nothing written past 512";
    } else {
      EXPECT_EQ(out[c.size], 0xEE) << "nothing written past the block";
      if (c.result == 4 + p) {
        EXPECT_EQ(memcmp(out, block, 4096), 0);
      }
    }
    if (c.line != nullptr) {
      EXPECT_NE(printed.find(c.line), std::string::npos) << printed;
    } else {
      EXPECT_EQ(printed, "");
    }
    unpair();
  }
  EXPECT_EQ(vk_scratchbuffer_getnblocked(), 0);
}

// Seeded random bytes from a peer read as strings, values and packed blocks of every method: the
// engine stays within its buffers and ends with the connection.
TEST_F(NetworkTest, RandomPeerBytes) {
  std::mt19937 random(44);
  int rounds = vk_test_fuzzrounds(100000) / 1000 + 1;
  static char string[vk_stringsize];
  static uint8_t out[2048];
  for (int round = 0; round < rounds; round++) {
    pair();
    vk_network_setnberrorretry(5);
    std::vector<uint8_t> bytes(random() % 3000);
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(random());
    // Small sizes now and then, so that some counts are believable.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4 + random() % 64)
      if (random() % 2) bytes[i + 2] = bytes[i + 3] = 0;
    if (!bytes.empty()) send(bytes);
    vk_network_disconnect(client);
    client = nullptr;
    vk_test_capture([&] {
      for (int step = 0; step < 64 && vk_network_getstatus(server); step++) {
        int value;
        switch (random() % 3) {
          case 0: vk_network_readstring(server, string); break;
          case 1: vk_network_readdata(server, static_cast<int>(sizeof out), out, static_cast<int>(random() % 7)); break;
          default: vk_network_readint16(server, &value); break;
        }
      }
    });
    EXPECT_EQ(vk_scratchbuffer_getnblocked(), 0);
    unpair();
  }
}

}  // namespace
