// Script operations of the field module. Key names, values and controls are taken by value
// (literals are accepted); the field is an object argument that must not be null, except for
// free and startheader; texts the operations write are the script's own, changed in place.
#include "file/vk_field.h"
#include "file/vk_filescriptwrap.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// Binds the field operations to script names, so that a script call ends in the same functions
// that C++ code uses. Each row of the table pairs a name with a wrapper: one passes the arguments
// straight on, one first checks that argument 0 is a field, and a few are written by hand because
// they hand results back through the script's own arguments. The import function registers the
// whole table under the module name, and the install function just calls it. Fields reach the
// wrappers as untyped pointers and are cast, so argument 0 must really be a field wherever one is
// expected.
vk_tfield *fieldarg(int n) { return static_cast<vk_tfield *>(P(n)); }

// Argument 0 for operations that cannot work without a field. The result can still be null, so a
// caller has to test it and leave before using it, as getcolor does.
vk_tfield *checkedfield() {
  vk_tfield *f = fieldarg(0);
  VK_PIMSCRIPT_NULL(f, nullptr);
  return f;
}

using vk_filescriptwrap::plain;
// Wraps op so that its field comes through checkedfield. The fail value is what the script
// receives when that check refuses the field; it is set per operation because 0 can be a real
// result. For insertkey 0 is the index of the first key, hence -1 there.
template <auto op, int fail = 0>
constexpr auto on = vk_filescriptwrap::onobject<checkedfield, op, fail>;

// (field, name or index, out alpha, red, green, blue): the four bytes through arguments 2 to 5.
template <typename K, void (*op)(vk_tfield *, K, int *, int *, int *, int *)>
int getcolor() {
  vk_tfield *f = checkedfield();
  // Leaves before any out call, so with a null field the script's four colour arguments keep what
  // they held.
  if (f == nullptr) return 0;
  // Zeroed so that a component op leaves unwritten reaches the script as 0 and not as stack
  // contents.
  int c[4] = {0, 0, 0, 0};
  // The choice has to be made at compile time: op takes either an index or a name, and the call
  // for the other kind would not compile against its signature.
  if constexpr (std::is_same<K, int>::value)
    op(f, I(1), &c[0], &c[1], &c[2], &c[3]);
  else
    op(f, S(1), &c[0], &c[1], &c[2], &c[3]);
  // Component k goes to argument 2 + k: alpha to 2, red to 3, green to 4 and blue to 5.
  for (int k = 0; k < 4; k++) out(2 + k, c[k]);
  return 0;
}

// The declarations: (field, name, param, default value, default control[, value out]). The field
// may be null: the defaults are then the result.
int forcegetvalue(void (*op)(vk_tfield *, const char *, int, const char *, const char *, char *)) {
  // The script's own text, which op writes in place; this is the real result, as the call itself
  // returns 0.
  char *value = C(5);
  // Checked before op runs, because a declaration also adds or moves a key: without an output text
  // nothing is declared.
  VK_PIMSCRIPT_NULL(value, 0);
  // Uses fieldarg, not checkedfield, since declare answers a null field from the default. With
  // default value "3,7", param 1 then gives "7" and param -1 gives "3,7".
  op(fieldarg(0), S(1), I(2), S(3), S(4), value);
  return 0;
}

// A row needs plain when argument 0 is not a field, as for load (a file name) and loadchunck (a
// file number), or when op has its own answer to null: savechunck writes an empty FIEL chunk, and
// startheader still resets the declaration sequence. Rows using on refuse null first. The two
// forcegetvalue rows are lambdas without captures, because the operation is an ordinary argument
// there and each row must fix its own.
const vk_tpimbinding fieldtable[] = {
    vk_pim_bindint("vk_field_ginstall", vk_field_ginstall),
    vk_pim_bindvoid("vk_field_new", plain<vk_field_new>),
    vk_pim_bindint("vk_field_free", plain<vk_field_free>),
    vk_pim_bindint("vk_field_addref", on<vk_field_addref>),
    vk_pim_bindint("vk_field_getref", on<vk_field_getref>),
    vk_pim_bindvoid("vk_field_getparentclass", on<vk_field_getparentclass>),
    vk_pim_bindint("vk_field_setparentclass", on<vk_field_setparentclass>),
    vk_pim_bindvoid("vk_field_getname", on<vk_field_getname>),
    vk_pim_bindint("vk_field_setname", on<vk_field_setname>),
    vk_pim_bindvoid("vk_field_copy", on<vk_field_copy>),
    vk_pim_bindint("vk_field_deleteall", on<vk_field_deleteall>),
    vk_pim_bindvoid("vk_field_load", plain<vk_field_load>),
    vk_pim_bindint("vk_field_save", on<vk_field_save>),
    vk_pim_bindvoid("vk_field_loadchunck", plain<vk_field_loadchunck>),
    vk_pim_bindint("vk_field_savechunck", plain<vk_field_savechunck>),

    vk_pim_bindint("vk_field_getnbkey", plain<vk_field_getnbkey>),
    vk_pim_bindint("vk_field_getkeyindex", on<vk_field_getkeyindex>),
    vk_pim_bindint("vk_field_insertkey", on<vk_field_insertkey, -1>),
    vk_pim_bindint("vk_field_insertindexedkey", on<vk_field_insertindexedkey>),
    vk_pim_bindint("vk_field_deletekey", on<vk_field_deletekey>),
    vk_pim_bindint("vk_field_renamekey", on<vk_field_renamekey>),
    vk_pim_bindvoid("vk_field_getindexedkeyname", on<vk_field_getindexedkeyname>),
    vk_pim_bindvoid("vk_field_getindexedkeyvalue", on<vk_field_getindexedkeyvalue>),
    vk_pim_bindvoid("vk_field_getindexedkeycontrol", on<vk_field_getindexedkeycontrol>),
    vk_pim_bindint("vk_field_setindexedkeyname", on<vk_field_setindexedkeyname>),
    vk_pim_bindint("vk_field_setindexedkeyvalue", on<vk_field_setindexedkeyvalue>),
    vk_pim_bindint("vk_field_setindexedkeycontrol", on<vk_field_setindexedkeycontrol>),
    vk_pim_bindint("vk_field_setindexedkeyint", on<vk_field_setindexedkeyint>),
    vk_pim_bindint("vk_field_setindexedkeyfloat", on<vk_field_setindexedkeyfloat>),
    vk_pim_bindint("vk_field_getindexedkeyint", on<vk_field_getindexedkeyint>),
    vk_pim_bindfloat("vk_field_getindexedkeyfloat", on<vk_field_getindexedkeyfloat>),
    vk_pim_bindint("vk_field_getindexedkeyid", on<vk_field_getindexedkeyid>),
    vk_pim_bindint("vk_field_setindexedkeyid", on<vk_field_setindexedkeyid>),
    vk_pim_bindint("vk_field_getindexedkeycolor", getcolor<int, vk_field_getindexedkeycolor>),
    vk_pim_bindint("vk_field_setindexedkeycolor", on<vk_field_setindexedkeycolor>),
    vk_pim_bindvoid("vk_field_getindexedkeyfield", on<vk_field_getindexedkeyfield>),
    vk_pim_bindint("vk_field_setindexedkeyfield", on<vk_field_setindexedkeyfield>),
    vk_pim_bindint("vk_field_moveindexedkeyup", on<vk_field_moveindexedkeyup>),
    vk_pim_bindint("vk_field_moveindexedkeydown", on<vk_field_moveindexedkeydown>),
    vk_pim_bindint("vk_field_moveindexedkeytopos", on<vk_field_moveindexedkeytopos>),
    vk_pim_bindint("vk_field_controlkey", on<vk_field_controlkey>),
    vk_pim_bindint("vk_field_controlallkey", on<vk_field_controlallkey>),

    vk_pim_bindvoid("vk_field_getnamedkeyvalue", on<vk_field_getnamedkeyvalue>),
    vk_pim_bindvoid("vk_field_getnamedkeycontrol", on<vk_field_getnamedkeycontrol>),
    vk_pim_bindint("vk_field_getnamedkeyint", on<vk_field_getnamedkeyint>),
    vk_pim_bindfloat("vk_field_getnamedkeyfloat", on<vk_field_getnamedkeyfloat>),
    vk_pim_bindint("vk_field_getnamedkeyid", on<vk_field_getnamedkeyid>),
    vk_pim_bindint("vk_field_getnamedkeycolor", getcolor<const char *, vk_field_getnamedkeycolor>),
    vk_pim_bindvoid("vk_field_getnamedkeyfield", on<vk_field_getnamedkeyfield>),
    vk_pim_bindint("vk_field_setnamedkeyname", on<vk_field_setnamedkeyname>),
    vk_pim_bindint("vk_field_setnamedkeyvalue", on<vk_field_setnamedkeyvalue>),
    vk_pim_bindint("vk_field_setnamedkeyint", on<vk_field_setnamedkeyint>),
    vk_pim_bindint("vk_field_setnamedkeyfloat", on<vk_field_setnamedkeyfloat>),
    vk_pim_bindint("vk_field_setnamedkeycontrol", on<vk_field_setnamedkeycontrol>),
    vk_pim_bindint("vk_field_setnamedkeyid", on<vk_field_setnamedkeyid>),
    vk_pim_bindint("vk_field_setnamedkeycolor", on<vk_field_setnamedkeycolor>),
    vk_pim_bindint("vk_field_setnamedkeyfield", on<vk_field_setnamedkeyfield>),
    vk_pim_bindint("vk_field_movenamedkeyup", on<vk_field_movenamedkeyup>),
    vk_pim_bindint("vk_field_movenamedkeydown", on<vk_field_movenamedkeydown>),
    vk_pim_bindint("vk_field_movenamedkeytopos", on<vk_field_movenamedkeytopos>),

    vk_pim_bindvoid("vk_field_gettexteditor", plain<vk_field_gettexteditor>),
    vk_pim_bindint("vk_field_settexteditor", plain<vk_field_settexteditor>),
    vk_pim_bindvoid("vk_field_getgrapheditor", plain<vk_field_getgrapheditor>),
    vk_pim_bindint("vk_field_setgrapheditor", plain<vk_field_setgrapheditor>),
    vk_pim_bindint("vk_field_exporttotexteditor", plain<vk_field_exporttotexteditor>),
    vk_pim_bindint("vk_field_importfromtexteditor", plain<vk_field_importfromtexteditor>),

    vk_pim_bindint("vk_field_forcegetkeyvalue", [] { return forcegetvalue(vk_field_forcegetkeyvalue); }),
    vk_pim_bindint("vk_field_forcegetnamedkeyvalue", [] { return forcegetvalue(vk_field_forcegetnamedkeyvalue); }),
    vk_pim_bindint("vk_field_forcegetnamedkeyint", plain<vk_field_forcegetnamedkeyint>),
    vk_pim_bindfloat("vk_field_forcegetnamedkeyfloat", plain<vk_field_forcegetnamedkeyfloat>),
    vk_pim_bindint("vk_field_startheader", plain<vk_field_startheader>),
    vk_pim_bindint("vk_field_insertheader", on<vk_field_insertheader>),

    vk_pim_bindint("vk_field_window", plain<vk_field_window>),
    vk_pim_bindint("vk_field_windowcalculatesizey", plain<vk_field_windowcalculatesizey>),
    vk_pim_bindvoid("vk_field_windowcreate", plain<vk_field_windowcreate>),
    vk_pim_bindint("vk_field_windowmanage", plain<vk_field_windowmanage>),
    vk_pim_bindint("vk_field_windowcheckvalidity", plain<vk_field_windowcheckvalidity>),
};

}  // namespace

int vk_field_importcb() {
  // The row count is computed from the array, so a new operation needs only its row in the table.
  return vk_pim_importmodule("vk_field", fieldtable, sizeof fieldtable / sizeof fieldtable[0]);
}
// Also listed in the table above, so a script can call it by name to import the module's
// operations.
int vk_field_ginstall() { return vk_field_importcb(); }
