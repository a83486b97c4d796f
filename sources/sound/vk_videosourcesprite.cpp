// Video streams: an animated sprite, one of its pictures per frame.
#include "bitmap/vk_animatedsprite.h"
#include "bitmap/vk_bitmapdraw.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "sound/vk_videostream.h"

namespace {

// Serves an animated sprite as a video source. Opening builds a record in the stream's
// videopointer, which reading and closing fetch again through the cast below. Loading also gives
// the stream the sprite's frame count, size and, if unset, rate, which vk_videostream_open then
// uses to create the bitmap. Each read steps the current frame, wrapping at the end, and draws
// that picture into the bitmap.
vk_tvideostreamsprite *spriteof(vk_tvideostream *stream) {
  return static_cast<vk_tvideostreamsprite *>(stream->videopointer.get());
}

}  // namespace

int vk_videostream_opensprite(vk_tvideostream *stream, const char *filename, int mode) {
  vk_tvideostreamsprite *record =
      static_cast<vk_tvideostreamsprite *>(vk_mem_clearalloc(sizeof(vk_tvideostreamsprite), VK_HERE));
  vk_str_copy(record->filename, filename);
  record->mode = mode;
  if (mode == 0) {
    record->sprite = vk_animatedsprite_new();
    // The frequency is a whole number of milliseconds per frame: 25 frames per second gives 1000 /
    // 25 = 40.
    if (record->sprite && stream->framepersecond > 0)
      vk_animatedsprite_setfreq(record->sprite.get(), 1000 / stream->framepersecond);
  } else {
    // Read: the sprite is the named file, one frame per picture.
    record->sprite = vk_animatedsprite_load(filename);
    if (record->sprite) {
      stream->nbframe = vk_animatedsprite_getnbbitmap(record->sprite.get());
      vk_animatedsprite_setcurrentindex(record->sprite.get(), 0);
      vk_tbitmap *first = vk_animatedsprite_getcurrentbitmap(record->sprite.get());
      if (first) {
        stream->sizex = first->sizex;
        stream->sizey = first->sizey;
      }
      // A rate of 0 would make vk_videostream_open skip the bitmap.
      if (stream->framepersecond == 0) stream->framepersecond = vk_videostream_defaultframepersecond;
    }
  }
  // Without a sprite the record goes at once, and videopointer is never set to it.
  if (!record->sprite) {
    vk_mem_dealloc(record, VK_HERE);
    return 0;
  }
  stream->videopointer = record;
  return 1;
}

void vk_videostream_readsprite(vk_tvideostream *stream) {
  vk_tvideostreamsprite *record = spriteof(stream);
  if (record == nullptr) return;
  // The first read moves -1 to 0; three frames then run 0, 1, 2, 0.
  if (++stream->currentframe >= stream->nbframe) stream->currentframe = 0;
  vk_tanimatedsprite *sprite = record->sprite.get();
  vk_animatedsprite_setcurrentindex(sprite, stream->currentframe);
  vk_tbitmap *picture = vk_animatedsprite_getcurrentbitmap(sprite);
  vk_tbitmap *bitmap = stream->bitmap.get();
  if (picture == nullptr || bitmap == nullptr) return;
  // On frame 0 the bitmap takes the picture's pixel depth, before anything is drawn.
  if (stream->currentframe == 0) vk_bitmap_convert(bitmap, picture->bitpixel);
  vk_bitmap_drawbitmap(bitmap, 0, 0, picture, 0, 255, 255, 255, 255);
}

void vk_videostream_closesprite(vk_tvideostream *stream) {
  vk_tvideostreamsprite *record = spriteof(stream);
  if (record == nullptr) return;
  if (record->mode == 0) vk_animatedsprite_nop();
  vk_animatedsprite_free(record->sprite.get());
  vk_mem_dealloc(record, VK_HERE);
  stream->videopointer = nullptr;
}
