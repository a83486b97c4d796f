// The script operations of streams, called as registry entries with the plugin slots.
#include "common/vk_testenv.h"
#include "file/vk_stream.h"
#include "script/vk_plugin.h"

namespace {

// Runs stream operations through the plugin registry, with the stream in slot 0 and its arguments
// in the slots after it. Setup imports the operations and installs the stream module; the tests
// then find each one by name, fill the slots and run it with the runner for its kind of result.
// Looking an operation up clears the slots, so arguments go in after the lookup and before the
// run. No list of streams is kept here, so each test frees its own.
class StreamScriptTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_plugin_callbacksetvoidparameter(0, nullptr);
    vk_plugin_callbacksetvoidparameter(1, const_cast<char *>("morvelanvk.vk_stream"));
    vk_plugin_callbacksetintparameter(2, 1);
    EXPECT_EQ(vk_stream_importcb(), 1);
    vk_stream_install();
  }
  void TearDown() override {
    // Recycled streams are released while the module that holds them is still installed.
    vk_stream_purgeall();
    vk_stream_uninstall();
    VkEngineTest::TearDown();
  }
  vk_tplugincallback *entry(const char *name) {
    for (int k = 0; k < 4; k++) vk_plugin_callbacksetvoidparameter(k, nullptr);
    vk_tplugincallback *e = vk_plugin_callbackgetnamedfunction(name);
    EXPECT_NE(e, nullptr) << name;
    return e;
  }
  int call(const char *name, std::initializer_list<intptr_t> slots) {
    vk_tplugincallback *e = entry(name);
    int k = 0;
    for (intptr_t v : slots) vk_plugin_callbacksetvoidparameter(k++, vk_test_slotvalue(v));
    // -99 differs from every result the tests expect, so a missing operation cannot pass as a
    // valid 0.
    return e ? vk_plugin_callbackrunintfunction(e) : -99;
  }
};

TEST_F(StreamScriptTest, ValuesThroughTheSlotsAndNullStreamsReported) {
  vk_tstream *s = vk_stream_new();
  intptr_t p = reinterpret_cast<intptr_t>(s);
  // Writers return the bytes they added: 4 for the int and 8 for the string with its count, 12 in
  // all.
  EXPECT_EQ(call("vk_stream_writeint", {p, 258}), 4);
  EXPECT_EQ(call("vk_stream_writestring", {p, reinterpret_cast<intptr_t>("abc")}), 8);
  EXPECT_EQ(call("vk_stream_getsize", {p}), 12);
  EXPECT_EQ(call("vk_stream_readint", {p}), 258);
  static char text[vk_stringsize];  // a slot holds a 32-bit address: a static, not a local
  EXPECT_EQ(call("vk_stream_readstring", {p, reinterpret_cast<intptr_t>(text)}), 8);
  EXPECT_STREQ(text, "abc");
  // The negative position is raised to 0, and the result is 0 too.
  EXPECT_EQ(call("vk_stream_setpos", {p, -3}), 0);
  EXPECT_EQ(vk_stream_getpos(s), 0);
  for (const char *name : {"vk_stream_getsize", "vk_stream_readint", "vk_stream_writeint", "vk_stream_free"}) {
    std::string out = vk_test_capture([&] { EXPECT_EQ(call(name, {0, 1}), 0) << name; });
    EXPECT_NE(out, "") << name << ": a null stream is reported";
  }
  EXPECT_EQ(call("vk_stream_free", {p}), 0);
}

// Every kind of result: floats, longs and pointers come back as such, and a null stream gives the
// zero of each kind, reported, without running the operation.
TEST_F(StreamScriptTest, ResultsOfEveryKindAndTheirNullForms) {
  vk_tstream *s = vk_stream_new();
  // Puts the stream in slot 0 and returns the entry without running it, so the caller can add a
  // float or long argument and pick the runner.
  auto on = [&](const char *name, vk_tstream *stream) {
    vk_tplugincallback *e = entry(name);
    vk_plugin_callbacksetvoidparameter(0, stream);
    return e;
  };
  vk_tplugincallback *e = on("vk_stream_writefloat", s);
  vk_plugin_callbacksetfloatparameter(1, 2.5f);
  EXPECT_EQ(vk_plugin_callbackrunintfunction(e), 4);
  e = on("vk_stream_writelong", s);
  vk_plugin_callbacksetlongparameter(1, vk_long(-7));
  EXPECT_EQ(vk_plugin_callbackrunintfunction(e), 4);
  EXPECT_EQ(call("vk_stream_setname", {reinterpret_cast<intptr_t>(s), reinterpret_cast<intptr_t>("named")}), 0);
  // Back to the start, so the float and the long are read in the order they were written.
  EXPECT_EQ(call("vk_stream_setpos", {reinterpret_cast<intptr_t>(s), 0}), 0);

  EXPECT_FLOAT_EQ(vk_plugin_callbackrunfloatfunction(on("vk_stream_readfloat", s)), 2.5f);
  EXPECT_EQ(vk_plugin_callbackrunlongfunction(on("vk_stream_readlong", s)), -7L);
  EXPECT_STREQ(static_cast<char *>(vk_plugin_callbackrunvoidfunction(on("vk_stream_getname", s))), "named");
  auto *copy = static_cast<vk_tstream *>(vk_plugin_callbackrunvoidfunction(on("vk_stream_copy", s)));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(vk_stream_getsize(copy), 8);
  vk_stream_free(copy);

  std::string out = vk_test_capture([&] {
    EXPECT_EQ(vk_plugin_callbackrunfloatfunction(on("vk_stream_readfloat", nullptr)), 0.0f);
    EXPECT_EQ(vk_plugin_callbackrunlongfunction(on("vk_stream_readlong", nullptr)), 0L);
    EXPECT_EQ(vk_plugin_callbackrunvoidfunction(on("vk_stream_getname", nullptr)), nullptr);
    EXPECT_EQ(vk_plugin_callbackrunvoidfunction(on("vk_stream_copy", nullptr)), nullptr);
  });
  size_t reports = 0;
  // Searching on from at + 1 keeps the same report from being found again; the four null calls
  // must give one report each.
  for (size_t at = out.find("Error C file:\"vk_stream.cpp\""); at != std::string::npos;
       at = out.find("Error C file:\"vk_stream.cpp\"", at + 1))
    reports++;
  EXPECT_EQ(reports, 4u) << out;
  vk_stream_free(s);
}

}  // namespace
