// Every module binds every operation that scripts may call: the module's import callback is run
// on the list of script operations kept in fixtures/scriptoperations.txt, once entering them into
// the named-callback registry (no class) and once binding a class that calls each of them, where
// the binder (the call type) must be the one the operation's result needs.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "bitmap/vk_animatedsprite.h"
#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_font.h"
#include "core/vk_cachedmem.h"
#include "core/vk_fifo.h"
#include "core/vk_hashtable.h"
#include "core/vk_memarray.h"
#include "core/vk_memsecure.h"
#include "core/vk_treenode.h"
#include "core/vk_virtualmem.h"
#include "core/vk_profile.h"
#include "core/vk_scratchbuffer.h"
#include "driver/vk_input.h"
#include "driver/vk_joystick.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_fog.h"
#include "eng3d/vk_geom.h"
#include "eng3d/vk_light.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_scn3d.h"
#include "eng3d/vk_shadow3d.h"
#include "file/vk_crunch.h"
#include "file/vk_field.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "file/vk_filevirtual.h"
#include "file/vk_packfile.h"
#include "file/vk_stream.h"
#include "game/vk_path.h"
#include "game/vk_pathfind.h"
#include "game/vk_base.h"
#include "network/vk_network.h"
#include "render/vk_render.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "shell/vk_megalib.h"
#include "shell/vk_morvelan.h"
#include "sound/vk_sound.h"
#include "sound/vk_soundmixer.h"
#include "sound/vk_localizer.h"
#include "sound/vk_videostream.h"
#include "ui/vk_cursor.h"
#include "ui/vk_menu.h"
#include "ui/vk_scrolltext.h"
#include "ui/vk_interface.h"
#include "ui/vk_grapheditor.h"
#include "ui/vk_winbox.h"
#include "world/vk_liquid.h"
#include "world/vk_octree.h"
#include "world/vk_fastcol3d.h"
#include "world/vk_model.h"
#include "world/vk_skin.h"
#include "world/vk_particle.h"
#include "world/vk_world3d.h"

namespace {

// Checks each module's import callback against a text list of operations, with one set of tests
// per module named in the list. readlist() parses the list, callbacks() maps a module name to its
// callback, and import() fills the plugin parameter slots and runs it. With a null class the
// callback enters operations into the shared registry, which is then searched by name; with a
// class it patches the compiled calls, which are then inspected one by one. The registry outlives
// a single test, so it has to be emptied before its contents are judged.
struct operation {
  std::string name;
  int calltype;  // vk_pim_call*, or -1 when the list gives no binder
};

// The list: module -> its operations, in the file's order.
std::map<std::string, std::vector<operation>> readlist() {
  std::map<std::string, std::vector<operation>> list;
  std::ifstream in(vk_test_sourcedir() + "/script/fixtures/scriptoperations.txt");
  // EXPECT is used because ASSERT cannot return from a function that yields a value. A missing
  // file therefore records a failure and leaves the list empty.
  EXPECT_TRUE(in.good()) << "the list of script operations is missing";
  // The third word of a list line selects the call type. A "-" maps to -1, which turns off the
  // type check for that operation but still requires it to be bound.
  const std::map<std::string, int> binders = {
      {"int", vk_pim_callint}, {"float", vk_pim_callfloat}, {"long", vk_pim_calllong}, {"pointer", vk_pim_callvoid}, {"-", -1}};
  std::string text;
  while (std::getline(in, text)) {
    // Blank lines and lines starting with # carry no operation.
    if (text.empty() || text[0] == '#') continue;
    std::istringstream words(text);
    std::string module, name, binder;
    words >> module >> name >> binder;
    // A line with only two words leaves binder empty, which is not a key here, so it is reported
    // as unknown just like a misspelt one.
    auto b = binders.find(binder);
    EXPECT_TRUE(b != binders.end()) << "unknown binder in: " << text;
    // The operation is kept even when its binder is unknown, with -1, so its binding is still
    // tested. Appending preserves the file's order within a module, and the binder test pairs
    // operations with instructions by that position.
    list[module].push_back({name, b == binders.end() ? -1 : b->second});
  }
  return list;
}

const std::map<std::string, vk_tpluginfunction> &callbacks() {
  // Keys must match the first word of the list lines and also the name after "morvelanvk." that
  // the callback answers to. The table is built once, on first use.
  static const std::map<std::string, vk_tpluginfunction> table = {
      {"vk_animatedsprite", vk_animatedsprite_importcb},
      {"vk_array", vk_array_importcb},
      {"vk_bitmap", vk_bitmap_importcb},
      {"vk_cachedmem", vk_cachedmem_importcb},
      {"vk_crunch", vk_crunch_importcb},
      {"vk_crypt", vk_crypt_importcb},
      {"vk_driver", vk_driver_importcb},
      {"vk_dsp", vk_dsp_importcb},
      {"vk_eng3d", vk_eng3d_importcb},
      {"vk_fog", vk_fog_importcb},
      {"vk_field", vk_field_importcb},
      {"vk_fifo", vk_fifo_importcb},
      {"vk_file", vk_file_importcb},
      {"vk_filechunck", vk_filechunck_importcb},
      {"vk_filememory", vk_filememory_importcb},
      {"vk_filevirtual", vk_filevirtual_importcb},
      {"vk_font", vk_font_importcb},
      {"vk_geom", vk_geom_importcb},
      {"vk_hashtable", vk_hashtable_importcb},
      {"vk_input", vk_input_importcb},
      {"vk_joystick", vk_joystick_importcb},
      {"vk_keyboard", vk_keyboard_importcb},
      {"vk_light", vk_light_importcb},
      {"vk_list", vk_list_importcb},
      {"vk_lowmem", vk_lowmem_importcb},
      {"vk_macroscript", vk_macroscript_importcb},
      {"vk_material3d", vk_material3d_importcb},
      {"vk_math", vk_math_importcb},
      {"vk_megalib", vk_megalib_importcb},
      {"vk_mem", vk_mem_importcb},
      {"vk_memarray", vk_memarray_importcb},
      {"vk_memsecure", vk_memsecure_importcb},
      {"vk_morvelan", vk_morvelan_importcb},
      {"vk_obj3d", vk_obj3d_importcb},
      {"vk_mouse", vk_mouse_importcb},
      {"vk_network", vk_network_importcb},
      {"vk_octree", vk_octree_importcb},
      {"vk_packfile", vk_packfile_importcb},
      {"vk_pim", vk_pim_importcb},
      {"vk_plugin", vk_plugin_importcb},
      {"vk_profile", vk_profile_importcb},
      {"vk_render", vk_render_importcb},
      {"vk_scratchbuffer", vk_scratchbuffer_importcb},
      {"vk_scn3d", vk_scn3d_importcb},
      {"vk_shadow3d", vk_shadow3d_importcb},
      {"vk_screen", vk_screen_importcb},
      {"vk_sound", vk_sound_importcb},
      {"vk_soundmixer", vk_soundmixer_importcb},
      {"vk_videostream", vk_videostream_importcb},
      {"vk_localizer", vk_localizer_importcb},
      {"vk_str", vk_str_importcb},
      {"vk_stream", vk_stream_importcb},
      {"vk_stringarray", vk_stringarray_importcb},
      {"vk_sys", vk_sys_importcb},
      {"vk_thread", vk_thread_importcb},
      {"vk_treenode", vk_treenode_importcb},
      {"vk_unicode", vk_unicode_importcb},
      {"vk_virtualmem", vk_virtualmem_importcb},
      {"vk_winbox", vk_winbox_importcb},
      {"vk_world3d", vk_world3d_importcb},
      {"vk_cursor", vk_cursor_importcb},
      {"vk_menu", vk_menu_importcb},
      {"vk_scrolltext", vk_scrolltext_importcb},
      {"vk_interface", vk_interface_importcb},
      {"vk_xarray", vk_xarray_importcb},
      {"vk_eventbox", vk_eventbox_importcb},
      {"vk_dialog", vk_dialog_importcb},
      {"vk_path", vk_path_importcb},
      {"vk_pathfind", vk_pathfind_importcb},
      {"vk_camera", vk_camera_importcb},
      {"vk_grapheditor", vk_grapheditor_importcb},
      {"vk_automat", vk_automat_importcb},
      {"vk_actor", vk_actor_importcb},
      {"vk_base", vk_base_importcb},
      {"vk_fastcol3d", vk_fastcol3d_importcb},
      {"vk_skin", vk_skin_importcb},
      {"vk_model", vk_model_importcb},
      {"vk_particle", vk_particle_importcb},
      {"vk_liquid", vk_liquid_importcb},
      {"vk_weapon", vk_weapon_importcb},
      {"vk_player", vk_player_importcb},
  };
  return table;
}

std::vector<std::string> modules() {
  std::vector<std::string> names;
  // The parameters come from the list, not from callbacks(): a module listed without a callback
  // fails its tests, while a callback whose module is not listed gets no test at all.
  for (const auto &m : readlist()) names.push_back(m.first);
  return names;
}

// The import name handed to a callback: a parameter slot holds a 32-bit address.
char importname[vk_stringsize];

class BindingCoverageTest : public VkPimTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void TearDown() override {
    // Empties the registry before the base fixture goes down, so that one module's entries do not
    // remain for the next test.
    vk_plugin_callbackfree();
    VkPimTest::TearDown();
  }
  // Runs the module's import callback in phase 1 on the class (null: into the registry).
  static int import(vk_tpluginfunction callback, vk_tpim *c, const std::string &module) {
    // The name is copied into the global buffer because the slot must hold an address that fits 32
    // bits, which a std::string's own storage might not.
    vk_str_copy(importname, ("morvelanvk." + module).c_str());
    // Slot 0 carries the class, slot 1 the import name and slot 2 the phase. All three are set on
    // each call, so nothing from an earlier import is reused.
    vk_plugin_callbacksetvoidparameter(0, c);
    vk_plugin_callbacksetvoidparameter(1, importname);
    vk_plugin_callbacksetintparameter(2, 1);
    // The tests expect 1 when the callback recognises the name and 0 when it does not.
    return callback();
  }
  static std::string joined(const std::vector<std::string> &names) {
    std::string text;
    // Each name brings its own leading space, which is why the messages end in a bare colon.
    for (const std::string &n : names) text += " " + n;
    return text;
  }
};

TEST_P(BindingCoverageTest, EveryListedOperationIsEnteredIntoTheRegistry) {
  const std::string module = GetParam();
  auto callback = callbacks().find(module);
  // This has to stop the test, since the iterator is dereferenced below.
  ASSERT_TRUE(callback != callbacks().end()) << module << " is listed but has no import callback";
  // Starts from an empty registry; an entry left from earlier would hide an operation that this
  // module fails to bind.
  vk_plugin_callbackfree();
  EXPECT_EQ(import(callback->second, nullptr, module), 1);
  const std::vector<operation> list = readlist()[module];
  std::vector<std::string> missing;
  // Names are gathered rather than asserted singly, so one run reports everything the module
  // lacks.
  for (const operation &o : list)
    if (vk_plugin_callbackgetnamedfunction(o.name.c_str()) == nullptr) missing.push_back(o.name);
  EXPECT_TRUE(missing.empty()) << module << " does not bind:" << joined(missing);
}

TEST_P(BindingCoverageTest, EveryListedOperationIsBoundWithTheBinderOfItsResult) {
  const std::string module = GetParam();
  auto callback = callbacks().find(module);
  ASSERT_TRUE(callback != callbacks().end()) << module << " is listed but has no import callback";
  const std::vector<operation> list = readlist()[module];
  std::string source = "class coverage\nmain:\n";
  // One call per operation and nothing before them, so instruction k of the class belongs to
  // list[k]. Any extra instruction put in front would shift the pairing used below.
  for (const operation &o : list) source += "  callcfunction " + o.name + "\n";
  source += "  end\n";
  // vk_pim_processimport is deliberately not called here: the bindings inspected below have to
  // come from the one callback under test.
  vk_tpim *c = vk_test_pimbuild(source);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(import(callback->second, c, module), 1);
  std::vector<std::string> unbound, wrongbinder;
  for (size_t k = 0; k < list.size(); k++) {
    // Operand 0 of a callcfunction is the function being called; a word of zero means that the
    // callback left it unresolved.
    const vk_tpimoperand &o = c->instructions[k].operands[0];
    // An unbound call is not also judged on its type. For a bound one, an operation listed as
    // "float" must have vk_pim_callfloat in calltypes[k], while one listed with "-" passes with
    // whatever type it got.
    if (o.pvalue.word() == 0) {
      unbound.push_back(list[k].name);
    } else if (list[k].calltype >= 0 && c->calltypes[k] != list[k].calltype) {
      wrongbinder.push_back(list[k].name);
    }
  }
  EXPECT_TRUE(unbound.empty()) << module << " does not bind:" << joined(unbound);
  EXPECT_TRUE(wrongbinder.empty()) << module << " binds with another result type:" << joined(wrongbinder);
}

// Another module's import name binds nothing of this one.
TEST_P(BindingCoverageTest, OnlyTheModulesOwnImportNameIsAnswered) {
  const std::string module = GetParam();
  auto callback = callbacks().find(module);
  ASSERT_TRUE(callback != callbacks().end());
  // Emptied first so that the count of 0 at the end can only mean that this import added nothing.
  vk_plugin_callbackfree();
  // The appended letter catches a callback that compares only the start of the name. That matters
  // because some module names begin with another's, as vk_memarray does with vk_mem.
  EXPECT_EQ(import(callback->second, nullptr, module + "x"), 0);
  EXPECT_EQ(vk_plugin_callbackgetnbfunction(), 0);
}

// The module name becomes the test name's suffix. Google Test accepts only letters, digits and
// underscores there and wants no duplicates; the map's keys are already unique.
INSTANTIATE_TEST_SUITE_P(Modules, BindingCoverageTest, ::testing::ValuesIn(modules()),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

}  // namespace
