// The pim execution loop and the handlers of the control-flow, stack and register keywords.
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "math/vk_math.h"
#include "script/vk_pim.h"

namespace {

// The string stack: zeroed 512-byte cells, newest first; a cell never moves while it exists.
struct stringcell {
  vk_ref<stringcell> next;
  char text[vk_stringsize];
};
// Top of the one string stack that nested runs share. It has to be empty again when the outermost
// run ends, or vk_pim_execute answers -1.
stringcell *g_strings = nullptr;
// May be null: debugstop then behaves as if the debugger had answered -2, run on.
vk_tpimdebugger g_debugger = nullptr;

inline const char *classname() { return vk_pim_currentclass ? vk_pim_currentclass->name : nullptr; }
inline int currentline() { return vk_pim_currentinstruction ? vk_pim_currentinstruction->line : 0; }

// Reports an error of the current instruction and asks the debugger to stop there.
int fail(const char *message) {
  vk_pim_reporterror(message, classname(), currentline());
  // State 1 makes mustdebugstop answer true, so the debug loop calls the debugger once more after
  // the failing handler has ended the run. With debug mode 0 the plain loop does not look at this
  // state.
  vk_pimstate.debugstate = 1;
  return -1;
}

void warn(const char *message, const char *detail, int line) {
  // With debug mode 0 the warning is dropped, but the growth it announces still takes place.
  if (vk_sys_getdebugmode()) vk_pim_reporterror(message, detail, line);
}

// Growth by a quarter, and always by at least one entry.
inline int grown(int capacity) { return capacity + (capacity / 4 > 0 ? capacity / 4 : 1); }

// Makes room for extra more data-stack entries.
void growdatastack(int extra, int bonus, const char *warning, const char *detail, int line) {
  vk_tpimstate &s = vk_pimstate;
  if (s.datacount + extra <= s.datacapacity) return;
  warn(warning, detail, line);
  // A quarter more plus the bonus, raised to the exact need if that is larger. Capacity 100 with
  // 98 used, extra 5 and bonus 5 gives 125 + 5 = 130; capacity 2 with 2 used, extra 5 and no bonus
  // gives 3, raised to 7.
  int capacity = grown(s.datacapacity) + bonus;
  if (capacity < s.datacount + extra) capacity = s.datacount + extra;
  // The entries may move here, so a pointer into s.data taken earlier is stale afterwards.
  // Handlers make room first and take entry addresses after.
  s.data = static_cast<vk_tpimvariable *>(vk_mem_realloc(s.data, capacity * static_cast<int>(sizeof(vk_tpimvariable)), VK_HERE));
  s.datacapacity = capacity;
}

// Does not check the capacity: each push needs its own vk_pim_growcallstack before it, which makes
// room for a single entry.
inline void callpush(int value) { vk_pimstate.stack[vk_pimstate.stackdepth++] = value; }


// Registers are the first entries of the variable table, three per register: int, float and
// pointer word. Register n starts at entry 3 * n.
inline vk_tpimvariable *registers() { return vk_pimstate.variables; }

// The common cases of operand access, inlined into the handlers: an int or long variable used
// directly, and a constant. Everything else takes the general access.
inline int optype(const vk_tpimoperand *o) {
  // For a variable used directly, ivalue holds the variable's type, not its value.
  if (o->access == 0 && o->kind >= 0) return o->ivalue;
  return vk_pim_getoperandtype(o);
}
// The mask lets types 0 (int) and 2 (long) through and stops 1 (float): 2 & ~2 is 0, while 1 & ~2
// is 1.
inline bool plainint(const vk_tpimoperand *o) { return o->access == 0 && o->kind >= 0 && (o->ivalue & ~2) == 0; }
inline int rdint(const vk_tpimoperand *o) {
  if (plainint(o)) {
    int v;
    memcpy(&v, o->pvalue, 4);
    return v;
  }
  // For a constant the same field holds the value itself, which is why the variable case has to be
  // tested first.
  if (o->access == 0 && o->kind < 0) return o->ivalue;
  return vk_pim_getoperandint(o);
}
inline void wrint(vk_tpimoperand *o, int v) {
  if (plainint(o)) {
    memcpy(o->pvalue, &v, 4);
    return;
  }
  vk_pim_setoperandint(o, v);
}

// Result registers from operand 0, by its value type.
void setresult(vk_tpiminstruction *i) {
  // Without an operand the result registers keep what the code last put there.
  if (i->nboperand < 1) return;
  const vk_tpimoperand *o = &i->operands[0];
  switch (vk_pim_getoperandtype(o)) {
    case vk_pim_typefloat:
      vk_pim_setresultfloat(vk_pim_getoperandfloat(o));
      break;
    case vk_pim_typelong:
      vk_pim_setresultint(static_cast<int>(vk_pim_getoperandlong(o)));
      break;
    default:
      vk_pim_setresultint(vk_pim_getoperandint(o));
  }
}

// Register number of operand 0, or -1 (reported) when outside 0..127.
int registerindex(vk_tpiminstruction *i, const char *error) {
  // A missing operand counts as -1 and so takes the same error path as a bad number.
  int n = i->nboperand > 0 ? vk_pim_getoperandint(&i->operands[0]) : -1;
  if (n < 0 || n >= vk_pim_nbregister) {
    fail(error);
    return -1;
  }
  return n;
}

// Asks the debugger at the current position; returns true when the run must leave.
bool debugstop() {
  vk_tpimstate &s = vk_pimstate;
  vk_tpimvariable *r = registers();
  // Starting a run overwrites the three words of register 0, so a debugger that executes pim code
  // would change what the stopped code sees. They are kept here and put back after the answer.
  uint32_t saved[3] = {r[0].value[0], r[1].value[0], r[2].value[0]};
  int answer = g_debugger ? g_debugger(vk_pim_currentclass, vk_pim_currentaddress) : -2;
  // Fetched again because the variable table may have moved while the debugger was active.
  r = registers();
  r[0].value[0] = saved[0];
  r[1].value[0] = saved[1];
  r[2].value[0] = saved[2];
  if (answer == 0) {
    s.debugstate = 1;
  } else if (answer == -1) {
    s.debugstate = 2;
    // In state 2 runtoaddress holds a call stack depth, not an address. Stepping over a gosub at
    // depth 1: the subroutine runs at depth 2 without stopping, and the stop comes when its ret
    // brings the depth back to 1.
    s.runtoaddress = s.stackdepth;
  } else if (answer == -2) {
    s.debugstate = 0;
  } else if (answer == -3) {
    s.debugstate = 0;
    return true;
  } else if (answer > 0) {
    // A positive answer is an address in the current class: the run goes on until exactly that
    // class and address come up.
    s.debugstate = 3;
    s.runtoclass = vk_pim_currentclass;
    s.runtoaddress = answer;
  }
  return false;
}

bool mustdebugstop() {
  vk_tpimstate &s = vk_pimstate;
  switch (s.debugstate) {
    case 1:
      return true;
    case 2:
      // A smaller depth also stops, so stepping over a ret halts in the code it returns to.
      if (s.stackdepth > s.runtoaddress) return false;
      s.debugstate = 1;
      return true;
    case 3:
      if (vk_pim_currentclass != s.runtoclass || vk_pim_currentaddress != s.runtoaddress) return false;
      // The target counts once; from here on it is single stepping until the debugger answers
      // otherwise.
      s.debugstate = 1;
      return true;
    default:
      return false;
  }
}

// One instruction at a time, each with its keyword's own handler: the way while the debug state
// may call for a stop.
// Returns true when the run must leave.
bool debugstep() {
  // The test comes before the instruction, so the debugger shows it before it takes effect, and a
  // terminate answer leaves without executing it.
  if (mustdebugstop() && debugstop()) return true;
  vk_pimstate.nbexecuted++;
  vk_tpimexecute e = vk_pim_basehandler(vk_pim_currentclass, vk_pim_currentaddress);
  if (e(vk_pim_currentinstruction)) {
    // Last look at the state after an error or a stepped end. The run leaves in any case, so the
    // answer only sets the debug state for what runs next.
    if (mustdebugstop()) debugstop();
    return true;
  }
  return false;
}

// The plain loop's steps while nothing can stop: the debug state is "run", or "over" deeper than
// its remembered depth (a step never changes the depth within a joined group). The steps keep the
// position to themselves; it is made current before any stop test. Any other state takes the
// instructions one at a time, so a group stops at its first instruction and every stop is where
// the single handlers would make it.
void debugloop() {
  vk_tpimstate &s = vk_pimstate;
  for (;;) {
    // Read again on every round, since debugstep moves the current position and the local pointer
    // would be behind.
    vk_tpiminstruction *i = vk_pim_currentinstruction;
    while (s.debugstate == 0 || (s.debugstate == 2 && s.stackdepth > s.runtoaddress)) {
      s.nbexecuted++;
      vk_tpiminstruction *next = i->execute(i);
      if (next == nullptr) {
        if (mustdebugstop()) debugstop();
        return;
      }
      i = next;
    }
    // The steps above advanced only the local pointer; debugstep takes its class and address from
    // the globals, which would still name an older instruction.
    vk_pim_setposition(i);
    if (debugstep()) return;
  }
}

}  // namespace

void vk_pim_freestringstack() {
  while (g_strings) {
    // The link is read before the cell is released, as it lies inside the cell.
    stringcell *next = g_strings->next;
    vk_mem_dealloc(g_strings, VK_HERE);
    g_strings = next;
  }
}

// Leaves room for at least one push and pushes nothing itself. The stack may move, so entries are
// addressed by index.
void vk_pim_growcallstack(const char *warning, const char *detail, int line) {
  vk_tpimstate &s = vk_pimstate;
  if (s.stackdepth < s.stackcapacity) return;
  warn(warning, detail, line);
  int capacity = grown(s.stackcapacity);
  s.stack = static_cast<int *>(vk_mem_realloc(s.stack, capacity * 4, VK_HERE));
  s.stackcapacity = capacity;
}

void vk_pim_setdebugger(vk_tpimdebugger debugger) { g_debugger = debugger; }
uint32_t vk_pim_getnbexecutedinstruction() { return vk_pimstate.nbexecuted; }
void vk_pim_resetnbexecutedinstruction() { vk_pimstate.nbexecuted = 0; }
int vk_pim_getdebugstate() { return vk_pimstate.debugstate; }
void vk_pim_setdebugstate(int state) { vk_pimstate.debugstate = state; }

namespace {

// Call stack layout of a run: the caller's address if there is a caller, then -1 as the marker at
// which ret and end stop. Called from address 12 at depth 4, it stores 12 and -1 and marker is 6;
// at the end the depth drops to 5, then 12 is popped and it is 4 again.
int run(vk_tpim *c, int address, int dresult, float fresult, void *aresult) {
  vk_tpimstate &s = vk_pimstate;
  growdatastack(1, 0, "Warning: vk_pim_pushexecute() stackdata overflow", nullptr, 0);
  vk_tpim *caller = vk_pim_currentclass;
  if (caller) {
    vk_pim_growcallstack("Warning: vk_pim_execute() stack overflow", c->name, currentline());
    callpush(vk_pim_currentaddress);
  }
  vk_pim_currentclass = c;
  s.pluginargument = 0;
  vk_pim_growcallstack("Warning: vk_pim_execute() stack overflow", c->name, currentline());
  callpush(-1);
  int marker = s.stackdepth;  // depth with this run's marker on top
  // The three arguments travel in register 0: the int, the float's bits and the pointer as a word.
  // The started code finds them there.
  vk_tpimvariable *r = registers();
  r[0].value[0] = static_cast<uint32_t>(dresult);
  r[1].value[0] = vk_pim_floatword(fresult);
  r[2].value[0] = vk_ptrtoword(aresult);
  vk_pim_currentaddress = address;
  vk_pim_currentinstruction = &c->instructions[address];

  // The loop is chosen once per run: a change of debug mode during the run takes effect only for
  // runs started later, nested ones included.
  if (vk_sys_getdebugmode() == 0) {
    vk_tpiminstruction *i = vk_pim_currentinstruction;
    // Each handler returns the next instruction, or null to end the run, so at least one
    // instruction is executed and counted.
    do s.nbexecuted++;
    while ((i = i->execute(i)) != nullptr);
  } else {
    debugloop();
  }

  int result = 0;
  if (s.stackdepth < marker) {
    // The marker was taken from the stack: the run cannot find its way back.
    vk_pim_reporterror("Error: vk_pim_execute() stackdata empty", c->name, currentline());
    vk_pim_currentclass = caller;
    if (caller) vk_pim_reporterror("Error: vk_pim_execute() stackdata empty", c->name, currentline());
    return -1;
  }
  // Whatever the run left above its marker (return addresses of a run that ended inside
  // subroutines) goes with the marker.
  s.stackdepth = marker - 1;
  vk_pim_currentclass = caller;
  // Only the outermost run checks the string stack, because cells present at the end of a nested
  // run may belong to its callers. Leftover cells turn the result into -1 although the code ran to
  // its end.
  if (caller == nullptr) {
    if (g_strings) {
      vk_pim_reporterror("Error: vk_pim_execute() stringstack not empty", c->name, currentline());
      result = -1;
    }
    vk_pim_freestringstack();
  } else {
    if (s.stackdepth == 0) {
      vk_pim_reporterror("Error: vk_pim_execute() stackdata empty", c->name, currentline());
      return -1;
    }
    // The caller is put back on the instruction that started this run, not after it; moving on is
    // left to that instruction's handler.
    vk_pim_currentaddress = s.stack[--s.stackdepth];
    vk_pim_currentinstruction = &caller->instructions[vk_pim_currentaddress];
  }
  return result;
}

}  // namespace

// The class counts as running until its run returns: it cannot be released meanwhile. The run
// reads arguments from its own instructions; plugin-argument mode, when it was on, comes back after.
int vk_pim_execute(vk_tpim *c, int address, int dresult, float fresult, void *aresult) {
  // Refused before any state changes. At least three variables are needed because the run writes
  // its arguments to the first three.
  if (c == nullptr || address < 0 || address >= c->nbinstruction || vk_pimstate.nbvariable < 3) return -1;
  uint8_t wasplugin = vk_pimstate.pluginargument;
  // A count rather than a flag, since a class can be entered again while an earlier run of it is
  // still open.
  c->running++;
  int result = run(c, address, dresult, fresult, aresult);
  c->running--;
  if (wasplugin) vk_pimstate.pluginargument = 1;
  return result;
}

// Passes on the -1 of fail, so a handler can return this result directly to end the run.
int vk_pim_badjump(const char *keyword) {
  vk_tstring message;
  vk_str_copy(message, "Error: '");
  vk_str_append(message, keyword);
  vk_str_append(message, "' pointer to an invalid address");
  return fail(message);
}

// ---------------------------------------------------------------------------------------------
// Control flow

int vk_pim_execnop(vk_tpiminstruction *) { return vk_pim_advance(); }

int vk_pim_execgoto(vk_tpiminstruction *i) { return vk_pim_jump(rdint(&i->operands[0]), "goto"); }

int vk_pim_execgosub(vk_tpiminstruction *i) {
  vk_pim_growcallstack("Warning: 'gosub' stack overflow", classname(), i->line);
  int target = vk_pim_getoperandint(&i->operands[0]);
  // Taken before the jump, which changes the current address. A gosub at address 7 stores 8, so
  // ret can continue there without advancing.
  int back = vk_pim_currentaddress + 1;
  // The return address is pushed only after a successful jump; a refused one leaves the call stack
  // as it was.
  if (vk_pim_jump(target, "gosub")) return -1;
  callpush(back);
  return 0;
}

int vk_pim_execcallfunction(vk_tpiminstruction *i) {
  vk_tpimstate &s = vk_pimstate;
  int n = i->nboperand;
  vk_pim_growcallstack("Warning: 'callfunction' stack overflow", classname(), i->line);
  growdatastack(n, n, "Warning: callfunction() stackdata overflow", nullptr, 0);
  // Arguments go on in written order, so the last one is on top: with two arguments a count of 3
  // becomes 5 and the second is popped first. Nothing here takes them off again; that is up to the
  // called code.
  for (int k = 1; k < n; k++) vk_pim_getoperandentry(&i->operands[k], &s.data[s.datacount++]);
  int back = vk_pim_currentaddress + 1;
  if (vk_pim_jump(vk_pim_getoperandint(&i->operands[0]), "callfunction")) return -1;
  callpush(back);
  return 0;
}

int vk_pim_execcallpimfunction(vk_tpiminstruction *i) {
  vk_tpimstate &s = vk_pimstate;
  int n = i->nboperand;
  vk_tpim *target = static_cast<vk_tpim *>(vk_pim_getoperandvoid(&i->operands[0]));
  // A null class reference is no error: the call is skipped and no argument is pushed.
  if (target == nullptr) return vk_pim_advance();
  // The pointer comes from script data, so it is looked up among the loaded classes before
  // anything is read through it.
  if (vk_pim_findclass(target) < 0) return fail("Error: 'callpimfunction' class not loaded");
  vk_pim_growcallstack("Warning: 'callpimfunction' stack overflow", classname(), i->line);
  growdatastack(n, n, "Warning: callpimfunction() stackdata overflow", nullptr, 0);
  vk_tpim *self = vk_pim_currentclass;
  // Kept in addition to the address that the new run stores for itself; it is popped below to find
  // this instruction again.
  callpush(vk_pim_currentaddress);
  // Operands are read while the calling class is still current, before the new run switches it.
  for (int k = 2; k < n; k++) vk_pim_getoperandentry(&i->operands[k], &s.data[s.datacount++]);
  // Without an address operand -1 is passed, which vk_pim_execute refuses.
  int address = n > 1 ? vk_pim_getoperandint(&i->operands[1]) : -1;
  // The result is dropped: a refused or failed call does not by itself end the calling run.
  vk_pim_execute(target, address, 0, 0.0f, nullptr);
  vk_pim_currentclass = self;
  if (s.stackdepth == 0) return fail("Error: 'callpimfunction' stackdata empty");
  int back = s.stack[--s.stackdepth];
  vk_pim_currentaddress = back;
  vk_pim_currentinstruction = &self->instructions[back];
  return vk_pim_advance();
}

int vk_pim_execret(vk_tpiminstruction *) {
  vk_tpimstate &s = vk_pimstate;
  // The marker on top means there is no subroutine to leave, so ret ends the run. The marker stays
  // in place, because run() reports an error when it is gone.
  if (s.stackdepth == 0 || s.stack[s.stackdepth - 1] == -1) return -1;
  int back = s.stack[--s.stackdepth];
  vk_pim_currentaddress = back;
  vk_pim_currentinstruction = &vk_pim_currentclass->instructions[back];
  return 0;
}

// Sets the result and then acts as ret: inside a subroutine the run goes on after the gosub or
// callfunction, and only at the outer level does it end.
int vk_pim_execreturn(vk_tpiminstruction *i) {
  setresult(i);
  return vk_pim_execret(i);
}

// Unlike return, this ends the whole run even inside subroutines. Stopping at the marker keeps the
// entries of outer runs below it untouched.
int vk_pim_execend(vk_tpiminstruction *i) {
  setresult(i);
  // The run leaves from any depth of subroutines: their return addresses go, its marker stays.
  vk_tpimstate &s = vk_pimstate;
  while (s.stackdepth > 0 && s.stack[s.stackdepth - 1] != -1) s.stackdepth--;
  return -1;
}

int vk_pim_execbreakpoint(vk_tpiminstruction *) {
  // The debug loop tests the state before each instruction, so the stop comes at the instruction
  // after this one.
  vk_pimstate.debugstate = 1;
  return vk_pim_advance();
}

// ---------------------------------------------------------------------------------------------
// Registers

int vk_pim_execpushreg(vk_tpiminstruction *i) {
  vk_tpimstate &s = vk_pimstate;
  growdatastack(3, 3, "Warning: 'pushreg' stackdata overflow", nullptr, 0);
  int n = registerindex(i, "Error: 'pushreg' register index not valid");
  if (n < 0) return -1;
  // Register 5, for example, is variables 15, 16 and 17.
  vk_tpimvariable *r = registers() + 3 * n;
  for (int k = 0; k < 3; k++) {
    vk_tpimvariable &e = s.data[s.datacount++];
    // The index doubles as the type: 0 int, 1 float, 2 long. popreg relies on these tags to
    // convert.
    e.type = k;
    e.value[0] = r[k].value[0];
  }
  return vk_pim_advance();
}

int vk_pim_execpopreg(vk_tpiminstruction *i) {
  vk_tpimstate &s = vk_pimstate;
  // All three entries must be there before the first is taken, so a short stack is left unchanged.
  if (s.datacount < 3) return fail("Error: 'popreg' stackdata empty");
  int n = registerindex(i, "Error: 'popreg' register index not valid");
  if (n < 0) return -1;
  vk_tpimvariable *r = registers() + 3 * n;
  // Downwards, because the pointer word was pushed last and is on top.
  for (int k = 2; k >= 0; k--) {
    const vk_tpimvariable &e = s.data[--s.datacount];
    // An entry of another type is still taken off the stack, but its register word keeps its old
    // value.
    if (e.type < 0 || e.type > 2) continue;
    if (k == 1) {
      // The entries need not come from pushreg, so the value is converted to the kind of the slot:
      // an int 3 arriving here is stored as the bits of 3.0, while a float is copied bit for bit.
      r[1].value[0] = e.type == vk_pim_typefloat ? e.value[0] : vk_pim_floatword(static_cast<float>(static_cast<int>(e.value[0])));
    } else {
      r[k].value[0] = e.type == vk_pim_typefloat ? static_cast<uint32_t>(vk_math_ftoi(vk_pim_wordfloat(e.value[0]))) : e.value[0];
    }
  }
  return vk_pim_advance();
}

int vk_pim_execsetreg(vk_tpiminstruction *i) {
  int n = registerindex(i, "Error: 'setreg' register index not valid");
  if (n < 0) return -1;
  if (i->nboperand < 2) return vk_pim_advance();
  const vk_tpimoperand *o = &i->operands[1];
  // All three forms are read before any is stored, because the operand may be one of this
  // register's own variables and would change halfway through.
  int d = vk_pim_getoperandint(o);
  float f = vk_pim_getoperandfloat(o);
  vk_long a = vk_pim_getoperandlong(o);
  vk_tpimvariable *r = registers() + 3 * n;
  r[0].value[0] = static_cast<uint32_t>(d);
  r[1].value[0] = vk_pim_floatword(f);
  r[2].value[0] = static_cast<uint32_t>(a);
  return vk_pim_advance();
}

// ---------------------------------------------------------------------------------------------
// Data stack and string stack

int vk_pim_execgetstackpointer(vk_tpiminstruction *i) {
  // The number of entries in use, which is also the index the next push will fill.
  vk_pim_setoperandint(&i->operands[0], vk_pimstate.datacount);
  return vk_pim_advance();
}

int vk_pim_execpush(vk_tpiminstruction *i) {
  vk_tpimstate &s = vk_pimstate;
  growdatastack(1, 0, "Warning: 'push' stackdata overflow", nullptr, 0);
  // The entry is written at the old count, for which the line above has made room.
  vk_pim_getoperandentry(&i->operands[0], &s.data[s.datacount++]);
  return vk_pim_advance();
}

int vk_pim_execpop(vk_tpiminstruction *i) {
  vk_tpimstate &s = vk_pimstate;
  if (s.datacount == 0) return fail("Error: 'pop' stackdata empty");
  s.datacount--;
  vk_pim_setoperandentry(&i->operands[0], &s.data[s.datacount]);
  return vk_pim_advance();
}

namespace {

// Entry at depth of operand 1 below the top, or null (reported) outside the stack's capacity.
vk_tpimvariable *stackentry(vk_tpiminstruction *i, const char *error) {
  vk_tpimstate &s = vk_pimstate;
  int depth = i->nboperand > 1 ? vk_pim_getoperandint(&i->operands[1]) : 0;
  // Counted in 64 bits so that an extreme depth from the script cannot overflow. With 5 entries,
  // depth 0 gives index 4, depth 4 gives index 0, and depth 5 gives -1, which is refused.
  int64_t k = static_cast<int64_t>(s.datacount) - 1 - depth;
  // The limit is the capacity, not the count, so a negative depth can reach entries above the top:
  // with 5 entries, depth -1 is index 5.
  if (k < 0 || k >= s.datacapacity) {
    fail(error);
    return nullptr;
  }
  return &s.data[k];
}

}  // namespace

int vk_pim_execget(vk_tpiminstruction *i) {
  vk_tpimvariable *e = stackentry(i, "Error: 'get' index out of range");
  if (e == nullptr) return -1;
  // Copies the entry and leaves the stack count as it is, unlike pop.
  vk_pim_setoperandentry(&i->operands[0], e);
  return vk_pim_advance();
}

int vk_pim_execput(vk_tpiminstruction *i) {
  vk_tpimvariable *e = stackentry(i, "Error: 'put' index out of range");
  if (e == nullptr) return -1;
  // Overwrites the entry in place with the operand; the stack count does not change.
  vk_pim_getoperandentry(&i->operands[0], e);
  return vk_pim_advance();
}

int vk_pim_execpushstring(vk_tpiminstruction *i) {
  stringcell *cell = static_cast<stringcell *>(vk_mem_clearalloc(sizeof(stringcell), VK_HERE));
  cell->next = g_strings;
  g_strings = cell;
  // The script receives a pointer into the cell itself. It is valid until popstring removes the
  // cell or the outermost run ends and frees the stack.
  vk_pim_setoperandvoid(&i->operands[0], cell->text);
  return vk_pim_advance();
}

int vk_pim_execpopstring(vk_tpiminstruction *) {
  // An empty string stack is passed over without an error, unlike pop on an empty data stack.
  if (g_strings) {
    stringcell *next = g_strings->next;
    vk_mem_dealloc(g_strings, VK_HERE);
    g_strings = next;
  }
  return vk_pim_advance();
}

int vk_pim_execaddressof(vk_tpiminstruction *i) {
  // The address is delivered in the int result register; the operand itself is not changed.
  vk_pim_setresultint(static_cast<int>(vk_ptrtoword(vk_pim_getoperandaddress(&i->operands[0]))));
  return vk_pim_advance();
}

// ---------------------------------------------------------------------------------------------
// Moves, integer arithmetic and relational jumps

int vk_pim_execmov(vk_tpiminstruction *i) {
  vk_tpimoperand *a = &i->operands[0];
  const vk_tpimoperand *b = &i->operands[1];
  // The destination's type decides how the source is read, so a float source moved to an int
  // variable is fetched as an int.
  switch (optype(a)) {
    case vk_pim_typefloat:
      vk_pim_setoperandfloat(a, vk_pim_getoperandfloat(b));
      break;
    case vk_pim_typelong:
      vk_pim_setoperandlong(a, vk_pim_getoperandlong(b));
      break;
    default:
      wrint(a, rdint(b));
  }
  return vk_pim_advance();
}

namespace {

// Operand 0 is both the first input and the destination, and its type selects the operation.
// Integers are computed as uint32_t, where overflow wraps instead of being undefined: 2147483647 +
// 1 is stored in an int as -2147483648. Long operands are cut to 32 bits for the same operation.
template <typename IntOp, typename FloatOp>
inline int arithmetic(vk_tpiminstruction *i, IntOp iop, FloatOp fop) {
  vk_tpimoperand *a = &i->operands[0];
  const vk_tpimoperand *b = &i->operands[1];
  switch (optype(a)) {
    case vk_pim_typefloat:
      vk_pim_setoperandfloat(a, fop(vk_pim_getoperandfloat(a), vk_pim_getoperandfloat(b)));
      break;
    case vk_pim_typelong:
      vk_pim_setoperandlong(a, static_cast<vk_long>(iop(static_cast<uint32_t>(vk_pim_getoperandlong(a)),
                                                     static_cast<uint32_t>(vk_pim_getoperandlong(b)))));
      break;
    default:
      wrint(a, static_cast<int>(iop(static_cast<uint32_t>(rdint(a)), static_cast<uint32_t>(rdint(b)))));
  }
  return vk_pim_advance();
}

// Both sides are read in the type of operand 0, so swapping the operands of a mixed comparison can
// change its outcome.
template <typename Test>
inline int conditional(vk_tpiminstruction *i, const char *keyword, Test test) {
  const vk_tpimoperand *a = &i->operands[0];
  const vk_tpimoperand *b = &i->operands[1];
  bool holds;
  switch (optype(a)) {
    case vk_pim_typefloat:
      holds = test(vk_pim_getoperandfloat(a), vk_pim_getoperandfloat(b));
      break;
    case vk_pim_typelong:
      holds = test(vk_pim_getoperandlong(a), vk_pim_getoperandlong(b));
      break;
    default:
      holds = test(rdint(a), rdint(b));
  }
  if (!holds) return vk_pim_advance();
  // The target is read only when the jump is taken. The keyword serves the error message for an
  // invalid address.
  return vk_pim_jump(rdint(&i->operands[2]), keyword);
}

}  // namespace

int vk_pim_execadd(vk_tpiminstruction *i) {
  return arithmetic(i, [](uint32_t a, uint32_t b) { return a + b; }, [](float a, float b) { return a + b; });
}

// Negative results come out of the same wrapping: 3 - 5 is 4294967294 unsigned, which an int
// stores as -2.
int vk_pim_execsub(vk_tpiminstruction *i) {
  return arithmetic(i, [](uint32_t a, uint32_t b) { return a - b; }, [](float a, float b) { return a - b; });
}

// The low 32 bits of a product are the same for signed and unsigned factors, so -2 * 3 still gives
// -6. Higher bits are lost: 65536 * 65536 gives 0.
int vk_pim_execmul(vk_tpiminstruction *i) {
  return arithmetic(i, [](uint32_t a, uint32_t b) { return a * b; }, [](float a, float b) { return a * b; });
}

int vk_pim_execifequ(vk_tpiminstruction *i) {
  return conditional(i, "ifequ", [](auto a, auto b) { return a == b; });
}
int vk_pim_execifnotequ(vk_tpiminstruction *i) {
  // The exact opposite of ifequ, also for a float NaN, which equals nothing and therefore jumps
  // here.
  return conditional(i, "ifnotequ", [](auto a, auto b) { return !(a == b); });
}
int vk_pim_execifgreat(vk_tpiminstruction *i) {
  // With a NaN on either side this and the other three ordered tests are false, so the code goes
  // on to the next instruction.
  return conditional(i, "ifgreat", [](auto a, auto b) { return a > b; });
}
int vk_pim_execifgreatequ(vk_tpiminstruction *i) {
  return conditional(i, "ifgreatequ", [](auto a, auto b) { return a >= b; });
}
int vk_pim_execiflow(vk_tpiminstruction *i) {
  return conditional(i, "iflow", [](auto a, auto b) { return a < b; });
}
// Not the same as a failed ifgreat for floats: with a NaN neither of the two jumps.
int vk_pim_execiflowequ(vk_tpiminstruction *i) {
  return conditional(i, "iflowequ", [](auto a, auto b) { return a <= b; });
}
