// Script operations of the field module. Key names, values and controls are taken by value
// (literals are accepted); the field is an object argument that must not be null, except for
// free and startheader; texts the operations write are the script's own, changed in place.
#include "file/vk_field.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

vk_tfield *fieldarg(int n) { return static_cast<vk_tfield *>(P(n)); }

// (field) -> nothing
template <void (*op)(vk_tfield *)>
int onfield() {
  vk_tfield *f = fieldarg(0);
  VK_PIMSCRIPT_NULL(f, 0);
  op(f);
  return 0;
}

// (field, int) -> nothing or int
template <void (*op)(vk_tfield *, int)>
int byindex() {
  vk_tfield *f = fieldarg(0);
  VK_PIMSCRIPT_NULL(f, 0);
  op(f, I(1));
  return 0;
}
template <int (*op)(vk_tfield *, int)>
int byindexint() {
  vk_tfield *f = fieldarg(0);
  VK_PIMSCRIPT_NULL(f, 0);
  return op(f, I(1));
}

// (field, int, int) -> nothing or int
template <void (*op)(vk_tfield *, int, int)>
int byindex2() {
  vk_tfield *f = fieldarg(0);
  VK_PIMSCRIPT_NULL(f, 0);
  op(f, I(1), I(2));
  return 0;
}
template <int (*op)(vk_tfield *, int, int)>
int byindex2int() {
  vk_tfield *f = fieldarg(0);
  VK_PIMSCRIPT_NULL(f, 0);
  return op(f, I(1), I(2));
}

// (field, int, text) -> nothing
template <void (*op)(vk_tfield *, int, const char *)>
int byindextext() {
  vk_tfield *f = fieldarg(0);
  VK_PIMSCRIPT_NULL(f, 0);
  op(f, I(1), S(2));
  return 0;
}

// (field, int) -> text or sub-field
template <typename R, R *(*op)(vk_tfield *, int)>
void *byindexpointer() {
  vk_tfield *f = fieldarg(0);
  VK_PIMSCRIPT_NULL(f, nullptr);
  return op(f, I(1));
}

// (field, name) -> nothing, int, text or sub-field
template <void (*op)(vk_tfield *, const char *)>
int byname() {
  vk_tfield *f = fieldarg(0);
  VK_PIMSCRIPT_NULL(f, 0);
  op(f, S(1));
  return 0;
}
template <int (*op)(vk_tfield *, const char *)>
int bynameint() {
  vk_tfield *f = fieldarg(0);
  VK_PIMSCRIPT_NULL(f, 0);
  return op(f, S(1));
}
template <typename R, R *(*op)(vk_tfield *, const char *)>
void *bynamepointer() {
  vk_tfield *f = fieldarg(0);
  VK_PIMSCRIPT_NULL(f, nullptr);
  return op(f, S(1));
}

// (field, name, int) -> nothing or int
template <void (*op)(vk_tfield *, const char *, int)>
int bynameandint() {
  vk_tfield *f = fieldarg(0);
  VK_PIMSCRIPT_NULL(f, 0);
  op(f, S(1), I(2));
  return 0;
}
template <int (*op)(vk_tfield *, const char *, int)>
int bynameandintint() {
  vk_tfield *f = fieldarg(0);
  VK_PIMSCRIPT_NULL(f, 0);
  return op(f, S(1), I(2));
}

// (field, name, text) -> nothing
template <void (*op)(vk_tfield *, const char *, const char *)>
int bynameandtext() {
  vk_tfield *f = fieldarg(0);
  VK_PIMSCRIPT_NULL(f, 0);
  op(f, S(1), S(2));
  return 0;
}

// (field, name or index, out alpha, red, green, blue): the four bytes through arguments 2 to 5.
template <typename K, void (*op)(vk_tfield *, K, int *, int *, int *, int *)>
int getcolor() {
  vk_tfield *f = fieldarg(0);
  VK_PIMSCRIPT_NULL(f, 0);
  int c[4] = {0, 0, 0, 0};
  if constexpr (std::is_same<K, int>::value)
    op(f, I(1), &c[0], &c[1], &c[2], &c[3]);
  else
    op(f, S(1), &c[0], &c[1], &c[2], &c[3]);
  for (int k = 0; k < 4; k++) out(2 + k, c[k]);
  return 0;
}

// The declarations: (field, name, param, default value, default control[, value out]). The field
// may be null: the defaults are then the result.
int forcegetvalue(void (*op)(vk_tfield *, const char *, int, const char *, const char *, char *)) {
  char *value = C(5);
  VK_PIMSCRIPT_NULL(value, 0);
  op(fieldarg(0), S(1), I(2), S(3), S(4), value);
  return 0;
}

const vk_tpimbinding fieldtable[] = {
    vk_pim_bindint("vk_field_ginstall", vk_field_ginstall),
    vk_pim_bindvoid("vk_field_new", [] { return static_cast<void *>(vk_field_new()); }),
    vk_pim_bindint("vk_field_free",
                   [] {
                     vk_field_free(fieldarg(0));
                     return 0;
                   }),
    vk_pim_bindint("vk_field_addref", onfield<vk_field_addref>),
    vk_pim_bindint("vk_field_getref",
                   [] {
                     vk_tfield *f = fieldarg(0);
                     VK_PIMSCRIPT_NULL(f, 0);
                     return vk_field_getref(f);
                   }),
    vk_pim_bindvoid("vk_field_getparentclass",
                    [] {
                      vk_tfield *f = fieldarg(0);
                      VK_PIMSCRIPT_NULL(f, static_cast<void *>(nullptr));
                      return vk_field_getparentclass(f);
                    }),
    vk_pim_bindint("vk_field_setparentclass",
                   [] {
                     vk_tfield *f = fieldarg(0);
                     VK_PIMSCRIPT_NULL(f, 0);
                     vk_field_setparentclass(f, P(1), reinterpret_cast<vk_tdeleteparentclass>(P(2)));
                     return 0;
                   }),
    vk_pim_bindvoid("vk_field_getname",
                    [] {
                      vk_tfield *f = fieldarg(0);
                      VK_PIMSCRIPT_NULL(f, static_cast<void *>(nullptr));
                      return static_cast<void *>(vk_field_getname(f));
                    }),
    vk_pim_bindint("vk_field_setname", byname<vk_field_setname>),
    vk_pim_bindvoid("vk_field_copy",
                    [] {
                      vk_tfield *f = fieldarg(0);
                      VK_PIMSCRIPT_NULL(f, static_cast<void *>(nullptr));
                      return static_cast<void *>(vk_field_copy(f));
                    }),
    vk_pim_bindint("vk_field_deleteall", onfield<vk_field_deleteall>),
    vk_pim_bindvoid("vk_field_load", [] { return static_cast<void *>(vk_field_load(S(0))); }),
    vk_pim_bindint("vk_field_save", byname<vk_field_save>),
    vk_pim_bindvoid("vk_field_loadchunck",
                    [] { return static_cast<void *>(vk_field_loadchunck(I(0), I(1), I(2))); }),
    vk_pim_bindint("vk_field_savechunck", [] { return vk_field_savechunck(fieldarg(0), I(1)); }),

    vk_pim_bindint("vk_field_getnbkey", [] { return vk_field_getnbkey(fieldarg(0)); }),
    vk_pim_bindint("vk_field_getkeyindex", bynameint<vk_field_getkeyindex>),
    vk_pim_bindint("vk_field_insertkey",
                   [] {
                     vk_tfield *f = fieldarg(0);
                     VK_PIMSCRIPT_NULL(f, -1);
                     return vk_field_insertkey(f, S(1), S(2), S(3));
                   }),
    vk_pim_bindint("vk_field_insertindexedkey",
                   [] {
                     vk_tfield *f = fieldarg(0);
                     VK_PIMSCRIPT_NULL(f, 0);
                     vk_field_insertindexedkey(f, I(1), S(2), S(3), S(4));
                     return 0;
                   }),
    vk_pim_bindint("vk_field_deletekey", byindex<vk_field_deletekey>),
    vk_pim_bindint("vk_field_renamekey",
                   [] {
                     vk_tfield *f = fieldarg(0);
                     VK_PIMSCRIPT_NULL(f, 0);
                     vk_field_renamekey(f, I(1), S(2), S(3), S(4));
                     return 0;
                   }),
    vk_pim_bindvoid("vk_field_getindexedkeyname", byindexpointer<char, vk_field_getindexedkeyname>),
    vk_pim_bindvoid("vk_field_getindexedkeyvalue", byindexpointer<char, vk_field_getindexedkeyvalue>),
    vk_pim_bindvoid("vk_field_getindexedkeycontrol", byindexpointer<char, vk_field_getindexedkeycontrol>),
    vk_pim_bindint("vk_field_setindexedkeyname", byindextext<vk_field_setindexedkeyname>),
    vk_pim_bindint("vk_field_setindexedkeyvalue", byindextext<vk_field_setindexedkeyvalue>),
    vk_pim_bindint("vk_field_setindexedkeycontrol", byindextext<vk_field_setindexedkeycontrol>),
    vk_pim_bindint("vk_field_setindexedkeyint", byindex2<vk_field_setindexedkeyint>),
    vk_pim_bindint("vk_field_setindexedkeyfloat",
                   [] {
                     vk_tfield *f = fieldarg(0);
                     VK_PIMSCRIPT_NULL(f, 0);
                     vk_field_setindexedkeyfloat(f, I(1), F(2));
                     return 0;
                   }),
    vk_pim_bindint("vk_field_getindexedkeyint", byindex2int<vk_field_getindexedkeyint>),
    vk_pim_bindfloat("vk_field_getindexedkeyfloat",
                     [] {
                       vk_tfield *f = fieldarg(0);
                       VK_PIMSCRIPT_NULL(f, 0.0f);
                       return vk_field_getindexedkeyfloat(f, I(1), I(2));
                     }),
    vk_pim_bindint("vk_field_getindexedkeyid", byindexint<vk_field_getindexedkeyid>),
    vk_pim_bindint("vk_field_setindexedkeyid", byindex2<vk_field_setindexedkeyid>),
    vk_pim_bindint("vk_field_getindexedkeycolor", getcolor<int, vk_field_getindexedkeycolor>),
    vk_pim_bindint("vk_field_setindexedkeycolor",
                   [] {
                     vk_tfield *f = fieldarg(0);
                     VK_PIMSCRIPT_NULL(f, 0);
                     vk_field_setindexedkeycolor(f, I(1), I(2), I(3), I(4), I(5));
                     return 0;
                   }),
    vk_pim_bindvoid("vk_field_getindexedkeyfield", byindexpointer<vk_tfield, vk_field_getindexedkeyfield>),
    vk_pim_bindint("vk_field_setindexedkeyfield",
                   [] {
                     vk_tfield *f = fieldarg(0);
                     VK_PIMSCRIPT_NULL(f, 0);
                     vk_field_setindexedkeyfield(f, I(1), fieldarg(2));
                     return 0;
                   }),
    vk_pim_bindint("vk_field_moveindexedkeyup", byindex<vk_field_moveindexedkeyup>),
    vk_pim_bindint("vk_field_moveindexedkeydown", byindex<vk_field_moveindexedkeydown>),
    vk_pim_bindint("vk_field_moveindexedkeytopos", byindex2<vk_field_moveindexedkeytopos>),
    vk_pim_bindint("vk_field_controlkey", byindex<vk_field_controlkey>),
    vk_pim_bindint("vk_field_controlallkey", onfield<vk_field_controlallkey>),

    vk_pim_bindvoid("vk_field_getnamedkeyvalue", bynamepointer<char, vk_field_getnamedkeyvalue>),
    vk_pim_bindvoid("vk_field_getnamedkeycontrol", bynamepointer<char, vk_field_getnamedkeycontrol>),
    vk_pim_bindint("vk_field_getnamedkeyint", bynameandintint<vk_field_getnamedkeyint>),
    vk_pim_bindfloat("vk_field_getnamedkeyfloat",
                     [] {
                       vk_tfield *f = fieldarg(0);
                       VK_PIMSCRIPT_NULL(f, 0.0f);
                       return vk_field_getnamedkeyfloat(f, S(1), I(2));
                     }),
    vk_pim_bindint("vk_field_getnamedkeyid", bynameint<vk_field_getnamedkeyid>),
    vk_pim_bindint("vk_field_getnamedkeycolor", getcolor<const char *, vk_field_getnamedkeycolor>),
    vk_pim_bindvoid("vk_field_getnamedkeyfield", bynamepointer<vk_tfield, vk_field_getnamedkeyfield>),
    vk_pim_bindint("vk_field_setnamedkeyname", bynameandtext<vk_field_setnamedkeyname>),
    vk_pim_bindint("vk_field_setnamedkeyvalue", bynameandtext<vk_field_setnamedkeyvalue>),
    vk_pim_bindint("vk_field_setnamedkeyint", bynameandint<vk_field_setnamedkeyint>),
    vk_pim_bindint("vk_field_setnamedkeyfloat",
                   [] {
                     vk_tfield *f = fieldarg(0);
                     VK_PIMSCRIPT_NULL(f, 0);
                     vk_field_setnamedkeyfloat(f, S(1), F(2));
                     return 0;
                   }),
    vk_pim_bindint("vk_field_setnamedkeycontrol", bynameandtext<vk_field_setnamedkeycontrol>),
    vk_pim_bindint("vk_field_setnamedkeyid", bynameandint<vk_field_setnamedkeyid>),
    vk_pim_bindint("vk_field_setnamedkeycolor",
                   [] {
                     vk_tfield *f = fieldarg(0);
                     VK_PIMSCRIPT_NULL(f, 0);
                     vk_field_setnamedkeycolor(f, S(1), I(2), I(3), I(4), I(5));
                     return 0;
                   }),
    vk_pim_bindint("vk_field_setnamedkeyfield",
                   [] {
                     vk_tfield *f = fieldarg(0);
                     VK_PIMSCRIPT_NULL(f, 0);
                     vk_field_setnamedkeyfield(f, S(1), fieldarg(2));
                     return 0;
                   }),
    vk_pim_bindint("vk_field_movenamedkeyup", byname<vk_field_movenamedkeyup>),
    vk_pim_bindint("vk_field_movenamedkeydown", byname<vk_field_movenamedkeydown>),
    vk_pim_bindint("vk_field_movenamedkeytopos", bynameandint<vk_field_movenamedkeytopos>),

    vk_pim_bindvoid("vk_field_gettexteditor",
                    [] { return static_cast<void *>(vk_field_gettexteditor(fieldarg(0))); }),
    vk_pim_bindint("vk_field_settexteditor",
                   [] {
                     vk_field_settexteditor(fieldarg(0), static_cast<vk_twbtexteditor *>(P(1)));
                     return 0;
                   }),
    vk_pim_bindvoid("vk_field_getgrapheditor",
                    [] { return static_cast<void *>(vk_field_getgrapheditor(fieldarg(0))); }),
    vk_pim_bindint("vk_field_setgrapheditor",
                   [] {
                     vk_field_setgrapheditor(fieldarg(0), static_cast<vk_tgrapheditor *>(P(1)));
                     return 0;
                   }),
    vk_pim_bindint("vk_field_exporttotexteditor",
                   [] {
                     vk_field_exporttotexteditor(fieldarg(0), static_cast<vk_twbtexteditor *>(P(1)));
                     return 0;
                   }),
    vk_pim_bindint("vk_field_importfromtexteditor",
                   [] {
                     return vk_field_importfromtexteditor(fieldarg(0), static_cast<vk_twbtexteditor *>(P(1)), I(2));
                   }),

    vk_pim_bindint("vk_field_forcegetkeyvalue", [] { return forcegetvalue(vk_field_forcegetkeyvalue); }),
    vk_pim_bindint("vk_field_forcegetnamedkeyvalue", [] { return forcegetvalue(vk_field_forcegetnamedkeyvalue); }),
    vk_pim_bindint("vk_field_forcegetnamedkeyint",
                   [] { return vk_field_forcegetnamedkeyint(fieldarg(0), S(1), I(2), S(3), S(4)); }),
    vk_pim_bindfloat("vk_field_forcegetnamedkeyfloat",
                     [] { return vk_field_forcegetnamedkeyfloat(fieldarg(0), S(1), I(2), S(3), S(4)); }),
    vk_pim_bindint("vk_field_startheader",
                   [] {
                     vk_field_startheader(fieldarg(0));
                     return 0;
                   }),
    vk_pim_bindint("vk_field_insertheader", onfield<vk_field_insertheader>),

    vk_pim_bindint("vk_field_window", [] { return vk_field_window(fieldarg(0), S(1)); }),
    vk_pim_bindint("vk_field_windowcalculatesizey", [] { return vk_field_windowcalculatesizey(fieldarg(0)); }),
    vk_pim_bindvoid("vk_field_windowcreate",
                    [] {
                      return static_cast<void *>(
                          vk_field_windowcreate(fieldarg(0), static_cast<vk_twbwindow *>(P(1)), I(2)));
                    }),
    vk_pim_bindint("vk_field_windowmanage",
                   [] {
                     return vk_field_windowmanage(fieldarg(0), static_cast<vk_twbwindow *>(P(1)),
                                                  static_cast<vk_txarray *>(P(2)));
                   }),
    vk_pim_bindint("vk_field_windowcheckvalidity",
                   [] { return vk_field_windowcheckvalidity(fieldarg(0), static_cast<vk_txarray *>(P(1))); }),
};

}  // namespace

int vk_field_importcb() { return vk_pim_importmodule("vk_field", fieldtable, sizeof fieldtable / sizeof fieldtable[0]); }
int vk_field_ginstall() { return vk_field_importcb(); }
