// Video streams: numbered image files, frame n being the base name, n (with up to six leading
// zeros) and the extension.
#include <cstring>

#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_bitmaploadext.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "file/vk_file.h"
#include "sound/vk_videostream.h"

namespace {

vk_tvideostreamimages *imagesof(vk_tvideostream *stream) {
  return static_cast<vk_tvideostreamimages *>(stream->videopointer.get());
}

// The name of frame n that exists, the number written with 0 to 6 leading zeros; false when none.
bool findframe(const vk_tvideostreamimages *images, int n, char *name) {
  for (int zeros = 0; zeros <= vk_videostream_maxleadingzero; zeros++) {
    vk_str_copy(name, images->base);
    for (int z = 0; z < zeros; z++) vk_str_append(name, "0");
    vk_str_appenddec(name, n);
    vk_str_append(name, ".");
    vk_str_append(name, images->extension);
    if (vk_file_getsize(name) != 0) return true;
  }
  return false;
}

// The soundtrack beside a sequence: filesnd when given, else the file name followed by ".wav",
// then with its last character cut, and so on.
void findsoundtrack(vk_tvideostream *stream, const char *filename, const char *filesnd) {
  if (filesnd && filesnd[0] && vk_videostream_openwav(stream, filesnd, 1)) return;
  vk_tstring cut, name;
  vk_str_copy(cut, filename);
  for (int length = vk_str_getsize(cut); length > 0; length--) {
    vk_str_setchar(cut, length, 0);
    vk_str_copy(name, cut);
    vk_str_append(name, ".wav");
    if (vk_videostream_openwav(stream, name, 1)) return;
  }
}

}  // namespace

int vk_videostream_openimages(vk_tvideostream *stream, const char *filename, const char *filesnd, int mode) {
  if (mode != 1) return 1;
  vk_tvideostreamimages *images =
      static_cast<vk_tvideostreamimages *>(vk_mem_clearalloc(sizeof(vk_tvideostreamimages), VK_HERE));
  stream->videopointer = images;
  stream->soundsource = 0;
  vk_str_copy(images->base, stream->path);
  int length = vk_str_getsize(images->base);
  while (length > 0 && images->base[length - 1] >= '0' && images->base[length - 1] <= '9') images->base[--length] = 0;
  vk_str_getfileextension(images->extension, filename);
  vk_tstring name;
  int count = 0;
  while (findframe(images, count, name)) count++;
  vk_tbitmap *first = count > 0 ? vk_bitmap_loadall(filename) : nullptr;
  if (first == nullptr) {
    vk_mem_dealloc(images, VK_HERE);
    stream->videopointer = nullptr;
    return 0;
  }
  stream->nbframe = count;
  stream->sizex = first->sizex;
  stream->sizey = first->sizey;
  if (stream->framepersecond == 0) stream->framepersecond = vk_videostream_defaultframepersecond;
  vk_bitmap_free(first);
  // The rate is known now, so the soundtrack's samples per frame follow it.
  findsoundtrack(stream, filename, filesnd);
  return 1;
}

void vk_videostream_readimages(vk_tvideostream *stream) {
  vk_tvideostreamimages *images = imagesof(stream);
  vk_tbitmap *bitmap = stream->bitmap.get();
  if (images == nullptr) return;
  if (++stream->currentframe >= stream->nbframe) stream->currentframe = 0;
  vk_tstring name;
  bool found = findframe(images, stream->currentframe, name);
  if (!found && stream->currentframe != 0) {
    stream->currentframe = 0;
    found = findframe(images, 0, name);
  }
  if (!found) {
    stream->currentframe = -1;
    if (bitmap) vk_bitmap_drawbox(bitmap, 0, 0, bitmap->sizex, bitmap->sizey, 0, 0, 0, 0, 0, 255, 255, 255, 255);
    return;
  }
  if (bitmap) {
    vk_tbitmap *frame = vk_bitmap_loadall(name);
    if (frame) {
      vk_bitmap_convert(bitmap, frame->bitpixel);
      vk_bitmap_drawbitmap(bitmap, 0, 0, frame, 0, 255, 255, 255, 255);
      vk_bitmap_free(frame);
    }
  }
  if (stream->sound && stream->soundsource == 1) vk_videostream_readwav(stream);
}

void vk_videostream_closeimages(vk_tvideostream *stream) {
  vk_mem_dealloc(imagesof(stream), VK_HERE);
  stream->videopointer = nullptr;
}
