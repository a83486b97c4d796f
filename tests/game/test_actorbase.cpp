// Actors in a real game base: the base installs them through its services, their messages take
// cells of the base's pool, the level's tests see the base's actors, the base's actors cannot be
// freed while it is installed, and uninstall gives every cell back.
#include <gtest/gtest.h>

#include "common/vk_testenv.h"
#include "core/vk_xarray.h"
#include "file/vk_field.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_base.h"
#include "game/vk_gamebasetest.h"

namespace {

using ActorBaseTest = VkGameBaseTest;

TEST_F(ActorBaseTest, InstalledByTheBase) {
  vk_base_insertmodel(base, "guard");
  vk_base_getservices().modelsetflag(vk_base_getindexedmodel(base, 0), vk_actor_modeldynamiccolcylinder);
  vk_base_insertactor(base, "mover", 0, 0.0f, 0.0f, 0.0f, 0, 0, 0);
  vk_base_insertactor(base, "post", 0, 100.0f, 0.0f, 0.0f, 0, 0, 0);
  vk_base_insertactor(base, "stray", 5, 0.0f, 0.0f, 0.0f, 0, 0, 0);  // refused: no model 5
  ASSERT_EQ(vk_base_getnbactor(base), 2);
  vk_tactor *a = vk_base_getindexedactor(base, 0), *b = vk_base_getindexedactor(base, 1);
  vk_actor_setfield(a, vk_field_new());
  vk_actor_setfield(b, vk_field_new());
  std::string printed = vk_test_capture([&] { EXPECT_EQ(vk_actor_pushmessage(a, 1, 1, 1), nullptr); });
  EXPECT_NE(printed.find("vk_actor_pushmessage() error: no installed base"), std::string::npos) << printed;
  vk_test_capture([&] { vk_base_install(base); });
  ASSERT_EQ(vk_base_getinstalledbase(), base);
  EXPECT_EQ(a->flags, 0x005u);
  EXPECT_EQ(b->colcylinderid, 1);
  EXPECT_EQ(b->colnorm[1], -1.0f);

  for (int i = 0; i < 10; i++) ASSERT_NE(vk_actor_pushmessage(a, i, i, 0), nullptr);
  EXPECT_EQ(vk_xarray_getnbcell(base->messagepool), 10);

  // The mover walks into the post's cylinder and stops short of it.
  vk_actor_setcolcylinder(a, 64.0f, 16.0f);
  vk_actor_setcolcylinder(b, 64.0f, 16.0f);
  a->pos[0] = 150.0f;
  EXPECT_EQ(vk_actor_testcol2d(a, 1, -32.0f, 8.0f, 0.0f), 1);
  EXPECT_LT(a->pos[0], 100.0f - 16.0f);
  EXPECT_EQ(vk_actor_recalecol2dactor(a, b), 0);

  printed = vk_test_capture([&] { vk_actor_free(a); });
  EXPECT_NE(printed.find("vk_actor_free() error"), std::string::npos) << printed;
  EXPECT_EQ(vk_base_getindexedactor(base, 0), a);

  vk_test_capture([&] { vk_base_uninstall(base); });
  EXPECT_EQ(a->nbmessage, 0);
  EXPECT_EQ(a->currentmessage.get(), nullptr);
}

}  // namespace
