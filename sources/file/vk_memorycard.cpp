// Memory-card saves: the caller's bytes packed into a SAVE block (magic, checksum, unpacked size,
// pack method, packed size, packed data) that the platform keeps under a name.
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "file/vk_crunch.h"
#include "file/vk_file.h"

namespace {

enum { kheader = 20, kmaxmethod = 6 };
// The largest save handed out: an unpacked size above it is a damaged block, not an allocation.
const int kmaxunpacked = 256 << 20;

int32_t getword(const uint8_t *p) {
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void setword(uint8_t *p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A save name names a file of the save folder: no folder separator, drive or parent part.
bool validname(const char *caller, const char *name) {
  bool ok = name && name[0] && strchr(name, '/') == nullptr && strchr(name, '\\') == nullptr &&
            strchr(name, ':') == nullptr && strstr(name, "..") == nullptr;
  if (!ok) {
    vk_tstring text;
    snprintf(text, sizeof text, "%s error: invalid save name \"%.400s\".", caller, name ? name : "");
    vk_winbox_printmessage(text, 0x8000);
  }
  return ok;
}

}  // namespace

int vk_file_memorycardsave(const char *name, const void *buffer, int size, int crunch) {
  if (!validname("vk_file_memorycardsave()", name)) return vk_file_memorycardoutputerror;
  // Nothing to keep: the platform refuses empty saves the same way.
  if (buffer == nullptr || size <= 0) return vk_file_memorycardemptyerror;
  if (size > (INT_MAX - 65536 - kheader) / 2) return vk_file_memorycardfullerror;
  int method = crunch < 0 ? 0 : crunch > kmaxmethod ? kmaxmethod : crunch;
  int room = vk_crunch_getsize(size) + kheader;
  uint8_t *block = static_cast<uint8_t *>(vk_mem_alloc(room, VK_HERE));
  int packed = size;
  if (!vk_crunch_packchecked(static_cast<const uint8_t *>(buffer), block + kheader, room - kheader, 0, &packed,
                             method)) {
    vk_mem_dealloc(block, VK_HERE);
    return vk_file_memorycardoutputerror;
  }
  memcpy(block, "SAVE", 4);
  setword(block + 8, size);
  setword(block + 12, method);
  setword(block + 16, packed);
  setword(block + 4, vk_dsp_getcrc(0, block + 8, 12 + packed));
  int result = vk_driver_memorycardsave(name, block, kheader + packed);
  vk_mem_dealloc(block, VK_HERE);
  return result;
}

int vk_file_memorycardload(const char *name, void **buffer, int *size) {
  *buffer = nullptr;
  *size = 0;
  if (!validname("vk_file_memorycardload()", name)) return vk_file_memorycardemptyerror;
  void *stored = nullptr;
  int n = 0;
  int result = vk_driver_memorycardload(name, &stored, &n);
  const uint8_t *block = static_cast<const uint8_t *>(stored);
  if (result == vk_file_memorycardsuccess && (block == nullptr || n <= 0)) result = vk_file_memorycardemptyerror;
  if (result == vk_file_memorycardsuccess && n <= kheader) result = vk_file_memorycardcorrupterror;
  if (result == vk_file_memorycardsuccess && memcmp(block, "SAVE", 4) != 0) result = vk_file_memorycardemptyerror;
  if (result == vk_file_memorycardsuccess) {
    int unpacked = getword(block + 8), method = getword(block + 12), packed = getword(block + 16);
    if (method < 0 || method > kmaxmethod || packed <= 0 || packed > n - kheader ||
        static_cast<uint32_t>(getword(block + 4)) != static_cast<uint32_t>(vk_dsp_getcrc(0, block + 8, 12 + packed)))
      result = vk_file_memorycardcorrupterror;
    // The unpacked size must be one the packed bytes can give: exactly theirs when stored as they
    // are, and within bounds otherwise; the unpacking itself reads no byte past the block.
    else if (unpacked <= 0 || unpacked > kmaxunpacked || (method == 0 && unpacked != packed))
      result = vk_file_memorycardcorrupterror;
    else {
      uint8_t *out = static_cast<uint8_t *>(vk_mem_alloc(unpacked, VK_HERE));
      const uint8_t *src = block + kheader;
      uint8_t *dst = out;
      if (vk_crunch_unpackchecked(&src, packed, &dst, unpacked, 0, method)) {
        *buffer = out;
        *size = unpacked;
      } else {
        vk_mem_dealloc(out, VK_HERE);
        result = vk_file_memorycardcorrupterror;
      }
    }
  }
  if (stored) vk_mem_dealloc(stored, VK_HERE);
  return result;
}
