// Text form of pim programs for tests: the parser shared by the pimasm tool and the tests that
// build classes in memory. The text form is described in tests/tools/README.md.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "script/vk_pim.h"

namespace pimasm {

// Filled in two stages: splitaccess sets text, access and offset while the lines are read, and
// resolve sets kind and the values once every label and table of the class is known.
struct operand {
  std::string text;  // symbol text
  int kind = -1;
  int ivalue = 0;
  float fvalue = 0.0f;
  // Set for numbers only; a label leaves it at 0 although ivalue and fvalue hold its position.
  uint32_t pvalue = 0;
  // Index into the suffix list of splitaccess; 0 means no suffix.
  int access = 0;
  int offset = 0;
};

struct instruction {
  int line = 0;
  int code = 0;
  std::vector<operand> operands;
};

// Order in a list matters for tables, because an operand refers to its table by position in that
// list.
struct named {
  std::string name;
  int value = 0;  // instruction index or byte offset
};

struct variable {
  std::string name;
  int type = 0;
  // Raw 32 bits: for type 1 this is the bit pattern of the float, not a converted integer.
  uint32_t value = 0;
};

struct pimclass {
  std::string name;
  int version = vk_engineversion;
  int nbstack = 64;
  int nbstackdata = 64;
  std::vector<std::string> imports;
  std::vector<named> labels;
  std::vector<instruction> code;
  // Offsets in tables count into data, those in tablesb into datab.
  std::vector<named> tables, tablesb;
  std::vector<uint8_t> data, datab;
  std::vector<variable> variables;
  std::vector<std::string> symbols;  // distinct operand texts, in first-use order
  // Parallel to symbols: writestrings reads both with the same index, so they must grow together.
  std::vector<std::pair<int, int>> symboluse;  // instruction and operand of the first use
  std::string sourcename;            // the source text kept in PSRC (`source FILE`), when any
  std::vector<std::string> source;   // its lines
};

// An empty error means success. When error is set, classes still holds whatever was read before
// the refused line, so test error first.
struct program {
  std::vector<pimclass> classes;
  std::string error;  // "line N: ..." when the text is refused
};

enum { unknownkeyword = -1000000 };

// A word that starts with a digit or '-' is taken as the code itself, so an instruction can be
// written by number; other words are looked up without regard to case.
inline int keywordcode(const std::string &word) {
  if (!word.empty() && (isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-'))
    return static_cast<int>(strtol(word.c_str(), nullptr, 0));
  for (int k = 0; k < vk_pim_nbkeyword; k++)
    if (strcasecmp(vk_tpimkeywordtable[k].name, word.c_str()) == 0) return vk_tpimkeywordtable[k].code;
  return unknownkeyword;
}

// Splits a line into words: blanks and commas separate, double quotes group ("string::" text).
inline std::vector<std::string> words(const std::string &line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    // A semicolon starts a comment only where a word would start: "a ;b" gives "a", but "a;b"
    // stays one word. Semicolons inside quotes are consumed by the loop below.
    if (c == ';') break;
    if (isspace(static_cast<unsigned char>(c)) || c == ',') {
      i++;
      continue;
    }
    std::string w;
    if (c == '"') {
      i++;
      while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\' && i + 1 < line.size()) {
          // After a backslash, n and t become newline and tab and other characters stand for
          // themselves, so an escaped quote does not end the string.
          char e = line[++i];
          w += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          w += line[i];
        }
        i++;
      }
      i++;
      // The prefix keeps quoted text apart from numbers and names: "12" in quotes becomes
      // string::12, which isnumber rejects.
      out.push_back("string::" + w);
      continue;
    }
    while (i < line.size() && !isspace(static_cast<unsigned char>(line[i])) && line[i] != ',') w += line[i++];
    out.push_back(w);
  }
  return out;
}

// Returns the position in the list, not the stored value, or -1. Case is ignored and the first of
// several equal names wins.
inline int findnamed(const std::vector<named> &list, const std::string &name) {
  for (size_t k = 0; k < list.size(); k++)
    if (strcasecmp(list[k].name.c_str(), name.c_str()) == 0) return static_cast<int>(k);
  return -1;
}

// Looks only at the start of the text; a lone "-" is not a number.
inline bool isnumber(const std::string &t) {
  return !t.empty() && (isdigit(static_cast<unsigned char>(t[0])) || (t[0] == '-' && t.size() > 1));
}

inline int typecode(const std::string &t) {
  if (t == "int") return 0;
  if (t == "float") return 1;
  if (t == "long" || t == "void") return 2;
  return atoi(t.c_str());
}

// Splits "base.suffix+offset" into the base text and the access.
inline void splitaccess(operand &o, std::string text) {
  // The position in this list is the access code that is written out, so the order must not
  // change. Slot 0 is reserved for "no suffix", hence the loop from 1.
  static const char *const suffixes[] = {"", "int", "float", "longvoid", "int8", "uint8", "int16", "uint16", "uint", "ulong", "float64"};
  // Strings must stay whole: a quoted text ending in ".int" would otherwise lose its end.
  if (text.compare(0, 8, "string::") == 0 || isnumber(text)) {
    o.text = text;
    return;
  }
  // The last dot counts, so "a.b.int16+4" gives text "a.b", access 6 and offset 4. A leading dot
  // is not a separator.
  size_t dot = text.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    std::string rest = text.substr(dot + 1);
    size_t sign = rest.find_first_of("+-");
    std::string suffix = rest.substr(0, sign);
    // With an unlisted suffix nothing is cut off: the text keeps its dot, suffix and offset as
    // part of the name.
    for (int k = 1; k <= 10; k++)
      if (suffix == suffixes[k]) {
        o.access = k;
        o.offset = sign == std::string::npos ? 0 : static_cast<int>(strtol(rest.c_str() + sign, nullptr, 0));
        text = text.substr(0, dot);
        break;
      }
  }
  o.text = text;
}

// What the compiler stores for an operand text.
inline void resolve(pimclass &c, operand &o) {
  // The order of the tests sets the precedence: number, string, this, label, table, tableb. A
  // label therefore hides a table of the same name.
  const std::string &t = o.text;
  if (isnumber(t)) {
    // Hexadecimal is excluded because e is one of its digits: 0x1e is the integer 30, while 1e3 is
    // the float 1000.
    if (t.find_first_of(".eE") != std::string::npos && t.compare(0, 2, "0x") != 0 && t.compare(0, 3, "-0x") != 0) {
      o.kind = vk_pim_kindfloat;
      o.fvalue = strtof(t.c_str(), nullptr);
      // The integer forms hold the truncated value: -2.7 gives ivalue -2 and pvalue 0xFFFFFFFE.
      o.ivalue = static_cast<int>(o.fvalue);
      o.pvalue = static_cast<uint32_t>(o.ivalue);
    } else {
      o.kind = vk_pim_kindint;
      // Read as 64 bits and then narrowed, so 0xFFFFFFFF becomes -1 instead of being clamped. Base
      // 0 also accepts hexadecimal and octal.
      o.ivalue = static_cast<int>(strtoll(t.c_str(), nullptr, 0));
      o.fvalue = static_cast<float>(o.ivalue);
      o.pvalue = static_cast<uint32_t>(o.ivalue);
    }
    return;
  }
  if (t.compare(0, 8, "string::") == 0) {
    o.kind = vk_pim_kindstring;
    return;
  }
  if (strcasecmp(t.c_str(), "this") == 0) {
    o.kind = vk_pim_kindthis;
    return;
  }
  int k = findnamed(c.labels, t);
  if (k >= 0) {
    o.kind = vk_pim_kindlabel;
    o.ivalue = c.labels[k].value;
    o.fvalue = static_cast<float>(o.ivalue);
    return;
  }
  if ((k = findnamed(c.tables, t)) >= 0) {
    o.kind = vk_pim_kindtable;
    // The table's position in the list; its byte offset is written separately by tablebytes.
    o.ivalue = k;
    return;
  }
  if ((k = findnamed(c.tablesb, t)) >= 0) {
    o.kind = vk_pim_kindtableb;
    o.ivalue = k;
    return;
  }
  o.kind = vk_pim_kindint;  // a name: the linker resolves it
}

// Appends the low byte first whatever the host's byte order: 258 gives 02 01 00 00.
inline void putint(std::vector<uint8_t> &d, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; k++) d.push_back(static_cast<uint8_t>(u >> (8 * k)));
}

// The lines of a text file ("\r" dropped); false when it cannot be read.
inline bool readlines(const std::string &path, std::vector<std::string> &lines) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  fclose(f);
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // An empty piece after the last newline is not a line: "a\nb\n" gives two lines, and an empty
    // file gives none. Blank lines in between are kept, so line numbers hold.
    if (end < text.size() || !line.empty()) lines.push_back(line);
    pos = end + 1;
  }
  return true;
}

// basedir: where the files named by `source` lines are looked for when their names are relative.
inline program parse(const std::string &text, const std::string &basedir = "") {
  program p;
  // Points into p.classes, whose elements may move when a class is added; it is taken again after
  // each emplace_back.
  pimclass *c = nullptr;
  std::vector<uint8_t> *area = nullptr;
  int lineno = 0;
  size_t pos = 0;
  // Returns a copy of the program with the error set, so each check can leave parse in one
  // statement.
  auto fail = [&](const std::string &why) {
    p.error = "line " + std::to_string(lineno) + ": " + why;
    return p;
  };
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Counted before blank and comment lines are skipped, so errors and instruction lines match
    // the text file.
    lineno++;
    std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    const std::string &head = w[0];
    if (head == "class") {
      if (w.size() < 2) return fail("class without a name");
      p.classes.emplace_back();
      c = &p.classes.back();
      c->name = w[1];
      // The old pointer led into the previous class; data lines need a table line in their own
      // class first.
      area = nullptr;
      continue;
    }
    if (c == nullptr) return fail("text before the first class");
    if (head.size() > 1 && head.back() == ':') {
      // The index of the next instruction; a label after the last one gets the instruction count.
      c->labels.push_back({head.substr(0, head.size() - 1), static_cast<int>(c->code.size())});
      continue;
    }
    if (head == "version" || head == "stack" || head == "stackdata") {
      if (w.size() < 2) return fail(head + " without a value");
      int v = static_cast<int>(strtol(w[1].c_str(), nullptr, 0));
      (head == "version" ? c->version : head == "stack" ? c->nbstack : c->nbstackdata) = v;
      continue;
    }
    if (head == "source") {
      if (w.size() < 2) return fail("source without a file");
      std::string path = w[1][0] == '/' || basedir.empty() ? w[1] : basedir + "/" + w[1];
      // A later source line replaces the earlier text instead of adding to it.
      c->source.clear();
      if (!readlines(path, c->source)) return fail("cannot read " + path);
      c->sourcename = w[1];
      continue;
    }
    if (head == "import") {
      for (size_t k = 1; k < w.size(); k++) c->imports.push_back(w[k]);
      continue;
    }
    if (head == "var") {
      if (w.size() < 3) return fail("var needs a name and a type");
      variable v;
      v.name = w[1];
      v.type = typecode(w[2]);
      if (w.size() > 3) {
        if (v.type == 1) {
          float f = strtof(w[3].c_str(), nullptr);
          memcpy(&v.value, &f, 4);
        } else {
          v.value = static_cast<uint32_t>(strtoll(w[3].c_str(), nullptr, 0));
        }
      }
      c->variables.push_back(v);
      continue;
    }
    if (head == "table" || head == "tableb") {
      if (w.size() < 2) return fail("table without a name");
      // Data lines that follow append here until the next table or class line. The table starts at
      // the current size: after three ints in the same area, the next table has offset 12.
      area = head == "table" ? &c->data : &c->datab;
      (head == "table" ? c->tables : c->tablesb).push_back({w[1], static_cast<int>(area->size())});
      continue;
    }
    if (head == "data") {
      if (area == nullptr || w.size() < 2) return fail("data outside a table");
      for (size_t k = 2; k < w.size(); k++) {
        const std::string &v = w[k];
        if (w[1] == "int") {
          putint(*area, static_cast<int32_t>(strtoll(v.c_str(), nullptr, 0)));
        } else if (w[1] == "float") {
          float f = strtof(v.c_str(), nullptr);
          int32_t b;
          memcpy(&b, &f, 4);
          putint(*area, b);
        } else if (w[1] == "byte") {
          // Keeps the low 8 bits: 300 is stored as 44 and -1 as 255.
          area->push_back(static_cast<uint8_t>(strtol(v.c_str(), nullptr, 0)));
        } else if (w[1] == "string") {
          std::string s = v.compare(0, 8, "string::") == 0 ? v.substr(8) : v;
          area->insert(area->end(), s.begin(), s.end());
          // The terminating zero is part of the data, so "ab" takes 3 bytes.
          area->push_back(0);
        } else {
          return fail("unknown data type " + w[1]);
        }
      }
      continue;
    }
    // Reached only when the first word is neither a directive nor a label. Directives match in
    // lower case only, keywords in either case.
    int code = keywordcode(head);
    if (code == unknownkeyword) return fail("unknown keyword " + head);
    instruction i;
    i.line = lineno;
    i.code = code;
    for (size_t k = 1; k < w.size(); k++) {
      operand o;
      splitaccess(o, w[k]);
      i.operands.push_back(o);
    }
    c->code.push_back(i);
  }
  // Operand kinds need every label and table: a second pass.
  for (pimclass &k : p.classes)
    for (size_t n = 0; n < k.code.size(); n++)
      for (size_t m = 0; m < k.code[n].operands.size(); m++) {
        operand &o = k.code[n].operands[m];
        resolve(k, o);
        bool known = false;
        // Compared after splitaccess has cut the suffix, so "a.int" and "a.float+4" share the
        // symbol "a". Case counts here, unlike in findnamed: "Loop" and "loop" are two symbols for
        // one label.
        for (const std::string &s : k.symbols)
          if (s == o.text) known = true;
        if (!known) {
          k.symbols.push_back(o.text);
          k.symboluse.push_back({static_cast<int>(n), static_cast<int>(m)});
        }
      }
  return p;
}

// Must compare exactly as parse does when it collects symbols, so that every operand finds its
// entry; -1 when the text is absent.
inline int symbolindex(const pimclass &c, const std::string &text) {
  for (size_t k = 0; k < c.symbols.size(); k++)
    if (c.symbols[k] == text) return static_cast<int>(k);
  return -1;
}

}  // namespace pimasm

// ---------------------------------------------------------------------------------------------
// Writing PIMX chunks with the engine's chunk, packer and string-array code.

#include <functional>

#include "core/vk_stringarray.h"
#include "file/vk_filechunck.h"
#include "etxttool.h"

namespace pimasm {

// Sees every plain sub-chunk before it is written: may change its bytes or drop it (tests use it
// to build damaged programs). CLAS, IMPO and KYWT are passed with empty bytes: dropping works.
typedef std::function<void(const pimclass &c, const std::string &tag, std::vector<uint8_t> &bytes, bool &keep)> edit;

// The bytes are taken by value, so an edit changes what is written and not the class. A dropped
// chunk counts as success, and empty bytes still give a chunk with its tag.
inline bool writeraw(int f, const pimclass &c, const char *tag, std::vector<uint8_t> bytes, const edit &e) {
  bool keep = true;
  if (e) e(c, tag, bytes, keep);
  if (!keep) return true;
  if (vk_filechunck_openwrite(f, tag) < 0) return false;
  if (!bytes.empty() && vk_filechunck_write(f, bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
    return false;
  return vk_filechunck_close(f) >= 0;
}

// The stored length includes the terminating zero: "ab" gives 3, then the two letters and a 0.
inline void putname(std::vector<uint8_t> &d, const std::string &name) {
  putint(d, static_cast<int32_t>(name.size() + 1));
  d.insert(d.end(), name.begin(), name.end());
  d.push_back(0);
}

inline std::vector<uint8_t> one(int32_t v) {
  std::vector<uint8_t> d;
  putint(d, v);
  return d;
}

// The edit can only drop this chunk; bytes it adds are ignored. With use given, each string
// carries the instruction of its first use as user value and the operand as user id.
inline bool writestrings(int f, const pimclass &c, const char *tag, const std::vector<std::string> &list,
                         const std::vector<std::pair<int, int>> *use, const edit &e) {
  std::vector<uint8_t> none;
  bool keep = true;
  if (e) e(c, tag, none, keep);
  if (!keep) return true;
  vk_tstringarray *a = vk_stringarray_new();
  for (size_t k = 0; k < list.size(); k++) {
    // Strings go in following the list, the order in which symbolindex numbers the operand texts.
    int i = vk_stringarray_insertstring(a, list[k].c_str());
    if (use) {
      vk_stringarray_setuservalue(a, i, (*use)[k].first);
      vk_stringarray_setuserid(a, i, (*use)[k].second);
    }
  }
  bool ok = vk_filechunck_openwrite(f, tag) >= 0 && vk_stringarray_savechunck(a, f) >= 0 && vk_filechunck_close(f) >= 0;
  vk_stringarray_free(a);
  return ok;
}

// One record per table: name, then byte offset. Label records put the value first.
inline std::vector<uint8_t> tablebytes(const std::vector<named> &tables) {
  std::vector<uint8_t> d;
  for (const named &t : tables) {
    putname(d, t.name);
    putint(d, t.value);
  }
  return d;
}

// Writes every class as a PIMX chunk at the file's current position.
inline bool write(const program &p, int f, const edit &e = nullptr) {
  for (const pimclass &c : p.classes) {
    if (vk_filechunck_openwrite(f, "PIMX") < 0) return false;
    // After a failure, ok makes the remaining sub-chunks be skipped, while the PIMX chunk is still
    // closed at the end of the loop body.
    bool ok = writeraw(f, c, "VERS", one(c.version), e);
    std::vector<uint8_t> none;
    bool keep = true;
    if (e) e(c, "CLAS", none, keep);
    if (keep)
      ok = ok && vk_filechunck_openwrite(f, "CLAS") >= 0 && vk_filechunck_writepackedstring(f, c.name.c_str()) >= 0 &&
           vk_filechunck_close(f) >= 0;
    // Without imports there is no IMPO chunk and the edit is not called for it.
    if (!c.imports.empty()) ok = ok && writestrings(f, c, "IMPO", c.imports, nullptr, e);
    ok = ok && writeraw(f, c, "NSTK", one(c.nbstack), e) && writeraw(f, c, "NSTD", one(c.nbstackdata), e);
    std::vector<uint8_t> labels;
    for (const named &l : c.labels) {
      // A record is the value, the name and a zero: "loop" takes 4 + 4 + 5 + 4 = 17 bytes.
      putint(labels, l.value);
      putname(labels, l.name);
      putint(labels, 0);
    }
    // Counts come from the class, not from the edited bytes, so an edit of LABE leaves NLAB
    // unchanged unless it edits that too. The other count chunks work the same way.
    ok = ok && writeraw(f, c, "NLAB", one(static_cast<int>(c.labels.size())), e) && writeraw(f, c, "LABE", labels, e);
    std::vector<uint8_t> code;
    // Four ints per instruction and seven per operand: two operands make 18 ints, 72 bytes.
    for (const instruction &i : c.code) {
      putint(code, i.line);
      putint(code, i.line);
      putint(code, i.code);
      putint(code, static_cast<int>(i.operands.size()));
      for (const operand &o : i.operands) {
        putint(code, symbolindex(c, o.text));
        putint(code, o.kind);
        putint(code, o.ivalue);
        int32_t fbits;
        memcpy(&fbits, &o.fvalue, 4);
        putint(code, fbits);
        putint(code, static_cast<int32_t>(o.pvalue));
        putint(code, o.access);
        putint(code, o.offset);
      }
    }
    ok = ok && writeraw(f, c, "NKWD", one(static_cast<int>(c.code.size())), e) && writeraw(f, c, "KYWD", code, e);
    ok = ok && writestrings(f, c, "KYWT", c.symbols, &c.symboluse, e);
    ok = ok && writeraw(f, c, "NTBS", one(static_cast<int>(c.tables.size())), e) &&
         writeraw(f, c, "TABS", tablebytes(c.tables), e) && writeraw(f, c, "NDTS", one(static_cast<int>(c.data.size())), e) &&
         writeraw(f, c, "DATS", c.data, e);
    ok = ok && writeraw(f, c, "NTBB", one(static_cast<int>(c.tablesb.size())), e) &&
         writeraw(f, c, "TABB", tablebytes(c.tablesb), e) && writeraw(f, c, "NDTB", one(static_cast<int>(c.datab.size())), e) &&
         writeraw(f, c, "DATB", c.datab, e);
    std::vector<uint8_t> vars;
    for (const variable &v : c.variables) {
      putname(vars, v.name);
      putint(vars, v.type);
      // Other types have no value field: their record ends after the type.
      if (v.type >= 0 && v.type <= 2) putint(vars, static_cast<int32_t>(v.value));
    }
    ok = ok && writeraw(f, c, "NVAR", one(static_cast<int>(c.variables.size())), e) && writeraw(f, c, "VARB", vars, e);
    // Tests the name rather than the lines, so an empty source file still gets its PSRC chunk.
    if (!c.sourcename.empty()) {
      // The source text as a text document.
      etxttool::document d;
      d.name = c.sourcename;
      d.lines = c.source;
      ok = ok && writeraw(f, c, "PSRC", etxttool::etxt(d), e);
    }
    // The close comes first in the condition so that it runs even when a sub-chunk failed.
    if (vk_filechunck_close(f) < 0 || !ok) return false;
  }
  return true;
}

}  // namespace pimasm
