// Writers of packs (PAKF) for tests and the mkpack tool. The run-time only reads this format;
// these writers lay it out with the engine's own chunk, compressor and cipher code, its seed and
// its keys, so what they write is what the engine reads. Everything here runs between vk_driver_start and vk_driver_stop.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "file/vk_crunch.h"
#include "file/vk_crypt.h"
#include "file/vk_cryptkeys.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "file/vk_filememory.h"

namespace archivetool {

struct packoptions {
  std::string name;  // the stored name
  int pack = 6;
  std::string password;
  int crypttype = 0;
  int version = vk_engineversion;
  bool old = false;  // the older header-only layout (no VERS, never enciphered)
};

inline void writeintchunk(int file, const char *tag, std::initializer_list<int> values) {
  vk_filechunck_openwrite(file, tag);
  for (int v : values) vk_filechunck_writeint(file, v);
  vk_filechunck_close(file);
}

inline void encipher(std::vector<uint8_t> &bytes, const std::string &password, int crypttype) {
  if (crypttype == 0 || bytes.empty()) return;
  vk_crypt_setseed(static_cast<int>(vk_crypt_seedstart));
  vk_crypt_encrypt(static_cast<int>(bytes.size()), bytes.data(), password.c_str(), crypttype);
}

inline std::vector<uint8_t> readbytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes a pack of size bytes at the file's current position.
inline void writepack(int file, const uint8_t *data, int size, const packoptions &o) {
  std::vector<uint8_t> packed(static_cast<size_t>(vk_crunch_getsize(size)));
  int packedsize = size;
  if (o.pack == 0 || size == 0)
    std::copy(data, data + size, packed.begin());
  else
    vk_crunch_packchecked(data, packed.data(), static_cast<int>(packed.size()), 0, &packedsize, o.pack);
  packed.resize(static_cast<size_t>(packedsize));
  if (o.old) {
    char name[16] = {0};
    strncpy(name, o.name.c_str(), 15);
    vk_filechunck_openwrite(file, "PAKF");
    vk_filechunck_write(file, name, 16);
    for (int v : {o.pack, packedsize, size}) vk_filechunck_writeint(file, v);
    vk_filechunck_write(file, packed.data(), packedsize);
    vk_filechunck_close(file);
    return;
  }
  encipher(packed, o.password, o.crypttype);
  vk_filechunck_openwrite(file, "PAKF");
  writeintchunk(file, "VERS", {o.version});
  writeintchunk(file, "PACK", {o.pack});
  writeintchunk(file, "CRYP", {o.crypttype});
  vk_filechunck_openwrite(file, "NAME");
  if (o.version > 8529) {
    vk_filechunck_writepackedstring(file, o.name.c_str());
  } else {
    // The older packed string: uint16 length with the terminator, uint16 packed length, method 3.
    int length = static_cast<int>(o.name.size()) + 1;
    std::vector<uint8_t> text(o.name.begin(), o.name.end()), room(static_cast<size_t>(vk_crunch_getsize(length)));
    text.push_back(0);
    int n = length;
    vk_crunch_packchecked(text.data(), room.data(), static_cast<int>(room.size()), 0, &n, 3);
    vk_filechunck_writeint16(file, length);
    vk_filechunck_writeint16(file, n);
    vk_filechunck_write(file, room.data(), n);
  }
  vk_filechunck_close(file);
  writeintchunk(file, "DSIZ", {packedsize, size});
  vk_filechunck_openwrite(file, "DATA");
  vk_filechunck_write(file, packed.data(), packedsize);
  vk_filechunck_close(file);
  vk_filechunck_close(file);
}

inline bool buildpack(const std::string &in, const std::string &out, const packoptions &o) {
  std::vector<uint8_t> data = readbytes(in);
  std::error_code error;
  std::filesystem::remove(out, error);
  int file = -1;
  vk_file_open(out.c_str(), &file, 0);
  if (file < 0) return false;
  writepack(file, data.data(), static_cast<int>(data.size()), o);
  vk_file_close(file);
  return vk_file_error == 0;
}

}  // namespace archivetool
