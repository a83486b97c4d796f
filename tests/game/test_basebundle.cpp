// Bundles: every crunch method round trips at the sizes that matter, a repack goes through the
// unpacked bytes, setbundledata releases what the bundle held, a corrupt packed bundle stays
// packed with a line, bad indexes do nothing, and a "particleemitter" bundle in any letter case
// makes an emitter; at install an emitter bundle attaches one emitter to each actor its keys name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "common/vk_testmaterial.h"
#include "core/vk_mem.h"
#include "file/vk_field.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_base.h"
#include "world/vk_particle.h"

namespace {

class BaseBundleTest : public VkEngineTest {
 protected:
  vk_tbase *base = nullptr;
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_stream_install();
    vk_base_setservices(nullptr);
    base = vk_base_new();
  }
  void TearDown() override {
    vk_test_capture([&] { vk_base_free(base); });
    vk_stream_purgeall();
    vk_stream_uninstall();
    VkEngineTest::TearDown();
  }
  // The bytes of an emitter written by the particle module's own writer (empty when it failed).
  static std::vector<uint8_t> emitterfile(const char *name) {
    std::string path = vk_testmaterial::cachedirectory() + "/" + name;
    vk_tparticleemitter *e = vk_particle_emitternew();
    vk_particle_emittersetmodelname(e, "nomodel");
    int saved = vk_particle_emittersave(e, path.c_str());
    vk_particle_emitterfree(e);
    if (saved == 0) return {};
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  // A bundle holding a copy of the bytes.
  int bundle(const std::vector<uint8_t> &bytes, const char *name = "b") {
    int n = vk_base_insertbundle(base, name);
    void *data = bytes.empty() ? nullptr : vk_mem_alloc(static_cast<int>(bytes.size()), VK_HERE);
    if (data) memcpy(data, bytes.data(), bytes.size());
    vk_base_setbundledata(base, n, data, static_cast<int>(bytes.size()));
    return n;
  }
  std::vector<uint8_t> bytesof(int n) {
    const uint8_t *p = static_cast<const uint8_t *>(vk_base_getbundlepointer(base, n));
    return p ? std::vector<uint8_t>(p, p + vk_base_getbundlesize(base, n)) : std::vector<uint8_t>();
  }
};

// Bytes of a few letters in a pseudo-random order.
std::vector<uint8_t> sample(size_t size) {
  std::vector<uint8_t> b(size);
  uint32_t x = 12345;
  for (size_t i = 0; i < size; i++) {
    x = x * 1103515245u + 12345u;
    b[i] = static_cast<uint8_t>("the quick brown fox "[(x >> 16) % 20]);
  }
  return b;
}

TEST_F(BaseBundleTest, EveryMethodRoundTripsAtEverySize) {
  for (size_t size : {0u, 1u, 1000u, 65536u}) {
    const std::vector<uint8_t> in = sample(size);
    for (int method = 1; method <= 6; method++) {
      int n = bundle(in);
      vk_base_crunchbundle(base, n, method);
      if (size == 0) {
        EXPECT_EQ(vk_base_getbundlecrunch(base, n), 0) << "nothing to pack";
      } else {
        EXPECT_EQ(vk_base_getbundlecrunch(base, n), method) << size;
        EXPECT_EQ(vk_base_getbundlesize(base, n), static_cast<int>(size));
        EXPECT_GT(vk_base_getindexedbundle(base, n)->crunchsize, 0);
      }
      EXPECT_EQ(bytesof(n), in) << "method " << method << " size " << size;
      EXPECT_EQ(vk_base_getbundlecrunch(base, n), 0) << "the pointer unpacks";
      vk_base_deletebundle(base, n);
    }
  }
  EXPECT_EQ(vk_base_getnbbundle(base), 0);
  EXPECT_EQ(base->bundlexarray.get(), nullptr) << "the last delete frees the list";
}

TEST_F(BaseBundleTest, RepackUnpackAndDataOwnership) {
  const std::vector<uint8_t> in = sample(1000);
  int n = bundle(in);
  // 3 over 5: the bytes are unpacked and packed again, as a fresh pack with 3 gives them.
  int fresh = bundle(in);
  vk_base_crunchbundle(base, fresh, 3);
  vk_base_crunchbundle(base, n, 5);
  vk_base_crunchbundle(base, n, 3);
  EXPECT_EQ(vk_base_getbundlecrunch(base, n), 3);
  const vk_tbasebundle *a = vk_base_getindexedbundle(base, n), *f = vk_base_getindexedbundle(base, fresh);
  ASSERT_EQ(a->crunchsize, f->crunchsize);
  EXPECT_EQ(memcmp(a->data.get(), f->data.get(), static_cast<size_t>(a->crunchsize)), 0);
  vk_base_deletebundle(base, fresh);
  vk_base_crunchbundle(base, n, 0);
  EXPECT_EQ(vk_base_getbundlecrunch(base, n), 0);
  EXPECT_EQ(vk_base_getindexedbundle(base, n)->crunchsize, 1000);
  EXPECT_EQ(bytesof(n), in);
  // New data releases the old (the leak check of the fixture sees a lost block); the same
  // buffer given again stays.
  void *again = vk_base_getbundlepointer(base, n);
  vk_base_setbundledata(base, n, again, 10);
  EXPECT_EQ(vk_base_getbundlepointer(base, n), again);
  EXPECT_EQ(vk_base_getbundlesize(base, n), 10);
  bundle(sample(5));
  vk_base_setbundledata(base, 1, vk_mem_alloc(3, VK_HERE), 3);
  // The field and the user values.
  vk_base_setbundlefield(base, n, vk_field_new());
  vk_base_setbundlefield(base, n, vk_field_new());
  void *marker = vk_mem_alloc(4, VK_HERE);  // a script-reachable address
  vk_base_setbundleuserid(base, n, 9);
  vk_base_setbundleuserpointer(base, n, marker);
  vk_base_setbundleuserid(base, n, 10);
  EXPECT_EQ(vk_base_getbundleuserpointer(base, n), marker);
  vk_mem_dealloc(marker, VK_HERE);
  EXPECT_EQ(vk_base_getbundleuserid(base, n), 10);
  // Names and types keep 63 characters.
  std::string longname(100, 'n');
  vk_base_setbundlename(base, n, longname.c_str());
  vk_base_setbundletype(base, n, longname.c_str());
  EXPECT_EQ(std::string(vk_base_getbundlename(base, n)), longname.substr(0, 63));
  EXPECT_EQ(std::string(vk_base_getbundletype(base, n)), longname.substr(0, 63));
  EXPECT_EQ(vk_base_getnamedbundle(base, longname.substr(0, 63).c_str()), n);
}

TEST_F(BaseBundleTest, CorruptPackedDataAndBadIndexes) {
  int n = bundle(sample(1000));
  vk_base_crunchbundle(base, n, 6);
  vk_tbasebundle *b = vk_base_getindexedbundle(base, n);
  const int stored = b->crunchsize;
  // A packed bundle that claims more bytes than its data gives: the checked unpacker stops.
  b->size = 1000000;
  void *p = reinterpret_cast<void *>(1);
  std::string out = vk_test_capture([&] { p = vk_base_getbundlepointer(base, n); });
  EXPECT_EQ(p, nullptr);
  EXPECT_NE(out.find("vk_base_getbundlepointer() error:"), std::string::npos) << out;
  EXPECT_EQ(vk_base_getbundlecrunch(base, n), 6) << "stays packed";
  EXPECT_EQ(b->crunchsize, stored);
  b->size = 1000;
  EXPECT_EQ(bytesof(n), sample(1000));
  for (int bad : {-1, vk_base_getnbbundle(base)}) {
    vk_base_setbundledata(base, bad, nullptr, 4);
    vk_base_crunchbundle(base, bad, 3);
    vk_base_setbundlename(base, bad, "x");
    vk_base_deletebundle(base, bad);
    EXPECT_EQ(vk_base_getbundlepointer(base, bad), nullptr);
    EXPECT_EQ(vk_base_getbundlename(base, bad), nullptr);
    EXPECT_EQ(vk_base_getbundlesize(base, bad), 0);
    EXPECT_EQ(vk_base_createparticleemitterfrombundle(base, bad), nullptr);
  }
  vk_base_crunchbundle(base, n, 7);
  EXPECT_EQ(vk_base_getbundlecrunch(base, n), 0) << "no method 7";
  EXPECT_EQ(vk_base_getnbbundle(base), 1);
}

TEST_F(BaseBundleTest, ParticleEmitterBundlesInAnyLetterCase) {
  std::vector<uint8_t> bytes = emitterfile("bundle.emitter");
  ASSERT_FALSE(bytes.empty());
  for (const char *type : {"particleemitter", "ParticleEmitter", "particle"}) {
    int n = bundle(bytes, type);
    vk_base_setbundletype(base, n, type);
    vk_base_crunchbundle(base, n, 2);
    vk_tparticleemitter *made = nullptr;
    vk_test_capture([&] { made = vk_base_createparticleemitterfrombundle(base, n); });
    if (std::string(type) == "particle") {
      EXPECT_EQ(made, nullptr);
    } else {
      ASSERT_NE(made, nullptr) << type;
      EXPECT_EQ(vk_base_getbundlecrunch(base, n), 0);
      vk_particle_emitterfree(made);
    }
    vk_base_deletebundle(base, n);
  }
}

// An emitter written by the particle module's own writer, stored as a "ParticleEmitter" bundle
// whose keys actor0 and actor1 name two actors of the level (actor2 names none, and the list ends
// at the first missing key): install makes one emitter per named actor, attached to it, in the
// manager; uninstall takes them away.
TEST_F(BaseBundleTest, AnEmitterBundleAttachesToTheNamedActorsAtInstall) {
  std::vector<uint8_t> bytes = emitterfile("install.emitter");
  ASSERT_FALSE(bytes.empty());
  vk_tbaseservices s{};
  s.actornew = vk_actor_new;
  s.actorfree = vk_actor_free;
  s.actorinstall = vk_actor_install;
  s.actoruninstall = vk_actor_uninstall;
  vk_base_setservices(&s);
  vk_base_insertmodel(base, "m");
  for (const char *name : {"left", "right", "other"}) vk_base_insertactor(base, name, 0, 0, 0, 0, 0, 0, 0);
  int n = bundle(bytes, "smoke");
  vk_base_setbundletype(base, n, "ParticleEmitter");
  vk_base_crunchbundle(base, n, 3);
  vk_tfield *keys = vk_field_new();
  vk_field_insertkey(keys, "actor0", "right", "");
  vk_field_insertkey(keys, "actor1", "left", "");
  vk_field_insertkey(keys, "actor2", "nobody", "");
  vk_field_insertkey(keys, "actor4", "other", "");
  vk_base_setbundlefield(base, n, keys);
  std::string out = vk_test_capture([&] { vk_base_install(base); });
  ASSERT_TRUE(vk_base_isinstalled(base)) << out;
  ASSERT_EQ(vk_particle_managergetnbemitter(), 2) << out;
  std::vector<std::string> attached;
  for (int i = 0; i < 2; i++) {
    vk_tactor *a = vk_particle_emittergetactor(vk_particle_managergetindexedemitter(i));
    attached.push_back(a ? a->name : "(none)");
  }
  std::sort(attached.begin(), attached.end());
  EXPECT_EQ(attached, (std::vector<std::string>{"left", "right"}));
  vk_test_capture([&] { vk_base_uninstall(base); });
  EXPECT_EQ(vk_particle_managergetnbemitter(), 0);
  vk_base_setservices(nullptr);
}

}  // namespace
