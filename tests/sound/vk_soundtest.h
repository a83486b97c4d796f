// Test support of the sound tests: SOUN chunk fixtures written field by field, WAVE files made by
// sox or ffmpeg, and sounds from sample lists.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "file/vk_crunch.h"
#include "file/vk_filememory.h"
#include "sound/vk_sound.h"

namespace soundtest {

inline void putint(std::vector<uint8_t> &out, int32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
inline void put16(std::vector<uint8_t> &out, int v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// A chunk: tag, size counting the 8-byte header, data.
inline std::vector<uint8_t> chunk(const char *tag, const std::vector<uint8_t> &data) {
  std::vector<uint8_t> out(tag, tag + 4);
  putint(out, static_cast<int32_t>(data.size() + 8));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}
inline std::vector<uint8_t> intchunk(const char *tag, int v) {
  std::vector<uint8_t> d;
  putint(d, v);
  return chunk(tag, d);
}

inline std::vector<uint8_t> packed(const std::vector<uint8_t> &text, int method) {
  std::vector<uint8_t> dst(vk_crunch_getsize(static_cast<int>(text.size())));
  int size = static_cast<int>(text.size());
  vk_crunch_pack(text.data(), dst.data(), 0, &size, method);
  dst.resize(size);
  return dst;
}

// The NAME data in the layout of a version (-1: no VERS chunk).
inline std::vector<uint8_t> namedata(int version, const std::string &name) {
  std::vector<uint8_t> d;
  std::vector<uint8_t> text(name.begin(), name.end());
  text.push_back(0);
  if (version <= 6224) {
    d.assign(512, 0);
    memcpy(d.data(), name.data(), name.size());
  } else if (version <= 6226) {
    putint(d, static_cast<int>(name.size()));
    d.insert(d.end(), name.begin(), name.end());
  } else if (version <= 8529) {
    std::vector<uint8_t> p = packed(text, 3);
    put16(d, static_cast<int>(text.size()));
    put16(d, static_cast<int>(p.size()));
    d.insert(d.end(), p.begin(), p.end());
  } else {
    std::vector<uint8_t> p = packed(text, 6);
    put16(d, static_cast<int>(text.size()));
    putint(d, static_cast<int>(p.size()));
    d.insert(d.end(), p.begin(), p.end());
  }
  return d;
}

enum { absent = INT_MIN };

// The fields of a SOUN fixture; absent leaves a sub-chunk out.
struct soun {
  int version = absent;
  int pack = 0;
  std::string name = "piano";
  int freq = 22050;
  int stereo = 0;
  int size = absent;  // absent: the byte count of samp
  int csze = absent;
  bool hassamp = true;
  std::vector<uint8_t> samp;
};

inline std::vector<uint8_t> sounbytes(const soun &f) {
  std::vector<uint8_t> body;
  auto add = [&](const std::vector<uint8_t> &c) { body.insert(body.end(), c.begin(), c.end()); };
  if (f.version != absent) add(intchunk("VERS", f.version));
  if (f.pack != absent) add(intchunk("PACK", f.pack));
  add(chunk("NAME", namedata(f.version == absent ? 0 : f.version, f.name)));
  if (f.freq != absent) add(intchunk("FREQ", f.freq));
  if (f.stereo != absent) add(intchunk("STER", f.stereo));
  add(intchunk("SIZE", f.size == absent ? static_cast<int>(f.samp.size()) : f.size));
  if (f.csze != absent) add(intchunk("CSZE", f.csze));
  if (f.hassamp) add(chunk("SAMP", f.samp));
  return chunk("SOUN", body);
}

inline std::vector<uint8_t> bytesof(const std::vector<int16_t> &samples) {
  std::vector<uint8_t> b(samples.size() * 2);
  memcpy(b.data(), samples.data(), b.size());
  return b;
}

// A memory file holding a copy of the bytes, removed at the end of the scope.
class memoryfile {
 public:
  memoryfile(const std::string &name, const std::vector<uint8_t> &bytes) : name_(name) {
    vk_filememory_directinstall(name.c_str(), const_cast<uint8_t *>(bytes.data()), static_cast<int>(bytes.size()),
                                vk_filememory_typecopy);
  }
  ~memoryfile() { vk_filememory_uninstall(name_.c_str()); }
  memoryfile(const memoryfile &) = delete;
  memoryfile &operator=(const memoryfile &) = delete;

 private:
  std::string name_;
};

inline std::vector<uint8_t> readfile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A file path in the build tree private to this process.
inline std::string tmppath(const std::string &name) {
  return vk_test_binarydir() + "/tests/sound_" + std::to_string(getpid()) + "_" + name;
}

// Runs a shell command quietly: its exit status.
inline int run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The command that starts a tool of the build (tests/tools), through the build's launcher (the
// emulator where the kernel cannot run the build's programs).
#ifndef VK_TEST_RUN
#define VK_TEST_RUN ""
#endif
inline std::string buildtool(const std::string &name) {
  const std::string launcher = VK_TEST_RUN;
  return (launcher.empty() ? "" : launcher + " ") + vk_test_binarydir() + "/tests/tools/" + name;
}

// The 16-bit samples of a raw file made by sox.
inline std::vector<int16_t> soxsamples(const std::string &soxargs, int rate, int channels) {
  std::string raw = tmppath("samples.raw");
  std::string cmd = "sox -R -D -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                    " -b 16 -e signed-integer -t raw " + raw + " " + soxargs;
  std::vector<int16_t> s;
  if (run(cmd) != 0) return s;
  std::vector<uint8_t> b = readfile(raw);
  unlink(raw.c_str());
  s.resize(b.size() / 2);
  memcpy(s.data(), b.data(), s.size() * 2);
  return s;
}

// A sound holding the samples.
inline vk_tsound *makesound(const char *name, int freq, int stereo, const std::vector<int16_t> &samples) {
  vk_tsound *s = vk_sound_create(name, freq, stereo, static_cast<int>(samples.size()) >> stereo);
  if (!samples.empty()) memcpy(vk_sound_getbuffer(s), samples.data(), (samples.size() >> stereo << stereo) * 2);
  return s;
}

inline std::vector<int16_t> samplesof(vk_tsound *s) {
  const auto *p = static_cast<const int16_t *>(vk_sound_getbuffer(s));
  return p ? std::vector<int16_t>(p, p + vk_sound_getsize(s) / 2) : std::vector<int16_t>();
}

// The mixing law of the software mixer, written out plainly for one voice.
struct voicespec {
  std::vector<int16_t> samples;
  int stereo, rate, volume, pan, loop, pos;
};

// The law, written out plainly: what one voice adds to the frames of one update, and where it
// stands afterwards (-1 once it has stopped).
struct modelvoice {
  voicespec spec;
  int pos;  // 16-bit units
  bool playing = true;
};

inline void modelupdate(std::vector<modelvoice> &voices, int outrate, int n, std::vector<int> &left,
                 std::vector<int> &right) {
  left.assign(n, 0);
  right.assign(n, 0);
  for (modelvoice &v : voices) {
    if (!v.playing) continue;
    const voicespec &s = v.spec;
    int units = static_cast<int>(s.samples.size());
    bool unity = s.volume == 255 && s.pan == 0;
    int lg = s.volume, rg = s.volume;
    if (s.pan > 0) lg = (255 - s.pan) * s.volume / 255;
    if (s.pan < 0) rg = (s.pan + 255) * s.volume / 255;
    auto lv = [&](int p) { return unity ? s.samples[p] : lg * s.samples[p] >> 8; };
    auto rv = [&](int p) { return unity ? s.samples[p + s.stereo] : rg * s.samples[p + s.stereo] >> 8; };
    auto atend = [&]() {
      if (v.pos < units) return false;
      if (s.loop) {
        v.pos %= units;
        return false;
      }
      v.playing = false;
      v.pos = 0;
      return true;
    };
    if (atend()) continue;
    if (s.rate == outrate) {
      for (int i = 0; i < n; i++) {
        left[i] += lv(v.pos);
        right[i] += rv(v.pos);
        v.pos += 1 + s.stereo;
        if (atend()) break;
      }
    } else {
      int step = s.stereo ? (s.rate << 13) / outrate : (s.rate << 12) / outrate, fraction = 0;
      int rl = lv(v.pos), rr = rv(v.pos);
      for (int i = 0; i < n; i++) {
        rl = (rl + lv(v.pos)) >> 1;
        rr = (rr + rv(v.pos)) >> 1;
        left[i] += rl;
        right[i] += rr;
        int t = fraction + step;
        v.pos += s.stereo ? (t >> 12) & ~1 : t >> 12;
        fraction = t & (s.stereo ? 0x1fff : 0xfff);
        if (atend()) break;
      }
    }
  }
  for (int i = 0; i < n; i++) {
    left[i] = std::min(32767, std::max(-32768, left[i]));
    right[i] = std::min(32767, std::max(-32768, right[i]));
  }
}

}  // namespace soundtest
