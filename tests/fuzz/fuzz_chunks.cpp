// Chunk files of the core assets and memory-card saves: the first byte chooses the reader (string
// array SARR, field FIEL, stream STRM, a save); what loads is read through.
#include "core/vk_mem.h"
#include "core/vk_stringarray.h"
#include "driver/vk_driver.h"
#include "file/vk_field.h"
#include "file/vk_file.h"
#include "file/vk_stream.h"
#include "vk_fuzz.h"

namespace {

void stringarray() {
  if (vk_tstringarray *a = vk_stringarray_load("fuzz.bin")) {
    for (int i = 0; i < vk_stringarray_getnbstring(a); i++)
      vk_stringarray_getstringindex(a, vk_stringarray_getstring(a, i));
    vk_stringarray_free(a);
  }
}

void field() {
  if (vk_tfield *f = vk_field_load("fuzz.bin")) {
    for (int i = 0; i < vk_field_getnbkey(f); i++) vk_field_getkeyindex(f, vk_field_getindexedkeyname(f, i));
    for (int i = 0; i < vk_field_getnbkey(f); i++) vk_field_getindexedkeyvalue(f, i);
    vk_field_free(f);
  }
}

void stream() {
  if (vk_tstream *s = vk_stream_load("fuzz.bin")) {
    char text[vk_stringsize];
    for (int k = 0; k < 64; k++) {
      vk_stream_readint(s);
      vk_stream_readstring(s, text);
      vk_stream_readbitstream(s, k % 33);
      vk_stream_readfloat16(s);
    }
    vk_stream_free(s);
  }
}

void save(const uint8_t *data, size_t size) {
  // A save is read from the memory-card folder: the input is stored there as it is.
  if (vk_driver_memorycardsave("fuzz", data, static_cast<int>(size)) != vk_file_memorycardsuccess) return;
  void *buffer = nullptr;
  int n = 0;
  vk_file_memorycardload("fuzz", &buffer, &n);
  if (buffer) vk_mem_dealloc(buffer, VK_HERE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  vk_fuzzinput in{data, size};
  int reader = in.byte() % 4;
  int before = vk_fuzz_blocks();
  vk_fuzz_installfile("fuzz.bin", in.data, in.size);
  switch (reader) {
    case 0:
      stringarray();
      break;
    case 1:
      field();
      break;
    case 2:
      stream();
      break;
    default:
      save(in.data, in.size);
      break;
  }
  vk_fuzz_uninstallfile("fuzz.bin");
  vk_fuzz_checkblocks(before, "chunks");
  return 0;
}
