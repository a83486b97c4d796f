// Writers of archives (FVRT) and packs (PAKF) for tests and the mkarchive and mkpack tools. The
// run-time only reads these formats; these writers lay them out with the engine's own chunk,
// compressor, cipher and string-array code, its seed and its keys, so what they write is what
// the engine reads. Everything here runs between vk_driver_start and vk_driver_stop.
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
#include "core/vk_stringarray.h"
#include "core/vk_sys.h"
#include "file/vk_crunch.h"
#include "file/vk_crypt.h"
#include "file/vk_cryptkeys.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "file/vk_filememory.h"
#include "file/vk_filevirtual.h"

namespace archivetool {

struct member {
  std::string name;
  std::vector<uint8_t> bytes;
  // Tests of damaged archives: a directory entry that lies about the member (-1: the truth).
  int64_t storedoffset = -1;
  int64_t storedsize = -1;
};

struct archiveoptions {
  std::string password;
  int crypttype = 0;
  int version = vk_engineversion;
  bool sign = true;  // a SIGN chunk (filled by sign() for archives at offset 0 of their file)
  bool zerosign = false;  // the SIGN chunk stays all zero (an unsigned archive)
};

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

// The bytes a writer produced in a memory file of that name, which is then removed.
template <typename F>
std::vector<uint8_t> inmemory(F write) {
  vk_tstring name;
  vk_sys_getfiletmp(name);
  vk_filememory_directcreate(name);
  int file = -1;
  vk_file_open(name, &file, 0);
  write(file);
  vk_file_close(file);
  void *buffer = nullptr;
  int size = 0;
  vk_filememory_getbuffer(name, &buffer, &size);
  std::vector<uint8_t> out(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + size);
  vk_filememory_uninstall(name);
  return out;
}

// Writes an archive at the file's current position. Inside FVRT: VERS, SIGN (zeros), FILE with
// the members' bytes back to back, then the directory, so the checksum from FILE's data to the
// end of the file covers every member and the directory. Returns the archive's start.
inline int writearchive(int file, const std::vector<member> &members, const archiveoptions &o) {
  const int base = vk_file_getpos(file);
  vk_filechunck_openwrite(file, "FVRT");
  writeintchunk(file, "VERS", {o.version});
  if (o.sign) writeintchunk(file, "SIGN", {0, 0, 0, 0, 0, 0, 0, 0});
  vk_tstringarray *directory = vk_stringarray_new();
  vk_stringarray_usehashlist(directory, 1);
  vk_filechunck_openwrite(file, "FILE");
  for (const member &m : members) {
    int index = vk_stringarray_insertstring(directory, m.name.c_str());
    int64_t offset = m.storedoffset != -1 ? m.storedoffset : vk_file_getpos(file) - base;
    int64_t size = m.storedsize != -1 ? m.storedsize : static_cast<int64_t>(m.bytes.size());
    vk_stringarray_setuserid(directory, index, static_cast<int>(offset));
    vk_stringarray_setuservalue(directory, index, static_cast<int>(size));
    if (!m.bytes.empty()) vk_filechunck_write(file, m.bytes.data(), static_cast<int>(m.bytes.size()));
  }
  vk_filechunck_close(file);
  if (o.crypttype != 0 || o.version > vk_filevirtual_lastplainversion) {
    std::vector<uint8_t> inner = inmemory([&](int f) { vk_stringarray_savechunck(directory, f); });
    encipher(inner, o.password, o.crypttype);
    vk_filechunck_openwrite(file, "SARR");
    vk_filechunck_write(file, inner.data(), static_cast<int>(inner.size()));
    vk_filechunck_close(file);
  } else {
    vk_stringarray_savechunck(directory, file);
  }
  vk_stringarray_free(directory);
  vk_filechunck_close(file);
  return base;
}

// Fills the SIGN chunk of an archive file with the signature of its members and directory: each
// word of their checksum signed with its row of the signature keys.
inline void sign(const std::string &filename) {
  int values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  vk_filevirtual_calculatecrc256(filename.c_str(), &values[0], &values[1], &values[2], &values[3], &values[4],
                                 &values[5], &values[6], &values[7]);
  for (int i = 0; i < 8; i++) values[i] = vk_crypt_signword(values[i], i);
  int size = vk_file_getsize(filename.c_str());
  int file = -1;
  vk_file_open(filename.c_str(), &file, 0);
  if (file < 0) return;
  if (vk_filechunck_openread(file, size, "FVRT", 0) >= 0) {
    int start = vk_filechunck_openread(file, 0x7FFFFFFF, "SIGN", 0);
    if (start >= 0) vk_filechunck_close(file);
    vk_filechunck_close(file);
    if (start >= 0) {
      vk_file_seek(file, start + 8, 0);
      vk_file_write(file, values, sizeof values);
    }
  }
  vk_file_close(file);
}

inline std::vector<uint8_t> readbytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files under folder, named by their path relative to it with "/" separators, sorted.
inline std::vector<member> readfolder(const std::string &folder) {
  std::vector<member> members;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    members.push_back({std::filesystem::relative(entry.path(), folder).generic_string(), readbytes(entry.path().string())});
  }
  std::sort(members.begin(), members.end(), [](const member &a, const member &b) { return a.name < b.name; });
  return members;
}

// Writes the archive of a folder to out; with appendto, out is a copy of that file with the
// archive appended and the archive's start in the last 4 bytes. False when out cannot be written.
inline bool buildarchive(const std::string &folder, const std::string &out, const archiveoptions &o,
                         const std::string &appendto = "") {
  std::vector<member> members = readfolder(folder);
  std::error_code error;
  std::filesystem::remove(out, error);
  if (!appendto.empty() && !std::filesystem::copy_file(appendto, out, error)) return false;
  int file = -1;
  vk_file_open(out.c_str(), &file, 0);
  if (file < 0) return false;
  vk_file_seek(file, 0, 2);
  int base = writearchive(file, members, o);
  if (!appendto.empty()) vk_file_writeint(file, base);
  vk_file_close(file);
  bool ok = vk_file_error == 0;
  if (ok && o.sign && !o.zerosign && appendto.empty()) sign(out);
  return ok;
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
