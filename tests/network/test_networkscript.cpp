// A pim program trades typed values, strings and data blocks (plain and packed with every crunch
// method) with a python3 peer on 127.0.0.1, once as the server polling for the peer and once as
// the client; the peer checks the little-endian bytes and answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/vk_testenv.h"
#include "core/vk_scratchbuffer.h"
#include "driver/vk_driversocket.h"
#include "driver/vk_xsession.h"
#include "network/vk_network.h"
#include "network/vk_networktest.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// One trade() call runs a pim program and a python3 process side by side, then checks both the
// program's variables and a shared byte buffer. The fixture registers the network and driver
// imports first, because trade() processes the program's imports before it runs main. The buffer
// is the meeting point: block 0 goes out, blocks 1 to 7 come back, and the received string and the
// address text lie behind them at 32768 and 33280. The two tests differ only in the connect call
// spliced into the program and in the role given to the peer.
enum { kblock = 4096 };

// The value steps by seed every 7 bytes and by one more every 256, modulo 256: with seed 3, i = 7
// gives 3 and i = 256 gives 36 * 3 + 1 = 109.
uint8_t pattern(int seed, int i) { return static_cast<uint8_t>((i / 7) * seed + (i >> 8)); }

// A port nothing answers on at the moment.
int freeport() { return vk_test_freeport(); }

// $a0: the buffer, block 0 sent, blocks 1 to 7 received (plain, then packed with methods 1-6).
std::string program(const std::string &connect) {
  // connect is pasted behind callcfunction, so it holds the function name, a comma and the quoted
  // address. The wait loop repeats that call up to 20000 times with 1 ms sleeps; giving up leaves
  // done at 0. Each write and read adds its $d0 to sent or got. The literals 4096 and 32768 must
  // stay equal to kblock and 8 * kblock. In the last loop p moves on before the read, so method 0
  // fills block 1 and method 6 block 7.
  return R"(
class program
import morvelanvk
var c void 0
var buf void 0
var p void 0
var frames int 0
var sent int 0
var got int 0
var pack int 0
var enabled int 0
var i8 int 0
var u8 int 0
var i16 int 0
var u16 int 0
var i32 int 0
var f float 0
var l long 0
var lv long -2
var v void 0
var s void 0
var address void 0
var done int 0
main:
  mov buf, $a0
  mov s, buf
  add s, 32768
  mov address, s
  add address, 512
  callcfunction vk_network_install
  callcfunction vk_network_isenabled
  mov enabled, $d0
wait:
  callcfunction )" + connect + R"(
  mov c, $a0
  ifnotequ c, 0, trade
  callcfunction vk_driver_sleep, 1
  add frames, 1
  iflow frames, 20000, wait
  goto fail
trade:
  callcfunction vk_network_getaddress, c, address
  callcfunction vk_network_writeint8, c, -5
  add sent, $d0
  callcfunction vk_network_writeint16, c, 0x1234
  add sent, $d0
  callcfunction vk_network_writeint, c, 0x12345678
  add sent, $d0
  callcfunction vk_network_writefloat, c, 1.5
  add sent, $d0
  callcfunction vk_network_writelong, c, lv
  add sent, $d0
  callcfunction vk_network_writevoid, c, 0x00C0FFEE
  add sent, $d0
  callcfunction vk_network_writestring, c, ""
  add sent, $d0
  callcfunction vk_network_writestring, c, "hello"
  add sent, $d0
  callcfunction vk_network_writedata, c, 4096, buf, 0
  add sent, $d0
  mov pack, 1
packed:
  callcfunction vk_network_writedata, c, 4096, buf, pack
  add sent, $d0
  add pack, 1
  iflow pack, 7, packed
  callcfunction vk_network_readint8, c, i8
  add got, $d0
  callcfunction vk_network_readuint8, c, u8
  add got, $d0
  callcfunction vk_network_readint16, c, i16
  add got, $d0
  callcfunction vk_network_readuint16, c, u16
  add got, $d0
  callcfunction vk_network_readint, c, i32
  add got, $d0
  callcfunction vk_network_readfloat, c, f
  add got, $d0
  callcfunction vk_network_readlong, c, l
  add got, $d0
  callcfunction vk_network_readvoid, c, v
  add got, $d0
  callcfunction vk_network_readstring, c, s
  add got, $d0
  mov pack, 0
  mov p, buf
unpacked:
  add p, 4096
  callcfunction vk_network_readdata, c, 4096, p, pack
  add got, $d0
  add pack, 1
  iflow pack, 7, unpacked
  callcfunction vk_network_disconnect, c
  callcfunction vk_network_uninstall
  mov done, 1
  end
fail:
  end
)";
}

class NetworkScriptTest : public VkPimTest {
 protected:
  // The import callbacks have to be in place before trade() reaches vk_pim_processimport.
  void SetUp() override {
    VkPimTest::SetUp();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_network_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_driver_importcb, 1);
    vk_scratchbuffer_install();
  }
  void TearDown() override {
    vk_scratchbuffer_uninstall();
    VkPimTest::TearDown();
  }

  // address: what vk_network_getaddress gives for the connection.
  void trade(const char *peermode, const std::string &connect, int port, const std::string &address) {
    // Static, so both tests share it: without the memset, results left by the first could satisfy
    // the checks of the second. The 1024 bytes behind the blocks give the string and the address
    // 512 each.
    static uint8_t buffer[8 * kblock + 1024];
    memset(buffer, 0, sizeof buffer);
    for (int i = 0; i < kblock; i++) buffer[i] = pattern(3, i);
    vk_xtest::Process peer;
    ASSERT_TRUE(peer.start({"/usr/bin/python3", std::string(VK_TEST_SOURCE_DIR) + "/tools/networkpeer.py", peermode, std::to_string(port)}, {}));
    // A listening peer must be up before the program dials. A dialling peer needs no wait here, as
    // the program polls for it.
    if (std::string(peermode) == "server") {
      ASSERT_EQ(peer.waitline("ready", 30000), "ready");
    }
    vk_tpim *c = vk_test_pimbuild(program(connect));
    ASSERT_NE(c, nullptr);
    vk_pim_processimport(c);
    run(c, "main", 0, 0.0f, buffer);
    // done is set after the disconnect and the uninstall, so 1 means that the whole script ran
    // through.
    EXPECT_EQ(ivar("done"), 1);
    EXPECT_EQ(peer.waitline("checked", 30000), "checked ok");
    EXPECT_EQ(peer.wait(30000), 0);
    EXPECT_EQ(ivar("enabled"), 1);
    // -1 and 255 are the same byte 0xFF, read once with and once without sign extension; the
    // 16-bit pair does the same with 0xFFFF.
    EXPECT_EQ(ivar("i8"), -1);
    EXPECT_EQ(ivar("u8"), 255);
    EXPECT_EQ(ivar("i16"), -1);
    EXPECT_EQ(ivar("u16"), 65535);
    EXPECT_EQ(ivar("i32"), 0x01020304);
    EXPECT_EQ(fvar("f"), -2.25f);
    EXPECT_EQ(ivar("l"), 123456789);
    EXPECT_EQ(static_cast<uint32_t>(ivar("v")), 0x00BEEF00u);
    EXPECT_STREQ(reinterpret_cast<const char *>(buffer + 8 * kblock), "world");
    // Seed 5 differs from the seed 3 of block 0, so the program's own data coming back would not
    // pass.
    for (int i = 0; i < kblock; i++) ASSERT_EQ(buffer[kblock + i], pattern(5, i)) << "plain block byte " << i;
    for (int pack = 1; pack <= 6; pack++)
      EXPECT_EQ(memcmp(buffer + (1 + pack) * kblock, buffer, kblock), 0) << "block packed with method " << pack;
    // 1 + 2 + 4 x 4, two strings of 5 and 10 bytes, the plain block; the packed ones add up too.
    EXPECT_GT(ivar("sent"), 19 + 15 + kblock + 6 * 4);
    EXPECT_EQ(ivar("got") > 0, true);
    // The script has uninstalled the network itself, so what was 1 inside the program is 0 here.
    EXPECT_EQ(vk_network_isenabled(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(buffer + 8 * kblock + 512)), address) << "the handle's address text";
  }
};

// The peer's role is the opposite of the program's. The address text is built twice, once as the
// argument in the script and once as what vk_network_getaddress must write.
TEST_F(NetworkScriptTest, ProgramServesAPeer) {
  int port = freeport();
  trade("client", "vk_network_serverconnect, \"127.0.0.1," + std::to_string(port) + "\"", port, "127.0.0.1," + std::to_string(port));
}

TEST_F(NetworkScriptTest, ProgramDialsAPeer) {
  int port = freeport();
  trade("server", "vk_network_clientconnect, \"127.0.0.1," + std::to_string(port) + "\"", port, "127.0.0.1," + std::to_string(port));
}

}  // namespace
