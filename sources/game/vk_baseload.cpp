// The level loader: the BASE chunk (GAME in older files) inside a world file's USER chunk.
//
// Counts and sizes come from the file: a block's count is bounded by its chunk (every member
// holds at least one chunk header), values are read only inside their sub-chunk, and a level
// that fails half-way is freed whole, leaving the world without a base.
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "bitmap/vk_bitmap.h"
#include "eng3d/vk_chunk3d.h"
#include "eng3d/vk_light.h"
#include "eng3d/vk_material3d.h"
#include "file/vk_field.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "game/vk_actor.h"
#include "game/vk_baseintern.h"
#include "game/vk_eventbox.h"
#include "game/vk_path.h"
#include "game/vk_pathfind.h"
#include "world/vk_world3d.h"
#include "world/vk_worldarray.h"

using namespace vk_baseintern;
namespace wa = vk_worldarray;

namespace {

void say(const char *text) { vk_chunk3d::say(text); }

// One reading pass over an open BASE chunk.
struct reader {
  int file;
  int limit;
  // Chooses among the layouts at nearly every step below: tags, text forms, flag bits and flat or
  // nested members all depend on it.
  int version;
  vk_tbase *base;
  // Set on the first fatal error and not cleared again. Later blocks are then skipped, member
  // loops stop, and vk_base_loadchunck frees the level. Warnings leave it alone.
  bool failed = false;

  // Opens tag at or after *cursor (relative to the data of the innermost open chunk), the file
  // at its data; false, nothing opened, when absent.
  bool open(const char *tag, int cursor) { return vk_chunk3d::open(file, limit, tag, cursor); }
  // Closes the sub-chunk opened last: the cursor moves past it.
  void close(int *cursor) { *cursor = vk_filechunck_close(file); }
  // Bytes left in the innermost open chunk from the file's position.
  int left() { return vk_filechunck_getcurrentend(file) - vk_file_getpos(file); }
  // The values are zeroed first, so a refused or short read leaves no garbage. With 8 bytes left,
  // a request for 12 reads nothing, leaves the file where it was and returns false. n must not be
  // negative.
  bool get(void *values, int n) {
    memset(values, 0, static_cast<size_t>(n));
    return n <= left() && vk_filechunck_read(file, values, n) == n;
  }
  // A sub-chunk of n 32-bit values from *cursor; the cursor moves past it when found.
  bool words(const char *tag, int *cursor, void *values, int n) {
    // An absent tag leaves values untouched, so a default set beforehand survives; a tag that is
    // present but too short leaves zeros. Callers that pass a local have to initialise it, or use
    // it only when this returns true.
    if (!open(tag, *cursor)) return false;
    bool ok = get(values, 4 * n);
    close(cursor);
    return ok;
  }
  // A fixed 512-byte text, the older packed form or the packed form.
  void text(char *out, int form) {
    // out must hold vk_stringsize bytes. The fixed form is read only when the full size is there,
    // otherwise the text stays empty, and the last byte is forced to zero whatever the form.
    out[0] = 0;
    if (form == 0) {
      if (left() >= vk_stringsize) vk_filechunck_readstring(file, out);
    } else if (form == 1) {
      vk_filechunck_readpackedstringold(file, out);
    } else {
      vk_filechunck_readpackedstring(file, out);
    }
    out[vk_stringmax] = 0;
  }
  // Version 6226 gives form 0, 6227 to 8529 form 1, and 8530 onwards form 2. A few tags below
  // choose their form by other limits, so this cannot replace those tests.
  int stringform() const { return version < 6227 ? 0 : version < 8530 ? 1 : 2; }
  bool string(const char *tag, int *cursor, char *out, int form) {
    if (!open(tag, *cursor)) return false;
    text(out, form);
    close(cursor);
    return true;
  }
  // A field chunk (FIEL, or KINF when alt) at or after *cursor.
  bool field(int *cursor, vk_tfield **out, bool alt) {
    // The start is remembered because the chunk is opened here only to find its end: close moves
    // the cursor past it, and vk_field_loadchunck then searches again from the start. True means
    // the chunk was found. The caller takes the field through out; without out it is freed at
    // once.
    int from = *cursor;
    const char *tag = "FIEL";
    if (!open(tag, from)) {
      if (!alt || !open("KINF", from)) return false;
      tag = "KINF";
    }
    close(cursor);
    vk_tfield *f = vk_field_loadchunck(file, limit, from);
    if (out)
      *out = f;
    else
      vk_field_free(f);
    return true;
  }
  // The count at the start of an open block, bounded by the block: -1 and a line when it cannot be.
  int count(const char *tag) {
    int n = 0;
    // A bad count leaves the block open, and closing it stays with the caller. The -1 makes a loop
    // over the members run zero times.
    if (!get(&n, 4) || n < 0 || n > left() / vk_chunk3d::header) {
      char line[160];
      snprintf(line, sizeof line, "vk_base_loadchunck() error: bad count in [%s]!", tag);
      say(line);
      failed = true;
      return -1;
    }
    return n;
  }
  // Only records the failure; the caller must still return by itself and close whatever it has
  // opened.
  void error(const char *text) {
    say(text);
    failed = true;
  }

  void name();
  void models();
  vk_tmodel *oldmodel(int *cursor);
  void actors();
  void items();
  void actor(vk_tactor *actor, int *cursor, bool item);
  void lights();
  void shadows();
  void bundles();
  void bitmaps();
  void paths();
  void pathfinds();
  void eventboxes();
  void program();

  // Runs body with the top-level block tag open after its count; nothing when absent.
  template <class F>
  void block(const char *tag, F body) {
    // The search starts at 0, so the top-level blocks may stand in any order in the file. body
    // must close each sub-chunk it opens, on its error paths too, because the close at the end
    // acts on the chunk opened last.
    if (failed || !open(tag, 0)) return;
    int n = count(tag);
    if (n >= 0) body(n);
    vk_filechunck_close(file);
  }
  // Nested members: each a whole chunk of tag read by read(from), searched from the end of the
  // one before; a missing one ends the block with a warning (and leaves no cell).
  template <class F>
  void nested(const char *blocktag, const char *tag, int n, F read) {
    // Cursors count from the start of the block's data, and the first four bytes there are the
    // member count.
    int cursor = 4;
    for (int i = 0; i < n && !failed; i++) {
      int from = cursor;
      if (!open(tag, from)) {
        char line[160];
        snprintf(line, sizeof line, "vk_base_loadchunk() warning: [%s] not found in [%s]!", tag, blocktag);
        say(line);
        return;
      }
      // The member is closed again before read runs, since the loaders open it themselves from the
      // same starting point. The cursor is already past it, so a loader that fails does not
      // disturb the members that follow.
      close(&cursor);
      read(from);
    }
  }
};

// Both the name and the field are optional. Without them the base keeps the empty name and null
// field it was cleared to.
void reader::name() {
  if (open("NAME", 0)) {
    text(base->name, stringform());
    vk_filechunck_close(file);
  }
  int cursor = 0;
  vk_tfield *f = nullptr;
  if (field(&cursor, &f, true)) base->field = f;
}

// A model of the flat layout (files up to 5974); null after a line when it cannot be read.
vk_tmodel *reader::oldmodel(int *cursor) {
  // In this layout the sub-chunks of all models follow one another in a single MDEL block, with
  // nothing around each model. The shared cursor is what separates them: it has to end past this
  // model's last sub-chunk, where the next one begins.
  char text512[vk_stringsize];
  if (!string("NAME", cursor, text512, 0)) {
    error("vk_base_loadchunk() error: [NAME] not found in [MDEL]!");
    return nullptr;
  }
  // The model goes into the base's list before the rest is read, so an error further on leaves it
  // to be freed with the base.
  vk_tmodel *named = S().modelnew(text512);
  *wa::insert(&base->nbmodel, &base->model, base->nbmodel) = named;
  int flag = 0;
  if (words("FLAG", cursor, &flag, 1)) {
    // Both branches bring old flag words to one layout, in which bit 0x4 takes over from an older
    // bit: 0x8 up to version 5632, 0x2 after that. 0xB in the first case and 0x3 in the second
    // both become 0x5.
    if (version <= 5632) {
      if (flag & 0x8)
        flag = (flag & ~0x8 & ~0x2) | 0x4;
      else
        flag &= ~0x2;
    } else {
      bool had = flag & 0x2;
      flag &= ~0x2;
      if (had) flag |= 0x4;
    }
    // The low bit is the dynamic light type and the remaining bits, shifted down, are the model's
    // flags: 0x5 gives type 1 and flags 2.
    S().modelsetdynamiclighttype(named, flag & 1);
    S().modelsetflag(named, static_cast<int>(static_cast<unsigned>(flag) >> 1));
  }
  float cyl[2];
  // The file holds the two values in the opposite order to the parameters of the call, hence the
  // swap.
  if (words("CYLD", cursor, cyl, 2)) S().modelsetcolcylinder(named, cyl[1], cyl[0]);
  int from = *cursor;
  if (open("SKIN", from) || open("WMDL", from)) {
    close(cursor);
    S().modelsetskin(named, S().skinloadchunck(base->world3d, file, limit, from));
  }
  if (open("GANI", *cursor)) {
    int n = 0;
    // Eight bytes are required per group, so 80 bytes left admit at most 10 groups.
    if (!get(&n, 4) || n < 0 || n > left() / 8) {
      vk_filechunck_close(file);
      error("vk_base_loadchunck() error: bad count in [GANI]!");
      return named;
    }
    for (int g = 0; g < n; g++) {
      char gname[vk_stringsize];
      gname[0] = 0;
      if (version < 2052) {
        // Older files hold group names as 256 plain bytes. A name cut short ends the list quietly:
        // the groups read so far are kept and the level does not fail.
        if (!get(gname, 256)) break;
        gname[255] = 0;
      } else {
        text(gname, stringform());
      }
      int nbanim = 0;
      // Checked before the allocation: each animation takes four bytes, so 4 * nbanim cannot
      // exceed what is left in the chunk, nor overflow. A group with no animation passes a null
      // array.
      if (!get(&nbanim, 4) || nbanim < 0 || nbanim > left() / 4) {
        vk_filechunck_close(file);
        error("vk_base_loadchunck() error: bad count in [GANI]!");
        return named;
      }
      int32_t *anims = nbanim ? static_cast<int32_t *>(vk_mem_alloc(4 * nbanim, VK_HERE)) : nullptr;
      if (nbanim) get(anims, 4 * nbanim);
      S().modeladdgroupanim(named, gname, nbanim, anims);
    }
    close(cursor);
  } else if (version > 257) {
    error("vk_base_loadchunk() error: [GANI] not found in [MDEL]!");
    return named;
  }
  vk_tfield *f = nullptr;
  if (field(cursor, &f, false)) S().modelsetfield(named, f);
  return named;
}

// Must run before the actors, whose model indices are checked against base->nbmodel. It does not
// go through block because a missing MDEL deserves a warning here. A nested model that cannot be
// loaded is only a warning as well.
void reader::models() {
  if (failed) return;
  if (!open("MDEL", 0)) {
    say("vk_base_loadchunk() warning: [MDEL] not found!");
    return;
  }
  int n = count("MDEL");
  if (n > 0 && version > 5974) {
    nested("MDEL", "MDEL", n, [&](int from) {
      if (S().modelloadchunck(base, file, limit, from) < 0) say("vk_base_loadchunk() warning: [MDEL] not found!");
    });
  } else if (n > 0) {
    int cursor = 4;
    for (int i = 0; i < n && !failed; i++) oldmodel(&cursor);
  }
  vk_filechunck_close(file);
}

// Reads one actor from sub-chunks laid flat, for both the actor and the item lists. A missing
// sub-chunk leaves what actornew set. Items have fixed-size texts whatever the version, and no
// bounding sizes.
void reader::actor(vk_tactor *a, int *cursor, bool item) {
  int form = item ? 0 : stringform();
  string("NAME", cursor, a->name, form);
  string("CLAS", cursor, a->classname, form);
  // With 3 models in the base, indices 0 to 2 are linked; both 3 and -1 are reported and end up as
  // modelindex -1.
  int model = 0;
  if (words("MDEL", cursor, &model, 1)) {
    a->modelindex = model;
    // The model of a valid index; an index outside the models is reported and left without one.
    if (model >= 0 && model < base->nbmodel) {
      a->model = base->model.get()[model];
    } else {
      say("vk_base_loadchunck() error: actor model index out of range!");
      a->modelindex = -1;
    }
  }
  words("POS_", cursor, a->firstpos, 3);
  words("ANG_", cursor, a->firstang, 3);
  if (!item) {
    float b[4];
    if (words("BSIZ", cursor, b, 4)) {
      a->boundingsizex = b[0];
      a->boundingsizey = b[1];
      a->boundingsizez = b[2];
      a->boundingradius = b[3];
    }
  }
  vk_tfield *f = nullptr;
  if (field(cursor, &f, true)) a->field = f;
}

void reader::actors() {
  if (failed) return;
  // The list has had three tags, and the first one found is opened and used alone. The chain
  // leaves exactly one chunk open, which the close at the end matches.
  const char *tag = open("ACTR", 0) ? "ACTR" : open("CHRT", 0) ? "CHRT" : open("CTUR", 0) ? "CTUR" : nullptr;
  if (tag == nullptr) return;
  int n = count(tag);
  int cursor = 4;
  for (int i = 0; i < n && !failed; i++) {
    // Inserted before it is read, so that an actor left incomplete by a failure is freed with the
    // base.
    vk_tactor *a = S().actornew();
    *wa::insert(&base->nbactor, &base->actor, base->nbactor) = a;
    actor(a, &cursor, false);
  }
  vk_filechunck_close(file);
}

void reader::items() {
  // Items join the same array as the actors. Running after actors() puts them at the end, so the
  // indices of the actors proper do not shift.
  if (version >= 5975) return;
  block("ITEM", [&](int n) {
    int cursor = 4;
    for (int i = 0; i < n && !failed; i++) {
      vk_tactor *a = S().actornew();
      *wa::insert(&base->nbactor, &base->actor, base->nbactor) = a;
      actor(a, &cursor, true);
    }
  });
}

void reader::lights() {
  block("LIGH", [&](int n) {
    // Later files wrap each light in its own chunk, and one that cannot be read gets no cell.
    // Older ones are flat and are read through the shared cursor below.
    if (version > 6481) {
      nested("LIGH", "LIGH", n, [&](int from) {
        vk_tlight *l = vk_light_loadchunck(file, limit, from);
        if (l) *wa::insert(&base->nblight, &base->light, base->nblight) = l;
      });
      return;
    }
    int cursor = 4;
    for (int i = 0; i < n && !failed; i++) {
      vk_tlight *l = vk_light_new();
      *wa::insert(&base->nblight, &base->light, base->nblight) = l;
      string("NAME", &cursor, l->name, stringform());
      int flag = 0;
      if (words("FLAG", &cursor, &flag, 1)) l->flags = flag;
      // Bit 0 stays, bits 2 to 4 move up by one and the others are dropped: 0x1d becomes 0x38 |
      // 0x1 = 0x39.
      if (version <= 4612) l->flags = ((l->flags & 0x1c) << 1) | (l->flags & 1);
      // The file holds only the starting position, so the current one is set from it here.
      if (words("POS_", &cursor, l->firstpos, 3)) memcpy(l->pos, l->firstpos, sizeof l->pos);
      words("RADS", &cursor, &l->radius, 1);
      words("COLO", &cursor, l->color, 3);
      vk_tfield *f = nullptr;
      if (field(&cursor, &f, false)) vk_light_setfield(l, f);
    }
  });
}

void reader::shadows() {
  block("SHAD", [&](int n) {
    // All the records are made at once and filled by index, unlike the lists that grow by one cell
    // per member. The count was bounded by the block before this allocation.
    if (n > 0) wa::create(&base->nbshadow, &base->shadow, n);
    int cursor = 4;
    for (int i = 0; i < n && !failed; i++) {
      vk_tbaseshadow *s = base->shadow.get() + i;
      // The sector name stays in the older packed form even from version 8530 on, where the two
      // names below change to the newer one.
      string("SECT", &cursor, s->sectorname, version <= 6226 ? 0 : 1);
      string("SOBJ", &cursor, s->obj3dname, stringform());
      string("MATE", &cursor, s->materialname, stringform());
      // Defaults go in before the reads, because words leaves its target alone when the tag is
      // absent.
      s->render = 2;
      // As a record made by insertshadow: drawn until the file says otherwise.
      s->precision = 3.0f;
      s->distance = 1024.0f;
      words("REND", &cursor, &s->render, 1);
      words("SPOS", &cursor, s->pos, 3);
      words("SANG", &cursor, s->ang, 3);
      words("COLO", &cursor, s->color, 4);
      // The same distance has a different tag before version 6227.
      words(version < 6227 ? "ZLIM" : "DLOD", &cursor, &s->distance, 1);
    }
  });
}

// A name cut to its field, the rest of the field zeroed.
void cutcopy(char (&to)[vk_base_bundlenamesize], const char *from) {
  // At most one byte less than the field is copied, so the memset has at least one byte to zero
  // and the result is terminated. A 70-character name keeps 63 characters; "door" is copied and
  // followed by 60 zeros.
  const size_t n = strnlen(from, vk_base_bundlenamesize - 1);
  memcpy(to, from, n);
  memset(to + n, 0, vk_base_bundlenamesize - n);
}

void reader::bundles() {
  block("BUND", [&](int n) {
    int cursor = 4;
    for (int i = 0; i < n && !failed; i++) {
      // The bundle is inserted empty and then looked up by its index, and the pointer is taken
      // afresh for each member after its insertion.
      int index = vk_base_insertbundle(base, nullptr);
      vk_tbasebundle *b = vk_base_getindexedbundle(base, index);
      if (open("NAME", cursor)) {
        // One buffer serves both texts, which stand one after the other in the same NAME chunk.
        // The name therefore has to be copied out before the type is read.
        char t[vk_stringsize];
        int form = version < 8530 ? 1 : 2;
        // Names and types longer than their fields are cut at 63 characters.
        text(t, form);
        cutcopy(b->name, t);
        text(t, form);
        cutcopy(b->type, t);
        close(&cursor);
      }
      // Both stay zero when their tags are absent, which means an unpacked bundle of no bytes.
      int size = 0, crun[2] = {0, 0};
      words("SIZE", &cursor, &size, 1);
      words("CRUN", &cursor, crun, 2);
      if (size < 0 || crun[1] < 0 || crun[0] < 0 || crun[0] > 6) return error("vk_base_loadchunck() error: bad size in [BUND]!");
      if (open("DATA", cursor)) {
        // A crunched bundle is stored in its packed length, a plain one in its full size. With
        // size 1000 and crun {2, 400}, 400 bytes are read while b->size still says 1000.
        int stored = crun[0] ? crun[1] : size;
        if (stored > left()) {
          // DATA is closed before the error returns, so that block closes BUND and not this
          // sub-chunk.
          vk_filechunck_close(file);
          return error("vk_base_loadchunck() error: bad size in [BUND]!");
        }
        b->size = size;
        b->crunch = crun[0];
        b->crunchsize = stored;
        if (stored > 0) {
          b->data = static_cast<uint8_t *>(vk_mem_alloc(stored, VK_HERE));
          get(b->data, stored);
        }
        close(&cursor);
      }
      vk_tfield *f = nullptr;
      if (field(&cursor, &f, false)) b->field = f;
    }
  });
}

void reader::bitmaps() {
  block("BITM", [&](int n) {
    nested("BITM", version > 5639 ? "MATE" : "MTRD", n, [&](int from) {
      vk_tmaterial3d *m = nullptr;
      // Up to version 5639 the file holds bare bitmaps, so a material is made around each one and
      // the rest of the engine sees a single kind of entry.
      if (version > 5639) {
        m = vk_material3d_loadchunck(file, limit, from);
      } else {
        vk_tbitmap *bitmap = vk_bitmap_loadchunck(file, limit, from);
        if (bitmap) {
          m = vk_material3d_new();
          vk_material3d_setbitmap(m, bitmap);
        }
      }
      if (m == nullptr) return;
      // The material goes to the world as well as to the base's own list, whose order gives the
      // bitmap its index.
      S().worldinsertmaterial3d(base->world3d, m);
      *wa::insert(&base->nbbitmap, &base->bitmap, base->nbbitmap) = m;
    });
  });
}

void reader::paths() {
  // The tags mislead here: paths are stored under PT3D, while PATH holds the pathfinds read by the
  // next method.
  block("PT3D", [&](int n) {
    nested("PT3D", "PT3D", n, [&](int from) {
      vk_tpath *p = vk_path_loadchunck(file, limit, from);
      if (p) *wa::insert(&base->nbpath, &base->path, base->nbpath) = p;
    });
  });
}

void reader::pathfinds() {
  block("PATH", [&](int n) {
    nested("PATH", "PATH", n, [&](int from) {
      vk_tpathfind *p = vk_pathfind_loadchunck(file, limit, from);
      if (p) *wa::insert(&base->nbpathfind, &base->pathfind, base->nbpathfind) = p;
    });
  });
}

void reader::eventboxes() {
  block("EVTB", [&](int n) {
    nested("EVTB", "EVTB", n, [&](int from) {
      vk_teventbox *b = vk_eventbox_loadchunck(file, limit, from);
      if (b) vk_base_inserteventbox(base, b);
    });
  });
}

void reader::program() {
  // This chunk starts with a size in bytes and not a member count, so block and its bound do not
  // fit. The size is checked against the bytes left before anything is allocated, and a size of 0
  // leaves the buffer null.
  if (failed || !open("PIMX", 0)) return;
  int size = 0;
  if (!get(&size, 4) || size < 0 || size > left()) {
    vk_filechunck_close(file);
    return error("vk_base_loadchunck() error: bad size in [PIMX]!");
  }
  if (size > 0) {
    base->pezbuffer = static_cast<uint8_t *>(vk_mem_alloc(size, VK_HERE));
    base->pezsize = size;
    get(base->pezbuffer, size);
  }
  vk_filechunck_close(file);
}

void progress(const char *text) { vk_sys_launchprogressbar(text); }

}  // namespace

// Reads one level into a new base attached to world3d, and returns 0, or -1 with the world left
// without the new base. From the moment the outer chunk is open, each way out has to close it.
int vk_base_loadchunck(vk_tworld3d *world3d, int filenum, int filelen, int offset) {
  hookmodels();
  vk_sys_setprogressbarsequence(1);
  progress("Loading base...");
  if (world3d == nullptr) return -1;
  if (vk_filechunck_openread(filenum, filelen, "BASE", offset) < 0 &&
      vk_filechunck_openread(filenum, filelen, "GAME", offset) < 0) {
    say("vk_base_loadchunck() error: [BASE] not found!");
    return -1;
  }
  int version = 0;
  // Without a version the file is treated as vk_base_noversion, which then picks the layouts
  // below.
  if (!vk_chunk3d::readints(filenum, "VERS", &version)) {
    version = vk_base_noversion;
    say("vk_base_loadchunck() warning: obsolete version found, resave file!");
  }
  if (version > vk_base_lastversion) {
    vk_filechunck_close(filenum);
    say("vk_base_loadchunck() warning: newer version found.");
    return -1;
  }
  // Cleared memory makes all the lists and counts start empty. The camera sector and the labels
  // need -1 instead, because 0 could be taken for a real index.
  vk_tbase *base = static_cast<vk_tbase *>(vk_mem_clearalloc(sizeof(vk_tbase), VK_HERE));
  base->world3d = world3d;
  base->camerasector = -1;
  base->installlabel = base->uninstalllabel = base->managelabel = base->display3dlabel = base->display2dlabel =
      base->memorycardloadlabel = base->memorycardsavelabel = -1;
  // The world refers to the base while it is still being filled, so a failure has to take this
  // pointer back before the base is freed.
  vk_world3d_setuserptr(world3d, base);

  reader r{filenum, filelen, version, base};
  // The sections can lie anywhere in the file, but this order matters for the data: models come
  // before the actors that index them, and items after the actors they are appended to.
  r.name();
  progress("Loading base models...");
  r.models();
  vk_sys_setprogressbarsequence(2);
  progress("Loading base actors...");
  r.actors();
  r.items();
  progress("Loading base lights...");
  r.lights();
  progress("Loading base shadows...");
  r.shadows();
  progress("Loading base bundles...");
  r.bundles();
  progress("Loading base bitmaps...");
  r.bitmaps();
  progress("Loading base paths...");
  r.paths();
  progress("Loading base pathfinds...");
  r.pathfinds();
  progress("Loading base eventboxes...");
  r.eventboxes();
  progress("Loading base Pim classes...");
  r.program();
  // Closed before the result is looked at, so success and failure both leave the file's chunks
  // balanced.
  vk_filechunck_close(filenum);

  if (r.failed) {
    // Nothing of a level read in part is kept: the world is left without a base.
    vk_world3d_setuserptr(world3d, nullptr);
    vk_baseintern::freeall(base, false);
    vk_mem_dealloc(base, VK_HERE);
    say("vk_base_loadchunck() error: level not loaded!");
    return -1;
  }
  // Reached only by a level read whole, so a base that failed half-way is not entered as live.
  addlive(base);
  vk_sys_purgeall();
  return 0;
}

vk_tbase *vk_base_load(const char *filename) {
  // The reader's result is dropped here. Whether a base was made is told afterwards by the world's
  // user pointer, which a failed read leaves unset.
  vk_tworld3d *world = vk_world3d_load(filename, [](vk_tworld3d *w, int file, int len, int offset) {
    vk_base_loadchunck(w, file, len, offset);
  });
  if (world == nullptr) return nullptr;
  vk_tbase *base = static_cast<vk_tbase *>(vk_world3d_getuserptr(world));
  if (base == nullptr) {
    // A world without a base is of no use to this caller, and no pointer to it would be left after
    // the return, so it is freed here.
    vk_world3d_free(world);
    return nullptr;
  }
  return base;
}
