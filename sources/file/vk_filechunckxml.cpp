// Chunk files: the streaming XML reader and writer.
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "driver/vk_driver.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "file/vk_filememory.h"

namespace {

// Turns a byte stream into XML elements handed out one at a time, and writes elements back as
// indented text. Both directions run on the handle: its state holds the kind of the last element,
// which decides what the next character or call means, and its tags stack holds the names of the
// open elements. The reader goes through nextbyte, builds one element in the handle's text field
// and finishes it in complete, which alone updates tag, attribute and stack. The searches are
// loops over that reader and move forward only; pushing and popping a state is the way back. The
// writer leaves a start tag open until the next call shows what follows it.
enum {
  knone = vk_filechunck_xmltypenone,
  ktag = vk_filechunck_xmltypetag,
  kendtag = vk_filechunck_xmltypeendtag,
  kattribute = vk_filechunck_xmltypeattribute,
  kvalue = vk_filechunck_xmltypeattributevalue,
  ktext = vk_filechunck_xmltypetext,
  krawtext = vk_filechunck_xmltyperawtext,
  kcomment = vk_filechunck_xmltypecomment,
  kcdata = vk_filechunck_xmltypecdata,
  kend = vk_filechunck_xmltypeend,
  // A blank ends a text, comment or CDATA that has grown past this many characters.
  klongline = 480,
};

// quotenone stands both for a value without quotes and for a quoted one whose closing quote has
// been read.
enum { quotenone = 0, quotedouble = 1, quotesingle = 2 };

// ---- Stacks of element names: xarrays of references to the stack's own copies ----

vk_txarray *newnames() { return vk_xarray_newarray(sizeof(vk_ref<char>), VK_HERE); }

// A missing stack counts as empty, so callers need no null test of their own.
int nbname(vk_txarray *names) { return names ? vk_xarray_getnbcell(names) : 0; }

vk_ref<char> *namecell(vk_txarray *names, int i) { return static_cast<vk_ref<char> *>(vk_xarray_getcell(names, i, 0)); }

// The result is the stack's own copy and dies with popname: copy it before popping.
const char *topname(vk_txarray *names) {
  int n = nbname(names);
  return n ? namecell(names, n - 1)->get() : nullptr;
}

// The name is copied because callers pass the handle's text field, which the next element
// overwrites.
void pushname(vk_txarray *names, const char *name) {
  int n = vk_str_getsize(name);
  char *copy = static_cast<char *>(vk_mem_alloc(n + 1, VK_HERE));
  memcpy(copy, name, n);
  copy[n] = 0;
  *static_cast<vk_ref<char> *>(vk_xarray_insertcellend(names, VK_HERE)) = copy;
}

// The cell holds the stack's reference to the copy, so the copy is released before the cell goes.
// On an empty stack nothing happens, which lets a surplus end tag pass through.
void popname(vk_txarray *names) {
  int n = nbname(names);
  if (n == 0) return;
  vk_mem_dealloc(namecell(names, n - 1)->get(), VK_HERE);
  vk_xarray_deletecellend(names, VK_HERE);
}

void freenames(vk_txarray *names) {
  if (names == nullptr) return;
  for (int i = 0; i < nbname(names); i++) vk_mem_dealloc(namecell(names, i)->get(), VK_HERE);
  vk_xarray_free(names, VK_HERE);
}

// Copies the names too, not just the references: the reader goes on popping and releasing its own
// names while the saved stack must stay intact.
vk_txarray *copynames(vk_txarray *names) {
  vk_txarray *copy = newnames();
  for (int i = 0; i < nbname(names); i++) pushname(copy, namecell(names, i)->get());
  return copy;
}

// A saved place of the reader.
struct savedstate {
  int32_t position;
  int32_t state;
  char tag[vk_stringsize];
  char attribute[vk_stringsize];
  char text[vk_stringsize];
  // Owned by the saved state until a pop hands it to the handle.
  vk_ref<vk_txarray> tags;
};
static_assert(sizeof(savedstate) == 2 * 4 + 3 * 512 + 4, "a saved reader state is 1,548 bytes");

void freesaves(vk_txml *x) {
  if (x->saves == nullptr) return;
  for (int i = 0; i < vk_xarray_getnbcell(x->saves); i++)
    freenames(static_cast<savedstate *>(vk_xarray_getcell(x->saves, i, 0))->tags);
  vk_xarray_free(x->saves, VK_HERE);
  x->saves = nullptr;
}

// Null fails both this test and the next one, so the public functions that start with either
// accept a null handle.
bool reading(const vk_txml *x) { return x && x->mode == 1; }
bool writing(const vk_txml *x) { return x && x->mode == 0; }

// ---- Reader ----

// The element being read: its text (the handle's field) and length.
struct element {
  // Points into the handle, so whatever is added here is already in place when complete returns
  // the handle's text.
  char *text;
  int length;
  void add(int c) {
    // Characters past the limit are dropped while the element is still read to its end, so the
    // reader stays in step with the file. The text is terminated after every character.
    if (length >= vk_stringmax) return;
    text[length++] = static_cast<char>(c);
    text[length] = 0;
  }
  bool endswith(const char *s) const {
    int n = static_cast<int>(strlen(s));
    return length >= n && memcmp(text + length - n, s, n) == 0;
  }
  void clear() {
    length = 0;
    text[0] = 0;
  }
};

// The next byte, or -1 at the end of the data.
int nextbyte(vk_txml *x) {
  if (x->position >= x->size) return -1;
  int v = 0;
  if (vk_file_readuint8(x->file, &v) != 1) return -1;
  x->position++;
  return v;
}

// The handle's count and the file's position must move together: nextbyte tests the end of the
// data on the count but reads from the file.
void moveto(vk_txml *x, int position) {
  x->position = position;
  vk_file_seek(x->file, position, 0);
}

// Replaces the five predefined entities by their characters, in place.
void decode(element *e) {
  static const struct {
    const char *entity;
    char c;
  } entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  // The write index never overtakes the read index, as an entity shrinks to one character. Output
  // is not scanned again: "&amp;lt;" gives "&lt;" and not "<".
  int w = 0;
  for (int r = 0; r < e->length;) {
    bool found = false;
    if (e->text[r] == '&') {
      for (const auto &n : entities) {
        int len = static_cast<int>(strlen(n.entity));
        if (r + len <= e->length && memcmp(e->text + r, n.entity, len) == 0) {
          e->text[w++] = n.c;
          r += len;
          found = true;
          break;
        }
      }
    }
    // An "&" that starts none of the five entities is kept as it is.
    if (!found) e->text[w++] = e->text[r++];
  }
  e->length = w;
  e->text[w] = 0;
}

int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

enum lookahead { endtagfollows, textgoeson, dataended };

// Inside a text, after a "<": reads on to tell the end tag of the current element (the reader is
// then put back at the "<") from a "<" that belongs to the text: what was read then joins the
// text, which still keeps at most 511 characters.
lookahead looknext(vk_txml *x, element *e) {
  // The "<" has already been consumed, so its own position is one back.
  int at = x->position - 1;
  char collected[vk_stringsize];
  int ncollected = 0;
  collected[ncollected++] = '<';
  int nname = 0;
  bool slash = false;
  int taglength = vk_str_getsize(x->tag);
  for (;;) {
    int c = nextbyte(x);
    // The data ended before the question was settled: the "<" and what followed it are not added
    // to the text.
    if (c < 0) return dataended;
    if (c == '\r') continue;
    if (ncollected < vk_stringmax) collected[ncollected++] = static_cast<char>(c);
    if (c == ' ' || c == '\t') continue;
    if (c == '/') {
      slash = true;
      continue;
    }
    // Needs the slash and the whole name. Inside p, "</p>" and "</ P >" both end the text.
    if (c == '>' && slash && nname == taglength) {
      moveto(x, at);
      return endtagfollows;
    }
    // The name read so far must stay a prefix of the current tag.
    if (c != '>' && nname < taglength && lower(c) == lower(static_cast<uint8_t>(x->tag[nname]))) {
      nname++;
      continue;
    }
    // In p, the "<i" of "hi <i>x</i></p>" fails at the "i" and joins the text; the caller then
    // goes on and asks again at the next "<". The text thus becomes "hi <i>x</i>".
    for (int i = 0; i < ncollected; i++) e->add(static_cast<uint8_t>(collected[i]));
    return textgoeson;
  }
}

// Completes the element of kind k and hands it out.
char *complete(vk_txml *x, element *e, int k, int *type) {
  switch (k) {
    case ktag:
      // The tag field always repeats the top of the stack; looknext relies on it to recognise the
      // end tag.
      vk_str_copy(x->tag, e->text);
      pushname(x->tags, e->text);
      break;
    case kendtag: {
      // The element that ends is the innermost open one, whatever name the file wrote.
      const char *top = topname(x->tags);
      // Copied before the pop, which releases the name. This also gives the "/>" form, which has
      // no name of its own, the name of the element it closes.
      vk_str_copy(e->text, top ? top : "");
      popname(x->tags);
      top = topname(x->tags);
      vk_str_copy(x->tag, top ? top : "");
      break;
    }
    case kattribute:
      vk_str_copy(x->attribute, e->text);
      break;
    case kvalue:
      decode(e);
      break;
    case ktext:
      decode(e);
      x->attribute[0] = 0;
      break;
    default:
      x->attribute[0] = 0;
      break;
  }
  // The next call starts from this kind to tell attribute, value and text apart.
  x->state = k;
  if (type) *type = k;
  return x->text;
}

bool blank(int c) { return c == ' ' || c == '\t'; }

// In an end tag, an attribute name or an unquoted value the character ends the element and is read
// again by the next call; a quoted value keeps it.
void endsname(element *e, int k, int quote, int c, bool *putback, bool *done) {
  if (k == kvalue && quote != quotenone) {
    e->add(c);
    return;
  }
  *putback = *done = true;
}

}  // namespace

// Runs one character at a time on two kinds: prev, the element before, and k, the one begun. For
// <a b="1">hi</a> successive calls give tag a, attribute b, value 1, text hi, end tag a, then the
// end. An element may stop at a character that matters to the next one; that character is put
// back.
char *vk_filechunck_xmlreadelement(vk_txml *x, int *type) {
  if (type) *type = knone;
  if (!reading(x)) return nullptr;
  element e{x->text, 0};
  e.clear();
  int prev = x->state;
  x->state = knone;
  int k = knone;  // the kind begun
  int quote = quotenone;
  for (;;) {
    int c = nextbyte(x);
    // An element cut off by the end of the data is still handed out as its kind; the call after it
    // reports the end.
    if (c < 0) return complete(x, &e, k == knone ? kend : k, type);
    if (c == '\r') continue;
    bool putback = false, done = false;
    if (blank(c) || c == '\n') {
      switch (k) {
        // Blanks and line breaks before an element are skipped, so the writer's indentation never
        // shows up in what is read.
        case knone:
        case kendtag:
          break;
        // Blanks between "<" and the name are passed over; the first one after the name ends it.
        case ktag:
          done = e.length > 0;
          break;
        case kattribute:
          done = true;
          break;
        case kvalue:
          // A line break ends a value even inside quotes, a blank only outside them. Inside, a run
          // of blanks and tabs becomes one blank.
          if (c == '\n' || quote == quotenone)
            done = true;
          else if (!e.endswith(" "))
            e.add(' ');
          break;
        default:  // text, comment, CDATA: one line at a time, blanks collapsed
          if (c == '\n' || e.length > klongline)
            done = true;
          else if (!e.endswith(" "))
            e.add(' ');
          break;
      }
    } else if (c == '<') {
      switch (k) {
        case knone:
          k = ktag;
          break;
        case ktag:
          break;
        case kendtag:
        case kattribute:
        case kvalue:
          endsname(&e, k, quote, c, &putback, &done);
          break;
        case ktext: {
          lookahead l = looknext(x, &e);
          // Both a coming end tag and the end of the data finish the text.
          done = l != textgoeson;
          break;
        }
        default:
          e.add(c);
          break;
      }
    } else if (c == '/') {
      switch (k) {
        case knone:
          // Only within a tag does "/" close the element. After the ">" prev is knone, and the "/"
          // starts a text instead.
          if (prev == ktag || prev == kattribute || prev == kvalue) {
            k = kendtag;  // "/>" closes an empty element
            done = true;
          } else {
            k = ktext;
            e.add(c);
          }
          break;
        case ktag:
          // "</" turns the tag just begun into an end tag. In "<a/>" the name comes first, so tag
          // a is handed out and the next call meets the "/" again, with prev at ktag.
          if (e.length == 0)
            k = kendtag;
          else
            putback = done = true;
          break;
        case kendtag:
        case kattribute:
        case kvalue:
          endsname(&e, k, quote, c, &putback, &done);
          break;
        default:
          e.add(c);
          break;
      }
    } else if (c == '>') {
      switch (k) {
        case knone:
          if (prev >= ktag && prev <= kvalue) {
            // Without this reset, the "h" of "<a>hi" would be taken for the start of an attribute,
            // since prev is still ktag.
            prev = knone;  // the markup is closed
          } else if (prev == ktext || prev == kcomment || prev == kcdata) {
            k = prev;
            e.add(c);
          } else if (prev == kend) {
            return complete(x, &e, knone, type);
          }
          break;
        case ktag:
        case kendtag:
        case kattribute:
          // The ">" is left for the next call, which needs it to see that the markup is closed.
          putback = done = true;
          break;
        case kvalue:
          if (quote != quotenone)
            e.add(c);
          else
            putback = true;
          done = true;
          break;
        case kcomment:
          // A ">" elsewhere in the comment is part of it.
          if (e.endswith("--"))
            done = true;
          else
            e.add(c);
          break;
        case kcdata:
          if (e.endswith("]]"))
            done = true;
          else
            e.add(c);
          break;
        default:
          e.add(c);
          break;
      }
    } else if (c == '"' || c == '\'') {
      // Quotes open and close values; a double quote also starts attributes and values.
      int mine = c == '"' ? quotedouble : quotesingle;
      switch (k) {
        case knone:
          if (c == '"' && (prev == ktag || prev == kvalue)) {
            k = kattribute;
          } else if (c == '"' && prev == kattribute) {
            k = kvalue;
            quote = quotedouble;
          } else {
            k = ktext;
            e.add(c);
          }
          break;
        case ktag:
        case kendtag:
        case kattribute:
          break;
        // The closing quote does not finish the value; the character after it does. In b="1"> the
        // quote brings back quotenone and the ">" then ends the value.
        case kvalue:
          // Inside the other kind of quotes it is just dropped.
          if (quote == quotenone || quote == mine) quote = quote == mine ? quotenone : mine;
          break;
        default:
          e.add(c);
          break;
      }
    } else if (c == '=') {
      switch (k) {
        case knone:
          k = ktext;
          e.add(c);
          break;
        case ktag:
        case kendtag:
        case kattribute:
        case kvalue:
          // The "=" is consumed, so the next call begins right at the value.
          done = true;
          break;
        default:
          e.add(c);
          break;
      }
    } else {
      // After a tag or a value comes an attribute name, after an attribute its unquoted value, and
      // anything else is text.
      if (k == knone) k = prev == ktag || prev == kvalue ? kattribute : prev == kattribute ? kvalue : ktext;
      e.add(c);
      // Comments and CDATA begin like tags and are recognised once the tag's text is exactly their
      // opening mark, which is then cleared so that it stays out of the content.
      if (k == ktag && strcmp(e.text, "!--") == 0) {
        k = kcomment;
        e.clear();
      } else if (k == ktag && strcmp(e.text, "![CDATA[") == 0) {
        k = kcdata;
        e.clear();
      }
    }
    if (putback) moveto(x, x->position - 1);
    if (done) return complete(x, &e, k, type);
  }
}

// ---- Writer ----

namespace {

// Output gathered per element and written in few pieces.
struct output {
  vk_txml *x;
  char buffer[1024];
  int n = 0;
  explicit output(vk_txml *xml) : x(xml) {}
  // Whatever is gathered reaches the file when the writing call returns.
  ~output() { flush(); }
  void flush() {
    if (n > 0) vk_file_write(x->file, buffer, n);
    n = 0;
  }
  void put(char c) {
    // Flushing comes before storing, so the index stays inside the buffer; a full buffer waits for
    // the next character.
    if (n == static_cast<int>(sizeof buffer)) flush();
    buffer[n++] = c;
  }
  void put(const char *s) {
    while (s && *s) put(*s++);
  }
  // The text with the characters of escapes written as their entities.
  void escaped(const char *s, const char *escapes) {
    for (; s && *s; s++) {
      // The loop stops at the terminator, which strchr would otherwise find in any string.
      if (!strchr(escapes, *s)) {
        put(*s);
        continue;
      }
      switch (*s) {
        case '&': put("&amp;"); break;
        case '<': put("&lt;"); break;
        case '>': put("&gt;"); break;
        case '"': put("&quot;"); break;
        default: put("&apos;"); break;
      }
    }
  }
  void indent(int levels) {
    // A negative level writes nothing, as for an end tag with no element open.
    for (int i = 0; i < levels; i++) put("  ");
  }
};

// After these kinds the start tag has no ">" yet, because more attributes may follow.
bool pending(const vk_txml *x) { return x->state == ktag || x->state == kattribute || x->state == kvalue; }

// Ends a start tag that still takes attributes.
void closepending(vk_txml *x, output *o) {
  if (pending(x)) o->put(">\n");
}

// Cuts the written file after what the writer wrote: an older, longer content leaves no tail.
void cuttail(int file) {
  const vk_tfilehandle *h = vk_file_gethandle(file);
  // Works on the open handle, so it has to run before the file is closed. A handle whose state is
  // not 0 is left alone, as is a constant memory entry.
  if (h == nullptr || h->state != 0) return;
  if (h->kind == vk_file_kinddisk && h->position < h->size) {
    vk_driver_filetruncate(h->stream, h->position);
  } else if (h->kind == vk_file_kindmemory) {
    const vk_tfilememoryentry *entry = vk_filememory_getentry(h->index);
    if (entry && entry->type != vk_filememory_typeconstant) vk_filememory_resize(h->index, h->position);
  }
}

}  // namespace

void vk_filechunck_xmlwriteelement(vk_txml *x, int type, const char *value) {
  if (!writing(x) || type < knone || type > kend) return;
  if (value == nullptr) value = "";
  output o(x);
  // Taken before a push or pop. A child of the root is written at depth 1, and its end tag finds
  // depth 2 and uses one less, so both stand in the same column.
  int depth = nbname(x->tags);
  switch (type) {
    case knone:
      break;
    case ktag:
      closepending(x, &o);
      o.indent(depth);
      o.put('<');
      o.put(value);
      pushname(x->tags, value);
      break;
    case kendtag: {
      // Nothing came between start and end, so the short form is used and the value is not
      // written.
      if (pending(x)) {
        o.put("/>\n");
      } else {
        // Raw text is followed directly by the end tag, as blanks here would become part of the
        // content.
        if (x->state != krawtext) o.indent(depth - 1);
        o.put("</");
        o.put(value);
        o.put(">\n");
      }
      const char *top = topname(x->tags);
      // The mismatch is reported, with the output so far flushed first; the innermost element is
      // popped all the same.
      if (top == nullptr || vk_str_cmpcase(top, value) != 0) {
        o.flush();
        vk_tstring message;
        vk_str_copy(message, "vk_filechunck_xmlwriteelement() error: vk_filechunck_xmltypeendtag ");
        vk_str_append(message, top ? top : "");
        vk_str_append(message, "!=");
        vk_str_append(message, value);
        vk_str_append(message, "!");
        vk_sys_interrupt(message, VK_HERE);
      }
      popname(x->tags);
      break;
    }
    case kattribute:
      o.put(' ');
      o.put(value);
      o.put('=');
      break;
    case kvalue:
      o.put('"');
      o.escaped(value, "&<>\"'");
      o.put('"');
      break;
    case ktext:
      closepending(x, &o);
      o.indent(depth);
      o.escaped(value, "&<>");
      o.put('\n');
      break;
    case krawtext:
      // No line break after the ">", and the value goes out unescaped: the caller answers for any
      // markup in it.
      if (pending(x)) o.put('>');
      o.put(value);
      break;
    case kcomment:
      closepending(x, &o);
      o.put("<!-- ");
      o.put(value);
      o.put(" -->\n");
      break;
    case kcdata:
      closepending(x, &o);
      o.indent(depth);
      o.put("<![CDATA[");
      o.put(value);
      o.put("]]>\n");
      break;
    case kend:
      closepending(x, &o);
      if (depth > 0) {
        o.flush();
        vk_tstring message;
        vk_str_copy(message, "vk_filechunck_xmlwriteelement() error: ");
        vk_str_appenddec(message, depth);
        vk_str_append(message, " tag still exist!");
        vk_sys_interrupt(message, VK_HERE);
      }
      break;
  }
  // The next call decides from this whether a start tag is still to be closed.
  x->state = type;
}

// ---- Handles ----

vk_txml *vk_filechunck_xmlopen(const char *filename, int mode, const char *file, int line) {
  if (filename == nullptr || (mode != 0 && mode != 1)) return nullptr;
  int size = vk_file_getsize(filename);
  int handle = -1;
  vk_file_open(filename, &handle, mode);
  if (handle < 0) return nullptr;
  // The memory must come zeroed: position, state, tag, attribute and saves are not set here, and
  // their first use counts on 0.
  vk_txml *x = static_cast<vk_txml *>(vk_mem_clearalloc(sizeof(vk_txml), file, line));
  x->file = handle;
  x->mode = mode;
  x->size = size;
  x->tags = newnames();
  return x;
}

void vk_filechunck_xmlclose(vk_txml *x) {
  if (x == nullptr) return;
  if (x->mode == 0) cuttail(x->file);
  vk_file_close(x->file);
  freenames(x->tags);
  x->tags = nullptr;
  // The last pop releases this array, so if it is still there, at least one state was never
  // popped.
  if (x->saves) {
    vk_tstring message;
    vk_str_copy(message, "vk_filechunck_xmlclose() error: ");
    vk_str_appenddec(message, vk_xarray_getnbcell(x->saves));
    vk_str_append(message, " save state still exist!");
    vk_sys_interrupt(message, VK_HERE);
    freesaves(x);
  }
  vk_mem_dealloc(x, VK_HERE);
}

// Saving between two calls is enough: the reader keeps the kind begun and the quote in local
// variables and finishes its element before it returns.
void vk_filechunck_xmlpushstate(vk_txml *x) {
  if (!reading(x)) return;
  if (x->saves == nullptr) x->saves = vk_xarray_newarray(sizeof(savedstate), VK_HERE);
  savedstate *s = static_cast<savedstate *>(vk_xarray_insertcellend(x->saves, VK_HERE));
  s->position = x->position;
  s->state = x->state;
  memcpy(s->tag, x->tag, sizeof s->tag);
  memcpy(s->attribute, x->attribute, sizeof s->attribute);
  memcpy(s->text, x->text, sizeof s->text);
  s->tags = copynames(x->tags);
}

void vk_filechunck_xmlpopstate(vk_txml *x) {
  if (!reading(x)) return;
  int n = x->saves ? vk_xarray_getnbcell(x->saves) : 0;
  if (n == 0) {
    vk_sys_interrupt("vk_filechunck_xmlpopstate() error: empty saves.", VK_HERE);
    return;
  }
  savedstate *s = static_cast<savedstate *>(vk_xarray_getcell(x->saves, n - 1, 0));
  moveto(x, s->position);
  x->state = s->state;
  memcpy(x->tag, s->tag, sizeof x->tag);
  memcpy(x->attribute, s->attribute, sizeof x->attribute);
  memcpy(x->text, s->text, sizeof x->text);
  // The reader's present names are released, then the saved stack changes owner. This must precede
  // the deletion of the cell, since s points into it.
  freenames(x->tags);
  x->tags = s->tags;
  vk_xarray_deletecellend(x->saves, VK_HERE);
  // That was the last state: the array goes too, and the next push makes a new one.
  if (n == 1) freesaves(x);
}

// ---- Searches ----

int vk_filechunck_xmlfindtag(vk_txml *x, const char *tag) {
  if (!reading(x) || tag == nullptr) return 0;
  int depth = nbname(x->tags);
  bool skipping = false;
  vk_tstring skipped;
  for (;;) {
    int type;
    char *text = vk_filechunck_xmlreadelement(x, &type);
    if (type == kend) return 0;
    if (!skipping) {
      if (type == ktag) {
        if (vk_str_cmpcase(text, tag) == 0) return 1;
        skipping = true;
        // A copy, because text is the handle's buffer and the next read overwrites it.
        vk_str_copy(skipped, text);
      } else if (type == kendtag) {
        return 0;
      }
    } else if (type == kendtag && nbname(x->tags) == depth && vk_str_cmpcase(text, skipped) == 0) {
      skipping = false;
    }
    if (nbname(x->tags) < depth) return 0;
  }
}

int vk_filechunck_xmlfindendtag(vk_txml *x) {
  if (!reading(x)) return 0;
  vk_tstring tag;
  vk_str_copy(tag, x->tag);
  int depth = nbname(x->tags);
  for (;;) {
    int type;
    char *text = vk_filechunck_xmlreadelement(x, &type);
    if (type == kend) return 0;
    // The count must fall below the start: from depth 2, a nested element of the same name ends at
    // 2 and is passed over, while the element's own end gives 1.
    if (type == kendtag && nbname(x->tags) < depth && vk_str_cmpcase(text, tag) == 0) return 1;
  }
}

// Attributes passed on the way are gone: with x before y in the file, asking for y and then x
// finds only y, unless the state was saved first. The result is the handle's buffer, good until
// the next read.
char *vk_filechunck_xmlfindattribute(vk_txml *x, const char *attribute) {
  if (!reading(x) || attribute == nullptr) return nullptr;
  for (;;) {
    int type;
    char *text = vk_filechunck_xmlreadelement(x, &type);
    if (type == kvalue && vk_str_cmpcase(x->attribute, attribute) == 0) return text;
    // The element that stops the search has been consumed; a tag met here is already the current
    // one.
    if (type != kattribute && type != kvalue && type != knone) return nullptr;
  }
}

// Attributes, values, comments and CDATA on the way are skipped. On null, the tag or end tag that
// came first has been read and the open elements updated.
char *vk_filechunck_xmlfindtext(vk_txml *x) {
  if (!reading(x)) return nullptr;
  for (;;) {
    int type;
    char *text = vk_filechunck_xmlreadelement(x, &type);
    if (type == ktext) return text;
    if (type == ktag || type == kendtag || type == kend) return nullptr;
  }
}

int vk_filechunck_xmlgetfilenum(vk_txml *x) { return x ? x->file : -1; }

char *vk_filechunck_xmlgetcurrenttag(vk_txml *x) { return reading(x) ? x->tag : nullptr; }

char *vk_filechunck_xmlgetcurrentattribute(vk_txml *x) { return reading(x) ? x->attribute : nullptr; }
