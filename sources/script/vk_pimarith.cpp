// Execute handlers of the computing keywords not in the run loop's unit: exchange, bitwise logic,
// division and remainder, absolute value, square root, shifts, the bitwise
// conditional jumps, the casts into the result registers, and the memory peeks and pokes.
#include <cmath>
#include <cstring>

#include "driver/vk_driver.h"
#include "script/vk_pim.h"

namespace {

// Carries out one decoded instruction per handler: it reads the operands, computes, writes operand
// 0 or a result register (an exchange writes both operands), and returns what vk_pim_advance() or
// vk_pim_jump() gives. The type of operand 0 usually picks the accessors for the whole
// instruction, so the other operands are read in that type too. Integer work is done on uint32_t
// and turned back with wrap(), which keeps overflow defined. Peeks and pokes first get their
// address from cell(), where 0 means the access was refused and memory must stay untouched.
inline int type(const vk_tpimoperand *o) { return vk_pim_getoperandtype(o); }
inline int geti(const vk_tpimoperand *o) { return vk_pim_getoperandint(o); }
inline vk_long getl(const vk_tpimoperand *o) { return vk_pim_getoperandlong(o); }
inline float getf(const vk_tpimoperand *o) { return vk_pim_getoperandfloat(o); }

// Two's-complement arithmetic without signed overflow.
inline int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }

// A bitwise operation: int reads and an int write (a float operand 0 takes part as int), long
// reads and a long write for the long type.
template <typename Op>
int bitwise(vk_tpiminstruction *i, Op op) {
  // The operation works in place: operand 0 is both the left input and the destination. With a
  // single operand, as a bitwise not may have, b falls back to a, so op still gets two values and
  // operand 1 is not read.
  vk_tpimoperand *a = &i->operands[0];
  const vk_tpimoperand *b = i->nboperand > 1 ? &i->operands[1] : a;
  // The long branch also computes on the low 32 bits, then widens the result back with its sign.
  if (type(a) == vk_pim_typelong)
    vk_pim_setoperandlong(a, vk_long(wrap(op(static_cast<uint32_t>(getl(a)), static_cast<uint32_t>(getl(b))))));
  else
    vk_pim_setoperandint(a, wrap(op(static_cast<uint32_t>(geti(a)), static_cast<uint32_t>(geti(b)))));
  return vk_pim_advance();
}

// Division truncates toward zero, so -7 by 2 gives -3. A zero divisor gives 0 instead of undefined
// behaviour.
inline int32_t quotient(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (a == INT32_MIN && b == -1) return INT32_MIN;  // the one overflow wraps
  return a / b;
}
// The sign follows the dividend: -7 by 3 gives -1. A divisor of -1 is answered early because
// INT32_MIN % -1 overflows in C++, and the remainder by -1 is 0 for every dividend.
inline int32_t remainder(int32_t a, int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}

// Operands 0 and 1 are compared as 32-bit patterns and operand 2 holds the jump target, which is
// read only when the test succeeds. A failed test goes on to the next instruction.
template <typename Test>
int bittest(vk_tpiminstruction *i, const char *keyword, Test test) {
  const vk_tpimoperand *a = &i->operands[0];
  const vk_tpimoperand *b = &i->operands[1];
  uint32_t x, y;
  if (type(a) == vk_pim_typelong) {
    x = static_cast<uint32_t>(getl(a));
    y = static_cast<uint32_t>(getl(b));
  } else {
    x = static_cast<uint32_t>(geti(a));
    y = static_cast<uint32_t>(geti(b));
  }
  if (!test(x, y)) return vk_pim_advance();
  return vk_pim_jump(geti(&i->operands[2]), keyword);
}

// ---------------------------------------------------------------------------------------------
// Memory cells

// Address word of the cell of a peek or poke (base word plus offset, as a 32-bit address), or 0
// (reported) when it falls in the first 4096 bytes, where nothing of the process lives.
uint32_t cell(vk_tpiminstruction *i) {
  uint32_t base = vk_ptrtoword(vk_pim_getoperandvoid(&i->operands[0]));
  // The sum is modulo 2^32, so a negative offset steps back: base 0x20000 with offset -4 gives
  // 0x1FFFC. A sum that wraps round into the low range is refused below.
  uint32_t address = base + static_cast<uint32_t>(geti(&i->operands[1]));
  // The base is tested on its own because a null base with a large offset would otherwise pass the
  // range check.
  if (base == 0 || address < 4096) {
    vk_pim_executionerror(VK_HERE);
    return 0;
  }
  return address;
}

template <typename V>
inline V load(uint32_t address) {
  // Copying with memcpy allows addresses not aligned for V, and avoids reading memory through a
  // pointer of the wrong type.
  V v;
  memcpy(&v, vk_wordtoptr(address), sizeof v);
  return v;
}

// V is deduced from the argument, so the cast at each call decides how many bytes are written.
template <typename V>
inline void store(uint32_t address, V v) {
  memcpy(vk_wordtoptr(address), &v, sizeof v);
}

template <typename V>
int peekint(vk_tpiminstruction *i) {
  uint32_t a = cell(i);
  // Widening follows the signedness of V: a byte 0xFF reads as -1 through int8_t and 255 through
  // uint8_t. A refused address still sets the result, to 0, so no earlier value is left in it.
  vk_pim_setresultint(a ? static_cast<int>(load<V>(a)) : 0);
  return vk_pim_advance();
}

template <typename V>
int peekfloat(vk_tpiminstruction *i) {
  uint32_t a = cell(i);
  // A double cell is narrowed to float here, so digits beyond float precision are lost.
  vk_pim_setresultfloat(a ? static_cast<float>(load<V>(a)) : 0.0f);
  return vk_pim_advance();
}

}  // namespace

// Both values are read before either is written; otherwise the second write would store back the
// value just assigned. Operand 0's type governs both directions.
int vk_pim_execxchg(vk_tpiminstruction *i) {
  vk_tpimoperand *a = &i->operands[0];
  vk_tpimoperand *b = &i->operands[1];
  switch (type(a)) {
    case vk_pim_typefloat: {
      float x = getf(a), y = getf(b);
      vk_pim_setoperandfloat(a, y);
      vk_pim_setoperandfloat(b, x);
      break;
    }
    case vk_pim_typelong: {
      vk_long x = getl(a), y = getl(b);
      vk_pim_setoperandlong(a, y);
      vk_pim_setoperandlong(b, x);
      break;
    }
    default: {
      int x = geti(a), y = geti(b);
      vk_pim_setoperandint(a, y);
      vk_pim_setoperandint(b, x);
    }
  }
  return vk_pim_advance();
}

int vk_pim_execnot(vk_tpiminstruction *i) {
  return bitwise(i, [](uint32_t a, uint32_t) { return ~a; });
}
int vk_pim_execor(vk_tpiminstruction *i) {
  return bitwise(i, [](uint32_t a, uint32_t b) { return a | b; });
}
int vk_pim_execand(vk_tpiminstruction *i) {
  return bitwise(i, [](uint32_t a, uint32_t b) { return a & b; });
}
int vk_pim_execxor(vk_tpiminstruction *i) {
  return bitwise(i, [](uint32_t a, uint32_t b) { return a ^ b; });
}
int vk_pim_execsal(vk_tpiminstruction *i) {
  // The count is taken modulo 32, since shifting a 32-bit value by 32 or more is undefined: a
  // count of 33 shifts by 1, and 32 leaves the value unchanged.
  return bitwise(i, [](uint32_t a, uint32_t n) { return a << (n & 31); });
}
int vk_pim_execsar(vk_tpiminstruction *i) {
  // The value is made signed before the shift so that the sign bit is copied in: -8 shifted by 1
  // gives -4. An unsigned shift would bring in zeros.
  return bitwise(i, [](uint32_t a, uint32_t n) { return static_cast<uint32_t>(wrap(a) >> (n & 31)); });
}
int vk_pim_execmod(vk_tpiminstruction *i) {
  return bitwise(i, [](uint32_t a, uint32_t b) { return static_cast<uint32_t>(remainder(wrap(a), wrap(b))); });
}

int vk_pim_execneg(vk_tpiminstruction *i) {
  vk_tpimoperand *a = &i->operands[0];
  switch (type(a)) {
    case vk_pim_typefloat:
      vk_pim_setoperandfloat(a, -getf(a));
      break;
    case vk_pim_typelong:
      // Subtracting from unsigned zero keeps the negation defined for INT32_MIN, which comes out
      // as itself.
      vk_pim_setoperandlong(a, vk_long(wrap(0u - static_cast<uint32_t>(getl(a)))));
      break;
    default:
      vk_pim_setoperandint(a, wrap(0u - static_cast<uint32_t>(geti(a))));
  }
  return vk_pim_advance();
}

int vk_pim_execdiv(vk_tpiminstruction *i) {
  vk_tpimoperand *a = &i->operands[0];
  const vk_tpimoperand *b = &i->operands[1];
  if (type(a) == vk_pim_typefloat) {
    float d = getf(b);
    // The comparison also catches -0.0, so neither zero yields an infinity or a NaN.
    vk_pim_setoperandfloat(a, d == 0.0f ? 0.0f : getf(a) / d);
  } else {
    int d = geti(b);
    vk_pim_setoperandint(a, d == 0 ? 0 : quotient(geti(a), d));
  }
  return vk_pim_advance();
}

// Unlike negation, this reads operand 1 and writes operand 0, whose type still selects the branch.
// In the integer branches -5 becomes 5, while INT32_MIN has no positive counterpart and stays
// negative.
int vk_pim_execabs(vk_tpiminstruction *i) {
  vk_tpimoperand *a = &i->operands[0];
  const vk_tpimoperand *b = &i->operands[1];
  switch (type(a)) {
    case vk_pim_typefloat:
      vk_pim_setoperandfloat(a, std::fabs(getf(b)));
      break;
    case vk_pim_typelong: {
      uint32_t v = static_cast<uint32_t>(getl(b));
      vk_pim_setoperandlong(a, vk_long(wrap(wrap(v) < 0 ? 0u - v : v)));
      break;
    }
    default: {
      uint32_t v = static_cast<uint32_t>(geti(b));
      vk_pim_setoperandint(a, wrap(wrap(v) < 0 ? 0u - v : v));
    }
  }
  return vk_pim_advance();
}

int vk_pim_execsqrt(vk_tpiminstruction *i) {
  vk_tpimoperand *a = &i->operands[0];
  // The operand is read and written as float whatever its type, with no branch on type here.
  vk_pim_setoperandfloat(a, vk_driver_sqrt(getf(a)));
  return vk_pim_advance();
}

int vk_pim_execifor(vk_tpiminstruction *i) {
  return bittest(i, "ifor", [](uint32_t a, uint32_t b) { return (a | b) != 0; });
}
int vk_pim_execifnotor(vk_tpiminstruction *i) {
  return bittest(i, "ifnotor", [](uint32_t a, uint32_t b) { return (a | b) == 0; });
}
int vk_pim_execifand(vk_tpiminstruction *i) {
  // Any shared bit is enough: 6 and 3 share bit 1 and jump, 6 and 1 share none and go on.
  return bittest(i, "ifand", [](uint32_t a, uint32_t b) { return (a & b) != 0; });
}
int vk_pim_execifnotand(vk_tpiminstruction *i) {
  return bittest(i, "ifnotand", [](uint32_t a, uint32_t b) { return (a & b) == 0; });
}
int vk_pim_execifxor(vk_tpiminstruction *i) {
  // The exclusive or is nonzero exactly when the two patterns differ, so this is a jump on
  // inequality and the next handler one on equality.
  return bittest(i, "ifxor", [](uint32_t a, uint32_t b) { return (a ^ b) != 0; });
}
int vk_pim_execifnotxor(vk_tpiminstruction *i) {
  return bittest(i, "ifnotxor", [](uint32_t a, uint32_t b) { return (a ^ b) == 0; });
}

int vk_pim_execcasttoint(vk_tpiminstruction *i) {
  vk_pim_setresultint(geti(&i->operands[0]));
  return vk_pim_advance();
}
int vk_pim_execcasttofloat(vk_tpiminstruction *i) {
  vk_pim_setresultfloat(getf(&i->operands[0]));
  return vk_pim_advance();
}
int vk_pim_execcasttolong(vk_tpiminstruction *i) {
  // A long travels through the int result register, as the long and pointer peeks also do.
  vk_pim_setresultint(static_cast<int>(getl(&i->operands[0])));
  return vk_pim_advance();
}
int vk_pim_execcasttovoid(vk_tpiminstruction *i) { return vk_pim_execcasttolong(i); }

int vk_pim_execpeekint8(vk_tpiminstruction *i) { return peekint<int8_t>(i); }
int vk_pim_execpeekuint8(vk_tpiminstruction *i) { return peekint<uint8_t>(i); }
int vk_pim_execpeekint16(vk_tpiminstruction *i) { return peekint<int16_t>(i); }
int vk_pim_execpeekuint16(vk_tpiminstruction *i) { return peekint<uint16_t>(i); }
int vk_pim_execpeekfloat64(vk_tpiminstruction *i) { return peekfloat<double>(i); }
int vk_pim_execpeekint(vk_tpiminstruction *i) { return peekint<int32_t>(i); }
int vk_pim_execpeekfloat(vk_tpiminstruction *i) { return peekfloat<float>(i); }
int vk_pim_execpeeklong(vk_tpiminstruction *i) { return peekint<int32_t>(i); }
int vk_pim_execpeekvoid(vk_tpiminstruction *i) { return peekint<uint32_t>(i); }

int vk_pim_execpokeint8(vk_tpiminstruction *i) {
  // Only the low 8 bits are kept, so 300 stores 44, and -1 stores 0xFF, which a signed peek reads
  // back as -1. Operand 2 is not read when the address is refused.
  if (uint32_t a = cell(i)) store(a, static_cast<uint8_t>(geti(&i->operands[2])));
  return vk_pim_advance();
}
int vk_pim_execpokeint16(vk_tpiminstruction *i) {
  if (uint32_t a = cell(i)) store(a, static_cast<uint16_t>(geti(&i->operands[2])));
  return vk_pim_advance();
}
int vk_pim_execpokefloat64(vk_tpiminstruction *i) {
  // The value is read as float and then widened, so the cell takes eight bytes but holds only
  // float precision.
  if (uint32_t a = cell(i)) store(a, static_cast<double>(getf(&i->operands[2])));
  return vk_pim_advance();
}
int vk_pim_execpokeint(vk_tpiminstruction *i) {
  if (uint32_t a = cell(i)) store(a, static_cast<int32_t>(geti(&i->operands[2])));
  return vk_pim_advance();
}
int vk_pim_execpokefloat(vk_tpiminstruction *i) {
  if (uint32_t a = cell(i)) store(a, getf(&i->operands[2]));
  return vk_pim_advance();
}
int vk_pim_execpokelong(vk_tpiminstruction *i) {
  if (uint32_t a = cell(i)) store(a, static_cast<int32_t>(getl(&i->operands[2])));
  return vk_pim_advance();
}
int vk_pim_execpokevoid(vk_tpiminstruction *i) {
  // The pointer is stored as its address word, not as a native pointer, matching the 32-bit word
  // that the pointer peek loads.
  if (uint32_t a = cell(i)) store(a, vk_ptrtoword(vk_pim_getoperandvoid(&i->operands[2])));
  return vk_pim_advance();
}
