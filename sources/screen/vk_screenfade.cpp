// Screen module: the blocking full-screen fades of splash and title screens.
#include "bitmap/vk_bitmap.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "screen/vk_screen.h"
#include "screen/vk_screenblend.h"

namespace {

// The whole screen in one colour.
void fill(int color) {
  uint16_t c = static_cast<uint16_t>(color);
  vk_sys_invertdata(&c, 2);
  if (c == 0) {
    vk_screen_clear();
    return;
  }
  uint16_t *pixels = static_cast<uint16_t *>(vk_screen_getbuffer());
  if (pixels == nullptr) return;
  for (int i = 0, n = vk_screen_getsizex() * vk_screen_getsizey(); i < n; i++) pixels[i] = c;
}

void draw(vk_tbitmap *bitmap, int drawtype, int drawalpha) {
  vk_screen_drawbitmap(0, 0, bitmap, drawtype, drawalpha, 255, 255, 255);
}

// The length of the frame just presented: a frame time of 0 still counts, so every fade ends.
int frametime() {
  int t = vk_sys_gettimer();
  return t > 1 ? t : 1;
}

// The frames of a fade: before each one the background is drawn, then the bitmap at the draw
// alpha of the frame (rising from 0, or falling from 255 when out).
template <typename Background>
void frames(vk_tbitmap *bitmap, int time, bool out, Background background) {
  for (int64_t elapsed = 0; elapsed < time; elapsed += frametime()) {
    background();
    int64_t part = out ? time - elapsed : elapsed;
    draw(bitmap, vk_bitmap_drawflatalpha, static_cast<int>(part * 255 / time));
    vk_screen_flush();
  }
}

}  // namespace

void vk_screen_fadein(vk_tbitmap *bitmap, int color, int time) {
  if (!vk_bitmap_isbitmap(bitmap) || time <= 0) return;
  fill(color);
  vk_screen_flush();
  frames(bitmap, time, false, [color] { fill(color); });
  draw(bitmap, vk_bitmap_drawflat, 255);
  vk_screen_flush();
}

void vk_screen_fadeout(vk_tbitmap *bitmap, int color, int time) {
  if (!vk_bitmap_isbitmap(bitmap) || time <= 0) return;
  draw(bitmap, vk_bitmap_drawflat, 255);
  vk_screen_flush();
  frames(bitmap, time, true, [color] { fill(color); });
  fill(color);
  vk_screen_flush();
}

void vk_screen_fade(vk_tbitmap *bitmap, int color, int time) {
  if (!vk_bitmap_isbitmap(bitmap)) return;
  vk_screen_fadein(bitmap, color, 1024);
  for (int64_t elapsed = 0; elapsed < time; elapsed += frametime()) vk_driver_readinput();
  vk_screen_fadeout(bitmap, color, 1024);
}

void vk_screen_fadebitmap(vk_tbitmap *bitmap, vk_tbitmap *background, int time) {
  if (!vk_bitmap_isbitmap(bitmap) || !vk_bitmap_isbitmap(background) || time <= 0) return;
  draw(background, vk_bitmap_drawflat, 255);
  vk_screen_flush();
  frames(bitmap, time, false, [background] { draw(background, vk_bitmap_drawflat, 255); });
  draw(bitmap, vk_bitmap_drawflat, 255);
  vk_screen_flush();
}
