// Line readers of source texts: open files or texts in memory, 8-bit or 16-bit units, raw or with
// comments and quotes handled.
#include <cstring>

#include "file/vk_file.h"
#include "file/vk_textdocument.h"
#include "script/vk_pim.h"

namespace {

enum { linemax = vk_stringmax };

// Where the units come from: an open file (whose read errors end the line) or a text in memory.
template <typename U>
struct filesource {
  int filenum;
  bool start(int seekline) {
    vk_file_seek(filenum, seekline, 0);
    return vk_file_error == 0;
  }
  bool next(U *u) {
    *u = 0;
    vk_file_read(filenum, u, sizeof(U));
    return vk_file_error == 0;
  }
};
// The read position is a byte offset for 16-bit text too, as for files: units are read from it
// whatever its alignment.
template <typename U>
struct memorysource {
  const U *buffer;
  int at = 0;
  bool start(int seekline) {
    at = seekline;
    return true;
  }
  bool next(U *u) {
    memcpy(u, reinterpret_cast<const char *>(buffer) + at, sizeof(U));
    at += static_cast<int>(sizeof(U));
    return true;
  }
};

// The clean-up of a line, one unit at a time: raw, comments of a source file (with or without
// "#"), or the ";" comments of a text in memory.
enum cleanup { raw, filecomments, filecommentsnohash, memorycomments };

template <typename U, cleanup kind>
struct cleaner {
  U *out;
  int n = 0;
  U quote = 0;
  enum { none, toend, block } skip = none;
  U previous = 0;
  bool slashappended = false;  // the last unit appended is a "/" that may open a comment

  void append(U u) {
    out[n++] = u == '\t' ? U(' ') : u;
    out[n] = 0;
  }
  void unit(U u) {
    bool slash = slashappended;
    slashappended = false;
    if (kind == raw) {
      if (u != '\r' && u != 0) append(u);
      return;
    }
    if (quote == 0 && (u == '"' || u == '\'')) {
      // A quote inside a comment is part of the comment: it opens nothing (an apostrophe in a
      // block comment would otherwise keep the comment from ever ending).
      if (skip == none) {
        quote = u;
        append(u);
      }
    } else if (quote != 0 && u != quote) {
      if (u == '\r') skip = toend;
      else if (skip == none && u != 0) append(u);
    } else {
      if (u == quote) quote = 0;
      outside(u, slash);
    }
    previous = u;
  }
  // A unit outside quotes (a closing quote included).
  void outside(U u, bool slash) {
    if (skip != none) {
      if (skip == block && previous == '*' && u == '/') skip = none;
      return;
    }
    bool hash = kind == filecomments && u == '#';
    if (u == ';' || hash || u == '\r') {
      skip = toend;
    } else if (kind != memorycomments && slash && (u == '/' || u == '*')) {
      out[--n] = 0;
      skip = u == '*' ? block : toend;
    } else if (u != 0) {
      append(u);
      slashappended = u == '/';
    }
  }
};

template <typename U, cleanup kind, typename Source>
int readline(Source source, int size, U *string, int *seekline) {
  if (string) string[0] = 0;
  if (string == nullptr || seekline == nullptr || *seekline < 0 || *seekline >= size) return -1;
  int at = *seekline;
  const int unitsize = static_cast<int>(sizeof(U));
  // Less than a unit left (the odd byte at the end of a 16-bit text): it is consumed, and there is
  // no line in it.
  if (at + unitsize > size) {
    *seekline = size;
    return -1;
  }
  cleaner<U, kind> line{string};
  if (!source.start(at)) {
    *seekline = at + unitsize;
    return -1;
  }
  for (int count = 0; count < linemax && at + unitsize <= size; count++) {
    U u;
    bool ok = source.next(&u);
    at += unitsize;
    if (!ok) {
      *seekline = at;
      string[0] = 0;
      return -1;
    }
    if (u == '\n') break;
    line.unit(u);
  }
  *seekline = at;
  return 0;
}

}  // namespace

int vk_pim_readrawline(int filenum, int filesize, char *string, int *seekline) {
  return readline<char, raw>(filesource<char>{filenum}, filesize, string, seekline);
}
int vk_pim_unicodereadrawline(int filenum, int filesize, uint16_t *string, int *seekline) {
  return readline<uint16_t, raw>(filesource<uint16_t>{filenum}, filesize, string, seekline);
}
int vk_pim_readvirtualrawline(const char *buffer, int size, char *string, int *seekline) {
  if (buffer == nullptr) size = 0;
  return readline<char, raw>(memorysource<char>{buffer}, size, string, seekline);
}
int vk_pim_unicodereadvirtualrawline(const uint16_t *buffer, int size, uint16_t *string, int *seekline) {
  if (buffer == nullptr) size = 0;
  return readline<uint16_t, raw>(memorysource<uint16_t>{buffer}, size, string, seekline);
}
int vk_pim_readline(int filenum, int filesize, char *string, int *seekline) {
  return readline<char, filecomments>(filesource<char>{filenum}, filesize, string, seekline);
}
int vk_pim_unicodereadline(int filenum, int filesize, uint16_t *string, int *seekline) {
  return readline<uint16_t, filecommentsnohash>(filesource<uint16_t>{filenum}, filesize, string, seekline);
}
int vk_pim_readvirtualline(const char *buffer, int size, char *string, int *seekline) {
  if (buffer == nullptr) size = 0;
  return readline<char, memorycomments>(memorysource<char>{buffer}, size, string, seekline);
}
int vk_pim_unicodereadvirtualline(const uint16_t *buffer, int size, uint16_t *string, int *seekline) {
  if (buffer == nullptr) size = 0;
  return readline<uint16_t, memorycomments>(memorysource<uint16_t>{buffer}, size, string, seekline);
}

// A line of a text document, cleaned of its comments like a line of a source file.
int vk_pim_readwbtexteditorline(void *editor, char *string, int *currentline) {
  if (string) string[0] = 0;
  if (string == nullptr || currentline == nullptr) return -1;
  vk_twbtexteditor *doc = static_cast<vk_twbtexteditor *>(editor);
  int line = *currentline;
  if (line < 0 || line >= vk_textdocument_getnbline(doc)) return -1;
  *currentline = line + 1;
  const char *text = vk_textdocument_getline(doc, line);
  if (text == nullptr) return -1;
  int size = static_cast<int>(strnlen(text, linemax));
  int seek = 0;
  readline<char, filecomments>(memorysource<char>{text}, size, string, &seek);
  return 0;
}
