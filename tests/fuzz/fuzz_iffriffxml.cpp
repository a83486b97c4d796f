// IFF, RIFF and XML: the first byte chooses the reader, the second the tags searched for. IFF and
// RIFF files are walked chunk by chunk from several offsets; an XML document is read element by
// element to its end, with searches from saved places on the way.
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "vk_fuzz.h"

namespace {

const char *const ktags[] = {"FORM", "RIFF", "LIST", "fmt ", "data", "COMM",
                             "SSND", "BMHD", "BODY", "AVI ", "idx1", "WAVE"};

void chunks(int form, int choice, int size) {
  int h = -1;
  vk_file_open("fuzz.bin", &h, 1);
  if (h < 0) return;
  for (int k = 0; k < 4; k++) {
    const char *tag = ktags[(choice + k * 5) % 12];
    int offset = k == 0 ? 0 : k == 1 ? 12 : (choice * 7 + k) % (size + 1);
    if (form == 1)
      vk_filechunck_ifffindchunk(h, size, tag, offset);
    else if (form == 2)
      vk_filechunck_ifffindsubchunk(h, size, tag, offset);
    else
      vk_filechunck_rifffindchunk(h, size, tag, offset);
  }
  vk_file_close(h);
}

void xml(int choice, int size) {
  vk_txml *x = vk_filechunck_xmlopen("fuzz.bin", 1, VK_HERE);
  if (x == nullptr) return;
  int type = 0;
  for (int calls = 0; type != vk_filechunck_xmltypeend && calls < 2 * size + 2; calls++) {
    vk_filechunck_xmlreadelement(x, &type);
    if (calls % 16 == choice % 16) {
      vk_filechunck_xmlpushstate(x);
      vk_filechunck_xmlfindtag(x, "a");
      vk_filechunck_xmlfindattribute(x, "b");
      vk_filechunck_xmlfindendtag(x);
      vk_filechunck_xmlpopstate(x);
    }
  }
  vk_filechunck_xmlclose(x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  vk_fuzzinput in{data, size};
  int form = in.byte() % 4;
  int choice = in.byte();
  int before = vk_fuzz_blocks();
  vk_fuzz_installfile("fuzz.bin", in.data, in.size);
  if (form == 0)
    xml(choice, static_cast<int>(in.size));
  else
    chunks(form, choice, static_cast<int>(in.size));
  vk_fuzz_uninstallfile("fuzz.bin");
  vk_fuzz_checkblocks(before, "iffriffxml");
  return 0;
}
