// Precompiled headers: the PPCH chunk files that hold the declarations a compiler needs (defines,
// templates, constants, types, functions, class lists), the tables they fill, their packed form,
// and the declaration packs that the program carries for its modules.
#include <cstring>
#include <initializer_list>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_stringarray.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "file/vk_filememory.h"
#include "file/vk_packfile.h"
#include "script/vk_pim.h"

// Loads PPCH chunk files into the shared tables of vk_pimdeclarations. The loader copies each
// sub-chunk into memory and closes the file, then header walks the copies twice: once to check
// them, once to append to the tables. A packed file is unpacked, installed as a memory file under
// a temporary name and given to the same loader; a declaration pack goes through that packed path
// in turn. Tables are made on first use and grow with every load until vk_pim_freedeclarations
// releases them. Packs are found only after vk_pim_setdeclarationpacks has registered them.
vk_tpimdeclarations vk_pimdeclarations;

namespace {

// A file whose VERS word is below firstversion is refused. textmax counts the terminating zero, so
// a text has at most 511 characters; it is also the cell size of the define values.
enum { firstversion = 0x3200, textmax = 512 };

const char loaderror[] = "vk_pim_loadprecompiledheader() error: ";

// The sub-chunks, in the order they are processed whatever their order in the file.
enum { vers, defi, tmpl, cons, type, func, clst, clsl, nbchunk };
// Indexed by the enum above, so the two lists must keep the same order.
const char *const tags[nbchunk] = {"VERS", "DEFI", "TMPL", "CONS", "TYPE", "FUNC", "CLST", "CLSL"};

// Reads the content of one sub-chunk; every length and count read from it is checked against
// the bytes left.
struct cursor {
  const uint8_t *bytes = nullptr;
  int size = 0;
  int at = 0;
  // Once false it stays false for this reading: later reads give 0, null or an empty text. Callers
  // can therefore read several fields in a row and test ok once, before using any of them.
  bool ok = true;

  int left() const { return size - at; }
  int32_t word() {
    if (!ok || left() < 4) {
      ok = false;
      return 0;
    }
    const uint8_t *b = bytes + at;
    at += 4;
    // Built byte by byte, lowest first, so neither the alignment nor the host's byte order
    // matters: 00 32 00 00 gives 0x3200. The top byte is made unsigned first, because as an int a
    // value of 0x80 or more would be shifted into the sign bit.
    return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
  }
  // m bytes whose length m, read first, lies in low..high and inside the chunk.
  const uint8_t *block(int *m, int low, int high) {
    int n = word();
    // The test against left() is needed even when high came from left(): templates() takes high
    // before the length word is read, so it is 4 too large by now.
    if (!ok || n < low || n > high || n > left()) {
      ok = false;
      *m = 0;
      return nullptr;
    }
    const uint8_t *b = bytes + at;
    at += n;
    *m = n;
    return b;
  }
  // A text of 1 to 512 bytes with its terminating zero, copied into a 512-byte buffer.
  bool text(char *out) {
    int n;
    const uint8_t *b = block(&n, 1, textmax);
    out[0] = 0;
    if (b == nullptr) return false;
    memcpy(out, b, n);
    // The last byte becomes zero whatever the file held there, so the text always ends inside the
    // buffer, even at the full 512 bytes.
    out[n - 1] = 0;
    return true;
  }
  // A count of records of at least minimum bytes each.
  int count(int minimum) {
    int n = word();
    // Dividing avoids the overflow that n * minimum could have, and bounds the allocations made
    // from the count: with 100 bytes left and records of at least 9 bytes, 11 pass and 12 fail.
    if (!ok || n < 0 || n > left() / minimum) {
      ok = false;
      return 0;
    }
    return n;
  }
};

vk_tstringarray *names(vk_ref<vk_tstringarray> &table) {
  if (table == nullptr) table = vk_stringarray_new();
  return table;
}
vk_txarray *records(vk_ref<vk_txarray> &table, int cellsize) {
  if (table == nullptr) table = vk_xarray_newarray(cellsize, VK_HERE);
  return table;
}
// A new cell at the end of a record table (zero-filled).
template <typename T>
T *append(vk_ref<vk_txarray> &table) {
  // The cell size is fixed when the table is made, so a table must be used with the same T
  // everywhere.
  vk_txarray *x = records(table, sizeof(T));
  return static_cast<T *>(vk_xarray_insertcellend(x, VK_HERE));
}
char *copyblock(const void *bytes, int size) {
  // An empty block still gets one byte, set to zero, so it can be read as an empty text.
  char *b = static_cast<char *>(vk_mem_alloc(size > 0 ? size : 1, VK_HERE));
  if (size > 0) memcpy(b, bytes, size);
  else b[0] = 0;
  return b;
}
int addname(vk_ref<vk_tstringarray> &table, const char *name) { return vk_stringarray_insertstring(names(table), name); }

// One reading of the sub-chunks. The first reading only checks (apply false); the second, made
// when the first found every chunk whole, appends to the tables, so a damaged header adds nothing.
struct header {
  cursor chunks[nbchunk];
  bool apply = false;
  int nbtype = 0;    // types of this file, for the type numbers of its functions
  int *typemap = nullptr;  // position in this file's TYPE chunk -> type-name index
  const char *damaged = nullptr;

  // Works on a copy of the cursor, so each pass starts at byte 0 and chunks keeps the pointers
  // that the loader frees. A chunk that is present but empty has a non-null pointer, goes on to
  // its step and fails there at the count.
  bool read(int chunk, bool (header::*step)(cursor &)) {
    cursor c = chunks[chunk];
    c.at = 0;
    c.ok = true;
    if (c.size == 0 && c.bytes == nullptr) return true;  // absent: optional
    if ((this->*step)(c) && c.ok) return true;
    damaged = tags[chunk];
    return false;
  }

  bool defines(cursor &c) {
    vk_tstring name;
    // The smallest record is 9 bytes: a length and one byte for the name, then a length for a
    // value that may be empty.
    for (int n = c.count(9), k = 0; k < n; k++) {
      int m;
      c.text(name);
      const uint8_t *value = c.block(&m, 0, textmax);
      if (!c.ok) return false;
      if (!apply) continue;
      addname(vk_pimdeclarations.definenames, name);
      char *cell = static_cast<char *>(vk_xarray_insertcellend(records(vk_pimdeclarations.definevalues, textmax), VK_HERE));
      // m is at most textmax, so the value fits the cell; one of the full 512 bytes loses its last
      // byte to the zero.
      memcpy(cell, value, m);
      cell[textmax - 1] = 0;
    }
    return c.ok;
  }

  bool templates(cursor &c) {
    vk_tstring name, text;
    // 17 is a 5-byte name plus three words: the body's length, the value and the number of texts.
    for (int n = c.count(17), k = 0; k < n; k++) {
      int m;
      c.text(name);
      const uint8_t *body = c.block(&m, 0, c.left());
      int value = c.word();
      int nbtext = c.count(5);
      if (!c.ok) return false;
      vk_tpimtemplate *t = nullptr;
      if (apply) {
        addname(vk_pimdeclarations.templatenames, name);
        t = append<vk_tpimtemplate>(vk_pimdeclarations.templates);
        t->body = copyblock(body, m);
        t->bodysize = m;
        t->value = value;
        t->nbtext = nbtext;
        // Four bytes a reference, which relies on vk_ref being one 32-bit word; the extra four
        // keep the size above zero when there are no texts.
        t->texts = static_cast<vk_ref<char> *>(vk_mem_clearalloc(nbtext * 4 + 4, VK_HERE));
      }
      for (int e = 0; e < nbtext; e++) {
        int length;
        const uint8_t *b = c.block(&length, 1, textmax);
        if (!c.ok) return false;
        if (apply) {
          // Goes through a buffer so that the terminating zero can be forced without writing to
          // the chunk's bytes.
          memcpy(text, b, length);
          text[length - 1] = 0;
          t->texts[e] = copyblock(text, length);
        }
      }
    }
    return c.ok;
  }

  // Names each with a value: the constants (their types) and the class labels.
  template <vk_ref<vk_tstringarray> vk_tpimdeclarations::*table>
  bool namedvalues(cursor &c) {
    vk_tstring name;
    for (int n = c.count(9), k = 0; k < n; k++) {
      c.text(name);
      int value = c.word();
      if (!c.ok) return false;
      // The two arguments may be evaluated in either order: both reach the table through names(),
      // which makes it only once.
      if (apply) vk_stringarray_setuservalue(names(vk_pimdeclarations.*table), addname(vk_pimdeclarations.*table, name), value);
    }
    return c.ok;
  }

  bool types(cursor &c) {
    vk_tstring name, field;
    // Set in the checking pass too, since functions() tests its type numbers against it.
    nbtype = c.count(13);
    if (apply) typemap = static_cast<int *>(vk_mem_clearalloc(nbtype * 4 + 4, VK_HERE));
    // Records already there from earlier loads. Fields refer to their type by its place in the
    // whole table: with 40 records present, the third type of this file (t = 2) is 42.
    int base = apply ? vk_xarray_getnbcell(records(vk_pimdeclarations.types, sizeof(vk_tpimtype))) : 0;
    for (int t = 0; t < nbtype; t++) {
      c.text(name);
      int size = c.word();
      int nbfield = c.count(17);
      if (!c.ok) return false;
      vk_tpimtype *record = nullptr;
      if (apply) {
        vk_tstringarray *typenames = names(vk_pimdeclarations.typenames);
        // A type name that is already known keeps its index. If this file's type 0 is found at
        // index 7, typemap[0] is 7 and a parameter of type 0 is recorded as 7.
        int index = vk_stringarray_getstringindexcase(typenames, name);
        typemap[t] = index >= 0 ? index : vk_stringarray_insertstring(typenames, name);
        vk_tstring sizeofname = "sizeof::";
        vk_str_append(sizeofname, name);
        addname(vk_pimdeclarations.sizeofnames, sizeofname);
        record = append<vk_tpimtype>(vk_pimdeclarations.types);
        record->size = size;
        record->nbfield = nbfield;
        record->fields = static_cast<vk_tpimtypefield *>(vk_mem_clearalloc(nbfield * sizeof(vk_tpimtypefield) + 4, VK_HERE));
      }
      for (int f = 0; f < nbfield; f++) {
        c.text(field);
        int code = c.word(), v0 = c.word(), v1 = c.word();
        if (!c.ok) return false;
        if (!apply) continue;
        vk_tstringarray *fieldnames = names(vk_pimdeclarations.fieldnames);
        int index = vk_stringarray_insertstring(fieldnames, field);
        // Leads from a field name back to its type's record (user value) and to its position in
        // that type (user id).
        vk_stringarray_setuservalue(fieldnames, index, base + t);
        vk_stringarray_setuserid(fieldnames, index, f);
        record->fields[f] = {index, code, {v0, v1}};
      }
    }
    return c.ok;
  }

  bool functions(cursor &c) {
    vk_tstring name, declaration;
    // 18 is the kind, two texts of at least 5 bytes each and the parameter count.
    for (int n = c.count(18), k = 0; k < n; k++) {
      int kind = c.word();
      c.text(name);
      c.text(declaration);
      int nbparameter = c.count(8);
      if (!c.ok) return false;
      vk_tpimfunctiondeclaration *record = nullptr;
      if (apply) {
        addname(vk_pimdeclarations.functionnames, name);
        record = append<vk_tpimfunctiondeclaration>(vk_pimdeclarations.functions);
        record->kind = kind;
        record->declaration = copyblock(declaration, vk_str_getsize(declaration) + 1);
        record->nbparameter = nbparameter;
        record->parameters =
            static_cast<vk_tpimparameter *>(vk_mem_clearalloc(nbparameter * sizeof(vk_tpimparameter) + 4, VK_HERE));
      }
      for (int p = 0; p < nbparameter; p++) {
        int value = c.word(), type = c.word();
        // A type number names a type of this file's own TYPE chunk.
        if (!c.ok || type < -1 || type >= nbtype) return false;
        // -1 means no type and is kept. Without a TYPE chunk nbtype is 0, so only -1 gets this far
        // and the null typemap is not read.
        if (apply) record->parameters[p] = {value, type < 0 ? -1 : typemap[type]};
      }
    }
    return c.ok;
  }

  bool classlist(cursor &c) {
    vk_tstring first, second;
    for (int n = c.count(10), k = 0; k < n; k++) {
      c.text(first);
      c.text(second);
      if (!c.ok) return false;
      if (!apply) continue;
      addname(vk_pimdeclarations.classlist[0], first);
      addname(vk_pimdeclarations.classlist[1], second);
    }
    return c.ok;
  }

  bool all() {
    // Stops at the first damaged chunk, which read() notes for the error message. TYPE must come
    // before FUNC, which needs nbtype and typemap.
    bool ok = read(defi, &header::defines) && read(tmpl, &header::templates) && read(cons, &header::namedvalues<&vk_tpimdeclarations::constantnames>) &&
              read(type, &header::types) && read(func, &header::functions) && read(clst, &header::classlist) &&
              read(clsl, &header::namedvalues<&vk_tpimdeclarations::classlabels>);
    vk_mem_dealloc(typemap, VK_HERE);
    typemap = nullptr;
    return ok;
  }
};

// The content of a sub-chunk of the open PPCH chunk (absent: no bytes); false when it could not
// be read whole.
bool readchunk(int file, int limit, const char *tag, cursor *c) {
  *c = cursor();
  if (vk_filechunck_openread(file, limit, tag, 0) < 0) return true;
  int start = vk_filechunck_getcurrentstart(file);
  // The first 8 bytes of the chunk are skipped and not counted: a start of 100 and an end of 150
  // give 42 bytes, read from 108.
  int size = vk_filechunck_getcurrentend(file) - start - 8;
  bool ok = size >= 0;
  // At least one byte is allocated, so a present chunk has a non-null pointer; read() tells empty
  // from absent by it.
  uint8_t *bytes = static_cast<uint8_t *>(vk_mem_alloc(ok && size > 0 ? size : 1, VK_HERE));
  if (ok && size > 0) {
    vk_filechunck_seek(file, start + 8, 0);
    ok = vk_filechunck_read(file, bytes, size) == size;
  }
  vk_filechunck_close(file);
  // Handed over even after a failed read, so the caller frees it in every case.
  c->bytes = bytes;
  c->size = ok ? size : 0;
  return ok;
}

// Only the pointer is kept, so the registered array must stay valid as long as packs are looked
// up.
const vk_tpimdeclarationpack *g_packs = nullptr;
int g_nbpack = 0;

}  // namespace

// Returns 1 when the tables were filled, else 0. A file that can't be opened or has no PPCH chunk
// gives 0 without a report; a wrong version or a damaged chunk is reported.
int vk_pim_loadprecompiledheader(const char *filename) {
  if (filename == nullptr) return 0;
  int size = vk_file_getsize(filename);
  int file = -1;
  vk_file_open(filename, &file, 1);
  if (file < 0) return 0;
  if (vk_filechunck_openread(file, size, "PPCH", 0) < 0) {
    vk_file_close(file);
    return 0;
  }
  header h;
  const char *unread = nullptr;
  for (int k = 0; k < nbchunk; k++)
    if (!readchunk(file, size, tags[k], &h.chunks[k]) && unread == nullptr) unread = tags[k];
  vk_filechunck_close(file);
  vk_file_close(file);
  // A copy, so h's own cursor does not move. An absent or unreadable VERS chunk reads as 0 and so
  // counts as a wrong version.
  cursor version = h.chunks[vers];
  int result = 0;
  if (version.word() < firstversion) {
    vk_pim_reporterror("Internal error", "vk_pim_loadprecompiledheader() error: wrong version found", 0);
  } else if (unread != nullptr || !h.all()) {
    vk_tstring detail;
    vk_str_copy(detail, loaderror);
    vk_str_append(detail, "damaged chunk found: ");
    vk_str_append(detail, unread ? unread : h.damaged);
    vk_pim_reporterror("Internal error", detail, 0);
  } else {
    // The result of this pass is not needed: it reads the same bytes with the same tests that have
    // just passed.
    h.apply = true;
    h.all();
    result = 1;
  }
  // Done on success and failure alike; the tables hold copies, so nothing points into these bytes.
  for (cursor &c : h.chunks) vk_mem_dealloc(const_cast<uint8_t *>(c.bytes), VK_HERE);
  return result;
}

int vk_pim_loadcompressedprecompiledheader(const char *filename) {
  uint8_t *buffer = nullptr;
  int size = 0;
  vk_packfile_load(filename, nullptr, &buffer, &size, "");
  if (buffer == nullptr) return 0;
  vk_tstring name;
  vk_sys_getfiletmp(name);
  vk_filememory_directinstall(name, buffer, size, vk_filememory_typeconstant);
  int result = vk_pim_loadprecompiledheader(name);
  // The memory file is uninstalled before the buffer it was installed with is freed; keep this
  // order.
  vk_filememory_uninstall(name);
  vk_mem_dealloc(buffer, VK_HERE);
  return result;
}

void vk_pim_freedeclarations() {
  vk_tpimdeclarations &d = vk_pimdeclarations;
  // The blocks owned by the records go first, while the tables that hold their pointers still
  // exist.
  if (d.templates) {
    for (int k = 0; k < vk_xarray_getnbcell(d.templates); k++) {
      vk_tpimtemplate *t = static_cast<vk_tpimtemplate *>(vk_xarray_getcell(d.templates, k, 0));
      for (int e = 0; e < t->nbtext; e++) vk_mem_dealloc(t->texts[e], VK_HERE);
      vk_mem_dealloc(t->texts, VK_HERE);
      vk_mem_dealloc(t->body, VK_HERE);
    }
  }
  if (d.types) {
    for (int k = 0; k < vk_xarray_getnbcell(d.types); k++)
      vk_mem_dealloc(static_cast<vk_tpimtype *>(vk_xarray_getcell(d.types, k, 0))->fields, VK_HERE);
  }
  if (d.functions) {
    for (int k = 0; k < vk_xarray_getnbcell(d.functions); k++) {
      vk_tpimfunctiondeclaration *f = static_cast<vk_tpimfunctiondeclaration *>(vk_xarray_getcell(d.functions, k, 0));
      vk_mem_dealloc(f->declaration, VK_HERE);
      vk_mem_dealloc(f->parameters, VK_HERE);
    }
  }
  for (vk_ref<vk_txarray> *x : {&d.definevalues, &d.templates, &d.types, &d.functions})
    if (*x) vk_xarray_free(*x, VK_HERE);
  for (vk_ref<vk_tstringarray> *n : {&d.definenames, &d.templatenames, &d.constantnames, &d.typenames, &d.sizeofnames,
                                     &d.fieldnames, &d.functionnames, &d.classlist[0], &d.classlist[1], &d.classlabels})
    if (*n) vk_stringarray_free(*n);
  // Nulls every reference, so the next load makes new tables and a second call finds nothing to
  // free.
  memset(&d, 0, sizeof d);
}

void vk_pim_setdeclarationpacks(const vk_tpimdeclarationpack *packs, int count) {
  g_packs = packs;
  // A null array forces the count to 0, so the lookup loop never touches it.
  g_nbpack = packs ? count : 0;
}

const vk_tpimdeclarationpack *vk_pim_getdeclarationpack(const char *module) {
  if (module == nullptr) return nullptr;
  for (int k = 0; k < g_nbpack; k++)
    if (vk_str_cmpcase(g_packs[k].module, module) == 0) return &g_packs[k];
  return nullptr;
}

int vk_pim_loaddeclarationpack(const char *module) {
  const vk_tpimdeclarationpack *pack = vk_pim_getdeclarationpack(module);
  if (pack == nullptr) return 0;
  vk_tstring name;
  vk_sys_getfiletmp(name);
  // The pack's bytes are in packed form, hence the compressed loader, which installs a second
  // memory file for the unpacked content.
  vk_filememory_directinstall(name, const_cast<uint8_t *>(pack->bytes), pack->size, vk_filememory_typeconstant);
  int result = vk_pim_loadcompressedprecompiledheader(name);
  vk_filememory_uninstall(name);
  return result;
}
