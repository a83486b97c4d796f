// The chunk reading the loaders of the 3D modules share: open a sub-chunk at its data, read its
// little-endian values, and print their console lines (colour 0x8000, the file name on a line of
// its own when given).
#pragma once

namespace vk_chunk3d {

enum { colour = 0x8000, header = 8 };

// Opens the chunk tagged tag at or after from (inside the innermost open chunk, or the file up to
// limit when none is open) and positions the file at its data; false, nothing opened, when absent.
bool open(int file, int limit, const char *tag, int from);
// Reads n 32-bit values of the sub-chunk tag (searched from the start of the open chunk); false,
// the values left 0, when it is absent or shorter.
bool readints(int file, const char *tag, int *values, int n = 1);
bool readfloats(int file, const char *tag, float *values, int n = 1);
// A console line, then the file name on its own line when given.
void say(const char *text, const char *filename = nullptr);

// The first chunk of a file read by reader(file, size, 0): null when the file is absent or empty.
void *loadfile(const char *filename, void *(*reader)(int, int, int));
template <typename T, T *(*reader)(int, int, int)>
T *load(const char *filename) {
  return static_cast<T *>(
      loadfile(filename, [](int file, int size, int offset) -> void * { return reader(file, size, offset); }));
}

}  // namespace vk_chunk3d
