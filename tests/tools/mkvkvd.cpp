// mkvkvd: writes a video file (a VKVD chunk) of made-up frames, and the frames themselves.
// Usage: mkvkvd [-n nbframe] [-f fps] [-r framedir] sizex sizey frames output
//   frames  the frames written (VIDE chunks, the pictures packed with method 6)
//   -n  the NBFR value (default: frames), -f the frame rate (default 25)
//   -r  also writes each frame's RGB565 picture (low byte first) as framedir/frameN.rgb565
// Frame i is a pattern of its own: pixel (x, y) is red (x + 7i) & 31, green (2y + 5i) & 63 and
// blue ((x ^ y) + i) & 31.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "driver/vk_driver.h"
#include "file/vk_filechunck.h"
#include "mtrdtool.h"

namespace {

std::vector<uint8_t> frame(int sizex, int sizey, int i) {
  std::vector<uint8_t> p;
  for (int y = 0; y < sizey; y++)
    for (int x = 0; x < sizex; x++)
      mtrdtool::putint16(p, (((x + 7 * i) & 31) << 11) | (((2 * y + 5 * i) & 63) << 5) | (((x ^ y) + i) & 31));
  return p;
}

bool save(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) fprintf(stderr, "mkvkvd: cannot write %s\n", path.c_str());
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char **argv) {
  int nbframe = -1, fps = 25;
  std::string framedir;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    if (!strcmp(argv[i], "-n")) nbframe = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "-f")) fps = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "-r")) framedir = argv[i + 1];
    else break;
  }
  int sizex = argc - i == 4 ? atoi(argv[i]) : 0, sizey = argc - i == 4 ? atoi(argv[i + 1]) : 0;
  int frames = argc - i == 4 ? atoi(argv[i + 2]) : 0;
  if (sizex < 16 || sizey < 16 || sizex > 4096 || sizey > 4096 || frames < 1 || fps < 1) {
    fprintf(stderr, "usage: mkvkvd [-n nbframe] [-f fps] [-r framedir] sizex sizey frames output\n");
    return 2;
  }
  if (nbframe < 0) nbframe = frames;
  vk_texternplugin *table = vk_driver_start("", 64 * 1024 * 1024, nullptr);
  std::vector<uint8_t> body;
  mtrdtool::putvideoheader(body, sizex, sizey, 6, nbframe, fps);
  bool ok = true;
  for (int f = 0; f < frames; f++) {
    std::vector<uint8_t> picture = frame(sizex, sizey, f);
    mtrdtool::putchunk(body, "VIDE", mtrdtool::packed(picture, 6));
    if (!framedir.empty()) ok = save(framedir + "/frame" + std::to_string(f) + ".rgb565", picture) && ok;
  }
  std::vector<uint8_t> out;
  mtrdtool::putchunk(out, "VKVD", body);
  vk_filechunck_uninstall();
  vk_driver_stop(table);
  ok = save(argv[i + 3], out) && ok;
  return ok ? 0 : 1;
}
