// Animated sprites: ASPR fixtures of plain, block-coded and wavelet frames loaded and played with
// the forced frame timer, every shown frame compared with its expected picture; the refusals of
// the reader; the object operations.
#include <functional>
#include <string>
#include <vector>

#include "bitmap/test_animatedsprite.h"
#include "bitmap/vk_bitmapdraw.h"

namespace {

using namespace spritetool;

// Builds sprite chunks in memory, loads them through the engine's own reader and checks what is
// then shown, counted or printed. A case fills a sprite description, aspr turns it into bytes and
// loadsprite installs, loads and uninstalls them. Playing cases then advance time by hand and read
// back the index, counter, looped flag or pixels. The forced timer belongs to no sprite, so it is
// shared state that has to return to 0 between steps and between tests. A sprite that loads
// belongs to the case that loaded it, which frees it.
class AnimatedSpriteTest : public BitmapTest {
 protected:
  // The timer is reset before the base class tears down, so a forced time cannot reach the next
  // test.
  void TearDown() override {
    vk_sys_forcetimer(0);
    BitmapTest::TearDown();
  }
};

// Steps the sprite once with the frame time.
void step(vk_tanimatedsprite *s, int time) {
  // The manage call takes no time argument, so the time has to be forced before it. Setting 0
  // afterwards keeps later engine calls from seeing this step's time.
  vk_sys_forcetimer(time);
  vk_animatedsprite_manage(s);
  vk_sys_forcetimer(0);
}

// Whether every pixel of the bitmap has the colour (a, r, g, b as read).
bool uniform(vk_tbitmap *b, int left, int right, int r, int g, int bl) {
  // Scans every row but only the columns from left up to, not including, right, so the two halves
  // of a block-coded frame can be checked apart. Alpha is read and not compared.
  for (int y = 0; y < b->sizey; y++)
    for (int x = left; x < right; x++) {
      int a, pr, pg, pb;
      vk_bitmap_getpixel(b, x, y, &a, &pr, &pg, &pb);
      if (pr != r || pg != g || pb != bl) return false;
    }
  return true;
}

// These three widen an RGB565 field to a byte by shifting alone, leaving the low bits zero: 0xF800
// gives red 248, not 255, 0x07E0 gives green 252, and 0x8410 gives 128 in all three.
int red(uint16_t c) { return (c >> 8) & 0xF8; }
int green(uint16_t c) { return (c >> 3) & 0xFC; }
int blue(uint16_t c) { return (c << 3) & 0xF8; }

// Frame i is named "f" and its number, which lets a test tell from the shown bitmap's name which
// frame it got. The result is null when loading fails; otherwise the caller frees it.
vk_tanimatedsprite *plain(int frames, int freq) {
  sprite s;
  s.crun = 0;
  s.freq = freq;
  for (int i = 0; i < frames; i++) {
    std::string name = "f" + std::to_string(i);
    s.frames.push_back(plainframe(name.c_str(), 4, 4, static_cast<uint16_t>(0x0841 * i)));
  }
  return loadsprite(aspr(s));
}

// The first row of numbers is the input, with start as the index selected before the step and time
// as one frame time in milliseconds; the second is the state expected after that single step.
struct managecase {
  const char *name;
  int frames, freq, inverse, start, time;
  int index, counter, looped;
};

TEST_F(AnimatedSpriteTest, ManageStepsWithTheForcedTimer) {
  // The time divided by freq gives the frames to move and the remainder stays in the counter: 250
  // at freq 100 moves 2 and leaves 50. Backward, 85 at freq 40 moves 2, from 5 to 3, and leaves 5.
  // The large step moves 1000001 frames, which on 3 frames ends at index 2.
  const managecase cases[] = {
      {"freq 100, 250 ms: two frames, counter 50", 10, 100, 0, 0, 250, 2, 50, 0},
      {"forward wrap on 4 frames from 3 by 2", 4, 100, 0, 3, 200, 1, 0, 1},
      {"backward from 0 by 1 on 10 frames", 10, 100, 1, 0, 100, 9, 0, 1},
      {"backward within the list", 10, 40, 1, 5, 85, 3, 5, 0},
      {"a frame time below freq only counts", 5, 100, 0, 1, 99, 1, 99, 0},
      {"a large step wraps many times", 3, 1, 0, 0, 1000001, 2, 0, 1},
      {"freq 0 steps nothing", 5, 0, 0, 2, 500, 2, 0, 0},
      {"negative freq steps nothing", 5, -10, 0, 2, 500, 2, 0, 0},
  };
  for (const managecase &c : cases) {
    SCOPED_TRACE(c.name);
    vk_tanimatedsprite *s = plain(c.frames, c.freq);
    ASSERT_NE(s, nullptr);
    vk_animatedsprite_setinverseanim(s, c.inverse);
    // Selecting the start comes before the step because selection clears the looped flag; the flag
    // read below therefore comes from the step alone.
    vk_animatedsprite_setcurrentindex(s, c.start);
    step(s, c.time);
    EXPECT_EQ(vk_animatedsprite_getcurrentindex(s), c.index);
    EXPECT_EQ(vk_animatedsprite_getcurrentcounter(s), c.counter);
    EXPECT_EQ(vk_animatedsprite_islooped(s), c.looped);
    // The shown frame is the frame bitmap of the index.
    vk_tbitmap *shown = vk_animatedsprite_getcurrentbitmap(s);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(std::string(shown->name), "f" + std::to_string(c.index));
    // One millisecond from counter 0 stays below a freq of 100, so nothing wraps. The freq 1 row
    // is left out because that step would move it from index 2 back to 0 and wrap again.
    if (c.looped && c.freq >= 100) {
      // The next manage that does not wrap clears the flag.
      step(s, 1);
      EXPECT_EQ(vk_animatedsprite_islooped(s), 0);
    }
    vk_animatedsprite_free(s);
  }
}

TEST_F(AnimatedSpriteTest, FrameSelection) {
  vk_tanimatedsprite *s = plain(5, 100);
  ASSERT_NE(s, nullptr);
  struct selection {
    int index, expected;
  };
  // An index is reduced modulo the 5 frames into 0 to 4, negative ones included: 7 gives 2 and -6
  // gives 4. INT32_MIN leaves -3, hence 2; it cannot be negated in 32 bits, so it also covers the
  // extreme of the range.
  for (const selection &k : {selection{7, 2}, selection{-1, 4}, selection{-6, 4}, selection{5, 0}, selection{INT32_MIN, 2}}) {
    vk_animatedsprite_setcurrentindex(s, k.index);
    EXPECT_EQ(vk_animatedsprite_getcurrentindex(s), k.expected) << k.index;
  }
  // Selection clears the looped flag.
  vk_animatedsprite_setcurrentindex(s, 4);
  // One period from the last frame wraps to index 0 and raises the flag.
  step(s, 100);
  EXPECT_EQ(vk_animatedsprite_islooped(s), 1);
  vk_animatedsprite_initiate(s);
  // The wrap had already brought the index to 0, so it is the cleared flag that shows the effect
  // of the initiate call.
  EXPECT_EQ(vk_animatedsprite_islooped(s), 0);
  EXPECT_EQ(vk_animatedsprite_getcurrentindex(s), 0);
  vk_animatedsprite_free(s);
}

TEST_F(AnimatedSpriteTest, BlockCodedFramesDecodeAgainstTheKeyFrame) {
  const uint16_t a = 0xF800, b = 0x001F;
  // The first entry is never read: index 0 is the key frame, whose right half is b.
  const uint16_t later[4] = {0, 0x07E0, 0xFFE0, 0x8410};
  sprite sp;
  sp.crun = vk_animatedsprite_codedblocks565;
  sp.freq = 100;
  // The key frame has to come first, since the left block of each later frame is a copy from it.
  sp.frames.push_back(blockframe(true, a, b));
  for (int k = 1; k < 4; k++) sp.frames.push_back(blockframe(false, 0, later[k]));
  vk_tanimatedsprite *s = loadsprite(aspr(sp));
  ASSERT_NE(s, nullptr);
  // Eight passes over four frames play the list twice, so the key frame is also checked after the
  // wrap from index 3.
  for (int k = 0; k < 8; k++) {
    int index = k % 4;
    SCOPED_TRACE(index);
    EXPECT_EQ(vk_animatedsprite_getcurrentindex(s), index);
    vk_tbitmap *shown = vk_animatedsprite_getcurrentbitmap(s);
    ASSERT_NE(shown, nullptr);
    // The name tells which bitmap is shown: index 0 has one of its own, apart from the one that
    // shows the later frames.
    EXPECT_STREQ(shown->name, index == 0 ? "firstanimatedsprite" : "animatedsprite");
    uint16_t right = index == 0 ? b : later[index];
    // Later streams do not carry the colour a at all, so finding it in their left half proves the
    // copy from the key frame.
    EXPECT_TRUE(uniform(shown, 0, 8, red(a), green(a), blue(a)));
    EXPECT_TRUE(uniform(shown, 8, 16, red(right), green(right), blue(right)));
    step(s, 100);
  }
  // A direct selection decodes the key frame and the frame.
  vk_animatedsprite_setcurrentindex(s, 3);
  // The loop ended on index 0, so this selection jumped over frames 1 and 2; the right picture
  // shows that frame 3 does not depend on them.
  vk_tbitmap *shown = vk_animatedsprite_getcurrentbitmap(s);
  EXPECT_TRUE(uniform(shown, 8, 16, red(later[3]), green(later[3]), blue(later[3])));
  // Selecting the current index again decodes nothing.
  vk_bitmap_setpixel(shown, 9, 1, 255, 1, 2, 3);
  // The pixel just painted at (9, 1) lies in the checked right half. Decoding again would paint
  // over it, so the failed uniform check below is the proof that nothing was decoded.
  vk_animatedsprite_setcurrentindex(s, 3);
  EXPECT_FALSE(uniform(shown, 8, 16, red(later[3]), green(later[3]), blue(later[3])));
  vk_animatedsprite_free(s);
}

TEST_F(AnimatedSpriteTest, WaveletFramesDecodeIntoTheCurrentBitmap) {
  sprite sp;
  sp.crun = vk_animatedsprite_codedwavelet1;
  sp.freq = 50;
  const int y[3] = {60, 120, 200};
  // The frames differ only in luminance and keep the chroma at 128, so one grey value serves for
  // red, green and blue below: 60 gives 51, 120 gives 121 and 200 gives 214.
  for (int v : y) sp.frames.push_back(waveletframe(12, 10, v));
  vk_tanimatedsprite *s = loadsprite(aspr(sp));
  ASSERT_NE(s, nullptr);
  for (int k = 0; k < 5; k++) {
    int index = k % 3;
    SCOPED_TRACE(index);
    vk_tbitmap *shown = vk_animatedsprite_getcurrentbitmap(s);
    ASSERT_NE(shown, nullptr);
    // The name is the same at index 0 as elsewhere, unlike with block coding, because no wavelet
    // frame serves as a key for the others.
    EXPECT_STREQ(shown->name, "animatedsprite");
    int g = grey(y[index]);
    EXPECT_TRUE(uniform(shown, 0, 12, g, g, g));
    step(s, 50);
  }
  vk_animatedsprite_free(s);
}

// The file is a function rather than bytes, so each row's chunk is built only when its turn comes.
struct refusal {
  const char *name;
  std::function<std::vector<uint8_t>()> file;
  const char *line;  // empty: refused without a line of its own
};

// A raw 24-bit frame of the size of the block-coded fixtures.
std::vector<uint8_t> frame24() {
  mtrdtool::picture p;
  p.sizex = 16;
  p.sizey = 8;
  p.bitpixel = 24;
  // Three bytes a pixel make 384 zero bytes. The size matches the block-coded frames so that depth
  // is the only difference a row can be refused for.
  p.pict.assign(16 * 8 * 3, 0);
  return mtrdtool::mtrd(p);
}

TEST_F(AnimatedSpriteTest, ReaderRefusals) {
  // Starts from a valid two-frame sprite and applies one change, so that a refusal can be put down
  // to that change.
  auto coded = [](std::function<void(sprite &)> change) {
    sprite sp;
    sp.crun = vk_animatedsprite_codedblocks565;
    sp.freq = 10;
    sp.frames = {blockframe(true, 1, 2), blockframe(false, 0, 3)};
    change(sp);
    return aspr(sp);
  };
  // The negative count works out to -32768. It must differ from allframes, which is INT32_MIN and
  // which aspr would replace with the real number of frames.
  const refusal refusals[] = {
      {"version 8289 is obsolete", [] { sprite sp; sp.version = 8289; return aspr(sp); },
       "vk_animatedsprite_loadchunck() error: obsolete file found!"},
      {"no VERS is obsolete", [] { sprite sp; sp.version = 0; return aspr(sp); },
       "vk_animatedsprite_loadchunck() error: obsolete file found!"},
      {"a newer version", [] { sprite sp; sp.version = vk_engineversion + 1; return aspr(sp); },
       "vk_animatedsprite_loadchunck() warning: newer version found."},
      {"no ASPR", [] { return mtrdtool::mtrd(mtrdtool::picture()); }, "vk_animatedsprite_loadchunck() error: [ASPR] not found!"},
      {"a coded sprite with a missing frame", [&] { return coded([](sprite &sp) { sp.count = 3; }); },
       "vk_animatedsprite_loadchunck() error: frame missing!"},
      {"a coded frame of another size",
       [&] { return coded([](sprite &sp) { sp.frames[1] = plainframe("x", 8, 8, 0); }); },
       "vk_animatedsprite_loadchunck() error: frame of another size or depth!"},
      {"a coded frame of another depth", [&] { return coded([](sprite &sp) { sp.frames[1] = frame24(); }); },
       "vk_animatedsprite_loadchunck() error: frame of another size or depth!"},
      {"block coding of 24-bit frames", [&] { return coded([](sprite &sp) { sp.frames = {frame24()}; }); },
       "vk_animatedsprite_loadchunck() error: frame depth does not suit its coding!"},
      {"a coded frame far larger than its data could describe",
       [&] {
         // Four bytes of stream stand against 4096 x 4096 pixels, which is 262144 blocks of 8 x 8.
         return coded([](sprite &sp) {
           mtrdtool::picture p;
           p.sizex = p.sizey = 4096;
           p.crunch = vk_crunch_typevideolzsshuffman;
           p.pict = packedstream({1, 0, 0, 0});
           sp.frames = {mtrdtool::mtrd(p)};
         });
       },
       "vk_animatedsprite_loadchunck() error: frame too large for its data!"},
      {"a plain sprite's packed frame far larger than its data could describe (work bitmaps of 1 GiB)",
       [&] {
         // 16 x 33554432 is 536870912 pixels, or 1 GiB at two bytes each. The sprite is marked
         // plain here to show that the size limit covers packed frames outside the coded kinds
         // too.
         return coded([](sprite &sp) {
           mtrdtool::picture p;
           p.sizex = 16;
           p.sizey = 1 << 25;
           p.crunch = vk_crunch_typevideolzsshuffman;
           p.pict = packedstream({1, 0, 0, 0});
           sp.crun = vk_animatedsprite_codedplain;
           sp.frames = {mtrdtool::mtrd(p)};
         });
       },
       "vk_animatedsprite_loadchunck() error: frame too large for its data!"},
      {"a frame count past the chunk", [&] { return coded([](sprite &sp) { sp.count = 1000000; }); },
       "vk_animatedsprite_loadchunck() error: bad frame count!"},
      {"a negative frame count", [&] { return coded([](sprite &sp) { sp.count = -1 - 0x7fff; }); },
       "vk_animatedsprite_loadchunck() error: bad frame count!"},
  };
  for (const refusal &r : refusals) {
    SCOPED_TRACE(r.name);
    std::string printed;
    // A null result alone would not tell one refusal from another, so the printed line is checked
    // as well; it is searched for as a part of the output, which may hold other lines.
    EXPECT_EQ(loadsprite(r.file(), &printed), nullptr);
    EXPECT_NE(printed.find(r.line), std::string::npos) << printed;
  }
  // A missing file: null without a line.
  EXPECT_EQ(vk_animatedsprite_load("nosuchsprite.asp"), nullptr);
}

TEST_F(AnimatedSpriteTest, LoadedFieldsAndEdgeCases) {
  // Longer than the 511 characters a name keeps, so the cut can be seen.
  const std::string longname(600, 'n');
  struct fieldcase {
    const char *name;
    // A failed ASSERT_NE returns from the function it stands in. Inside these lambdas it ends one
    // case only, and the loop at the end goes on to the next.
    std::function<void()> run;
  };
  const fieldcase cases[] = {
      {"version 8290 without FREQ loads with freq 0; its fields",
       [] {
         sprite sp;
         // The freq field keeps its -1, for which aspr writes no FREQ chunk; the step of 1000
         // further down then has to leave the index at 0.
         sp.version = 8290;
         sp.name = "walk";
         sp.flag = vk_animatedsprite_flaginverse;
         sp.crun = 0;
         sp.frames = {plainframe("a", 2, 2, 1), plainframe("b", 2, 2, 2)};
         vk_tanimatedsprite *s = loadsprite(aspr(sp));
         ASSERT_NE(s, nullptr);
         EXPECT_EQ(vk_animatedsprite_getfreq(s), 0);
         EXPECT_STREQ(vk_animatedsprite_getname(s), "walk");
         EXPECT_EQ(vk_animatedsprite_isinverseanim(s), 1);
         EXPECT_EQ(vk_animatedsprite_getnbbitmap(s), 2);
         step(s, 1000);
         EXPECT_EQ(vk_animatedsprite_getcurrentindex(s), 0);
         vk_animatedsprite_free(s);
       }},
      {"names of every layout are cut at 511",
       [&] {
         // Version 8300 gets the fixed NAME layout from aspr, while 8529 and 13312 get the later
         // ones.
         for (int version : {8300, 8529, 13312}) {
           sprite sp;
           sp.version = version;
           sp.name = version == 8300 ? longname : "packed";
           vk_tanimatedsprite *s = loadsprite(aspr(sp));
           ASSERT_NE(s, nullptr) << version;
           EXPECT_EQ(std::string(vk_animatedsprite_getname(s)), version == 8300 ? longname.substr(0, 511) : "packed");
           // BITM is present here with a count of 0, unlike the next case, which has no such
           // chunk.
           EXPECT_EQ(vk_animatedsprite_getnbbitmap(s), 0);
           vk_animatedsprite_free(s);
         }
       }},
      {"no BITM: no frames; manage and selection do nothing, the current bitmap is null",
       [] {
         sprite sp;
         sp.bitm = false;
         sp.freq = 10;
         vk_tanimatedsprite *s = loadsprite(aspr(sp));
         ASSERT_NE(s, nullptr);
         // At freq 10 this time would be ten frames; with none to show, neither index nor counter
         // may move.
         step(s, 100);
         vk_animatedsprite_setcurrentindex(s, 3);
         EXPECT_EQ(vk_animatedsprite_getcurrentindex(s), 0);
         EXPECT_EQ(vk_animatedsprite_getcurrentcounter(s), 0);
         EXPECT_EQ(vk_animatedsprite_getcurrentbitmap(s), nullptr);
         vk_animatedsprite_free(s);
       }},
      {"a new sprite: no frames, freq 1000, current bitmap null; insertbitmap adds nothing",
       [] {
         vk_tanimatedsprite *s = vk_animatedsprite_new();
         EXPECT_EQ(vk_animatedsprite_getnbbitmap(s), 0);
         EXPECT_EQ(vk_animatedsprite_getfreq(s), 1000);
         EXPECT_EQ(s->crunch, vk_animatedsprite_crunchauto);
         EXPECT_EQ(vk_animatedsprite_getcurrentbitmap(s), nullptr);
         // Five whole periods at the default freq of 1000 pass without even being counted.
         step(s, 5000);
         EXPECT_EQ(vk_animatedsprite_getcurrentcounter(s), 0);
         vk_tbitmap *b = vk_bitmap_create("x", 2, 2, 16);
         EXPECT_EQ(vk_animatedsprite_insertbitmap(s, b, vk_animatedsprite_crunchvideo9, 0), -1);
         EXPECT_EQ(vk_animatedsprite_getnbbitmap(s), 0);
         // The refused insertion leaves the bitmap with the test, which still has to free it.
         vk_bitmap_free(b);
         vk_animatedsprite_free(s);
       }},
      {"copy: frames and work bitmaps of its own; references",
       [] {
         sprite sp;
         sp.crun = vk_animatedsprite_codedblocks565;
         sp.freq = 10;
         sp.frames = {blockframe(true, 0xF800, 0x001F), blockframe(false, 0, 0x07E0)};
         vk_tanimatedsprite *s = loadsprite(aspr(sp));
         ASSERT_NE(s, nullptr);
         vk_animatedsprite_addref(s);
         // A loaded sprite starts with no extra reference, so after one addref it takes two free
         // calls to destroy it.
         EXPECT_EQ(vk_animatedsprite_getref(s), 1);
         vk_animatedsprite_setcurrentindex(s, 1);
         vk_tanimatedsprite *c = vk_animatedsprite_copy(s);
         EXPECT_EQ(vk_animatedsprite_getref(c), 0);
         EXPECT_NE(vk_animatedsprite_getcurrentbitmap(c), vk_animatedsprite_getcurrentbitmap(s));
         EXPECT_EQ(vk_animatedsprite_getcurrentindex(c), 1);
         // The original is destroyed before the copy is used again, so a copy that shared its
         // frames or work bitmaps would fail below.
         vk_animatedsprite_free(s);
         vk_animatedsprite_free(s);
         EXPECT_EQ(vk_animatedsprite_isanimatedsprite(s), 0);
         // Moving from index 1 to 0 is a real change of frame, so the copy has to show the key
         // frame from its own data.
         vk_animatedsprite_setcurrentindex(c, 0);
         EXPECT_TRUE(uniform(vk_animatedsprite_getcurrentbitmap(c), 0, 8, 0xF8, 0, 0));
         vk_animatedsprite_free(c);
       }},
      {"a wavelet frame whose length passes its kind's longest stream is refused when shown",
       [] {
         sprite sp;
         sp.crun = vk_animatedsprite_codedwavelet1;
         // The first frame is valid and the second states a length of 2147483392, near the top of
         // an int32. Loading succeeds all the same, since the length is judged only when the frame
         // is decoded.
         sp.frames = {waveletframe(8, 8, 100), waveletframe(8, 8, 100, 0x7fffff00)};
         vk_tanimatedsprite *s = loadsprite(aspr(sp));
         ASSERT_NE(s, nullptr);
         // Only the selection is captured, which ties the message to showing frame 1 and not to
         // loading.
         std::string out = vk_test_capture([&] { vk_animatedsprite_setcurrentindex(s, 1); });
         EXPECT_NE(out.find("longer than its kind's longest stream"), std::string::npos) << out;
         vk_animatedsprite_free(s);
       }},
  };
  for (const fieldcase &c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

}  // namespace
