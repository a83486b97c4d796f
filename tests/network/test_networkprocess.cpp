// Message transfers between two engine processes: this test program serves, and a second copy of
// it (started with VK_TRANSFERT_ECHO set) dials in and sends every message back, in each cipher
// mode with and without crunching. Also the statistics line the transfers leave in the profiler.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/vk_profile.h"
#include "core/vk_sys.h"
#ifndef _WIN32
#include "driver/vk_xsession.h"
#endif
#include "file/vk_stream.h"
#include "network/vk_networktest.h"
#include "network/vk_networktransfert.h"

namespace {

std::vector<uint8_t> payload(int size, int seed) {
  std::vector<uint8_t> b(static_cast<size_t>(size));
  for (int i = 0; i < size; i++) b[static_cast<size_t>(i)] = static_cast<uint8_t>((i / 5) * seed + (i >> 9));
  return b;
}

struct received {
  int type, id;
  std::vector<uint8_t> bytes;
};

// Queues one message (no stream for an empty one).
bool queue(vk_tnetworktransfert *t, int type, int id, const std::vector<uint8_t> &bytes) {
  vk_tstream *s = nullptr;
  if (!bytes.empty()) {
    s = vk_network_transfertallocstream(t);
    memcpy(vk_stream_writebuffer(s, static_cast<int>(bytes.size())), bytes.data(), bytes.size());
  }
  return vk_network_transfertwritestream(t, type, id, s) == 1;
}

// Manages t until n messages came in, the transfer broke, or 60 s went by.
std::vector<received> collect(vk_tnetworktransfert *t, size_t n) {
  std::vector<received> got;
  for (int end = vk_driver_gettimercount() + 60000; vk_driver_gettimercount() < end && got.size() < n;) {
    vk_network_transfertmanagestream(t);
    int type, id;
    while (vk_tstream *s = vk_network_transfertreadstream(t, &type, &id)) {
      const uint8_t *p = static_cast<const uint8_t *>(vk_stream_getbuffer(s));
      got.push_back({type, id, std::vector<uint8_t>(p, p + vk_stream_getsize(s))});
    }
    if (vk_network_transfertgetstate(t) == vk_networktransfertstate_disconnected) break;
    vk_driver_sleep(0);
  }
  return got;
}

void setup(vk_tnetworktransfert *t, int mode, int crunch, bool server) {
  vk_network_transfertsetencryption(t, mode, server ? "to server" : "to client", server ? "to client" : "to server");
  vk_network_transfertsetcrunch(t, crunch);
  vk_network_transfertsetstreamsyncmode(t, server ? 1 : 0);
}

const std::vector<int> ksizes = {1, 1000, 70000, 1 << 20};

class TransfertProcessTest : public VkNetworkPairTest {};

// The second process is started through /proc and POSIX calls: on Linux only.
#ifndef _WIN32
// The second process: port, mode, crunch and message count from VK_TRANSFERT_ECHO.
TEST_F(TransfertProcessTest, EchoChild) {
  const char *setting = getenv("VK_TRANSFERT_ECHO");
  if (setting == nullptr) GTEST_SKIP() << "started only by TwoEngineProcesses";
  int port = 0, mode = 0, crunch = 0, count = 0;
  ASSERT_EQ(sscanf(setting, "%d,%d,%d,%d", &port, &mode, &crunch, &count), 4);
  vk_tnetworkhandle *c = vk_network_clientconnect(here(port).c_str());
  ASSERT_NE(c, nullptr);
  vk_tnetworktransfert *t = vk_network_inserttransfert(64);
  vk_network_transfertsethandle(t, c);
  setup(t, mode, crunch, false);
  std::vector<received> got = collect(t, static_cast<size_t>(count));
  ASSERT_EQ(got.size(), static_cast<size_t>(count));
  for (const received &m : got) ASSERT_TRUE(queue(t, m.type + 100, m.id, m.bytes));
  // Sends, then stays until the server hangs up.
  for (int end = vk_driver_gettimercount() + 60000;
       vk_driver_gettimercount() < end && vk_network_transfertgetstate(t) != vk_networktransfertstate_disconnected;) {
    vk_network_transfertmanagestream(t);
    int type, id;
    while (vk_network_transfertreadstream(t, &type, &id) != nullptr) {
    }
    vk_driver_sleep(1);
  }
  vk_network_deletetransfert(t);
  vk_network_disconnect(c);
  printf("echoed %d\n", count);
}

TEST_F(TransfertProcessTest, TwoEngineProcesses) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  for (int mode = 0; mode <= 4; mode++) {
    int crunch = mode % 2 == 1 || mode == 4 ? 5 : 0;
    SCOPED_TRACE("mode " + std::to_string(mode) + " crunch " + std::to_string(crunch));
    int port = freeport();
    ASSERT_EQ(vk_network_serverconnect(here(port).c_str()), nullptr);
    std::vector<std::string> argv = {self, "--gtest_brief=1", "--gtest_filter=TransfertProcessTest.EchoChild"};
    if (*VK_TEST_RUN) argv.insert(argv.begin(), VK_TEST_RUN);
    std::string setting = std::to_string(port) + "," + std::to_string(mode) + "," + std::to_string(crunch) + "," +
                          std::to_string(ksizes.size());
    vk_xtest::Process child;
    ASSERT_TRUE(child.start(argv, {"VK_TRANSFERT_ECHO=" + setting}));
    vk_tnetworkhandle *s = nullptr;
    for (int end = vk_driver_gettimercount() + 60000; s == nullptr && vk_driver_gettimercount() < end; vk_driver_sleep(2))
      s = vk_network_serverconnect(here(port).c_str());
    ASSERT_NE(s, nullptr);
    vk_tnetworktransfert *t = vk_network_inserttransfert(64);
    vk_network_transfertsethandle(t, s);
    setup(t, mode, crunch, true);
    for (size_t i = 0; i < ksizes.size(); i++)
      ASSERT_TRUE(queue(t, static_cast<int>(i) + 1, static_cast<int>(i) * 10, payload(ksizes[i], static_cast<int>(i) + 3)));
    std::vector<received> got = collect(t, ksizes.size());
    ASSERT_EQ(got.size(), ksizes.size());
    for (size_t i = 0; i < ksizes.size(); i++) {
      EXPECT_EQ(got[i].type, static_cast<int>(i) + 101);
      EXPECT_EQ(got[i].id, static_cast<int>(i) * 10);
      EXPECT_TRUE(got[i].bytes == payload(ksizes[i], static_cast<int>(i) + 3)) << i;
    }
    vk_network_deletetransfert(t);
    vk_network_disconnect(s);
    EXPECT_EQ(child.wait(60000), 0) << child.output();
    EXPECT_NE(child.output().find("echoed 4"), std::string::npos) << child.output();
  }
}
#endif

// The transfers count turns, blocks and bytes; once a second of frames has gone by the counts move
// to the statistics line, which debug mode shows in the profiler.
TEST_F(TransfertProcessTest, StatisticsLine) {
  vk_profile_install();
  vk_profile_enable();
  vk_sys_setdebugmode(1);
  pair();
  vk_tnetworktransfert *a = vk_network_inserttransfert(64), *b = vk_network_inserttransfert(64);
  vk_network_transfertsethandle(a, server);
  vk_network_transfertsethandle(b, client);
  setup(a, 0, 0, true);
  setup(b, 0, 0, false);
  vk_sys_forcetimer(1);
  ASSERT_TRUE(queue(a, 1, 2, payload(5000, 1)));
  std::vector<received> got;
  for (int i = 0; i < 100000 && got.empty(); i++) {
    vk_network_transfertmanagestream(a);
    got = collect(b, 1);
  }
  ASSERT_EQ(got.size(), 1u);
  // A full second: the counts of the frames so far become the line.
  vk_sys_forcetimer(1000);
  vk_network_transfertmanagestream(a);
  vk_sys_forcetimer(256);
  vk_profile_clear();
  vk_tstring text;
  vk_profile_generatedisplaystring(vk_profileelementid_network, text);
  int sync = -1, rblock = -1, wblock = -1, rbyte = -1, wbyte = -1;
  ASSERT_EQ(sscanf(text, "Network: Sync: %d RBlock: %d WBlock: %d RByte: %d WByte: %d", &sync, &rblock, &wblock, &rbyte, &wbyte), 5)
      << text;
  EXPECT_GE(sync, 1);
  EXPECT_GE(rblock, 1);
  EXPECT_GE(wblock, 1);
  // Both ends live in this process: the message went out and came in, with its header; the turn
  // headers that follow it may still be on their way.
  EXPECT_GE(wbyte, 5000 + 16);
  EXPECT_GE(rbyte, 5000 + 16);
  EXPECT_LE(rbyte, wbyte);
  // Without debug mode the line is left alone.
  vk_profile_setelementstring(vk_profileelementid_network, "kept");
  vk_sys_setdebugmode(0);
  vk_network_transfertmanagestream(a);
  vk_profile_clear();
  vk_profile_generatedisplaystring(vk_profileelementid_network, text);
  EXPECT_STREQ(text, "Network: kept");
  vk_sys_forcetimer(0);
  vk_network_deletetransfert(a);
  vk_network_deletetransfert(b);
  vk_profile_uninstall();
}

}  // namespace
