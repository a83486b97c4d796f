// A pim program serves TCP on 127.0.0.1: it polls the server connect once per frame until a
// python3 peer has connected, then both sides send 1 MiB; after the peer closes, the program
// sees the read give 0 and the status drop, and a write to the closed peer leaves it running.
#include <gtest/gtest.h>

#include <string>

#include "common/vk_testenv.h"
#include "core/vk_sys.h"
#include "driver/vk_driversocket.h"
#include "driver/vk_xsession.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Runs a generated pim script as the server side of a TCP exchange and checks, from its variables
// and buffers, how far it got. The fixture makes the driver's functions importable, the test picks
// a port and starts the peer, and the script is then built, has its imports processed and runs to
// its end on the test's thread. Script and test share one block of memory: the first half is sent,
// the second half is filled by reads.
class SocketScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_driver_importcb, 1);
  }
};

const int kexchange = 1 << 20;

// The port is spliced into the script's address literal. One frame counter runs through all
// phases, so waiting, exchanging and closing share the 20000 limit, with waiting cut off at 5000.
// Each transfer asks for 1048576 minus what is done, which keeps it inside its half.
std::string program(int port) {
  return R"(
class program
import morvelanvk
var c long 0
var out long 0
var in long 0
var p long 0
var n int 0
var sent int 0
var got int 0
var frames int 0
var closedread int -1
var closedwrite int -1
main:
  mov out, $a0
  mov in, $a0
  add in, 1048576
  callcfunction vk_driver_networkinstall
  callcfunction vk_driver_networkisenabled
  ifnotequ $d0, 1, fail
wait:
  callcfunction vk_driver_networkserverconnect, "127.0.0.1, )" +
         std::to_string(port) + R"("
  mov c, $a0
  ifnotequ c, 0, exchange
  callcfunction vk_driver_readinput
  add frames, 1
  iflow frames, 5000, wait
  goto fail
exchange:
  mov p, out
  add p, sent
  mov n, 1048576
  sub n, sent
  callcfunction vk_driver_networkwrite, c, p, n
  add sent, $d0
  mov p, in
  add p, got
  mov n, 1048576
  sub n, got
  callcfunction vk_driver_networkread, c, p, n
  add got, $d0
  callcfunction vk_driver_networkgetstatus, c
  ifnotequ $d0, 1, fail
  callcfunction vk_driver_readinput
  add frames, 1
  ifgreat frames, 20000, fail
  iflow sent, 1048576, exchange
  iflow got, 1048576, exchange
closing:
  callcfunction vk_driver_networkread, c, out, 1
  mov closedread, $d0
  callcfunction vk_driver_networkgetstatus, c
  ifequ $d0, 0, closed
  callcfunction vk_driver_readinput
  add frames, 1
  iflow frames, 20000, closing
  goto fail
closed:
  callcfunction vk_driver_networkwrite, c, out, 100
  mov closedwrite, $d0
  callcfunction vk_driver_networkdisconnect, c
  callcfunction vk_driver_networkuninstall
  end 1
fail:
  end 0
)";
}

// Order matters as well as content: bytes 1, 2 give 33, but 2, 1 give 63. Overflow wraps modulo
// 2^32.
uint32_t sum(const uint8_t *p, int n) {
  uint32_t s = 0;
  for (int i = 0; i < n; i++) s = s * 31 + p[i];
  return s;
}

TEST_F(SocketScriptTest, ProgramServesAPeerFrameByFrame) {
  static uint8_t buffers[2 * kexchange];
  // The shift keeps the pattern from repeating every 256 bytes: index 0 gives 11, index 512 gives
  // 12. Seeds 11 and 29 must match the peer's last two arguments.
  for (int i = 0; i < kexchange; i++) buffers[i] = static_cast<uint8_t>(i * 7 + 11 + (i >> 9));
  std::vector<uint8_t> expected(kexchange);
  for (int i = 0; i < kexchange; i++) expected[i] = static_cast<uint8_t>(i * 7 + 29 + (i >> 9));

  // A free port: one the system hands out for a moment.
  vk_driver_networkinstall();
  int port = 0;
  for (int candidate = 20000 + getpid() % 20000; port == 0; candidate++) {
    std::string text = "127.0.0.1," + std::to_string(candidate);
    vk_tdriverconnection *probe = vk_driver_networkclientconnect(text.c_str());
    // A failed connect means nothing accepts on this port, so it is taken and the loop ends.
    if (probe == nullptr) port = candidate;
    vk_driver_networkdisconnect(probe);
  }
  vk_driver_networkuninstall();

  vk_xtest::Process peer;
  ASSERT_TRUE(peer.start({"/usr/bin/env", "python3", std::string(VK_TEST_SOURCE_DIR) + "/tools/socketpeer.py", "client",
                          std::to_string(port), std::to_string(kexchange), "29", "11"},
                         {}));
  vk_tpim *c = vk_test_pimbuild(program(port));
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  EXPECT_EQ(run(c, "main", 0, 0.0f, buffers), 0);
  EXPECT_EQ(ivar("sent"), kexchange);
  EXPECT_EQ(ivar("got"), kexchange);
  EXPECT_EQ(ivar("closedread"), 0);
  // Only the script's last phase replaces the initial -1, so 0 also shows that it got there.
  EXPECT_EQ(ivar("closedwrite"), 0);
  EXPECT_EQ(sum(buffers + kexchange, kexchange), sum(expected.data(), kexchange)) << "the peer's bytes arrive as sent";
  EXPECT_EQ(peer.waitline("received", 30000), "received 1048576 ok");
  EXPECT_EQ(peer.wait(30000), 0);
  EXPECT_EQ(vk_driver_networkisenabled(), 0);
}

}  // namespace
