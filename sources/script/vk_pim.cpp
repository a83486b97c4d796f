// The pim virtual machine: state, name lists, reports, operand access and argument accessors.
#include "script/vk_pim.h"

#include <cstdio>
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "math/vk_math.h"
#include "script/vk_plugin.h"

// Keeps lists of named entries and gives running script code typed access to its operands and
// arguments. The argument accessors resolve an index through the current class and instruction,
// then hand the operand to accessors that convert between int, float, long and pointer. While the
// plugin flag in vk_pimstate is set, the typed and text accessors use the plugin callback slots
// instead. The current class and instruction must therefore be set before an argument is read from
// an operand. An operand without a text of its own falls back to the class's symbol list, which is
// one of the name lists.
vk_tpimstate vk_pimstate;
vk_tpim *vk_pim_currentclass = nullptr;
int vk_pim_currentaddress = 0;
vk_tpiminstruction *vk_pim_currentinstruction = nullptr;

// ---------------------------------------------------------------------------------------------
// Name lists: the texts live in one growing pool, so a list of hundreds of names costs a few
// allocations only.

struct vk_tpimnames {
  int count;
  // Cells allocated in offsets, uservalues and userids, and in chain too while the index exists;
  // the four have to grow together.
  int capacity;
  // Offsets rather than pointers, because growing the pool can move it.
  vk_ref<int> offsets;  // start of each text in the pool
  vk_ref<int> uservalues;
  vk_ref<int> userids;
  vk_ref<char> pool;
  // Bytes used, terminators included. A deletion does not lower it, so the bytes of deleted texts
  // stay in the pool until the list is freed.
  int poolsize;
  int poolcapacity;
  // Lookup index, built on the first search of a long list and dropped by a deletion: bucket
  // heads and tails, and per text the next text of its bucket (in index order).
  vk_ref<int> heads;
  // The last text of each bucket, so that an append need not walk the chain.
  vk_ref<int> tails;
  vk_ref<int> chain;
};
// Holds only while a vk_ref takes four bytes, like the int fields beside it.
static_assert(sizeof(vk_tpimnames) == 44, "a name list is eleven words");

namespace {

// count is in elements, not bytes. The first add to a list passes a null array, so the
// reallocation has to accept null.
template <typename T>
T *grow(T *array, int count, const char *file, int line) {
  return static_cast<T *>(vk_mem_realloc(array, count * static_cast<int>(sizeof(T)), file, line));
}

}  // namespace

// The cleared block is a valid empty list: capacity 0 makes the first add allocate, and null heads
// mean that there is no index.
vk_tpimnames *vk_pim_namesnew() {
  return static_cast<vk_tpimnames *>(vk_mem_clearalloc(sizeof(vk_tpimnames), VK_HERE));
}

namespace {

enum { knamebuckets = 1024, kindexfrom = 16 };

// The checksum has to fold case the way vk_str_cmpcase does, or equal names would land in
// different buckets. The unsigned cast keeps the remainder within 0 to 1023 even for a negative
// checksum.
inline int bucket(const char *text) { return static_cast<int>(static_cast<uint32_t>(vk_str_getcrccase(text)) % knamebuckets); }

// The pointers are cleared because null heads are the sign for "no index" in add and find.
void dropindex(vk_tpimnames *n) {
  vk_mem_dealloc(n->heads, VK_HERE);
  vk_mem_dealloc(n->tails, VK_HERE);
  vk_mem_dealloc(n->chain, VK_HERE);
  n->heads = nullptr;
  n->tails = nullptr;
  n->chain = nullptr;
}

// Appends text i at the tail of its bucket, so a chain runs in ascending index order. If texts 3
// and 20 share an empty bucket, the head becomes 3, chain[3] becomes 20, chain[20] is -1 and the
// tail is 20.
void indexname(vk_tpimnames *n, int i) {
  int b = bucket(n->pool + n->offsets[i]);
  n->chain[i] = -1;
  if (n->tails[b] < 0)
    n->heads[b] = i;
  else
    n->chain[n->tails[b]] = i;
  n->tails[b] = i;
}

void buildindex(vk_tpimnames *n) {
  n->heads = static_cast<int *>(vk_mem_alloc(knamebuckets * 4, VK_HERE));
  n->tails = static_cast<int *>(vk_mem_alloc(knamebuckets * 4, VK_HERE));
  // Sized by capacity, not count, so that later adds can be chained without a reallocation until
  // the list itself grows.
  n->chain = static_cast<int *>(vk_mem_alloc(n->capacity * 4, VK_HERE));
  // Filling with 0xff bytes sets each int to -1, the mark for an empty bucket.
  memset(n->heads, 0xff, knamebuckets * 4);
  memset(n->tails, 0xff, knamebuckets * 4);
  for (int i = 0; i < n->count; i++) indexname(n, i);
}

}  // namespace

void vk_pim_namesfree(vk_tpimnames *n) {
  if (n == nullptr) return;
  dropindex(n);
  vk_mem_dealloc(n->offsets, VK_HERE);
  vk_mem_dealloc(n->uservalues, VK_HERE);
  vk_mem_dealloc(n->userids, VK_HERE);
  vk_mem_dealloc(n->pool, VK_HERE);
  vk_mem_dealloc(n, VK_HERE);
}

// Appends without looking for duplicates and returns the new index, or -1 for a null list. A null
// text is stored as an empty one. The text must not point into this list's own pool, since the
// pool may move before the copy is made.
int vk_pim_namesadd(vk_tpimnames *n, const char *text) {
  if (n == nullptr) return -1;
  if (text == nullptr) text = "";
  int size = vk_str_getsize(text);
  if (n->count == n->capacity) {
    n->capacity = n->capacity < 16 ? 16 : n->capacity * 2;
    n->offsets = grow(n->offsets.get(), n->capacity, VK_HERE);
    n->uservalues = grow(n->uservalues.get(), n->capacity, VK_HERE);
    n->userids = grow(n->userids.get(), n->capacity, VK_HERE);
    if (n->chain) n->chain = grow(n->chain.get(), n->capacity, VK_HERE);
  }
  if (n->poolsize + size + 1 > n->poolcapacity) {
    // Doubles until the text and its terminator fit: with 1000 bytes used and a text of 30, 1031
    // exceeds 1024 and the pool becomes 2048.
    int c = n->poolcapacity < 1024 ? 1024 : n->poolcapacity * 2;
    while (c < n->poolsize + size + 1) c *= 2;
    n->pool = grow(n->pool.get(), c, VK_HERE);
    n->poolcapacity = c;
  }
  memcpy(n->pool + n->poolsize, text, size);
  n->pool[n->poolsize + size] = 0;
  n->offsets[n->count] = n->poolsize;
  n->uservalues[n->count] = 0;
  n->userids[n->count] = 0;
  n->poolsize += size + 1;
  n->count++;
  // An existing index is kept up to date here; it reads the text back through offsets, so the
  // offset and the text must already be stored.
  if (n->heads) indexname(n, n->count - 1);
  return n->count - 1;
}

int vk_pim_namescount(const vk_tpimnames *n) { return n ? n->count : 0; }

// The pointer leads into the pool and holds only until an add makes the pool grow or the list is
// freed.
const char *vk_pim_namesget(const vk_tpimnames *n, int i) {
  if (n == nullptr || i < 0 || i >= n->count) return "";
  return n->pool + n->offsets[i];
}

// Returns the lowest index whose text matches with case folded, or -1. Below 16 names it scans in
// order; from 16 on it walks one bucket, whose ascending chain gives the same answer when there
// are duplicates.
int vk_pim_namesfind(const vk_tpimnames *names, const char *text) {
  if (names == nullptr || text == nullptr) return -1;
  // The list is const to callers, but the first search of a long list builds the index inside it.
  vk_tpimnames *n = const_cast<vk_tpimnames *>(names);
  if (n->heads == nullptr && n->count >= kindexfrom) buildindex(n);
  if (n->heads == nullptr) {
    for (int i = 0; i < n->count; i++)
      if (vk_str_cmpcase(n->pool + n->offsets[i], text) == 0) return i;
    return -1;
  }
  for (int i = n->heads[bucket(text)]; i >= 0; i = n->chain[i])
    if (vk_str_cmpcase(n->pool + n->offsets[i], text) == 0) return i;
  return -1;
}

int vk_pim_namesgetuservalue(const vk_tpimnames *n, int i) {
  return (n && i >= 0 && i < n->count) ? n->uservalues[i] : 0;
}

int vk_pim_namesgetuserid(const vk_tpimnames *n, int i) { return (n && i >= 0 && i < n->count) ? n->userids[i] : 0; }

void vk_pim_namessetuser(vk_tpimnames *n, int i, int uservalue, int userid) {
  if (n == nullptr || i < 0 || i >= n->count) return;
  n->uservalues[i] = uservalue;
  n->userids[i] = userid;
}

// Moves the later entries down by one, so indexes above i that callers hold become stale: deleting
// 2 of 5 moves entries 3 and 4 to 2 and 3.
void vk_pim_namesdelete(vk_tpimnames *n, int i) {
  if (n == nullptr || i < 0 || i >= n->count) return;
  int rest = n->count - i - 1;
  memmove(n->offsets + i, n->offsets + i + 1, rest * sizeof(int));
  memmove(n->uservalues + i, n->uservalues + i + 1, rest * sizeof(int));
  memmove(n->userids + i, n->userids + i + 1, rest * sizeof(int));
  n->count--;
  // The chains store indexes that have just shifted, so the whole index goes; the next search of a
  // list that is still long builds it again.
  dropindex(n);
}

// ---------------------------------------------------------------------------------------------
// Module

void vk_pim_reporterror(const char *message, const char *detail, int line) {
  char text[32];
  snprintf(text, sizeof text, "Line:%d", line);
  vk_winbox_printmessage(message ? message : "", 0xf800);
  vk_winbox_printmessage(text, 0xf800);
  if (detail) vk_winbox_printmessage(detail, 0xf800);
}

// ---------------------------------------------------------------------------------------------
// Operand access

namespace {

// Copied bytewise because a base plus a script's offset need not be aligned.
inline int32_t loadi32(const uint8_t *p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline float loadf32(const uint8_t *p) {
  float v;
  memcpy(&v, p, 4);
  return v;
}

// Base address of a memory access: a constant's pointer value or the variable's current value.
inline uint8_t *accessbase(const vk_tpimoperand *o) {
  // A variable's storage holds a 32-bit address as its first word, so one more load is needed; a
  // constant carries the address in pvalue itself.
  if (o->kind >= 0) return static_cast<uint8_t *>(vk_wordtoptr(static_cast<uint32_t>(loadi32(static_cast<uint8_t *>(o->pvalue)))));
  return static_cast<uint8_t *>(o->pvalue);
}

// With any other access value the operand stands for its own constant or variable and not for a
// memory cell.
inline bool hasaccess(const vk_tpimoperand *o) { return o->access >= 1 && o->access <= 10; }

// An int read from the cell p of a memory access of that kind.
int cellint(const uint8_t *p, int access) {
  switch (access) {
    case vk_pim_accessfloat:
      return vk_math_ftoi(loadf32(p));
    case vk_pim_accessint8:
      return static_cast<int8_t>(p[0]);
    case vk_pim_accessuint8:
      return p[0];
    case vk_pim_accessint16: {
      int16_t v;
      memcpy(&v, p, 2);
      return v;
    }
    case vk_pim_accessuint16: {
      uint16_t v;
      memcpy(&v, p, 2);
      return v;
    }
    case vk_pim_accessfloat64: {
      double d;
      memcpy(&d, p, 8);
      // The double passes through float first, so large values lose low digits: 16777217.0 gives
      // 16777216.
      return vk_math_ftoi(static_cast<float>(d));
    }
    default:
      return loadi32(p);
  }
}

int memreadint(const vk_tpimoperand *o) {
  const uint8_t *b = accessbase(o);
  // The base is tested before the offset is added, so a null base with offset 8 gives 0 instead of
  // a read at address 8.
  if (b == nullptr) return 0;
  return cellint(b + o->offset, o->access);
}

float memreadfloat(const vk_tpimoperand *o) {
  const uint8_t *b = accessbase(o);
  if (b == nullptr) return 0.0f;
  const uint8_t *p = b + o->offset;
  switch (o->access) {
    case vk_pim_accessfloat:
      return loadf32(p);
    case vk_pim_accessuint:
    case vk_pim_accessulong:
      // Converted as unsigned, so a word with its top bit set gives a large positive float and not
      // a negative one.
      return static_cast<float>(static_cast<uint32_t>(loadi32(p)));
    case vk_pim_accessfloat64: {
      double d;
      memcpy(&d, p, 8);
      return static_cast<float>(d);
    }
    case vk_pim_accessint8:
    case vk_pim_accessuint8:
    case vk_pim_accessint16:
    case vk_pim_accessuint16:
      return static_cast<float>(cellint(p, o->access));
    default:
      return static_cast<float>(loadi32(p));
  }
}

// Narrow cells keep the low bits only, so 300 written to a byte stores 44. Signed and unsigned
// kinds share a case because those bits are the same.
void memwriteint(const vk_tpimoperand *o, int v) {
  uint8_t *b = accessbase(o);
  if (b == nullptr) return;
  uint8_t *p = b + o->offset;
  switch (o->access) {
    case vk_pim_accessfloat: {
      float f = static_cast<float>(v);
      memcpy(p, &f, 4);
      break;
    }
    case vk_pim_accessint8:
    case vk_pim_accessuint8:
      p[0] = static_cast<uint8_t>(v);
      break;
    case vk_pim_accessint16:
    case vk_pim_accessuint16: {
      uint16_t s = static_cast<uint16_t>(v);
      memcpy(p, &s, 2);
      break;
    }
    case vk_pim_accessfloat64: {
      double d = static_cast<float>(v);
      memcpy(p, &d, 8);
      break;
    }
    default:
      memcpy(p, &v, 4);
  }
}

void memwritefloat(const vk_tpimoperand *o, float f) {
  uint8_t *b = accessbase(o);
  if (b == nullptr) return;
  uint8_t *p = b + o->offset;
  switch (o->access) {
    case vk_pim_accessfloat:
      memcpy(p, &f, 4);
      break;
    case vk_pim_accessfloat64: {
      double d = f;
      memcpy(p, &d, 8);
      break;
    }
    default:
      // Integer cells take the converted value through memwriteint, which resolves the same base
      // again.
      memwriteint(o, vk_math_ftoi(f));
  }
}

// Value type of a constant operand, by its kind.
inline int constanttype(int kind) {
  if (kind == vk_pim_kindfloat) return vk_pim_typefloat;
  // Kinds such as -4 and -11 lie between these ranges and count as int, unless one of them is
  // vk_pim_kindfloat, which is tested first.
  if (kind == -3 || (kind <= -5 && kind >= -10) || (kind <= -12 && kind >= -16)) return vk_pim_typelong;
  return vk_pim_typeint;
}

}  // namespace

// With a memory access the cell's kind decides the type, whatever type the variable holding the
// address has.
int vk_pim_getoperandtype(const vk_tpimoperand *o) {
  if (hasaccess(o)) {
    if (o->access == vk_pim_accessfloat || o->access == vk_pim_accessfloat64) return vk_pim_typefloat;
    if (o->access == vk_pim_accesslongvoid) return vk_pim_typelong;
    return vk_pim_typeint;
  }
  // ivalue has two meanings: the type for a variable (kind from 0 up) and the int value for a
  // constant.
  return o->kind >= 0 ? o->ivalue : constanttype(o->kind);
}

// The memory access is tested first because it applies to constants and variables alike. A
// variable whose type is not int, long or float gives 0.
int vk_pim_getoperandint(const vk_tpimoperand *o) {
  if (hasaccess(o)) return memreadint(o);
  if (o->kind < 0) return o->ivalue;
  const uint8_t *p = static_cast<const uint8_t *>(o->pvalue);
  if (o->ivalue == vk_pim_typeint || o->ivalue == vk_pim_typelong) return loadi32(p);
  if (o->ivalue == vk_pim_typefloat) return vk_math_ftoi(loadf32(p));
  return 0;
}

vk_long vk_pim_getoperandlong(const vk_tpimoperand *o) {
  if (hasaccess(o)) return vk_long(memreadint(o));
  // A constant's long value is its pointer word, not ivalue.
  if (o->kind < 0) return vk_long(o->pvalue.word());
  return vk_long(vk_pim_getoperandint(o));
}

void *vk_pim_getoperandvoid(const vk_tpimoperand *o) {
  // The cast to int32_t keeps the low 32 bits, and the unsigned cast then stops them from being
  // sign-extended into an address.
  return vk_wordtoptr(static_cast<uint32_t>(static_cast<int32_t>(vk_pim_getoperandlong(o))));
}

float vk_pim_getoperandfloat(const vk_tpimoperand *o) {
  if (hasaccess(o)) return memreadfloat(o);
  if (o->kind < 0) return o->fvalue;
  const uint8_t *p = static_cast<const uint8_t *>(o->pvalue);
  if (o->ivalue == vk_pim_typefloat) return loadf32(p);
  if (o->ivalue == vk_pim_typeint || o->ivalue == vk_pim_typelong) return static_cast<float>(loadi32(p));
  return 0.0f;
}

// Converts to the type of the target. A plain constant is left unchanged, but a constant with a
// memory access is an address and is written through.
void vk_pim_setoperandint(vk_tpimoperand *o, int v) {
  if (hasaccess(o)) return memwriteint(o, v);
  if (o->kind < 0) return;
  uint8_t *p = static_cast<uint8_t *>(o->pvalue);
  if (o->ivalue == vk_pim_typeint || o->ivalue == vk_pim_typelong) {
    memcpy(p, &v, 4);
  } else if (o->ivalue == vk_pim_typefloat) {
    float f = static_cast<float>(v);
    memcpy(p, &f, 4);
  }
}

void vk_pim_setoperandlong(vk_tpimoperand *o, vk_long v) { vk_pim_setoperandint(o, static_cast<int>(v)); }

// The address word travels as an int, so only an int or long variable keeps it bit for bit; a
// float variable gets its numeric conversion.
void vk_pim_setoperandvoid(vk_tpimoperand *o, void *v) {
  vk_pim_setoperandint(o, static_cast<int>(vk_ptrtoword(v)));
}

void vk_pim_setoperandfloat(vk_tpimoperand *o, float f) {
  if (hasaccess(o)) return memwritefloat(o, f);
  if (o->kind < 0) return;
  uint8_t *p = static_cast<uint8_t *>(o->pvalue);
  if (o->ivalue == vk_pim_typefloat) {
    memcpy(p, &f, 4);
  } else if (o->ivalue == vk_pim_typeint || o->ivalue == vk_pim_typelong) {
    int v = vk_math_ftoi(f);
    memcpy(p, &v, 4);
  }
}

void *vk_pim_getoperandaddress(const vk_tpimoperand *o) {
  // For a variable this is the address of its storage, for a constant its pointer value.
  if (!hasaccess(o)) return o->pvalue;
  // Addresses are 32-bit words: the cell is the base word plus the offset, as scripts compute it.
  return vk_wordtoptr(vk_ptrtoword(accessbase(o)) + static_cast<uint32_t>(o->offset));
}

// The entry takes the type of the constant or variable itself, not that of the accessed cell as
// vk_pim_getoperandtype does: an int variable pointing at a float cell of 2.0 gives an int entry
// of 2. An unknown type leaves the entry unchanged.
void vk_pim_getoperandentry(const vk_tpimoperand *o, vk_tpimvariable *e) {
  int type = o->kind >= 0 ? o->ivalue : constanttype(o->kind);
  if (type == vk_pim_typeint) {
    int v = vk_pim_getoperandint(o);
    e->type = type;
    memcpy(&e->value[0], &v, 4);
  } else if (type == vk_pim_typefloat) {
    float f = vk_pim_getoperandfloat(o);
    e->type = type;
    memcpy(&e->value[0], &f, 4);
  } else if (type == vk_pim_typelong) {
    vk_long v = vk_pim_getoperandlong(o);
    e->type = type;
    memcpy(&e->value[0], &v, 4);
  }
}

// The entry's type picks the setter, and the setter converts to the operand's type: an int entry
// of 3 put into a float variable stores 3.0.
void vk_pim_setoperandentry(vk_tpimoperand *o, const vk_tpimvariable *e) {
  if (o->kind == vk_pim_kindint && !hasaccess(o)) return;
  int32_t v;
  memcpy(&v, &e->value[0], 4);
  if (e->type == vk_pim_typeint) {
    vk_pim_setoperandint(o, v);
  } else if (e->type == vk_pim_typefloat) {
    float f;
    memcpy(&f, &e->value[0], 4);
    vk_pim_setoperandfloat(o, f);
  } else if (e->type == vk_pim_typelong) {
    vk_pim_setoperandlong(o, vk_long(v));
  }
}

// ---------------------------------------------------------------------------------------------
// Argument accessors

namespace {

// Operand of argument n of the current instruction, or null when there is none.
vk_tpimoperand *argument(int index) {
  if (vk_pimstate.nbclass == 0 || vk_pim_currentclass == nullptr || vk_pim_currentinstruction == nullptr)
    return nullptr;
  vk_tpiminstruction *i = vk_pim_currentinstruction;
  // Operand 0 is not an argument, so argument n is operand n + 1: with 3 operands, indexes 0 and 1
  // are valid.
  if (index < 0 || index >= i->nboperand - 1) return nullptr;
  return &i->operands[index + 1];
}

int slotstring(int index, char *buffer) {
  const char *text = static_cast<const char *>(vk_plugin_callbackgetvoidparameter(index));
  // Cleared before the null test, so that a failed read leaves an empty string.
  if (buffer) buffer[0] = 0;
  if (text == nullptr) return -1;
  vk_str_copy(buffer, text);
  return 0;
}

// Needs a current class; callers get their operand from argument(), which has already checked for
// one.
const char *symboltext(const vk_tpimoperand *o) { return vk_pim_namesget(vk_pim_currentclass->symbols, o->symbol); }

}  // namespace

// Returns a pointer into the given text, not a copy: "string::abc" gives "abc". The size test
// makes sure that eight characters can be read before the comparison, which folds case.
const char *vk_pim_withoutstringprefix(const char *text) {
  if (vk_str_getsize(text) > 7) {
    char prefix[9];
    memcpy(prefix, text, 8);
    prefix[8] = 0;
    if (vk_str_cmpcase(prefix, "string::") == 0) return text + 8;
  }
  return text;
}

int vk_pim_ispluginargument() { return vk_pimstate.pluginargument ? 1 : 0; }
// A flag, not a counter: a single end closes the mode however many begins came before it.
void vk_pim_pluginargumentbegin() { vk_pimstate.pluginargument = 1; }
void vk_pim_pluginargumentend() { vk_pimstate.pluginargument = 0; }

namespace {

// An argument read from the plugin slots or from the calling instruction's operand; a missing
// operand gives 0 and -1.
template <typename V, V (*slot)(int), V (*operand)(const vk_tpimoperand *)>
int getargument(int index, V *value) {
  V v{};
  int result = 0;
  if (vk_pimstate.pluginargument) {
    v = slot(index);
  } else if (vk_tpimoperand *o = argument(index)) {
    v = operand(o);
  } else {
    result = -1;
  }
  if (value) *value = v;
  return result;
}

template <typename V, void (*slot)(int, V), void (*operand)(vk_tpimoperand *, V)>
int setargument(int index, V value) {
  if (vk_pimstate.pluginargument) {
    slot(index, value);
    return 0;
  }
  vk_tpimoperand *o = argument(index);
  if (o == nullptr) return -1;
  operand(o, value);
  return 0;
}

}  // namespace

int vk_pim_getargumentint(int index, int *value) {
  return getargument<int, vk_plugin_callbackgetintparameter, vk_pim_getoperandint>(index, value);
}
int vk_pim_getargumentlong(int index, vk_long *value) {
  return getargument<vk_long, vk_plugin_callbackgetlongparameter, vk_pim_getoperandlong>(index, value);
}
int vk_pim_getargumentfloat(int index, float *value) {
  return getargument<float, vk_plugin_callbackgetfloatparameter, vk_pim_getoperandfloat>(index, value);
}
int vk_pim_getargumentvoid(int index, void **value) {
  return getargument<void *, vk_plugin_callbackgetvoidparameter, vk_pim_getoperandvoid>(index, value);
}

int vk_pim_getargumentstring(int index, char *buffer) {
  if (vk_pimstate.pluginargument) return slotstring(index, buffer);
  if (buffer) buffer[0] = 0;
  vk_tpimoperand *o = argument(index);
  if (o == nullptr) return -1;
  const char *text = static_cast<const char *>(vk_pim_getoperandvoid(o));
  // A null pointer value means that the operand has no text in memory, so its symbol name serves
  // as the text.
  vk_str_copy(buffer, text ? text : symboltext(o));
  return 0;
}

// Callers must read the returned pointer and not the buffer, which stays untouched when the text
// is used in place. A text used in place lasts only as long as the script's own memory.
const char *vk_pim_getargumenttext(int index, char *buffer, const void *apart, int *size) {
  const char *text;
  if (vk_pimstate.pluginargument) {
    text = static_cast<const char *>(vk_plugin_callbackgetvoidparameter(index));
  } else {
    vk_tpimoperand *o = argument(index);
    text = o ? static_cast<const char *>(vk_pim_getoperandvoid(o)) : nullptr;
    if (o && text == nullptr) text = symboltext(o);
  }
  // A text that ends within the 512 units a copy keeps, and lies wholly apart from the buffer the
  // operation writes, reads the same in place as through the copy.
  if (text) {
    size_t n = strnlen(text, vk_stringsize);
    uintptr_t t = reinterpret_cast<uintptr_t>(text), a = reinterpret_cast<uintptr_t>(apart);
    // Both blocks count as full size: with 512 units, a text at 1000 and apart at 1400 overlap and
    // force the copy, while apart at 1512 does not.
    if (n < vk_stringsize && (apart == nullptr || t + vk_stringsize <= a || a + vk_stringsize <= t)) {
      if (size) *size = static_cast<int>(n);
      return text;
    }
  }
  // Reached for a missing, overlong or overlapping text; a missing one leaves the buffer empty and
  // the size 0.
  vk_pim_getargumentstring(index, buffer);
  if (size) *size = vk_str_getsize(buffer);
  return buffer;
}

// For an operand this takes the symbol name even when its value is a usable pointer, and strips
// the prefix. A plugin slot's text is copied as it is.
int vk_pim_getargumentstringonly(int index, char *buffer) {
  if (vk_pimstate.pluginargument) return slotstring(index, buffer);
  if (buffer) buffer[0] = 0;
  vk_tpimoperand *o = argument(index);
  if (o == nullptr) return -1;
  vk_str_copy(buffer, vk_pim_withoutstringprefix(symboltext(o)));
  return 0;
}

int vk_pim_setargumentint(int index, int value) {
  return setargument<int, vk_plugin_callbacksetintparameter, vk_pim_setoperandint>(index, value);
}
int vk_pim_setargumentlong(int index, vk_long value) {
  return setargument<vk_long, vk_plugin_callbacksetlongparameter, vk_pim_setoperandlong>(index, value);
}
int vk_pim_setargumentfloat(int index, float value) {
  return setargument<float, vk_plugin_callbacksetfloatparameter, vk_pim_setoperandfloat>(index, value);
}
int vk_pim_setargumentvoid(int index, void *value) {
  return setargument<void *, vk_plugin_callbacksetvoidparameter, vk_pim_setoperandvoid>(index, value);
}

// Gives the raw words without conversion, and looks at neither the plugin flag nor the memory
// access. For a constant only word0 is written; for a variable, eight bytes of storage are read.
int vk_pim_getargument(int index, uint32_t *word0, uint32_t *word1) {
  vk_tpimoperand *o = argument(index);
  if (o == nullptr) {
    if (word0) *word0 = 0;
    if (word1) *word1 = 0;
    return -1;
  }
  if (o->kind < 0) {
    if (word0) *word0 = o->pvalue.word();
  } else {
    const uint8_t *p = static_cast<const uint8_t *>(o->pvalue);
    if (word0) memcpy(word0, p, 4);
    if (word1) memcpy(word1, p + 4, 4);
  }
  return 0;
}

// Writes both words unconverted into a variable's storage, which must hold eight bytes. A constant
// is left alone and still gives 0.
int vk_pim_setargument(int index, uint32_t word0, uint32_t word1) {
  vk_tpimoperand *o = argument(index);
  if (o == nullptr) return -1;
  if (o->kind >= 0) {
    uint8_t *p = static_cast<uint8_t *>(o->pvalue);
    memcpy(p, &word0, 4);
    memcpy(p + 4, &word1, 4);
  }
  return 0;
}

// Looks only at the instruction's operand, even in plugin mode; -1 means that there is no such
// argument.
int vk_pim_getargumenttype(int index) {
  vk_tpimoperand *o = argument(index);
  return o ? vk_pim_getoperandtype(o) : -1;
}
