// String arrays.
#include "core/vk_stringarray.h"

#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

// Keeps an indexed list of texts in two growing arrays: one holds the zero-terminated characters
// back to back, the other a cell per index with the offset of its text. Inserting a text already
// present reuses its offset. With the bucket table a cell is a full entry, linked to equal texts
// and to its bucket, and lookups go by checksum; without it a cell is a bare 4-byte offset and
// lookups scan. Links are indexes, so a deletion renumbers them. Arrays are saved and loaded as
// SARR chunks, validated before a load returns them, and the calls are bound for scripts.
inline int fold(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// The table pointer also decides the cell layout of entries: vk_tstringarrayentry when it is set,
// a bare int32_t offset when it is null. Table and entries must therefore change together, as
// vk_stringarray_usehashlist does.
bool hashed(const vk_tstringarray *a) { return a->hash != nullptr; }

int count(const vk_tstringarray *a) { return vk_xarray_getnbcell(a->entries); }

// Valid only with the hash list; without it the cells are 4 bytes and must be read through
// offsetcell.
vk_tstringarrayentry *entry(vk_tstringarray *a, int i) {
  return static_cast<vk_tstringarrayentry *>(vk_xarray_getcell(a->entries, i, 0));
}

// The counterpart of entry for an array without the hash list.
int32_t *offsetcell(vk_tstringarray *a, int i) { return static_cast<int32_t *>(vk_xarray_getcell(a->entries, i, 0)); }

// Reads the offset in either layout, so code that needs nothing but the text need not know which
// one is in use.
int offsetof_(vk_tstringarray *a, int i) { return hashed(a) ? entry(a, i)->offset : *offsetcell(a, i); }

void setoffset(vk_tstringarray *a, int i, int offset) {
  if (hashed(a))
    entry(a, i)->offset = offset;
  else
    *offsetcell(a, i) = offset;
}

int textlength(vk_tstringarray *a) { return vk_xarray_getnbcell(a->text); }

// The pointer leads into the text buffer and goes stale once a text is added or removed, since the
// buffer may move or its contents shift down.
char *textat(vk_tstringarray *a, int offset) { return static_cast<char *>(vk_xarray_getptrcell(a->text)) + offset; }

char *textof(vk_tstringarray *a, int i) { return textat(a, offsetof_(a, i)); }

// The mask picks a bucket evenly only while the bucket count is a power of two. It also keeps a
// negative checksum in range: -1 gives the last bucket.
int bucketof(int crc) { return crc & (vk_stringarray_nbbucket - 1); }

// Appends a text with its terminator; returns its offset.
int appendtext(vk_tstringarray *a, const char *text) {
  // The text must not lie in this array's own buffer, because the insertion below can move it
  // before the memcpy. With an empty buffer "abc" gets offset 0 and takes 4 bytes, so the next
  // text starts at 4.
  int n = vk_str_getsize(text);
  int offset = textlength(a);
  char *p = static_cast<char *>(vk_xarray_insertblocknz(a->text, offset, n + 1, VK_HERE));
  memcpy(p, text, n);
  p[n] = 0;
  return offset;
}

// Removes the text at offset from the buffer and lowers every offset beyond it.
void removetext(vk_tstringarray *a, int offset) {
  // The size is taken before the block goes, with the terminator counted. With "ab" at 0, "c" at 3
  // and "d" at 5, removing offset 3 takes 2 bytes: "d" moves to 3 and "ab" stays at 0.
  int n = vk_str_getsize(textat(a, offset)) + 1;
  vk_xarray_deleteblock(a->text, offset, n, VK_HERE);
  for (int i = 0, nb = count(a); i < nb; i++) {
    int o = offsetof_(a, i);
    // A cell that holds the removed offset itself keeps it, now stale, so the caller must
    // overwrite or delete that cell.
    if (o > offset) setoffset(a, i, o - n);
  }
}

// Whether some cell other than i refers to the text at offset.
bool sharedoffset(vk_tstringarray *a, int i, int offset) {
  // Plain offset cells carry no links to equal texts, so sharing can be found only by a scan.
  // Entries with the hash list answer the same question from previous and next.
  for (int j = 0, nb = count(a); j < nb; j++)
    if (j != i && offsetof_(a, j) == offset) return true;
  return false;
}

// Whether two texts are equal, exactly or with ASCII case ignored.
bool same(const char *a, const char *b, bool matchcase) {
  return (matchcase ? vk_str_cmp(a, b) : vk_str_cmpcase(a, b)) == 0;
}

// First index of text, by the bucket chain with the hash list or in index order without it.
int find(vk_tstringarray *a, const char *text, bool matchcase) {
  // Returns -1 for a null array or text as well as for an absent one.
  if (a == nullptr || text == nullptr) return -1;
  if (!hashed(a)) {
    for (int i = 0, nb = count(a); i < nb; i++)
      if (same(textof(a, i), text, matchcase)) return i;
    return -1;
  }
  // The checksum ignores case, so the exact and the case-blind search walk the same bucket and
  // differ only in the final comparison.
  int crc = vk_str_getcrccase(text);
  int first = fold(static_cast<unsigned char>(text[0]));
  int nb = count(a);
  // A well-formed chain visits each entry once: the step bound only guards a damaged one.
  for (int h = a->hash[bucketof(crc)], steps = 0; h >= 0 && h < nb && steps <= nb; steps++) {
    vk_tstringarrayentry *e = entry(a, h);
    const char *t = textat(a, e->offset);
    // The first character and the stored checksum are tested before the full comparison, which
    // then runs for little else than real matches. The checksum alone proves nothing, as different
    // texts can share one.
    if (fold(static_cast<unsigned char>(t[0])) == first && e->crc == crc &&
        same(t, text, matchcase)) {
      // The bucket may meet a later member of a chain of equal texts first, so the walk goes back
      // to the chain's head. The step count starts again to bound this second walk too.
      for (steps = 0; entry(a, h)->previous >= 0 && steps <= nb; steps++) h = entry(a, h)->previous;
      return h;
    }
    h = e->bucketnext;
  }
  return -1;
}

// Puts entry i (crc set) into its bucket, right after the head.
void bucketinsert(vk_tstringarray *a, int i) {
  // The head stays in place, so the first entry filed in a bucket remains its head until it is
  // unlinked. Filing 0, 1 and 2 in one bucket gives 0 -> 2 -> 1.
  vk_tstringarrayentry *e = entry(a, i);
  int b = bucketof(e->crc);
  int h = a->hash[b];
  if (h < 0) {
    a->hash[b] = i;
    // The first entry of a bucket has no neighbours; -1 marks the end of a chain in both
    // directions.
    e->bucketprevious = e->bucketnext = -1;
    return;
  }
  vk_tstringarrayentry *head = entry(a, h);
  e->bucketprevious = h;
  e->bucketnext = head->bucketnext;
  head->bucketnext = i;
  // The old second entry must point back to i, or a later unlink of it would patch the wrong
  // neighbour.
  if (e->bucketnext >= 0) entry(a, e->bucketnext)->bucketprevious = i;
}

// Puts entry i into the chain of equal texts right after j, sharing its text.
void chainafter(vk_tstringarray *a, int i, int j) {
  // Inserting one text three times gives 0 -> 2 -> 1, because a new entry goes right after the
  // head that find returned. The chain is thus not in index order. The links are what tells unlink
  // that the text is shared.
  vk_tstringarrayentry *e = entry(a, i), *f = entry(a, j);
  e->offset = f->offset;
  e->previous = j;
  e->next = f->next;
  f->next = i;
  if (e->next >= 0) entry(a, e->next)->previous = i;
}

// Gives entry i the text t of checksum crc: shared with entry j and chained after it when j >= 0,
// else a copy of its own; then files it in its bucket.
void place(vk_tstringarray *a, int i, int j, const char *t, int crc) {
  // Entry i must be in no chain or bucket yet. The user fields are left as they are.
  if (j >= 0) {
    chainafter(a, i, j);
  } else {
    vk_tstringarrayentry *e = entry(a, i);
    e->previous = e->next = -1;
    int offset = appendtext(a, t);
    entry(a, i)->offset = offset;
  }
  // The checksum must be stored before bucketinsert, which picks the bucket from it.
  entry(a, i)->crc = crc;
  bucketinsert(a, i);
}

// Takes entry i out of its chain of equal texts and of its bucket; removes its text when no other
// entry shares it.
void unlink(vk_tstringarray *a, int i) {
  vk_tstringarrayentry *e = entry(a, i);
  // Taken before the links are cleared below, since those links are the only sign that the text
  // has another user.
  bool shared = e->previous >= 0 || e->next >= 0;
  if (e->previous >= 0) entry(a, e->previous)->next = e->next;
  if (e->next >= 0) entry(a, e->next)->previous = e->previous;
  // An entry without a bucket predecessor is normally the head, so the table itself must move on
  // to the next entry. The comparison with i leaves the table alone when the entry is not the
  // head.
  if (e->bucketprevious >= 0)
    entry(a, e->bucketprevious)->bucketnext = e->bucketnext;
  else if (a->hash[bucketof(e->crc)] == i)
    a->hash[bucketof(e->crc)] = e->bucketnext;
  if (e->bucketnext >= 0) entry(a, e->bucketnext)->bucketprevious = e->bucketprevious;
  // Cleared links keep the renumbering in vk_stringarray_deletestring from touching this entry.
  e->previous = e->next = e->bucketprevious = e->bucketnext = -1;
  // Comes last because it lowers the offsets of other entries. The offset of entry i is stale
  // afterwards, so the caller must delete or refill the entry.
  if (!shared) removetext(a, e->offset);
}

int32_t *newtable() {
  int32_t *t = static_cast<int32_t *>(vk_mem_alloc(vk_stringarray_nbbucket * 4, VK_HERE));
  // Bytes of 0xFF make each 32-bit cell -1, the mark of an empty bucket; zero would name entry 0.
  memset(t, 0xFF, vk_stringarray_nbbucket * 4);
  return t;
}

// Covers a null array too, so callers need no separate test.
bool validindex(vk_tstringarray *a, int index) { return a && index >= 0 && index < count(a); }

}  // namespace

// Arrays share no module-wide state, so there is nothing to set up here or to release below.
void vk_stringarray_install() {}

void vk_stringarray_uninstall() {}

// A new array starts with the hash list and with flags that agree: vk_stringarray_flagnohashlist
// is not set.
vk_tstringarray *vk_stringarray_new() {
  vk_tstringarray *a = static_cast<vk_tstringarray *>(vk_mem_clearalloc(sizeof(vk_tstringarray), VK_HERE));
  a->entries = vk_xarray_newfastarray(sizeof(vk_tstringarrayentry), VK_HERE);
  a->text = vk_xarray_newfastarray(1, VK_HERE);
  a->hash = newtable();
  return a;
}

void vk_stringarray_free(vk_tstringarray *array) {
  if (array == nullptr) return;
  // The count holds the owners beyond the first. A new array has 0, so one free destroys it; after
  // one addref the first free brings 1 down to 0 and returns, and the second destroys.
  if (--array->header.ref >= 0) return;
  // The callback runs while the array is still whole, before its storage is released, and only if
  // both the parent and the callback are set.
  if (array->header.parentclass && array->header.deleteparentclass)
    array->header.deleteparentclass(array->header.parentclass);
  if (array->hash) vk_mem_dealloc(array->hash, VK_HERE);
  vk_xarray_free(array->entries, VK_HERE);
  vk_xarray_free(array->text, VK_HERE);
  vk_mem_dealloc(array, VK_HERE);
}

// Returns the raised count; each call must be matched by one more vk_stringarray_free.
int vk_stringarray_addref(vk_tstringarray *array) { return array ? ++array->header.ref : 0; }

int vk_stringarray_getref(vk_tstringarray *array) { return array ? array->header.ref : 0; }

void *vk_stringarray_getparentclass(vk_tstringarray *array) { return array ? array->header.parentclass : nullptr; }

// The pair is used when the last reference goes. Setting a new pair replaces the old one without
// calling the old callback.
void vk_stringarray_setparentclass(vk_tstringarray *array, void *parentclass, vk_tdeleteparentclass callback) {
  if (array == nullptr) return;
  array->header.parentclass = parentclass;
  array->header.deleteparentclass = callback;
}

// The pointer leads into the array itself and lives as long as it does.
char *vk_stringarray_getname(vk_tstringarray *array) { return array ? array->name : nullptr; }

void vk_stringarray_setname(vk_tstringarray *array, const char *name) {
  if (array) vk_str_copy(array->name, name);
}

// The reference count, parent and callback are not copied, so the copy has a single owner and its
// release does not touch the original's parent.
vk_tstringarray *vk_stringarray_copy(vk_tstringarray *array) {
  if (array == nullptr) return nullptr;
  vk_tstringarray *c = static_cast<vk_tstringarray *>(vk_mem_clearalloc(sizeof(vk_tstringarray), VK_HERE));
  memcpy(c->name, array->name, sizeof c->name);
  c->flags = array->flags;
  c->entries = vk_xarray_copy(array->entries, VK_HERE);
  c->text = vk_xarray_copy(array->text, VK_HERE);
  // The table can be copied as it is because it holds indexes, which mean the same in the copied
  // entries.
  if (array->hash) c->hash = static_cast<int32_t *>(vk_mem_copyalloc(array->hash, vk_stringarray_nbbucket * 4, VK_HERE));
  return c;
}

// Returns the new index, which is the count before the insertion, or -1 for a null array or text.
// A repeated text still gets an index of its own and shares only the stored characters.
int vk_stringarray_insertstring(vk_tstringarray *array, const char *text) {
  if (array == nullptr || text == nullptr) return -1;
  // The text may lie in this array's own buffer, which the insertion can move.
  vk_tstring t;
  vk_str_copy(t, text);
  int i = count(array);
  if (!hashed(array)) {
    int j = find(array, t, true);
    // The offset is settled before the cell is added, so neither the search nor appendtext meets a
    // cell that has no offset yet.
    int offset = j >= 0 ? offsetof_(array, j) : appendtext(array, t);
    *static_cast<int32_t *>(vk_xarray_insertcellendnz(array->entries, VK_HERE)) = offset;
    return i;
  }
  // The match must be exact: "Abc" and "abc" fall in the same bucket but keep separate texts and
  // separate chains.
  int j = find(array, t, true);
  vk_xarray_insertcellend(array->entries, VK_HERE);
  place(array, i, j, t, vk_str_getcrccase(t));
  return i;
}

// Later texts move down one index. An index out of range is ignored.
void vk_stringarray_deletestring(vk_tstringarray *array, int index) {
  if (!validindex(array, index)) return;
  if (hashed(array)) {
    // Must come before the renumbering: once the entry is unlinked, no link names index, and those
    // above it can simply drop by one.
    unlink(array, index);
    // Links are positions in entries, so they must follow the shift. Deleting index 2 of 5 turns
    // links to 3 and 4 into 2 and 3, while -1, 0 and 1 stay.
    for (int i = 0, nb = count(array); i < nb; i++) {
      vk_tstringarrayentry *e = entry(array, i);
      if (e->previous > index) e->previous--;
      if (e->next > index) e->next--;
      if (e->bucketprevious > index) e->bucketprevious--;
      if (e->bucketnext > index) e->bucketnext--;
    }
    // The bucket heads are indexes too and shift the same way.
    for (int b = 0; b < vk_stringarray_nbbucket; b++)
      if (array->hash[b] > index) array->hash[b]--;
  } else {
    int offset = *offsetcell(array, index);
    // The text goes only when no other cell uses it. This must happen while the cell still exists,
    // as the test compares the other cells with it.
    if (!sharedoffset(array, index, offset)) removetext(array, offset);
  }
  vk_xarray_deletecell(array->entries, index, VK_HERE);
}

void vk_stringarray_replacestring(vk_tstringarray *array, int index, const char *text) {
  if (!validindex(array, index) || text == nullptr) return;
  // The new text may come from this array's own buffer, which the removal below shifts, so it is
  // copied first.
  vk_tstring t;
  vk_str_copy(t, text);
  if (!hashed(array)) {
    int offset = *offsetcell(array, index);
    // The old text is released before the new one is looked up, so this cell's offset may be stale
    // from here until it is rewritten; the search below skips the cell for that reason.
    if (!sharedoffset(array, index, offset)) removetext(array, offset);
    int found = -1;
    for (int j = 0, nb = count(array); j < nb && found < 0; j++)
      if (j != index && vk_str_cmp(textof(array, j), t) == 0) found = j;
    // The offset of the found cell is read after the removal, when removetext has already adjusted
    // it.
    offset = found >= 0 ? *offsetcell(array, found) : appendtext(array, t);
    *offsetcell(array, index) = offset;
    return;
  }
  // Leaves the entry in no chain and no bucket, ready for place to file it under its new checksum.
  unlink(array, index);
  int crc = vk_str_getcrccase(t);
  int first = fold(static_cast<unsigned char>(t[0]));
  int found = -1;
  // Takes the lowest other index that holds the same text. As in find, the cheap tests come before
  // the full comparison.
  for (int j = 0, nb = count(array); j < nb && found < 0; j++) {
    if (j == index) continue;
    vk_tstringarrayentry *f = entry(array, j);
    const char *u = textat(array, f->offset);
    if (fold(static_cast<unsigned char>(u[0])) == first && f->crc == crc && vk_str_cmp(u, t) == 0) found = j;
  }
  // The user value, id and pointer are reset along with the links: replacing a text drops the data
  // attached to the old one.
  memset(entry(array, index), 0, sizeof(vk_tstringarrayentry));
  place(array, index, found, t, crc);
}

void vk_stringarray_deleteall(vk_tstringarray *array) {
  if (array == nullptr) return;
  vk_xarray_deleteall(array->entries, VK_HERE);
  vk_xarray_deleteall(array->text, VK_HERE);
  // The buckets would otherwise name entries that are gone. The array keeps its hash list and can
  // be filled again at once.
  if (array->hash) memset(array->hash, 0xFF, vk_stringarray_nbbucket * 4);
}

// The bucket table needs no change here, since it holds indexes and not addresses.
void vk_stringarray_purge(vk_tstringarray *array) {
  if (array == nullptr) return;
  vk_xarray_purge(array->entries, VK_HERE);
  vk_xarray_purge(array->text, VK_HERE);
}

int vk_stringarray_getnbstring(vk_tstringarray *array) { return array ? count(array) : 0; }

// The pointer leads into the shared text buffer: copy the text before changing the array. Writing
// through it would also alter other indexes that share the text and leave stored checksums wrong.
char *vk_stringarray_getstring(vk_tstringarray *array, int index) {
  return validindex(array, index) ? textof(array, index) : nullptr;
}

// With the hash list the result is the head of the chain of equal texts, from which
// vk_stringarray_getnextstringindex can go on.
int vk_stringarray_getstringindex(vk_tstringarray *array, const char *text) { return find(array, text, true); }

int vk_stringarray_getstringindexcase(vk_tstringarray *array, const char *text) { return find(array, text, false); }

namespace {

int nextindex(vk_tstringarray *array, int index, bool matchcase) {
  if (!validindex(array, index)) return -1;
  // With the hash list the next equal text is a stored link, so no comparison is needed. Its order
  // is that of the chain, which may jump back: 0, then 2, then 1.
  if (hashed(array)) return entry(array, index)->next;
  const char *t = textof(array, index);
  // Without links the scan goes on after index, so here the results come in rising order until -1.
  for (int j = index + 1, nb = count(array); j < nb; j++)
    if (same(textof(array, j), t, matchcase)) return j;
  return -1;
}

}  // namespace

int vk_stringarray_getnextstringindex(vk_tstringarray *array, int index) { return nextindex(array, index, true); }

int vk_stringarray_getnextstringindexcase(vk_tstringarray *array, int index) {
  return nextindex(array, index, false);
}

// Switches between the two layouts and keeps indexes and texts. Nothing happens when the array is
// already in the wanted one.
void vk_stringarray_usehashlist(vk_tstringarray *array, int flag) {
  if (array == nullptr) return;
  if (!hashed(array) && flag) {
    vk_tstringarray *h = vk_stringarray_new();
    // Inserting in index order into an empty array keeps each text at its old index while the
    // chains, checksums and buckets are built.
    for (int i = 0, nb = count(array); i < nb; i++) vk_stringarray_insertstring(h, textof(array, i));
    vk_xarray_free(array->entries, VK_HERE);
    vk_xarray_free(array->text, VK_HERE);
    array->entries = h->entries;
    array->text = h->text;
    array->hash = h->hash;
    // Only the shell of h is released, not through vk_stringarray_free, because its three blocks
    // now belong to array.
    vk_mem_dealloc(h, VK_HERE);
    // The flag is what a saved file tells its layout by, so it must change with the table.
    array->flags &= ~vk_stringarray_flagnohashlist;
  } else if (hashed(array) && !flag) {
    vk_txarray *offsets = vk_xarray_newfastarray(4, VK_HERE);
    int nb = count(array);
    if (nb > 0) {
      int32_t *o = static_cast<int32_t *>(vk_xarray_insertblocknz(offsets, 0, nb, VK_HERE));
      // The text buffer stays, so the offsets carry over, shared ones included. The user values,
      // ids and pointers are lost with the entries.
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

// User data exist only in the full entries. Without the hash list, or for a bad index, the getters
// therefore return 0 or null and the setters do nothing.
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

// ---- SARR chunks and files ----

namespace {

// In order of version: before 5974 an entry has 5 stored fields and the text buffer is encoded;
// from 5974 it has 8 fields and plain text; from 6481 the entries chunk changes its tag. The NAME
// limits, 6226 and 8529, are independent of these.
enum {
  kmessagecolour = 0x8000,
  kversionnamefield = 6226,   // up to this version NAME is a 512-byte string field
  kversionoldstring = 8529,   // up to this version NAME is the older packed string
  kversionhlst = 6481,        // from this version the entries chunk is HLST (TEXT before)
  kversionhashstored = 5974,  // from this version crc and bucket links are stored, TBUF is plain
  kmaxtext = 256 << 20,       // largest text buffer accepted from a file
};

const char *kloader = "vk_stringarray_loadchunck";

// Bytes of the innermost open read chunk after the current position.
int chunkleft(int file) {
  // A position past the end counts as nothing left, so size checks made with this never see a
  // negative number.
  int left = vk_filechunck_getcurrentend(file) - vk_file_getpos(file);
  return left > 0 ? left : 0;
}

// Opens the sub-chunk tag of the open SARR chunk and places the file at its data; its data size, or -1.
int opensub(int file, const char *tag) {
  // A chunk starts with 8 bytes of tag and size. One that runs from 100 to 140 has its data at 108
  // and gives 32. A result of 0 is an open but empty chunk, so callers test for >= 0 and must then
  // close it.
  int start = vk_filechunck_openread(file, 0x7FFFFFFF, tag, 0);
  if (start < 0) return -1;
  vk_filechunck_seek(file, start + 8, 0);
  return vk_filechunck_getcurrentend(file) - start - 8;
}

// A short read counts as a failure, even if some of the integers arrived.
bool readints(int file, int32_t *out, int n) { return vk_filechunck_read(file, out, n * 4) == n * 4; }

// The sub-chunks of the open chunk must tile its data exactly: a damaged one is not taken for a
// missing one.
bool tiled(int file) {
  // The positions are 64-bit, so adding a large size from the file cannot overflow before it is
  // compared with the end.
  int64_t at = vk_filechunck_getcurrentstart(file) + 8, end = vk_filechunck_getcurrentend(file);
  while (at + 8 <= end) {
    int32_t header[2];
    vk_filechunck_seek(file, static_cast<int>(at), 0);
    // The stored size includes the 8-byte header. A smaller one is refused, which also guarantees
    // that the loop moves forward.
    if (!readints(file, header, 2) || header[1] < 8 || at + header[1] > end) return false;
    at += header[1];
  }
  // One to seven stray bytes at the end stop the loop but fail here. Data from 108 to 140 passes
  // with chunks of 12 and 20 bytes: 120, then 140.
  return at == end;
}

// A text at offset must end inside the buffer within 512 bytes.
bool validoffset(vk_tstringarray *a, int offset) {
  int length = textlength(a);
  if (offset < 0 || offset >= length) return false;
  // The search for the terminator is held to the buffer: with 600 bytes, offset 590 looks at 10
  // and offset 0 at 512.
  int span = length - offset < vk_stringsize ? length - offset : vk_stringsize;
  return memchr(textat(a, offset), 0, span) != nullptr;
}

// Rebuilds the bucket table from the texts: every entry gets its crc and goes into its bucket.
void rehash(vk_tstringarray *a) {
  // The offsets must have been checked before, because the texts are read here. The links between
  // equal texts are not touched.
  memset(a->hash, 0xFF, vk_stringarray_nbbucket * 4);
  // Going in index order makes the lowest index of each bucket its head.
  for (int i = 0, nb = count(a); i < nb; i++) {
    entry(a, i)->crc = vk_str_getcrccase(textof(a, i));
    bucketinsert(a, i);
  }
}

// Checks what a file gave: offsets inside the buffer, links inside the array and joined both ways,
// equal texts in each chain, every crc right, every entry in its own bucket, no chain that loops.
bool validate(vk_tstringarray *a) {
  const int nb = count(a);
  // Must come first, as the checks below read the texts through these offsets.
  for (int i = 0; i < nb; i++)
    if (!validoffset(a, offsetof_(a, i))) return false;
  if (!hashed(a)) return true;
  // Here -1 is allowed as the end of a chain. This range test has to pass before a link is
  // followed.
  auto inside = [nb](int v) { return v >= -1 && v < nb; };
  for (int b = 0; b < vk_stringarray_nbbucket; b++)
    if (!inside(a->hash[b])) return false;
  for (int i = 0; i < nb; i++) {
    vk_tstringarrayentry *e = entry(a, i);
    if (!inside(e->previous) || !inside(e->next) || !inside(e->bucketprevious) || !inside(e->bucketnext)) return false;
    // Comparing with the next entry is enough: along a joined chain it makes the texts equal from
    // head to tail.
    if (e->next >= 0 && (entry(a, e->next)->previous != i || vk_str_cmp(textof(a, e->next), textof(a, i)) != 0))
      return false;
    if (e->previous >= 0 && entry(a, e->previous)->next != i) return false;
    if (e->bucketnext >= 0 && entry(a, e->bucketnext)->bucketprevious != i) return false;
    if (e->bucketprevious >= 0 && entry(a, e->bucketprevious)->bucketnext != i) return false;
    if (e->crc != vk_str_getcrccase(textof(a, i))) return false;
  }
  // With every link joined both ways, a walk from a head cannot loop; an entry that no head reaches
  // lies on a ring.
  int chained = 0, bucketed = 0;
  for (int i = 0; i < nb; i++)
    if (entry(a, i)->previous < 0)
      for (int j = i; j >= 0; j = entry(a, j)->next) chained++;
  for (int b = 0; b < vk_stringarray_nbbucket; b++) {
    int h = a->hash[b];
    // A table cell must name the true start of a chain, or the entries before it would never be
    // found.
    if (h >= 0 && entry(a, h)->bucketprevious >= 0) return false;
    for (int j = h; j >= 0; j = entry(a, j)->bucketnext) {
      // Besides misfiled entries, this stops two buckets from counting the same chain.
      if (bucketof(entry(a, j)->crc) != b) return false;
      bucketed++;
    }
  }
  return chained == nb && bucketed == nb;
}

// Reads the entries chunk into the array; false when it is damaged.
bool readentries(vk_tstringarray *a, int file, int version) {
  int32_t n;
  if (!readints(file, &n, 1)) return false;
  // An entry is one offset without the hash list. With it, newer files store 8 integers and older
  // ones 5, without the checksum and bucket links.
  const int fields = !hashed(a) ? 1 : version >= kversionhashstored ? 8 : 5;
  // The count is held to what the chunk can contain before memory is reserved, by a division so
  // that nothing overflows: with 5 fields and 100 bytes left, at most 5 entries pass.
  if (n < 0 || n > chunkleft(file) / (fields * 4)) return false;
  if (n == 0) return true;
  int32_t *values = static_cast<int32_t *>(vk_mem_alloc(n * fields * 4, VK_HERE));
  bool ok = readints(file, values, n * fields);
  if (ok) {
    void *cells = vk_xarray_insertblock(a->entries, 0, n, VK_HERE);
    if (!hashed(a)) {
      memcpy(cells, values, n * 4);
    } else {
      for (int i = 0; i < n; i++) {
        const int32_t *v = values + i * fields;
        vk_tstringarrayentry *e = entry(a, i);
        e->offset = v[0];
        e->previous = v[1];
        e->next = v[2];
        if (fields == 8) {
          e->crc = v[3];
          e->bucketprevious = v[4];
          e->bucketnext = v[5];
        } else {
          // Placeholders until rehash computes the checksum and files the entry.
          e->crc = e->bucketprevious = e->bucketnext = -1;
        }
        // The user value and id are the last two fields in both forms: 6 and 7 of eight, 3 and 4
        // of five.
        e->uservalue = v[fields - 2];
        e->userid = v[fields - 1];
      }
    }
  }
  // Reached after a failed read too, so the temporary block is released either way.
  vk_mem_dealloc(values, VK_HERE);
  return ok;
}

// Reads the text buffer chunk of datasize bytes; false when it is damaged.
bool readtext(vk_tstringarray *a, int file, int version, int datasize) {
  // Newer files hold the characters as they are, and the chunk's data size is the buffer's length.
  if (version >= kversionhashstored) {
    if (datasize <= 0) return true;
    void *p = vk_xarray_insertblocknz(a->text, 0, datasize, VK_HERE);
    return vk_filechunck_read(file, p, datasize) == datasize;
  }
  int32_t size;
  // Older files state the buffer's final size ahead of the encoded data. It cannot be checked
  // against the chunk, so a fixed limit of 268435456 bytes bounds the allocation.
  if (!readints(file, &size, 1) || size < 0 || size > kmaxtext) return false;
  if (size == 0) return true;
  void *p = vk_xarray_insertblocknz(a->text, 0, size, VK_HERE);
  // The 4 bytes of the size field just read are not part of the encoded data.
  return vk_filechunck_readdata(file, datasize - 4, size, p, 5) == size;
}

// Closes the SARR chunk, so a caller must already have closed any sub-chunk it opened. The array
// is released here and must not be used afterwards.
vk_tstringarray *refuse(vk_tstringarray *a, int file) {
  vk_filechunck_close(file);
  vk_stringarray_free(a);
  vk_tstring line;
  vk_str_copy(line, kloader);
  vk_str_append(line, "() error: damaged string array.");
  vk_consolsink_print(line, kmessagecolour);
  return nullptr;
}

void writeints(int file, const int32_t *v, int n) { vk_filechunck_write(file, v, n * 4); }

}  // namespace

// Returns null when there is no SARR chunk, when the version cannot be read or when the data are
// damaged. The order matters: the flags fix the cell layout before the entries are read, and the
// links are checked last, when texts and table are present.
vk_tstringarray *vk_stringarray_loadchunck(int filenum, int filelen, int offset) {
  if (vk_filechunck_openread(filenum, filelen, "SARR", offset) < 0) return nullptr;
  int version = 0;
  if (vk_filechunck_readversion(filenum, kloader, &version) != 0) {
    vk_filechunck_close(filenum);
    return nullptr;
  }
  vk_tstringarray *a = static_cast<vk_tstringarray *>(vk_mem_clearalloc(sizeof(vk_tstringarray), VK_HERE));
  a->text = vk_xarray_newfastarray(1, VK_HERE);
  // Starts in the layout without a table, complete enough for refuse to free it at any point from
  // here on.
  a->entries = vk_xarray_newfastarray(4, VK_HERE);
  if (!tiled(filenum)) return refuse(a, filenum);
  if (opensub(filenum, "NAME") >= 0) {
    int n = version <= kversionnamefield  ? vk_filechunck_readstring(filenum, a->name)
            : version <= kversionoldstring ? vk_filechunck_readpackedstringold(filenum, a->name)
                                           : vk_filechunck_readpackedstring(filenum, a->name);
    // Whatever the file held, the name ends inside its buffer.
    a->name[vk_stringmax] = 0;
    vk_filechunck_close(filenum);
    if (n < 0) return refuse(a, filenum);
  }
  if (opensub(filenum, "FLAG") >= 0) {
    int32_t flags = 0;
    bool ok = readints(filenum, &flags, 1);
    // Closed before the result is tested, here and for the sub-chunks below, because refuse closes
    // just one level.
    vk_filechunck_close(filenum);
    if (!ok) return refuse(a, filenum);
    a->flags = flags;
  }
  // A file without a FLAG chunk leaves the flags at 0 and so counts as one with the hash list.
  const bool withhash = !(a->flags & vk_stringarray_flagnohashlist);
  if (withhash) {
    // The 4-byte cells are replaced while still empty, and the table is made with them so that
    // hashed and the cell size agree.
    vk_xarray_free(a->entries, VK_HERE);
    a->entries = vk_xarray_newfastarray(sizeof(vk_tstringarrayentry), VK_HERE);
    a->hash = newtable();
  }

  bool haveentries = opensub(filenum, version < kversionhlst ? "TEXT" : "HLST") >= 0;
  if (haveentries) {
    bool ok = readentries(a, filenum, version);
    vk_filechunck_close(filenum);
    if (!ok) return refuse(a, filenum);
  }
  int textsize = opensub(filenum, "TBUF");
  bool havetext = textsize >= 0;
  if (havetext) {
    bool ok = readtext(a, filenum, version, textsize);
    vk_filechunck_close(filenum);
    if (!ok) return refuse(a, filenum);
  }
  // Entries without their text, or text without entries, give an empty array and not an error.
  if (!haveentries || !havetext) {
    vk_xarray_deleteall(a->entries, VK_HERE);
    vk_xarray_deleteall(a->text, VK_HERE);
  }
  bool havetable = false;
  // The table is read only where the entries also carry their bucket links; the two are useless
  // apart.
  if (withhash && version >= kversionhashstored && opensub(filenum, "HCRC") >= 0) {
    bool ok = readints(filenum, a->hash, vk_stringarray_nbbucket);
    vk_filechunck_close(filenum);
    if (!ok) return refuse(a, filenum);
    havetable = true;
  }
  // Also covers a newer file that lacks the HCRC chunk; the bucket links it stored are then
  // rebuilt.
  if (withhash && !havetable) {
    // Older files keep no table; their texts are checked before they are hashed.
    for (int i = 0, nb = count(a); i < nb; i++)
      if (!validoffset(a, offsetof_(a, i))) return refuse(a, filenum);
    rehash(a);
  }
  // Runs for rebuilt tables as well, since the links between equal texts still come from the file.
  if (!validate(a)) return refuse(a, filenum);
  vk_filechunck_close(filenum);
  return a;
}

// Writes the newest form only. A null array gives an empty SARR chunk. The result is that of
// closing the outer chunk.
int vk_stringarray_savechunck(vk_tstringarray *array, int filenum) {
  vk_filechunck_openwrite(filenum, "SARR");
  if (array == nullptr) return vk_filechunck_close(filenum);
  vk_filechunck_writeversion(filenum);
  vk_filechunck_openwrite(filenum, "NAME");
  vk_filechunck_writepackedstring(filenum, array->name);
  vk_filechunck_close(filenum);
  vk_filechunck_openwrite(filenum, "FLAG");
  // The flags go out before the entries because they tell the loader which cell layout follows.
  vk_filechunck_writeint(filenum, array->flags);
  vk_filechunck_close(filenum);
  vk_filechunck_openwrite(filenum, "HLST");
  const int nb = count(array);
  vk_filechunck_writeint(filenum, nb);
  if (!hashed(array)) {
    if (nb > 0) writeints(filenum, static_cast<int32_t *>(vk_xarray_getptrcell(array->entries)), nb);
  } else {
    for (int i = 0; i < nb; i++) {
      vk_tstringarrayentry *e = entry(array, i);
      // The order must match readentries field by field. The user pointer is not saved, as an
      // address means nothing in a later run.
      int32_t v[8] = {e->offset, e->previous, e->next, e->crc, e->bucketprevious, e->bucketnext, e->uservalue, e->userid};
      writeints(filenum, v, 8);
    }
  }
  vk_filechunck_close(filenum);
  vk_filechunck_openwrite(filenum, "TBUF");
  if (textlength(array) > 0) vk_filechunck_write(filenum, vk_xarray_getptrcell(array->text), textlength(array));
  vk_filechunck_close(filenum);
  // Without a table there is no HCRC chunk, and the loader does not look for one when the flag is
  // set.
  if (hashed(array)) {
    vk_filechunck_openwrite(filenum, "HCRC");
    writeints(filenum, array->hash, vk_stringarray_nbbucket);
    vk_filechunck_close(filenum);
  }
  return vk_filechunck_close(filenum);
}

// Returns null for a missing or empty file, for one that cannot be opened and for a damaged array.
vk_tstringarray *vk_stringarray_load(const char *filename) {
  int size = vk_file_getsize(filename);
  if (size <= 0) return nullptr;
  // The handle starts at -1, so an open that leaves it unset is seen as a failure.
  int h = -1;
  vk_file_open(filename, &h, 1);
  if (h < 0) return nullptr;
  vk_tstringarray *a = vk_stringarray_loadchunck(h, size, 0);
  vk_file_close(h);
  return a;
}

int vk_stringarray_save(vk_tstringarray *array, const char *filename) {
  if (array == nullptr || filename == nullptr) return -1;
  // The old file is removed first, so no tail of a longer one can remain. It is gone even if the
  // open below then fails.
  vk_file_kill(filename);
  int h = -1;
  vk_file_open(filename, &h, 0);
  if (h < 0) return -1;
  int size = vk_stringarray_savechunck(array, h);
  vk_file_close(h);
  return size;
}

// ---- Script operations ----

namespace {

using namespace vk_pimscript;

vk_tstringarray *A(int n) { return static_cast<vk_tstringarray *>(P(n)); }

// The array argument 0, or the report and the given result.
#define VK_ARRAY(name, result) \
  vk_tstringarray *name = A(0); \
  VK_PIMSCRIPT_NULL(name, result)

// Each binding reads its arguments by position, mostly with the array as argument 0, and
// operations without a result return 0 to the script. Saving a chunk skips the null report, since
// vk_stringarray_savechunck accepts a null array.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_stringarray_ginstall", vk_stringarray_ginstall),
    vk_pim_bindvoid("vk_stringarray_new", []() -> void * { return vk_stringarray_new(); }),
    vk_pim_bindint("vk_stringarray_free", [] {
      VK_ARRAY(a, 0);
      vk_stringarray_free(a);
      return 0;
    }),
    vk_pim_bindint("vk_stringarray_addref", [] {
      VK_ARRAY(a, 0);
      return vk_stringarray_addref(a);
    }),
    vk_pim_bindint("vk_stringarray_getref", [] {
      VK_ARRAY(a, 0);
      return vk_stringarray_getref(a);
    }),
    vk_pim_bindvoid("vk_stringarray_getparentclass", []() -> void * {
      VK_ARRAY(a, nullptr);
      return vk_stringarray_getparentclass(a);
    }),
    vk_pim_bindint("vk_stringarray_setparentclass", [] {
      VK_ARRAY(a, 0);
      // The script hands over the callback as a plain pointer; vk_stringarray_free later calls it
      // with the parent given here.
      vk_stringarray_setparentclass(a, P(1), reinterpret_cast<vk_tdeleteparentclass>(P(2)));
      return 0;
    }),
    vk_pim_bindvoid("vk_stringarray_getname", []() -> void * {
      VK_ARRAY(a, nullptr);
      return vk_stringarray_getname(a);
    }),
    vk_pim_bindint("vk_stringarray_setname", [] {
      VK_ARRAY(a, 0);
      vk_stringarray_setname(a, S(1));
      return 0;
    }),
    vk_pim_bindvoid("vk_stringarray_copy", []() -> void * {
      VK_ARRAY(a, nullptr);
      return vk_stringarray_copy(a);
    }),
    vk_pim_bindvoid("vk_stringarray_load", []() -> void * { return vk_stringarray_load(S(0)); }),
    vk_pim_bindint("vk_stringarray_save", [] {
      VK_ARRAY(a, -1);
      return vk_stringarray_save(a, S(1));
    }),
    vk_pim_bindvoid("vk_stringarray_loadchunck", []() -> void * { return vk_stringarray_loadchunck(I(0), I(1), I(2)); }),
    vk_pim_bindint("vk_stringarray_savechunck", [] { return vk_stringarray_savechunck(A(0), I(1)); }),
    vk_pim_bindint("vk_stringarray_insertstring", [] {
      // The failure value is -1 here and in the searches below, because 0 is a valid index.
      VK_ARRAY(a, -1);
      return vk_stringarray_insertstring(a, S(1));
    }),
    vk_pim_bindint("vk_stringarray_replacestring", [] {
      VK_ARRAY(a, 0);
      vk_stringarray_replacestring(a, I(1), S(2));
      return 0;
    }),
    vk_pim_bindint("vk_stringarray_deletestring", [] {
      VK_ARRAY(a, 0);
      vk_stringarray_deletestring(a, I(1));
      return 0;
    }),
    vk_pim_bindint("vk_stringarray_deleteall", [] {
      VK_ARRAY(a, 0);
      vk_stringarray_deleteall(a);
      return 0;
    }),
    vk_pim_bindint("vk_stringarray_purge", [] {
      VK_ARRAY(a, 0);
      vk_stringarray_purge(a);
      return 0;
    }),
    vk_pim_bindint("vk_stringarray_getnbstring", [] {
      VK_ARRAY(a, 0);
      return vk_stringarray_getnbstring(a);
    }),
    vk_pim_bindvoid("vk_stringarray_getstring", []() -> void * {
      VK_ARRAY(a, nullptr);
      return vk_stringarray_getstring(a, I(1));
    }),
    vk_pim_bindint("vk_stringarray_getstringindex", [] {
      VK_ARRAY(a, -1);
      return vk_stringarray_getstringindex(a, S(1));
    }),
    vk_pim_bindint("vk_stringarray_getstringindexcase", [] {
      VK_ARRAY(a, -1);
      return vk_stringarray_getstringindexcase(a, S(1));
    }),
    vk_pim_bindint("vk_stringarray_getnextstringindex", [] {
      VK_ARRAY(a, -1);
      return vk_stringarray_getnextstringindex(a, I(1));
    }),
    vk_pim_bindint("vk_stringarray_getnextstringindexcase", [] {
      VK_ARRAY(a, -1);
      return vk_stringarray_getnextstringindexcase(a, I(1));
    }),
    vk_pim_bindint("vk_stringarray_usehashlist", [] {
      VK_ARRAY(a, 0);
      vk_stringarray_usehashlist(a, I(1));
      return 0;
    }),
    vk_pim_bindint("vk_stringarray_ishashlistused", [] {
      VK_ARRAY(a, 0);
      return vk_stringarray_ishashlistused(a);
    }),
    vk_pim_bindint("vk_stringarray_getuservalue", [] {
      VK_ARRAY(a, 0);
      return vk_stringarray_getuservalue(a, I(1));
    }),
    vk_pim_bindint("vk_stringarray_setuservalue", [] {
      VK_ARRAY(a, 0);
      vk_stringarray_setuservalue(a, I(1), I(2));
      return 0;
    }),
    vk_pim_bindint("vk_stringarray_getuserid", [] {
      VK_ARRAY(a, 0);
      return vk_stringarray_getuserid(a, I(1));
    }),
    vk_pim_bindint("vk_stringarray_setuserid", [] {
      VK_ARRAY(a, 0);
      vk_stringarray_setuserid(a, I(1), I(2));
      return 0;
    }),
    vk_pim_bindvoid("vk_stringarray_getuserpointer", []() -> void * {
      VK_ARRAY(a, nullptr);
      return vk_stringarray_getuserpointer(a, I(1));
    }),
    vk_pim_bindint("vk_stringarray_setuserpointer", [] {
      VK_ARRAY(a, 0);
      vk_stringarray_setuserpointer(a, I(1), P(2));
      return 0;
    }),
};

#undef VK_ARRAY

}  // namespace

int vk_stringarray_importcb() {
  // The count comes from the table itself, so a new binding needs no other change.
  return vk_pim_importmodule("vk_stringarray", table, sizeof table / sizeof table[0]);
}
int vk_stringarray_ginstall() { return vk_stringarray_importcb(); }
