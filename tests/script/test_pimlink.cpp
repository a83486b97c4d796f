// The pim linker, operand access and the argument accessors.
#include <gtest/gtest.h>

#include <cmath>

#include "script/test_pimhelper.h"
#include "script/vk_plugin.h"

namespace {

class PimLinkTest : public VkPimTest {};

// Neither index is checked; both count from 0 in the order of the script text.
vk_tpimoperand *operand(vk_tpim *c, int instruction, int k) { return &c->instructions[instruction].operands[k]; }

TEST_F(PimLinkTest, EveryRowSitsAtItsCodeButTheThreeSwappedOnes) {
  int handlers = 0;
  for (int k = 0; k < vk_pim_nbkeyword; k++) {
    const vk_tpimkeyword &w = vk_tpimkeywordtable[k];
    // The three rows form a cycle: row 0x53 holds code 0x55, row 0x54 holds 0x53 and row 0x55
    // holds 0x54. Code that indexes the table by instruction code must allow for this.
    int expected = k == 0x53 ? 0x55 : k == 0x54 ? 0x53 : k == 0x55 ? 0x54 : k;
    EXPECT_EQ(w.code, expected) << w.name;
    // The compile entry must be callable in every row, while execute may be null.
    EXPECT_EQ(w.compile(), k == 0 ? 1 : 0) << w.name;
    if (w.execute) handlers++;
    if (k > 0x52) {
      EXPECT_EQ(w.execute, nullptr) << w.name;
    }
  }
  EXPECT_GE(handlers, 20);
  EXPECT_STREQ(vk_tpimkeywordtable[0xb0].name, "}");
}

// Name lists find the first of equal texts (letters folded), short or long, before and after
// deletions and additions.
TEST_F(PimLinkTest, NameListsFindTheFirstOfEqualTexts) {
  for (int count : {5, 3000}) {
    vk_tpimnames *n = vk_pim_namesnew();
    // The modulus makes names repeat. With count 5 the list is name0, name1, name2, name0, name1,
    // so both searches below have a duplicate to pass over. The size of 3000 repeats the same
    // checks on a long list.
    for (int i = 0; i < count; i++) vk_pim_namesadd(n, ("name" + std::to_string(i % (count / 2 + 1))).c_str());
    EXPECT_EQ(vk_pim_namesfind(n, "NAME1"), 1);
    EXPECT_EQ(vk_pim_namesfind(n, "name0"), 0);
    EXPECT_EQ(vk_pim_namesfind(n, "missing"), -1);
    vk_pim_namesdelete(n, 0);
    // With count 5, deleting entry 0 leaves name1, name2, name0, name1, and the surviving name0 is
    // at 2, which is 5 / 2.
    EXPECT_EQ(vk_pim_namesfind(n, "name0"), count / 2);  // the second one, one place lower
    // The deletion left count - 1 entries, so the new name takes index count - 1. Index count is
    // then one past the end and reads as an empty text.
    EXPECT_EQ(vk_pim_namesadd(n, "late"), count - 1);
    EXPECT_EQ(vk_pim_namesfind(n, "LATE"), count - 1);
    EXPECT_STREQ(vk_pim_namesget(n, count), "");
    vk_pim_namesfree(n);
  }
}

TEST_F(PimLinkTest, CodesWithoutAHandlerRunAsNopWithOneReportEach) {
  // Build and run both sit inside the capture, so a report from either stage is counted. The final
  // end 3 shows that the run passes through all four instructions and still delivers its value in
  // $d0.
  std::string out = vk_test_capture([&] {
    vk_tpim *c = vk_test_pimbuild("class k\nmain:\n rem\n group\n 200\n -1\n end 3\n");
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < 4; i++) EXPECT_EQ(vk_pim_basehandler(c, i), vk_pim_execnop);
    EXPECT_EQ(run(c), 0);
    EXPECT_EQ(ivar("$d0"), 3);
  });
  size_t n = 0;
  // One report is expected for each of the four instructions.
  for (size_t p = out.find("error #0"); p != std::string::npos; p = out.find("error #0", p + 1)) n++;
  EXPECT_EQ(n, 4u) << out;
  EXPECT_NE(out.find("Internal error"), std::string::npos);
}

TEST_F(PimLinkTest, OperandsResolveByTheirText) {
  // The order of the mov lines matters: the rows below address them by instruction index, from 0
  // for sizeof::LONG to 10 for the write to odd.
  vk_tpim *c = vk_test_pimbuild(R"(
class lk
var lk::x int 1
var x int 2
var odd 3
main:
  mov x, sizeof::LONG
  mov x, ~1
  mov x, .5
  mov x, "Hello"
  mov x, this
  mov x, tab
  mov x, class::other
  mov x, other::start
  mov x, other::otab
  mov x, other::otabb
  mov odd, 0
  end 0
table tab
data int 5 6
class other
start:
  ret
table otab
data int 1
tableb otabb
data byte 1 2 3
)");
  ASSERT_NE(c, nullptr);
  vk_tpim *other = vk_pim_getnamedclass("OTHER");
  ASSERT_NE(other, nullptr);
  // The class-qualified variable wins over the plain one.
  EXPECT_EQ(operand(c, 0, 0)->kind, vk_pim_namesfind(vk_pimstate.variablenames, "lk::x"));
  // lk::x is the first variable the script declares, and its index equals the number of register
  // variables, so declared variables follow the registers in the shared table.
  EXPECT_EQ(operand(c, 0, 0)->kind, vk_pim_nbregistervariable);
  struct row {
    int instruction;
    int kind;
    int ivalue;
    const void *pointer;
  } rows[] = {
      {0, vk_pim_kindint, 4, reinterpret_cast<void *>(4)},
      {1, vk_pim_kindint, 0, nullptr},
      {2, vk_pim_kindint, 0, nullptr},
      {4, vk_pim_kindthis, static_cast<int>(vk_ptrtoword(c)), c},
      {5, vk_pim_kindtable, 0, c->data},
      {6, vk_pim_kindclass, static_cast<int>(vk_ptrtoword(other)), other},
      {7, vk_pim_kindclasslabel, 0, &other->instructions[0]},
      {8, vk_pim_kindclasstable, 0, other->data},
      {9, vk_pim_kindclasstableb, 0, other->datab},
  };
  // Instructions 3 and 10 are missing from the rows because they are checked separately: one by
  // the text behind its pointer, the other by its destination operand.
  for (const row &r : rows) {
    const vk_tpimoperand *o = operand(c, r.instruction, 1);
    EXPECT_EQ(o->kind, r.kind) << r.instruction;
    EXPECT_EQ(o->ivalue, r.ivalue) << r.instruction;
    EXPECT_EQ(o->pvalue, r.pointer) << r.instruction;
  }
  EXPECT_STREQ(static_cast<const char *>(operand(c, 3, 1)->pvalue), "Hello");
  // A stored type 3 reads as type 2 once an operand resolves to it.
  EXPECT_EQ(var("odd")->type, vk_pim_typelong);
  EXPECT_EQ(operand(c, 10, 0)->ivalue, vk_pim_typelong);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("lk::x"), 0);  // the int read of a table reference is its index
  // Every mov to x inside the class went to lk::x, so the plain x still has its initial 2.
  EXPECT_EQ(ivar("x"), 2);
}

TEST_F(PimLinkTest, ALaterLoadResolvesOpenReferencesAndAThirdLeavesThem) {
  vk_tpim *a = vk_test_pimbuild("class a\nmain:\n goto b::start\n");
  // Class b does not exist yet, so the reference stays an int constant with a null pointer, and
  // the build itself still succeeds.
  EXPECT_EQ(operand(a, 0, 0)->kind, vk_pim_kindint);
  EXPECT_EQ(operand(a, 0, 0)->pvalue, nullptr);
  vk_tpim *b = vk_test_pimbuild("class b\n nop\nstart:\n end 9\n");
  EXPECT_EQ(operand(a, 0, 0)->kind, vk_pim_kindclasslabel);
  // The nop ahead of the label puts start at instruction 1 of b, and linking b also updates the
  // operand held by the earlier class a.
  EXPECT_EQ(operand(a, 0, 0)->ivalue, 1);
  EXPECT_EQ(operand(a, 0, 0)->pvalue, &b->instructions[1]);
  // This class has a start label too, but a's operand names b and must keep pointing there.
  vk_test_pimbuild("class c\nstart:\n ret\n");
  EXPECT_EQ(operand(a, 0, 0)->pvalue, &b->instructions[1]);
  // Variables follow the table when it moves: a's operands are refreshed on every link.
  vk_tpim *d = vk_test_pimbuild("class d\nvar big int 5\nmain:\n mov $d9, big\n end 0\n");
  // The operand must hold the variable's present address, which is compared with a fresh lookup
  // after the build.
  EXPECT_EQ(operand(d, 0, 0)->pvalue, &var("$d9")->value[0]);
  EXPECT_EQ(run(d), 0);
  EXPECT_EQ(ivar("$d9"), 5);
}

// Memory cells read and written through a pointer variable, for every access kind.
TEST_F(PimLinkTest, MemoryAccessKindsReadAndWriteTheirCells) {
  // Each row gives the raw cell and what it must read as, so signed and unsigned views of the same
  // bits can be compared: 0xF0 is -16 as int8 and 240 as uint8.
  struct row {
    int access;
    int offset;
    uint64_t cell;  // little-endian bytes at the offset
    int asint;
    float asfloat;
    int type;
    // Writing -3.9 truncates to -3. The narrow unsigned cells then wrap: 256 - 3 gives 253 and
    // 65536 - 3 gives 65533.
    int negative = -3;  // what -3.9 written into the cell reads back as
  } rows[] = {
      {vk_pim_accessint, 0, 0xFFFFFFFFu, -1, -1.0f, 0},
      {vk_pim_accessuint, 0, 0xFFFFFFFFu, -1, 4294967296.0f, 0},
      {vk_pim_accessulong, 4, 0x80000000u, static_cast<int>(0x80000000u), 2147483648.0f, 0},
      {vk_pim_accesslongvoid, 0, 7, 7, 7.0f, 2},
      {vk_pim_accessint8, 3, 0xF0, -16, -16.0f, 0},
      {vk_pim_accessuint8, 3, 0xF0, 240, 240.0f, 0, 253},
      {vk_pim_accessint16, 1, 0x8001, -32767, -32767.0f, 0},
      {vk_pim_accessuint16, 1, 0x8001, 32769, 32769.0f, 0, 65533},
      {vk_pim_accessfloat, 2, 0xC02CCCCD /* -2.7 */, -2, -2.7f, 1},
      {vk_pim_accessfloat64, 0, 0x4004000000000000ull /* 2.5 */, 2, 2.5f, 1},
  };
  for (const row &r : rows) {
    // Operands and variables hold 32-bit addresses: statics, not locals.
    static uint8_t block[16];
    // The block is cleared for each row, since the check for writes past the cell relies on the
    // bytes after it being zero.
    memset(block, 0, sizeof block);
    memcpy(block + r.offset, &r.cell, 8 - (r.offset > 8 ? 8 : 0));
    static uint32_t pointer;
    pointer = vk_ptrtoword(block);
    // The operand refers to the pointer variable, not to the block. The base is fetched on each
    // access, so changing pointer later redirects this same operand.
    vk_tpimoperand o = {0, 400, vk_pim_typelong, 0.0f, &pointer, r.access, r.offset};
    EXPECT_EQ(vk_pim_getoperandtype(&o), r.type) << r.access;
    EXPECT_EQ(vk_pim_getoperandint(&o), r.asint) << r.access;
    EXPECT_FLOAT_EQ(vk_pim_getoperandfloat(&o), r.asfloat) << r.access;
    vk_pim_setoperandint(&o, 9);
    EXPECT_EQ(vk_pim_getoperandint(&o), 9) << r.access;
    vk_pim_setoperandfloat(&o, -3.9f);
    EXPECT_EQ(vk_pim_getoperandint(&o), r.negative) << r.access;
    // Eight bytes from the offset are left out, enough for the widest cell. At offset 4 this
    // checks bytes 12 to 15.
    for (int k = r.offset + 8; k < 16; k++) EXPECT_EQ(block[k], 0) << "write past the cell " << r.access;
    // A null base reads 0 and writes nothing.
    pointer = 0;
    EXPECT_EQ(vk_pim_getoperandint(&o), 0);
    EXPECT_EQ(vk_pim_getoperandfloat(&o), 0.0f);
    // There is no cell to inspect here; the call only has to return without touching address 0.
    vk_pim_setoperandint(&o, 5);
  }
}

TEST_F(PimLinkTest, VariablesKeepTheirTypeAndConstantsAreNeverWritten) {
  // Operands hold 32-bit addresses of their cells: statics, not locals.
  static vk_tpimvariable cells[2];
  cells[0] = {vk_pim_typefloat, {0, 0}};
  cells[1] = {vk_pim_typeint, {0, 0}};
  vk_tpimoperand f = {0, 1, vk_pim_typefloat, 0.0f, &cells[0].value[0], 0, 0};
  vk_tpimoperand i = {0, 2, vk_pim_typeint, 0.0f, &cells[1].value[0], 0, 0};
  vk_pim_setoperandfloat(&f, -2.7f);
  // Reading a float variable as an int truncates toward zero, so -2.7 gives -2 and not -3.
  EXPECT_EQ(vk_pim_getoperandint(&f), -2);
  // The int is converted to the variable's own type: 7 is stored as 7.0, and the type field stays
  // float.
  vk_pim_setoperandint(&f, 7);
  EXPECT_FLOAT_EQ(vk_pim_getoperandfloat(&f), 7.0f);
  vk_pim_setoperandfloat(&i, 2.9f);
  EXPECT_EQ(vk_pim_getoperandint(&i), 2);
  EXPECT_EQ(cells[0].type, vk_pim_typefloat);
  // A constant carries its value in the int, float and pointer fields at once. The write of 8 is
  // ignored, so all three readers still give 3.
  vk_tpimoperand k = {0, vk_pim_kindint, 3, 3.0f, vk_ref<void>::fromword(3), 0, 0};
  vk_pim_setoperandint(&k, 8);
  EXPECT_EQ(vk_pim_getoperandint(&k), 3);
  EXPECT_FLOAT_EQ(vk_pim_getoperandfloat(&k), 3.0f);
  EXPECT_EQ(vk_pim_getoperandlong(&k), 3);
}

// A stand-in for a bound operation: reads its arguments while its instruction is current.
std::string g_seen;
// Each accessor result is appended to g_seen as an entry closed by a semicolon, mostly in the form
// result:value. The calling test compares the whole string, so adding or moving a call here
// changes the expected text.
int probe(vk_tpiminstruction *) {
  char text[512];
  int v = 0;
  float f = 0.0f;
  vk_long l{};
  void *p = nullptr;
  g_seen.clear();
  auto add = [](const std::string &s) { g_seen += s + ";"; };
  int r;
  r = vk_pim_getargumentint(0, &v);
  add(std::to_string(r) + ":" + std::to_string(v));
  r = vk_pim_getargumentfloat(1, &f);
  add(std::to_string(r) + ":" + std::to_string(f));
  r = vk_pim_getargumentlong(0, &l);
  add(std::to_string(r) + ":" + std::to_string(l));
  // The instruction has arguments 0 to 5, since its first operand, import, is not counted.
  // Argument 6 is therefore absent, giving -1 and clearing v to 0.
  r = vk_pim_getargumentint(6, &v);
  add(std::to_string(r) + ":" + std::to_string(v));
  for (int k : {2, 3, 4, 5}) {
    // Argument 2 both ways; 3 and 5 by their written text; 4 resolved to nothing gives its text.
    r = (k == 4) ? vk_pim_getargumentstring(k, text) : vk_pim_getargumentstringonly(k, text);
    add(std::to_string(r) + ":" + text);
    if (k == 2) {
      r = vk_pim_getargumentstring(k, text);
      add(std::to_string(r) + ":" + text);
    }
  }
  add(std::to_string(vk_pim_setargumentint(0, 99)));  // a constant: silently kept
  add(std::to_string(vk_pim_setargumentfloat(1, 4.75f)));
  // Reading y as an int after 4.75 was stored gives 4, which shows that the write reached the
  // variable.
  vk_pim_getargumentint(1, &v);
  add(std::to_string(v));
  add(std::to_string(vk_pim_getargumenttype(1)) + std::to_string(vk_pim_getargumenttype(0)) +
      std::to_string(vk_pim_getargumenttype(9)));
  uint32_t w0 = 0, w1 = 0;
  r = vk_pim_getargument(1, &w0, &w1);
  add(std::to_string(r) + ":" + std::to_string(w1));
  // Word 0 goes back unchanged and only the second word becomes 77, so the test can still find
  // 4.75 in y afterwards.
  add(std::to_string(vk_pim_setargument(1, w0, 77)));
  r = vk_pim_getargumentvoid(-1, &p);
  add(std::to_string(r) + ":" + std::to_string(p == nullptr));
  // The handler itself moves the machine to the next instruction; both the address and the
  // instruction pointer have to advance together for the run to reach end 0.
  vk_pim_currentaddress++;
  vk_pim_currentinstruction++;
  return 0;
}

TEST_F(PimLinkTest, AccessorsReadTheCallingInstructionsOperands) {
  vk_tpim *c = vk_test_pimbuild(R"(
class acc
var y float 1.5
main:
  nop import, 7, y, "Hello", STRING::upper, nothing, ~1
  end 0
)");
  // The handler is replaced after the build, on the linked nop, whose operands are already
  // resolved when the probe reads them.
  c->instructions[0].execute = vk_pim_handlerstep<probe>;
  EXPECT_EQ(run(c), 0);
  // Entries follow the order of calls in the probe. STRING::upper yields just upper, and 10-1 is
  // three types run together: 1 for y, 0 for the constant 7 and -1 for the absent argument 9.
  EXPECT_EQ(g_seen,
            "0:7;0:1.500000;0:7;-1:0;0:Hello;0:Hello;0:upper;0:nothing;0:~1;0;0;4;10-1;0:0;0;-1:1;");
  EXPECT_FLOAT_EQ(fvar("y"), 4.75f);
  EXPECT_EQ(var("y")->value[1], 77u);
  // Outside a run nothing is read.
  int v = 5;
  EXPECT_EQ(vk_pim_getargumentint(0, &v), -1);
  // A failed read still overwrites the output, so the 5 stored beforehand becomes 0.
  EXPECT_EQ(v, 0);
  EXPECT_EQ(vk_pim_setargumentint(0, 1), -1);
}

TEST_F(PimLinkTest, PluginModeUsesTheSlots) {
  // Between this call and the matching end call the accessors take their values from the plugin
  // slots, so no instruction has to be running.
  vk_pim_pluginargumentbegin();
  vk_plugin_callbacksetintparameter(3, 12);
  vk_plugin_callbacksetvoidparameter(4, const_cast<char *>("slot text"));
  int v = 0;
  void *p = this;
  char text[512];
  EXPECT_EQ(vk_pim_getargumentint(3, &v), 0);
  EXPECT_EQ(v, 12);
  // Slot 16 was not set here. The read reports success and replaces the earlier pointer with null,
  // while the write to 20 is also accepted with 0.
  EXPECT_EQ(vk_pim_getargumentvoid(16, &p), 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(vk_pim_setargumentint(20, 5), 0);
  EXPECT_EQ(vk_pim_getargumentstring(4, text), 0);
  EXPECT_STREQ(text, "slot text");
  // Slot 5 was given no text, so the string-only read fails with -1 and leaves an empty string in
  // the buffer.
  EXPECT_EQ(vk_pim_getargumentstringonly(5, text), -1);
  EXPECT_STREQ(text, "");
  vk_pim_pluginargumentend();
}

}  // namespace
