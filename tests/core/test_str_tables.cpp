// The tables of cases of the string operations, run through the 8-bit strings (vk_str) and
// through their 16-bit twins (vk_unicode), so that the two cannot drift apart.
//
// Every destination is a heap block of exactly 512 units, filled with junk before the case: the
// sanitizer build stops at any read or write past index 511. Sources of 511, 512, 600 and 10,000
// characters check the cut.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_str.h"
#include "core/vk_unicode.h"

namespace {

// One set of operations per module: the same names, bound to vk_str_* or vk_unicode_*.
#define VK_STR_OPS(P)                                                                                       \
  static int getsize(const C *s) { return P##_getsize(s); }                                                 \
  static void setsize(C *d, int n) { P##_setsize(d, n); }                                                   \
  static int getchar(const C *s, int i) { return P##_getchar(s, i); }                                       \
  static int setchar(C *d, int i, int v) { return P##_setchar(d, i, v); }                                   \
  static C *clear(C *d) { return P##_clear(d); }                                                            \
  static int copy(C *d, const C *s) { return P##_copy(d, s); }                                              \
  static int append(C *d, const C *s) { return P##_append(d, s); }                                          \
  static void appendcr(C *d) { P##_appendcr(d); }                                                           \
  static void appendtab(C *d) { P##_appendtab(d); }                                                         \
  static void appendchar(C *d, int v) { P##_appendchar(d, v); }                                             \
  static void appenddirseparator(C *d) { P##_appenddirseparator(d); }                                       \
  static int cmp(const C *a, const C *b) { return P##_cmp(a, b); }                                          \
  static int cmpcase(const C *a, const C *b) { return P##_cmpcase(a, b); }                                  \
  static int getcrc(const C *s) { return P##_getcrc(s); }                                                   \
  static int getcrccase(const C *s) { return P##_getcrccase(s); }                                           \
  static int find(const C *a, const C *b) { return P##_find(a, b); }                                        \
  static int findcase(const C *a, const C *b) { return P##_findcase(a, b); }                                \
  static int findwordonly(const C *a, const C *b) { return P##_findwordonly(a, b); }                        \
  static int findcasewordonly(const C *a, const C *b) { return P##_findcasewordonly(a, b); }                \
  static int replace(C *t, const C *s, const C *r) { return P##_replace(t, s, r); }                         \
  static int replacecase(C *t, const C *s, const C *r) { return P##_replacecase(t, s, r); }                 \
  static int replacewordonly(C *t, const C *s, const C *r) { return P##_replacewordonly(t, s, r); }         \
  static int replacecasewordonly(C *t, const C *s, const C *r) { return P##_replacecasewordonly(t, s, r); } \
  static int middle(C *d, const C *s, int a, int n) { return P##_middle(d, s, a, n); }                      \
  static void ucase(C *d) { P##_ucase(d); }                                                                 \
  static void lcase(C *d) { P##_lcase(d); }                                                                 \
  static void ltrim(C *d) { P##_ltrim(d); }                                                                 \
  static void rtrim(C *d) { P##_rtrim(d); }                                                                 \
  static int getfiledirectory(C *d, const C *s) { return P##_getfiledirectory(d, s); }                      \
  static void getfilename(C *d, const C *s) { P##_getfilename(d, s); }                                      \
  static void getfileextension(C *d, const C *s) { P##_getfileextension(d, s); }                            \
  static void duplicatedoublequote(C *d) { P##_duplicatedoublequote(d); }                                   \
  static void inttodec(C *d, int v) { P##_inttodec(d, v); }                                                 \
  static void longtodec(C *d, vk_long v) { P##_longtodec(d, v); }                                              \
  static void inttohex(C *d, int v) { P##_inttohex(d, v); }                                                 \
  static void longtohex(C *d, vk_long v) { P##_longtohex(d, v); }                                              \
  static void inttobin(C *d, int v) { P##_inttobin(d, v); }                                                 \
  static void longtobin(C *d, vk_long v) { P##_longtobin(d, v); }                                              \
  static void floattodec(C *d, float v) { P##_floattodec(d, v); }                                           \
  static void appenddec(C *d, int v) { P##_appenddec(d, v); }                                               \
  static void appendhex(C *d, int v) { P##_appendhex(d, v); }                                               \
  static void appendbin(C *d, int v) { P##_appendbin(d, v); }                                               \
  static void appendlongdec(C *d, vk_long v) { P##_appendlongdec(d, v); }                                      \
  static void appendlonghex(C *d, vk_long v) { P##_appendlonghex(d, v); }                                      \
  static void appendlongbin(C *d, vk_long v) { P##_appendlongbin(d, v); }                                      \
  static void appendfloat(C *d, float v) { P##_appendfloat(d, v); }                                         \
  static int dectoint(const C *s) { return P##_dectoint(s); }                                               \
  static long dectolong(const C *s) { return P##_dectolong(s); }                                            \
  static float dectofloat(const C *s) { return P##_dectofloat(s); }

// The alias has to come before the macro, because the wrapper signatures it expands to name C. The
// wrappers are static, so a typed test can call them as Ops::copy or store them as plain function
// pointers, as the step tables further down do.
struct Str8 {
  using C = char;
  VK_STR_OPS(vk_str)
};
// Same member names as Str8 over 16-bit units, so one test body compiles against either module. An
// operation that exists under one prefix but not under the other stops the build, since the macro
// names both.
struct Str16 {
  using C = uint16_t;
  VK_STR_OPS(vk_unicode)
};

// A text of the module's units (byte values widened unit for unit).
template <class C>
std::basic_string<C> units(const std::string &s) {
  std::basic_string<C> r;
  // Going through unsigned char keeps bytes 128..255 from being sign-extended when they are
  // widened: byte 0xe9 becomes unit 0x00e9, not 0xffe9. For C = char the cast gives the same byte
  // back.
  for (unsigned char c : s) r.push_back(static_cast<C>(c));
  return r;
}

// An exact 512-unit buffer on the heap, filled with junk (no zero) before the initial text.
template <class C>
struct Buffer {
  // new C[n] leaves the units uninitialised, so the constructor has to write all 512 of them
  // before anything reads the block.
  std::unique_ptr<C[]> p{new C[vk_stringsize]};
  explicit Buffer(const std::string &init = "", bool terminated = true) {
    // The filler is a visible non-zero character, so an operation that forgets its terminator
    // shows up as trailing '#' in text() instead of passing by luck on zeroed memory.
    for (int i = 0; i < vk_stringsize; i++) p[i] = static_cast<C>('#');
    // The text is clipped at the block's 512 units. With 511 characters the zero lands at index
    // 511. With 512 or more there is no room for it, and the buffer stays unterminated even when
    // terminated is true.
    for (size_t i = 0; i < init.size() && i < static_cast<size_t>(vk_stringsize); i++)
      p[i] = static_cast<C>(static_cast<unsigned char>(init[i]));
    if (terminated && init.size() < static_cast<size_t>(vk_stringsize)) p[init.size()] = 0;
  }
  C *get() { return p.get(); }
  // The text up to its zero, or the first 511 units when the buffer holds no zero there.
  std::string text() const {
    std::string r;
    // The index bound comes before the read and keeps this loop inside the block for buffers
    // without a zero. A result of 511 characters therefore does not prove that a terminator
    // follows.
    for (int i = 0; i < vk_stringmax && p[i]; i++) r.push_back(static_cast<char>(p[i]));
    return r;
  }
  // Complements text(), which stops at index 511 without looking at it: a full string needs this
  // second check to show that it is terminated.
  bool zeroat511() const { return p[vk_stringmax] == 0; }
};

// n must not be negative, since the cast to size_t would turn it into an enormous length.
std::string rep(int n, char c = 'a') { return std::string(static_cast<size_t>(n), c); }

// Fixture instantiated once per entry of Modules. In the test bodies TypeParam is the set of
// operations, and its C is the unit type for buffers and sources.
template <class Ops>
class StrTables : public VkEngineTest {
 protected:
  using C = typename Ops::C;
  int heapsize() const override { return 0; }
  static std::basic_string<C> u(const std::string &s) { return units<C>(s); }
};

using Modules = ::testing::Types<Str8, Str16>;
// googletest calls GetName<T>(index) to build the suite name, giving StrTables/str and
// StrTables/unicode in place of StrTables/0 and StrTables/1. Everything that is not Str8 is called
// "unicode", so a third module would need a branch of its own here.
class ModuleNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same<T, Str8>::value ? "str" : "unicode";
  }
};
TYPED_TEST_SUITE(StrTables, Modules, ModuleNames);

// ---------------------------------------------------------------------------------------------
// Copy, append and the cut at 511 characters

TYPED_TEST(StrTables, CopyAppendAndCut) {
  using Ops = TypeParam;
  enum Op { copy, append, appendcr, appendtab, appendchar, dirsep };
  // dst is the text in the buffer before the call. value is read by appendchar alone, and src by
  // copy and append alone. For those two, result is the length of the new text, or 512 when
  // characters had to be dropped.
  struct Case {
    Op op;
    std::string dst, src;
    int value;
    std::string expected;
    int result;  // -99: no result to check
  };
  // Appending 300 units to 300 keeps 211 of them (300 + 211 = 511) and returns 512 for the cut. A
  // destination that already holds 511 characters returns 511, although the "x" was not added. The
  // directory separator looks for '/' alone, so "dir\" still gets one, and an empty text stays
  // empty so that it does not turn into the root directory.
  const std::vector<Case> cases = {
      {copy, "old", "abc", 0, "abc", 3},
      {copy, "old", "", 0, "", 0},
      {copy, "", rep(510), 0, rep(510), 510},
      {copy, "", rep(511), 0, rep(511), 511},
      {copy, "", rep(512), 0, rep(511), 512},
      {copy, "", rep(600), 0, rep(511), 512},
      {copy, "", rep(10000), 0, rep(511), 512},
      {append, "ab", "cd", 0, "abcd", 4},
      {append, "abc", "", 0, "abc", 3},
      {append, "", rep(10000), 0, rep(511), 512},
      {append, rep(509), "bc", 0, rep(509) + "bc", 511},
      {append, rep(510), "bcd", 0, rep(510) + "b", 512},
      {append, rep(511), "x", 0, rep(511), 511},
      {append, rep(300), rep(300, 'b'), 0, rep(300) + rep(211, 'b'), 512},
      {appendcr, "a", "", 0, "a\n", -99},
      {appendtab, "a", "", 0, "a\t", -99},
      {appendchar, "a", "", 'z', "az", -99},
      {appendchar, "a", "", 0, "a", -99},
      {appendchar, rep(510), "", 'z', rep(510) + "z", -99},
      {appendchar, rep(511), "", 'z', rep(511), -99},
      {appendcr, rep(511), "", 0, rep(511), -99},
      {dirsep, "", "", 0, "", -99},
      {dirsep, "dir", "", 0, "dir/", -99},
      {dirsep, "dir/", "", 0, "dir/", -99},
      {dirsep, "dir\\", "", 0, "dir\\/", -99},
      {dirsep, rep(510), "", 0, rep(510) + "/", -99},
      {dirsep, rep(511), "", 0, rep(511), -99},
  };
  for (const Case &c : cases) {
    // Sources run to 10,000 characters, so the trace prints the first 20 and the lengths.
    SCOPED_TRACE("op " + std::to_string(c.op) + " dst " + std::to_string(c.dst.size()) + " src " + c.src.substr(0, 20) +
                 " (" + std::to_string(c.src.size()) + ")");
    Buffer<typename Ops::C> dst(c.dst);
    std::basic_string<typename Ops::C> src = units<typename Ops::C>(c.src);
    // Operations without a return value leave this at -99, the same number their rows carry, so
    // the one comparison below serves all six operations.
    int result = -99;
    switch (c.op) {
      case copy:
        result = Ops::copy(dst.get(), src.c_str());
        break;
      case append:
        result = Ops::append(dst.get(), src.c_str());
        break;
      case appendcr:
        Ops::appendcr(dst.get());
        break;
      case appendtab:
        Ops::appendtab(dst.get());
        break;
      case appendchar:
        Ops::appendchar(dst.get(), c.value);
        break;
      case dirsep:
        Ops::appenddirseparator(dst.get());
        break;
    }
    EXPECT_EQ(dst.text(), c.expected);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Ops::getsize(dst.get()), static_cast<int>(c.expected.size()));
    // For shorter results text() has already stopped at a real zero. At 511 characters it stops by
    // its bound, so the terminator has to be checked separately.
    if (c.expected.size() == static_cast<size_t>(vk_stringmax)) {
      EXPECT_TRUE(dst.zeroat511());
    }
  }
}

// A source of exactly 512 units with no zero anywhere: only its first 512 units are read.
TYPED_TEST(StrTables, UnterminatedBuffersStayInside) {
  using Ops = TypeParam;
  // full has 'q' in all 512 units, index 511 included. getsize must stop counting at 511, while
  // copy reports 512 because there was one more character than fits.
  Buffer<typename Ops::C> full(rep(512, 'q'), false), dst;
  EXPECT_EQ(Ops::getsize(full.get()), 511);
  EXPECT_EQ(Ops::copy(dst.get(), full.get()), 512);
  EXPECT_EQ(dst.text(), rep(511, 'q'));
  EXPECT_TRUE(dst.zeroat511());

  // Appending to a buffer without a zero puts the zero at 511 and reports the cut.
  Buffer<typename Ops::C> nozero(rep(512, 'q'), false);
  EXPECT_EQ(Ops::append(nozero.get(), units<typename Ops::C>("x").c_str()), 512);
  EXPECT_TRUE(nozero.zeroat511());

  // Readers of a full buffer look at 511 characters at most.
  Buffer<typename Ops::C> digits(rep(512, '1'), false);
  // A properly terminated text of 511 digits is the reference. The readers are compared with
  // themselves on both inputs, which pins down that the 512th digit plays no part without fixing
  // what a number of 511 digits is worth.
  auto cut = units<typename Ops::C>(rep(511, '1'));
  EXPECT_EQ(Ops::dectoint(digits.get()), Ops::dectoint(cut.c_str()));
  EXPECT_EQ(Ops::dectofloat(digits.get()), Ops::dectofloat(cut.c_str()));
  EXPECT_EQ(Ops::cmpcase(digits.get(), cut.c_str()), 0);
  // The match covers units 0..510 and must count as a whole word although the unit at 511 is
  // another '1'. A boundary test that looked at that unit would see a word character and return
  // -1.
  EXPECT_EQ(Ops::findwordonly(digits.get(), cut.c_str()), 0);
  EXPECT_EQ(Ops::getcrccase(digits.get()), Ops::getcrccase(cut.c_str()));

  // In-place operations on a full buffer look at 511 characters at most.
  struct Step {
    const char *name;
    void (*run)(typename Ops::C *);
    std::string expected;
  };
  const Step steps[] = {
      {"ucase", Ops::ucase, rep(511, 'Q')},
      {"lcase", Ops::lcase, rep(511, 'q')},
      {"ltrim", Ops::ltrim, rep(511, 'q')},
      {"rtrim", Ops::rtrim, rep(511, 'q')},
      {"duplicatedoublequote", Ops::duplicatedoublequote, rep(511, 'q')},
      {"appenddirseparator", Ops::appenddirseparator, rep(511, 'q')},
      {"appendtab", Ops::appendtab, rep(511, 'q')},
  };
  // The steps write into their argument, so a fresh unterminated buffer is built for each one.
  // Reusing it would hand the later steps a text that an earlier one may have terminated.
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    Buffer<typename Ops::C> b(rep(512, 'q'), false);
    s.run(b.get());
    EXPECT_EQ(b.text(), s.expected);
    // text() gives at most 511 characters whatever follows them. The checksum looks at the result
    // a second time through the module's own reader, against a terminated copy of the expected
    // text.
    EXPECT_EQ(Ops::getcrc(b.get()), Ops::getcrc(units<typename Ops::C>(s.expected).c_str()));
  }
}

// A text appended to itself is read before it is overwritten.
TYPED_TEST(StrTables, AppendToItself) {
  using Ops = TypeParam;
  // Source and destination share their terminator. A loop that copied until it met the source's
  // zero would overwrite that zero at index 3 with 'a' on its first step and then run on through
  // its own output.
  Buffer<typename Ops::C> b("abc");
  EXPECT_EQ(Ops::append(b.get(), b.get()), 6);
  EXPECT_EQ(b.text(), "abcabc");
  // The source is the last 200 characters of the destination, so the result is 300 + 200 = 500,
  // below the cut. As the letters are all alike, it is the length that shows a wrong copy here.
  Buffer<typename Ops::C> big(rep(300));
  EXPECT_EQ(Ops::append(big.get(), big.get() + 100), 500);
  EXPECT_EQ(big.text(), rep(500));
}

TYPED_TEST(StrTables, SingleUnitsAndSize) {
  using Ops = TypeParam;
  // Three tables share this struct. For setchar and getchar index is a position, while for setsize
  // it is the new size. value matters to setchar alone, and result is not checked for setsize.
  // setchar returns the index it was given even when it stores nothing, as for -1 and 512.
  struct Case {
    const char *what;
    int index, value;
    std::string expected;
    int result;
  };
  // setchar at 0..510 stores, at 511 keeps the terminator, outside does nothing.
  const std::vector<Case> setchars = {
      {"middle", 1, 'X', "aXc", 1},     {"over the zero", 3, 'd', "abcd", 3},
      {"negative", -1, 'X', "abc", -1}, {"512", 512, 'X', "abc", 512},
      {"zero", 1, 0, "a", 1},
  };
  for (const Case &c : setchars) {
    SCOPED_TRACE(c.what);
    Buffer<typename Ops::C> b("abc");
    // Index 4 still holds '#' from the constructor. Storing 'd' over the zero at 3 would otherwise
    // join "abcd" to the junk behind it.
    b.p[4] = 0;  // so that storing over the zero at 3 leaves a text
    EXPECT_EQ(Ops::setchar(b.get(), c.index, c.value), c.result);
    EXPECT_EQ(b.text(), c.expected);
  }
  Buffer<typename Ops::C> full(rep(511));
  Ops::setchar(full.get(), 511, 'X');
  EXPECT_TRUE(full.zeroat511());
  EXPECT_EQ(Ops::getsize(full.get()), 511);

  const std::vector<Case> getchars = {
      {"first", 0, 0, "", 'a'}, {"zero", 3, 0, "", 0},      {"511", 511, 0, "", 0},
      {"512", 512, 0, "", 0},   {"negative", -1, 0, "", 0},
  };
  Buffer<typename Ops::C> g("abc");
  // The initial text puts its zero at index 3 and leaves junk up to the end. Index 511 is the
  // terminator's place, so it gets its zero here to make the expected 0 there a property of the
  // string and not of the filler.
  g.p[511] = 0;
  for (const Case &c : getchars) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Ops::getchar(g.get(), c.index), c.result);
  }

  // setsize can shorten but not lengthen: the text's own zero at index 6 still ends it after a
  // call with 511. Sizes outside 0..511 leave the text alone.
  const std::vector<Case> setsizes = {
      {"cut", 2, 0, "aa", 0},         {"0", 0, 0, "", 0}, {"511", 511, 0, rep(6), 0}, {"512", 512, 0, rep(6), 0},
      {"negative", -1, 0, rep(6), 0},
  };
  for (const Case &c : setsizes) {
    SCOPED_TRACE(c.what);
    Buffer<typename Ops::C> b(rep(6));
    Ops::setsize(b.get(), c.index);
    EXPECT_EQ(b.text(), c.expected);
  }
  Buffer<typename Ops::C> c("abc");
  // clear returns the pointer it was given, so its result can be passed straight on to another
  // call.
  EXPECT_EQ(Ops::clear(c.get()), c.get());
  EXPECT_EQ(c.text(), "");
}

// ---------------------------------------------------------------------------------------------
// Comparisons and checksums

TYPED_TEST(StrTables, CompareAndCaseFolding) {
  using Ops = TypeParam;
  // The two columns follow different rules. cmp only separates equal (0) from different (-1),
  // while cmpcase gives an order of -1, 0 or 1. For "b" and "A" cmp gives -1 and cmpcase gives 1,
  // so cmp is no use for sorting.
  struct Case {
    std::string a, b;
    int cmp, cmpcase;
  };
  // The order is taken after folding to lower case, which matters for the characters between 'Z'
  // and 'a': '[' (91) sorts before "A" because that counts as 97, although the plain code of 'A'
  // is 65.
  const std::vector<Case> cases = {
      {"abc", "abc", 0, 0},
      {"", "", 0, 0},
      {"Hello", "hello", -1, 0},
      {"b", "A", -1, 1},
      {"A", "b", -1, -1},
      {"a", "ab", -1, -1},
      {"ab", "a", -1, 1},
      {"", "a", -1, -1},
      {"a", "", -1, 1},
      {"[", "A", -1, -1},  // "A" folds to "a" (97) before the order is taken
      {"_", "a", -1, -1},
      {"MIXED_case9", "mixed_CASE9", -1, 0},
      {"@", "`", -1, -1},  // 64 and 96 are not letters: no folding
      {rep(511), rep(511), 0, 0},
      {rep(510) + "b", rep(510) + "B", -1, 0},
      {rep(600) + "x", rep(600) + "y", 0, 0},  // only the first 511 characters count
      {rep(10000), rep(511), 0, 0},
      {rep(510) + "b" + rep(100), rep(511), -1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.a.substr(0, 16) + " (" + std::to_string(c.a.size()) + ") / " + c.b.substr(0, 16));
    auto a = units<typename Ops::C>(c.a), b = units<typename Ops::C>(c.b);
    EXPECT_EQ(Ops::cmp(a.c_str(), b.c_str()), c.cmp);
    EXPECT_EQ(Ops::cmpcase(a.c_str(), b.c_str()), c.cmpcase);
  }
  // Null is not treated like an empty text. cmp calls two nulls different, while cmpcase calls
  // them equal. With one null cmpcase gives -1 on either side, so swapping the arguments does not
  // flip the sign as it does for real texts.
  auto x = units<typename Ops::C>("x");
  EXPECT_EQ(Ops::cmp(nullptr, nullptr), -1);
  EXPECT_EQ(Ops::cmp(x.c_str(), nullptr), -1);
  EXPECT_EQ(Ops::cmpcase(nullptr, nullptr), 0);
  EXPECT_EQ(Ops::cmpcase(x.c_str(), nullptr), -1);
  EXPECT_EQ(Ops::cmpcase(nullptr, x.c_str()), -1);
}

TYPED_TEST(StrTables, Checksums) {
  using Ops = TypeParam;
  // Both modules run against the same constants, so a text must give the same checksum in 8-bit
  // and 16-bit form. crccase is the checksum of the lower-case text: "ABC" gives 0xCA6598D0, the
  // plain value of "abc", and digits give the same number in both columns.
  struct Case {
    std::string text;
    uint32_t crc, crccase;
  };
  const std::vector<Case> cases = {
      {"", 0, 0},
      {"123456789", 0x2DFD2D88u, 0x2DFD2D88u},
      {"abc", 0xCA6598D0u, 0xCA6598D0u},
      {"ABC", 0x5CC2DA5Au, 0xCA6598D0u},
      {"Hello World", 0x219000BAu, 0x66CDA069u},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    auto t = units<typename Ops::C>(c.text);
    // The functions return a signed int. A value such as 0xCA6598D0 has its top bit set and comes
    // back negative, so it is cast before being compared with the unsigned constant.
    EXPECT_EQ(static_cast<uint32_t>(Ops::getcrc(t.c_str())), c.crc);
    EXPECT_EQ(static_cast<uint32_t>(Ops::getcrccase(t.c_str())), c.crccase);
  }
  EXPECT_EQ(Ops::getcrc(nullptr), 0);
  // Only the first 511 characters take part.
  auto longtext = units<typename Ops::C>(rep(10000)), cut = units<typename Ops::C>(rep(511));
  EXPECT_EQ(Ops::getcrc(longtext.c_str()), Ops::getcrc(cut.c_str()));
  EXPECT_EQ(Ops::getcrccase(longtext.c_str()), Ops::getcrccase(cut.c_str()));
}

// ---------------------------------------------------------------------------------------------
// Search, replace, middle

TYPED_TEST(StrTables, Search) {
  using Ops = TypeParam;
  // The columns hold the index of the first accepted match, or -1. The word forms refuse a match
  // that touches a letter, digit or underscore: in "concat cat" the match at 3 follows 'n', so
  // they go on to the one at 7, while "a_cat" and "cat9" have none.
  struct Case {
    std::string dst, src;
    int find, findcase, findword, findcaseword;
  };
  // An empty search text is found at 0 in a non-empty text and not at all in an empty one. At the
  // cut, 508 letters put "xyz" at 508..510, the last three places that count. One letter more
  // moves 'z' to index 511, and the match is gone.
  const std::vector<Case> cases = {
      {"abcabc", "c", 2, 2, -1, -1},
      {"abc", "", 0, 0, -1, -1},
      {"", "", -1, -1, -1, -1},
      {"  ", "", 0, 0, 0, 0},
      {"ab", "abc", -1, -1, -1, -1},
      {"Hello World", "WORLD", -1, 6, -1, 6},
      {"Hello World", "World", 6, 6, 6, 6},
      {"cat concat cat", "cat", 0, 0, 0, 0},
      {"concat cat", "cat", 3, 3, 7, 7},
      {"a_cat", "cat", 2, 2, -1, -1},
      {"cat9", "cat", 0, 0, -1, -1},
      {"x cat.", "cat", 2, 2, 2, 2},
      {"CONCAT Cat", "cat", -1, 3, -1, 7},
      {"catcat", "cat", 0, 0, -1, -1},
      {rep(508) + "xyz", "xyz", 508, 508, -1, -1},
      {rep(509) + "xyz", "xyz", -1, -1, -1, -1},  // "z" lies beyond the 511th character
      {rep(10000) + "xyz", "xyz", -1, -1, -1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dst.substr(0, 20) + " (" + std::to_string(c.dst.size()) + ") / " + c.src);
    auto d = units<typename Ops::C>(c.dst), s = units<typename Ops::C>(c.src);
    EXPECT_EQ(Ops::find(d.c_str(), s.c_str()), c.find);
    EXPECT_EQ(Ops::findcase(d.c_str(), s.c_str()), c.findcase);
    EXPECT_EQ(Ops::findwordonly(d.c_str(), s.c_str()), c.findword);
    EXPECT_EQ(Ops::findcasewordonly(d.c_str(), s.c_str()), c.findcaseword);
  }
  EXPECT_EQ(Ops::find(nullptr, units<typename Ops::C>("a").c_str()), -1);
}

TYPED_TEST(StrTables, Replace) {
  using Ops = TypeParam;
  // The modes select one of the four replace functions, which pair up with the four searches: the
  // place replaced is the one the matching find would return.
  enum Mode { exact, casefold, word, caseword };
  struct Case {
    Mode mode;
    std::string target, source, with, expected;
    int result;
  };
  // One match is replaced per call and its index returned, or -1 with the text unchanged: "abcb"
  // becomes "axyzcb". An empty source inserts at the front. When the text grows past 511 its end
  // is dropped: 510 letters and "b" keep just the 'x' of "xyz", and "b" with 510 letters loses its
  // last letter when "xy" goes in.
  const std::vector<Case> cases = {
      {exact, "abcb", "b", "xyz", "axyzcb", 1},
      {exact, "abc", "q", "z", "abc", -1},
      {exact, "abc", "abc", "", "", 0},
      {exact, "abc", "", ">", ">abc", 0},
      {casefold, "Hello World", "WORLD", "there", "Hello there", 6},
      {word, "concat cat", "cat", "dog", "concat dog", 7},
      {caseword, "CAT concat", "cat", "dog", "dog concat", 0},
      {exact, rep(510) + "b", "b", "xyz", rep(510) + "x", 510},
      {exact, "b" + rep(510), "b", "xy", "xy" + rep(509), 0},
      {exact, rep(600) + "b", "b", "x", rep(511), -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.target.substr(0, 20) + " / " + c.source + " / " + c.with);
    // The target is cut to 511 first, so that the buffer has room for a zero. The case with 600
    // letters therefore loses its final "b", which is why it expects -1.
    Buffer<typename Ops::C> t(c.target.substr(0, vk_stringmax));
    auto s = units<typename Ops::C>(c.source), w = units<typename Ops::C>(c.with);
    int r = 0;
    switch (c.mode) {
      case exact:
        r = Ops::replace(t.get(), s.c_str(), w.c_str());
        break;
      case casefold:
        r = Ops::replacecase(t.get(), s.c_str(), w.c_str());
        break;
      case word:
        r = Ops::replacewordonly(t.get(), s.c_str(), w.c_str());
        break;
      case caseword:
        r = Ops::replacecasewordonly(t.get(), s.c_str(), w.c_str());
        break;
    }
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(t.text(), c.expected);
  }
}

TYPED_TEST(StrTables, Middle) {
  using Ops = TypeParam;
  // depart is the index of the first unit taken and longu how many are wanted. result is the
  // length taken minus one, but 0 when nothing is taken, so a result of 0 does not tell one
  // character from none. The text has to be looked at for that.
  struct Case {
    std::string source;
    int depart, longu;
    std::string expected;
    int result;
  };
  // From 600 characters, 100 wanted at 500 give the 11 units 500..510, hence the result 10.
  // INT_MAX as the count checks that start plus count is not computed in a way that overflows. A
  // negative start or count gives an empty text.
  const std::vector<Case> cases = {
      {"abcdef", 2, 3, "cde", 2},   {"abcdef", 4, 10, "ef", 1}, {"abc", 3, 1, "", 0},
      {"abc", 0, 1, "a", 0},        {"abc", -1, 2, "", 0},      {"abc", 0, 0, "", 0},
      {"abc", 1, INT_MAX, "bc", 1}, {"abc", 0, -5, "", 0},      {rep(600), 500, 100, rep(11), 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source.substr(0, 10) + " " + std::to_string(c.depart) + " " + std::to_string(c.longu));
    Buffer<typename Ops::C> d("old");
    auto s = units<typename Ops::C>(c.source);
    EXPECT_EQ(Ops::middle(d.get(), s.c_str(), c.depart, c.longu), c.result);
    EXPECT_EQ(d.text(), c.expected);
  }
  // The destination may be the source itself.
  Buffer<typename Ops::C> same("abcdef");
  EXPECT_EQ(Ops::middle(same.get(), same.get(), 2, 3), 2);
  EXPECT_EQ(same.text(), "cde");
  Buffer<typename Ops::C> d("old");
  // A null source empties the destination and does not leave the "old" text in place. A null
  // destination is accepted too and gives 0.
  EXPECT_EQ(Ops::middle(d.get(), nullptr, 0, 1), 0);
  EXPECT_EQ(d.text(), "");
  EXPECT_EQ(Ops::middle(nullptr, d.get(), 0, 1), 0);
}

// ---------------------------------------------------------------------------------------------
// Case, trims, path parts, quotes

TYPED_TEST(StrTables, InPlaceEdits) {
  using Ops = TypeParam;
  // op exists for the trace alone. run is the static wrapper itself, which works because all five
  // operations share the signature void(C *).
  struct Case {
    const char *op;
    void (*run)(typename Ops::C *);
    std::string text, expected;
  };
  // The trims take off spaces and tabs but stop at a newline, so "\n x" stays whole. A doubled
  // quote needs one more place: after 509 letters both quotes fit and fill the text to 511, while
  // after 510 the second one is dropped.
  const std::vector<Case> cases = {
      {"ucase", Ops::ucase, "Hello, World_9 {az}", "HELLO, WORLD_9 {AZ}"},
      {"lcase", Ops::lcase, "Hello, World_9 [AZ]", "hello, world_9 [az]"},
      {"ltrim", Ops::ltrim, " \tx y", "x y"},
      {"ltrim", Ops::ltrim, "x y ", "x y "},
      {"ltrim", Ops::ltrim, "   ", ""},
      {"ltrim", Ops::ltrim, "", ""},
      {"ltrim", Ops::ltrim, "\n x", "\n x"},
      {"ltrim", Ops::ltrim, rep(300, ' ') + "z", "z"},
      {"rtrim", Ops::rtrim, "a b \t ", "a b"},
      {"rtrim", Ops::rtrim, " \t", ""},
      {"rtrim", Ops::rtrim, "", ""},
      {"rtrim", Ops::rtrim, "x\n", "x\n"},
      {"rtrim", Ops::rtrim, rep(510) + " ", rep(510)},
      {"duplicatedoublequote", Ops::duplicatedoublequote, "say \"hi\"", "say \"\"hi\"\""},
      {"duplicatedoublequote", Ops::duplicatedoublequote, "\"", "\"\""},
      {"duplicatedoublequote", Ops::duplicatedoublequote, "none", "none"},
      {"duplicatedoublequote", Ops::duplicatedoublequote, rep(510) + "\"", rep(510) + "\""},
      {"duplicatedoublequote", Ops::duplicatedoublequote, rep(509) + "\"", rep(509) + "\"\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.op) + " of '" + c.text.substr(0, 30) + "'");
    Buffer<typename Ops::C> b(c.text);
    c.run(b.get());
    EXPECT_EQ(b.text(), c.expected);
    // There is nothing to compare for a null text. The call passes by returning without touching
    // memory.
    c.run(nullptr);
  }
}

TYPED_TEST(StrTables, PathParts) {
  using Ops = TypeParam;
  enum Op { directory, name, extension };
  // For directory, result is the index of the last separator, or -1 without one: in
  // "data/maps/level.wld" that is 9, and the directory text keeps the separator. Slash, backslash
  // and colon all count. The other two operations return nothing, so their 0 is a filler.
  struct Case {
    Op op;
    std::string src, expected;
    int result;  // directory only
  };
  // The name runs from the last separator to the first dot after it, so "level.old.wld" gives
  // "level" and ".hidden" gives nothing. The extension is what follows the last dot of the whole
  // text, without regard to separators. A dot beyond the 511th character is not seen.
  const std::vector<Case> cases = {
      {directory, "data/maps/level.wld", "data/maps/", 9},
      {directory, "c:file", "c:", 1},
      {directory, "a\\b\\c.txt", "a\\b\\", 3},
      {directory, "file", "", -1},
      {directory, "", "", -1},
      {directory, rep(600, '/'), rep(511, '/'), 510},
      {name, "data/maps/level.old.wld", "level", 0},
      {name, "a\\b.c", "b", 0},
      {name, "c:x.y", "x", 0},
      {name, "dir/.hidden", "", 0},
      {name, "noext", "noext", 0},
      {name, "dir/", "", 0},
      {name, rep(600), rep(511), 0},
      {extension, "a.b.c", "c", 0},
      {extension, "dir.2/readme", "2/readme", 0},
      {extension, "none", "", 0},
      {extension, "end.", "", 0},
      {extension, rep(600) + ".x", "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.op) + " of '" + c.src.substr(0, 30) + "'");
    Buffer<typename Ops::C> d("old");
    auto s = units<typename Ops::C>(c.src);
    switch (c.op) {
      case directory:
        EXPECT_EQ(Ops::getfiledirectory(d.get(), s.c_str()), c.result);
        break;
      case name:
        Ops::getfilename(d.get(), s.c_str());
        break;
      case extension:
        Ops::getfileextension(d.get(), s.c_str());
        break;
    }
    EXPECT_EQ(d.text(), c.expected);
  }
  // The destination may be the source itself.
  Buffer<typename Ops::C> same("dir/file.txt");
  Ops::getfilename(same.get(), same.get());
  EXPECT_EQ(same.text(), "file");
  Buffer<typename Ops::C> ext("dir/file.txt");
  Ops::getfileextension(ext.get(), ext.get());
  EXPECT_EQ(ext.text(), "txt");
}

// ---------------------------------------------------------------------------------------------
// Numbers to text

TYPED_TEST(StrTables, NumbersToText) {
  using Ops = TypeParam;
  enum Op { dec, hex, bin, ldec, lhex, lbin, flt };
  // A double holds all 32-bit integers exactly, so one column serves the integer and the float
  // forms. Values outside the int range belong in flt rows only, because the other forms cast to a
  // 32-bit integer and such a cast is undefined.
  struct Case {
    Op op;
    double value;
    std::string expected;
  };
  // The cut to five decimals is not taken from the float's exact value: the float nearest to 7.7
  // is about 7.6999998, yet "7.70000" is expected. From 1e10 upwards, infinity included, the text
  // stays at "10000000000.0" with one decimal. NaN and -0.0 print as plain zero, while a tiny
  // negative number keeps its sign.
  const std::vector<Case> cases = {
      {dec, 0, "0"},
      {dec, -45, "-45"},
      {dec, 2147483647, "2147483647"},
      {dec, -2147483648.0, "-2147483648"},
      {ldec, -2147483648.0, "-2147483648"},
      {ldec, 1234, "1234"},
      {hex, -1, "0xffffffff"},
      {hex, 255, "0x000000ff"},
      {lhex, 0x1234abcd, "0x1234abcd"},
      {bin, 5, "0b" + rep(29, '0') + "101"},
      {lbin, -1, "0b" + rep(32, '1')},
      {bin, -2147483648.0, "0b1" + rep(31, '0')},
      {flt, 0, "0.00000"},
      {flt, 1.5, "1.50000"},
      {flt, -3, "-3.00000"},
      {flt, -0.25, "-0.25000"},
      {flt, 0.1, "0.10000"},
      {flt, 0.3, "0.30000"},
      {flt, 3.14159265, "3.14159"},
      {flt, 7.7, "7.70000"},
      {flt, 0.0625, "0.06250"},
      {flt, 123.456, "123.45600"},
      {flt, 1.999999, "1.99999"},  // decimals are cut, not rounded
      {flt, 0.00001, "0.00001"},
      {flt, 0.000005, "0.00000"},
      {flt, -0.000005, "-0.00000"},
      {flt, 1e-30, "0.00000"},
      {flt, 16777216, "16777216.00000"},
      {flt, 1e9, "1000000000.00000"},
      {flt, 9e9, "8999999488.00000"} /* the float nearest to 9e9 */,
      {flt, 1e10, "10000000000.0"},
      {flt, 2e10, "10000000000.0"},
      {flt, -2e10, "-10000000000.0"},
      {flt, HUGE_VAL, "10000000000.0"},
      {flt, -HUGE_VAL, "-10000000000.0"},
      {flt, NAN, "0.00000"},
      {flt, -0.0, "0.00000"},
  };
  // Each form as its "to" operation and its append operation, in the order of Op.
  using C = typename Ops::C;
  // Taking a double gives all seven forms one signature. The lambdas below convert to these plain
  // pointers only as long as they capture nothing.
  struct Form {
    void (*to)(C *, double);
    void (*append)(C *, double);
  };
  const Form forms[] = {
      {[](C *d, double v) { Ops::inttodec(d, static_cast<int>(v)); },
       [](C *d, double v) { Ops::appenddec(d, static_cast<int>(v)); }},
      {[](C *d, double v) { Ops::inttohex(d, static_cast<int>(v)); },
       [](C *d, double v) { Ops::appendhex(d, static_cast<int>(v)); }},
      {[](C *d, double v) { Ops::inttobin(d, static_cast<int>(v)); },
       [](C *d, double v) { Ops::appendbin(d, static_cast<int>(v)); }},
      {[](C *d, double v) { Ops::longtodec(d, vk_long(static_cast<int32_t>(v))); },
       [](C *d, double v) { Ops::appendlongdec(d, vk_long(static_cast<int32_t>(v))); }},
      {[](C *d, double v) { Ops::longtohex(d, vk_long(static_cast<int32_t>(v))); },
       [](C *d, double v) { Ops::appendlonghex(d, vk_long(static_cast<int32_t>(v))); }},
      {[](C *d, double v) { Ops::longtobin(d, vk_long(static_cast<int32_t>(v))); },
       [](C *d, double v) { Ops::appendlongbin(d, vk_long(static_cast<int32_t>(v))); }},
      {[](C *d, double v) { Ops::floattodec(d, static_cast<float>(v)); },
       [](C *d, double v) { Ops::appendfloat(d, static_cast<float>(v)); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("op " + std::to_string(c.op) + " of " + std::to_string(c.value));
    Buffer<typename Ops::C> b(rep(512, 'j'), false);  // the "to" forms overwrite from index 0
    // The enumerator is used directly as an index, so a new Op needs its row in forms at the same
    // position. Without it this would pick the wrong form or read past the array.
    const Form &f = forms[c.op];
    f.to(b.get(), c.value);
    EXPECT_EQ(b.text(), c.expected);

    // The append form adds the same text.
    Buffer<typename Ops::C> a("v=");
    f.append(a.get(), c.value);
    EXPECT_EQ(a.text(), "v=" + c.expected);
  }
  // Appends are cut at 511 characters; writers given no text do nothing.
  Buffer<typename Ops::C> nearfull(rep(509));
  // 509 characters leave two places, so 12345 is cut to its first two digits and not left out as a
  // whole.
  Ops::appenddec(nearfull.get(), 12345);
  EXPECT_EQ(nearfull.text(), rep(509) + "12");
  Ops::inttodec(nullptr, 1);
  Ops::floattodec(nullptr, 1);
  Ops::appendfloat(nullptr, 1);
}

// ---------------------------------------------------------------------------------------------
// Text to numbers

TYPED_TEST(StrTables, TextToNumbers) {
  using Ops = TypeParam;
  // asint is expected from dectoint and dectolong alike, so the long form must wrap at 32 bits as
  // well: "4294967296" gives 0 from both.
  struct Case {
    std::string text;
    int asint;
    float asfloat;
  };
  const float inf = HUGE_VALF;
  // A decimal point changes how the integer forms read a text. "1e3" is 1, because they stop at
  // the 'e', but "1.5e3" is 1500, exponent included. With a point, a value too large for an int
  // gives INT_MIN, for either sign. '~' inverts the bits of the integer part, so "~5" is -6 and
  // "~2.5" is -3.
  const std::vector<Case> cases = {
      {"", 0, 0},
      {"abc", 0, 0},
      {" 5", 0, 0},
      {"42", 42, 42},
      {"42abc", 42, 42},
      {"+7", 7, 7},
      {"-13", -13, -13},
      {"~5", -6, -6},
      {"0x1F", 31, 31},
      {"0xff", 255, 255},
      {"-0x1F", -31, -31},
      {"~0x0", -1, -1},
      {"0x", 0, 0},
      {"0xFFFFFFFF", -1, -1},
      {"0b101", 5, 5},
      {"-0b101", -5, -5},
      {"50x1", 0, 0},
      {"50x", 50, 50},
      {"0b11e2", 3, 300},
      {"0b1e-1", 1, 0},
      {"0b1e2147483647", 1, 0},  // 32-bit steps wrap to 0, and quickly
      {"0x1e2", 482, 482},       // "e" is a hex digit
      {"2147483647", 2147483647, 2147483647.0f},
      {"2147483648", INT_MIN, 2147483648.0f},
      {"4294967296", 0, 4294967296.0f},
      {"12.9", 12, 12.9f},
      {"-12.9", -12, -12.9f},
      {"1.5e3", 1500, 1500},
      {"1e3", 1, 1000},
      {".", 0, 0},
      {".5", 0, 0.5f},
      {"-1.25", -1, -1.25f},
      {"1.e2", 100, 100},
      {"2.5E-1", 0, 0.25f},
      {"~2.5", -3, -3},
      {"7.7", 7, 7.7f},
      {"0.1", 0, 0.1f},
      {"1.1234567", 1, 1.1234567f},
      {"1.123456e2", 112, 112.3456f},
      {"1.12345e2", 112, 112.345f},
      {"3000000000.5", INT_MIN, 3000000000.0f},
      {"1e39", 1, inf},
      {"1.0e39", INT_MIN, inf},
      {"-1.0e39", INT_MIN, -inf},
      {"1e-50", 1, 0},
      {"1e2147483647", 1, inf},
      {"1.5e0x2", 150, 150},  // the exponent goes through the integer parser
      {"1" + rep(300, '0') + "e-300", 0, 1},
      {"0." + rep(400, '0') + "1e401", 1, 1},
      {"0.1" + rep(200, '0') + "1", 0, 0.1f},
      {rep(40, '9') + ".0", INT_MIN, inf},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("'" + c.text.substr(0, 30) + "'");
    auto t = units<typename Ops::C>(c.text);
    EXPECT_EQ(Ops::dectoint(t.c_str()), c.asint);
    EXPECT_EQ(Ops::dectolong(t.c_str()), c.asint);
    float f = Ops::dectofloat(t.c_str());
    // The comparison is exact, with no tolerance: "7.7" must give the very float the compiler
    // makes of 7.7f. The long rows make this hard, since 400 zeros and a 1 after the point stand
    // for 1e-401, below the range of a double, and "e401" must still bring it back to 1.
    EXPECT_EQ(f, c.asfloat);
  }
  EXPECT_EQ(Ops::dectoint(nullptr), 0);
  EXPECT_EQ(Ops::dectolong(nullptr), 0);
  EXPECT_EQ(Ops::dectofloat(nullptr), 0.0f);
}

// Every float the writer prints reads back within the 5 cut decimals.
TYPED_TEST(StrTables, FloatTextReadsBack) {
  using Ops = TypeParam;
  const float values[] = {0.5f, 7.7f, -3.25f, 1234.5678f, 0.00042f, 99999.99f, 1e9f, -8765.4321f};
  for (float v : values) {
    SCOPED_TRACE(v);
    Buffer<typename Ops::C> b;
    Ops::floattodec(b.get(), v);
    float back = Ops::dectofloat(b.get());
    // Cutting the decimals loses less than 1e-5, and the second term allows for the float's own
    // precision, which grows with the value. For 0.5 the limit is about 0.00001, and for 99999.99
    // about 0.1.
    EXPECT_NEAR(back, v, 1e-5 + std::fabs(v) * 1e-6);
  }
}

}  // namespace
