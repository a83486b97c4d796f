// The field splitter: field 0 is a line's first word, fields 1, 2, ... its comma-separated
// operands; quotes keep a part whole, comments end the line. One splitter serves 8-bit and 16-bit
// text; the 16-bit one knows no "#" comments.
#include <cstring>

#include "core/vk_pimfield.h"

namespace {

enum { kcomma = 0x2c, kblank = 0x20, kquoted = 0x80 };
enum ending { endtext, endcomma, endblank, endparen };

template <typename U>
bool isblank(U c) {
  return c == ' ' || c == '\t';
}

// The end of the line for the splitter: the text's end or a comment start outside quotes.
template <typename U, bool hash>
bool atend(const U *p) {
  return *p == 0 || *p == ';' || (hash && *p == '#') || (*p == '/' && (p[1] == '/' || p[1] == '*'));
}

template <typename U, bool hash>
int split(U *dst, const U *src, int numfield) {
  if (dst == nullptr) return -1;
  dst[0] = 0;
  if (src == nullptr || numfield < 0) return -1;
  const U *p = src;
  int code = 0;
  bool paren = false;  // field 0 ended at "(": the last operand closes it with ")"
  while (isblank(*p)) {
    p++;
    code = kblank;
  }
  if (*p == ',') return -1;
  for (int f = 0;; f++) {
    if (atend<U, hash>(p)) {
      dst[0] = 0;
      return -1;
    }
    // Every field is gathered into dst; earlier ones are overwritten by the next.
    int n = 0;
    bool quoted = false, lastparen = false;
    U quote = 0;
    ending end = endtext;
    for (;;) {
      U c = *p;
      if (quote) {
        if (c == 0) {
          dst[n] = 0;
          return -1;
        }
        p++;
        if (c == quote && *p == quote) {
          p++;
        } else if (c == quote) {
          quote = 0;
          lastparen = false;
          continue;
        }
        if (n < vk_stringmax) dst[n++] = c;
        lastparen = false;
        continue;
      }
      if (atend<U, hash>(p)) break;
      if (c == '"' || c == '\'') {
        quote = c;
        quoted = true;
        p++;
        continue;
      }
      if (c == ',') {
        end = endcomma;
        p++;
        break;
      }
      if (f == 0 && isblank(c)) {
        end = endblank;
        break;
      }
      if (f == 0 && c == '(') {
        end = endparen;
        p++;
        break;
      }
      p++;
      if (isblank(c)) continue;
      if (n < vk_stringmax) dst[n++] = c;
      lastparen = c == ')';
    }
    dst[n] = 0;
    if (f == 0 && end == endblank && n == 0) return -1;
    if (paren && f > 0 && end == endtext) {
      if (!lastparen) {
        dst[0] = 0;
        return -1;
      }
      dst[--n] = 0;
      if (n == 0 && !quoted) return -1;
    }
    if (f == numfield) return code | (quoted ? kquoted : 0);
    if (end == endtext) {
      dst[0] = 0;
      return -1;
    }
    // The separator before the next field.
    code = end == endcomma ? kcomma : kblank;
    if (end == endparen) paren = true;
    while (isblank(*p)) p++;
    if (f == 0 && end == endblank) {
      if (*p == '(' || *p == ',') {
        code = *p == ',' ? kcomma : kblank;
        p++;
        while (isblank(*p)) p++;
      }
    }
  }
}

}  // namespace

int vk_pim_getfield(char *dst, const char *src, int numfield) { return split<char, true>(dst, src, numfield); }
int vk_pim_unicodegetfield(uint16_t *dst, const uint16_t *src, int numfield) {
  return split<uint16_t, false>(dst, src, numfield);
}
