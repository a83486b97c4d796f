// Tracked heaps: the heap graph, drawn into the screen's draw buffer.
#include <cstdint>

#include "core/vk_consolsink.h"
#include "core/vk_lowmem.h"
#include "core/vk_str.h"
#include "screen/vk_screen.h"

namespace {

void row(int y, int width, int height, int grey) {
  vk_screen_drawbox(0, y, width, height, 255, grey, grey, grey, 0, 255, 255, 255, 255);
}

}  // namespace

void vk_lowmem_drawheap() {
  const int nbheap = vk_lowmem_getnbheap();
  const int w = vk_screen_getsizex(), h = vk_screen_getsizey();
  if (nbheap <= 0 || w <= 0 || h <= 0) return;
  row(h - 274, w, 1, 255);
  for (int i = 0; i < 116; i++) row(h - 273 + i, w, 1, 128 - 2 * i);
  row(h - 257, w, 1, 0);
  vk_tstring title = "Memory heap graph - ";
  vk_str_appenddec(title, vk_lowmem_getused() >> 20);
  vk_str_append(title, " MB");
  vk_consolsink_printfont(title, 4, h - 270, vk_winboxfont_proportional0, vk_winbox_getthemecolor(4)->color);
  row(h - 256, w, 257, 64);
  // One column for every b bytes of all heaps together; its height is the share of bytes that
  // do not hold the fill value of free memory.
  const int64_t b = vk_lowmem_gettotal() / w > 0 ? vk_lowmem_gettotal() / w : 1;
  int64_t offset = 0, column = 0, count = 0;
  for (int i = 0; i < nbheap; i++) {
    void *start = nullptr;
    int size = 0;
    vk_lowmem_getheap(i, &start, &size);
    const uint8_t *bytes = static_cast<const uint8_t *>(start);
    const int green = i % 2 == 0 ? 128 : 0, red = 128 - green;
    for (int k = 0; bytes && k < size; k++, offset++) {
      if (offset / b != column) {
        const int x = static_cast<int>(column), top = static_cast<int>(h - 1 - count * 255 / b);
        vk_screen_drawline(x, h - 1, x, top, 255, red, green, 0, 0, 255, 255, 255, 255);
        column = offset / b;
        count = 0;
      }
      count += bytes[k] != vk_lowmem_fillvalue;
    }
  }
}
