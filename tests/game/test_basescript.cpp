// The base's script operations with a null base, one by one: an execution error and the failure
// value for every operation that takes a base, none for those that do not; and the status print's
// text worked out from a level of two actors of one model.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_base.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// The base's operations and their binders, as the list of script operations gives them.
std::vector<std::pair<std::string, std::string>> baseoperations() {
  std::ifstream in(vk_test_sourcedir() + "/script/fixtures/scriptoperations.txt");
  std::vector<std::pair<std::string, std::string>> ops;
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream words(text);
    std::string module, name, binder;
    words >> module >> name >> binder;
    if (module == "vk_base") ops.emplace_back(name, binder);
  }
  return ops;
}

class BaseScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_stream_install();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_base_importcb, 1);
  }
  void TearDown() override {
    vk_plugin_callbackfree();
    vk_stream_purgeall();
    vk_stream_uninstall();
    VkPimTest::TearDown();
  }
};

TEST_F(BaseScriptTest, EveryOperationWithANullBase) {
  // What needs no base: the module's install, the sequence records, making and loading a base,
  // the installed base, the memory-card stream and the status print (which says there is none).
  const std::set<std::string> nobase = {
      "vk_base_ginstall",           "vk_base_getsequencename",      "vk_base_getsequencetype",
      "vk_base_getsequenceid",      "vk_base_setsequence",          "vk_base_getnextsequencename",
      "vk_base_getnextsequencetype", "vk_base_getnextsequenceid",   "vk_base_setnextsequence",
      "vk_base_new",                "vk_base_load",                 "vk_base_getinstalledbase",
      "vk_base_getmemorycardstream", "vk_base_setmemorycardstream", "vk_base_printstatus"};
  const auto ops = baseoperations();
  ASSERT_EQ(ops.size(), 188u) << "190 less the two collision tests listed with the actors";
  for (const auto &op : ops) {
    const std::string &name = op.first;
    if (name == "vk_base_new") continue;  // makes a base: nothing to fail
    std::string source = "class nullbase\nimport morvelanvk.vk_base\nvar f float 0\nmain:\n  mov $d0, 77\n  callcfunction " +
                         name + ", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\n  mov f, $f0\n  end $d0\n";
    vk_tpim *c = vk_test_pimbuild(source);
    ASSERT_NE(c, nullptr) << name;
    vk_pim_processimport(c);
    int result = -5;
    std::string out = vk_test_capture([&] { result = vk_pim_execute(c, vk_pim_getlabeladdress(c, "main"), 0, 0.0f, nullptr); });
    if (nobase.count(name)) {
      EXPECT_EQ(vk_test_executionerrors(out), 0u) << name << out;
    } else {
      EXPECT_EQ(vk_test_executionerrors(out), 1u) << name << out;
      if (op.second == "float")
        EXPECT_EQ(vk_pim_getvariablefloat(vk_pim_getnamedvariable(c, "f")), 0.0f) << name;
      else
        EXPECT_EQ(result, 0) << name;
    }
    if (name == "vk_base_printstatus") {
      EXPECT_NE(out.find("No base in memory"), std::string::npos) << out;
    }
    vk_pim_freelink(c);
  }
  EXPECT_EQ(vk_base_getinstalledbase(), nullptr);
}

// The status print of a level with one model whose scene has one object of three points, one
// face and two rotation keys, and two actors of that model.
vk_tscn3d *statusscene = nullptr;
uint8_t statusskin[4];

TEST_F(BaseScriptTest, StatusPrintCountsActorsScenesAndModelKeysOnce) {
  statusscene = vk_scn3d_new();
  vk_scn3d_insertobj3d(statusscene, "box", 0, 0, 0);
  vk_tobj3d *o = vk_scn3d_getindexedobj3d(statusscene, 0);
  ASSERT_NE(o, nullptr);
  for (int i = 0; i < 3; i++) vk_obj3d_insertpoint(o, float(i), 0, 0);
  vk_obj3d_insertface(o, 0, 1, 2);
  vk_tquatern q = {};
  vk_obj3d_insertquaternanim(o, 0, &q);
  vk_obj3d_insertquaternanim(o, 1, &q);
  vk_tbaseservices s = {};
  s.modelgetskin = [](vk_tmodel *) { return reinterpret_cast<vk_tskin *>(statusskin); };
  s.skingetscn3d = [](vk_tskin *, int level) { return level == 0 ? statusscene : nullptr; };
  vk_base_setservices(&s);
  vk_tbase *b = vk_base_new();
  vk_base_setname(b, "yard");
  vk_base_insertmodel(b, "crate");
  vk_base_insertshadow(b, "s", "o");
  // The level without actors, then with two actors of the model and one whose model index is
  // not a model of the level.
  std::string before = vk_test_capture([&] { vk_base_printstatus(b); });
  vk_base_insertactor(b, "one", 0, 0, 0, 0, 0, 0, 0);
  vk_base_insertactor(b, "two", 0, 0, 0, 0, 0, 0, 0);
  vk_base_getindexedactor(b, vk_base_insertactor(b, "none", 0, 0, 0, 0, 0, 0, 0))->modelindex = 5;
  std::string after = vk_test_capture([&] { vk_base_printstatus(b); });
  const std::vector<std::string> labels = {"Nb textures:", "Total objects:", "Total faces:", "Total triangles:",
                                           "Total vertexs:", "Total geom faces:", "Total geom triangles:",
                                           "Total quatern animation keys:", "Total morph animation keys:",
                                           "Nb sector:", "Nb model:", "Nb actor:", "Nb light:", "Nb shadow:",
                                           "Nb pathfind:", "Nb pathfind node:", "Nb path:", "Nb path key:"};
  auto parse = [&](const std::string &text) {
    std::vector<std::string> lines = vk_test_lines(text);
    EXPECT_EQ(lines.size(), 4 + labels.size()) << text;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::min<size_t>(4, lines.size())),
              std::vector<std::string>({"", "Base status", "-----------", "Base name:yard"}));
    std::vector<int> values;
    for (size_t i = 0; i < labels.size() && 4 + i < lines.size(); i++) {
      const std::string &l = lines[4 + i];
      EXPECT_EQ(l.substr(0, labels[i].size()), labels[i]);
      values.push_back(std::stoi(l.substr(labels[i].size())));
    }
    return values;
  };
  std::vector<int> was = parse(before), now = parse(after);
  ASSERT_EQ(now.size(), labels.size());
  const int triangles = vk_obj3d_getnbtriangle(o);
  // Objects, faces, triangles and points twice (two actors); keys once (one model).
  const std::vector<int> added = {0, 2, 2, 2 * triangles, 6, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < labels.size(); i++) EXPECT_EQ(now[i] - was[i], added[i]) << labels[i];
  EXPECT_EQ(now[7], 2) << "the model's two keys";
  EXPECT_EQ(now[10], 1);
  EXPECT_EQ(now[13], 1);
  vk_test_capture([&] { vk_base_free(b); });
  vk_base_setservices(nullptr);
  vk_scn3d_free(statusscene);
}

}  // namespace
