// The ring buffers, hash tables, tree nodes, checked pools and arenas as scripts use them: one
// program per module through the bound operations, each ending with every object freed (the
// fixture's leak check at stop covers what the programs took).
#include <gtest/gtest.h>

#include "core/vk_fifo.h"
#include "core/vk_hashtable.h"
#include "core/vk_lowmem.h"
#include "core/vk_memsecure.h"
#include "core/vk_treenode.h"
#include "core/vk_virtualmem.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Runs small script programs against the engine's container operations and checks, from the test
// side, the script variables they leave behind. Each test hands runprogram an import callback and
// a source text; the program runs to its end before the first check, so intermediate results must
// be saved in variables of their own. Where a result should be 0, its variable starts at -1 or 1,
// so that a call that never stored anything fails the check. The captured output is searched for
// error reports, whose number is part of what each test expects.
class ContainerScriptTest : public VkPimTest {
 protected:
  // The import callbacks are dropped first, while the base fixture is still up; its own teardown
  // comes last.
  void TearDown() override {
    vk_plugin_callbackfree();
    VkPimTest::TearDown();
  }
  // Builds the program with the module's operations bound and runs its main label; the output.
  std::string runprogram(vk_tpluginfunction importcb, const std::string &source) {
    // Both callbacks go in under the same name and have to be registered before the build and the
    // import step below.
    vk_plugin_callbackinsert("vk_pim_importcb", importcb, 1);
    // The block counters of the heap are bound for each program, because the pool program measures
    // its allocations with them.
    vk_plugin_callbackinsert("vk_pim_importcb", vk_lowmem_importcb, 1);
    vk_tpim *c = vk_test_pimbuild(source);
    // An EXPECT with a plain return stands here because ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return "";
    vk_pim_processimport(c);
    // A reported misuse does not make the run fail: programs that expect one report must still
    // return 0.
    return vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  }
  // Counts the reports by their fixed prefix. The search resumes one character after each hit, so
  // two reports in a row count as 2 and output without any gives 0.
  static int nbreport(const std::string &out) {
    int n = 0;
    for (size_t at = out.find("Pim execution error"); at != std::string::npos; at = out.find("Pim execution error", at + 1))
      n++;
    return n;
  }
};

// The ring is filled, overfilled, drained and popped once more, then filled twice again with mixed
// types. Three values per round over four cells make the second round run past the end of the
// storage, which is what exercises the wrap.
TEST_F(ContainerScriptTest, RingTakesThreeOfFourCellsWrapsAndConvertsNothing) {
  std::string out = runprogram(vk_fifo_importcb, R"(
class ring
import morvelanvk
var f void 0
var tiny void 1
var free3 int -1
var used3 int -1
var usedfull int -1
var first int 0
var second int 0
var third int 0
var empty int -1
var bits int 0
var wrapped1 int 0
var wrapped2 int 0
var asfloat float 0
var aslong long 0
var asvoid void 1
var refafter int -1
var nocells int -1
main:
  callcfunction vk_fifo_new, 4
  mov f, $a0
  callcfunction vk_fifo_pushint, f, 10
  callcfunction vk_fifo_pushint, f, 20
  callcfunction vk_fifo_pushint, f, 30
  callcfunction vk_fifo_getnbfreecell, f
  mov free3, $d0
  callcfunction vk_fifo_getnbusedcell, f
  mov used3, $d0
  callcfunction vk_fifo_pushint, f, 40
  callcfunction vk_fifo_getnbusedcell, f
  mov usedfull, $d0
  callcfunction vk_fifo_popint, f
  mov first, $d0
  callcfunction vk_fifo_popint, f
  mov second, $d0
  callcfunction vk_fifo_popint, f
  mov third, $d0
  callcfunction vk_fifo_popint, f
  mov empty, $d0
  callcfunction vk_fifo_pushfloat, f, 1.5
  callcfunction vk_fifo_pushint, f, 41
  callcfunction vk_fifo_pushint, f, 42
  callcfunction vk_fifo_popint, f
  mov bits, $d0
  callcfunction vk_fifo_popint, f
  mov wrapped1, $d0
  callcfunction vk_fifo_popint, f
  mov wrapped2, $d0
  callcfunction vk_fifo_pushfloat, f, 2.25
  callcfunction vk_fifo_pushlong, f, 123456
  callcfunction vk_fifo_pushvoid, f, 0
  callcfunction vk_fifo_popfloat, f
  mov asfloat, $f0
  callcfunction vk_fifo_poplong, f
  mov aslong, $d0
  callcfunction vk_fifo_popvoid, f
  mov asvoid, $a0
  callcfunction vk_fifo_addref, f
  callcfunction vk_fifo_free, f
  callcfunction vk_fifo_getref, f
  mov refafter, $d0
  callcfunction vk_fifo_free, f
  callcfunction vk_fifo_new, 1
  mov tiny, $a0
  callcfunction vk_fifo_getnbcell, tiny
  mov nocells, $d0
  end
)");
  // One of the four cells stays unused, so three pushes already leave 0 free.
  EXPECT_EQ(ivar("free3"), 0);
  EXPECT_EQ(ivar("used3"), 3);
  EXPECT_EQ(ivar("usedfull"), 3) << "a push into a full ring is refused";
  // Values come out in the order they went in, and the refused 40 does not show up among them.
  EXPECT_EQ(ivar("first"), 10);
  EXPECT_EQ(ivar("second"), 20);
  EXPECT_EQ(ivar("third"), 30);
  EXPECT_EQ(ivar("empty"), 0) << "a pop from an empty ring gives 0";
  // 1.5 was pushed as a float and popped as an int: the cell gives back the raw IEEE 754 bits, not
  // 1.
  EXPECT_EQ(static_cast<uint32_t>(ivar("bits")), 0x3FC00000u);
  // The second round starts after three cells have been used, so its three values cannot fit
  // before the end of the four cells.
  EXPECT_EQ(ivar("wrapped1"), 41);
  EXPECT_EQ(ivar("wrapped2"), 42);
  EXPECT_EQ(fvar("asfloat"), 2.25f);
  EXPECT_EQ(ivar("aslong"), 123456);
  EXPECT_EQ(ivar("asvoid"), 0);
  // The count holds extra references: addref raises it from 0 to 1, the first free lowers it to 0
  // and leaves the ring alive, and the second free releases it.
  EXPECT_EQ(ivar("refafter"), 0);
  EXPECT_EQ(ivar("tiny"), 0) << "a ring below 2 cells is not made";
  EXPECT_EQ(ivar("nocells"), 0);
  // The refused push, the pop from the empty ring, the refused creation and the call on the null
  // ring together give exactly one report.
  EXPECT_EQ(nbreport(out), 1) << out;
}

// Cells are addressed by a key, which picks the bucket, and a position inside that bucket. The
// program deletes position 1 before position 0, so the second deletion does not depend on how the
// remaining cells move up.
TEST_F(ContainerScriptTest, HashTableBucketsCellsAndNestedTables) {
  std::string out = runprogram(vk_hashtable_importcb, R"(
class hash
import morvelanvk
var t void 0
var s void 0
var n void 0
var none void 1
var shared16 int 0
var value16 int 0
var id16 int 0
var shared8 int 0
var outside int -1
var missing int -1
var after int -1
var nestedcount int 0
var again int 0
var nestedref int -1
main:
  callcfunction vk_hashtable_new16
  mov t, $a0
  callcfunction vk_hashtable_insertcell, t, 65541, 1, 100, 0
  callcfunction vk_hashtable_insertcell, t, 5, 2, 200, 0
  callcfunction vk_hashtable_getnbcell, t, 5
  mov shared16, $d0
  callcfunction vk_hashtable_getvalue, t, 65541, 1
  mov value16, $d0
  callcfunction vk_hashtable_getid, t, 5, 0
  mov id16, $d0
  callcfunction vk_hashtable_new8
  mov s, $a0
  callcfunction vk_hashtable_insertcell, s, 325, 1, 1, 0
  callcfunction vk_hashtable_insertcell, s, 69, 2, 2, 0
  callcfunction vk_hashtable_getnbcell, s, 69
  mov shared8, $d0
  callcfunction vk_hashtable_inserthashtable, s, 69, 0
  mov none, $a0
  callcfunction vk_hashtable_setvalue, t, 5, 7, 99
  callcfunction vk_hashtable_setvalue, t, 6, 0, 99
  callcfunction vk_hashtable_getvalue, t, 5, 7
  mov outside, $d0
  callcfunction vk_hashtable_getid, t, 6, 0
  mov missing, $d0
  callcfunction vk_hashtable_deletecell, t, 65541, 1
  callcfunction vk_hashtable_deletecell, t, 5, 0
  callcfunction vk_hashtable_getnbcell, t, 5
  mov after, $d0
  callcfunction vk_hashtable_insertcell, t, 5, 3, 300, 0
  callcfunction vk_hashtable_getnbcell, t, 5
  mov again, $d0
  callcfunction vk_hashtable_inserthashtable, t, 5, 0
  mov n, $a0
  callcfunction vk_hashtable_addref, n
  callcfunction vk_hashtable_insertcell, n, 8, 1, 1, 0
  callcfunction vk_hashtable_free, t
  callcfunction vk_hashtable_getnbcell, n, 8
  mov nestedcount, $d0
  callcfunction vk_hashtable_getref, n
  mov nestedref, $d0
  callcfunction vk_hashtable_free, n
  callcfunction vk_hashtable_free, s
  callcfunction vk_hashtable_getnbcell, 0, 1
  end
)");
  // 65,541 is 65,536 + 5, so its low 16 bits are 5.
  EXPECT_EQ(ivar("shared16"), 2) << "65,541 and 5 share a bucket of a 16-bit table";
  // Position 1 is the second cell inserted, although it is read through the other key: cells keep
  // their insertion order.
  EXPECT_EQ(ivar("value16"), 200);
  // The id is the third argument of insertcell, not the key: the cell at position 0 went in with
  // id 1.
  EXPECT_EQ(ivar("id16"), 1);
  // 325 is 256 + 69, so its low 8 bits are 69.
  EXPECT_EQ(ivar("shared8"), 2) << "325 and 69 share a bucket of an 8-bit table";
  EXPECT_EQ(ivar("none"), 0) << "an 8-bit table takes no nested table";
  // The bucket holds two cells, so position 7 does not exist: the write is dropped and the read
  // gives 0.
  EXPECT_EQ(ivar("outside"), 0);
  EXPECT_EQ(ivar("missing"), 0);
  EXPECT_EQ(ivar("after"), 0);
  // A bucket emptied by deletions takes new cells again.
  EXPECT_EQ(ivar("again"), 1);
  EXPECT_EQ(ivar("nestedcount"), 1) << "an addref'd nested table survives its table's free";
  // The parent's free used up the reference that addref had added, so the script still owes the
  // nested table one free of its own.
  EXPECT_EQ(ivar("nestedref"), 0);
  EXPECT_EQ(nbreport(out), 1) << out;
}

// In link the first argument becomes the parent of the second. The program builds the chain r, a,
// b, c, tries links that must be refused, then frees b from the middle of the chain.
TEST_F(ContainerScriptTest, TreeLinksRefusesCyclesAndCrossTreeLinksAndFreesIntoTheParent) {
  std::string out = runprogram(vk_treenode_importcb, R"(
class tree
import morvelanvk
var r void 0
var r2 void 0
var a void 0
var b void 0
var c void 0
var x void 0
var nodes0 int -1
var rootindex int 0
var rootroot void 1
var cindex int -1
var ab int 0
var bparent void 0
var achild void 0
var ac int 0
var aparent void 0
var ca int -1
var xparent void 0
var achildren int 0
var cparent void 0
var achild2 void 0
var nodesafter int 0
var nullindex int 0
main:
  callcfunction vk_treenode_new
  mov r, $a0
  callcfunction vk_treenode_getnbnode, r
  mov nodes0, $d0
  callcfunction vk_treenode_getnodeindex, r
  mov rootindex, $d0
  callcfunction vk_treenode_getroot, r
  mov rootroot, $a0
  callcfunction vk_treenode_insertnode, r
  mov a, $a0
  callcfunction vk_treenode_insertnode, r
  mov b, $a0
  callcfunction vk_treenode_insertnode, r
  mov c, $a0
  callcfunction vk_treenode_getnodeindex, c
  mov cindex, $d0
  callcfunction vk_treenode_link, a, b
  callcfunction vk_treenode_isparent, a, b
  mov ab, $d0
  callcfunction vk_treenode_getparent, b
  mov bparent, $a0
  callcfunction vk_treenode_getchild, a, 0
  mov achild, $a0
  callcfunction vk_treenode_link, b, c
  callcfunction vk_treenode_isparent, a, c
  mov ac, $d0
  callcfunction vk_treenode_link, c, a
  callcfunction vk_treenode_link, a, a
  callcfunction vk_treenode_getparent, a
  mov aparent, $a0
  callcfunction vk_treenode_isparent, c, a
  mov ca, $d0
  callcfunction vk_treenode_new
  mov r2, $a0
  callcfunction vk_treenode_insertnode, r2
  mov x, $a0
  callcfunction vk_treenode_link, a, x
  callcfunction vk_treenode_link, r2, r
  callcfunction vk_treenode_getparent, x
  mov xparent, $a0
  callcfunction vk_treenode_getnbchild, a
  mov achildren, $d0
  callcfunction vk_treenode_free, b
  callcfunction vk_treenode_getparent, c
  mov cparent, $a0
  callcfunction vk_treenode_getchild, a, 0
  mov achild2, $a0
  callcfunction vk_treenode_getnbnode, r
  mov nodesafter, $d0
  callcfunction vk_treenode_unlink, c
  callcfunction vk_treenode_free, r
  callcfunction vk_treenode_free, r2
  callcfunction vk_treenode_getnodeindex, 0
  mov nullindex, $d0
  end
)");
  // Handles are compared as unsigned 32-bit words, the form in which the script variables hold
  // them.
  auto word = [&](const char *name) { return static_cast<uint32_t>(ivar(name)); };
  EXPECT_EQ(ivar("nodes0"), 0);
  // The root is not counted as a node: its index is -1 and the inserted nodes are numbered from 0,
  // which gives c index 2.
  EXPECT_EQ(ivar("rootindex"), -1);
  EXPECT_EQ(ivar("rootroot"), 0);
  EXPECT_EQ(ivar("cindex"), 2);
  EXPECT_EQ(ivar("ab"), 1);
  EXPECT_EQ(word("bparent"), word("a"));
  EXPECT_EQ(word("achild"), word("b"));
  // isparent looks through the whole chain of ancestors: a is the grandparent of c here.
  EXPECT_EQ(ivar("ac"), 1);
  EXPECT_EQ(word("aparent"), word("r")) << "a link under a descendant or itself changes nothing";
  EXPECT_EQ(ivar("ca"), 0);
  EXPECT_EQ(word("xparent"), word("r2")) << "a cross-tree link changes nothing";
  // Still just b: the refused link of x added no child.
  EXPECT_EQ(ivar("achildren"), 1);
  EXPECT_EQ(word("cparent"), word("a")) << "a free moves the children to the parent";
  EXPECT_EQ(word("achild2"), word("c"));
  // Three nodes were inserted and b was freed; c stays in the tree under a.
  EXPECT_EQ(ivar("nodesafter"), 2);
  EXPECT_EQ(ivar("nullindex"), -1);
  EXPECT_EQ(nbreport(out), 1) << out;
}

// Allocations go to the newest pool, and deletepool removes that one. The heap's used-block count
// is read before, during and after the second pool, so these checks need nothing else to take or
// release a block in between.
TEST_F(ContainerScriptTest, CheckedPoolsStackAndDeleteTheirBlocks) {
  std::string out = runprogram(vk_memsecure_importcb, R"(
class pools
import morvelanvk
var first int -1
var second int -1
var current int -1
var keep void 0
var moved void 0
var b1 void 0
var b2 void 0
var b3 void 0
var before int 0
var filled int 0
var freedone int 0
var afterdelete int 0
var currentafter int -1
var pools int -1
var poolsend int -1
main:
  callcfunction vk_memsecure_insertpool
  mov first, $d0
  callcfunction vk_memsecure_alloc, 6000
  mov keep, $a0
  callcfunction vk_lowmem_getnbusedblock
  mov before, $d0
  callcfunction vk_memsecure_insertpool
  mov second, $d0
  callcfunction vk_memsecure_getcurrentpool
  mov current, $d0
  callcfunction vk_memsecure_alloc, 5000
  mov b1, $a0
  callcfunction vk_memsecure_clearalloc, 5000
  mov b2, $a0
  callcfunction vk_memsecure_copyalloc, b1, 5000
  mov b3, $a0
  callcfunction vk_lowmem_getnbusedblock
  mov filled, $d0
  callcfunction vk_memsecure_dealloc, b2
  callcfunction vk_lowmem_getnbusedblock
  mov freedone, $d0
  callcfunction vk_memsecure_getnbpool
  mov pools, $d0
  callcfunction vk_memsecure_deletepool
  callcfunction vk_lowmem_getnbusedblock
  mov afterdelete, $d0
  callcfunction vk_memsecure_getcurrentpool
  mov currentafter, $d0
  callcfunction vk_memsecure_realloc, keep, 9000
  mov moved, $a0
  callcfunction vk_memsecure_dealloc, moved
  callcfunction vk_memsecure_deletepool
  callcfunction vk_memsecure_getnbpool
  mov poolsend, $d0
  end
)");
  EXPECT_EQ(ivar("first"), 0);
  EXPECT_EQ(ivar("second"), 1);
  EXPECT_EQ(ivar("current"), 1);
  // At least 3 and not exactly 3, since the pool may take a block for itself besides the three
  // allocations.
  EXPECT_GE(ivar("filled") - ivar("before"), 3);
  EXPECT_EQ(ivar("freedone"), ivar("filled") - 1);
  EXPECT_EQ(ivar("pools"), 2);
  // b1 and b3 were never freed by the script; deleting their pool has to release them.
  EXPECT_EQ(ivar("afterdelete"), ivar("before")) << "deletepool frees its blocks and the pool";
  EXPECT_EQ(ivar("currentafter"), 0);
  // keep belongs to pool 0 and could be resized after pool 1 was deleted, so that deletion left
  // the older pool's blocks alone.
  EXPECT_NE(ivar("moved"), 0);
  EXPECT_EQ(ivar("poolsend"), 0);
  EXPECT_EQ(vk_memsecure_getnbpool(), 0);
  EXPECT_EQ(nbreport(out), 0) << out;
}

// The arena manages the addresses from 65536 for 1000 bytes with two records, and a free range
// takes a record just as a used block does. That makes the record limit bite before the space runs
// out.
TEST_F(ContainerScriptTest, ArenaOfTwoRecordsAndRoundedSizes) {
  std::string out = runprogram(vk_virtualmem_importcb, R"(
class arena
import morvelanvk
var a void 0
var b1 void 0
var b2 void 1
var b3 void 0
var b4 void 0
var b5 void 0
var at1 int 0
var at2 int -1
var at3 int 0
var records int 0
var freeall int -1
var usedall int 0
var freeblocks int 0
var largest int 0
var used12 int 0
var maxused int 0
var id int 0
var line int 0
var found int -1
var nofile int 0
var aligned int 0
var zero int -1
table name
data int 0 0 0 0 0
main:
  callcfunction vk_virtualmem_new, 65536, 1000, 2
  mov a, $a0
  callcfunction vk_virtualmem_alloc, a, b1, 100
  mov at1, $d0
  callcfunction vk_virtualmem_getnbfreeblock, a
  mov records, $d0
  callcfunction vk_virtualmem_alloc, a, b2, 100
  mov at2, $d0
  callcfunction vk_virtualmem_alloc, a, b3, 900
  mov at3, $d0
  callcfunction vk_virtualmem_getfree, a
  mov freeall, $d0
  callcfunction vk_virtualmem_getused, a
  mov usedall, $d0
  callcfunction vk_virtualmem_dealloc, a, b1
  callcfunction vk_virtualmem_dealloc, a, b3
  callcfunction vk_virtualmem_dealloc, a, b3
  callcfunction vk_virtualmem_getnbfreeblock, a
  mov freeblocks, $d0
  callcfunction vk_virtualmem_getlargest, a
  mov largest, $d0
  callcfunction vk_virtualmem_alloc, a, b4, 10
  callcfunction vk_virtualmem_getused, a
  mov used12, $d0
  callcfunction vk_virtualmem_getmaxused, a
  mov maxused, $d0
  callcfunction vk_virtualmem_getid, a, 0
  mov id, $d0
  callcfunction vk_virtualmem_getline, a, 0
  mov line, $d0
  callcfunction vk_virtualmem_getfile, a, name, 0
  mov found, $d0
  callcfunction vk_virtualmem_getfile, a, name, 1
  mov nofile, $d0
  callcfunction vk_virtualmem_dealloc, a, b4
  callcfunction vk_virtualmem_alloc, a, b4, 4
  callcfunction vk_virtualmem_allocalign, a, b5, 932, 64
  mov aligned, $d0
  callcfunction vk_virtualmem_deallocalign, a, b5
  callcfunction vk_virtualmem_allocalign, a, b5, 0, 64
  mov zero, $d0
  callcfunction vk_virtualmem_dealloc, a, b4
  callcfunction vk_virtualmem_free, a
  end
)");
  EXPECT_EQ(ivar("at1"), 65536);
  // After the first allocation one record describes the 100 used bytes and the other the 900 free
  // ones.
  EXPECT_EQ(ivar("records"), 1);
  EXPECT_EQ(ivar("at2"), 0) << "no record is left for the split although 900 bytes are free";
  EXPECT_EQ(ivar("b2"), 0);
  // 900 bytes fit the free range exactly, so no split and no third record is needed; the block
  // starts at 65536 + 100.
  EXPECT_EQ(ivar("at3"), 65636);
  EXPECT_EQ(ivar("freeall"), 0);
  EXPECT_EQ(ivar("usedall"), 1000);
  // The two neighbouring blocks merge back into one free range of 1000 bytes.
  EXPECT_EQ(ivar("freeblocks"), 1);
  EXPECT_EQ(ivar("largest"), 1000);
  EXPECT_EQ(ivar("used12"), 12) << "alloc (10) counts 12";
  // This equals the address of the 900-byte block, not the 1000 bytes that were in use at the
  // peak.
  EXPECT_EQ(ivar("maxused"), 65636);
  EXPECT_GT(ivar("id"), 0);
  EXPECT_GT(ivar("line"), 0);
  EXPECT_EQ(ivar("found"), 0);
  // b4 is the one block in use at this point, so index 1 is out of range.
  EXPECT_EQ(ivar("nofile"), -1);
  // The rest is 996 bytes from 65540, and 932 + 64 is 996, so it is taken without a split. The
  // next multiple of 64 after 65540 is 65600.
  EXPECT_EQ(ivar("aligned"), 65536 + 64) << "the rest after a 4-byte block, taken whole and rounded up";
  EXPECT_EQ(ivar("zero"), 0);
  // b3 is freed twice in the program, yet the run goes on and the output holds a single report.
  EXPECT_EQ(nbreport(out), 1) << out;
}

}  // namespace
