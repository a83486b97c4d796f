// Streams: big-endian values, strings, markers, bit fields, whole-stream packing, recycling with
// the reference count, the STRM chunk form, and the install count.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/vk_xarray.h"
#include "file/test_file_support.h"
#include "core/vk_sys.h"
#include "file/vk_crunch.h"
#include "file/vk_crypt.h"
#include "file/vk_filechunck.h"
#include "file/vk_filememory.h"
#include "file/vk_stream.h"

namespace {

// Checks streams by writing values, comparing the raw bytes, and reading them back from a read
// position that writes do not move. The fixture installs the stream module, and the streams listed
// in its shared vector are freed when the test ends. Freed streams are kept for reuse, so teardown
// frees first, purges next and uninstalls last. Tests of errors capture the printed report and
// then check that the position, the target or the content is as the operation must leave it. Tests
// that change the global pack setting put it back to 0.
class StreamTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    vk_stream_install();
  }
  void TearDown() override {
    for (vk_tstream *s : owned) vk_stream_free(s);
    vk_stream_purgeall();
    vk_stream_uninstall();
    vk_filechunck_uninstall();
    FileTest::TearDown();
  }
  // A new stream freed by the fixture at the end.
  vk_tstream *make() {
    vk_tstream *s = vk_stream_new();
    owned.push_back(s);
    return s;
  }
  // The room returned by writebuffer is filled directly and the read position stays at 0, so a
  // test can read at once. An empty vector skips the copy, as its data() may be null.
  vk_tstream *make(const std::vector<uint8_t> &bytes) {
    vk_tstream *s = make();
    if (!bytes.empty()) memcpy(vk_stream_writebuffer(s, static_cast<int>(bytes.size())), bytes.data(), bytes.size());
    return s;
  }
  // Takes the whole content from the first byte, whatever the read position. An emptied stream has
  // a null buffer, which becomes an empty vector here.
  std::vector<uint8_t> bytes(vk_tstream *s) {
    auto *p = static_cast<uint8_t *>(vk_stream_getbuffer(s));
    return p ? std::vector<uint8_t>(p, p + vk_stream_getsize(s)) : std::vector<uint8_t>();
  }
  // Streams from copy and load are added by hand. A test that frees a listed stream early must
  // also take it out, since the next new can hand the same stream back and it would be listed
  // twice.
  std::vector<vk_tstream *> owned;
};

// Every typed writer lays its value out most significant byte first and its reader takes it back.
TEST_F(StreamTest, TypedValuesAreBigEndianAndReadBack) {
  // The lambdas capture nothing, so they convert to these plain function pointers.
  struct Case {
    const char *what;
    std::vector<uint8_t> expected;
    void (*write)(vk_tstream *);
    bool (*check)(vk_tstream *);
  };
  // Narrow writers keep the low bits: 0x1FE written as uint8 leaves 0xFE, read back as 254. The
  // count of a string includes its terminator, so "abc" is stored with a 4.
  const Case cases[] = {
      {"int8", {0xFE}, [](vk_tstream *s) { vk_stream_writeint8(s, -2); },
       [](vk_tstream *s) { return vk_stream_readint8(s) == -2; }},
      {"uint8", {0xFE}, [](vk_tstream *s) { vk_stream_writeint8(s, 0x1FE); },
       [](vk_tstream *s) { return vk_stream_readuint8(s) == 254; }},
      {"int16", {0xFF, 0xFE}, [](vk_tstream *s) { vk_stream_writeint16(s, -2); },
       [](vk_tstream *s) { return vk_stream_readint16(s) == -2; }},
      {"uint16", {0xFF, 0xFE}, [](vk_tstream *s) { vk_stream_writeint16(s, 65534); },
       [](vk_tstream *s) { return vk_stream_readuint16(s) == 65534; }},
      {"int", {0x00, 0x00, 0x01, 0x02}, [](vk_tstream *s) { vk_stream_writeint(s, 258); },
       [](vk_tstream *s) { return vk_stream_readint(s) == 258; }},
      {"negative int", {0x80, 0x00, 0x00, 0x01}, [](vk_tstream *s) { vk_stream_writeint(s, INT32_MIN + 1); },
       [](vk_tstream *s) { return vk_stream_readint(s) == INT32_MIN + 1; }},
      {"long", {0x12, 0x34, 0x56, 0x78}, [](vk_tstream *s) { vk_stream_writelong(s, vk_long(0x12345678)); },
       [](vk_tstream *s) { return vk_stream_readlong(s) == 0x12345678L; }},
      {"void", {0xDE, 0xAD, 0xBE, 0xEF}, [](vk_tstream *s) { vk_stream_writevoid(s, reinterpret_cast<void *>(0xDEADBEEFu)); },
       [](vk_tstream *s) { return vk_stream_readvoid(s) == reinterpret_cast<void *>(0xDEADBEEFu); }},
      {"float", {0x3F, 0xC0, 0x00, 0x00}, [](vk_tstream *s) { vk_stream_writefloat(s, 1.5f); },
       [](vk_tstream *s) { return vk_stream_readfloat(s) == 1.5f; }},
      {"float16", {0xC1, 0x00}, [](vk_tstream *s) { vk_stream_writefloat16(s, -2.5f); },
       [](vk_tstream *s) { return vk_stream_readfloat16(s) == -2.5f; }},
      {"string", {0, 0, 0, 4, 'a', 'b', 'c', 0}, [](vk_tstream *s) { vk_stream_writestring(s, "abc"); },
       [](vk_tstream *s) {
         // Starts with other text so that a read that changes nothing is noticed. The result 8 is
         // the 4 bytes of the count plus the 4 of the text.
         vk_tstring t = "x";
         return vk_stream_readstring(s, t) == 8 && std::string(t) == "abc";
       }},
      {"unicode", {0, 0, 0, 2, 0x41, 0, 0, 0}, [](vk_tstream *s) {
         // The count is in 16-bit units and includes the closing 0, giving 2. The units themselves
         // lie low byte first, 0x41 as 41 00, unlike the count before them.
         const uint16_t a[] = {0x41, 0};
         vk_stream_writeunicode(s, a);
       },
       [](vk_tstream *s) {
         vk_tunicodestring t = {7, 7, 7};
         return vk_stream_readunicode(s, t) == 8 && t[0] == 0x41 && t[1] == 0;
       }},
      {"marker", {'S', 'T', 'R', 'M'}, [](vk_tstream *s) { vk_stream_writechunck(s, "STRM"); },
       [](vk_tstream *s) { return vk_stream_readchunck(s, "STRM") == 1; }},
  };
  for (const Case &c : cases) {
    vk_tstream *s = make();
    c.write(s);
    EXPECT_EQ(bytes(s), c.expected) << c.what;
    EXPECT_EQ(vk_stream_getpos(s), 0) << c.what << ": writes leave the read position";
    EXPECT_TRUE(c.check(s)) << c.what;
    // Reading has to use up exactly what was written, or the next value in a stream would start at
    // the wrong byte.
    EXPECT_EQ(vk_stream_getpos(s), static_cast<int>(c.expected.size())) << c.what;
  }
}

// A read with too few bytes reports, gives 0 and leaves the position, for every reader.
TEST_F(StreamTest, ShortReadsReportAndStay) {
  struct Case {
    const char *message;
    bool (*read)(vk_tstream *);
  };
  const Case cases[] = {
      {"vk_stream_readint16() error: read overflow!", [](vk_tstream *s) { return vk_stream_readint16(s) == 0; }},
      {"vk_stream_readint() error: read overflow!", [](vk_tstream *s) { return vk_stream_readint(s) == 0; }},
      {"vk_stream_readlong() error: read overflow!", [](vk_tstream *s) { return vk_stream_readlong(s) == 0; }},
      {"vk_stream_readvoid() error: read overflow!", [](vk_tstream *s) { return vk_stream_readvoid(s) == nullptr; }},
      {"vk_stream_readfloat() error: read overflow!", [](vk_tstream *s) { return vk_stream_readfloat(s) == 0.0f; }},
      {"vk_stream_readbuffer() error: read overflow!", [](vk_tstream *s) { return vk_stream_readbuffer(s, 2) == nullptr; }},
      {"vk_stream_readstring() error: read overflow!", [](vk_tstream *s) {
         // The preset text must survive: a refused read leaves the caller's buffer untouched.
         char t[vk_stringsize] = "keep";
         return vk_stream_readstring(s, t) == 0 && std::string(t) == "keep";
       }},
      {"vk_stream_readchunck() error: read overflow.", [](vk_tstream *s) { return vk_stream_readchunck(s, "ABCD") == 0; }},
  };
  for (const Case &c : cases) {
    // Position 2 of 3 leaves a single byte, too few for even the two-byte readers in the table.
    vk_tstream *s = make({0x11, 0x22, 0x33});
    vk_stream_setpos(s, 2);
    bool ok = false;
    std::string out = vk_test_capture([&] { ok = c.read(s); });
    EXPECT_TRUE(ok) << c.message;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(vk_stream_getpos(s), 2) << c.message;
  }
  vk_tstream *s = make({0x11});
  std::string out = vk_test_capture([&] { EXPECT_EQ(vk_stream_readfloat16(s), 0.0f); });
  // The line expected here names vk_stream_readfloat(), the same one the 32-bit reader gives.
  EXPECT_NE(out.find("vk_stream_readfloat() error: read overflow!"), std::string::npos);
}

// A count that runs past the end is refused after the count (never copied from beyond the
// stream); a count whose text has no terminator inside it is cut at the count.
TEST_F(StreamTest, StringsNeverCopyPastTheirCount) {
  struct Case {
    std::vector<uint8_t> content;
    int result, pos;
    const char *text;
  };
  // After a good read the result and the position are both 4 plus the count: a count of 2 gives 6.
  // After a refused one the result is 0 but the position is 4, because the count itself has been
  // read.
  const Case cases[] = {
      {{0, 0, 0, 9, 'a', 'b'}, 0, 4, "keep"},                    // count past the end
      {{0xFF, 0xFF, 0xFF, 0xFF, 'a'}, 0, 4, "keep"},             // negative count
      {{0, 0, 0, 2, 'a', 'b', 'c', 'd'}, 6, 6, "ab"},            // no terminator inside the count
      {{0, 0, 0, 4, 'a', 0, 'c', 'd', 'e'}, 8, 8, "a"},          // pos moves by the count, not the text
      {{0, 0, 0, 0}, 4, 4, ""},                                  // empty count
  };
  for (const Case &c : cases) {
    vk_tstream *s = make(c.content);
    char text[vk_stringsize] = "keep";
    int r = 0;
    vk_test_capture([&] { r = vk_stream_readstring(s, text); });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(vk_stream_getpos(s), c.pos);
    EXPECT_STREQ(text, c.text);
  }
  // A count of 600 non-zero bytes gives 511 characters and moves past all 600.
  std::vector<uint8_t> longtext = {0, 0, 2, 0x58};
  // The count bytes 0x02 0x58 make 600, and the resize adds that many 'x' with no terminator among
  // them.
  longtext.resize(4 + 600, 'x');
  vk_tstream *s = make(longtext);
  char text[vk_stringsize];
  EXPECT_EQ(vk_stream_readstring(s, text), 604);
  EXPECT_EQ(strlen(text), 511u);
  EXPECT_EQ(vk_stream_getpos(s), 604);
  // 16-bit texts: the count is in units, past the end refused.
  vk_tstream *u = make({0, 0, 0, 3, 0x41, 0, 0x42, 0});
  // Three units need 6 bytes and only 4 follow the count. The 9 shows afterwards that nothing was
  // copied.
  vk_tunicodestring t = {9, 0};
  std::string out = vk_test_capture([&] { EXPECT_EQ(vk_stream_readunicode(u, t), 0); });
  EXPECT_NE(out.find("vk_stream_readunicode() error: read overflow!"), std::string::npos);
  EXPECT_EQ(t[0], 9);
}

TEST_F(StreamTest, MarkersCheckLengthAndContent) {
  vk_tstream *s = make({'A', 'B', 'C', 'D', 'W', 'X', 'Y', 'Z'});
  // A marker of the wrong length is refused before anything is read, so the position stays at 0
  // and the following read still finds ABCD.
  std::string out = vk_test_capture([&] { EXPECT_EQ(vk_stream_readchunck(s, "ABC"), 0); });
  EXPECT_NE(out.find("vk_stream_readchunck() error: Chuncks must have 4 characters!"), std::string::npos);
  EXPECT_EQ(vk_stream_getpos(s), 0);
  EXPECT_EQ(vk_stream_readchunck(s, "ABCD"), 1);
  out = vk_test_capture([&] { EXPECT_EQ(vk_stream_readchunck(s, "wxyz"), 0); });
  EXPECT_NE(out.find("Error, chunck not found in vk_stream_readchunck(), found: WXYZ, needed: wxyz"), std::string::npos);
  // A marker that does not match is used up all the same, from 4 to 8, though the result is 0.
  // Code that wants to try another marker there has to set the position back. The comparison
  // respects case.
  EXPECT_EQ(vk_stream_getpos(s), 8);
  out = vk_test_capture([&] { EXPECT_EQ(vk_stream_writechunck(s, "TOOLONG"), 0); });
  EXPECT_NE(out.find("vk_stream_writechunck() error: Chuncks must have 4 characters!"), std::string::npos);
  // The refused marker added no bytes, not even its first four.
  EXPECT_EQ(vk_stream_getsize(s), 8);
}

TEST_F(StreamTest, PositionClampsAndBufferOperations) {
  vk_tstream *s = make({1, 2, 3});
  vk_stream_setpos(s, -5);
  EXPECT_EQ(vk_stream_getpos(s), 0);
  // Positions are held between 0 and the size, so 13 in a stream of 3 bytes becomes 3.
  vk_stream_setpos(s, 13);
  EXPECT_EQ(vk_stream_getpos(s), 3);
  vk_tstream *t = make({4, 5});
  // Appending goes to the end of the content and leaves the read position at 3; a null source
  // changes nothing.
  vk_stream_appendstream(s, t);
  vk_stream_appendstream(s, nullptr);
  EXPECT_EQ(bytes(s), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(vk_stream_getpos(s), 3);
  // Source and target are the same stream here, so the growth of the buffer must not upset the
  // amount copied or the place it is copied from.
  vk_stream_appendstream(t, t);
  EXPECT_EQ(bytes(t), (std::vector<uint8_t>{4, 5, 4, 5}));
  vk_tstream *c = vk_stream_copy(s);
  owned.push_back(c);
  EXPECT_EQ(bytes(c), bytes(s));
  // The copy has a buffer of its own; with a shared one, the changes to s below would reach it.
  EXPECT_NE(vk_stream_getbuffer(c), vk_stream_getbuffer(s));
  // Shrinking below the read position pulls it back to the new end, from 3 to 2.
  vk_stream_setsize(s, 2);
  EXPECT_EQ(vk_stream_getpos(s), 2);
  vk_stream_deleteall(s);
  EXPECT_EQ(vk_stream_getsize(s), 0);
  EXPECT_EQ(vk_stream_getbuffer(s), nullptr);
}

// Bits written at every offset of a byte and of every width read back in the same order.
TEST_F(StreamTest, BitFieldsReadBackAtEveryOffset) {
  for (int lead = 0; lead < 8; lead++) {
    for (int width = 1; width <= 32; width++) {
      vk_tstream *s = make();
      // The value changes with the width and is not cut to it, so the writer has to drop the extra
      // high bits itself. The product is unsigned and wraps without undefined behaviour.
      const int value = static_cast<int>(0xA5C3F00Fu ^ (static_cast<uint32_t>(width) * 0x9E3779B9u));
      // Width 32 is handled apart because shifting a 32-bit 1 by 32 is undefined. For width 3 the
      // mask is 7.
      const int expected = width == 32 ? value : static_cast<int>(static_cast<uint32_t>(value) & ((1u << width) - 1));
      // Moves the field under test to bit offset lead of the first byte; a lead of 0 must write no
      // bits at all.
      vk_stream_writebitstream(s, lead, 0x55);
      vk_stream_writebitstream(s, width, value);
      // A known 3-bit value behind the field shows whether the field took too many or too few
      // bits.
      vk_stream_writebitstream(s, 3, 5);
      vk_stream_stopbitstream(s);
      // Bits are rounded up to whole bytes: a lead of 5 and a width of 9 make 17 bits with the
      // closing 3, and (17 + 7) / 8 is 3.
      EXPECT_EQ(vk_stream_getsize(s), (lead + width + 3 + 7) / 8);
      vk_stream_startbitstream(s);
      EXPECT_EQ(vk_stream_readbitstream(s, lead), lead ? 0x55 & ((1 << lead) - 1) : 0);
      EXPECT_EQ(vk_stream_readbitstream(s, width), expected) << lead << " " << width;
      EXPECT_EQ(vk_stream_readbitstream(s, 3), 5) << lead << " " << width;
      vk_stream_free(s);
      // The stream was freed by hand, and make() had put it last in the list.
      owned.pop_back();
    }
  }
}

TEST_F(StreamTest, BitReadsPastTheEnd) {
  vk_tstream *s = make({0xA5});
  vk_stream_startbitstream(s);
  // Bits come out from the high end of the byte, so 0xA5 gives 0xA first and then 0x5.
  EXPECT_EQ(vk_stream_readbitstream(s, 4), 0xA);
  EXPECT_EQ(vk_stream_readbitstream(s, 4), 0x5);
  EXPECT_EQ(vk_stream_getpos(s), 1);
  // The first read beyond the last byte gives 0 without a line; the one after it gives 0 and
  // reports.
  std::string out = vk_test_capture([&] { EXPECT_EQ(vk_stream_readbitstream(s, 7), 0); });
  EXPECT_EQ(out, "");
  out = vk_test_capture([&] { EXPECT_EQ(vk_stream_readbitstream(s, 1), 0); });
  EXPECT_NE(out.find("vk_stream_readbitstream() error: read overflow!"), std::string::npos);
  // The padding of the last byte is zero; stop also rewinds.
  vk_tstream *w = make();
  // Three set bits fill the top of the byte, 111 followed by five zeros, which is 0xE0.
  vk_stream_writebitstream(w, 3, 7);
  vk_stream_setpos(w, 0);
  vk_stream_stopbitstream(w);
  EXPECT_EQ(bytes(w), (std::vector<uint8_t>{0xE0}));
  EXPECT_EQ(vk_stream_getpos(w), 0);
}

TEST_F(StreamTest, CrunchLayoutAndRoundTrip) {
  vk_tstream *s = make(std::vector<uint8_t>(100, 0));
  vk_stream_crunch(s, 6);
  // The packed form is the method byte, the unpacked size in four bytes, high byte first, and then
  // the payload: 100 bytes become 10.
  EXPECT_EQ(bytes(s), (std::vector<uint8_t>{6, 0, 0, 0, 100, 1, 0x80, 0, 0x62, 0}));
  vk_stream_decrunch(s);
  EXPECT_EQ(bytes(s), std::vector<uint8_t>(100, 0));
  // Too small a gain, method 0 and an unknown method store the bytes behind a 0.
  for (int method : {0, 3, 6, 9}) {
    // With a size field, packing three bytes would cost five bytes before any payload, while the
    // stored form costs one.
    vk_tstream *t = make({7, 8, 9});
    vk_stream_crunch(t, method);
    EXPECT_EQ(bytes(t), (std::vector<uint8_t>{0, 7, 8, 9})) << method;
    vk_stream_decrunch(t);
    EXPECT_EQ(bytes(t), (std::vector<uint8_t>{7, 8, 9})) << method;
  }
  // Every method on patterned content.
  std::vector<uint8_t> content = vk_test_pattern(5000);
  // The first 3000 bytes repeat every 7 and the other 2000 keep the pattern, so each method meets
  // both kinds of content in one stream.
  for (size_t i = 0; i < 3000; i++) content[i] = static_cast<uint8_t>(i % 7);
  for (int method = 1; method <= 6; method++) {
    vk_tstream *t = make(content);
    // Starts away from the beginning to show that packing rewinds the stream.
    vk_stream_setpos(t, 17);
    vk_stream_crunch(t, method);
    EXPECT_EQ(vk_stream_getpos(t), 0);
    vk_stream_decrunch(t);
    EXPECT_EQ(bytes(t), content) << method;
  }
}

// Packed content whose sizes or payload do not fit is refused and the stream left as it was.
TEST_F(StreamTest, DecrunchRefusesDamagedContent) {
  // The cases follow the packed layout, method byte first and then the size. In the fourth the
  // size is 256 while two payload bytes remain.
  const std::vector<uint8_t> cases[] = {
      {6, 0, 0},                                   // no room for the size
      {6, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2},           // negative size
      {6, 0x7F, 0xFF, 0xFF, 0xFF, 1, 2},           // absurd size
      {6, 0, 0, 1, 0, 1, 0x80},                    // payload cut short
      {3, 0, 0, 0, 100, 0xFF, 0xFF, 0xFF},         // payload that does not unpack
      {42, 0, 0, 0, 4, 1, 2, 3, 4},                // no such method
  };
  for (const auto &c : cases) {
    vk_tstream *s = make(c);
    std::string out = vk_test_capture([&] { vk_stream_decrunch(s); });
    EXPECT_NE(out.find("vk_stream_decrunch() error: damaged content!"), std::string::npos);
    // Damage has to be found without losing the stream's own bytes, so a failed call leaves the
    // packed content intact.
    EXPECT_EQ(bytes(s), c);
  }
}

TEST_F(StreamTest, CipherRoundTrip) {
  std::vector<uint8_t> content = vk_test_pattern(300);
  vk_tstream *s = make(content);
  // The cipher depends on a seed held by the crypt module. It is taken before enciphering and set
  // again before deciphering, so that both start from the same state.
  int seed = vk_crypt_getseed();
  vk_stream_crypt(s, vk_crypt_typepublickey, "secret");
  EXPECT_NE(bytes(s), content);
  vk_crypt_setseed(seed);
  vk_stream_decrypt(s, vk_crypt_typepublickey, "secret");
  EXPECT_EQ(bytes(s), content);
}

// Freeing recycles: the next new gives the same stream back, empty, with its name. A stream
// with another owner is only given up by the last free, and a second free does nothing.
TEST_F(StreamTest, FreeRecyclesAndRespectsOwners) {
  // Created directly and not through make(), because this test decides itself when each owner
  // gives the stream up.
  vk_tstream *s = vk_stream_new();
  vk_stream_setname(s, "kept");
  vk_stream_writeint(s, 5);
  // Now there are two owners: the first free takes one away and the 4 bytes stay, and the second
  // recycles the stream.
  vk_stream_addref(s);
  vk_stream_free(s);  // the other owner still holds it
  EXPECT_EQ(vk_stream_getsize(s), 4);
  vk_tstream *other = vk_stream_new();
  EXPECT_NE(other, s);
  vk_stream_free(s);
  vk_stream_free(s);  // a second free of the same stream
  vk_tstream *again = vk_stream_new();
  EXPECT_EQ(again, s);
  EXPECT_STREQ(vk_stream_getname(again), "kept");
  EXPECT_EQ(vk_stream_getsize(again), 0);
  vk_tstream *fresh = vk_stream_new();
  EXPECT_NE(fresh, s) << "a stream freed twice must not be handed out twice";
  vk_stream_free(again);
  vk_stream_free(other);
  vk_stream_free(fresh);
}

// The release function is a plain function pointer and cannot capture, so the count lives outside
// the test and is reset at its start.
int g_released = 0;
void countrelease(void *) { g_released++; }

TEST_F(StreamTest, PurgeAllReleasesRecycledStreams) {
  g_released = 0;
  vk_tstream *a = vk_stream_new();
  vk_tstream *b = vk_stream_new();
  vk_stream_setparentclass(a, &g_released, countrelease);
  vk_stream_free(a);
  vk_stream_purgeall();
  EXPECT_EQ(g_released, 1);
  // Only b is left: the purge takes recycled streams and leaves those still in use.
  EXPECT_EQ(vk_xarray_getnbcell(vk_stream_getmodule()->objects), 1);
  EXPECT_EQ(vk_stream_getmodule()->recycled, nullptr);
  vk_stream_free(b);
}

TEST_F(StreamTest, ChunkRoundTripThroughFilesAndMemory) {
  std::vector<uint8_t> content = vk_test_pattern(20000);
  // Half zeros and half pattern, so that method 6 has something to gain in the loop below.
  for (size_t i = 0; i < 10000; i++) content[i] = 0;
  for (int pack : {0, 6}) {
    // This setting is global and saving follows it; it goes back to 0 after the loop so that later
    // saves are not packed.
    vk_sys_setpack(pack);
    vk_tstream *s = make(content);
    vk_stream_setname(s, "level/state");
    vk_stream_save(s, "stream.bin");
    vk_tstream *back = vk_stream_load("stream.bin");
    ASSERT_NE(back, nullptr) << pack;
    owned.push_back(back);
    EXPECT_STREQ(vk_stream_getname(back), "level/state");
    EXPECT_EQ(bytes(back), content) << pack;
    EXPECT_NE(back, s);
  }
  vk_sys_setpack(0);
  // An empty stream and a null one.
  vk_tstream *e = make();
  vk_stream_save(e, "empty.bin");
  vk_tstream *back = vk_stream_load("empty.bin");
  ASSERT_NE(back, nullptr);
  owned.push_back(back);
  // An empty stream loads as a real stream of size 0, while a missing file gives null, so a caller
  // can tell the two apart.
  EXPECT_EQ(vk_stream_getsize(back), 0);
  EXPECT_EQ(vk_stream_load("missing.bin"), nullptr);
}

// Damaged STRM chunks: each is refused with a line, and no stream is left behind.
TEST_F(StreamTest, LoadRefusesDamagedChunks) {
  vk_sys_setpack(6);
  vk_tstream *s = make(vk_test_pattern(3000));
  vk_stream_save(s, "good.bin");
  vk_sys_setpack(0);
  const std::string good = vk_test_readfile("good.bin");
  // Overwrites four bytes in a copy of the good file, in the byte order of the host. A delta of 8
  // lands four bytes past the end of the four-character tag.
  auto patch = [&](const char *tag, int delta, uint32_t value) {
    std::string bad = good;
    size_t at = bad.find(tag);
    EXPECT_NE(at, std::string::npos) << tag;
    memcpy(&bad[at + delta], &value, 4);
    return bad;
  };
  struct Case {
    std::string content;
    const char *line;
  };
  // The true size is 3000, so 3001 checks that a difference of one byte is enough for refusal. The
  // newer version is called a warning, yet its load gives null like the others.
  const Case cases[] = {
      {"JUNKJUNKJUNK", "vk_stream_loadchunck() error: [STRM] not found!"},
      {patch("VERS", 8, 0x3401), "vk_stream_loadchunck() warning: newer version found."},
      {patch("SIZE", 8, 0x7FFFFFFF), "vk_stream_loadchunck() error: damaged [STRM] chunck!"},
      {patch("SIZE", 8, 3001), "vk_stream_loadchunck() error: damaged [STRM] chunck!"},
      {patch("PACK", 8, 77), "vk_stream_loadchunck() error: damaged [STRM] chunck!"},
      {patch("DATA", 8, 0x10000000), "vk_stream_loadchunck() error: damaged [STRM] chunck!"},
      {good.substr(0, good.size() - 40), "vk_stream_loadchunck() error: [STRM] not found!"},
  };
  for (const Case &c : cases) {
    vk_test_writefile("bad.bin", c.content);
    // Starts as a value that is not null, so the check below proves that the loader itself
    // returned null.
    vk_tstream *r = reinterpret_cast<vk_tstream *>(1);
    std::string out = vk_test_capture([&] { r = vk_stream_load("bad.bin"); });
    EXPECT_EQ(r, nullptr) << c.line;
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
  // The one counted is s.
  EXPECT_EQ(vk_xarray_getnbcell(vk_stream_getmodule()->objects), 1);
}

TEST_F(StreamTest, UninstallWithoutInstallReports) {
  // The fixture has installed once, so this makes two. The first uninstall leaves one and the
  // module stays; the second takes the last one and the module is gone.
  vk_stream_install();
  vk_stream_uninstall();
  EXPECT_NE(vk_stream_getmodule(), nullptr) << "a second install is undone by one uninstall";
  vk_stream_uninstall();
  EXPECT_EQ(vk_stream_getmodule(), nullptr);
  std::string out = vk_test_capture([] { vk_stream_uninstall(); });
  EXPECT_NE(out.find("vk_stream::uninstall() error: vk_stream::install() missing."), std::string::npos);
  EXPECT_EQ(vk_stream_getmodule(), nullptr);
  vk_stream_install();  // for the fixture's own uninstall
}

}  // namespace
