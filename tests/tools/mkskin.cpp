// mkskin: writes the window toolkit's skin pictures and font pictures as bitmap files.
// Usage: mkskin folder
//   Writes folder/winbox/<name>.mtd for the 28 skin pictures (drawn from the toolkit's text grids)
//   and the three font pictures (from its glyph sheets), each packed with the LZSS method, as the
//   toolkit's install loads them by name from the built-in archive.
#include <cstdio>
#include <filesystem>
#include <string>

#include "bitmap/vk_bitmap.h"
#include "driver/vk_driver.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "ui/vk_winboxskin.h"

namespace {

bool save(vk_tbitmap *b, const std::string &path) {
  if (b == nullptr) return false;
  vk_bitmap_crunch(b, 3);
  int file = -1;
  vk_file_open(path.c_str(), &file, 0);
  bool ok = file >= 0 && vk_bitmap_savechunck(b, file) != 0;
  if (file >= 0) vk_file_close(file);
  vk_bitmap_free(b);
  return ok && vk_file_error == 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: mkskin folder\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/winbox/";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  vk_texternplugin *table = vk_driver_start("", 64 * 1024 * 1024, nullptr);
  vk_bitmap_install();
  bool ok = true;
  for (int k = 0; k < vk_winboxskin_count && ok; k++)
    ok = save(vk_winboxskin_draw(k), folder + vk_winboxskin_names[k] + ".mtd");
  for (int k = 0; k < vk_winboxskin_nbfont && ok; k++)
    ok = save(vk_winboxskin_drawfont(k), folder + vk_winboxskin_fontnames[k] + ".mtd");
  vk_filechunck_uninstall();
  vk_driver_stop(table);
  if (!ok) {
    fprintf(stderr, "mkskin: cannot write the pictures into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
