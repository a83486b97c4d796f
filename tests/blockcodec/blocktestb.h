// Test support of the second family of block decoders: random pictures, packed payloads, the
// decoders by format and a suite that starts the engine once (console lines, scratch buffers).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "blockcodec/blocktest.h"
#include "blockcodec/vk_crunch_blocksb.h"
#include "common/vk_testenv.h"
#include "core/vk_scratchbuffer.h"
#include "file/vk_crunch.h"

namespace blocktestb {

using blocktest::lcg;
using blocktest::picture;

inline picture randompicture(int w, int h, uint32_t seed) {
  picture p(w, h);
  lcg r(seed);
  for (uint16_t &v : p.pixels) v = static_cast<uint16_t>(r.next());
  return p;
}

// A payload as the decoders read it: its length n, then the packer's best method (or the given
// cheaper one behind its method byte).
inline std::vector<uint8_t> packed(const std::vector<uint8_t> &payload, int method = vk_crunch_typemultiple) {
  int size = static_cast<int>(payload.size());
  std::vector<uint8_t> out(static_cast<size_t>(vk_crunch_getsize(size)) + 5);
  uint8_t *at = out.data() + 4;
  if (method != vk_crunch_typemultiple) *at++ = static_cast<uint8_t>(method);
  if (size > 0) {
    EXPECT_EQ(
        vk_crunch_packchecked(payload.data(), at, static_cast<int>(out.data() + out.size() - at), 0, &size, method), 1);
  }
  uint32_t n = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; i++) out[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
  out.resize(static_cast<size_t>(at - out.data() + size));
  return out;
}

typedef int (*decoderfn)(const uint8_t **, int, const uint16_t *, uint16_t **, int, int, int);

// The palette-block and DCT-macroblock decoders by format: 0 RGB565, 1 ARGB1555, 2 ARGB4444.
const decoderfn palettedecoders[3] = {vk_crunch_decodepaletteblocksrgb565, vk_crunch_decodepaletteblocksargb1555,
                                      vk_crunch_decodepaletteblocksargb4444};
const decoderfn dctdecoders[3] = {vk_crunch_decodedctblocksrgb565, vk_crunch_decodedctblocksargb1555,
                                  vk_crunch_decodedctblocksargb4444};

// Decodes bytes (a guard byte after them stays unread) into out from prev; returns the advance.
inline long run(decoderfn f, const std::vector<uint8_t> &bytes, const picture &prev, picture &out) {
  std::vector<uint8_t> data(bytes);
  data.push_back(0xEE);
  const uint8_t *cursor = data.data();
  uint16_t *o = out.pixels.data();
  int size = 2 * out.w * out.h;
  EXPECT_EQ(f(&cursor, static_cast<int>(bytes.size()), prev.pixels.data(), &o, out.w, out.h, size), size);
  EXPECT_EQ(o, out.pixels.data() + out.w * out.h);
  return cursor - data.data();
}

// Compares a decoded picture with what a case expects of each pixel: a value, -1 for "as the
// output held it", -2 for "not stated", -3 for "the previous frame's pixel".
inline void expectpixels(const picture &out, const picture &before, const picture &prev,
                         const std::function<int(int x, int y)> &expect) {
  int wrong = 0;
  for (int y = 0; y < out.h; y++)
    for (int x = 0; x < out.w; x++) {
      int e = expect(x, y);
      if (e == -2) continue;
      if (e == -1) e = before.at(x, y);
      if (e == -3) e = prev.at(x, y);
      if (out.at(x, y) != e && wrong++ < 4)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") = " << std::hex << out.at(x, y) << ", expected " << e;
    }
}

// A fuzz case from a payload: a few bytes changed, perhaps a cut, packed (stored or run-length),
// perhaps a lying length, perhaps cut again.
inline std::vector<uint8_t> mangled(lcg &r, std::vector<uint8_t> payload) {
  for (int i = r.below(4); i > 0 && !payload.empty(); i--)
    payload[static_cast<size_t>(r.below(static_cast<int>(payload.size())))] ^= static_cast<uint8_t>(1 + r.below(255));
  if (r.below(3) == 0) payload.resize(static_cast<size_t>(r.below(static_cast<int>(payload.size()) + 1)));
  std::vector<uint8_t> bytes = packed(payload, r.below(2) ? vk_crunch_typestore : vk_crunch_typerle);
  if (r.below(8) == 0) {
    uint32_t n = r.next();
    for (int i = 0; i < 4; i++) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
  }
  if (r.below(6) == 0) bytes.resize(static_cast<size_t>(r.below(static_cast<int>(bytes.size()) + 1)));
  return bytes;
}

// Decodes a fuzz case in exactly sized heap blocks (the sanitizers stop any access outside them);
// true when the cursor stayed within the bytes.
inline bool fuzzrun(decoderfn f, const std::vector<uint8_t> &bytes, int w, int h) {
  if (bytes.empty()) return true;
  std::vector<uint16_t> prev(static_cast<size_t>(w * h), 0x1357), out(static_cast<size_t>(w * h), 0x2468);
  uint16_t one = 0;
  const uint8_t *base = bytes.data(), *cursor = base;
  uint16_t *o = out.empty() ? &one : out.data();
  int length = static_cast<int>(bytes.size());
  f(&cursor, length, prev.empty() ? &one : prev.data(), &o, w, h, 2 * w * h);
  return cursor >= base && cursor <= base + length;
}

// One engine start for a suite; every test gives back its scratch buffers.
class suite : public VkEngineSuite<> {
 protected:
  void TearDown() override {
    EXPECT_EQ(vk_scratchbuffer_getnblocked(), 0);
    vk_scratchbuffer_purge();
    VkEngineSuite<>::TearDown();
  }
};

}  // namespace blocktestb
