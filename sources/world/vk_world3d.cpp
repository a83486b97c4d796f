// Worlds: the WRLD reader, the empty world, install, release, sectors, portals, occluders, user
// data, flags, the status report and the scene merge into the material list.
#include "world/vk_world3d.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "bitmap/vk_bitmap.h"
#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "eng3d/vk_chunk3d.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "world/vk_octree.h"
#include "world/vk_worldarray.h"

namespace {

using vk_chunk3d::say;

// The scene flags the install hands to the sector scenes.
enum { kscn3dnoloadmat = 0x4, kscn3dnoloadstaticgeom = 0x8, kscn3dnoloaddynamicgeom = 0x10 };

// Each number is the first version with the new form. Version 6226 has plain names, 6227 the older
// packed names with occluders still untyped, 6228 the same names with typed occluders, and 8530
// the newer packed names.
enum {
  kpackednameversion = 8530,  // NAME in the packed form from here, the older packed form from 6227
  koldnameversion = 6227,
  koccludertypeversion = 6228,  // occluders with a type and a box from here
};

// ---------------------------------------------------------------------------------------------
// Services: the scene module's and the mesh module's operations.

const char *getname(vk_tscn3d *scene) { return vk_scn3d_getname(scene); }

// A scene of that name holding one root object of the same name at the origin.
vk_tscn3d *newsingle(const char *name) {
  vk_tscn3d *scene = vk_scn3d_new();
  vk_scn3d_setname(scene, name);
  // Cleared memory leaves the fields not set below at zero: no faces, no points and a position at
  // the origin.
  scene->obj3d = static_cast<vk_tobj3d *>(vk_mem_clearalloc(sizeof(vk_tobj3d), VK_HERE));
  scene->nbobj3d = 1;
  vk_str_copy(scene->obj3d->name, name);
  scene->obj3d->parent = -1;
  scene->obj3d->scn3d = scene;
  // The single cleared cell holds 0, which is the index of the only object, so the list already
  // names it.
  scene->parentobj3d = static_cast<int32_t *>(vk_mem_clearalloc(sizeof(int32_t), VK_HERE));
  scene->nbparentobj3d = 1;
  return scene;
}

// A sector's scene is installed by the scene module (lights reset, cells marked, its geometry
// uploaded as the world's flags allow; the world uploads the materials itself).
const vk_tworld3dservices kdefaults = {vk_scn3d_loadchunck, vk_scn3d_free, vk_scn3d_install, vk_scn3d_uninstall,
                                       vk_scn3d_setflag,    getname,       newsingle, nullptr,
                                       nullptr,             nullptr};
// The table every call below goes through. Its three mesh entries are null until
// vk_world3d_setservices fills them, so they are tested before use; the scene entries have
// defaults and are called directly.
vk_tworld3dservices g_services = kdefaults;

// Never answers null: a missing scene or name becomes an empty string, so the callers can compare,
// copy or print the result without a test.
const char *scenename(vk_tscn3d *scene) {
  const char *n = scene ? g_services.scn3dgetname(scene) : nullptr;
  return n ? n : "";
}

// The answer points into the world's sector array and so lasts only until a sector is inserted or
// removed. A null world, a negative index and an index equal to nbsector give null.
vk_tworld3dsector *sectorat(vk_tworld3d *world, int numsector) {
  return world && world->sector && numsector >= 0 && numsector < world->nbsector ? world->sector + numsector
                                                                                   : nullptr;
}
vk_tworld3dportal *portalat(vk_tworld3d *world, int numsector, int numportal) {
  vk_tworld3dsector *s = sectorat(world, numsector);
  return s && s->portal && numportal >= 0 && numportal < s->nbportal ? s->portal + numportal : nullptr;
}
vk_tworld3doccluder *occluderat(vk_tworld3d *world, int numsector, int numoccluder) {
  vk_tworld3dsector *s = sectorat(world, numsector);
  if (s == nullptr || s->occluder == nullptr) return nullptr;
  return static_cast<vk_tworld3doccluder *>(vk_xarray_getcell(s->occluder, numoccluder, 0));
}
// Turns an object index into a pointer inside the scene's object array. Portals and octree links
// store indices, so both come through here.
vk_tobj3d *objectat(vk_tscn3d *scene, int index) {
  return scene && scene->obj3d && index >= 0 && index < scene->nbobj3d ? scene->obj3d + index : nullptr;
}

// Releases what a sector holds but leaves its record in the array; the caller then removes the
// cell or frees the whole array. The octree goes before the scene because its links point at the
// scene's objects. The scene goes through vk_world3d_deletescn3d so that the shared bitmaps are
// detached first.
void freesector(vk_tworld3d *world, vk_tworld3dsector *s) {
  vk_octree_deleteall(&s->octree);
  if (s->scn3d) vk_world3d_deletescn3d(world, s->scn3d);
  s->scn3d = nullptr;
  vk_worldarray::free(&s->nbportal, &s->portal);
  if (s->occluder) vk_xarray_free(s->occluder, VK_HERE);
  s->occluder = nullptr;
}

// The world's flag bits; a null world has none and takes none.
bool hasbit(const vk_tworld3d *world, int bit) { return world && (world->flag & bit); }
void setbit(vk_tworld3d *world, int bit, bool on) {
  if (world == nullptr) return;
  if (on) world->flag |= bit;
  else world->flag &= ~bit;
}

// The pointer is cleared whether or not a free service is set, so the world can take another mesh
// right after.
void releasemesh(vk_tworld3d *world) {
  if (world->fastcol3d && g_services.fastcol3dfree) g_services.fastcol3dfree(world->fastcol3d);
  world->fastcol3d = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The reader.

// n cells of per bytes each that the rest of the open chunk can hold.
bool fits(int filenum, int n, int per) {
  // The bytes between the read position and the end of the open chunk, so a count must already
  // have been read when this is asked.
  int left = vk_filechunck_getcurrentend(filenum) - vk_file_getpos(filenum);
  // The division keeps a huge count from overflowing: 0x20000001 cells of 8 bytes would wrap to 8
  // in 32 bits if multiplied. With 100 bytes left and 8 per cell, 12 cells pass and 13 do not.
  return n >= 0 && left >= 0 && n <= left / per;
}

// Picks the string reader by the file's version. The buffer must hold vk_stringmax + 1 bytes,
// because the last one is set to zero whatever the reader did, even when it failed.
bool readname(int filenum, int version, char *name) {
  int n;
  if (version < koldnameversion) n = vk_filechunck_readstring(filenum, name);
  else if (version < kpackednameversion) n = vk_filechunck_readpackedstringold(filenum, name);
  else n = vk_filechunck_readpackedstring(filenum, name);
  name[vk_stringmax] = 0;
  return n >= 0;
}

// Whether the chunk tag stands at or after from (relative to SECT's data) and starts before limit
// (a file position).
bool before(int filenum, int filelen, const char *tag, int from, int limit) {
  int start = vk_filechunck_openread(filenum, filelen, tag, from);
  if (start < 0) return false;
  // Only the position is wanted. Closing again leaves the chunk nesting as it was, so the real
  // reader can open the chunk itself.
  vk_filechunck_close(filenum);
  return start < limit;
}

// PORT at from (relative to SECT's data): its portals; the end of PORT, or -1 when absent.
int readportals(int filenum, int filelen, int from, vk_tworld3dsector *s) {
  if (vk_filechunck_openread(filenum, filelen, "PORT", from) < 0) return -1;
  int p = 0;
  vk_filechunck_readint(filenum, &p);
  // A portal takes two ints, 8 bytes. A count the chunk cannot hold is taken as none, and the
  // sector loads without portals instead of reading past the end of PORT.
  if (!fits(filenum, p, 8)) p = 0;
  for (int k = 0; k < p; k++) {
    vk_tworld3dportal *portal = vk_worldarray::insert(&s->nbportal, &s->portal, s->nbportal);
    vk_filechunck_readint(filenum, &portal->sector);
    vk_filechunck_readint(filenum, &portal->obj3d);
  }
  return vk_filechunck_close(filenum);
}

// OCDR at from: its occluders in the form of the version; the end of OCDR, or -1 when absent.
int readoccluders(int filenum, int filelen, int from, int version, vk_tworld3dsector *s) {
  if (vk_filechunck_openread(filenum, filelen, "OCDR", from) < 0) return -1;
  const bool typed = version >= koccludertypeversion;
  int k = 0;
  vk_filechunck_readint(filenum, &k);
  // The typed form is one int and seven floats, 32 bytes; the older one is four floats, 16 bytes.
  // As with portals, a count that does not fit becomes 0.
  if (!fits(filenum, k, typed ? 32 : 16)) k = 0;
  if (k > 0) {
    // The array is made only for a count above zero; a sector without occluders keeps a null
    // pointer, which the getters read as none.
    s->occluder = vk_xarray_newarray(sizeof(vk_tworld3doccluder), VK_HERE);
    vk_xarray_setnbcell(s->occluder, k, VK_HERE);
    for (int i = 0; i < k; i++) {
      vk_tworld3doccluder *o = static_cast<vk_tworld3doccluder *>(vk_xarray_getcell(s->occluder, i, 0));
      // Clearing first gives the older form, which carries no type, the type 0.
      memset(o, 0, sizeof *o);
      if (typed) vk_filechunck_readint(filenum, &o->type);
      vk_filechunck_readfloat(filenum, &o->posx);
      vk_filechunck_readfloat(filenum, &o->posy);
      vk_filechunck_readfloat(filenum, &o->posz);
      vk_filechunck_readfloat(filenum, &o->radius);
      if (typed) {
        vk_filechunck_readfloat(filenum, &o->sizex);
        vk_filechunck_readfloat(filenum, &o->sizey);
        vk_filechunck_readfloat(filenum, &o->sizez);
      } else {
        // Without a box in the file the radius serves on all three axes: a radius of 2.5 gives a
        // size of 2.5, 2.5, 2.5.
        o->sizex = o->sizey = o->sizez = o->radius;
      }
    }
  }
  return vk_filechunck_close(filenum);
}

// Whether every element of the octree is an object of the scene.
bool octreefits(const vk_toctree &o, int nbobj3d) {
  // Both kinds of list, a node's include and the octree's exclude, go through this one test. An
  // octree without links passes even for a scene with no objects, while a single link fails it
  // there.
  auto inside = [nbobj3d](const vk_toctreelink *links, int n) {
    for (int k = 0; k < n; k++)
      if (links[k].index < 0 || links[k].index >= nbobj3d) return false;
    return true;
  };
  for (int i = 0; i < o.nbnode; i++)
    if (!inside(o.node[i].include, o.node[i].nbinclude)) return false;
  return inside(o.exclude, o.nbexclude);
}

// Callback for vk_octree_updatepointer, which carries the sector's scene through as an untyped
// pointer; it turns a link's stored index into the object's address.
void *resolveobject(int index, void *scene) { return objectat(static_cast<vk_tscn3d *>(scene), index); }

// Element and portal indices come from the file: a sector octree that names objects its scene
// does not have is dropped (the sector is then drawn object by object), and so is a portal that
// leads outside the world or stands on a missing object.
void checksectors(vk_tworld3d *world) {
  for (int i = 0; i < world->nbsector; i++) {
    vk_tworld3dsector &s = world->sector[i];
    // A sector without a scene counts as having no objects, so its portals are all dropped and
    // only an octree without links stays.
    const int nbobj3d = s.scn3d ? s.scn3d->nbobj3d : 0;
    vk_tstring line;
    if (!octreefits(s.octree, nbobj3d)) {
      snprintf(line, sizeof line, "vk_world3d_loadchunck() warning: [OTRE] of sector %d names missing objects, dropped.", i);
      say(line);
      vk_octree_deleteall(&s.octree);
    }
    // Runs from the last portal down because a removal shifts those after it. When portal 1 of 0,
    // 1, 2 goes, the old 2 lands at 1, and it has been tested already. It also keeps the number in
    // the warning equal to the portal's place in the file.
    for (int k = s.nbportal - 1; k >= 0; k--) {
      const vk_tworld3dportal &p = s.portal[k];
      if (p.sector >= 0 && p.sector < world->nbsector && p.obj3d >= 0 && p.obj3d < nbobj3d) continue;
      snprintf(line, sizeof line, "vk_world3d_loadchunck() warning: portal %d of sector %d leads nowhere, dropped.", k, i);
      say(line);
      vk_worldarray::remove(&s.nbportal, &s.portal, k);
    }
  }
}

// Must be called with just SECT and WRLD open: the two closes end them, inner one first. The world
// is freed with whatever sectors it has so far, and the null answer lets the loader return the
// call itself.
vk_tworld3d *failsector(vk_tworld3d *world, int filenum) {
  say("vk_world3d_loadchunck() error: [SCEN] not found in [SECT]!");
  vk_filechunck_close(filenum);
  vk_filechunck_close(filenum);
  vk_world3d_free(world);
  return nullptr;
}

}  // namespace

void vk_world3d_setservices(const vk_tworld3dservices *services) {
  if (services == nullptr) {
    // A null table is the way back to the defaults, and the only way to make the mesh entries null
    // again.
    g_services = kdefaults;
    return;
  }
  // A null member means leave this one alone, so a caller can replace a single operation. Calls
  // add up: what an earlier table set stays until a later one replaces it.
  const vk_tworld3dservices &n = *services;
  vk_tworld3dservices &s = g_services;
  if (n.scn3dloadchunck) s.scn3dloadchunck = n.scn3dloadchunck;
  if (n.scn3dfree) s.scn3dfree = n.scn3dfree;
  if (n.scn3dinstall) s.scn3dinstall = n.scn3dinstall;
  if (n.scn3duninstall) s.scn3duninstall = n.scn3duninstall;
  if (n.scn3dsetflag) s.scn3dsetflag = n.scn3dsetflag;
  if (n.scn3dgetname) s.scn3dgetname = n.scn3dgetname;
  if (n.scn3dnewsingle) s.scn3dnewsingle = n.scn3dnewsingle;
  if (n.fastcol3dloadchunck) s.fastcol3dloadchunck = n.fastcol3dloadchunck;
  if (n.fastcol3dfree) s.fastcol3dfree = n.fastcol3dfree;
  if (n.fastcol3daddref) s.fastcol3daddref = n.fastcol3daddref;
}

// Gives the live table, not a copy, so a holder of the reference sees later changes to the
// services.
const vk_tworld3dservices &vk_world3d_getservices() { return g_services; }

// ---------------------------------------------------------------------------------------------
// Life cycle

namespace {

// Every world made by this module and not yet freed, by address: scripts hand worlds back as plain
// words, and one that was freed must not be taken for a world.
std::unordered_set<uint32_t> &liveworlds() {
  // Built on the first call, so it is ready even for a world made while other static objects are
  // still being set up.
  static std::unordered_set<uint32_t> live;
  return live;
}

}  // namespace

// Looks up the address alone and never reads through it, which is what lets it take a word whose
// world is long gone. Null is not live.
int vk_world3d_islive(const void *world) { return world && liveworlds().count(vk_ptrtoword(world)) != 0; }

// Cleared memory sets ref to 0, which stands for one holder: the first vk_world3d_free then
// releases the world. The address is registered here and taken out again by that free.
vk_tworld3d *vk_world3d_new(const char *name) {
  vk_tworld3d *w = static_cast<vk_tworld3d *>(vk_mem_clearalloc(sizeof(vk_tworld3d), VK_HERE));
  vk_str_copy(w->name, name ? name : "");
  liveworlds().insert(vk_ptrtoword(w));
  return w;
}

// Reads WRLD in a fixed order: VERS, NAME, SECT with its sectors, FCOL, USER. A missing WRLD or
// NAME, a newer version or a sector without a scene gives null; other missing chunks leave their
// part of the world empty. Indices from the file are checked only at the end, once all sectors and
// their object counts are known.
vk_tworld3d *vk_world3d_loadchunck(int filenum, int filelen, int offset, vk_tworld3duserload userload) {
  vk_sys_setprogressbarsequence(0);
  vk_sys_launchprogressbar("Loading world3d...");
  if (!vk_chunk3d::open(filenum, filelen, "WRLD", offset)) {
    say("vk_world3d_loadchunck() error: [WRLD] not found!");
    return nullptr;
  }
  // A file without VERS keeps 0 here and is read in the oldest forms.
  int version = 0;
  vk_chunk3d::readints(filenum, "VERS", &version);
  if (version > vk_world3d_lastversion) {
    vk_filechunck_close(filenum);
    say("vk_world3d_loadchunck() warning: newer version found.");
    return nullptr;
  }
  // NAME is opened before the world is made, so this exit has only WRLD to close.
  if (!vk_chunk3d::open(filenum, filelen, "NAME", 0)) {
    say("vk_world3d_loadchunck() error: [NAME] not found in [WRLD]!");
    vk_filechunck_close(filenum);
    return nullptr;
  }
  vk_tworld3d *world = vk_world3d_new(nullptr);
  readname(filenum, version, world->name);
  vk_filechunck_close(filenum);

  // A missing SECT is not fatal: the world goes on with no sectors and still takes its mesh and
  // user data.
  if (!vk_chunk3d::open(filenum, filelen, "SECT", 0)) {
    say("vk_world3d_loadchunck() warning: [sector] not found!");
  } else {
    int n = 0;
    vk_filechunck_readint(filenum, &n);
    // Every sector takes a SCEN chunk of at least its header.
    if (!fits(filenum, n, vk_chunk3d::header)) return failsector(world, filenum);
    // All n records are made before the loop, so the reference to the current one holds while its
    // scene and chunks are read.
    vk_worldarray::create(&world->nbsector, &world->sector, n);
    int from = 4;  // after the count, relative to SECT's data
    for (int i = 0; i < n; i++) {
      vk_tworld3dsector &s = world->sector[i];
      vk_sys_launchprogressbar("Loading sector...");
      // Opened only to find where the scene ends; it is closed again because the scene loader
      // opens SCEN itself from the same offset. The sector's other chunks are looked for from that
      // end.
      if (vk_filechunck_openread(filenum, filelen, "SCEN", from) < 0) return failsector(world, filenum);
      const int scenend = vk_filechunck_close(filenum);
      s.scn3d = g_services.scn3dloadchunck(filenum, filelen, from);
      if (s.scn3d == nullptr) return failsector(world, filenum);
      // Merging straight after each load means a later sector that uses the same bitmap name
      // shares the first one's bitmap.
      vk_world3d_insertscn3d(world, s.scn3d);
      // A sector's own chunks stand before the next sector's SCEN: one it lacks is not taken
      // from the sectors after it.
      int limit = vk_filechunck_openread(filenum, filelen, "SCEN", scenend);
      // The last sector has no SCEN after it, so its limit is INT_MAX and no chunk found is
      // refused for standing too far on.
      if (limit >= 0) vk_filechunck_close(filenum);
      else limit = INT_MAX;
      if (version >= vk_world3d_octreeversion) {
        // A missing octree is reported but does not stop the load; the sector goes on with an
        // empty one.
        if (!before(filenum, filelen, "OTRE", scenend, limit)) {
          say("vk_octree_loadchunck() error: [OTRE] not found!");
        } else if (vk_toctree *o = vk_octree_loadchunck(filenum, filelen, scenend)) {
          // The struct copy takes over the loaded record's array pointers, so they must be cleared
          // in the record before it is freed, or the sector would be left with freed arrays.
          s.octree = *o;
          // The octree inside the sector starts with a blank header instead of the loaded
          // record's.
          s.octree.header = vk_tobjectheader{};
          // The arrays now belong to the sector: the emptied record goes back to its module.
          memset(o, 0, sizeof *o);
          vk_octree_free(o);
        }
      }
      int portend = before(filenum, filelen, "PORT", scenend, limit) ? readportals(filenum, filelen, scenend, &s) : -1;
      if (portend < 0) say("vk_world3d_loadchunck() warning: [PORT] not found in [SECT]!");
      // OCDR is looked for behind PORT when there is one, otherwise behind the scene.
      const int ocdrfrom = portend < 0 ? scenend : portend;
      int ocdrend = before(filenum, filelen, "OCDR", ocdrfrom, limit)
                        ? readoccluders(filenum, filelen, ocdrfrom, version, &s)
                        : -1;
      // The next SCEN is looked for from the end of the last chunk taken. If the scene ends at
      // 1000, PORT at 1040 and there is no OCDR, the next search starts at 1040.
      from = ocdrend < 0 ? ocdrfrom : ocdrend;
    }
    vk_filechunck_close(filenum);
  }

  // The open only tests that FCOL is there; it is closed before the service is called with the
  // same offset. Without a service the chunk is passed over.
  if (g_services.fastcol3dloadchunck && vk_filechunck_openread(filenum, filelen, "FCOL", 0) >= 0) {
    vk_filechunck_close(filenum);
    world->fastcol3d = g_services.fastcol3dloadchunck(filenum, filelen, 0);
  }

  const int user = vk_filechunck_openread(filenum, filelen, "USER", 0);
  if (user >= 0) {
    if (userload) {
      // USER is still open during the callback and is closed below, so the callback has to leave
      // the chunk nesting as it found it. The world has its sectors by now, but their octree links
      // are not yet pointers and their portals not yet checked.
      userload(world, filenum, filelen, 0);
    } else {
      // The chunk runs from its header, so the header's size comes off to leave the data alone; a
      // USER chunk with no data leaves the world without any.
      const int size = vk_filechunck_getcurrentend(filenum) - user - vk_chunk3d::header;
      if (size > 0) {
        vk_filechunck_seek(filenum, user + vk_chunk3d::header, 0);
        world->userdata = vk_mem_alloc(size, VK_HERE);
        // The size kept is what was really read, which can be less than what was asked for.
        world->userdatasize = vk_filechunck_read(filenum, world->userdata, size);
      }
    }
    vk_filechunck_close(filenum);
  }
  vk_filechunck_close(filenum);

  // Below the octree version the scene's objects were sorted after loading and the portals moved
  // to their objects' new places by name; the sort keeps the order in this run-time, so every
  // portal keeps its object.
  checksectors(world);
  // Links become pointers only after checksectors has dropped the octrees with indices outside
  // their scene.
  for (int i = 0; i < world->nbsector; i++)
    vk_octree_updatepointer(&world->sector[i].octree, resolveobject, world->sector[i].scn3d);
  return world;
}

vk_tworld3d *vk_world3d_load(const char *filename, vk_tworld3duserload userload) {
  // A null name, a missing file and an empty one all end here, before anything is opened.
  int size = filename ? vk_file_getsize(filename) : 0;
  if (size <= 0) return nullptr;
  int file = -1;
  vk_file_open(filename, &file, 1);
  if (file < 0) return nullptr;
  vk_tworld3d *world = vk_world3d_loadchunck(file, size, 0, userload);
  vk_file_close(file);
  if (world && world->name[0] == 0) {
    // A world without a name takes the file's, cut to 15 characters.
    memcpy(world->name, filename, strnlen(filename, 15));
    // The copy brings no terminator of its own at 15 characters. The path counts as part of the
    // name: "levels/castle01.wld" becomes "levels/castle01".
    world->name[15] = 0;
  }
  return world;
}

vk_tworld3d *vk_world3d_createemptyworld3d() {
  // One sector "sector_null" with one hidden object; the box of six faces the object would get
  // is built by scene operations that make nothing in this run-time, so it stays without faces.
  vk_tworld3d *world = vk_world3d_new("Emptyworld");
  vk_tscn3d *scene = g_services.scn3dnewsingle("sector_null");
  // A replaced service may answer null; the world then has no sector at all.
  if (scene) {
    vk_obj3d_hide(objectat(scene, 0));
    vk_world3d_insertsector(world, scene);
  }
  return world;
}

void vk_world3d_free(vk_tworld3d *world) {
  // The count is lowered before the test. With ref at 0 it falls to -1 and the world goes; with
  // ref at 1 it falls to 0 and the world stays for its other holder.
  if (world == nullptr || --world->ref >= 0) return;
  // Sectors go before the material list. Their scenes let go of the shared bitmaps as they are
  // freed, so each bitmap is freed once, from the world's list below.
  for (int i = 0; i < world->nbsector; i++) freesector(world, world->sector + i);
  vk_worldarray::free(&world->nbsector, &world->sector);
  vk_tmaterial3d *m = world->material3d;
  for (int i = 0; m && i < world->nbmaterial3d; i++) {
    vk_bitmap_free(m[i].bitmap);
    m[i].bitmap = nullptr;
    // A material's owner is told only when both the owner and its callback are set.
    if (m[i].parentclass && m[i].deleteparentclass) m[i].deleteparentclass(m[i].parentclass);
    m[i].parentclass = nullptr;
  }
  vk_worldarray::free(&world->nbmaterial3d, &world->material3d);
  vk_world3d_freeuserdata(world);
  releasemesh(world);
  // Only the list itself is freed here, not what its cells refer to.
  if (world->skinscn3d) vk_xarray_free(world->skinscn3d, VK_HERE);
  if (world->antisector) vk_xarray_free(world->antisector, VK_HERE);
  if (world->parentclass && world->deleteparentclass) world->deleteparentclass(world->parentclass);
  // Taken out before the memory goes back, so a script still holding the word no longer passes
  // vk_world3d_islive.
  liveworlds().erase(vk_ptrtoword(world));
  vk_mem_dealloc(world, VK_HERE);
}

void vk_world3d_install(vk_tworld3d *world) {
  if (world == nullptr) return;
  // Both lists have cells of 4 bytes. One that already exists is kept, so what it holds survives
  // the call.
  if (world->skinscn3d == nullptr) world->skinscn3d = vk_xarray_newarray(4, VK_HERE);
  if (world->antisector == nullptr) world->antisector = vk_xarray_newarray(4, VK_HERE);
  for (int i = 0; i < world->nbsector; i++) {
    vk_tworld3dsector &s = world->sector[i];
    char prefix[12];
    vk_str_copy(prefix, "");
    // Eleven characters and the zero fill the buffer, and "antisector_" has exactly eleven. A
    // scene named "antisector_cave" is cut to "antisector_" and matches, in any case of letters;
    // strncat ends the string whatever the length.
    strncat(prefix, scenename(s.scn3d), 11);
    if (vk_str_cmpcase(prefix, "antisector_") == 0) {
      s.flag |= vk_world3dsector_flagantisector;
      *static_cast<int32_t *>(vk_xarray_insertcellend(world->antisector, VK_HERE)) = i;
    } else {
      // The flag is worked out afresh from the name, so a scene renamed since the last install
      // loses it.
      s.flag &= ~vk_world3dsector_flagantisector;
    }
    // Scenes are told not to load materials whatever the world's flags say; the geometry bits
    // follow those flags.
    int flag = kscn3dnoloadmat;
    if (world->flag & vk_world3d_flagnostaticgeom) flag |= kscn3dnoloadstaticgeom;
    if (world->flag & vk_world3d_flagnodynamicgeom) flag |= kscn3dnoloaddynamicgeom;
    if (s.scn3d) {
      // The flags go in before the install, which runs under them.
      g_services.scn3dsetflag(s.scn3d, flag);
      g_services.scn3dinstall(s.scn3d);
    }
  }
  world->flag |= vk_world3d_flaginstalled;
}

void vk_world3d_uninstall(vk_tworld3d *world) {
  if (world == nullptr) return;
  world->flag &= ~vk_world3d_flaginstalled;
  for (int i = 0; i < world->nbsector; i++) {
    vk_tworld3dsector &s = world->sector[i];
    if (s.scn3d) {
      // The scene is uninstalled while it still has the flags of its install; only then are they
      // reset.
      g_services.scn3duninstall(s.scn3d);
      g_services.scn3dsetflag(s.scn3d, 0);
    }
    // Drops every flag of the sector, the antisector mark among them; the next install sets that
    // mark again from the name.
    s.flag = 0;
  }
  if (world->antisector) vk_xarray_free(world->antisector, VK_HERE);
  if (world->skinscn3d) vk_xarray_free(world->skinscn3d, VK_HERE);
  // Null pointers make the next install create both lists anew.
  world->antisector = nullptr;
  world->skinscn3d = nullptr;
}

// These four pass the world to the object module, whose reference count, owner and owner callback
// are the ones vk_world3d_free acts on.
void vk_world3d_addref(vk_tworld3d *world) { vk_object_addref(world); }
int vk_world3d_getref(vk_tworld3d *world) { return vk_object_getref(world); }
void *vk_world3d_getparentclass(vk_tworld3d *world) { return vk_object_getparentclass(world); }
void vk_world3d_setparentclass(vk_tworld3d *world, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  vk_object_setparentclass(world, parentclass, deleteparentclass);
}

// ---------------------------------------------------------------------------------------------
// Sectors

void vk_world3d_insertsector(vk_tworld3d *world, vk_tscn3d *scene) {
  if (world == nullptr) return;
  // Added at the end, so the numbers that portals and the antisector list hold stay right.
  vk_tworld3dsector *s = vk_worldarray::insert(&world->nbsector, &world->sector, world->nbsector);
  // The world takes the scene over and frees it with the sector. A null scene is accepted and
  // gives a sector without one.
  s->scn3d = scene;
  vk_world3d_insertscn3d(world, scene);
}

void vk_world3d_deletesector(vk_tworld3d *world, int numsector) {
  vk_tworld3dsector *gone = sectorat(world, numsector);
  if (gone == nullptr) return;
  // The portals that lead to the sector go; those that lead above it come down by one.
  for (int j = 0; j < world->nbsector; j++) {
    vk_tworld3dsector &s = world->sector[j];
    // Counted down because a removal closes the gap. On deleting sector 2, a portal to 2 goes, one
    // to 5 now leads to 4, and one to 1 is left alone.
    for (int k = s.nbportal - 1; k >= 0; k--) {
      if (s.portal[k].sector == numsector) vk_worldarray::remove(&s.nbportal, &s.portal, k);
      else if (s.portal[k].sector > numsector) s.portal[k].sector--;
    }
  }
  if (world->antisector) {
    // The antisector list holds sector numbers as well and gets the same treatment as the portals.
    for (int k = vk_xarray_getnbcell(world->antisector) - 1; k >= 0; k--) {
      int32_t *a = static_cast<int32_t *>(vk_xarray_getcell(world->antisector, k, 0));
      if (*a == numsector) vk_xarray_deletecell(world->antisector, k, VK_HERE);
      else if (*a > numsector) (*a)--;
    }
  }
  // Losing the current sector leaves -1, for none. A current sector 4 becomes 3 when sector 2
  // goes.
  if (world->currentsector == numsector) world->currentsector = -1;
  else if (world->currentsector > numsector) world->currentsector--;
  // The contents go while the pointer still names the right record; the removal after it moves the
  // later sectors down.
  freesector(world, gone);
  vk_worldarray::remove(&world->nbsector, &world->sector, numsector);
}

// Counts on the scene having gone through vk_world3d_insertscn3d, after which its bitmaps are
// those of the world's list. Freeing them with the scene would take them from the other sectors
// and from vk_world3d_free.
void vk_world3d_deletescn3d(vk_tworld3d *world, vk_tscn3d *scene) {
  (void)world;
  if (scene == nullptr) return;
  // The bitmaps are the world's.
  for (int i = 0; scene->material3d && i < scene->nbmaterial3d; i++) scene->material3d[i].bitmap = nullptr;
  g_services.scn3dfree(scene);
}

int vk_world3d_getnbsector(vk_tworld3d *world) { return world ? world->nbsector : 0; }
vk_tworld3dsector *vk_world3d_getindexedsector(vk_tworld3d *world, int numsector) {
  return sectorat(world, numsector);
}
vk_tscn3d *vk_world3d_getindexedsectorscn3d(vk_tworld3d *world, int index) {
  vk_tworld3dsector *s = sectorat(world, index);
  return s ? s->scn3d.get() : nullptr;
}
// Gives the first match, ignoring case. A sector without a scene has the empty name here.
vk_tworld3dsector *vk_world3d_getnamedsector(vk_tworld3d *world, const char *sectorname) {
  for (int i = 0; world && sectorname && i < world->nbsector; i++)
    if (vk_str_cmpcase(scenename(world->sector[i].scn3d), sectorname) == 0) return world->sector + i;
  return nullptr;
}
// Compares addresses one by one, so a pointer that is not one of this world's sectors gives -1
// instead of a meaningless number.
int vk_world3d_getsectorindex(vk_tworld3d *world, vk_tworld3dsector *sector) {
  if (world == nullptr || sector == nullptr || world->sector == nullptr) return -1;
  for (int i = 0; i < world->nbsector; i++)
    if (world->sector + i == sector) return i;
  return -1;
}
vk_tscn3d *vk_world3d_getsectorscn3d(vk_tworld3dsector *sector) { return sector ? sector->scn3d.get() : nullptr; }
// Can be -1 after the current sector was deleted. A null world gives 0, which reads the same as
// the first sector.
int vk_world3d_getcurrentsector(vk_tworld3d *world) { return world ? world->currentsector : 0; }

// ---------------------------------------------------------------------------------------------
// Portals

void vk_world3d_linksector(vk_tworld3dsector *sector, int numsector, int numobj3d) {
  if (sector == nullptr) return;
  // The walk follows the link: it must lead to a sector and stand on an object of the scene.
  vk_tscn3d *scene = sector->scn3d;
  // A sector does not know its world, so only a negative sector number can be refused here; the
  // caller has to keep it below the world's count. The object index is checked on both sides.
  if (numsector < 0 || numobj3d < 0 || scene == nullptr || numobj3d >= scene->nbobj3d) return;
  // One portal per target: a second link to the same sector is ignored, even when it stands on
  // another object.
  for (int k = 0; k < sector->nbportal; k++)
    if (sector->portal[k].sector == numsector) return;
  vk_tworld3dportal *p = vk_worldarray::insert(&sector->nbportal, &sector->portal, sector->nbportal);
  p->sector = numsector;
  p->obj3d = numobj3d;
}

void vk_world3d_unlinksector(vk_tworld3dsector *sector, int numsector) {
  if (sector == nullptr) return;
  // Removes the first portal to that sector and stops. The portals behind it move down by one, so
  // portal numbers kept elsewhere may change.
  for (int k = 0; k < sector->nbportal; k++) {
    if (sector->portal[k].sector == numsector) {
      vk_worldarray::remove(&sector->nbportal, &sector->portal, k);
      return;
    }
  }
}

int vk_world3d_getnbportal(vk_tworld3d *world, int numsector) {
  vk_tworld3dsector *s = sectorat(world, numsector);
  return s ? s->nbportal : 0;
}
int vk_world3d_getportallink(vk_tworld3d *world, int numsector, int numportal) {
  vk_tworld3dportal *p = portalat(world, numsector, numportal);
  return p ? p->sector : -1;
}
// A portal has no name of its own: it goes by the name of the object it stands on, compared
// ignoring case. The answer is the portal's number, or -1.
int vk_world3d_getnamedportal(vk_tworld3d *world, int numsector, const char *portalname) {
  vk_tworld3dsector *s = sectorat(world, numsector);
  for (int k = 0; s && portalname && k < s->nbportal; k++) {
    vk_tobj3d *o = objectat(s->scn3d, s->portal[k].obj3d);
    if (o && vk_str_cmpcase(o->name, portalname) == 0) return k;
  }
  return -1;
}
char *vk_world3d_getportalname(vk_tworld3d *world, int numsector, int numportal) {
  vk_tworld3dportal *p = portalat(world, numsector, numportal);
  // Indexing the sector directly is fine because portalat has already checked the world and the
  // sector number. The name returned is the object's own buffer, not a copy.
  vk_tobj3d *o = p ? objectat(world->sector[numsector].scn3d, p->obj3d) : nullptr;
  return o ? o->name : nullptr;
}
// Locks one direction only; a portal leading back is a separate record in the other sector.
void vk_world3d_lockportal(vk_tworld3d *world, int numsector, int numportal) {
  if (vk_tworld3dportal *p = portalat(world, numsector, numportal)) p->flag |= vk_world3dportal_flaglocked;
}
void vk_world3d_unlockportal(vk_tworld3d *world, int numsector, int numportal) {
  if (vk_tworld3dportal *p = portalat(world, numsector, numportal)) p->flag &= ~vk_world3dportal_flaglocked;
}
// Answers the flag bit itself, so callers should test for nonzero and not for 1.
int vk_world3d_isportallocked(vk_tworld3d *world, int numsector, int numportal) {
  vk_tworld3dportal *p = portalat(world, numsector, numportal);
  return p ? p->flag & vk_world3dportal_flaglocked : 0;
}
void vk_world3d_getsectorlastportalparam(vk_tworld3d *world, int numsector, float *posx, float *posy, float *posz,
                                        float *radius) {
  vk_tworld3dsector *s = sectorat(world, numsector);
  // out3 gets the address of the x field and reads the three floats from there, so posx, posy and
  // posz must stay side by side in the record. The occluder getters below lean on the same layout.
  vk_worldarray::out3(s ? &s->lastportalposx : nullptr, posx, posy, posz);
  if (radius) *radius = s ? s->lastportalradius : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Occluders

int vk_world3d_getnboccluder(vk_tworld3d *world, int numsector) {
  vk_tworld3dsector *s = sectorat(world, numsector);
  return s && s->occluder ? vk_xarray_getnbcell(s->occluder) : 0;
}
int vk_world3d_getoccludertype(vk_tworld3d *world, int numsector, int numoccluder) {
  vk_tworld3doccluder *o = occluderat(world, numsector, numoccluder);
  return o ? o->type : 0;
}
void vk_world3d_getoccluderpos(vk_tworld3d *world, int numsector, int numoccluder, float *posx, float *posy,
                               float *posz) {
  vk_tworld3doccluder *o = occluderat(world, numsector, numoccluder);
  vk_worldarray::out3(o ? &o->posx : nullptr, posx, posy, posz);
}
float vk_world3d_getoccluderradius(vk_tworld3d *world, int numsector, int numoccluder) {
  vk_tworld3doccluder *o = occluderat(world, numsector, numoccluder);
  return o ? o->radius : 0.0f;
}
void vk_world3d_getoccludersize(vk_tworld3d *world, int numsector, int numoccluder, float *sizex, float *sizey,
                                float *sizez) {
  vk_tworld3doccluder *o = occluderat(world, numsector, numoccluder);
  vk_worldarray::out3(o ? &o->sizex : nullptr, sizex, sizey, sizez);
}

// ---------------------------------------------------------------------------------------------
// Mesh, user pointer and data, name, flags

vk_tfastcol3d *vk_world3d_getfastcol3d(vk_tworld3d *world) { return world ? world->fastcol3d.get() : nullptr; }
// The new mesh is referenced before the old one is released, so it cannot vanish if the old one
// was all that kept it. Setting the same mesh again changes nothing, and null just drops the
// current one.
void vk_world3d_setfastcol3d(vk_tworld3d *world, vk_tfastcol3d *mesh) {
  if (world == nullptr || world->fastcol3d.get() == mesh) return;
  if (mesh && g_services.fastcol3daddref) g_services.fastcol3daddref(mesh);
  releasemesh(world);
  world->fastcol3d = mesh;
}

void vk_world3d_setuserptr(vk_tworld3d *world, void *userptr) {
  if (world) world->userptr = userptr;
}
void *vk_world3d_getuserptr(vk_tworld3d *world) { return world ? world->userptr.get() : nullptr; }
// The world takes the buffer over and later gives it to vk_mem_dealloc, so it must come from that
// allocator. The old buffer is freed first, so the current one must not be passed in again.
void vk_world3d_setuserdata(vk_tworld3d *world, int size, void *buffer) {
  if (world == nullptr) return;
  vk_world3d_freeuserdata(world);
  world->userdatasize = size;
  world->userdata = buffer;
}
// Either output may be null. The buffer stays the world's and the caller must not free it.
void vk_world3d_getuserdata(vk_tworld3d *world, int *size, void **buffer) {
  if (size) *size = world ? world->userdatasize : 0;
  if (buffer) *buffer = world ? world->userdata.get() : nullptr;
}
// The size decides whether there is anything to free, so size and pointer have to be set together.
// Resetting both makes a second call do nothing.
void vk_world3d_freeuserdata(vk_tworld3d *world) {
  if (world == nullptr || world->userdatasize == 0) return;
  vk_mem_dealloc(world->userdata, VK_HERE);
  world->userdata = nullptr;
  world->userdatasize = 0;
}

char *vk_world3d_getname(vk_tworld3d *world) { return world ? world->name : nullptr; }
void vk_world3d_setname(vk_tworld3d *world, const char *name) {
  if (world) vk_str_copy(world->name, name ? name : "");
}

// The bit is stored the other way round, as "no static geometry", so a new world with cleared
// flags answers 1. A null world answers 0.
int vk_world3d_getflagstaticgeom(vk_tworld3d *world) {
  return world && !hasbit(world, vk_world3d_flagnostaticgeom) ? 1 : 0;
}
// Turns the bit off for any nonzero flag. Install reads it, so a change reaches the scenes at the
// next install.
void vk_world3d_setflagstaticgeom(vk_tworld3d *world, int flag) { setbit(world, vk_world3d_flagnostaticgeom, !flag); }
int vk_world3d_getflagdynamicgeom(vk_tworld3d *world) {
  return world && !hasbit(world, vk_world3d_flagnodynamicgeom) ? 1 : 0;
}
void vk_world3d_setflagdynamicgeom(vk_tworld3d *world, int flag) { setbit(world, vk_world3d_flagnodynamicgeom, !flag); }
int vk_world3d_getflagnosubsector(vk_tworld3d *world) { return hasbit(world, vk_world3d_flagnosubsector) ? 1 : 0; }
// Stored as it is named, and only exactly 1 sets it: a flag of 2 clears the bit.
void vk_world3d_setflagnosubsector(vk_tworld3d *world, int flag) { setbit(world, vk_world3d_flagnosubsector, flag == 1); }
int vk_world3d_ismaterial3dinstalled(vk_tworld3d *world) {
  return hasbit(world, vk_world3d_flagmaterialinstalled) ? 1 : 0;
}
int vk_world3d_isinstalled(vk_tworld3d *world) { return hasbit(world, vk_world3d_flaginstalled) ? 1 : 0; }

void vk_world3d_printstatus(vk_tworld3d *world) {
  if (world == nullptr) {
    vk_winbox_printconsol("No world3d in memory");
    return;
  }
  // The totals cover the scenes of the sectors only; skins are not counted.
  int objects = 0, faces = 0, triangles = 0, points = 0;
  for (int i = 0; i < world->nbsector; i++) {
    vk_tscn3d *scene = world->sector[i].scn3d;
    for (int k = 0; scene && scene->obj3d && k < scene->nbobj3d; k++) {
      objects++;
      faces += scene->obj3d[k].nbface;
      triangles += vk_obj3d_getnbtriangle(scene->obj3d + k);
      points += scene->obj3d[k].nbpoint;
    }
  }
  char line[1024];
  vk_winbox_printconsol("");
  vk_winbox_printconsol("World3d status");
  snprintf(line, sizeof line, "World3d name:%s", world->name);
  vk_winbox_printconsol(line);
  const struct {
    const char *label;
    int value;
  } totals[] = {{"Nb textures:", world->nbmaterial3d}, {"Total objects:", objects}, {"Total faces:", faces},
                {"Total triangles:", triangles},       {"Total vertexs:", points},   {"Nb sector:", world->nbsector}};
  for (const auto &t : totals) {
    snprintf(line, sizeof line, "%s%d", t.label, t.value);
    vk_winbox_printconsol(line);
  }
  for (int i = 0; i < world->nbsector; i++) {
    const vk_tworld3dsector &s = world->sector[i];
    // snprintf answers the length it wanted, not what it wrote, so at can pass the end of the
    // line. The loop tests it before each portal and stops, which leaves a long list cut short. A
    // portal on object 3 that leads to sector 1 prints as "3/1".
    int at = snprintf(line, sizeof line, "  world3dsector %d %s link: ", i, scenename(s.scn3d));
    for (int k = 0; k < s.nbportal && at > 0 && at < static_cast<int>(sizeof line); k++)
      at += snprintf(line + at, sizeof line - at, "%d/%d ", s.portal[k].obj3d, s.portal[k].sector);
    vk_winbox_printconsol(line);
  }
}

// ---------------------------------------------------------------------------------------------
// The material list

void vk_world3d_insertscn3d(vk_tworld3d *world, vk_tscn3d *scene) {
  if (world == nullptr || scene == nullptr || scene->material3d == nullptr) return;
  for (int i = 0; i < scene->nbmaterial3d; i++) {
    vk_tmaterial3d &m = scene->material3d[i];
    // The bitmap's name is the key of the list, so a material without a bitmap is not merged.
    if (m.bitmap == nullptr) continue;
    const char *name = vk_bitmap_getname(m.bitmap);
    vk_tmaterial3d *w = nullptr;
    // Stops at the first record whose bitmap has the same name, ignoring case. Whichever way it
    // goes below, the scene material ends up holding the world record's bitmap, which is what
    // vk_world3d_deletescn3d relies on.
    for (int k = 0; k < world->nbmaterial3d && w == nullptr; k++) {
      vk_tbitmap *b = world->material3d[k].bitmap;
      if (b && vk_str_cmpcase(vk_bitmap_getname(b), name) == 0) w = world->material3d + k;
    }
    if (w && w->bitmap == m.bitmap) {
      // Already the world's: only the values.
      m.bitmap = nullptr;
      vk_material3d_merge(w, &m);
      // The pointer was taken off for the merge so that only values passed; it is put back here.
      m.bitmap = w->bitmap;
    } else if (w) {
      // The world's bitmap takes the scene's picture; the scene's goes.
      vk_material3d_merge(w, &m);
      // Freed only after the merge has used its picture, and replaced at once. If two scenes both
      // bring "wall.bmp", the first one's bitmap stays and the second scene is pointed at it.
      vk_bitmap_free(m.bitmap);
      m.bitmap = w->bitmap;
    } else {
      // A new record with the scene material's values and its very bitmap; the records may move,
      // so their owners' links go first.
      vk_world3dmaterial::releaseparents(world);
      // Added at the end, so the numbers of the existing materials do not change, though their
      // addresses may.
      w = vk_worldarray::insert(&world->nbmaterial3d, &world->material3d, world->nbmaterial3d);
      vk_material3d_arrayclaim(world->nbmaterial3d, world->material3d);
      // The bitmap is set aside so the merge passes values alone; then scene and world get the
      // same pointer. From here on the world is its owner and frees it in vk_world3d_free.
      vk_tbitmap *b = m.bitmap;
      m.bitmap = nullptr;
      vk_material3d_merge(w, &m);
      m.bitmap = b;
      w->bitmap = b;
    }
  }
}

int vk_world3d_getnbmaterial3d(vk_tworld3d *world) { return world ? world->nbmaterial3d : 0; }
// Points into the list, so it holds only until a scene with a new bitmap name is merged. An index
// outside the list gives null.
vk_tmaterial3d *vk_world3d_getindexedmaterial3d(vk_tworld3d *world, int nummaterial3d) {
  return world && world->material3d && nummaterial3d >= 0 && nummaterial3d < world->nbmaterial3d
             ? world->material3d + nummaterial3d
             : nullptr;
}

int vk_world3d_save(vk_tworld3d *, const char *, void *) { return 0; }
int vk_world3d_savechunck(vk_tworld3d *, int, void *) { return 0; }
