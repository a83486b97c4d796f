// A program builds a graph document through the script operations (a ref, nodes and links, a
// bitmap loaded from an MTRD file, events, a path), runs the documents' edge cases and keeps each
// answer in a variable, copies the document, merges the copy into it and frees both; a null
// document is reported and the program goes on.
#include <cstdio>
#include <string>

#include "bitmap/vk_bitmap.h"
#include "file/vk_field.h"
#include "game/vk_path.h"
#include "script/test_pimhelper.h"
#include "script/vk_plugin.h"
#include "tools/mtrdtool.h"
#include "ui/vk_grapheditor.h"

namespace {

// The program's callcfunction names are looked up through callbacks that SetUp inserts, so these
// must be in place before a test calls vk_pim_processimport. The installs and hooks belong to no
// single document, which is why TearDown undoes them before the base class shuts down.
class GraphEditorScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_bitmap_install();
    vk_grapheditor_install();
    vk_path_installgraph();
    // One callback for each family of functions the program calls: graph documents, bitmaps and
    // paths. All three go in under the same name, so the inserts have to add up and not replace
    // one another.
    for (vk_tpimfunction cb : {vk_grapheditor_importcb, vk_bitmap_importcb, vk_path_importcb})
      vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
  }
  void TearDown() override {
    vk_plugin_callbackfree();
    // Neither setter takes a document, so what it holds would outlast this test; null detaches it
    // before the next one starts.
    vk_grapheditor_setpathops(nullptr);
    vk_field_setgraphops(nullptr);
    VkPimTest::TearDown();
  }
};

// The program runs in one go and the checks come afterwards. Each answer is moved into a variable
// right after its call, because later calls return through the same $d0 and $a0.
TEST_F(GraphEditorScriptTest, ProgramBuildsQueriesCopiesMergesAndFrees) {
  mtrdtool::picture p;
  p.name = "face";
  p.sizex = p.sizey = 2;
  // Eight entries for 2 by 2 pixels, two for each pixel.
  p.pict.assign(8, 0x5a);
  // The path is spliced into the program text below, so the file has to exist before
  // vk_bitmap_load is reached in run(c).
  const std::string file = vk_test_binarydir() + "/graph-script.mtr";
  ASSERT_TRUE(mtrdtool::writefile(file.c_str(), mtrdtool::mtrd(p)));
  // Of c's links, the one to 1 is kept, while 2 (itself) and 5 (the nodes are 0 to 4) are refused,
  // so selflink is 1. Both equal links from node 3 to node 4 are kept, so twolinks is 2.
  // nodeisparent follows links through other nodes: a reaches c by way of b, so parentchain is 1.
  // Nothing leads back to a, so parentback is 0, and that search has to end although b and c link
  // to each other.
  vk_tpim *c = vk_test_pimbuild(R"(
class graphprog
import morvelanvk
var g void 0
var copy void 0
var n void 0
var m void 0
var e void 0
var l void 0
var ref void 0
var bm void 0
var path void 0
var a int 0
var r int 0
var gr int 0
var b int 0
var newnodes int -1
var newevents int -1
var named int -1
var selflink int -1
var farlink int -1
var twolinks int -1
var parentself int -1
var parentchain int -1
var parentback int -1
var parentcycle int -1
var nodebitmap int -1
var eventbitmap int -1
var nbbitmap int -1
var clampred int -1
var clampgreen int -1
var moved void 0
var nbpath int -1
var namedpath int -1
var copynodes int -1
var mergednodes int -1
var mergedlinks int -1
var nullnodes int -1
var afterfree int -1
var i int 0
main:
  callcfunction vk_grapheditor_new
  mov g, $a0
  callcfunction vk_grapheditor_getnbnode, g
  mov newnodes, $d0
  callcfunction vk_grapheditor_getnbevent, g
  mov newevents, $d0
  callcfunction vk_grapheditor_insertref, g
  callcfunction vk_grapheditor_getindexedref, g, 0
  mov ref, $a0
  callcfunction vk_grapheditor_refsettype, ref, "city"
  callcfunction vk_grapheditor_refsetcolor, ref, 255, 10, 20, 30
  mov i, 0
addnode:
  callcfunction vk_grapheditor_insertnode, g
  add i, 1
  iflow i, 5, addnode
  callcfunction vk_grapheditor_getindexednode, g, 0
  callcfunction vk_grapheditor_nodesetname, $a0, "a"
  callcfunction vk_grapheditor_getindexednode, g, 1
  callcfunction vk_grapheditor_nodesetname, $a0, "b"
  callcfunction vk_grapheditor_getindexednode, g, 2
  mov n, $a0
  callcfunction vk_grapheditor_nodesetname, n, "c"
  callcfunction vk_grapheditor_nodesettype, n, "city"
  callcfunction vk_grapheditor_getnamednode, g, "C"
  callcfunction vk_grapheditor_getnodeindex, g, $a0
  mov named, $d0
  ; links a to b, b to c, c to b; none from c to itself nor to index 5
  callcfunction vk_grapheditor_getindexednode, g, 0
  callcfunction vk_grapheditor_nodeinsertlink, g, $a0, 1
  callcfunction vk_grapheditor_getindexednode, g, 1
  callcfunction vk_grapheditor_nodeinsertlink, g, $a0, 2
  callcfunction vk_grapheditor_nodeinsertlink, g, n, 1
  callcfunction vk_grapheditor_nodeinsertlink, g, n, 2
  callcfunction vk_grapheditor_nodeinsertlink, g, n, 5
  callcfunction vk_grapheditor_nodegetnblink, n
  mov selflink, $d0
  callcfunction vk_grapheditor_getindexednode, g, 3
  mov m, $a0
  callcfunction vk_grapheditor_nodeinsertlink, g, m, 4
  callcfunction vk_grapheditor_nodeinsertlink, g, m, 4
  callcfunction vk_grapheditor_nodegetnblink, m
  mov twolinks, $d0
  callcfunction vk_grapheditor_nodegetindexedlink, m, 1
  mov l, $a0
  callcfunction vk_grapheditor_linksetname, l, "second"
  callcfunction vk_grapheditor_linksettargetnode, l, 9
  callcfunction vk_grapheditor_getindexednode, g, 0
  mov m, $a0
  callcfunction vk_grapheditor_nodeisparent, g, n, n
  mov parentself, $d0
  callcfunction vk_grapheditor_nodeisparent, g, m, n
  mov parentchain, $d0
  callcfunction vk_grapheditor_nodeisparent, g, n, m
  mov parentback, $d0
  callcfunction vk_grapheditor_getindexednode, g, 1
  callcfunction vk_grapheditor_nodeisparent, g, n, $a0
  mov parentcycle, $d0
  ; a bitmap from a file; indices outside the list
  callcfunction vk_bitmap_load, ")" + file + R"("
  mov bm, $a0
  callcfunction vk_grapheditor_insertbitmap, g, bm
  callcfunction vk_grapheditor_getnbbitmap, g
  mov nbbitmap, $d0
  callcfunction vk_grapheditor_nodesetbitmap, g, n, 0
  callcfunction vk_grapheditor_nodesetbitmap, g, n, 7
  callcfunction vk_grapheditor_nodegetbitmap, n
  mov nodebitmap, $d0
  ; events e0..e3, e0 moved to the end, a colour clamped, a bitmap index brought into the list
  mov i, 0
addevent:
  callcfunction vk_grapheditor_insertevent, g
  callcfunction vk_grapheditor_getindexedevent, g, i
  mov e, $a0
  callcfunction vk_grapheditor_eventsetname, e, "e"
  callcfunction vk_grapheditor_getindexedevent, g, i
  add i, 1
  iflow i, 4, addevent
  callcfunction vk_grapheditor_getindexedevent, g, 0
  callcfunction vk_grapheditor_eventsetname, $a0, "first"
  callcfunction vk_grapheditor_eventmovetopos, g, 0, 4
  callcfunction vk_grapheditor_getindexedevent, g, 3
  callcfunction vk_grapheditor_eventgetname, $a0
  mov moved, $a0
  callcfunction vk_grapheditor_getindexedevent, g, 1
  mov e, $a0
  callcfunction vk_grapheditor_eventsetcolor, e, 300, -1, 128, 255
  callcfunction vk_grapheditor_eventgetcolor, e, a, r, gr, b
  mov clampred, r
  mov clampgreen, gr
  callcfunction vk_grapheditor_eventsetbitmap, g, e, 7
  callcfunction vk_grapheditor_eventgetbitmap, e
  mov eventbitmap, $d0
  ; a path
  callcfunction vk_path_new
  mov path, $a0
  callcfunction vk_path_setname, path, "route"
  callcfunction vk_grapheditor_insertpath, g, path
  callcfunction vk_grapheditor_getnbpath, g
  mov nbpath, $d0
  callcfunction vk_grapheditor_getnamedpath, g, "ROUTE"
  callcfunction vk_grapheditor_getpathindex, g, $a0
  mov namedpath, $d0
  ; copy, merge the copy in, free the copy
  callcfunction vk_grapheditor_copy, g
  mov copy, $a0
  callcfunction vk_grapheditor_getnbnode, copy
  mov copynodes, $d0
  callcfunction vk_grapheditor_merge, g, copy
  callcfunction vk_grapheditor_free, copy
  callcfunction vk_grapheditor_getnbnode, g
  mov mergednodes, $d0
  callcfunction vk_grapheditor_getindexednode, g, 5
  callcfunction vk_grapheditor_nodegetindexedlink, $a0, 0
  callcfunction vk_grapheditor_linkgettargetnode, $a0
  mov mergedlinks, $d0
  ; a null document is reported; the program goes on
  callcfunction vk_grapheditor_getnbnode, 0
  callcfunction vk_grapheditor_insertnode, 0
  mov nullnodes, $d0
  callcfunction vk_grapheditor_free, g
  mov afterfree, 1
  end
)");
  ASSERT_NE(c, nullptr);
  // This comes after the callbacks of SetUp and before the run, since the calls by name need their
  // functions by then.
  vk_pim_processimport(c);
  // The output is captured for the report that the null document causes. The run must still give
  // 0, because the report does not stop the program.
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  // The bitmap was read during the run, so the file is no longer needed.
  std::remove(file.c_str());
  // These variables all start at -1 and none is expected to stay there, so a 0 shows that the
  // program really stored an answer.
  const struct {
    const char *name;
    // The colour 300, -1, 128, 255 is alpha, red, green, blue: red comes back as 0 and green stays
    // 128. With one bitmap in the list, index 7 reads back as 0. The merge puts the copy's 5 nodes
    // after the first 5 and shifts their links, so the copied a is node 5 and its link to 1 now
    // targets 1 + 5 = 6. "C" and "ROUTE" find "c" and "route", so names match whatever their case.
    int expected;
  } answers[] = {
      {"newnodes", 0},     {"newevents", 0},    {"named", 2},        {"selflink", 1},     {"twolinks", 2},
      {"parentself", 0},   {"parentchain", 1},  {"parentback", 0},   {"parentcycle", 1},  {"nbbitmap", 1},
      {"nodebitmap", 0},   {"clampred", 0},     {"clampgreen", 128}, {"eventbitmap", 0},  {"nbpath", 1},
      {"namedpath", 0},    {"copynodes", 5},    {"mergednodes", 10}, {"mergedlinks", 6},  {"nullnodes", 0},
      {"afterfree", 1},
  };
  for (const auto &a : answers) EXPECT_EQ(ivar(a.name), a.expected) << a.name;
  // The target position is counted before the event is taken out: moving event 0 of four to
  // position 4 makes it the last one, at index 3, where the program reads the name. The variable
  // holds a 32-bit word that has to be turned back into a pointer.
  EXPECT_STREQ(static_cast<const char *>(vk_wordtoptr(static_cast<uint32_t>(ivar("moved")))), "first");
  EXPECT_NE(out.find("Pim execution error detected:"), std::string::npos) << out;
  vk_pim_free(c);
}

}  // namespace
