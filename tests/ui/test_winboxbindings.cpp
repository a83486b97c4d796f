// The toolkit module's whole binding table against the names a program can call: each name is
// bound exactly once, with the result kind scripts read (a pointer or string for twenty of them,
// an int for the others), and no wrapper is bound under two names.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "ui/vk_winbox.h"

namespace {

// One expected entry of the binding table, kept apart from the module's own table so that the two
// can be compared. The test first checks the list of these entries against itself, then captures
// what the module declares on import and compares the two in both directions. Adding, removing or
// renaming an operation therefore means changing this list too, and the totals asserted in the
// test.
struct boundname {
  const char *name;
  // Selects the call type the binding must carry: true expects vk_pim_callvoid, false expects
  // vk_pim_callint. No third kind is accepted.
  bool pointer;  // returns a pointer or a string
};

// Every operation a program may call, grouped as the toolkit's units are (state and themes, fonts,
// windows, display, the callback itself, widgets, widget geometry, window menus, console printing,
// progress and console windows, events, system dialog, lists, selectors, boxes and views, file
// selector, square editor, documents, the script editor).
const boundname knames[] = {
    {"vk_winbox_install", false},
    {"vk_winbox_uninstall", false},
    {"vk_winbox_getcolor0", false},
    {"vk_winbox_getcolor1", false},
    {"vk_winbox_getcolor2", false},
    {"vk_winbox_getcolor3", false},
    {"vk_winbox_getcolor4", false},
    {"vk_winbox_displaywaitcursor", false},
    {"vk_winbox_getcurrenttheme", true},
    {"vk_winbox_setcurrenttheme", false},
    {"vk_winbox_createicon", true},
    {"vk_winbox_getglobalprogress", false},
    {"vk_winbox_setglobalprogress", false},
    {"vk_winbox_windoweditor", false},
    {"vk_winbox_memoryedit", false},
    {"vk_winbox_insertfont", false},
    {"vk_winbox_freefont", false},
    {"vk_winbox_getnamedfont", false},
    {"vk_winbox_getfontname", true},
    {"vk_winbox_replacefont", false},
    {"vk_winbox_getfontsizex", false},
    {"vk_winbox_getfontsizey", false},
    {"vk_winbox_getfonttype", false},
    {"vk_winbox_getfontcellsize", false},
    {"vk_winbox_getfonttextsize", false},
    {"vk_winbox_getsyntaxcolorfont", false},
    {"vk_winbox_printfont", false},
    {"vk_winbox_printfontextended", false},
    {"vk_winbox_inputfont", false},
    {"vk_winbox_inputfontdynamic", false},
    {"vk_winbox_printpasswordfont", false},
    {"vk_winbox_inputpasswordfont", false},
    {"vk_winbox_windowcreate", true},
    {"vk_winbox_windowgetbitmap", true},
    {"vk_winbox_windowrefresh", false},
    {"vk_winbox_windowgetpixel", false},
    {"vk_winbox_windowdrawpixel", false},
    {"vk_winbox_windowdrawline", false},
    {"vk_winbox_windowdrawsquare", false},
    {"vk_winbox_windowdrawbox", false},
    {"vk_winbox_windowdrawbitmap", false},
    {"vk_winbox_windowdrawbitmapblock", false},
    {"vk_winbox_windowdrawbitmapzoom", false},
    {"vk_winbox_windowdrawbitmaprotozoom", false},
    {"vk_winbox_windowprint", false},
    {"vk_winbox_windowinput", false},
    {"vk_winbox_windowprintpassword", false},
    {"vk_winbox_windowinputpassword", false},
    {"vk_winbox_windowkill", false},
    {"vk_winbox_windowcreatebitmap", true},
    {"vk_winbox_windowgetsizex", false},
    {"vk_winbox_windowgetsizey", false},
    {"vk_winbox_windowgetposx", false},
    {"vk_winbox_windowgetposy", false},
    {"vk_winbox_windowsetpos", false},
    {"vk_winbox_windowgetheadsizex", false},
    {"vk_winbox_windowgetheadsizey", false},
    {"vk_winbox_windowgetuserposx", false},
    {"vk_winbox_windowgetuserposy", false},
    {"vk_winbox_windowdisplay", false},
    {"vk_winbox_ginstall", false},
    {"vk_winbox_windowcreatetextressource", false},
    {"vk_winbox_windowcreatecheckboxressource", false},
    {"vk_winbox_windowcreateinvcheckboxressource", false},
    {"vk_winbox_windowcreatebuttonressource", false},
    {"vk_winbox_windowcreateinvisiblebuttonressource", false},
    {"vk_winbox_windowcreateintinputressource", false},
    {"vk_winbox_windowcreatecharinputressource", false},
    {"vk_winbox_windowcreatelineressource", false},
    {"vk_winbox_windowcreatecolorressource", false},
    {"vk_winbox_windowcreateboxressource", false},
    {"vk_winbox_windowcreateblackboxressource", false},
    {"vk_winbox_windowcreatewhiteboxressource", false},
    {"vk_winbox_windowcreategroupboxressource", false},
    {"vk_winbox_windowcreatehscrollerressource", false},
    {"vk_winbox_windowcreatevscrollerressource", false},
    {"vk_winbox_windowcreatesimplebuttonressource", false},
    {"vk_winbox_windowcreatecharpasswordinputressource", false},
    {"vk_winbox_windowcreatetogglebuttonressource", false},
    {"vk_winbox_windowcreateinvtogglebuttonressource", false},
    {"vk_winbox_windowcreatesliderressource", false},
    {"vk_winbox_windowcreatespinnerressource", false},
    {"vk_winbox_windowcreatedroplistressource", false},
    {"vk_winbox_windowcreatecustombuttonressource", false},
    {"vk_winbox_windowgetposxressource", false},
    {"vk_winbox_windowgetposyressource", false},
    {"vk_winbox_windowgetsizexressource", false},
    {"vk_winbox_windowgetsizeyressource", false},
    {"vk_winbox_windowgetrealposxressource", false},
    {"vk_winbox_windowgetrealposyressource", false},
    {"vk_winbox_windowsetresourceused", false},
    {"vk_winbox_windowtestressource", false},
    {"vk_winbox_createmenu", true},
    {"vk_winbox_freemenu", false},
    {"vk_winbox_addmenu", false},
    {"vk_winbox_getmenu", false},
    {"vk_winbox_drawmenu", false},
    {"vk_winbox_rollchildmenu", false},
    {"vk_winbox_rollmenu", false},
    {"vk_winbox_menu", false},
    {"vk_winbox_menudynamic", false},
    {"vk_winbox_printconsol", false},
    {"vk_winbox_printcolorconsol", false},
    {"vk_winbox_printdirectconsol", false},
    {"vk_winbox_print", false},
    {"vk_winbox_printint", false},
    {"vk_winbox_printhex", false},
    {"vk_winbox_printfloat", false},
    {"vk_winbox_printvoid", false},
    {"vk_winbox_getconsolnbline", false},
    {"vk_winbox_getconsolline", false},
    {"vk_winbox_setconsolline", false},
    {"vk_winbox_clearconsol", false},
    {"vk_winbox_showconsol", false},
    {"vk_winbox_showdirectconsol", false},
    {"vk_winbox_directconsol", false},
    {"vk_winbox_installprogress", true},
    {"vk_winbox_progress", false},
    {"vk_winbox_uninstallprogress", false},
    {"vk_winbox_consol", false},
    {"vk_winbox_windowtest", false},
    {"vk_winbox_windowtestdynamic", false},
    {"vk_winbox_system", false},
    {"vk_winbox_addselect", false},
    {"vk_winbox_getnbselect", false},
    {"vk_winbox_getselect", false},
    {"vk_winbox_freeselect", false},
    {"vk_winbox_createtreeselect", true},
    {"vk_winbox_addtreeselect", false},
    {"vk_winbox_getnbtreeselect", false},
    {"vk_winbox_gettreeselectindex", false},
    {"vk_winbox_gettreeselecttext", true},
    {"vk_winbox_gettreeselectlevel", false},
    {"vk_winbox_gettreeselectstate", false},
    {"vk_winbox_settreeselectstate", false},
    {"vk_winbox_gettreeselectcolor", false},
    {"vk_winbox_settreeselectcolor", false},
    {"vk_winbox_gettreeselectid", false},
    {"vk_winbox_settreeselectid", false},
    {"vk_winbox_closetreeselect", false},
    {"vk_winbox_screenselect", false},
    {"vk_winbox_select", false},
    {"vk_winbox_listselect", false},
    {"vk_winbox_treeselect", false},
    {"vk_winbox_selectcolor", false},
    {"vk_winbox_request", false},
    {"vk_winbox_field", true},
    {"vk_winbox_windowdisplaytextlist", false},
    {"vk_winbox_windowmanagetextlist", false},
    {"vk_winbox_windowdisplaytree", false},
    {"vk_winbox_windowmanagetree", false},
    {"vk_winbox_modify", false},
    {"vk_winbox_stringmodify", false},
    {"vk_winbox_idmodify", false},
    {"vk_winbox_passwordmodify", false},
    {"vk_winbox_fileselect", false},
    {"vk_winbox_squareeditordisplay", false},
    {"vk_winbox_squareeditormanage", false},
    {"vk_winbox_texteditornew", true},
    {"vk_winbox_texteditorload", true},
    {"vk_winbox_texteditorloadchunck", true},
    {"vk_winbox_texteditorsave", false},
    {"vk_winbox_texteditorsavechunck", false},
    {"vk_winbox_texteditorloadtxt", true},
    {"vk_winbox_texteditorsavetxt", false},
    {"vk_winbox_texteditorfree", false},
    {"vk_winbox_texteditoraddref", false},
    {"vk_winbox_texteditorgetref", false},
    {"vk_winbox_texteditorcreatefrombuffer", true},
    {"vk_winbox_texteditorcrunch", false},
    {"vk_winbox_texteditorencrypt", false},
    {"vk_winbox_texteditordecrypt", false},
    {"vk_winbox_texteditorcopy", true},
    {"vk_winbox_texteditorcmp", false},
    {"vk_winbox_texteditorcmpcase", false},
    {"vk_winbox_texteditorgetcrc", false},
    {"vk_winbox_texteditorgetname", true},
    {"vk_winbox_texteditorsetname", false},
    {"vk_winbox_texteditorinsertline", false},
    {"vk_winbox_texteditordeleteline", false},
    {"vk_winbox_texteditorinsertblock", false},
    {"vk_winbox_texteditordeleteblock", false},
    {"vk_winbox_texteditorinsertbitmap", false},
    {"vk_winbox_texteditordeletebitmap", false},
    {"vk_winbox_texteditorgetnbbitmap", false},
    {"vk_winbox_texteditorgetptrbitmap", true},
    {"vk_winbox_texteditorgetline", false},
    {"vk_winbox_texteditorsetline", false},
    {"vk_winbox_texteditorgetnbline", false},
    {"vk_winbox_texteditordeleteallline", false},
    {"vk_winbox_texteditorconverttobuffer", false},
    {"vk_winbox_texteditorcreatetreeselect", true},
    {"vk_winbox_windowdisplaytexteditor", false},
    {"vk_winbox_texteditorgetstartupcursor", false},
    {"vk_winbox_texteditorsetstartupcursor", false},
    {"vk_winbox_texteditor", false},
    {"vk_winbox_texteditorcreate", false},
    {"vk_winbox_texteditorrelease", false},
    {"vk_winbox_texteditormanage", false},
    {"vk_winbox_texteditordisplay", false}
};

// Registers only the toolkit's import callback on top of the script fixture, so the import run in
// the test reaches this module's bindings without the toolkit being installed.
class ModuleBindingsTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    // Must come before vk_pim_runimport in the test: the import goes through the callbacks
    // inserted under this name, and without this one the captured table would stay empty.
    vk_plugin_callbackinsert("vk_pim_importcb", vk_winbox_importcb, 1);
  }
  void TearDown() override {
    // Undoes SetUp in reverse order: the callback goes first, while what the base fixture set up
    // is still there, and the base is torn down last.
    vk_plugin_callbackfree();
    VkPimTest::TearDown();
  }
};

// Works in three steps: the expected list is checked for its own consistency, the module's table
// is captured through a declaration lister, and the two are matched by name and by wrapper. The
// early checks are ASSERTs because the later ones mean nothing without them; the matching uses
// EXPECT and ADD_FAILURE so that one run reports every mismatch.
TEST_F(ModuleBindingsTest, EveryNameOnceWithItsResultKind) {
  const size_t count = sizeof knames / sizeof knames[0];
  size_t pointers = 0;
  std::set<std::string> distinct;
  for (const boundname &n : knames) {
    // The bool adds 1 or 0, so this counts the entries that expect a pointer or string.
    pointers += n.pointer;
    // Stored as std::string so that equal names compare by their text, not by the address of the
    // literal. The set is used again below to find bindings that are not expected.
    distinct.insert(n.name);
  }
  // The fixed totals make a change to the list deliberate. An added int operation needs 201 here
  // and leaves the pointer total alone; an added pointer operation raises both.
  ASSERT_EQ(count, 200u);
  ASSERT_EQ(distinct.size(), count) << "a name listed twice";
  ASSERT_EQ(pointers, 20u);

  // Static because the lister below is a lambda without captures, which can still name a variable
  // of static storage. A static also keeps its contents between runs of the test in one process,
  // hence the clear that follows.
  static std::vector<vk_tpimbinding> listed;
  listed.clear();
  // Copies the n entries out during the call, so the checks below do not depend on how long the
  // module's table lives. Each call replaces the earlier contents: were the lister called twice,
  // only the last table would remain.
  vk_pim_setdeclarationlister([](const char *, const vk_tpimbinding *table, int n) { listed.assign(table, table + n); });
  vk_pim_runimport(nullptr, "morvelanvk.vk_winbox", 1);
  // Taken off at once, so that a later import cannot reassign the vector while the map below holds
  // pointers into it.
  vk_pim_setdeclarationlister(nullptr);
  // Stops here if the import declared nothing; otherwise the loop below would report each of the
  // 200 names as not bound and hide the single cause.
  ASSERT_FALSE(listed.empty());

  // Keeps a list per name rather than one entry, so a second binding of the same name is seen
  // instead of overwriting the first. The pointers stay valid because the captured vector is not
  // changed from here on.
  std::map<std::string, std::vector<const vk_tpimbinding *>> byname;
  std::map<vk_tpimfunction, std::vector<std::string>> byfunction;
  for (const vk_tpimbinding &b : listed) {
    byname[b.name].push_back(&b);
    byfunction[b.function].push_back(b.name);
  }
  for (const boundname &n : knames) {
    // Uses find and not the index operator, which would insert an empty list for a missing name
    // and leave no first element to read below. An entry found here holds at least one binding.
    const auto found = byname.find(n.name);
    if (found == byname.end()) {
      ADD_FAILURE() << n.name << " is not bound";
      continue;
    }
    EXPECT_EQ(found->second.size(), 1u) << n.name << " is bound more than once";
    // Looks at the first binding only; a name bound twice has already failed on the line above.
    EXPECT_EQ(found->second[0]->calltype, n.pointer ? vk_pim_callvoid : vk_pim_callint) << n.name;
  }
  // The opposite direction: the loop above finds expected names that are missing, this one finds
  // bound names that are not expected.
  for (const auto &entry : byname)
    EXPECT_TRUE(distinct.count(entry.first)) << entry.first << " is bound but no program may call it";
  // Names the first two sharers only, even if three or more names use the wrapper. One name bound
  // twice to the same wrapper also lands here, with the same name printed on both sides.
  for (const auto &entry : byfunction)
    if (entry.second.size() > 1) ADD_FAILURE() << entry.second[0] << " and " << entry.second[1] << " share a wrapper";
  // Compares raw entries, duplicates included: 200 expected names with one of them bound twice
  // give 201 here, although the distinct names still match.
  EXPECT_EQ(listed.size(), count);
}

}  // namespace
