// The pim loader: PIMX chunks read into classes, checked against their chunks before use.
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_lowmem.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_stringarray.h"
#include "core/vk_sys.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "file/vk_textdocument.h"
#include "file/vk_filememory.h"
#include "file/vk_filevirtualkeys.h"
#include "file/vk_packfile.h"
#include "script/vk_pim.h"

namespace {

enum {
  koldestversion = 12800,
  knewestversion = vk_engineversion,
  kmaxname = 512,
  // Stack capacities asked by a class are taken up to this; the stacks grow at run time anyway.
  kmaxstack = 65536,
};

// A sub-chunk's content, read whole and then parsed with every length checked against it.
struct content {
  uint8_t *bytes = nullptr;
  int size = 0;
  int pos = 0;
  bool ok = true;

  int remaining() const { return size - pos; }
  int32_t readint() {
    int32_t v = 0;
    if (remaining() < 4) {
      ok = false;
      pos = size;
      return 0;
    }
    memcpy(&v, bytes + pos, 4);
    pos += 4;
    return v;
  }
  float readfloat() {
    int32_t v = readint();
    float f;
    memcpy(&f, &v, 4);
    return f;
  }
  // A stored name: int32 length n (at most 512, within the content), n bytes with their zero.
  bool readname(char *name) {
    int n = readint();
    if (!ok || n < 0 || n > kmaxname || n > remaining()) return ok = false;
    int k = n < vk_stringmax ? n : vk_stringmax;
    memcpy(name, bytes + pos, k);
    name[k] = 0;
    pos += n;
    return true;
  }
  void release() {
    vk_mem_dealloc(bytes, VK_HERE);
    bytes = nullptr;
  }
};

struct reader {
  int file;
  int limit;
  const char *failedtag = nullptr;  // missing required sub-chunk
  const char *damagedtag = nullptr;  // present but not consistent

  // Opens a sub-chunk of the open PIMX chunk; true when found.
  bool open(const char *tag) { return vk_filechunck_openread(file, limit, tag, 0) >= 0; }

  bool read(const char *tag, content &c, bool required = true) {
    c = content();
    if (!open(tag)) {
      if (required && failedtag == nullptr) failedtag = tag;
      return false;
    }
    int start = vk_filechunck_getcurrentstart(file);
    int size = vk_filechunck_getcurrentend(file) - start - 8;
    bool ok = size >= 0;
    if (ok && size > 0) {
      c.bytes = static_cast<uint8_t *>(vk_mem_alloc(size, VK_HERE));
      vk_filechunck_seek(file, start + 8, 0);
      ok = vk_filechunck_read(file, c.bytes, size) == size;
      c.size = size;
    }
    vk_filechunck_close(file);
    if (!ok) {
      c.release();
      damaged(tag);
    }
    return ok;
  }

  // A sub-chunk holding one count; false (reported) when missing or short.
  bool count(const char *tag, int *value) {
    content c;
    *value = 0;
    if (!read(tag, c)) return false;
    *value = c.readint();
    bool ok = c.ok;
    c.release();
    if (!ok) damaged(tag);
    return ok;
  }

  void damaged(const char *tag) {
    if (damagedtag == nullptr) damagedtag = tag;
  }
  bool failed() const { return failedtag || damagedtag; }

  // A string array stored inside a sub-chunk, as a name list; null when absent.
  vk_tpimnames *names(const char *tag) {
    if (!open(tag)) return nullptr;
    vk_tstringarray *a = vk_stringarray_loadchunck(file, limit, 0);
    vk_filechunck_close(file);
    if (a == nullptr) {
      damaged(tag);
      return nullptr;
    }
    vk_tpimnames *n = vk_pim_namesnew();
    int count = vk_stringarray_getnbstring(a);
    for (int i = 0; i < count; i++) {
      int k = vk_pim_namesadd(n, vk_stringarray_getstring(a, i));
      vk_pim_namessetuser(n, k, vk_stringarray_getuservalue(a, i), vk_stringarray_getuserid(a, i));
    }
    vk_stringarray_free(a);
    return n;
  }
};

void report(const char *text, const char *tag, const char *what) {
  vk_tstring detail;
  vk_str_copy(detail, text);
  vk_str_append(detail, "[");
  vk_str_append(detail, tag);
  vk_str_append(detail, what);
  vk_pim_reporterror("Internal error", detail, 0);
}

// Tables of one data area: names and offsets (checked against the area's size) and the data.
bool readarea(reader &r, const char *ntag, const char *ttag, const char *sizetag, const char *datatag, int *nbtable,
              vk_ref<int> *tables, vk_ref<vk_tpimnames> *names, int *datasize, vk_ref<uint8_t> *data) {
  int nb = 0, size = 0;
  if (!r.count(ntag, &nb) || !r.count(sizetag, &size)) return false;
  if (size < 0) return r.damaged(sizetag), false;
  content t;
  if (!r.read(ttag, t)) return false;
  // Every table takes at least eight bytes.
  if (nb < 0 || nb > t.size / 8) {
    t.release();
    r.damaged(ntag);
    return false;
  }
  *nbtable = nb;
  *tables = static_cast<int *>(vk_mem_clearalloc(nb * 4 + 4, VK_HERE));
  *names = vk_pim_namesnew();
  for (int k = 0; k < nb; k++) {
    char name[vk_stringsize];
    if (!t.readname(name)) break;
    int offset = t.readint();
    if (offset < 0 || offset > size) t.ok = false;
    if (!t.ok) break;
    (*tables)[k] = offset;
    vk_pim_namesadd(*names, name);
  }
  bool ok = t.ok;
  t.release();
  if (!ok) return r.damaged(ttag), false;
  content d;
  if (!r.read(datatag, d)) return false;
  if (d.size < size) {
    d.release();
    return r.damaged(datatag), false;
  }
  *datasize = size;
  if (size > 0) {
    *data = static_cast<uint8_t *>(vk_mem_alloc(size, VK_HERE));
    memcpy(*data, d.bytes, size);
  }
  d.release();
  return true;
}

// The class body after VERS and CLAS; false when a sub-chunk is missing or damaged.
bool readbody(reader &r, vk_tpim *c, vk_tpimnewvariable **variables, int *nbvariable, vk_tpimnames **variablenames,
              int *nbstack, int *nbstackdata) {
  c->imports = r.names("IMPO");
  if (r.failed()) return false;
  if (!r.count("NSTK", nbstack) || !r.count("NSTD", nbstackdata)) return false;
  if (*nbstack < 0) *nbstack = 0;
  if (*nbstack > kmaxstack) *nbstack = kmaxstack;
  if (*nbstackdata < 0) *nbstackdata = 0;
  if (*nbstackdata > kmaxstack) *nbstackdata = kmaxstack;

  int nbinstruction = 0;
  if (!r.count("NKWD", &nbinstruction)) return false;
  if (nbinstruction < 0) return r.damaged("NKWD"), false;
  // Labels: each record takes at least twelve bytes; each points into the code.
  int nblabel = 0;
  if (!r.count("NLAB", &nblabel)) return false;
  content l;
  if (!r.read("LABE", l)) return false;
  if (nblabel < 0 || nblabel > l.size / 12) {
    l.release();
    return r.damaged("NLAB"), false;
  }
  c->nblabel = nblabel;
  c->labels = static_cast<vk_tpimlabel *>(vk_mem_clearalloc(nblabel * sizeof(vk_tpimlabel) + 4, VK_HERE));
  c->labelnames = vk_pim_namesnew();
  for (int k = 0; k < nblabel && l.ok; k++) {
    char name[vk_stringsize];
    int address = l.readint();
    if (!l.readname(name)) break;
    int second = l.readint();
    if (address < 0 || address > nbinstruction) l.ok = false;
    c->labels[k].instruction = address;
    c->labels[k].reserved = second;
    vk_pim_namesadd(c->labelnames, name);
  }
  bool ok = l.ok;
  l.release();
  if (!ok) return r.damaged("LABE"), false;

  // Code: two passes over KYWD, one to check the runs and count the operands, one to fill.
  content k;
  if (!r.read("KYWD", k)) return false;
  if (nbinstruction < 0 || nbinstruction > k.size / 16) {
    k.release();
    return r.damaged("NKWD"), false;
  }
  int nboperand = 0;
  for (int n = 0; n < nbinstruction && k.ok; n++) {
    k.pos += 12;
    int m = k.readint();
    if (m < 0 || m > k.remaining() / 28) {
      k.ok = false;
      break;
    }
    k.pos += m * 28;
    nboperand += m;
  }
  if (!k.ok) {
    k.release();
    return r.damaged("KYWD"), false;
  }
  c->symbols = r.names("KYWT");
  if (r.failed()) return k.release(), false;
  if (!readarea(r, "NTBS", "TABS", "NDTS", "DATS", &c->nbtable, &c->tables, &c->tablenames, &c->datasize, &c->data) ||
      !readarea(r, "NTBB", "TABB", "NDTB", "DATB", &c->nbtableb, &c->tablesb, &c->tablenamesb, &c->datasizeb,
                &c->datab))
    return k.release(), false;

  c->nbinstruction = nbinstruction;
  c->instructions = static_cast<vk_tpiminstruction *>(vk_mem_clearalloc((nbinstruction + 1) * sizeof(vk_tpiminstruction), VK_HERE));
  c->operands = nboperand ? static_cast<vk_tpimoperand *>(vk_mem_clearalloc(nboperand * sizeof(vk_tpimoperand), VK_HERE))
                          : nullptr;
  k.pos = 0;
  vk_tpimoperand *o = c->operands;
  for (int n = 0; n < nbinstruction; n++) {
    vk_tpiminstruction &i = c->instructions[n];
    i.line = k.readint();
    i.sourceline = k.readint();
    i.code = k.readint();
    i.nboperand = k.readint();
    i.operands = i.nboperand ? o : nullptr;
    for (int m = 0; m < i.nboperand; m++, o++) {
      o->symbol = k.readint();
      o->kind = k.readint();
      o->ivalue = k.readint();
      o->fvalue = k.readfloat();
      o->pvalue = vk_wordtoptr(static_cast<uint32_t>(k.readint()));
      o->access = k.readint();
      o->offset = k.readint();
      // Stored label and table references must name a label or table of this class.
      if (o->kind == vk_pim_kindlabel && (o->ivalue < 0 || o->ivalue >= nbinstruction)) k.ok = false;
      if (o->kind == vk_pim_kindtable && (o->ivalue < 0 || o->ivalue >= c->nbtable)) k.ok = false;
      if (o->kind == vk_pim_kindtableb && (o->ivalue < 0 || o->ivalue >= c->nbtableb)) k.ok = false;
      // A stored value is never an address of this process: no literal may claim to be a
      // variable or a binding.
      if (vk_pim_isliteral(vk_pim_namesget(c->symbols, o->symbol)) && (o->kind >= 0 || o->kind <= vk_pim_kindimport)) {
        o->kind = vk_pim_kindint;
        o->pvalue = vk_wordtoptr(static_cast<uint32_t>(o->ivalue));
      }
    }
  }
  ok = k.ok;
  k.release();
  if (!ok) return r.damaged("KYWD"), false;

  // Variables: each record takes at least eight bytes.
  int nbvar = 0;
  if (!r.count("NVAR", &nbvar)) return false;
  content v;
  if (!r.read("VARB", v)) return false;
  if (nbvar < 0 || nbvar > v.size / 8) {
    v.release();
    return r.damaged("NVAR"), false;
  }
  // A working array of native records (their names are native pointers): aligned as they need.
  *variables = static_cast<vk_tpimnewvariable *>(
      vk_lowmem_clearallocalign(nbvar * sizeof(vk_tpimnewvariable) + 4, alignof(vk_tpimnewvariable), VK_HERE));
  *variablenames = vk_pim_namesnew();
  for (int n = 0; n < nbvar && v.ok; n++) {
    vk_tpimnewvariable &e = (*variables)[n];
    char name[vk_stringsize];
    if (!v.readname(name)) break;
    vk_pim_namesadd(*variablenames, name);
    e.type = v.readint();
    if (e.type == vk_pim_typeint || e.type == vk_pim_typefloat || e.type == vk_pim_typelong)
      e.value = static_cast<uint32_t>(v.readint());
  }
  ok = v.ok;
  v.release();
  if (!ok) return r.damaged("VARB"), false;
  // The names' pool no longer moves.
  for (int n = 0; n < nbvar; n++) (*variables)[n].name = vk_pim_namesget(*variablenames, n);
  *nbvariable = nbvar;

  // The source text, kept when it has lines.
  if (r.open("PSRC")) {
    if (vk_filechunck_openread(r.file, r.limit, "ETXT", 0) >= 0) {
      vk_filechunck_close(r.file);
      vk_twbtexteditor *doc = vk_textdocument_loadchunck(r.file, r.limit, 0);
      if (vk_textdocument_getnbline(doc) > 0) c->source = doc;
      else vk_textdocument_free(doc);
    }
    vk_filechunck_close(r.file);
  }
  return true;
}

}  // namespace

vk_tpim *vk_pim_loadchunck(int filenum, int filelen, int offset) {
  int group = vk_pim_newgroup();
  vk_tpim *first = nullptr;
  reader r;
  r.file = filenum;
  r.limit = filelen;
  while (vk_filechunck_openread(filenum, filelen, "PIMX", offset) >= 0) {
    int version = 0;
    content vers;
    if (r.read("VERS", vers)) {
      version = vers.readint();
      if (!vers.ok) r.damaged("VERS");
    }
    vers.release();
    vk_tpim *c = static_cast<vk_tpim *>(vk_mem_clearalloc(sizeof(vk_tpim), VK_HERE));
    if (!r.failed()) {
      if (!r.open("CLAS")) {
        r.failedtag = "CLAS";
      } else {
        if (vk_filechunck_readpackedstring(filenum, c->name) < 0) r.damaged("CLAS");
        vk_filechunck_close(filenum);
      }
    }
    if (r.failed()) {
      vk_pim_discardclass(c);
      offset = vk_filechunck_close(filenum);
      break;
    }
    if (version > knewestversion) {
      offset = vk_filechunck_close(filenum);
      vk_winbox_printmessage("vk_pim_loadchunck() error: newer version found:", 0x8000);
      vk_winbox_printmessage(c->name, 0x8000);
      vk_pim_discardclass(c);
      break;
    }
    if (vk_pim_getnamedclass(c->name)) {
      vk_winbox_printconsol("vk_pim::loadchunck() error: an other class with same name allready exist:");
      vk_winbox_printconsol(c->name);
      vk_pim_discardclass(c);
      offset = vk_filechunck_close(filenum);
      continue;
    }
    if (version < koldestversion) {
      vk_tstring text;
      vk_str_copy(text, "vk_pim_loadchunck() error: wrong version found, class: ");
      vk_str_append(text, c->name);
      vk_pim_reporterror("Internal error", text, 0);
      vk_pim_discardclass(c);
      offset = vk_filechunck_close(filenum);
      continue;
    }
    vk_tpimnewvariable *variables = nullptr;
    vk_tpimnames *names = nullptr;
    int nbvariable = 0, nbstack = 0, nbstackdata = 0;
    bool ok = readbody(r, c, &variables, &nbvariable, &names, &nbstack, &nbstackdata);
    offset = vk_filechunck_close(filenum);
    if (ok) {
      vk_pim_addclass(c, group, variables, nbvariable, nbstack, nbstackdata);
      if (first == nullptr) first = c;
    } else {
      vk_pim_discardclass(c);
    }
    vk_lowmem_deallocalign(variables, VK_HERE);
    vk_pim_namesfree(names);
    if (!ok) break;
  }
  if (r.failedtag) report("vk_pim_loadchunck() error: ", r.failedtag, "] not found!");
  else if (r.damagedtag) report("vk_pim_loadchunck() error: ", r.damagedtag, "] not valid!");
  if (first == nullptr) {
    vk_pim_dropgroup(group);
    return nullptr;
  }
  vk_pim_linkall();
  // Imports of the classes just read, in file order; a callback may load or free classes, so the
  // group is copied first.
  int n = vk_pimstate.groups[group].nbclass;
  auto *read = static_cast<vk_ref<vk_tpim> *>(vk_mem_alloc(n * static_cast<int>(sizeof(vk_ref<vk_tpim>)), VK_HERE));
  memcpy(read, vk_pimstate.groups[group].classes, n * sizeof(vk_ref<vk_tpim>));
  for (int k = 0; k < n; k++)
    if (vk_pim_getnamedclass(read[k]->name) == read[k]) vk_pim_processimport(read[k]);
  vk_mem_dealloc(read, VK_HERE);
  return first;
}

namespace {

// Packs inside packs are followed this deep at most.
enum { kmaxpacknesting = 8 };

vk_tpim *loadfile(const char *filename, int depth);

// A pack: unpacked into a memory file, which is loaded again (it may be a pack itself).
vk_tpim *loadpack(const char *filename, int size, int depth) {
  if (depth >= kmaxpacknesting) {
    vk_winbox_printmessage("vk_pim_load() error: packs nested too deep:", 0x8000);
    vk_winbox_printmessage(filename, 0x8000);
    return nullptr;
  }
  uint8_t *block = static_cast<uint8_t *>(vk_mem_alloc(size, VK_HERE));
  int file = -1;
  vk_file_open(filename, &file, 1);
  int got = file >= 0 ? vk_file_read(file, block, size) : 0;
  if (file >= 0) vk_file_close(file);
  if (got != size) {
    vk_mem_dealloc(block, VK_HERE);
    return nullptr;
  }
  vk_tstring name;
  vk_sys_getfiletmp(name);
  vk_filememory_directinstall(name, block, size, 1);
  int crypttype = 0;
  vk_packfile_getinfo(name, nullptr, nullptr, &crypttype, nullptr);
  uint8_t *data = nullptr;
  int unpacked = 0;
  vk_packfile_load(name, nullptr, &data, &unpacked, crypttype ? vk_packfile_programkey : "");
  vk_filememory_uninstall(name);
  vk_mem_dealloc(block, VK_HERE);
  vk_tpim *c = nullptr;
  if (unpacked > 0 && data) {
    vk_filememory_directinstall(name, data, unpacked, 1);
    c = loadfile(name, depth + 1);
    vk_filememory_uninstall(name);
  }
  vk_mem_dealloc(data, VK_HERE);
  if (c && crypttype) c->flags |= vk_pim_flagenciphered;
  return c;
}

vk_tpim *loadfile(const char *filename, int depth) {
  int size = vk_file_getsize(filename);
  if (size <= 0) return nullptr;
  int file = -1;
  vk_file_open(filename, &file, 1);
  if (file < 0) return nullptr;
  vk_tpim *c = vk_pim_loadchunck(file, size, 0);
  vk_file_close(file);
  return c ? c : loadpack(filename, size, depth);
}

}  // namespace

vk_tpim *vk_pim_load(const char *filename) { return loadfile(filename, 0); }


vk_tpim *vk_pim_compile(const char *filename) { return vk_pim_load(filename); }
