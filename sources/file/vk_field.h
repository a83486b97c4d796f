// Fields: named, ordered lists of keys (name, value, control text, id, colour, sub-field).
#pragma once

#include "core/vk_types.h"

struct vk_tfield;

struct vk_tfieldkey {
  char name[64];
  char value[128];
  char control[64];
  int32_t id;
  uint32_t color;
  vk_tfield *field;
};
static_assert(sizeof(vk_tfieldkey) == 64 + 128 + 64 + 12, "a key is 268 bytes");

struct vk_twbtexteditor;
struct vk_tgrapheditor;

struct vk_tfield {
  void *parentclass;
  vk_tdeleteparentclass deleteparentclass;
  int32_t ref;
  vk_tstring name;
  int32_t nbkey;
  vk_tfieldkey *keys;
  vk_twbtexteditor *texteditor;
  vk_tgrapheditor *grapheditor;
};
static_assert(sizeof(vk_tfield) == 12 + 512 + 16, "the field record is 540 bytes");

vk_tfield *vk_field_new();
void vk_field_free(vk_tfield *field);

int vk_field_getnbkey(vk_tfield *field);
int vk_field_getkeyindex(vk_tfield *field, const char *keyname);
int vk_field_insertkey(vk_tfield *field, const char *keyname, const char *keyvalue, const char *keycontrol);
char *vk_field_getindexedkeyname(vk_tfield *field, int index);
char *vk_field_getindexedkeyvalue(vk_tfield *field, int index);
char *vk_field_getindexedkeycontrol(vk_tfield *field, int index);
char *vk_field_getnamedkeyvalue(vk_tfield *field, const char *keyname);
char *vk_field_getnamedkeycontrol(vk_tfield *field, const char *keyname);
