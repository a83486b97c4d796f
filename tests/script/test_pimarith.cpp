// Computing keywords over int, float and long operands, the bitwise jumps, the casts, and the
// memory peeks and pokes with their guard against null and low addresses.
#include <gtest/gtest.h>

#include <cmath>

#include "script/test_pimhelper.h"

namespace {

// Builds a tiny program from each table row, runs it and checks one variable or register
// afterwards. Every program is the same class with its own declarations and lines, so the engine
// is reinstalled before each build. The results stay readable after the run through the lookup by
// name, until the next program replaces them.
class PimArithTest : public VkPimTest {
 protected:
  // Runs "main:" made of the given lines after the declarations of a and b.
  vk_tpim *runlines(const std::string &declarations, const std::string &lines) {
    vk_pim_uninstall();
    vk_pim_install();
    // Each program gets the 16-byte table buf, 255 1 2 3 and twelve zeros, whether it uses it or
    // not. The closing end serves rows whose lines have none of their own.
    vk_tpim *c = vk_test_pimbuild("class k\n" + declarations + "\ntable buf\ndata byte 255 1 2 3 0 0 0 0 0 0 0 0 0 0 0 0\n"
                                  "main:\n" + lines + "\n  end\n");
    if (c) {
      EXPECT_EQ(run(c), 0) << lines;
    }
    return c;
  }
  // Gives one number type for all comparisons. Values that are not floats are read as signed
  // 32-bit integers, so a long holding 0xfffffffa counts as -6.
  static double value(const char *name) {
    vk_tpimvariable *v = var(name);
    if (v->type == vk_pim_typefloat) return fvar(name);
    return static_cast<int>(v->value[0]);
  }
};

// Used for both the arithmetic rows and the memory rows; the latter leave the declarations empty
// and check a register.
struct row {
  const char *declarations;
  const char *lines;
  const char *name;  // variable or register checked
  double expected;
};

TEST_F(PimArithTest, ArithmeticKeepsTheDestinationType) {
  // Integers wrap at 32 bits: 65536 times 65536 gives 0, and the lowest integer divided by -1
  // stays itself. Dividing by zero, taking a remainder by zero and the root of a negative number
  // give 0. Bitwise and remainder operations cut floats to integers first, so 7.9 mod 3 is 7 mod
  // 3, or 1. Shift counts use their low five bits, which makes 33 act as 1. An exchange converts
  // each value to the type of the variable it lands in.
  const row rows[] = {
      {"var a int 7", "add a, 2.9", "a", 9},
      {"var a float 7.0", "add a, 2.9", "a", 9.9f},
      {"var a long 7", "add a, 2", "a", 9},
      {"var a int 2147483647", "add a, 1", "a", -2147483648.0},
      {"var a int 65536", "mul a, 65536", "a", 0},
      {"var a int -3", "mul a, 5", "a", -15},
      {"var a float 1.5", "mul a, -2", "a", -3},
      {"var a long 0x10000", "mul a, 3", "a", 0x30000},
      {"var a int -7", "div a, 2", "a", -3},
      {"var a int 5", "div a, 0", "a", 0},
      {"var a float 1.0", "div a, 0.0", "a", 0},
      {"var a float 1.0", "div a, 4", "a", 0.25},
      {"var a long 100", "div a, 7", "a", 14},
      {"var a int -2147483648", "div a, -1", "a", -2147483648.0},
      {"var a int -7", "mod a, 2", "a", -1},
      {"var a int 5", "mod a, 0", "a", 0},
      {"var a float 7.9", "mod a, 3", "a", 1},
      {"var a long 17", "mod a, 5", "a", 2},
      {"var a int -2147483648", "mod a, -1", "a", 0},
      {"var a int 4\nvar b int -5", "abs a, b", "a", 5},
      {"var a int 4\nvar b int -5", "abs a, b", "b", -5},
      {"var a int 4", "abs a, -2147483648", "a", -2147483648.0},
      {"var a float 0.0", "abs a, -2.5", "a", 2.5},
      {"var a int 10", "sqrt a", "a", 3},
      {"var a int -4", "sqrt a", "a", 0},
      {"var a float 2.25", "sqrt a", "a", 1.5},
      {"var a int 5", "neg a", "a", -5},
      {"var a int -2147483648", "neg a", "a", -2147483648.0},
      {"var a float 2.5", "neg a", "a", -2.5},
      {"var a int 1", "sal a, 33", "a", 2},
      {"var a int -8", "sar a, 1", "a", -4},
      {"var a int 0x40000000", "sal a, 1", "a", -2147483648.0},
      {"var a int 12", "and a, 10", "a", 8},
      {"var a int 12", "or a, 3", "a", 15},
      {"var a int 12", "xor a, 10", "a", 6},
      {"var a float 12.7", "and a, 10", "a", 8},
      {"var a int 0", "not a", "a", -1},
      {"var a long 5", "not a", "a", -6},
      {"var a int 3\nvar b float 2.5", "xchg a, b", "a", 2},
      {"var a int 3\nvar b float 2.5", "xchg a, b", "b", 3},
      {"var a float 3.5\nvar b int 2", "xchg a, b", "b", 3},
  };
  for (const row &r : rows) {
    runlines(r.declarations, r.lines);
    // The expected value is rounded to float first, because the variables hold floats and 9.9 as a
    // double would not match exactly.
    EXPECT_DOUBLE_EQ(value(r.name), static_cast<double>(static_cast<float>(r.expected))) << r.lines << " / " << r.declarations;
  }
}

TEST_F(PimArithTest, ConditionalJumpsBranchBothWays) {
  // The column taken is 1 when the jump is made. Bitwise conditions work on integers, so 1.9 xor 1
  // is 1 xor 1, which is 0 and does not jump. Longs compare as signed numbers: -1 is not greater
  // than 0.
  struct test {
    const char *declarations, *condition;
    int taken;
  } rows[] = {
      {"var a float 1.5", "ifgreat a, 1", 1},     {"var a int 1", "ifgreat a, 1.5", 0},
      {"var a float 1.9", "ifxor a, 1", 0},       {"var a int 1", "ifand a, 2", 0},
      {"var a int 3", "ifand a, 2", 1},           {"var a int 0", "ifnotand a, 2", 1},
      {"var a int 0", "ifor a, 0", 0},            {"var a int 0", "ifnotor a, 0", 1},
      {"var a int 4", "ifor a, 0", 1},            {"var a long 6", "ifxor a, 6", 0},
      {"var a long 6", "ifnotxor a, 6", 1},       {"var a int 5", "ifnotxor a, 4", 0},
      {"var a int -1", "iflow a, 0", 1},          {"var a long -1", "ifgreat a, 0", 0},
      {"var a float 0.0\nvar n float 0.0", "div n, 0.0\n  sub a, 0.0\n  ifnotequ a, a", 0},
  };
  for (const test &t : rows) {
    // Falling through reaches end 0 and jumping reaches end 1, so $d0 tells which way the
    // condition went.
    runlines(t.declarations, std::string("  ") + t.condition + ", yes\n  end 0\nyes:\n  end 1");
    EXPECT_EQ(ivar("$d0"), t.taken) << t.condition << " / " << t.declarations;
  }
}

TEST_F(PimArithTest, CastsFillTheResultRegisters) {
  // A cast fills the integer, address and float registers together. Casting -2.75 to float leaves
  // -2 in $d0 and $a0 but keeps -2.75 in $f0, while a cast to an integer type truncates first, so
  // 2.75 gives 2.0 there.
  struct test {
    const char *declarations, *cast;
    int d;
    float f;
  } rows[] = {
      {"var a int 7", "casttofloat a", 7, 7.0f},     {"var a int 7", "casttoint a", 7, 7.0f},
      {"var a float -0.5", "casttoint a", 0, 0.0f},  {"var a float -2.75", "casttofloat a", -2, -2.75f},
      {"var a float 2.75", "casttolong a", 2, 2.0f}, {"var a int 0", "casttovoid 300", 300, 300.0f},
  };
  for (const test &t : rows) {
    runlines(t.declarations, std::string("  ") + t.cast);
    EXPECT_EQ(ivar("$d0"), t.d) << t.cast;
    EXPECT_EQ(ivar("$a0"), t.d) << t.cast;
    EXPECT_FLOAT_EQ(fvar("$f0"), t.f) << t.cast;
  }
}

TEST_F(PimArithTest, PeeksAndPokesReachTheCellAtBasePlusOffset) {
  // Offsets count bytes, not cells, and need no alignment: the 16-bit value at offset 1 is made of
  // the bytes 1 and 2, giving 0x0201 with the low byte first. Pokes keep only the bits that fit,
  // so 70000 stored in 16 bits becomes 70000 - 65536 = 4464. The rows around pokeint16 at offset 1
  // check that bytes 0 and 3 keep their values. The pointer at offset 12 fills the last four bytes
  // of buf.
  const row rows[] = {
      {"", "  peekuint8 buf, 0", "$d0", 255},
      {"", "  peekint8 buf, 0", "$d0", -1},
      {"", "  peekint8 buf, 0", "$f0", -1},
      {"", "  peekuint16 buf, 1", "$d0", 0x0201},
      {"", "  pokeint16 buf, 4, 70000\n  peekint buf, 4", "$d0", 4464},
      {"", "  pokeint16 buf, 1, -1\n  peekuint8 buf, 3", "$d0", 3},
      {"", "  pokeint16 buf, 1, -1\n  peekuint8 buf, 0", "$d0", 255},
      {"", "  pokeint16 buf, 1, -1\n  peekint16 buf, 1", "$d0", -1},
      {"", "  pokefloat buf, 3, 2.75\n  peekfloat buf, 3", "$f0", 2.75},
      {"", "  pokefloat buf, 3, 2.75\n  peekfloatcpu buf, 3", "$d0", 2},
      {"", "  pokefloat64 buf, 1, 0.5\n  peekfloat64cpu buf, 1", "$f0", 0.5},
      {"", "  pokeintcpu buf, 8, 0x01020304\n  peekuint8 buf, 8", "$d0", 4},
      {"", "  pokeint buf, 8, 0x01020304\n  peekintcpu buf, 8", "$d0", 0x01020304},
      {"", "  pokeint8 buf, 2, 0x1ff\n  peekuint8 buf, 2", "$d0", 255},
      {"", "  pokevoid buf, 12, buf\n  peekvoid buf, 12\n  peekuint8 $a0, 0", "$d0", 255},
  };
  for (const row &r : rows) {
    runlines(r.declarations, r.lines);
    EXPECT_DOUBLE_EQ(value(r.name), r.expected) << r.lines;
  }
}

TEST_F(PimArithTest, NullAndLowAddressesAreReportedNotTouched) {
  // The base address is judged by itself: 0 with an offset of 8192 is refused even though the sum
  // is no longer low.
  for (const char *lines : {"  peekint 0, 0", "  peekint 0, 8192", "  peekuint8 4095, 0", "  pokeint 0, 0, 5",
                            "  pokeint 16, 0, 5"}) {
    // The cast leaves 9 in $d0 beforehand, so the 0 expected after a peek shows that the refused
    // read cleared the result. The last line sets after, which is reached only if the run goes on.
    std::string out = vk_test_capture([&] { runlines("var after int 0", std::string("  casttoint 9\n") + lines + "\n  mov after, 1"); });
    EXPECT_NE(out.find("Pim execution error detected:"), std::string::npos) << lines;
    EXPECT_EQ(ivar("after"), 1) << lines;
    // A poke gives no result to compare, so the register is checked for the peeks alone.
    if (std::string(lines).find("peek") != std::string::npos) {
      EXPECT_EQ(ivar("$d0"), 0) << lines;
    }
  }
}

}  // namespace
