// Text documents (ETXT) of every version, and the same bytes as a text buffer: loaded, brought to
// the plain form, read line by line, compared, written back, packed and freed.
#include "core/vk_mem.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "ui/vk_winboxtexteditor.h"
#include "vk_fuzz.h"

namespace {

// Writes the document's chunk into a memory file, then drops it.
void save(vk_twbtexteditor *doc) {
  vk_filememory_directcreate("fuzz.out");
  int f = -1;
  vk_file_open("fuzz.out", &f, 0);
  vk_winbox_texteditorsavechunck(doc, f);
  vk_file_close(f);
  vk_filememory_uninstall("fuzz.out");
}

void use(vk_twbtexteditor *doc) {
  vk_winbox_texteditorgetcrc(doc);
  int n = vk_winbox_texteditorgetnbline(doc);
  for (int l = 0; l < n; l++) {
    char *text = nullptr;
    int color = 0, bitmap = 0;
    vk_winbox_texteditorgetline(doc, &text, &color, &bitmap, l);
    vk_winbox_texteditorgetptrbitmap(doc, bitmap);
  }
  vk_winbox_texteditordeclarations(doc, nullptr, nullptr);
  vk_twbtexteditor *copy = vk_winbox_texteditorcopy(doc);
  vk_winbox_texteditorcmpcase(doc, copy);
  vk_winbox_texteditorfree(copy);
  void *buffer = nullptr;
  int size = 0;
  vk_winbox_texteditorconverttobuffer(doc, &buffer, &size);
  if (buffer) vk_mem_dealloc(buffer, VK_HERE);
  save(doc);
  vk_winbox_texteditorcrunch(doc, 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  int before = vk_fuzz_blocks();
  vk_fuzz_installfile("fuzz.etx", data, size);
  vk_twbtexteditor *doc = vk_winbox_texteditorload("fuzz.etx");
  if (doc) {
    // A packed document read as it was stored is written back packed, then unpacked.
    save(doc);
    use(doc);
    vk_winbox_texteditorfree(doc);
  }
  vk_fuzz_uninstallfile("fuzz.etx");
  doc = vk_winbox_texteditorcreatefrombuffer(data, static_cast<int>(size < (1u << 24) ? size : 1u << 24));
  use(doc);
  vk_winbox_texteditorfree(doc);
  vk_fuzz_checkblocks(before, "etxt");
  return 0;
}
