// Fields: the record, its keys and the key reads by index and by name.
#include "file/vk_field.h"

#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"

namespace {

// Copies text into a key's field of size bytes, cut to size - 1 characters.
void copyfield(char *dst, const char *src, int size) {
  int n = 0;
  if (src)
    while (n < size - 1 && src[n]) n++;
  if (n) memcpy(dst, src, static_cast<size_t>(n));
  dst[n] = 0;
}

vk_tfieldkey *keyat(vk_tfield *field, int index) {
  if (field == nullptr || index < 0 || index >= field->nbkey) return nullptr;
  return &field->keys[index];
}

}  // namespace

vk_tfield *vk_field_new() { return static_cast<vk_tfield *>(vk_mem_clearalloc(sizeof(vk_tfield), VK_HERE)); }

void vk_field_free(vk_tfield *field) {
  if (field == nullptr) return;
  if (--field->ref >= 0) return;
  for (int i = 0; i < field->nbkey; i++) vk_field_free(field->keys[i].field);
  if (field->keys) vk_mem_dealloc(field->keys, VK_HERE);
  if (field->parentclass && field->deleteparentclass) field->deleteparentclass(field->parentclass);
  vk_mem_dealloc(field, VK_HERE);
}

int vk_field_getnbkey(vk_tfield *field) { return field ? field->nbkey : 0; }

int vk_field_getkeyindex(vk_tfield *field, const char *keyname) {
  if (field == nullptr || keyname == nullptr) return -1;
  for (int i = 0; i < field->nbkey; i++)
    if (vk_str_cmpcase(field->keys[i].name, keyname) == 0) return i;
  return -1;
}

int vk_field_insertkey(vk_tfield *field, const char *keyname, const char *keyvalue, const char *keycontrol) {
  if (field == nullptr) return -1;
  int n = field->nbkey;
  field->keys = static_cast<vk_tfieldkey *>(
      vk_mem_realloc(field->keys, static_cast<int>(sizeof(vk_tfieldkey)) * (n + 1), VK_HERE));
  vk_tfieldkey *key = &field->keys[n];
  memset(key, 0, sizeof *key);
  copyfield(key->name, keyname, sizeof key->name);
  copyfield(key->value, keyvalue, sizeof key->value);
  copyfield(key->control, keycontrol, sizeof key->control);
  field->nbkey = n + 1;
  return n;
}

char *vk_field_getindexedkeyname(vk_tfield *field, int index) {
  vk_tfieldkey *key = keyat(field, index);
  return key ? key->name : nullptr;
}

char *vk_field_getindexedkeyvalue(vk_tfield *field, int index) {
  vk_tfieldkey *key = keyat(field, index);
  return key ? key->value : nullptr;
}

char *vk_field_getindexedkeycontrol(vk_tfield *field, int index) {
  vk_tfieldkey *key = keyat(field, index);
  return key ? key->control : nullptr;
}

char *vk_field_getnamedkeyvalue(vk_tfield *field, const char *keyname) {
  return vk_field_getindexedkeyvalue(field, vk_field_getkeyindex(field, keyname));
}

char *vk_field_getnamedkeycontrol(vk_tfield *field, const char *keyname) {
  return vk_field_getindexedkeycontrol(field, vk_field_getkeyindex(field, keyname));
}

