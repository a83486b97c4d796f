// The world's material list: the getters, inserts of new and known names, updates and deletes of
// scene materials, the sort switch, install handing the handles to sector and skin scenes, and
// the owner links released before the list grows.
#include <gtest/gtest.h>

#include "bitmap/vk_bitmap.h"
#include "core/vk_xarray.h"
#include "eng3d/vk_material3d.h"
#include "world/vk_worlddisplaytest.h"

namespace {

using namespace vk_worlddisplaytest;

// The speed goes into pmat[2]. Each caller passes its own number, so the records can be told apart
// by value as well as by name.
chunk3dtool::scenmaterial material(const char *name, int speed) {
  chunk3dtool::scenmaterial m;
  m.picture.name = name;
  m.picture.sizex = m.picture.sizey = 16;
  m.picture.pict = mtrdtool::pattern(16, 16, 16);
  m.pmat[2] = speed;
  return m;
}

// Every world these tests build comes from twosectors(): three scene materials that load into two
// world records, because "stone" and "STONE" count as one name.
class World3dMaterialTest : public WorldDisplayTest {
 protected:
  // Sector 0 uses "stone", sector 1 "STONE" and "wood".
  vk_tworld3d *twosectors() {
    // Both sector 0 and sector 1 are indexed below, so the world needs at least two rooms.
    chunk3dtool::world d = rooms(2);
    d.sectors[0].scn.materials = {material("stone", 10)};
    d.sectors[1].scn.materials = {material("STONE", 20), material("wood", 30)};
    return load(d);
  }
  // The result belongs to the caller until it goes to vk_world3d_deletematerial3d or
  // vk_material3d_free. Its bitmap is a fresh one even when the world already holds a bitmap of
  // that name, which is what the insert and update checks rely on.
  static vk_tmaterial3d *newmaterial(const char *name, int speed) {
    vk_tmaterial3d *m = vk_material3d_new();
    m->bitmap = vk_bitmap_create(name, 16, 16, 16);
    m->animationspeed = speed;
    return m;
  }
  // Joins the names in list order with a space after each one, so expected strings end in a space.
  // The spelling is kept as stored, which shows whose bitmap a merged record holds.
  static std::string names(vk_tworld3d *w) {
    std::string s;
    for (int k = 0; k < vk_world3d_getnbmaterial3d(w); k++)
      s += std::string(vk_bitmap_getname(vk_world3d_getindexedmaterial3d(w, k)->bitmap)) + " ";
    return s;
  }
  // A reference into the scene's own array: writing through it changes the scene's record and
  // leaves the world's alone until an update is called.
  static vk_tmaterial3d &scenematerial(vk_tworld3d *w, int sector, int k) { return w->sector[sector].scn3d->material3d[k]; }
};

TEST_F(World3dMaterialTest, GettersInsertsUpdatesAndDeletes) {
  vk_tworld3d *w = twosectors();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(names(w), "STONE wood ") << "the record took the second scene's picture";
  vk_tmaterial3d *stone = vk_world3d_getindexedmaterial3d(w, 0);
  // Names match whatever their case, while the pointer lookup further down goes by identity:
  // sector 0's "stone" shares record 0's name and still gives -1.
  EXPECT_EQ(vk_world3d_getnamedmaterial3d(w, "StOnE"), stone);
  EXPECT_EQ(vk_world3d_getnamedmaterial3dindex(w, "WOOD"), 1);
  EXPECT_EQ(vk_world3d_getnamedmaterial3d(w, "glass"), nullptr);
  EXPECT_EQ(vk_world3d_getnamedmaterial3dindex(w, "glass"), -1);
  EXPECT_EQ(vk_world3d_getmaterial3dindex(w, vk_world3d_getindexedmaterial3d(w, 1)), 1);
  EXPECT_EQ(vk_world3d_getmaterial3dindex(w, &scenematerial(w, 0, 0)), -1) << "a scene's record is not the world's";
  // The list holds two records here, so -1 and 2 lie just outside the valid range 0 to 1.
  EXPECT_EQ(vk_world3d_getindexedmaterial3d(w, -1), nullptr);
  EXPECT_EQ(vk_world3d_getindexedmaterial3d(w, 2), nullptr);

  // A known name: the existing index; the material takes the world's bitmap and its values reach
  // the scenes that share it.
  vk_tmaterial3d *wood = newmaterial("WOOD", 77);
  EXPECT_EQ(vk_world3d_insertmaterial3d(w, wood), 1);
  EXPECT_EQ(wood->bitmap.get(), vk_world3d_getindexedmaterial3d(w, 1)->bitmap.get());
  // This scene material was built with speed 30. The 77 shows that inserting a known name writes
  // through to the scenes and does more than look up an index.
  EXPECT_EQ(scenematerial(w, 1, 1).animationspeed, 77);
  EXPECT_EQ(vk_world3d_insertmaterial3d(w, wood), 1) << "again, with the world's own bitmap";
  // Deleting it leaves the world's bitmap alive.
  vk_world3d_deletematerial3d(w, wood);
  // The comparison is case-sensitive: the record was "wood" after loading and reads "WOOD" now, so
  // the insert changed the stored bitmap's name while the index stayed 1.
  EXPECT_STREQ(vk_bitmap_getname(vk_world3d_getindexedmaterial3d(w, 1)->bitmap), "WOOD");

  // A new name grows the list.
  vk_tmaterial3d *brick = newmaterial("brick", 5);
  // The new index is the old count: two records before, so 2, and the count becomes 3.
  EXPECT_EQ(vk_world3d_insertmaterial3d(w, brick), 2);
  EXPECT_EQ(vk_world3d_getnbmaterial3d(w), 3);
  EXPECT_EQ(brick->bitmap.get(), vk_world3d_getindexedmaterial3d(w, 2)->bitmap.get());
  vk_world3d_deletematerial3d(w, brick);

  // An update: the world's record and the scenes take the values; the material keeps its bitmap.
  vk_tmaterial3d *update = newmaterial("Stone", 55);
  // Taken before the update so the check can compare identity. An insert swaps the caller's bitmap
  // for the world's, an update must not.
  vk_tbitmap *own = update->bitmap;
  vk_world3d_updatematerial3d(w, update);
  EXPECT_EQ(update->bitmap.get(), own);
  EXPECT_EQ(vk_world3d_getindexedmaterial3d(w, 0)->animationspeed, 55);
  // One update reaches both spellings: sector 0's "stone" and sector 1's "STONE" were built with
  // 10 and 20, and both must read 55.
  EXPECT_EQ(scenematerial(w, 0, 0).animationspeed, 55);
  EXPECT_EQ(scenematerial(w, 1, 0).animationspeed, 55);
  vk_material3d_free(update);
  // updatescn3d: every material of the scene in order.
  scenematerial(w, 1, 1).animationspeed = 99;
  // Here the values flow from the scene to the world: record 1 still held 77 from the insert and
  // takes the 99 just written into the scene.
  vk_world3d_updatescn3d(w, w->sector[1].scn3d);
  EXPECT_EQ(vk_world3d_getindexedmaterial3d(w, 1)->animationspeed, 99);

  // Null arguments: empty results.
  vk_tmaterial3d bare{};
  // A refused insert returns 0, which is also the first record's index, so the return value alone
  // does not tell the two apart. The index getters answer -1 instead.
  EXPECT_EQ(vk_world3d_insertmaterial3d(w, nullptr), 0);
  EXPECT_EQ(vk_world3d_insertmaterial3d(w, &bare), 0);
  EXPECT_EQ(vk_world3d_insertmaterial3d(nullptr, &bare), 0);
  vk_world3d_updatematerial3d(w, &bare);
  vk_world3d_deletematerial3d(w, &bare);
  vk_world3d_updatescn3d(w, nullptr);
  EXPECT_EQ(vk_world3d_getnbmaterial3d(nullptr), 0);
  EXPECT_EQ(vk_world3d_getnamedmaterial3dindex(nullptr, "stone"), -1);
  vk_world3d_free(w);
}

TEST_F(World3dMaterialTest, SortAndInstall) {
  for (int sort : {1, 0}) {
    SCOPED_TRACE(sort);
    vk_tworld3d *w = twosectors();
    ASSERT_NE(w, nullptr);
    vk_tmaterial3d *brick = newmaterial("Brick", 5);
    // "Brick" arrives last but sorts first. Without it "STONE wood" would already be in order and
    // both settings would give the same list. Its record stays after the caller's material is
    // deleted.
    vk_world3d_insertmaterial3d(w, brick);
    vk_world3d_deletematerial3d(w, brick);
    vk_world3d_enablematerialsort(w, sort);
    EXPECT_EQ(vk_world3d_ismaterialsortenabled(w), sort);
    vk_world3d_install(w);
    // A skin scene sharing "wood".
    vk_tscn3d *skin = vk_scn3d_new();
    // The block is cleared so that the bitmap reference starts out null before it is assigned.
    skin->material3d = static_cast<vk_tmaterial3d *>(vk_mem_clearalloc(sizeof(vk_tmaterial3d), VK_HERE));
    skin->nbmaterial3d = 1;
    skin->material3d[0].bitmap = vk_world3d_getnamedmaterial3d(w, "wood")->bitmap;
    *static_cast<vk_ref<vk_tscn3d> *>(vk_xarray_insertcellend(w->skinscn3d, VK_HERE)) = skin;
    // The skin joined the world after vk_world3d_install, so its handle has to come from this
    // call.
    vk_world3d_installmaterial3d(w);
    EXPECT_EQ(names(w), sort ? "Brick STONE wood " : "STONE wood Brick ");
    EXPECT_EQ(vk_world3d_ismaterial3dinstalled(w), 1);
    for (auto [sector, k] : {std::pair{0, 0}, {1, 0}, {1, 1}}) {
      vk_tmaterial3d &m = scenematerial(w, sector, k);
      // Looked up by name because sorting moves the records: "wood" is at index 2 when sorted and
      // at 1 when not.
      const vk_tmaterial3d *record = vk_world3d_getindexedmaterial3d(w, vk_world3d_getnamedmaterial3dindex(w, vk_bitmap_getname(m.bitmap)));
      EXPECT_EQ(m.handle3d.get(), record->handle3d.get());
      EXPECT_EQ(m.handle3dindex, record->handle3dindex);
    }
    EXPECT_EQ(skin->material3d[0].handle3d.get(), vk_world3d_getnamedmaterial3d(w, "wood")->handle3d.get());
    vk_world3d_uninstallmaterial3d(w);
    EXPECT_EQ(vk_world3d_ismaterial3dinstalled(w), 0);
    // The skin lets go of the world's bitmap before it is freed, since the world still uses that
    // bitmap.
    skin->material3d[0].bitmap = nullptr;
    vk_scn3d_free(skin);
    vk_world3d_uninstall(w);
    vk_world3d_free(w);
  }
}

// Counts the owner callbacks. The test sets it back to 0 for each row, so rows do not add up.
int g_released = 0;
void release(void *) { g_released++; }

TEST_F(World3dMaterialTest, OwnerLinksAreReleasedBeforeTheListGrows) {
  struct row {
    const char *what;
    void (*grow)(vk_tworld3d *);
    int released;
  } rows[] = {
      {"insert of a new name",
       [](vk_tworld3d *w) {
         vk_tmaterial3d *m = newmaterial("glass", 1);
         vk_world3d_insertmaterial3d(w, m);
         vk_world3d_deletematerial3d(w, m);
       },
       1},
      {"insert of a known name",
       [](vk_tworld3d *w) {
         // "wood" is already listed, so the count stays at two and record 0 must keep its owner
         // link.
         vk_tmaterial3d *m = newmaterial("wood", 1);
         vk_world3d_insertmaterial3d(w, m);
         vk_world3d_deletematerial3d(w, m);
       },
       0},
      {"a scene with a new name",
       [](vk_tworld3d *w) {
         vk_tscn3d *s = vk_scn3d_new();
         s->material3d = static_cast<vk_tmaterial3d *>(vk_mem_clearalloc(sizeof(vk_tmaterial3d), VK_HERE));
         s->nbmaterial3d = 1;
         // No sector uses "marble", so inserting the scene adds a record just as the direct insert
         // of "glass" does.
         s->material3d[0].bitmap = vk_bitmap_create("marble", 16, 16, 16);
         vk_world3d_insertscn3d(w, s);
         vk_world3d_deletescn3d(w, s);
       },
       1},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    vk_tworld3d *w = twosectors();
    ASSERT_NE(w, nullptr);
    g_released = 0;
    // The world serves only as a non-null owner to watch; release() ignores its argument.
    vk_world3d_getindexedmaterial3d(w, 0)->parentclass = w;
    vk_world3d_getindexedmaterial3d(w, 0)->deleteparentclass = release;
    r.grow(w);
    EXPECT_EQ(g_released, r.released);
    // Record 0 is fetched again by index, not through a pointer kept from before the list could
    // grow. Its link must be null exactly when the callback has run.
    EXPECT_EQ(vk_world3d_getindexedmaterial3d(w, 0)->parentclass.get() == nullptr, r.released == 1);
    vk_world3d_free(w);
    // The total is 1 either way: a row that grew the list released the link then and freeing adds
    // nothing, while the known name leaves it for vk_world3d_free to release.
    EXPECT_EQ(g_released, 1) << "released once in all";
  }
}

}  // namespace
