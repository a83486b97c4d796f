// The SOUN chunk in every name layout, its refusals, loading by extension through a registered
// loader, and the WAVE header against sox's and ffmpeg's own files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "script/vk_plugin.h"
#include "sound/vk_sound.h"
#include "sound/vk_soundtest.h"

namespace {

using namespace soundtest;

// Builds sound files in memory or with sox and ffmpeg, has the engine read them by name, and
// checks the fields, samples and refusals. A fixture starts as a soun whose fields the test
// changes; sounbytes turns it into a chunk and memoryfile puts it under a name. wavloader,
// declared here because the suite's set-up takes its address, acts as a loader callback and counts
// its calls in g_wavcalls. A loaded sound or wave header belongs to the test, which must release
// it with vk_sound_free or vk_mem_dealloc.
void *wavloader();

class SoundChunkTest : public VkEngineSuite<> {
 protected:
  // The registry's storage lives as long as the engine: it is made before the tests count blocks.
  static void SetUpTestSuite() {
    VkEngineSuite<>::SetUpTestSuite();
    // The entry is deleted at once, so the tests start without a loader; LoadAllGoesByExtension
    // needs that for its first wave load to return null.
    vk_plugin_callbackdelete(vk_plugin_callbackinsert("vk_sound_extensionload", vk_fncast<vk_tpluginfunction>(wavloader), 1));
  }
};

// The ramp rises by 811 a step from -9000, so a shifted or swapped sample shows. The cast keeps
// the low 16 bits: index 51 gives 32361, but index 52 gives 33172, which is stored as -32364.
std::vector<int16_t> somesamples(int n) {
  std::vector<int16_t> s;
  for (int i = 0; i < n; i++) s.push_back(static_cast<int16_t>(i * 811 - 9000));
  return s;
}

TEST_F(SoundChunkTest, EveryNameLayoutLoads) {
  struct layoutcase {
    int version;
    int stereo;
  };
  // absent leaves the VERS field out. 0x3400 must still load, while the damage table below expects
  // 0x3401 to be refused.
  const layoutcase cases[] = {{absent, 0}, {6000, 1}, {6225, 0}, {6227, 1}, {8530, 0}, {0x3400, 1}};
  std::vector<int16_t> samples = somesamples(40);
  for (const layoutcase &c : cases) {
    SCOPED_TRACE(c.version);
    soun f;
    f.version = c.version;
    f.stereo = c.stereo;
    f.name = "voice of " + std::to_string(c.version);
    f.samp = bytesof(samples);
    memoryfile file("fixture.snd", sounbytes(f));
    vk_tsound *s = vk_sound_load("fixture.snd");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->name), f.name);
    EXPECT_EQ(s->freq, 22050);
    EXPECT_EQ(s->stereo, c.stereo);
    // Sizes are bytes over both channels: 40 samples of 2 bytes make 80, be it 40 mono frames or
    // 20 stereo ones. Plain samples have equal size and crunchsize.
    EXPECT_EQ(s->size, 80);
    EXPECT_EQ(s->crunchsize, 80);
    EXPECT_EQ(s->crunch, 0);
    EXPECT_EQ(samplesof(s), samples);
    vk_sound_free(s);
  }
}

TEST_F(SoundChunkTest, CrunchedChunkStaysCrunchedUntilDecoded) {
  // The count is odd on purpose: at 4 bits a sample, the last code byte is only half used.
  std::vector<int16_t> samples = somesamples(301);
  vk_tsound *model = makesound("model", 11025, 0, samples);
  vk_sound_crunch(model, vk_sound_crunchadpcm4);
  soun f;
  f.version = 8530;
  f.pack = vk_sound_crunchadpcm4;
  // For a crunched chunk SIZE is the length after decoding and CSZE the length of the bytes in
  // SAMP, so both come from the model while it is still crunched.
  f.size = model->size;
  f.csze = model->crunchsize;
  const auto *p = static_cast<const uint8_t *>(model->buffer.get());
  f.samp.assign(p, p + model->crunchsize);
  memoryfile file("crunched.snd", sounbytes(f));
  vk_tsound *s = vk_sound_load("crunched.snd");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->crunch, vk_sound_crunchadpcm4);
  EXPECT_EQ(s->crunchsize, model->crunchsize);
  // The codec loses detail, so the loaded sound is compared with the model decoded the same way,
  // not with the original samples.
  vk_sound_crunch(s, 0);
  vk_sound_crunch(model, 0);
  EXPECT_EQ(samplesof(s), samplesof(model));
  EXPECT_EQ(s->size, 602);
  vk_sound_free(s);
  vk_sound_free(model);
}

TEST_F(SoundChunkTest, DamagedChunksAreRefusedWithALine) {
  struct damagecase {
    const char *what;
    soun fields;
    const char *line;  // expected in the output; null: loads
  };
  // Starts from a chunk that loads, with 10 mono samples or 20 bytes, and applies one row's
  // change, so a refusal can be traced to that change.
  auto with = [](auto change) {
    soun f;
    f.version = 8530;
    f.samp = bytesof(somesamples(10));
    change(f);
    return f;
  };
  // The sizes sit just past a limit of the 20 data bytes: SIZE 22 and CSZE 21 ask for more than
  // there is, 18 bytes are four and a half stereo frames, and 19 split a mono sample. Rows with a
  // null line are the neighbours of a refusal that must still load.
  const damagecase cases[] = {
      {"no VERS with PACK 1", with([](soun &f) { f.version = absent, f.pack = 1, f.csze = 4; }), "obsolete file found"},
      {"no VERS with PACK 0", with([](soun &f) { f.version = absent; }), nullptr},
      {"newer version", with([](soun &f) { f.version = 0x3401; }), "warning: newer version found."},
      {"SIZE past SAMP", with([](soun &f) { f.size = 22; }), "sample sizes past the data"},
      {"SIZE below 0", with([](soun &f) { f.size = -4; }), "sample sizes past the data"},
      {"CSZE past SAMP", with([](soun &f) { f.pack = 2, f.size = 20, f.csze = 21; }), "sample sizes past the data"},
      {"CSZE below 0", with([](soun &f) { f.pack = 2, f.size = 20, f.csze = -1; }), "sample sizes past the data"},
      {"SIZE not whole frames", with([](soun &f) { f.stereo = 1, f.size = 18; }), "not whole frames"},
      {"odd mono SIZE", with([](soun &f) { f.size = 19; }), "not whole frames"},
      {"STER 2", with([](soun &f) { f.stereo = 2; }), "bad channel count"},
      {"STER -1", with([](soun &f) { f.stereo = -1; }), "bad channel count"},
      {"PACK 9", with([](soun &f) { f.pack = 9; }), "bad crunch type"},
      {"SAMP missing", with([](soun &f) { f.hassamp = false; }), "sample sizes past the data"},
      {"SAMP missing and SIZE 0", with([](soun &f) { f.hassamp = false, f.size = 0; }), nullptr},
      {"FREQ 0 loads as 1", with([](soun &f) { f.freq = 0; }), nullptr},
  };
  for (const damagecase &c : cases) {
    SCOPED_TRACE(c.what);
    memoryfile file("damaged.snd", sounbytes(c.fields));
    vk_tsound *s = nullptr;
    std::string out = vk_test_capture([&] { s = vk_sound_load("damaged.snd"); });
    if (c.line == nullptr) {
      ASSERT_NE(s, nullptr) << out;
      // Matters for the FREQ 0 row; the other rows meet it with the fixture's own rate.
      EXPECT_GE(s->freq, 1);
      vk_sound_free(s);
    } else {
      EXPECT_EQ(s, nullptr);
      EXPECT_NE(out.find(c.line), std::string::npos) << out;
      // Normally passes null, which vk_sound_free has to accept; if the check above failed, it
      // releases the sound that should not exist.
      vk_sound_free(s);
    }
  }
  // A chunk cut short inside its data: nothing is read past the file.
  soun f;
  f.version = 8530;
  f.samp = bytesof(somesamples(50));
  std::vector<uint8_t> bytes = sounbytes(f);
  // The cuts drop the last byte, half the file, and all but 12 or 3 bytes. The size_t casts give
  // the braced list the single element type that the loop needs.
  for (size_t cut : {bytes.size() - 1, bytes.size() / 2, size_t(12), size_t(3)}) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
    memoryfile file("cut.snd", part);
    vk_tsound *s = nullptr;
    // The output is captured only to keep it off the console; here the null result is what counts.
    vk_test_capture([&] { s = vk_sound_load("cut.snd"); });
    EXPECT_EQ(s, nullptr) << cut;
    vk_sound_free(s);
  }
}

TEST_F(SoundChunkTest, ObjectOperations) {
  vk_tsound *s = makesound("object", 8000, 1, somesamples(64));
  vk_sound_crunch(s, vk_sound_crunchlog8);
  vk_tsound *c = vk_sound_copy(s);
  EXPECT_EQ(c->crunch, vk_sound_crunchlog8);
  EXPECT_EQ(c->crunchsize, s->crunchsize);
  // A copy duplicates the crunched bytes as they are, without decoding, so exactly crunchsize
  // bytes must agree.
  EXPECT_EQ(memcmp(c->buffer.get(), s->buffer.get(), s->crunchsize), 0);
  // Counts frames, not values, and works while crunched: 64 stereo values are 32.
  EXPECT_EQ(vk_sound_getnbsample(c), 32);
  EXPECT_EQ(c->header.ref, 0);
  vk_sound_setname(c, "renamed");
  EXPECT_STREQ(vk_sound_getname(c), "renamed");
  vk_sound_setfreq(c, -5);
  EXPECT_EQ(vk_sound_getfreq(c), 1);
  vk_sound_addref(c);
  EXPECT_EQ(vk_sound_getref(c), 1);
  // With one extra reference the first free only lowers the count, so c may still be read on the
  // next line. The second free gives it up.
  vk_sound_free(c);
  EXPECT_EQ(vk_sound_getref(c), 0);
  vk_sound_free(c);
  vk_sound_free(s);
  EXPECT_EQ(vk_sound_copy(nullptr), nullptr);
}

// A loader for "wav" files as a plugin would give one: samples of 16-bit PCM only.
int g_wavcalls = 0;
// Serves two kinds of call, told apart by parameter 0. Null asks for the extension, which goes
// into the caller's buffer in parameter 1; otherwise it is the file to load, and the result is the
// new sound or null. Both kinds raise g_wavcalls.
void *wavloader() {
  g_wavcalls++;
  auto *file = static_cast<const char *>(vk_plugin_callbackgetvoidparameter(0));
  if (file == nullptr) {
    vk_str_copy(static_cast<char *>(vk_plugin_callbackgetvoidparameter(1)), "wav");
    return nullptr;
  }
  vk_twavheader *h = vk_sound_readwavheader(file);
  if (h == nullptr) return nullptr;
  std::vector<uint8_t> bytes = readfile(file);
  // Takes a stereo flag and a frame count: two channels give 1, and a 16-bit stereo file with a
  // blockalign of 4 gives datasize / 4 frames.
  vk_tsound *s = vk_sound_create("", h->samplerate, h->channels - 1, h->datasize / h->blockalign);
  // The length comes from the new sound, so it equals the file's data only for 16-bit samples. The
  // header must live until here for its dataoffset.
  memcpy(vk_sound_getbuffer(s), bytes.data() + h->dataoffset, vk_sound_getsize(s));
  vk_mem_dealloc(h, VK_HERE);
  return s;
}

TEST_F(SoundChunkTest, LoadAllGoesByExtension) {
  // The same synth arguments are used for the wave file below. -D turns off dithering there, so
  // that the two can match sample for sample.
  std::vector<int16_t> samples = soxsamples("synth 0.05 sine 300 gain -3", 11025, 2);
  ASSERT_FALSE(samples.empty());
  std::string wav = tmppath("loadall.wav");
  ASSERT_EQ(run("sox -R -D -n -r 11025 -c 2 -b 16 " + wav + " synth 0.05 sine 300 gain -3"), 0);
  soun f;
  f.version = 8530;
  f.name = "";
  f.samp = bytesof(samples);
  memoryfile snd("music/theme.SND", sounbytes(f));
  // "SND" in capitals loads the engine's format, a nameless sound takes the file's name.
  vk_tsound *s = vk_sound_loadall("music/theme.SND");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "theme");
  vk_sound_free(s);
  // A wave file without a loader falls back to the SOUN reader, which finds nothing.
  EXPECT_EQ(vk_sound_loadall(wav.c_str()), nullptr);
  // The entry is kept for the delete at the end; left registered, the loader would still be there
  // for later tests.
  vk_tplugincallback *entry = vk_plugin_callbackinsert("vk_sound_extensionload", vk_fncast<vk_tpluginfunction>(wavloader), 1);
  s = vk_sound_loadall(wav.c_str());
  ASSERT_NE(s, nullptr);
  // One call asks for the extension, the second loads the file.
  EXPECT_EQ(g_wavcalls, 2);
  EXPECT_EQ(s->freq, 11025);
  EXPECT_EQ(s->stereo, 1);
  EXPECT_EQ(samplesof(s), samples);
  vk_sound_free(s);
  // Other extensions are not handed to it.
  g_wavcalls = 0;
  EXPECT_NE(s = vk_sound_loadall("music/theme.SND"), nullptr);
  vk_sound_free(s);
  // Zero means that the loader was not even asked for its extension, since that call would count
  // too.
  EXPECT_EQ(g_wavcalls, 0);
  vk_plugin_callbackdelete(entry);
  unlink(wav.c_str());
}

// What soxi says of a file, as a number.
int soxi(const std::string &option, const std::string &file) {
  FILE *p = popen(("soxi " + option + " " + file + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return -1;
  long long v = -1;
  if (fscanf(p, "%lld", &v) != 1) v = -1;
  pclose(p);
  return static_cast<int>(v);
}

// Offset of the first "data" tag after the header: found by walking the chunks.
void walk(const std::vector<uint8_t> &b, int *dataoffset, int *datasize, int *formattag) {
  size_t at = 12;
  *dataoffset = *datasize = *formattag = -1;
  while (at + 8 <= b.size()) {
    // Little-endian. The top byte is widened before its shift, because a value of 128 or more
    // shifted by 24 would not fit an int.
    uint32_t size = b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | static_cast<uint32_t>(b[at + 7]) << 24;
    // Read as signed, as the table expects: the extensible tag 0xFFFE becomes -2.
    if (memcmp(&b[at], "fmt ", 4) == 0) *formattag = static_cast<int16_t>(b[at + 8] | b[at + 9] << 8);
    if (memcmp(&b[at], "data", 4) == 0) {
      *dataoffset = static_cast<int>(at + 8);
      *datasize = static_cast<int>(size);
      return;
    }
    // Chunks start at even offsets: a size of 3 moves on by 8 + 3 + 1 = 12 bytes.
    at += 8 + size + (size & 1);
  }
}

TEST_F(SoundChunkTest, WaveHeaderMatchesTheTools) {
  struct wavcase {
    const char *what;
    std::string command;  // %s: the file
    int formattag;
  };
  const wavcase cases[] = {
      {"sox 16-bit mono", "sox -R -D -n -r 22050 -c 1 -b 16 %s synth 0.1 sine 440", 1},
      {"sox 8-bit stereo", "sox -R -D -n -r 8000 -c 2 -b 8 %s synth 0.1 sine 440", 1},
      {"sox float with fact", "sox -R -D -n -r 16000 -c 1 -b 32 -e floating-point %s synth 0.1 sine 440", 3},
      {"sox 24-bit extensible", "sox -R -D -n -r 48000 -c 2 -b 24 %s synth 0.1 sine 440", -2},
      {"ffmpeg with LIST", "ffmpeg -v quiet -y -f lavfi -i sine=frequency=440:duration=0.1 -ar 44100 -ac 2 %s", 1},
  };
  for (const wavcase &c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = tmppath("header.wav");
    std::string command = c.command;
    // Each command must contain %s, as replace throws when find has no position to give it.
    command.replace(command.find("%s"), 2, file);
    ASSERT_EQ(run(command), 0) << command;
    std::vector<uint8_t> bytes = readfile(file);
    vk_twavheader *h = vk_sound_readwavheader(file.c_str());
    ASSERT_NE(h, nullptr);
    int dataoffset, datasize, formattag;
    walk(bytes, &dataoffset, &datasize, &formattag);
    EXPECT_EQ(memcmp(&h->form, "WAVE", 4), 0);
    EXPECT_EQ(h->formattag, c.formattag);
    EXPECT_EQ(h->formattag, formattag);
    EXPECT_EQ(h->channels, soxi("-c", file));
    EXPECT_EQ(h->samplerate, soxi("-r", file));
    EXPECT_EQ(h->bitspersample, soxi("-b", file));
    // For the 24-bit stereo row this is 2 * 24 / 8 = 6 bytes a frame, and 48000 * 6 = 288000 bytes
    // a second.
    EXPECT_EQ(h->blockalign, h->channels * h->bitspersample / 8);
    EXPECT_EQ(h->byterate, h->samplerate * h->blockalign);
    EXPECT_EQ(h->datasize, datasize);
    // soxi -s counts samples per channel, hence the factor: 2205 frames of 16-bit mono are 4410
    // bytes.
    EXPECT_EQ(h->datasize, soxi("-s", file) * h->blockalign);
    EXPECT_EQ(h->dataoffset, dataoffset);
    vk_mem_dealloc(h, VK_HERE);
    unlink(file.c_str());
  }
  // An odd-sized chunk before "fmt " is stepped over with its pad byte.
  std::string file = tmppath("odd.wav");
  ASSERT_EQ(run("sox -R -D -n -r 22050 -c 1 -b 16 " + file + " synth 0.01 sine 440"), 0);
  std::vector<uint8_t> bytes = readfile(file);
  std::vector<uint8_t> odd(bytes.begin(), bytes.begin() + 12);
  // Size 3, three data bytes and a pad byte. A reader that skips only 3 bytes lands one short of
  // "fmt " and misses it.
  const uint8_t junk[] = {'j', 'u', 'n', 'k', 3, 0, 0, 0, 1, 2, 3, 0};
  odd.insert(odd.end(), junk, junk + sizeof junk);
  odd.insert(odd.end(), bytes.begin() + 12, bytes.end());
  // The RIFF size leaves out its own tag and size field, 8 bytes, and must grow with the inserted
  // chunk.
  uint32_t riff = static_cast<uint32_t>(odd.size() - 8);
  memcpy(&odd[4], &riff, 4);
  memoryfile memory("odd.wav", odd);
  vk_twavheader *h = vk_sound_readwavheader("odd.wav");
  ASSERT_NE(h, nullptr);
  int dataoffset, datasize, formattag;
  walk(odd, &dataoffset, &datasize, &formattag);
  EXPECT_EQ(h->dataoffset, dataoffset);
  EXPECT_EQ(h->datasize, datasize);
  EXPECT_EQ(h->samplerate, 22050);
  vk_mem_dealloc(h, VK_HERE);
  // Not a wave file, or one without its data chunk.
  std::vector<uint8_t> nodata(bytes.begin(), bytes.begin() + 36);
  memoryfile cut("nodata.wav", nodata);
  EXPECT_EQ(vk_sound_readwavheader("nodata.wav"), nullptr);
  std::vector<uint8_t> avi = bytes;
  // Only the form type changes; the chunks behind it stay valid, so the refusal must come from
  // this tag.
  memcpy(&avi[8], "AVI ", 4);
  memoryfile notwave("avi.wav", avi);
  EXPECT_EQ(vk_sound_readwavheader("avi.wav"), nullptr);
  EXPECT_EQ(vk_sound_readwavheader("missing.wav"), nullptr);
  unlink(file.c_str());
}

}  // namespace
