// Steps the linker chooses for the common operand forms: moves, arithmetic and relational jumps
// on variables used directly, constants and int cells of memory; subroutine jumps, returns,
// pushes and pops; and a loop's counting step with its jump (and the step before them) as one.
//
// Each does exactly what the keyword's handler does for those forms; the forms are fixed once a
// class is linked (a variable keeps its type, a constant its kind, an operand its access), so the
// choice holds until the next link. The plain loop takes steps, and so does the debug loop while
// nothing can stop; where a stop may come it calls the keywords' handlers, one instruction at a time.
#include <cstring>

#include "driver/vk_driver.h"
#include "math/vk_math.h"
#include "script/vk_pim.h"

namespace {

enum { kint, klong, kfloat };

inline int32_t loadword(const void *p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline void storeword(void *p, int32_t v) { memcpy(p, &v, 4); }
inline float wordfloat(int32_t v) {
  float f;
  memcpy(&f, &v, 4);
  return f;
}
inline int32_t floatword(float f) {
  int32_t v;
  memcpy(&v, &f, 4);
  return v;
}

// Operand forms. Each reads its value as int, long and float as the general operand access does,
// and the destination forms write an int or a float the same way.

// An int or long variable used directly.
struct intvariable {
  static int32_t readint(const vk_tpimoperand *o) { return loadword(o->pvalue.get()); }
  static int32_t readlong(const vk_tpimoperand *o) { return readint(o); }
  static float readfloat(const vk_tpimoperand *o) { return static_cast<float>(readint(o)); }
  static void writeint(vk_tpimoperand *o, int32_t v) { storeword(o->pvalue.get(), v); }
  static void writefloat(vk_tpimoperand *o, float f) { writeint(o, vk_math_ftoi(f)); }
};

// A float variable used directly.
struct floatvariable {
  static int32_t readint(const vk_tpimoperand *o) { return vk_math_ftoi(readfloat(o)); }
  static int32_t readlong(const vk_tpimoperand *o) { return readint(o); }
  static float readfloat(const vk_tpimoperand *o) { return wordfloat(loadword(o->pvalue.get())); }
  static void writeint(vk_tpimoperand *o, int32_t v) { writefloat(o, static_cast<float>(v)); }
  static void writefloat(vk_tpimoperand *o, float f) { storeword(o->pvalue.get(), floatword(f)); }
};

// A constant: its int value for int reads, its pointer value for long reads.
struct constant {
  static int32_t readint(const vk_tpimoperand *o) { return o->ivalue; }
  static int32_t readlong(const vk_tpimoperand *o) { return static_cast<int32_t>(o->pvalue.word()); }
  static float readfloat(const vk_tpimoperand *o) { return o->fvalue; }
};

// A 32-bit int or long cell of memory at the base (a variable's value or a constant's pointer)
// plus the offset; a null base reads 0 and takes no write.
struct intcell {
  static uint8_t *cell(const vk_tpimoperand *o) {
    uint32_t base = o->kind >= 0 ? static_cast<uint32_t>(loadword(o->pvalue.get())) : o->pvalue.word();
    if (base == 0) return nullptr;
    return static_cast<uint8_t *>(vk_wordtoptr(base)) + o->offset;
  }
  static int32_t readint(const vk_tpimoperand *o) {
    const uint8_t *p = cell(o);
    return p ? loadword(p) : 0;
  }
  static int32_t readlong(const vk_tpimoperand *o) { return readint(o); }
  static float readfloat(const vk_tpimoperand *o) { return static_cast<float>(readint(o)); }
  static void writeint(vk_tpimoperand *o, int32_t v) {
    if (uint8_t *p = cell(o)) storeword(p, v);
  }
  static void writefloat(vk_tpimoperand *o, float f) { writeint(o, vk_math_ftoi(f)); }
};

// A destination form and the value type that operand 0 gives the operation.
template <typename Form, int Type>
struct destination : Form {
  static constexpr int type = Type;
};

template <typename Form>
inline int32_t readas(int type, const vk_tpimoperand *o) {
  return type == klong ? Form::readlong(o) : Form::readint(o);
}

// ---------------------------------------------------------------------------------------------
// Steps: the work of one instruction on its operands, without moving the run position.

template <typename A, typename B>
struct move {
  static void run(vk_tpimoperand *o) {
    if constexpr (A::type == kfloat)
      A::writefloat(o, B::readfloat(o + 1));
    else
      A::writeint(o, readas<B>(A::type, o + 1));
  }
};

// intreads: the operation reads both operands as int words also for a long destination.
struct addition {
  static constexpr bool intreads = false;
  static uint32_t word(uint32_t a, uint32_t b) { return a + b; }
  static float real(float a, float b) { return a + b; }
};
struct subtraction {
  static constexpr bool intreads = false;
  static uint32_t word(uint32_t a, uint32_t b) { return a - b; }
  static float real(float a, float b) { return a - b; }
};
struct multiplication {
  static constexpr bool intreads = false;
  static uint32_t word(uint32_t a, uint32_t b) { return a * b; }
  static float real(float a, float b) { return a * b; }
};
// A zero divisor gives 0; the one overflow (the lowest int by -1) wraps.
struct division {
  static constexpr bool intreads = true;
  static uint32_t word(uint32_t a, uint32_t b) {
    int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
    if (y == 0) return 0;
    if (x == INT32_MIN && y == -1) return a;
    return static_cast<uint32_t>(x / y);
  }
  static float real(float a, float b) { return b == 0.0f ? 0.0f : a / b; }
};

// The square root of a variable in place (a negative value gives 0, not a number stays itself).
template <typename A>
struct squareroot {
  static void run(vk_tpimoperand *o) { A::writefloat(o, vk_driver_sqrt(A::readfloat(o))); }
};

template <typename Op, typename A, typename B>
struct arithmetic {
  static void run(vk_tpimoperand *o) {
    if constexpr (A::type == kfloat) {
      A::writefloat(o, Op::real(A::readfloat(o), B::readfloat(o + 1)));
    } else {
      constexpr int reads = Op::intreads ? kint : A::type;
      uint32_t a = static_cast<uint32_t>(readas<A>(reads, o)), b = static_cast<uint32_t>(readas<B>(reads, o + 1));
      A::writeint(o, static_cast<int32_t>(Op::word(a, b)));
    }
  }
};

struct equal {
  static constexpr const char *keyword = "ifequ";
  template <typename T>
  static bool test(T a, T b) { return a == b; }
};
struct notequal {
  static constexpr const char *keyword = "ifnotequ";
  template <typename T>
  static bool test(T a, T b) { return !(a == b); }
};
struct greater {
  static constexpr const char *keyword = "ifgreat";
  template <typename T>
  static bool test(T a, T b) { return a > b; }
};
struct greaterequal {
  static constexpr const char *keyword = "ifgreatequ";
  template <typename T>
  static bool test(T a, T b) { return a >= b; }
};
struct lower {
  static constexpr const char *keyword = "iflow";
  template <typename T>
  static bool test(T a, T b) { return a < b; }
};
struct lowerequal {
  static constexpr const char *keyword = "iflowequ";
  template <typename T>
  static bool test(T a, T b) { return a <= b; }
};

// A relational jump to a constant target: whether it jumps.
template <typename Test, typename A, typename B>
struct conditional {
  static constexpr const char *keyword = Test::keyword;
  static bool holds(const vk_tpimoperand *o) {
    if constexpr (A::type == kfloat)
      return Test::test(A::readfloat(o), B::readfloat(o + 1));
    else
      return Test::test(readas<A>(A::type, o), readas<B>(A::type, o + 1));
  }
};

// ---------------------------------------------------------------------------------------------
// Steps made for operand forms. They keep the run position to themselves and give the next
// instruction back; only a case that reports makes the position current and leaves to the keyword's
// handler (which redoes the instruction from the start: nothing has been changed before).

inline vk_tpiminstruction *instructionat(int address) { return vk_pim_currentclass->instructions.get() + address; }
inline bool inside(int address) {
  return static_cast<unsigned>(address) < static_cast<unsigned>(vk_pim_currentclass->nbinstruction);
}

template <typename Step>
vk_tpiminstruction *step(vk_tpiminstruction *i) {
  Step::run(i->operands);
  return i + 1;
}

// The next instruction's step taken at once, counted as the loop counts it: after a step that
// changes nothing a stop could read (the debug state, the stack depth, the position), so the
// next one starts exactly where the loop would have started it.
inline vk_tpiminstruction *then(vk_tpiminstruction *next) {
  vk_pimstate.nbexecuted++;
  return next->execute(next);
}

template <typename Step>
vk_tpiminstruction *stepthen(vk_tpiminstruction *i) {
  Step::run(i->operands);
  return then(i + 1);
}

// The conditional at `at`: the next instruction, or its constant target.
template <typename Cond>
inline vk_tpiminstruction *branch(vk_tpiminstruction *at) {
  const vk_tpimoperand *o = at->operands;
  if (!Cond::holds(o)) return at + 1;
  int target = o[2].ivalue;
  if (inside(target)) return instructionat(target);
  vk_pim_setposition(at);
  vk_pim_badjump(Cond::keyword);
  return nullptr;
}

template <typename Cond>
vk_tpiminstruction *jump(vk_tpiminstruction *i) {
  return branch<Cond>(i);
}

// Steps and the conditional after them, counted as the instructions they are. A conditional that
// jumps back to the first of them (a loop that is this one group) takes the next pass at once:
// the passes change nothing a stop could read, so the run loop would only take this step again.
template <typename Cond, typename... Steps>
vk_tpiminstruction *steps(vk_tpiminstruction *i) {
  uint32_t count = sizeof...(Steps);
  const int self = static_cast<int>(i - vk_pim_currentclass->instructions.get());
  for (;;) {
    vk_tpiminstruction *at = i;
    ((Steps::run(at->operands), at++), ...);
    if (at->operands[2].ivalue != self || !Cond::holds(at->operands)) break;
    count += sizeof...(Steps) + 1;
  }
  vk_pimstate.nbexecuted += count;
  return branch<Cond>(i + sizeof...(Steps));
}

inline int addressof(const vk_tpiminstruction *i) {
  return static_cast<int>(i - vk_pim_currentclass->instructions.get());
}

// The subroutine jump to a constant target, the return, and the data-stack push and pop of a
// variable used directly. A stack that must grow, a target outside the class and an empty stack
// go to the keyword's handler, which reports and grows as it does for every form.
vk_tpiminstruction *gosub(vk_tpiminstruction *i) {
  vk_tpimstate &s = vk_pimstate;
  int target = i->operands[0].ivalue;
  if (s.stackdepth >= s.stackcapacity || !inside(target)) return vk_pim_handlerstep<vk_pim_execgosub>(i);
  s.stack[s.stackdepth++] = addressof(i) + 1;
  return instructionat(target);
}

vk_tpiminstruction *ret(vk_tpiminstruction *i) {
  vk_tpimstate &s = vk_pimstate;
  if (s.stackdepth == 0 || s.stack[s.stackdepth - 1] == -1) return vk_pim_handlerstep<vk_pim_execret>(i);
  return instructionat(s.stack[--s.stackdepth]);
}

template <bool Then>
vk_tpiminstruction *push(vk_tpiminstruction *i) {
  vk_tpimstate &s = vk_pimstate;
  if (s.datacount >= s.datacapacity) return vk_pim_handlerstep<vk_pim_execpush>(i);
  const vk_tpimoperand *o = i->operands;
  vk_tpimvariable &e = s.data[s.datacount++];
  e.type = o->ivalue;
  e.value[0] = static_cast<uint32_t>(loadword(o->pvalue.get()));
  return Then ? then(i + 1) : i + 1;
}

// A popped float stored into a variable (out of the common path: an int variable converts it).
template <typename A>
[[gnu::noinline]] void popfloat(vk_tpimoperand *o, int32_t v) {
  A::writefloat(o, wordfloat(v));
}

// A popped entry stored into a variable of its own type, converted into one of the other.
template <typename A, bool Then>
vk_tpiminstruction *pop(vk_tpiminstruction *i) {
  vk_tpimstate &s = vk_pimstate;
  if (s.datacount == 0) return vk_pim_handlerstep<vk_pim_execpop>(i);
  const vk_tpimvariable &e = s.data[--s.datacount];
  vk_tpimoperand *o = i->operands;
  int32_t v = static_cast<int32_t>(e.value[0]);
  if (e.type == vk_pim_typefloat)
    popfloat<A>(o, v);
  else if (e.type == vk_pim_typeint || e.type == vk_pim_typelong)
    A::writeint(o, v);
  return Then ? then(i + 1) : i + 1;
}

// ---------------------------------------------------------------------------------------------
// The choice

enum { fnone, fint, flong, ffloat, fconstant, fintcell, flongcell };

// The form of an operand; fnone where only the general access applies.
int formof(const vk_tpimoperand *o) {
  if (o->access == 0) {
    if (o->kind < 0) return fconstant;
    if (o->ivalue == vk_pim_typeint) return fint;
    if (o->ivalue == vk_pim_typelong) return flong;
    if (o->ivalue == vk_pim_typefloat) return ffloat;
    return fnone;
  }
  if (o->access == vk_pim_accessint) return fintcell;
  if (o->access == vk_pim_accesslongvoid) return flongcell;
  return fnone;
}

template <typename F>
vk_tpimstep withdestination(int form, F f) {
  switch (form) {
    case fint:
      return f(destination<intvariable, kint>());
    case flong:
      return f(destination<intvariable, klong>());
    case ffloat:
      return f(destination<floatvariable, kfloat>());
    case fintcell:
      return f(destination<intcell, kint>());
    case flongcell:
      return f(destination<intcell, klong>());
    default:
      return nullptr;
  }
}

template <typename F>
vk_tpimstep withsource(int form, F f) {
  switch (form) {
    case fint:
    case flong:
      return f(intvariable());
    case ffloat:
      return f(floatvariable());
    case fconstant:
      return f(constant());
    case fintcell:
    case flongcell:
      return f(intcell());
    default:
      return nullptr;
  }
}

template <typename F>
vk_tpimstep withtest(int code, F f) {
  switch (code) {
    case 0x24:
      return f(equal());
    case 0x25:
      return f(notequal());
    case 0x26:
      return f(greater());
    case 0x27:
      return f(greaterequal());
    case 0x28:
      return f(lower());
    case 0x29:
      return f(lowerequal());
    default:
      return nullptr;
  }
}

template <typename F>
vk_tpimstep witharithmetic(int code, F f) {
  switch (code) {
    case 0x1b:
      return f(addition());
    case 0x1c:
      return f(subtraction());
    case 0x1d:
      return f(multiplication());
    case 0x1e:
      return f(division());
    default:
      return nullptr;
  }
}

bool isarithmetic(int code) { return code >= 0x1b && code <= 0x1e; }
bool isconditional(int code) { return code >= 0x24 && code <= 0x29; }

// The handler of one instruction for its operand forms, or null. With Then, only the forms that
// always go on to the next instruction and change nothing a stop could read, each taking the next
// instruction's step at once.
template <bool Then>
vk_tpimstep single(const vk_tpiminstruction *i) {
  const vk_tpimoperand *o = i->operands;
  int a = formof(o);
  bool variable = a == fint || a == flong || a == ffloat;
  switch (i->code) {
    case 0x03:
      return a == fconstant && !Then ? gosub : nullptr;
    case 0x0a:
      return Then ? nullptr : ret;
    case 0x0e:
      return variable ? push<Then> : nullptr;
    case 0x0f:
      return a == ffloat ? pop<floatvariable, Then> : variable ? pop<intvariable, Then> : nullptr;
    case 0x21:
      if (a == ffloat) return Then ? stepthen<squareroot<floatvariable>> : step<squareroot<floatvariable>>;
      if (a == fint) return Then ? stepthen<squareroot<intvariable>> : step<squareroot<intvariable>>;
      return nullptr;
  }
  if (i->nboperand < 2) return nullptr;
  int b = formof(o + 1);
  if (i->code == 0x14)
    return withdestination(a, [&](auto A) {
      return withsource(b, [&](auto B) -> vk_tpimstep {
        typedef move<decltype(A), decltype(B)> M;
        return Then ? stepthen<M> : step<M>;
      });
    });
  if (isarithmetic(i->code))
    return witharithmetic(i->code, [&](auto op) {
      return withdestination(a, [&](auto A) {
        return withsource(b, [&](auto B) -> vk_tpimstep {
          typedef arithmetic<decltype(op), decltype(A), decltype(B)> M;
          return Then ? stepthen<M> : step<M>;
        });
      });
    });
  if (!Then && isconditional(i->code) && i->nboperand >= 3 && formof(o + 2) == fconstant)
    return withtest(i->code, [&](auto test) {
      return withdestination(a, [&](auto A) {
        return withsource(b, [&](auto B) -> vk_tpimstep {
          return jump<conditional<decltype(test), decltype(A), decltype(B)>>;
        });
      });
    });
  return nullptr;
}

// The counting step of a loop: add or subtract an int variable or a constant to an int variable,
// then a relational jump of an int variable against one, to a constant target.
bool countable(const vk_tpimoperand *o, int nboperand) {
  int b = formof(o + 1);
  return nboperand >= 2 && formof(o) == fint && (b == fint || b == fconstant);
}

typedef destination<intvariable, kint> intdestination;

// The counting step (add or subtract) and its jump, and with an int step of any of the three
// operations before them: a loop body's last statement joins its loop's end.
bool countingpair(const vk_tpiminstruction *i) {
  const vk_tpiminstruction *next = i + 1;
  return (i->code == 0x1b || i->code == 0x1c) && i->operands && countable(i->operands, i->nboperand) &&
         isconditional(next->code) && next->operands && next->nboperand >= 3 &&
         countable(next->operands, next->nboperand) && formof(next->operands + 2) == fconstant;
}

template <typename F>
vk_tpimstep withcountable(int form, F f) {
  return form == fint ? f(intvariable()) : f(constant());
}

// The int step (any of the three operations) at i, given to f as its step type.
template <typename F>
vk_tpimstep withintstep(const vk_tpiminstruction *i, F f) {
  return witharithmetic(i->code, [&](auto op) {
    return withcountable(formof(i->operands + 1), [&](auto B) { return f(arithmetic<decltype(op), intdestination, decltype(B)>()); });
  });
}

// The counting pair at i, given to f as its step and conditional types.
template <typename F>
vk_tpimstep withcountingpair(const vk_tpiminstruction *i, F f) {
  const vk_tpiminstruction *next = i + 1;
  return withintstep(i, [&](auto first) {
    return withtest(next->code, [&](auto test) {
      return withcountable(formof(next->operands + 1),
                           [&](auto D) { return f(first, conditional<decltype(test), intdestination, decltype(D)>()); });
    });
  });
}

}  // namespace

vk_tpimstep vk_pim_faststep(const vk_tpiminstruction *i, const vk_tpiminstruction *next) {
  if (i->code == 0x0a) return ret;
  if (i->operands == nullptr || i->nboperand < 1) return nullptr;
  if (next && countingpair(i))
    return withcountingpair(i, [](auto first, auto cond) -> vk_tpimstep {
      return steps<decltype(cond), decltype(first)>;
    });
  // An int step before a counting pair: the next instruction's own handler is that pair's.
  if (next && isarithmetic(i->code) && countable(i->operands, i->nboperand) && countingpair(next))
    return withintstep(i, [&](auto first) {
      return withcountingpair(next, [](auto second, auto cond) -> vk_tpimstep {
        return steps<decltype(cond), decltype(first), decltype(second)>;
      });
    });
  return single<false>(i);
}

vk_tpimstep vk_pim_thenstep(const vk_tpiminstruction *i, vk_tpimstep current) {
  if (i->operands == nullptr || i->nboperand < 1 || current == nullptr || current != single<false>(i)) return nullptr;
  return single<true>(i);
}

vk_tpiminstruction *vk_pim_keywordstep(vk_tpiminstruction *i) {
  vk_pim_setposition(i);
  return vk_tpimkeywordtable[i->code].execute(i) ? nullptr : vk_pim_currentinstruction;
}
