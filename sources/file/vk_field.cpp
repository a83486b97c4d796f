// Fields: the record, its keys by index and by name, moves, copies and attachments.
#include "file/vk_field.h"

#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "file/vk_fieldprivate.h"
#include "file/vk_textdocument.h"

namespace {

// Common gate for the indexed functions: a null field, a negative index or one past the last key
// gives null, which the callers turn into a no-op or a default. It also absorbs the -1 that
// vk_field_getkeyindex returns for an unknown name.
vk_tfieldkey *keyat(vk_tfield *field, int index) {
  if (field == nullptr || index < 0 || index >= field->nbkey) return nullptr;
  return &field->keys[index];
}

// Swaps whole records, so a sub-field pointer travels with its key and still has exactly one key
// holding it. There is no range check here; the callers test both indexes first.
void swapkeys(vk_tfield *field, int a, int b) {
  vk_tfieldkey t = field->keys[a];
  field->keys[a] = field->keys[b];
  field->keys[b] = t;
}

// Releases what the keys own and the key array itself.
void freekeys(vk_tfield *field) {
  // Each key gives up one reference on its sub-field; keys without one pass null, which
  // vk_field_free ignores.
  for (int i = 0; i < field->nbkey; i++) vk_field_free(field->keys[i].field);
  if (field->keys) vk_mem_dealloc(field->keys, VK_HERE);
  // Null array and zero count go together, so the field can take new keys afterwards.
  field->keys = nullptr;
  field->nbkey = 0;
}

}  // namespace

// size is the full size of dst, terminator included: a 64-byte name keeps at most 63 characters
// and longer text is cut without notice. A null src stores an empty string.
void vk_fieldprivate_copytext(char *dst, const char *src, int size) {
  int n = 0;
  if (src)
    while (n < size - 1 && src[n]) n++;
  if (n) memcpy(dst, src, static_cast<size_t>(n));
  dst[n] = 0;
}

// ---------------------------------------------------------------------------------------------
// Object

vk_tfield *vk_field_new() { return static_cast<vk_tfield *>(vk_mem_clearalloc(sizeof(vk_tfield), VK_HERE)); }

// ref counts the references beyond the first, so a new field starts at 0 and one free destroys it.
// After one vk_field_addref it is 1: the first free brings it to 0 and returns, the second brings
// it to -1 and releases everything.
void vk_field_free(vk_tfield *field) {
  if (field == nullptr) return;
  if (--field->ref >= 0) return;
  freekeys(field);
  vk_textdocument_free(field->texteditor);
  field->texteditor = nullptr;
  vk_fieldprivate_freegraph(field);
  // Runs only on the final release, while the record itself is still allocated but its keys and
  // documents are already gone. Both the pointer and the callback must be set for it to be called.
  if (field->parentclass && field->deleteparentclass) field->deleteparentclass(field->parentclass);
  vk_mem_dealloc(field, VK_HERE);
}

void vk_field_addref(vk_tfield *field) {
  if (field) field->ref++;
}
int vk_field_getref(vk_tfield *field) { return field ? field->ref : 0; }
void *vk_field_getparentclass(vk_tfield *field) { return field ? field->parentclass : nullptr; }
// Stores both pointers only; the parent set before is not released, and the callback waits for the
// last vk_field_free.
void vk_field_setparentclass(vk_tfield *field, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (field == nullptr) return;
  field->parentclass = parentclass;
  field->deleteparentclass = deleteparentclass;
}

// Points into the record itself, so it is valid only as long as the field lives.
char *vk_field_getname(vk_tfield *field) { return field ? field->name : nullptr; }
void vk_field_setname(vk_tfield *field, const char *name) {
  if (field) vk_fieldprivate_copytext(field->name, name, sizeof field->name);
}

// Deep copy of keys, sub-fields and documents. The copy starts with ref 0 and does not take over
// the name or the parent class.
vk_tfield *vk_field_copy(vk_tfield *field) {
  if (field == nullptr) return nullptr;
  vk_tfield *copy = vk_field_new();
  if (field->nbkey > 0) {
    size_t bytes = sizeof(vk_tfieldkey) * static_cast<size_t>(field->nbkey);
    copy->keys = static_cast<vk_tfieldkey *>(vk_mem_alloc(static_cast<int>(bytes), VK_HERE));
    memcpy(copy->keys, field->keys, bytes);
    copy->nbkey = field->nbkey;
    // After the memcpy the keys still point at the source's sub-fields. Each pointer must be
    // replaced by a copy of its own, or both fields would release the same sub-field.
    for (int i = 0; i < copy->nbkey; i++) copy->keys[i].field = vk_field_copy(field->keys[i].field);
  }
  copy->texteditor = vk_textdocument_copy(field->texteditor);
  const vk_tfieldgraphops *ops = vk_fieldprivate_graphops();
  // Without a registered copy operation the new field simply has no graph, rather than sharing the
  // source's handle.
  if (field->grapheditor && ops && ops->copy) copy->grapheditor = ops->copy(field->grapheditor);
  return copy;
}

// Empties the field but keeps the record, its name, reference count and parent class. The count is
// not consulted, so every other holder sees the field emptied too.
void vk_field_deleteall(vk_tfield *field) {
  if (field == nullptr) return;
  freekeys(field);
  vk_textdocument_free(field->texteditor);
  field->texteditor = nullptr;
  vk_fieldprivate_freegraph(field);
}

// ---------------------------------------------------------------------------------------------
// Keys by index

int vk_field_getnbkey(vk_tfield *field) { return field ? field->nbkey : 0; }

// Linear search that stops at the first match, so a later key of the same name can be reached only
// by index.
int vk_field_getkeyindex(vk_tfield *field, const char *keyname) {
  if (field == nullptr || keyname == nullptr) return -1;
  for (int i = 0; i < field->nbkey; i++)
    if (vk_str_cmpcase(field->keys[i].name, keyname) == 0) return i;
  return -1;
}

int vk_field_insertkey(vk_tfield *field, const char *keyname, const char *keyvalue, const char *keycontrol) {
  if (field == nullptr) return -1;
  int n = field->nbkey;
  vk_field_insertindexedkey(field, n, keyname, keyvalue, keycontrol);
  // The insertion returns nothing, so success is read from the count: n, the old count, is the new
  // key's index.
  return field->nbkey == n + 1 ? n : -1;
}

// An index equal to nbkey appends; anything beyond is ignored. The array is resized on every
// insertion, so pointers obtained earlier from the key getters may no longer be valid afterwards.
void vk_field_insertindexedkey(vk_tfield *field, int index, const char *keyname, const char *keyvalue,
                               const char *keycontrol) {
  if (field == nullptr || index < 0 || index > field->nbkey) return;
  int n = field->nbkey;
  field->keys = static_cast<vk_tfieldkey *>(
      vk_mem_realloc(field->keys, static_cast<int>(sizeof(vk_tfieldkey)) * (n + 1), VK_HERE));
  // Opens the gap: with 3 keys and index 1, the 2 records at 1 and 2 move to 2 and 3. Appending
  // moves nothing.
  memmove(&field->keys[index + 1], &field->keys[index], sizeof(vk_tfieldkey) * static_cast<size_t>(n - index));
  vk_tfieldkey *key = &field->keys[index];
  // The gap still holds the bytes of the key that was moved up, including its sub-field pointer.
  // Without clearing, two keys would release the same sub-field.
  memset(key, 0, sizeof *key);
  vk_fieldprivate_copytext(key->name, keyname, sizeof key->name);
  vk_fieldprivate_copytext(key->value, keyvalue, sizeof key->value);
  vk_fieldprivate_copytext(key->control, keycontrol, sizeof key->control);
  // The count grows before the key is controlled, so that the new index is already within range.
  field->nbkey = n + 1;
  vk_field_controlkey(field, index);
}

void vk_field_deletekey(vk_tfield *field, int index) {
  vk_tfieldkey *key = keyat(field, index);
  if (key == nullptr) return;
  // Must come before the memmove, which overwrites the only pointer this key has to its sub-field.
  vk_field_free(key->field);
  int n = field->nbkey - 1;
  // With 4 keys and index 1, n is 3 and the 2 records behind the key move down. The array is not
  // shrunk here; the next insertion resizes it to the exact count.
  memmove(&field->keys[index], &field->keys[index + 1], sizeof(vk_tfieldkey) * static_cast<size_t>(n - index));
  field->nbkey = n;
  // Keeps the rule that a field without keys has a null array, as freekeys leaves it.
  if (n == 0) {
    vk_mem_dealloc(field->keys, VK_HERE);
    field->keys = nullptr;
  }
}

// Replaces the three texts and leaves id, colour and sub-field alone. The control runs once, after
// all three are in place.
void vk_field_renamekey(vk_tfield *field, int index, const char *keyname, const char *keyvalue,
                        const char *keycontrol) {
  vk_tfieldkey *key = keyat(field, index);
  if (key == nullptr) return;
  vk_fieldprivate_copytext(key->name, keyname, sizeof key->name);
  vk_fieldprivate_copytext(key->value, keyvalue, sizeof key->value);
  vk_fieldprivate_copytext(key->control, keycontrol, sizeof key->control);
  vk_field_controlkey(field, index);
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

// Unlike a change of value or control text, a new name does not run vk_field_controlkey.
void vk_field_setindexedkeyname(vk_tfield *field, int index, const char *name) {
  vk_tfieldkey *key = keyat(field, index);
  if (key) vk_fieldprivate_copytext(key->name, name, sizeof key->name);
}

void vk_field_setindexedkeyvalue(vk_tfield *field, int index, const char *value) {
  vk_tfieldkey *key = keyat(field, index);
  if (key == nullptr) return;
  vk_fieldprivate_copytext(key->value, value, sizeof key->value);
  vk_field_controlkey(field, index);
}

void vk_field_setindexedkeycontrol(vk_tfield *field, int index, const char *control) {
  vk_tfieldkey *key = keyat(field, index);
  if (key == nullptr) return;
  vk_fieldprivate_copytext(key->control, control, sizeof key->control);
  vk_field_controlkey(field, index);
}

// Numbers are kept as text: the decimal form goes through the value setter and is therefore cut
// and controlled like any other value.
void vk_field_setindexedkeyint(vk_tfield *field, int index, int value) {
  vk_tstring text;
  vk_str_inttodec(text, value);
  vk_field_setindexedkeyvalue(field, index, text);
}

void vk_field_setindexedkeyfloat(vk_tfield *field, int index, float value) {
  vk_tstring text;
  vk_str_floattodec(text, value);
  vk_field_setindexedkeyvalue(field, index, text);
}

// A missing key and a stored id of 0 give the same result.
int vk_field_getindexedkeyid(vk_tfield *field, int index) {
  vk_tfieldkey *key = keyat(field, index);
  return key ? key->id : 0;
}

void vk_field_setindexedkeyid(vk_tfield *field, int index, int id) {
  vk_tfieldkey *key = keyat(field, index);
  if (key) key->id = id;
}

// The colour is packed as alpha, red, green, blue from the top byte down: 0x80FF2010 gives 128,
// 255, 32, 16. A missing key gives four zeros, and null outputs are skipped.
void vk_field_getindexedkeycolor(vk_tfield *field, int index, int *alpha, int *red, int *green, int *blue) {
  vk_tfieldkey *key = keyat(field, index);
  uint32_t c = key ? key->color : 0;
  if (alpha) *alpha = static_cast<int>(c >> 24);
  if (red) *red = static_cast<int>((c >> 16) & 255);
  if (green) *green = static_cast<int>((c >> 8) & 255);
  if (blue) *blue = static_cast<int>(c & 255);
}

void vk_field_setindexedkeycolor(vk_tfield *field, int index, int alpha, int red, int green, int blue) {
  vk_tfieldkey *key = keyat(field, index);
  if (key == nullptr) return;
  // Clamping keeps a component from spilling into its neighbour's byte: 300, -5, 16, 255 is stored
  // as 0xFF0010FF.
  auto clamp = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  key->color = clamp(alpha) << 24 | clamp(red) << 16 | clamp(green) << 8 | clamp(blue);
}

vk_tfield *vk_field_getindexedkeyfield(vk_tfield *field, int index) {
  vk_tfieldkey *key = keyat(field, index);
  return key ? key->field : nullptr;
}

// The key takes over the caller's reference: no vk_field_addref is made, and deleting the key
// releases the node. The node held before is not released here.
void vk_field_setindexedkeyfield(vk_tfield *field, int index, vk_tfield *node) {
  vk_tfieldkey *key = keyat(field, index);
  if (key) key->field = node;
}

// The first key, or an index out of range, stays where it is.
void vk_field_moveindexedkeyup(vk_tfield *field, int index) {
  if (field && index > 0 && index < field->nbkey) swapkeys(field, index, index - 1);
}

void vk_field_moveindexedkeydown(vk_tfield *field, int index) {
  if (field && index >= 0 && index < field->nbkey - 1) swapkeys(field, index, index + 1);
}

// Moves by neighbouring swaps, so the other keys keep their relative order: moving 0 to 2 in A B C
// D gives B C A D. A bad index is ignored, whereas a bad target is clamped, so 99 means the last
// place.
void vk_field_moveindexedkeytopos(vk_tfield *field, int index, int targetindex) {
  if (field == nullptr || index == targetindex || field->nbkey == 0) return;
  if (index < 0 || index >= field->nbkey) return;
  if (targetindex < 0) targetindex = 0;
  if (targetindex > field->nbkey - 1) targetindex = field->nbkey - 1;
  // At most one of the two loops runs; neither does if clamping made the target equal to index.
  for (; index < targetindex; index++) swapkeys(field, index, index + 1);
  for (; index > targetindex; index--) swapkeys(field, index, index - 1);
}

void vk_field_controlallkey(vk_tfield *field) {
  // A null field counts 0 keys, so the loop needs no test of its own.
  for (int i = 0; i < vk_field_getnbkey(field); i++) vk_field_controlkey(field, i);
}

// ---------------------------------------------------------------------------------------------
// Keys by name

char *vk_field_getnamedkeyvalue(vk_tfield *field, const char *keyname) {
  // An unknown name becomes index -1, which the indexed function rejects, so the result is null.
  // The other functions by name rely on the same chain.
  return vk_field_getindexedkeyvalue(field, vk_field_getkeyindex(field, keyname));
}
char *vk_field_getnamedkeycontrol(vk_tfield *field, const char *keyname) {
  return vk_field_getindexedkeycontrol(field, vk_field_getkeyindex(field, keyname));
}
int vk_field_getnamedkeyint(vk_tfield *field, const char *keyname, int param) {
  return vk_field_getindexedkeyint(field, vk_field_getkeyindex(field, keyname), param);
}
float vk_field_getnamedkeyfloat(vk_tfield *field, const char *keyname, int param) {
  return vk_field_getindexedkeyfloat(field, vk_field_getkeyindex(field, keyname), param);
}
int vk_field_getnamedkeyid(vk_tfield *field, const char *keyname) {
  return vk_field_getindexedkeyid(field, vk_field_getkeyindex(field, keyname));
}
void vk_field_getnamedkeycolor(vk_tfield *field, const char *keyname, int *alpha, int *red, int *green, int *blue) {
  vk_field_getindexedkeycolor(field, vk_field_getkeyindex(field, keyname), alpha, red, green, blue);
}
vk_tfield *vk_field_getnamedkeyfield(vk_tfield *field, const char *keyname) {
  return vk_field_getindexedkeyfield(field, vk_field_getkeyindex(field, keyname));
}
// keyname is the present name used for the search and name the new one; with duplicates only the
// first key is renamed.
void vk_field_setnamedkeyname(vk_tfield *field, const char *keyname, const char *name) {
  vk_field_setindexedkeyname(field, vk_field_getkeyindex(field, keyname), name);
}
void vk_field_setnamedkeyvalue(vk_tfield *field, const char *keyname, const char *value) {
  vk_field_setindexedkeyvalue(field, vk_field_getkeyindex(field, keyname), value);
}
void vk_field_setnamedkeyint(vk_tfield *field, const char *keyname, int value) {
  vk_field_setindexedkeyint(field, vk_field_getkeyindex(field, keyname), value);
}
void vk_field_setnamedkeyfloat(vk_tfield *field, const char *keyname, float value) {
  vk_field_setindexedkeyfloat(field, vk_field_getkeyindex(field, keyname), value);
}
void vk_field_setnamedkeycontrol(vk_tfield *field, const char *keyname, const char *control) {
  vk_field_setindexedkeycontrol(field, vk_field_getkeyindex(field, keyname), control);
}
void vk_field_setnamedkeyid(vk_tfield *field, const char *keyname, int id) {
  vk_field_setindexedkeyid(field, vk_field_getkeyindex(field, keyname), id);
}
void vk_field_setnamedkeycolor(vk_tfield *field, const char *keyname, int alpha, int red, int green, int blue) {
  vk_field_setindexedkeycolor(field, vk_field_getkeyindex(field, keyname), alpha, red, green, blue);
}
// If the name is unknown the node is not stored, and the caller still holds it.
void vk_field_setnamedkeyfield(vk_tfield *field, const char *keyname, vk_tfield *node) {
  vk_field_setindexedkeyfield(field, vk_field_getkeyindex(field, keyname), node);
}
void vk_field_movenamedkeyup(vk_tfield *field, const char *keyname) {
  vk_field_moveindexedkeyup(field, vk_field_getkeyindex(field, keyname));
}
void vk_field_movenamedkeydown(vk_tfield *field, const char *keyname) {
  vk_field_moveindexedkeydown(field, vk_field_getkeyindex(field, keyname));
}
// Only the key to move is found by name; the target remains an index.
void vk_field_movenamedkeytopos(vk_tfield *field, const char *keyname, int targetindex) {
  vk_field_moveindexedkeytopos(field, vk_field_getkeyindex(field, keyname), targetindex);
}

// ---------------------------------------------------------------------------------------------
// Attachments and the editing window

vk_twbtexteditor *vk_field_gettexteditor(vk_tfield *field) { return field ? field->texteditor : nullptr; }
// Setting the document already held changes nothing; the comparison prevents it from being
// released and then stored again. Passing null releases the current one.
void vk_field_settexteditor(vk_tfield *field, vk_twbtexteditor *texteditor) {
  if (field == nullptr) return;
  // The field owns its document: the one it replaces is released.
  if (field->texteditor.get() != texteditor) vk_textdocument_free(field->texteditor);
  field->texteditor = texteditor;
}
vk_tgrapheditor *vk_field_getgrapheditor(vk_tfield *field) { return field ? field->grapheditor : nullptr; }
// Only stores the handle: unlike the text document, a graph that is replaced is not released here.
void vk_field_setgrapheditor(vk_tfield *field, vk_tgrapheditor *grapheditor) {
  if (field) field->grapheditor = grapheditor;
}

// This function and the four after it ignore their arguments, so null is accepted throughout.
int vk_field_window(vk_tfield *, const char *) { return 0; }
int vk_field_windowcalculatesizey(vk_tfield *) { return 0; }
vk_txarray *vk_field_windowcreate(vk_tfield *, vk_twbwindow *, int) { return nullptr; }
int vk_field_windowmanage(vk_tfield *, vk_twbwindow *, vk_txarray *) { return 0; }
int vk_field_windowcheckvalidity(vk_tfield *, vk_txarray *) { return 0; }
