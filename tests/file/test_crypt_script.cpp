// The cipher operations as scripts call them.
#include <gtest/gtest.h>

#include "file/vk_crypt.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Runs small scripts built from text: each test registers the import callback, builds the script,
// processes its imports, runs it, and then reads the script's variables back by name. The imports
// are processed before the run, which calls the functions by name.
class CryptScriptTest : public VkPimTest {};

TEST_F(CryptScriptTest, SeedValuesAndBuffers) {
  vk_plugin_callbackinsert("vk_pim_importcb", vk_crypt_importcb, 1);
  vk_tpim *c = vk_test_pimbuild(R"(
class ciphers
import morvelanvk.vk_crypt
var power int 0
var seed int 0
var tripledes int 0
var first int 0
var roundtrip int 0
var keepp int 17
var keepm int 23
table t
data byte 10 20 30 40
main:
  callcfunction vk_crypt_rsadecryptvalue, 4, 13, 497
  mov power, $d0
  callcfunction vk_crypt_setseed, 99
  callcfunction vk_crypt_getseed
  mov seed, $d0
  callcfunction vk_crypt_decrypt, 4, t, "key", 6
  mov tripledes, $d0
  callcfunction vk_crypt_encrypt, 4, t, "key", 1
  mov first, t.uint8
  callcfunction vk_crypt_setseed, 99
  callcfunction vk_crypt_decrypt, 4, t, "key", 1
  mov roundtrip, t.uint8+3
  callcfunction vk_crypt_rsageneratepublickeyvalue, 5, keepp, keepm
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("power"), 445);
  EXPECT_EQ(ivar("seed"), 99);
  EXPECT_EQ(ivar("tripledes"), -1);
  // The table's first byte is 10 until type 1 enciphers it in place.
  EXPECT_NE(ivar("first"), 10);
  // Enciphering moves the seed, so the script sets 99 again before deciphering; offset 3 is the
  // table's last byte, 40.
  EXPECT_EQ(ivar("roundtrip"), 40);
  EXPECT_EQ(ivar("keepp"), 17);
  EXPECT_EQ(ivar("keepm"), 23);
}

TEST_F(CryptScriptTest, NullBufferIsReported) {
  vk_plugin_callbackinsert("vk_pim_importcb", vk_crypt_importcb, 1);
  vk_tpim *c = vk_test_pimbuild(R"(
class faulty
import morvelanvk
var r int 5
main:
  callcfunction vk_crypt_decrypt, 16, 0, "key", 1
  mov r, $d0
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  // r starts at 5, so -1 shows that the script went on after the failed call and stored its
  // result.
  EXPECT_EQ(ivar("r"), -1);
  EXPECT_NE(out.find("Error C file:\"vk_crypt.cpp\""), std::string::npos) << out;
}

}  // namespace
