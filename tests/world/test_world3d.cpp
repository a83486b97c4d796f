// Worlds: the WRLD reader over its versions and layouts (name forms, sector octrees from 5968,
// both occluder forms, the search positions of PORT, OCDR and the next SCEN, USER by callback or
// copied), its refusals, the mended index checks, install and uninstall with antisectors, the
// sector, portal, occluder, flag and user operations, the material merge, status and release.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "core/vk_xarray.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "world/vk_octree.h"
#include "world/vk_world3d.h"
#include "world/vk_worldtest.h"

namespace {

using chunk3dtool::worldsector;

// A sector scene "name" of n quads "name.o<i>" (the portals stand on them).
worldsector sector(const std::string &name, int n) {
  worldsector s;
  s.scn.name = name;
  // The quads are set 10 apart in the first coordinate, and the names carry the index:
  // sector("hall", 2) gives "hall.o0" and "hall.o1". Tests look portals up by these names.
  for (int i = 0; i < n; i++) s.scn.objects.push_back(chunk3dtool::quadobject(name + ".o" + std::to_string(i), 10.0f * i, 0, 0, 2));
  for (int i = 0; i < n; i++) s.scn.roots.push_back(i);
  // A single octree node lists all n objects by index, so include[i], objects[i] and roots[i] mean
  // the same quad. The octree checks below rely on that match.
  s.tree.nodes.resize(1);
  for (int i = 0; i < n; i++) s.tree.nodes[0].include.push_back(i);
  return s;
}

// Three sectors: 0 and 1 linked both ways, 2 reached from 1; occluders in 1.
chunk3dtool::world threesectors(int version) {
  chunk3dtool::world w;
  w.version = version;
  w.name = "three";
  w.sectors = {sector("hall", 2), sector("Antisector_one", 3), sector("cellar", 1)};
  // Each pair is the sector led to, then the object of this sector the portal stands on: {2, 2} in
  // sector 1 leads to "cellar" and takes its name from "Antisector_one.o2". An index past either
  // array makes the loader drop the portal.
  w.sectors[0].portals = {{1, 1}};
  w.sectors[1].portals = {{0, 0}, {2, 2}};
  chunk3dtool::worldoccluder o;
  // Type, radius and size differ from one another so a reader can tell which field was used. The
  // same record goes in twice, so index 1 also shows that the second record is read at the right
  // stride.
  o.type = 1;
  o.pos[0] = 5;
  o.radius = 7;
  o.size[1] = 3;
  w.sectors[1].occluders = {o, o};
  return w;
}

class World3dTest : public WorldTest {
 protected:
  // Turns the description into bytes, writes them to a file and loads it. The caller owns the
  // world returned and releases it with vk_world3d_free; a refused file gives null.
  vk_tworld3d *load(const chunk3dtool::world &w, std::string *out = nullptr, vk_tworld3duserload userload = nullptr,
                    const char *name = "w.wld") {
    std::string path = write(chunk3dtool::wrld(w), name);
    vk_tworld3d *world = nullptr;
    // The loader's messages are caught here rather than left on the console. A test that passes no
    // out string loses them, so it will not notice a warning.
    std::string printed = vk_test_capture([&] { world = vk_world3d_load(path.c_str(), userload); });
    if (out) *out = printed;
    return world;
  }
};

TEST_F(World3dTest, ReadsEveryVersion) {
  // The versions lie on both sides of the layout changes: 5000 is below the octrees of 5968, 6000
  // has octrees but the occluder form from before 6228, and 8000 and 13312 are past both.
  for (int version : {5000, 6000, 8000, 13312}) {
    std::string out;
    vk_tworld3d *w = load(threesectors(version), &out);
    ASSERT_NE(w, nullptr) << version << out;
    EXPECT_EQ(out, "") << version;
    EXPECT_STREQ(vk_world3d_getname(w), "three");
    ASSERT_EQ(vk_world3d_getnbsector(w), 3);
    EXPECT_EQ(vk_world3d_getcurrentsector(w), 0);
    EXPECT_EQ(vk_world3d_getref(w), 0);
    EXPECT_EQ(vk_world3d_isinstalled(w), 0);
    EXPECT_STREQ(vk_scn3d_getname(vk_world3d_getindexedsectorscn3d(w, 2)), "cellar");
    // Sector octrees from 5968, resolved to the scene's objects.
    vk_tworld3dsector *s1 = vk_world3d_getindexedsector(w, 1);
    if (version < 5968) {
      EXPECT_EQ(s1->octree.nbnode, 0) << "no octree before 5968";
    } else {
      ASSERT_EQ(s1->octree.nbnode, 1) << version;
      // The file stores the number 2; once loaded, the same slot holds the address of object 2 in
      // this sector's own scene.
      EXPECT_EQ(s1->octree.node[0].include[2].pointer.get(), s1->scn3d->obj3d + 2);
    }
    EXPECT_EQ(vk_world3d_getnbportal(w, 1), 2);
    EXPECT_EQ(vk_world3d_getportallink(w, 1, 1), 2);
    EXPECT_STREQ(vk_world3d_getportalname(w, 1, 1), "Antisector_one.o2");
    // The name is given in capitals while the object is "Antisector_one.o2", so this also shows
    // that the portal search ignores case.
    EXPECT_EQ(vk_world3d_getnamedportal(w, 1, "ANTISECTOR_ONE.O2"), 1);
    // Occluders: spheres of equal sizes before 6228, typed boxes after.
    ASSERT_EQ(vk_world3d_getnboccluder(w, 1), 2);
    EXPECT_EQ(vk_world3d_getnboccluder(w, 0), 0);
    float x, y, z;
    vk_world3d_getoccludersize(w, 1, 1, &x, &y, &z);
    // Both forms come from the same record of radius 7 and size[1] = 3. The old form spreads the
    // radius over the axes, giving 7, 7, 7 and type 0; the newer one reads the size as written, 1,
    // 3, 1, the ones being values threesectors leaves alone.
    if (version < 6228) {
      EXPECT_EQ(vk_world3d_getoccludertype(w, 1, 1), 0);
      EXPECT_TRUE(x == 7 && y == 7 && z == 7) << version;
    } else {
      EXPECT_EQ(vk_world3d_getoccludertype(w, 1, 1), 1);
      EXPECT_TRUE(x == 1 && y == 3 && z == 1) << version;
    }
    vk_world3d_getoccluderpos(w, 1, 0, &x, &y, &z);
    EXPECT_EQ(x, 5.0f);
    EXPECT_EQ(vk_world3d_getoccluderradius(w, 1, 0), 7.0f);
    vk_world3d_free(w);
  }
}

TEST_F(World3dTest, SearchPositionsAndUserData) {
  // The first sector has no PORT: a warning, its OCDR searched from the end of its SCEN, the next
  // SCEN from after that OCDR. No octree in the second: it does not take the third's.
  chunk3dtool::world w = threesectors(13312);
  w.sectors[0].writeportals = false;
  // Sector 0 has no occluders in threesectors, so this adds one with default values. The count of
  // 1 checked below shows that OCDR was still found although PORT was left out before it.
  w.sectors[0].occluders.resize(1);
  w.sectors[1].writeoctree = false;
  w.writeuser = true;
  w.user = {1, 2, 3, 4, 5};
  std::string out;
  vk_tworld3d *world = load(w, &out);
  ASSERT_NE(world, nullptr) << out;
  // The whole text is compared, so an extra message fails too. The first line comes from sector 0
  // without its portals, the second from sector 1 without its octree.
  EXPECT_EQ(out, "vk_world3d_loadchunck() warning: [PORT] not found in [SECT]!\n"
                 "vk_octree_loadchunck() error: [OTRE] not found!\n")
      << "a chunk a sector lacks is not taken from the next one";
  EXPECT_EQ(vk_world3d_getnboccluder(world, 0), 1);
  EXPECT_EQ(vk_world3d_getnbportal(world, 0), 0);
  EXPECT_EQ(vk_world3d_getindexedsector(world, 1)->octree.nbnode, 0);
  EXPECT_EQ(vk_world3d_getindexedsector(world, 2)->octree.nbnode, 1);
  int size = 0;
  void *data = nullptr;
  vk_world3d_getuserdata(world, &size, &data);
  ASSERT_EQ(size, 5) << "USER copied without a callback";
  EXPECT_EQ(static_cast<uint8_t *>(data)[4], 5);
  vk_world3d_free(world);

  // With a callback: USER is the open chunk, read from 0, before the octrees are resolved; no copy.
  struct seen {
    // The -1 in pointer marks a callback that did not run, apart from the 0 or 1 that it stores.
    int calls = 0, first = 0, pointer = -1;
    vk_tworld3d *world = nullptr;
  };
  // The callback is a plain function pointer, so its lambda cannot capture locals; a static object
  // is reachable without capture. Being static it keeps its values, hence the reset before each
  // use.
  static seen s;
  s = seen{};
  world = load(w, &out, [](vk_tworld3d *world, int filenum, int, int offset) {
    s.calls++;
    s.world = world;
    // The position is the start of the open chunk, plus its 8 header bytes, plus the offset
    // counted within the payload. Leaving out the 8 would read the chunk's tag instead of the
    // first user byte.
    vk_filechunck_seek(filenum, vk_filechunck_getcurrentstart(filenum) + 8 + offset, 0);
    vk_filechunck_readint8(filenum, &s.first);
    // Sector 2 has one object, index 0, so its octree element reads as a zero word until it is
    // resolved to an address. The check after the load expects the same word to be nonzero.
    s.pointer = world->sector[2].octree.node[0].include[0].pointer.word() == 0;
    // The world's own address serves as a value the test can recognise afterwards; the pointer set
    // here has to survive the rest of the load.
    vk_world3d_setuserptr(world, world);
  });
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(s.calls, 1);
  EXPECT_EQ(s.world, world);
  EXPECT_EQ(s.first, 1);
  EXPECT_EQ(s.pointer, 1) << "the callback runs before resolution";
  EXPECT_EQ(vk_world3d_getuserptr(world), world);
  vk_world3d_getuserdata(world, &size, &data);
  EXPECT_EQ(size, 0);
  EXPECT_NE(world->sector[2].octree.node[0].include[0].pointer.word(), 0u);
  vk_world3d_free(world);

  // A USER of its header alone copies nothing; no USER, no callback call.
  w.user.clear();
  world = load(w);
  vk_world3d_getuserdata(world, &size, &data);
  EXPECT_TRUE(size == 0 && data == nullptr);
  vk_world3d_free(world);
  w.writeuser = false;
  s = seen{};
  vk_world3d_free(load(w, nullptr, [](vk_tworld3d *, int, int, int) { s.calls++; }));
  EXPECT_EQ(s.calls, 0);
}

TEST_F(World3dTest, RefusesBadFiles) {
  // Each row damages one thing in a good world. The loads field tells whether a world still comes
  // back, and line is a text that must appear among the messages.
  struct Case {
    const char *what;
    void (*make)(chunk3dtool::world &);
    bool loads;
    const char *line;
  };
  // Two outcomes are kept apart. A newer version, no NAME or an unreadable scene refuses the file,
  // while bad octree or portal indices are dropped with a warning and the rest loads. The newer
  // row uses 0x3401, one above 13312 (0x3400). A sector count that is too high ends as a SCEN that
  // cannot be found, whether it is 4 or 0x40000000.
  const Case cases[] = {
      {"newer", [](chunk3dtool::world &w) { w.version = 0x3401; }, false,
       "vk_world3d_loadchunck() warning: newer version found."},
      {"no NAME", [](chunk3dtool::world &w) { w.writename = false; }, false,
       "vk_world3d_loadchunck() error: [NAME] not found in [WRLD]!"},
      {"no SECT", [](chunk3dtool::world &w) { w.writesectors = false; }, true,
       "vk_world3d_loadchunck() warning: [sector] not found!"},
      {"no SCEN", [](chunk3dtool::world &w) { w.sectors[2].writescene = false; }, false,
       "vk_world3d_loadchunck() error: [SCEN] not found in [SECT]!"},
      {"sector count past SECT", [](chunk3dtool::world &w) { w.sectorcount = 0x40000000; }, false,
       "vk_world3d_loadchunck() error: [SCEN] not found in [SECT]!"},
      {"one sector more than written", [](chunk3dtool::world &w) { w.sectorcount = 4; }, false,
       "vk_world3d_loadchunck() error: [SCEN] not found in [SECT]!"},
      {"damaged scene", [](chunk3dtool::world &w) { w.sectors[1].scn.objectcount = 50; }, false,
       "vk_world3d_loadchunck() error: [SCEN] not found in [SECT]!"},
      {"octree element outside the scene", [](chunk3dtool::world &w) { w.sectors[1].tree.nodes[0].include = {0, 3}; },
       true, "vk_world3d_loadchunck() warning: [OTRE] of sector 1 names missing objects, dropped."},
      {"octree exclude outside the scene", [](chunk3dtool::world &w) { w.sectors[2].tree.exclude = {-1}; }, true,
       "vk_world3d_loadchunck() warning: [OTRE] of sector 2 names missing objects, dropped."},
      {"portal to a missing sector", [](chunk3dtool::world &w) { w.sectors[1].portals[0].first = 3; }, true,
       "vk_world3d_loadchunck() warning: portal 0 of sector 1 leads nowhere, dropped."},
      {"portal on a missing object", [](chunk3dtool::world &w) { w.sectors[0].portals[0].second = 2; }, true,
       "vk_world3d_loadchunck() warning: portal 0 of sector 0 leads nowhere, dropped."},
  };
  for (const Case &c : cases) {
    // A fresh world for each row keeps one row's damage out of the next.
    chunk3dtool::world w = threesectors(13312);
    c.make(w);
    std::string out;
    vk_tworld3d *world = load(w, &out);
    EXPECT_EQ(world != nullptr, c.loads) << c.what;
    EXPECT_NE(out.find(c.line), std::string::npos) << c.what << ": " << out;
    // The extra checks are chosen by words in the row's what text, so rewording a row can switch
    // its check off. The null test comes first because refused rows have no world to look into.
    if (world && std::string(c.what).find("octree") != std::string::npos) {
      // The exclude row damages sector 2 and the element row sector 1, so n is the sector whose
      // octree must be gone. One bad index drops the whole tree, not just that element.
      int n = std::string(c.what).find("exclude") != std::string::npos ? 2 : 1;
      EXPECT_EQ(world->sector[n].octree.nbnode, 0) << c.what;
      EXPECT_EQ(world->sector[0].octree.nbnode, 1) << "the other sectors keep theirs";
    }
    if (world && std::string(c.what).find("portal") != std::string::npos) {
      // threesectors writes one portal in sector 0 and two in sector 1. One of the three is
      // dropped, which leaves 2 in either row.
      EXPECT_EQ(vk_world3d_getnbportal(world, 0) + vk_world3d_getnbportal(world, 1), 2) << c.what;
    }
    // For the refused rows world is null here, which vk_world3d_free accepts.
    vk_world3d_free(world);
  }
  // A well-formed chunk of another tag, with a length of 8 that covers its header alone: the file
  // opens, but holds no WRLD.
  std::string path = write(chunk3dtool::bytes{'N', 'O', 'N', 'E', 8, 0, 0, 0}, "none.wld");
  EXPECT_EQ(vk_test_capture([&] { EXPECT_EQ(vk_world3d_load(path.c_str(), nullptr), nullptr); }),
            "vk_world3d_loadchunck() error: [WRLD] not found!\n");
  EXPECT_EQ(vk_world3d_load("absent.wld", nullptr), nullptr);
  EXPECT_EQ(vk_world3d_load(nullptr, nullptr), nullptr);
}

TEST_F(World3dTest, NamesFromTheFile) {
  // Every name form; an empty name takes the path's first 15 characters.
  for (int version : {6000, 8000, 13312}) {
    chunk3dtool::world w = threesectors(version);
    w.name = "";
    // The file is written here rather than through load because the expected name is cut from the
    // path itself.
    std::string path = write(chunk3dtool::wrld(w), "w.wld");
    vk_tworld3d *world = vk_world3d_load(path.c_str(), nullptr);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(std::string(vk_world3d_getname(world)), path.substr(0, 15)) << version;
    vk_world3d_free(world);
    // The fixed field of the oldest form cuts a longer name.
    w.name = std::string(version < 6227 ? 600 : 300, 'n');
    world = load(w);
    // Of the three versions only 6000 is below 6227: its 600 letters come back as 511. The 300
    // letters of 8000 and 13312 come back whole.
    EXPECT_EQ(std::string(vk_world3d_getname(world)), std::string(version < 6227 ? 511 : 300, 'n')) << version;
    vk_world3d_free(world);
  }
}

TEST_F(World3dTest, InstallMarksAntisectors) {
  chunk3dtool::world w = threesectors(13312);
  w.sectors[2].scn.name = "antisector";  // without the underscore: not one
  vk_tworld3d *world = load(w);
  // Static geometry is on in a new world, so it is switched off to see install pass the setting
  // down to the scenes. Of the three bits under the mask 0x1c, 0x4 and 0x8 must then be set and
  // 0x10 clear.
  vk_world3d_setflagstaticgeom(world, 0);
  vk_world3d_install(world);
  EXPECT_EQ(vk_world3d_isinstalled(world), 1);
  EXPECT_EQ(world->sector[1].flag & vk_world3dsector_flagantisector, vk_world3dsector_flagantisector);
  EXPECT_EQ(world->sector[2].flag, 0);
  ASSERT_EQ(vk_xarray_getnbcell(world->antisector), 1);
  // The list holds sector indices as 32-bit integers, not pointers; its one cell names sector 1,
  // "Antisector_one".
  EXPECT_EQ(*static_cast<int32_t *>(vk_xarray_getcell(world->antisector, 0, 0)), 1);
  EXPECT_NE(world->skinscn3d.get(), nullptr);
  EXPECT_EQ(vk_scn3d_getflag(world->sector[0].scn3d) & 0x1c, 0x4 | 0x8) << "no materials, no static geometry";
  // Uninstall has to undo each mark install left: the sector flag, the antisector list and the
  // scene bits checked above.
  vk_world3d_uninstall(world);
  EXPECT_EQ(vk_world3d_isinstalled(world), 0);
  EXPECT_EQ(world->sector[1].flag, 0);
  EXPECT_EQ(world->antisector.get(), nullptr);
  EXPECT_EQ(vk_scn3d_getflag(world->sector[0].scn3d) & 0x1c, 0);
  // A second install and a release while installed leave nothing behind.
  vk_world3d_install(world);
  vk_world3d_install(world);
  vk_world3d_free(world);
}

TEST_F(World3dTest, SectorAndPortalOperations) {
  vk_tworld3d *world = load(threesectors(13312));
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(vk_world3d_getnamedsector(world, "CELLAR"), world->sector + 2);
  EXPECT_EQ(vk_world3d_getnamedsector(world, "attic"), nullptr);
  EXPECT_EQ(vk_world3d_getsectorindex(world, world->sector + 1), 1);
  vk_tworld3dsector other = {};
  // The index is found from the sector's address, so a sector outside the world's array has none
  // and gives -1.
  EXPECT_EQ(vk_world3d_getsectorindex(world, &other), -1);
  EXPECT_EQ(vk_world3d_getsectorscn3d(world->sector + 2), world->sector[2].scn3d.get());
  // Link twice: one portal; unlink removes it.
  vk_world3d_linksector(world->sector + 2, 0, 0);
  vk_world3d_linksector(world->sector + 2, 0, 0);
  EXPECT_EQ(vk_world3d_getnbportal(world, 2), 1);
  vk_world3d_unlinksector(world->sector + 2, 0);
  // With no portal left to remove, the second call must change nothing.
  vk_world3d_unlinksector(world->sector + 2, 0);
  EXPECT_EQ(vk_world3d_getnbportal(world, 2), 0);
  // This portal from "cellar" to sector 1 stays on purpose: the deletion of sector 1 further down
  // has to remove it.
  vk_world3d_linksector(world->sector + 2, 1, 0);
  // Locks, and indices outside the arrays.
  vk_world3d_lockportal(world, 1, 1);
  EXPECT_EQ(vk_world3d_isportallocked(world, 1, 1), 1);
  vk_world3d_unlockportal(world, 1, 1);
  EXPECT_EQ(vk_world3d_isportallocked(world, 1, 1), 0);
  // With three sectors, -1 and 3 are the nearest indices outside the array on either side. The
  // getters must give their empty answers, and the calls that change things must do nothing.
  for (int bad : {-1, 3}) {
    EXPECT_EQ(vk_world3d_getnbportal(world, bad), 0);
    EXPECT_EQ(vk_world3d_getportallink(world, bad, 0), -1);
    // Sector 1 has two portals, so the upper bad index becomes 2, the first one past them. The
    // occluder position below uses the same mapping, as there are two occluders as well.
    EXPECT_EQ(vk_world3d_getportallink(world, 1, bad == 3 ? 2 : -1), -1);
    EXPECT_EQ(vk_world3d_getportalname(world, 1, bad), nullptr);
    EXPECT_EQ(vk_world3d_getnamedportal(world, bad, "hall.o0"), -1);
    vk_world3d_lockportal(world, bad, 0);
    EXPECT_EQ(vk_world3d_isportallocked(world, bad, 0), 0);
    // The values start at 1 so that a sum of 0 proves the getter wrote zeros instead of leaving
    // its outputs alone.
    float x = 1, y = 1, z = 1, r = 1;
    vk_world3d_getsectorlastportalparam(world, bad, &x, &y, &z, &r);
    EXPECT_EQ(x + y + z + r, 0.0f);
    vk_world3d_getoccluderpos(world, 1, bad == 3 ? 2 : -1, &x, &y, &z);
    EXPECT_EQ(x + y + z, 0.0f);
    EXPECT_EQ(vk_world3d_getoccludertype(world, bad, 0), 0);
    EXPECT_EQ(vk_world3d_getnboccluder(world, bad), 0);
    EXPECT_EQ(vk_world3d_getindexedsector(world, bad), nullptr);
    EXPECT_EQ(vk_world3d_getindexedsectorscn3d(world, bad), nullptr);
    vk_world3d_deletesector(world, bad);
  }
  EXPECT_EQ(vk_world3d_getnbsector(world), 3);
  // Deleting sector 1: the portals that led to it go, those to 2 come down to 1, the current
  // sector above it moves down with it.
  vk_world3d_install(world);
  // Set directly to the last sector, above the one deleted, so that the move from 2 to 1 can be
  // seen. The install before it builds the antisector list that the deletion must also update.
  world->currentsector = 2;
  vk_world3d_deletesector(world, 1);
  ASSERT_EQ(vk_world3d_getnbsector(world), 2);
  // The sectors after the deleted one move down inside the array, so a sector pointer or index
  // taken before the call may then name another sector.
  EXPECT_STREQ(vk_scn3d_getname(world->sector[1].scn3d), "cellar");
  EXPECT_EQ(vk_world3d_getnbportal(world, 0), 0) << "hall led only to the deleted sector";
  EXPECT_EQ(vk_world3d_getnbportal(world, 1), 0) << "cellar's portal to 1 went";
  EXPECT_EQ(vk_world3d_getcurrentsector(world), 1);
  EXPECT_EQ(vk_xarray_getnbcell(world->antisector), 0) << "the deleted antisector left the list";
  // Gives the sector about to go a portal of its own. "cellar" then moves from 1 to 0, and the
  // current sector with it.
  vk_world3d_linksector(world->sector + 0, 1, 0);
  vk_world3d_deletesector(world, 0);
  EXPECT_EQ(vk_world3d_getcurrentsector(world), 0);
  vk_world3d_deletesector(world, 0);
  // This time the current sector itself was deleted, so there is no index to move down to and -1
  // marks that no sector is current.
  EXPECT_EQ(vk_world3d_getcurrentsector(world), -1) << "the camera's sector is gone";
  EXPECT_EQ(vk_world3d_getnbsector(world), 0);
  // Deleting from a world without sectors must do nothing. The world is then released while still
  // installed.
  vk_world3d_deletesector(world, 0);
  vk_world3d_free(world);
}

TEST_F(World3dTest, FlagsUserDataAndTheEmptyWorld) {
  vk_tworld3d *world = vk_world3d_new("fresh");
  EXPECT_EQ(vk_world3d_getflagstaticgeom(world), 1);
  vk_world3d_setflagstaticgeom(world, 0);
  EXPECT_EQ(vk_world3d_getflagstaticgeom(world), 0);
  vk_world3d_setflagdynamicgeom(world, 0);
  // The flags are stored the other way round from the setters: passing 0 sets a "no" bit, so a
  // world with both kinds of geometry on has neither bit.
  EXPECT_EQ(world->flag, vk_world3d_flagnostaticgeom | vk_world3d_flagnodynamicgeom);
  // Here a nonzero value such as 5 counts as on and reads back as 1, unlike the subsector flag
  // below, where 2 clears it.
  vk_world3d_setflagdynamicgeom(world, 5);
  EXPECT_EQ(vk_world3d_getflagdynamicgeom(world), 1);
  vk_world3d_setflagnosubsector(world, 1);
  EXPECT_EQ(vk_world3d_getflagnosubsector(world), 1);
  vk_world3d_setflagnosubsector(world, 2);
  EXPECT_EQ(vk_world3d_getflagnosubsector(world), 0) << "only 1 sets it";
  EXPECT_EQ(vk_world3d_ismaterial3dinstalled(world), 0);
  vk_world3d_setname(world, "renamed");
  vk_world3d_setname(nullptr, "ignored");
  EXPECT_STREQ(vk_world3d_getname(world), "renamed");
  // User data: the world takes the block; a new one releases the old.
  vk_world3d_setuserdata(world, 16, vk_mem_alloc(16, VK_HERE));
  // The blocks come from vk_mem_alloc because the world releases them itself. The caller must not
  // free the 16-byte block after this call has replaced it.
  vk_world3d_setuserdata(world, 8, vk_mem_alloc(8, VK_HERE));
  int size = 0;
  void *data = nullptr;
  vk_world3d_getuserdata(world, &size, &data);
  EXPECT_EQ(size, 8);
  vk_world3d_freeuserdata(world);
  vk_world3d_getuserdata(world, &size, &data);
  EXPECT_TRUE(size == 0 && data == nullptr);
  vk_world3d_setuserdata(world, 4, vk_mem_alloc(4, VK_HERE));
  // Counts start at 0 for a single owner, so this makes it 1. The first free lowers it to 0 and
  // the world stays usable; the second one releases it.
  vk_world3d_addref(world);
  vk_world3d_free(world);
  EXPECT_EQ(vk_world3d_getref(world), 0);
  vk_world3d_free(world);  // releases the user data with it

  vk_tworld3d *empty = vk_world3d_createemptyworld3d();
  EXPECT_STREQ(vk_world3d_getname(empty), "Emptyworld");
  ASSERT_EQ(vk_world3d_getnbsector(empty), 1);
  vk_tscn3d *scene = vk_world3d_getindexedsectorscn3d(empty, 0);
  EXPECT_STREQ(vk_scn3d_getname(scene), "sector_null");
  ASSERT_EQ(scene->nbobj3d, 1);
  EXPECT_STREQ(scene->obj3d[0].name, "sector_null");
  EXPECT_EQ(vk_obj3d_ishidden(scene->obj3d), 1);
  EXPECT_EQ(vk_obj3d_getnbface(scene->obj3d), 0) << "the box's faces are not built";
  EXPECT_EQ(vk_world3d_getnbportal(empty, 0), 0);
  vk_world3d_free(empty);

  // Null worlds: the empty answers.
  EXPECT_EQ(vk_world3d_getnbsector(nullptr), 0);
  EXPECT_EQ(vk_world3d_getsectorindex(nullptr, nullptr), -1);
  EXPECT_EQ(vk_world3d_getnamedsector(nullptr, "x"), nullptr);
  EXPECT_EQ(vk_world3d_getuserptr(nullptr), nullptr);
  // These three return nothing; getting past them without a crash is the check.
  vk_world3d_install(nullptr);
  vk_world3d_uninstall(nullptr);
  vk_world3d_free(nullptr);
  EXPECT_EQ(vk_world3d_save(nullptr, "x", nullptr) + vk_world3d_savechunck(nullptr, 0, nullptr), 0);
}

// A mesh of the tests: a counted block.
struct testmesh {
  // Counts like the world does: 0 means one owner, so a fresh mesh needs no meshaddref for its
  // creator.
  int ref = 0;
  // Counts the blocks released over all meshes. It outlives a test, so the test sets it to 0
  // before counting.
  static inline int freed = 0;
};
void meshfree(vk_tfastcol3d *m) {
  testmesh *t = reinterpret_cast<testmesh *>(m);
  // The count drops first and the block goes when it falls below 0: from 1 to 0 the mesh stays,
  // from 0 to -1 it is released.
  if (--t->ref >= 0) return;
  testmesh::freed++;
  vk_mem_dealloc(t, VK_HERE);
}
void meshaddref(vk_tfastcol3d *m) { reinterpret_cast<testmesh *>(m)->ref++; }
// Stands in for a real mesh reader: it checks that an FCOL chunk can be opened, closes it again
// and returns an empty mesh, or null when there is none.
vk_tfastcol3d *meshload(int filenum, int filelen, int offset) {
  if (vk_filechunck_openread(filenum, filelen, "FCOL", offset) < 0) return nullptr;
  vk_filechunck_close(filenum);
  // The mesh is built inside a block from vk_mem_clearalloc because meshfree hands it back with
  // vk_mem_dealloc; a plain new would not match.
  return reinterpret_cast<vk_tfastcol3d *>(new (vk_mem_clearalloc(sizeof(testmesh), VK_HERE)) testmesh);
}

TEST_F(World3dTest, TheWorldReleasesItsMesh) {
  vk_tworld3dservices mesh = {};
  mesh.fastcol3dloadchunck = meshload;
  mesh.fastcol3dfree = meshfree;
  mesh.fastcol3daddref = meshaddref;
  // The services must be in place before the load, which calls fastcol3dloadchunck, and stay until
  // the world is freed, which calls fastcol3dfree. They are withdrawn at the end because mesh is a
  // local of this test.
  vk_world3d_setservices(&mesh);
  testmesh::freed = 0;
  chunk3dtool::world w = threesectors(13312);
  chunk3dtool::putchunk(w.fcol, "FCOL", {});
  vk_tworld3d *world = load(w);
  ASSERT_NE(vk_world3d_getfastcol3d(world), nullptr);
  // Replacing the mesh releases the loaded one and takes a reference on the new one.
  vk_tfastcol3d *own = meshload(0, 0, 0);
  EXPECT_EQ(own, nullptr) << "no file open";
  // Its count of 0 is the test's own reference. The world adds another when it takes the mesh, so
  // the test still has to release its own at the end.
  testmesh *t = new (vk_mem_clearalloc(sizeof(testmesh), VK_HERE)) testmesh;
  vk_world3d_setfastcol3d(world, reinterpret_cast<vk_tfastcol3d *>(t));
  // The loaded mesh had a count of 0, the world being its one owner, so replacing it released it
  // at once.
  EXPECT_EQ(testmesh::freed, 1);
  EXPECT_EQ(t->ref, 1);
  vk_world3d_setfastcol3d(world, reinterpret_cast<vk_tfastcol3d *>(t));
  EXPECT_EQ(t->ref, 1) << "the same mesh again changes nothing";
  vk_world3d_free(world);
  EXPECT_EQ(testmesh::freed, 1);
  EXPECT_EQ(t->ref, 0) << "the world gave its reference back";
  // This gives back the test's own reference: the count goes from 0 to -1 and the block is
  // released.
  meshfree(reinterpret_cast<vk_tfastcol3d *>(t));
  vk_world3d_setservices(nullptr);
}

TEST_F(World3dTest, ScenesShareTheWorldsMaterials) {
  // Sector 0 and 1 use a texture of the same name in another case; sector 1 also a second one.
  chunk3dtool::world w = threesectors(13312);
  auto material = vk_worldtest_material;
  // The numbers 10, 20 and 30 tell the materials apart, so that it shows whose values a shared
  // record ends up with.
  w.sectors[0].scn.materials = {material("stone", 10)};
  w.sectors[1].scn.materials = {material("STONE", 20), material("wood", 30)};
  vk_tworld3d *world = load(w);
  ASSERT_NE(world, nullptr);
  // Three scene materials make two world records, since "stone" and "STONE" fall together. The
  // scenes then point at the records' bitmaps instead of keeping their own.
  ASSERT_EQ(vk_world3d_getnbmaterial3d(world), 2);
  vk_tmaterial3d *stone = vk_world3d_getindexedmaterial3d(world, 0);
  EXPECT_EQ(world->sector[0].scn3d->material3d[0].bitmap.get(), stone->bitmap.get());
  EXPECT_EQ(world->sector[1].scn3d->material3d[0].bitmap.get(), stone->bitmap.get());
  EXPECT_EQ(stone->animationspeed, world->sector[1].scn3d->material3d[0].animationspeed)
      << "the record holds the second scene's values";
  EXPECT_EQ(world->sector[1].scn3d->material3d[1].bitmap.get(), vk_world3d_getindexedmaterial3d(world, 1)->bitmap.get());
  EXPECT_EQ(vk_world3d_getindexedmaterial3d(world, 2), nullptr);
  // Deleting a sector leaves the world's bitmaps alive (the leak check sees every block freed).
  vk_world3d_deletesector(world, 0);
  EXPECT_NE(vk_bitmap_getname(stone->bitmap), nullptr);
  vk_world3d_free(world);
}

TEST_F(World3dTest, StatusReport) {
  std::string out = vk_test_capture([] { vk_world3d_printstatus(nullptr); });
  EXPECT_EQ(out, "No world3d in memory\n");
  vk_tworld3d *world = load(threesectors(13312));
  out = vk_test_capture([&] { vk_world3d_printstatus(world); });
  // The totals follow from the quads: 2 + 3 + 1 = 6 objects, each of two triangular faces and four
  // vertices, which gives 12 and 24. The two numbers of each link are equal in this world, so the
  // text does not show which is the sector and which the object.
  EXPECT_EQ(out,
            "\nWorld3d status\nWorld3d name:three\nNb textures:0\nTotal objects:6\nTotal faces:12\n"
            "Total triangles:12\nTotal vertexs:24\nNb sector:3\n  world3dsector 0 hall link: 1/1 \n"
            "  world3dsector 1 Antisector_one link: 0/0 2/2 \n  world3dsector 2 cellar link: \n");
  vk_world3d_free(world);
}

}  // namespace

namespace {

// A world as text, one item per line, where objects, portals and occluders belong to the sector
// line above them. The portal line gives the sector, then the object, so "portal 1 1" stands on
// "door" and leads to "hall". The occluder line gives type, position, radius and size.
const char ksource[] = R"(# two rooms and a door
version 13312
name text world
sector room
object floor 0 0 0 10
object door 10 0 0 1
portal 1 1
occluder 1 5 5 5 3 1 2 3
sector hall
object hallfloor 30 0 0 10
portal 0 0
nooctree
user 7 8 9
)";

TEST_F(World3dTest, TextSourcesInEveryLayout) {
  for (int version : {5000, 6000, 8000, 13312}) {
    chunk3dtool::world w;
    std::string error;
    ASSERT_TRUE(chunk3dtool::parseworld(ksource, &w, &error)) << error;
    // The source itself says 13312; overwriting the version after parsing puts the same content
    // through the older layouts.
    w.version = version;
    std::string out;
    vk_tworld3d *world = load(w, &out);
    ASSERT_NE(world, nullptr) << version << out;
    EXPECT_STREQ(vk_world3d_getname(world), "text world");
    ASSERT_EQ(vk_world3d_getnbsector(world), 2);
    EXPECT_STREQ(vk_world3d_getportalname(world, 0, 0), "door");
    EXPECT_EQ(vk_world3d_getportallink(world, 1, 0), 0);
    EXPECT_EQ(vk_world3d_getoccluderradius(world, 0, 0), 3.0f);
    EXPECT_EQ(vk_world3d_getoccludertype(world, 0, 0), version >= 6228 ? 1 : 0);
    // The source asks for no octree in "room", yet one is written unless a sector says nooctree,
    // as "hall" does. It can be read back from 5968 on, so 5000 is the one version here that shows
    // none.
    EXPECT_EQ(world->sector[0].octree.nbnode > 0, version >= 5968) << version;
    EXPECT_EQ(world->sector[1].octree.nbnode, 0);
    int size = 0;
    void *data = nullptr;
    vk_world3d_getuserdata(world, &size, &data);
    EXPECT_EQ(size, 3);
    vk_world3d_free(world);
  }
  chunk3dtool::world w;
  std::string error;
  // An object takes four numbers after its name, and this one has two. The error gives the line's
  // number, counted from 1, and then its text.
  EXPECT_FALSE(chunk3dtool::parseworld("sector a\nobject b 1 2\n", &w, &error));
  EXPECT_EQ(error, "line 2: object b 1 2");
  EXPECT_FALSE(chunk3dtool::parseworld("portal 1 0\n", &w, &error)) << "a portal outside a sector";
}

}  // namespace
