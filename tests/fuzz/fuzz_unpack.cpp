// The compressor's checked unpacker: the first byte chooses the method (0-6), the next two the
// unpacked size (0-65535) and the next one the dictionary the matches may reach back into; the
// rest is the packed data.
#include <cstring>

#include "file/vk_crunch.h"
#include "vk_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  vk_fuzzinput in{data, size};
  int method = in.byte() % 7;
  int count = in.word16();
  int dictionary = in.byte() * 16;
  int before = vk_fuzz_blocks();
  // The packed bytes and the output, each exactly as long as given, the dictionary before the output.
  uint8_t *src = new uint8_t[in.size];
  if (in.size) memcpy(src, in.data, in.size);
  uint8_t *room = new uint8_t[static_cast<size_t>(dictionary + count)];
  memset(room, 0x55, static_cast<size_t>(dictionary));
  const uint8_t *s = src;
  uint8_t *d = room + dictionary;
  vk_crunch_unpackchecked(&s, static_cast<int>(in.size), &d, count, dictionary, method);
  delete[] room;
  delete[] src;
  vk_fuzz_checkblocks(before, "unpack");
  return 0;
}
