// The sound object: creation rules, the reference count and the release callback.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "common/vk_testenv.h"
#include "core/vk_types.h"
#include "sound/vk_sound.h"

namespace {

// Creates sound objects with ordinary and with impossible arguments and compares the fields, the
// sizes and the zeroed samples with what is expected. A second test follows the reference count
// down to the release callback. No sound output is opened, as the objects work without it.
class SoundObjectTest : public VkEngineSuite<> {};

TEST_F(SoundObjectTest, CreateNormalisesItsArguments) {
  struct createcase {
    int freq, stereo, nbsample;
    int wantfreq, wantstereo, wantsize;
  };
  // A frequency below 1 becomes 1, a positive stereo value 1 and a negative one 0, a negative
  // count 0. The size is two bytes a sample for each channel: 3 samples with stereo 5 give 3 * 2 *
  // 2 = 12.
  const createcase cases[] = {
      {22050, 0, 100, 22050, 0, 200}, {44100, 1, 100, 44100, 1, 400}, {8000, 5, 3, 8000, 1, 12},
      {-3, -2, 10, 1, 0, 20},         {0, 1, 0, 1, 1, 0},             {11025, 0, -7, 11025, 0, 0},
  };
  for (const createcase &c : cases) {
    SCOPED_TRACE(std::to_string(c.freq) + " " + std::to_string(c.stereo) + " " + std::to_string(c.nbsample));
    vk_tsound *s = vk_sound_create("name", c.freq, c.stereo, c.nbsample);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "name");
    EXPECT_EQ(vk_sound_getfreq(s), c.wantfreq);
    EXPECT_EQ(vk_sound_getstereo(s), c.wantstereo);
    EXPECT_EQ(vk_sound_getsize(s), c.wantsize);
    EXPECT_EQ(s->crunchsize, c.wantsize);
    EXPECT_EQ(s->crunch, 0);
    if (c.wantsize == 0) {
      EXPECT_EQ(vk_sound_getbuffer(s), nullptr);
    } else {
      const auto *b = static_cast<const uint8_t *>(vk_sound_getbuffer(s));
      ASSERT_NE(b, nullptr);
      for (int i = 0; i < c.wantsize; i++) ASSERT_EQ(b[i], 0) << i;
    }
    vk_sound_free(s);
  }
  // Samples that would not fit the 32-bit size: refused with an error line.
  vk_tsound *s = nullptr;
  // INT_MAX / 2 stereo samples need 4,294,967,292 bytes, about twice what an int holds.
  std::string out = vk_test_capture([&] { s = vk_sound_create("huge", 44100, 1, INT_MAX / 2); });
  EXPECT_EQ(s, nullptr);
  EXPECT_NE(out.find("vk_sound_create() error"), std::string::npos) << out;
}

int g_released = 0;
// Adds the value behind the pointer, so a total of 5 proves both that the callback ran once and
// that it received the right parent.
void release(void *parent) { g_released += *static_cast<int *>(parent); }

TEST_F(SoundObjectTest, FreeDropsOneReferenceAndCallsTheReleaseCallback) {
  static int parent = 5;
  vk_tsound *s = vk_sound_create("counted", 44100, 0, 10);
  // The count holds the references beyond the first, so 1 takes two frees to release.
  s->header.ref = 1;
  s->header.parentclass = &parent;
  s->header.deleteparentclass = release;
  vk_sound_free(s);  // 1 -> 0: still there
  EXPECT_EQ(g_released, 0);
  EXPECT_EQ(vk_sound_getsize(s), 20);
  vk_sound_free(s);
  EXPECT_EQ(g_released, 5);
  vk_sound_free(nullptr);
  EXPECT_EQ(vk_sound_getfreq(nullptr), 0);
  EXPECT_EQ(vk_sound_getstereo(nullptr), 0);
  EXPECT_EQ(vk_sound_getsize(nullptr), 0);
  EXPECT_EQ(vk_sound_getbuffer(nullptr), nullptr);
}

}  // namespace
