// Fields: named, ordered lists of keys (name, value, control text, id, colour, sub-field), their
// control strings and typed reads, the declaration sequence of option fields, the text form and
// the FIEL chunk format.
#pragma once

#include "core/vk_types.h"

struct vk_tfield;

struct vk_tfieldkey {
  char name[64];
  char value[128];
  char control[64];
  int32_t id;
  uint32_t color;
  vk_ref<vk_tfield> field;
};
static_assert(sizeof(vk_tfieldkey) == 64 + 128 + 64 + 12, "a key is 268 bytes");

// Documents of the window toolkit; the engine holds them as opaque handles.
struct vk_twbtexteditor;
struct vk_tgrapheditor;
struct vk_twbwindow;
struct vk_txarray;

struct vk_tfield {
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int32_t ref;
  vk_tstring name;
  int32_t nbkey;
  vk_ref<vk_tfieldkey> keys;
  vk_ref<vk_twbtexteditor> texteditor;
  vk_ref<vk_tgrapheditor> grapheditor;
};
static_assert(sizeof(vk_tfield) == 12 + 512 + 16, "the field record is 540 bytes");

// Limits of what a stored field may announce: keys of one field, and nesting of sub-fields.
enum { vk_field_maxkey = 65536, vk_field_maxdepth = 32 };

// Object.
vk_tfield *vk_field_new();
void vk_field_free(vk_tfield *field);
void vk_field_addref(vk_tfield *field);
int vk_field_getref(vk_tfield *field);
void *vk_field_getparentclass(vk_tfield *field);
void vk_field_setparentclass(vk_tfield *field, void *parentclass, vk_tdeleteparentclass deleteparentclass);
char *vk_field_getname(vk_tfield *field);
void vk_field_setname(vk_tfield *field, const char *name);
vk_tfield *vk_field_copy(vk_tfield *field);
void vk_field_deleteall(vk_tfield *field);

// Keys by index.
int vk_field_getnbkey(vk_tfield *field);
int vk_field_getkeyindex(vk_tfield *field, const char *keyname);
int vk_field_insertkey(vk_tfield *field, const char *keyname, const char *keyvalue, const char *keycontrol);
void vk_field_insertindexedkey(vk_tfield *field, int index, const char *keyname, const char *keyvalue,
                               const char *keycontrol);
void vk_field_deletekey(vk_tfield *field, int index);
void vk_field_renamekey(vk_tfield *field, int index, const char *keyname, const char *keyvalue,
                        const char *keycontrol);
char *vk_field_getindexedkeyname(vk_tfield *field, int index);
char *vk_field_getindexedkeyvalue(vk_tfield *field, int index);
char *vk_field_getindexedkeycontrol(vk_tfield *field, int index);
void vk_field_setindexedkeyname(vk_tfield *field, int index, const char *name);
void vk_field_setindexedkeyvalue(vk_tfield *field, int index, const char *value);
void vk_field_setindexedkeycontrol(vk_tfield *field, int index, const char *control);
void vk_field_setindexedkeyint(vk_tfield *field, int index, int value);
void vk_field_setindexedkeyfloat(vk_tfield *field, int index, float value);
int vk_field_getindexedkeyint(vk_tfield *field, int index, int param);
float vk_field_getindexedkeyfloat(vk_tfield *field, int index, int param);
int vk_field_getindexedkeyid(vk_tfield *field, int index);
void vk_field_setindexedkeyid(vk_tfield *field, int index, int id);
void vk_field_getindexedkeycolor(vk_tfield *field, int index, int *alpha, int *red, int *green, int *blue);
void vk_field_setindexedkeycolor(vk_tfield *field, int index, int alpha, int red, int green, int blue);
vk_tfield *vk_field_getindexedkeyfield(vk_tfield *field, int index);
void vk_field_setindexedkeyfield(vk_tfield *field, int index, vk_tfield *node);
void vk_field_moveindexedkeyup(vk_tfield *field, int index);
void vk_field_moveindexedkeydown(vk_tfield *field, int index);
void vk_field_moveindexedkeytopos(vk_tfield *field, int index, int targetindex);
void vk_field_controlkey(vk_tfield *field, int index);
void vk_field_controlallkey(vk_tfield *field);

// Keys by name: the first key of that name, ASCII case ignored; the indexed twin's rules.
char *vk_field_getnamedkeyvalue(vk_tfield *field, const char *keyname);
char *vk_field_getnamedkeycontrol(vk_tfield *field, const char *keyname);
int vk_field_getnamedkeyint(vk_tfield *field, const char *keyname, int param);
float vk_field_getnamedkeyfloat(vk_tfield *field, const char *keyname, int param);
int vk_field_getnamedkeyid(vk_tfield *field, const char *keyname);
void vk_field_getnamedkeycolor(vk_tfield *field, const char *keyname, int *alpha, int *red, int *green, int *blue);
vk_tfield *vk_field_getnamedkeyfield(vk_tfield *field, const char *keyname);
void vk_field_setnamedkeyname(vk_tfield *field, const char *keyname, const char *name);
void vk_field_setnamedkeyvalue(vk_tfield *field, const char *keyname, const char *value);
void vk_field_setnamedkeyint(vk_tfield *field, const char *keyname, int value);
void vk_field_setnamedkeyfloat(vk_tfield *field, const char *keyname, float value);
void vk_field_setnamedkeycontrol(vk_tfield *field, const char *keyname, const char *control);
void vk_field_setnamedkeyid(vk_tfield *field, const char *keyname, int id);
void vk_field_setnamedkeycolor(vk_tfield *field, const char *keyname, int alpha, int red, int green, int blue);
void vk_field_setnamedkeyfield(vk_tfield *field, const char *keyname, vk_tfield *node);
void vk_field_movenamedkeyup(vk_tfield *field, const char *keyname);
void vk_field_movenamedkeydown(vk_tfield *field, const char *keyname);
void vk_field_movenamedkeytopos(vk_tfield *field, const char *keyname, int targetindex);

// Attached documents (opaque here; stored as given).
vk_twbtexteditor *vk_field_gettexteditor(vk_tfield *field);
void vk_field_settexteditor(vk_tfield *field, vk_twbtexteditor *texteditor);
vk_tgrapheditor *vk_field_getgrapheditor(vk_tfield *field);
// Graph documents belong to the toolkit, above this module: it registers how a field reads, writes,
// copies and releases the one it carries (none registered: a GRPH chunk is skipped, the handle dropped).
struct vk_tfieldgraphops {
  vk_tgrapheditor *(*loadchunck)(int filenum, int filelen, int offset);
  int (*savechunck)(vk_tgrapheditor *graph, int filenum);
  vk_tgrapheditor *(*copy)(vk_tgrapheditor *graph);
  int (*free)(vk_tgrapheditor *graph);
};
void vk_field_setgraphops(const vk_tfieldgraphops *ops);
// The nesting reached by the field and graph readers together: a reader of a document inside a
// field starts its fields from it, so one limit (vk_field_maxdepth) bounds both.
int vk_field_getloaddepth();
void vk_field_setgrapheditor(vk_tfield *field, vk_tgrapheditor *grapheditor);

// Declarations: each call declares one key in call order, with its default and control, and
// returns its value brought into range. startheader begins a sequence on field.
void vk_field_forcegetkeyvalue(vk_tfield *field, const char *keyname, int param, const char *defaultvalue,
                               const char *defaultcontrol, char *value);
void vk_field_forcegetnamedkeyvalue(vk_tfield *field, const char *keyname, int param, const char *defaultvalue,
                                    const char *defaultcontrol, char *value);
int vk_field_forcegetnamedkeyint(vk_tfield *field, const char *keyname, int param, const char *defaultvalue,
                                 const char *defaultcontrol);
float vk_field_forcegetnamedkeyfloat(vk_tfield *field, const char *keyname, int param, const char *defaultvalue,
                                     const char *defaultcontrol);
void vk_field_startheader(vk_tfield *field);
void vk_field_insertheader(vk_tfield *field);

// Text form: a header line '[field]("name")', one line 'field("name","value","control",id,a,r,g,b)'
// per key and '[endfield]'. exportline writes line index of that form (-1 past the last line);
// importline takes one line into field with state (0 before '[field]', 1 inside, 2 done) and
// returns the new state.
int vk_field_exportline(vk_tfield *field, int index, char *line);
int vk_field_importline(vk_tfield *field, const char *line, int state);
// The same through a text editor document.
void vk_field_exporttotexteditor(vk_tfield *field, vk_twbtexteditor *doc);
int vk_field_importfromtexteditor(vk_tfield *field, vk_twbtexteditor *doc, int line);

// FIEL chunks and field files.
vk_tfield *vk_field_load(const char *filename);
void vk_field_save(vk_tfield *field, const char *filename);
vk_tfield *vk_field_loadchunck(int filenum, int filelen, int offset);
int vk_field_savechunck(vk_tfield *field, int filenum);

// Editing window: none in this engine; these return 0 (null).
int vk_field_window(vk_tfield *field, const char *title);
int vk_field_windowcalculatesizey(vk_tfield *field);
vk_txarray *vk_field_windowcreate(vk_tfield *field, vk_twbwindow *window, int dy);
int vk_field_windowmanage(vk_tfield *field, vk_twbwindow *window, vk_txarray *list);
int vk_field_windowcheckvalidity(vk_tfield *field, vk_txarray *list);

// Scripts: the module's import callback (registered under "vk_pim_importcb") and its twin.
int vk_field_importcb();
int vk_field_ginstall();
