// String arrays.
#include "core/vk_stringarray.h"

#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"

namespace {

inline int fold(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool hashed(const vk_tstringarray *a) { return a->hash != nullptr; }

int count(const vk_tstringarray *a) { return vk_xarray_getnbcell(a->entries); }

vk_tstringarrayentry *entry(vk_tstringarray *a, int i) {
  return static_cast<vk_tstringarrayentry *>(vk_xarray_getcell(a->entries, i, 0));
}

int32_t *offsetcell(vk_tstringarray *a, int i) { return static_cast<int32_t *>(vk_xarray_getcell(a->entries, i, 0)); }

int offsetof_(vk_tstringarray *a, int i) { return hashed(a) ? entry(a, i)->offset : *offsetcell(a, i); }

void setoffset(vk_tstringarray *a, int i, int offset) {
  if (hashed(a))
    entry(a, i)->offset = offset;
  else
    *offsetcell(a, i) = offset;
}

int textlength(vk_tstringarray *a) { return vk_xarray_getnbcell(a->text); }

char *textat(vk_tstringarray *a, int offset) { return static_cast<char *>(vk_xarray_getptrcell(a->text)) + offset; }

char *textof(vk_tstringarray *a, int i) { return textat(a, offsetof_(a, i)); }

int bucketof(int crc) { return crc & (vk_stringarray_nbbucket - 1); }

// Appends a text with its terminator; returns its offset.
int appendtext(vk_tstringarray *a, const char *text) {
  int n = vk_str_getsize(text);
  int offset = textlength(a);
  char *p = static_cast<char *>(vk_xarray_insertblocknz(a->text, offset, n + 1, VK_HERE));
  memcpy(p, text, n);
  p[n] = 0;
  return offset;
}

// Removes the text at offset from the buffer and lowers every offset beyond it.
void removetext(vk_tstringarray *a, int offset) {
  int n = vk_str_getsize(textat(a, offset)) + 1;
  vk_xarray_deleteblock(a->text, offset, n, VK_HERE);
  for (int i = 0, nb = count(a); i < nb; i++) {
    int o = offsetof_(a, i);
    if (o > offset) setoffset(a, i, o - n);
  }
}

// Whether some cell other than i refers to the text at offset.
bool sharedoffset(vk_tstringarray *a, int i, int offset) {
  for (int j = 0, nb = count(a); j < nb; j++)
    if (j != i && offsetof_(a, j) == offset) return true;
  return false;
}

// First index of text, by the bucket chain with the hash list or in index order without it.
int find(vk_tstringarray *a, const char *text, bool matchcase) {
  if (a == nullptr || text == nullptr) return -1;
  if (!hashed(a)) {
    for (int i = 0, nb = count(a); i < nb; i++)
      if ((matchcase ? vk_str_cmp(textof(a, i), text) : vk_str_cmpcase(textof(a, i), text)) == 0) return i;
    return -1;
  }
  int crc = vk_str_getcrccase(text);
  int first = fold(static_cast<unsigned char>(text[0]));
  int nb = count(a);
  // A well-formed chain visits each entry once: the step bound only guards a damaged one.
  for (int h = a->hash[bucketof(crc)], steps = 0; h >= 0 && h < nb && steps <= nb; steps++) {
    vk_tstringarrayentry *e = entry(a, h);
    const char *t = textat(a, e->offset);
    if (fold(static_cast<unsigned char>(t[0])) == first && e->crc == crc &&
        (matchcase ? vk_str_cmp(t, text) : vk_str_cmpcase(t, text)) == 0) {
      for (steps = 0; entry(a, h)->previous >= 0 && steps <= nb; steps++) h = entry(a, h)->previous;
      return h;
    }
    h = e->bucketnext;
  }
  return -1;
}

// Puts entry i (crc set) into its bucket, right after the head.
void bucketinsert(vk_tstringarray *a, int i) {
  vk_tstringarrayentry *e = entry(a, i);
  int b = bucketof(e->crc);
  int h = a->hash[b];
  if (h < 0) {
    a->hash[b] = i;
    e->bucketprevious = e->bucketnext = -1;
    return;
  }
  vk_tstringarrayentry *head = entry(a, h);
  e->bucketprevious = h;
  e->bucketnext = head->bucketnext;
  head->bucketnext = i;
  if (e->bucketnext >= 0) entry(a, e->bucketnext)->bucketprevious = i;
}

// Puts entry i into the chain of equal texts right after j, sharing its text.
void chainafter(vk_tstringarray *a, int i, int j) {
  vk_tstringarrayentry *e = entry(a, i), *f = entry(a, j);
  e->offset = f->offset;
  e->previous = j;
  e->next = f->next;
  f->next = i;
  if (e->next >= 0) entry(a, e->next)->previous = i;
}

// Takes entry i out of its chain of equal texts and of its bucket; removes its text when no other
// entry shares it.
void unlink(vk_tstringarray *a, int i) {
  vk_tstringarrayentry *e = entry(a, i);
  bool shared = e->previous >= 0 || e->next >= 0;
  if (e->previous >= 0) entry(a, e->previous)->next = e->next;
  if (e->next >= 0) entry(a, e->next)->previous = e->previous;
  if (e->bucketprevious >= 0)
    entry(a, e->bucketprevious)->bucketnext = e->bucketnext;
  else if (a->hash[bucketof(e->crc)] == i)
    a->hash[bucketof(e->crc)] = e->bucketnext;
  if (e->bucketnext >= 0) entry(a, e->bucketnext)->bucketprevious = e->bucketprevious;
  e->previous = e->next = e->bucketprevious = e->bucketnext = -1;
  if (!shared) removetext(a, e->offset);
}

int32_t *newtable() {
  int32_t *t = static_cast<int32_t *>(vk_mem_alloc(vk_stringarray_nbbucket * 4, VK_HERE));
  memset(t, 0xFF, vk_stringarray_nbbucket * 4);
  return t;
}

bool validindex(vk_tstringarray *a, int index) { return a && index >= 0 && index < count(a); }

}  // namespace

void vk_stringarray_install() {}

void vk_stringarray_uninstall() {}

vk_tstringarray *vk_stringarray_new() {
  vk_tstringarray *a = static_cast<vk_tstringarray *>(vk_mem_clearalloc(sizeof(vk_tstringarray), VK_HERE));
  a->entries = vk_xarray_newfastarray(sizeof(vk_tstringarrayentry), VK_HERE);
  a->text = vk_xarray_newfastarray(1, VK_HERE);
  a->hash = newtable();
  return a;
}

void vk_stringarray_free(vk_tstringarray *array) {
  if (array == nullptr) return;
  if (--array->header.ref >= 0) return;
  if (array->header.parentclass && array->header.deleteparentclass)
    array->header.deleteparentclass(array->header.parentclass);
  if (array->hash) vk_mem_dealloc(array->hash, VK_HERE);
  vk_xarray_free(array->entries, VK_HERE);
  vk_xarray_free(array->text, VK_HERE);
  vk_mem_dealloc(array, VK_HERE);
}

int vk_stringarray_addref(vk_tstringarray *array) { return array ? ++array->header.ref : 0; }

int vk_stringarray_getref(vk_tstringarray *array) { return array ? array->header.ref : 0; }

void *vk_stringarray_getparentclass(vk_tstringarray *array) { return array ? array->header.parentclass : nullptr; }

void vk_stringarray_setparentclass(vk_tstringarray *array, void *parentclass, vk_tdeleteparentclass callback) {
  if (array == nullptr) return;
  array->header.parentclass = parentclass;
  array->header.deleteparentclass = callback;
}

char *vk_stringarray_getname(vk_tstringarray *array) { return array ? array->name : nullptr; }

void vk_stringarray_setname(vk_tstringarray *array, const char *name) {
  if (array) vk_str_copy(array->name, name);
}

vk_tstringarray *vk_stringarray_copy(vk_tstringarray *array) {
  if (array == nullptr) return nullptr;
  vk_tstringarray *c = static_cast<vk_tstringarray *>(vk_mem_clearalloc(sizeof(vk_tstringarray), VK_HERE));
  memcpy(c->name, array->name, sizeof c->name);
  c->flags = array->flags;
  c->entries = vk_xarray_copy(array->entries, VK_HERE);
  c->text = vk_xarray_copy(array->text, VK_HERE);
  if (array->hash) c->hash = static_cast<int32_t *>(vk_mem_copyalloc(array->hash, vk_stringarray_nbbucket * 4, VK_HERE));
  return c;
}

int vk_stringarray_insertstring(vk_tstringarray *array, const char *text) {
  if (array == nullptr || text == nullptr) return -1;
  // The text may lie in this array's own buffer, which the insertion can move.
  vk_tstring t;
  vk_str_copy(t, text);
  int i = count(array);
  if (!hashed(array)) {
    int j = find(array, t, true);
    int offset = j >= 0 ? offsetof_(array, j) : appendtext(array, t);
    *static_cast<int32_t *>(vk_xarray_insertcellendnz(array->entries, VK_HERE)) = offset;
    return i;
  }
  int j = find(array, t, true);
  vk_xarray_insertcellend(array->entries, VK_HERE);
  vk_tstringarrayentry *e = entry(array, i);
  if (j >= 0) {
    chainafter(array, i, j);
  } else {
    e->previous = e->next = -1;
    int offset = appendtext(array, t);
    entry(array, i)->offset = offset;
  }
  entry(array, i)->crc = vk_str_getcrccase(t);
  bucketinsert(array, i);
  return i;
}

void vk_stringarray_deletestring(vk_tstringarray *array, int index) {
  if (!validindex(array, index)) return;
  if (hashed(array)) {
    unlink(array, index);
    for (int i = 0, nb = count(array); i < nb; i++) {
      vk_tstringarrayentry *e = entry(array, i);
      if (e->previous > index) e->previous--;
      if (e->next > index) e->next--;
      if (e->bucketprevious > index) e->bucketprevious--;
      if (e->bucketnext > index) e->bucketnext--;
    }
    for (int b = 0; b < vk_stringarray_nbbucket; b++)
      if (array->hash[b] > index) array->hash[b]--;
  } else {
    int offset = *offsetcell(array, index);
    if (!sharedoffset(array, index, offset)) removetext(array, offset);
  }
  vk_xarray_deletecell(array->entries, index, VK_HERE);
}

void vk_stringarray_replacestring(vk_tstringarray *array, int index, const char *text) {
  if (!validindex(array, index) || text == nullptr) return;
  vk_tstring t;
  vk_str_copy(t, text);
  if (!hashed(array)) {
    int offset = *offsetcell(array, index);
    if (!sharedoffset(array, index, offset)) removetext(array, offset);
    int found = -1;
    for (int j = 0, nb = count(array); j < nb && found < 0; j++)
      if (j != index && vk_str_cmp(textof(array, j), t) == 0) found = j;
    offset = found >= 0 ? *offsetcell(array, found) : appendtext(array, t);
    *offsetcell(array, index) = offset;
    return;
  }
  unlink(array, index);
  int crc = vk_str_getcrccase(t);
  int first = fold(static_cast<unsigned char>(t[0]));
  int found = -1;
  for (int j = 0, nb = count(array); j < nb && found < 0; j++) {
    if (j == index) continue;
    vk_tstringarrayentry *f = entry(array, j);
    const char *u = textat(array, f->offset);
    if (fold(static_cast<unsigned char>(u[0])) == first && f->crc == crc && vk_str_cmp(u, t) == 0) found = j;
  }
  memset(entry(array, index), 0, sizeof(vk_tstringarrayentry));
  if (found >= 0) {
    chainafter(array, index, found);
  } else {
    vk_tstringarrayentry *e = entry(array, index);
    e->previous = e->next = -1;
    int offset = appendtext(array, t);
    entry(array, index)->offset = offset;
  }
  entry(array, index)->crc = crc;
  bucketinsert(array, index);
}

void vk_stringarray_deleteall(vk_tstringarray *array) {
  if (array == nullptr) return;
  vk_xarray_deleteall(array->entries, VK_HERE);
  vk_xarray_deleteall(array->text, VK_HERE);
  if (array->hash) memset(array->hash, 0xFF, vk_stringarray_nbbucket * 4);
}

void vk_stringarray_purge(vk_tstringarray *array) {
  if (array == nullptr) return;
  vk_xarray_purge(array->entries, VK_HERE);
  vk_xarray_purge(array->text, VK_HERE);
}

int vk_stringarray_getnbstring(vk_tstringarray *array) { return array ? count(array) : 0; }

char *vk_stringarray_getstring(vk_tstringarray *array, int index) {
  return validindex(array, index) ? textof(array, index) : nullptr;
}

int vk_stringarray_getstringindex(vk_tstringarray *array, const char *text) { return find(array, text, true); }

int vk_stringarray_getstringindexcase(vk_tstringarray *array, const char *text) { return find(array, text, false); }

namespace {

int nextindex(vk_tstringarray *array, int index, bool matchcase) {
  if (!validindex(array, index)) return -1;
  if (hashed(array)) return entry(array, index)->next;
  const char *t = textof(array, index);
  for (int j = index + 1, nb = count(array); j < nb; j++)
    if ((matchcase ? vk_str_cmp(textof(array, j), t) : vk_str_cmpcase(textof(array, j), t)) == 0) return j;
  return -1;
}

}  // namespace

int vk_stringarray_getnextstringindex(vk_tstringarray *array, int index) { return nextindex(array, index, true); }

int vk_stringarray_getnextstringindexcase(vk_tstringarray *array, int index) {
  return nextindex(array, index, false);
}

void vk_stringarray_usehashlist(vk_tstringarray *array, int flag) {
  if (array == nullptr) return;
  if (!hashed(array) && flag) {
    vk_tstringarray *h = vk_stringarray_new();
    for (int i = 0, nb = count(array); i < nb; i++) vk_stringarray_insertstring(h, textof(array, i));
    vk_xarray_free(array->entries, VK_HERE);
    vk_xarray_free(array->text, VK_HERE);
    array->entries = h->entries;
    array->text = h->text;
    array->hash = h->hash;
    vk_mem_dealloc(h, VK_HERE);
    array->flags &= ~vk_stringarray_flagnohashlist;
  } else if (hashed(array) && !flag) {
    vk_txarray *offsets = vk_xarray_newfastarray(4, VK_HERE);
    int nb = count(array);
    if (nb > 0) {
      int32_t *o = static_cast<int32_t *>(vk_xarray_insertblocknz(offsets, 0, nb, VK_HERE));
      for (int i = 0; i < nb; i++) o[i] = entry(array, i)->offset;
    }
    vk_xarray_free(array->entries, VK_HERE);
    vk_mem_dealloc(array->hash, VK_HERE);
    array->entries = offsets;
    array->hash = nullptr;
    array->flags |= vk_stringarray_flagnohashlist;
  }
}

int vk_stringarray_ishashlistused(vk_tstringarray *array) { return array && hashed(array) ? 1 : 0; }

namespace {

vk_tstringarrayentry *userentry(vk_tstringarray *array, int index) {
  return validindex(array, index) && hashed(array) ? entry(array, index) : nullptr;
}

}  // namespace

int vk_stringarray_getuservalue(vk_tstringarray *array, int index) {
  vk_tstringarrayentry *e = userentry(array, index);
  return e ? e->uservalue : 0;
}

void vk_stringarray_setuservalue(vk_tstringarray *array, int index, int value) {
  if (vk_tstringarrayentry *e = userentry(array, index)) e->uservalue = value;
}

int vk_stringarray_getuserid(vk_tstringarray *array, int index) {
  vk_tstringarrayentry *e = userentry(array, index);
  return e ? e->userid : 0;
}

void vk_stringarray_setuserid(vk_tstringarray *array, int index, int id) {
  if (vk_tstringarrayentry *e = userentry(array, index)) e->userid = id;
}

void *vk_stringarray_getuserpointer(vk_tstringarray *array, int index) {
  vk_tstringarrayentry *e = userentry(array, index);
  return e ? e->userpointer : nullptr;
}

void vk_stringarray_setuserpointer(vk_tstringarray *array, int index, void *pointer) {
  if (vk_tstringarrayentry *e = userentry(array, index)) e->userpointer = pointer;
}
