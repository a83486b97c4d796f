// Lights: the new light's defaults, the LIGH reader over its three name forms and its missing
// chunks, copies, merges and the accessors' edge cases.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/vk_testenv.h"
#include "common/vk_testmaterial.h"
#include "eng3d/vk_light.h"
#include "file/vk_field.h"
#include "tools/chunk3dtool.h"

namespace {

// Checks lights made in memory and lights read from files. load() turns a chunk tool description
// into l.lgh and hands it to the engine's loader, returning the light, or null on refusal,
// together with the captured text. The caller frees each light, and a light frees the property set
// given to it. New lights and loaded lights start from different defaults, which the first and
// last tests pin down.
class LightTest : public VkEngineTest {
 protected:
  vk_tlight *load(const chunk3dtool::light &l, std::string *out = nullptr) {
    chunk3dtool::bytes b = chunk3dtool::ligh(l);
    std::string path = vk_testmaterial::cachedirectory() + "/l.lgh";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    vk_tlight *light = nullptr;
    std::string printed = vk_test_capture([&] { light = vk_light_load(path.c_str()); });
    if (out) *out = printed;
    return light;
  }
};

TEST_F(LightTest, NewLightsAreWhiteEnabledAndFar) {
  vk_tlight *l = vk_light_new();
  int r = 0, g = 0, b = 0;
  vk_light_getcolor(l, &r, &g, &b);
  EXPECT_EQ(r + g + b, 3 * 255);
  EXPECT_FLOAT_EQ(vk_light_getradius(l), 1000.0f);
  EXPECT_EQ(vk_light_isenabled(l), 1);
  vk_light_disable(l);
  EXPECT_EQ(vk_light_isenabled(l), 0);
  vk_light_setfirstpos(l, 1, 2, 3);
  vk_light_setpos(l, 4, 5, 6);
  float x, y, z;
  vk_light_getfirstpos(l, &x, &y, &z);
  // The six values differ, so 1 + 2 + 3 = 6 shows that the first position was not overwritten, and
  // 15 that the current one was.
  EXPECT_EQ(x + y + z, 6.0f) << "setpos leaves the first position";
  vk_light_getpos(l, &x, &y, &z);
  EXPECT_EQ(x + y + z, 15.0f);
  vk_light_sethalomaterialname(l, std::string(100, 'h').c_str());
  // A name of 100 characters is cut to 63.
  EXPECT_EQ(std::string(vk_light_gethalomaterialname(l)), std::string(63, 'h'));
  // Fields: a null one is ignored, a new one replaces (and releases) the old.
  vk_tfield *f = vk_field_new();
  vk_light_setfield(l, f);
  vk_light_setfield(l, nullptr);
  EXPECT_EQ(vk_light_getfield(l), f);
  // The new set is allocated before the call releases the old one, so the two addresses cannot
  // coincide. After this f is dangling and is only compared, not followed.
  vk_light_setfield(l, vk_field_new());
  EXPECT_NE(vk_light_getfield(l), f);
  vk_tlight *copy = vk_light_copy(l);
  EXPECT_EQ(vk_light_getref(copy), 0);
  EXPECT_NE(vk_light_getfield(copy), vk_light_getfield(l)) << "a copy has its own property set";
  EXPECT_NE(vk_light_getfield(copy), nullptr);
  // The halo and the animation are set on the copy alone, so the merge from l would show if it
  // overwrote them.
  vk_light_sethaloradius(copy, 9);
  vk_light_setanimtype(copy, vk_light_animpulse);
  vk_light_setname(l, "source");
  vk_light_merge(copy, l);
  EXPECT_STREQ(vk_light_getname(copy), "source");
  EXPECT_EQ(vk_light_gethaloradius(copy), 9.0f) << "a merge keeps the halo";
  EXPECT_EQ(vk_light_getanimtype(copy), vk_light_animpulse);
  vk_light_free(copy);
  vk_light_free(l);
  // Null lights are accepted: sector -1, and 0 for the flag.
  EXPECT_EQ(vk_light_getcurrentsector(nullptr), -1);
  EXPECT_EQ(vk_light_isworld(nullptr), 0);
}

TEST_F(LightTest, LighChunksOfEveryNameForm) {
  // One version for each of the three ways a name is stored.
  for (int version : {6000, 8000, 13312}) {
    chunk3dtool::light l;
    l.version = version;
    l.name = "torch";
    l.flags = vk_light_flagworld | vk_light_flagambient;
    l.pos[0] = 1.5f;
    l.radius = 250;
    l.color[1] = 128;
    // Type first and frequency last. The value before the frequency, 6, is the third component of
    // the high colour.
    const int anim[8] = {2, 1, 2, 3, 4, 5, 6, 70};
    std::copy(anim, anim + 8, l.anim);
    l.halo = std::string(80, 'x');
    l.haloradius = 3;
    l.halodistance = 4;
    l.flare = "flare";
    l.flareradius = 5;
    l.flareang[0] = 100;
    l.flareang[1] = -100;
    vk_tlight *light = load(l);
    ASSERT_NE(light, nullptr) << version;
    EXPECT_STREQ(vk_light_getname(light), "torch") << version;
    EXPECT_EQ(vk_light_isambient(light), 1);
    EXPECT_FLOAT_EQ(light->firstpos[0], 1.5f);
    EXPECT_FLOAT_EQ(light->pos[0], 0.0f) << "the position is the game world's to set";
    EXPECT_FLOAT_EQ(light->radius, 250);
    EXPECT_EQ(light->color[1], 128);
    EXPECT_EQ(light->animhighcolor[2], 6);
    EXPECT_EQ(light->animfrequency, 70);
    EXPECT_EQ(std::string(light->halomaterialname), std::string(63, 'x')) << version;
    EXPECT_FLOAT_EQ(light->halodistance, 4);
    EXPECT_STREQ(light->lensflarematerialname, "flare");
    EXPECT_EQ(light->lensflareangy, -100);
    vk_light_free(light);
  }
}

TEST_F(LightTest, LighDefaultsAndRefusals) {
  chunk3dtool::light only;
  only.writevalues = false;
  vk_tlight *l = load(only);
  ASSERT_NE(l, nullptr);
  // Missing chunks leave zeros here, not the white colour and the radius of 1000 that vk_light_new
  // gives.
  EXPECT_EQ(l->color[0] + l->color[1] + l->color[2], 0) << "a stored light without COLO is black";
  EXPECT_EQ(l->radius, 0.0f);
  vk_light_free(l);
  chunk3dtool::light unversioned;
  unversioned.writeversion = false;
  l = load(unversioned);
  ASSERT_NE(l, nullptr) << "no VERS reads as version 0";
  // The name the chunk tool gives a light unless told otherwise.
  EXPECT_STREQ(vk_light_getname(l), "light");
  vk_light_free(l);
  chunk3dtool::light newer;
  // One above 13312, which loads.
  newer.version = 13313;
  std::string out;
  EXPECT_EQ(load(newer, &out), nullptr);
  EXPECT_NE(out.find("vk_light_loadchunck() warning: newer version found."), std::string::npos) << out;
  EXPECT_EQ(vk_light_load("absent.lgh"), nullptr);
}

}  // namespace
