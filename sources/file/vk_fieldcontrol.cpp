// Fields: control strings and the values they keep in range, typed reads, the declaration
// sequence of option fields, and the text form.
#include <cstring>

#include "core/vk_pimfield.h"
#include "core/vk_str.h"
#include "file/vk_textdocument.h"
#include "file/vk_field.h"
#include "file/vk_fieldprivate.h"

namespace {

// Field n of text, or the empty text when it has none (what was gathered of an unclosed quote
// is kept, as the splitter leaves it).
void part(char *out, const char *text, int n) { vk_pim_getfield(out, text, n); }

int partint(const char *text, int n) {
  vk_tstring s;
  part(s, text, n);
  return vk_str_dectoint(s);
}

float partfloat(const char *text, int n) {
  vk_tstring s;
  part(s, text, n);
  return vk_str_dectofloat(s);
}

// "int" or "float", then the count 1..4, then optionally "limit": the numeric keywords.
bool numerickeyword(const char *keyword, bool *isfloat, int *count, bool *limit) {
  const char *rest = nullptr;
  if (vk_str_findcase(keyword, "int") == 0) {
    *isfloat = false;
    rest = keyword + 3;
  } else if (vk_str_findcase(keyword, "float") == 0) {
    *isfloat = true;
    rest = keyword + 5;
  } else {
    return false;
  }
  if (rest[0] < '1' || rest[0] > '4') return false;
  *count = rest[0] - '0';
  if (rest[1] == 0) {
    *limit = false;
    return true;
  }
  *limit = vk_str_cmpcase(rest + 1, "limit") == 0;
  return *limit;
}

void appendnumber(char *text, bool isfloat, float f, int i) {
  vk_tstring s;
  if (isfloat)
    vk_str_floattodec(s, f);
  else
    vk_str_inttodec(s, i);
  vk_str_append(text, s);
}

// The value of a numeric control: fields 0..count-1 (the whole value for a single number),
// each clamped to its bounds when the control has them.
void numericvalue(char *out, const char *value, const char *control, bool isfloat, int count, bool limit) {
  out[0] = 0;
  for (int k = 0; k < count; k++) {
    if (k) vk_str_append(out, ",");
    if (isfloat) {
      float v = count == 1 ? vk_str_dectofloat(value) : partfloat(value, k);
      if (limit) {
        float lo = partfloat(control, 2 * k + 1), hi = partfloat(control, 2 * k + 2);
        if (v < lo) v = lo;
        if (v > hi) v = hi;
      }
      appendnumber(out, true, v, 0);
    } else {
      int v = count == 1 ? vk_str_dectoint(value) : partint(value, k);
      if (limit) {
        int lo = partint(control, 2 * k + 1), hi = partint(control, 2 * k + 2);
        if (v < lo) v = lo;
        if (v > hi) v = hi;
      }
      appendnumber(out, false, 0, v);
    }
  }
}

// The first choice of a list control the value equals (ASCII case ignored) keeps the value;
// otherwise the value becomes the first choice, or the empty text without choices.
void listvalue(char *value, const char *control) {
  vk_tstring choice, first;
  first[0] = 0;
  for (int k = 1; vk_pim_getfield(choice, control, k) >= 0; k++) {
    if (k == 1) vk_str_copy(first, choice);
    if (vk_str_cmpcase(choice, value) == 0) return;
  }
  vk_fieldprivate_copytext(value, first, 128);
}

// The declaration sequence: the field being declared, the position of the next key, the last
// header's number and the name last declared.
struct sequence {
  vk_tfield *target;
  int counter;
  int header;
  vk_tstring lastname;
};
sequence g_sequence = {nullptr, 0, -1, ""};

void resetsequence(vk_tfield *field) {
  g_sequence.target = field;
  g_sequence.counter = 0;
  g_sequence.header = -1;
  g_sequence.lastname[0] = 0;
}

void setlastname(const char *keyname) { vk_str_copy(g_sequence.lastname, keyname ? keyname : ""); }

// Field param of a value, or the whole value for param -1; false when it has no such field.
bool valuepart(char *out, const char *value, int param) {
  if (param == -1) {
    vk_str_copy(out, value);
    return true;
  }
  return vk_pim_getfield(out, value, param) >= 0;
}

// The text a typed read of a missing field parses: field param of the default (the text before
// its first comma, blanks dropped, for -1), else the whole default.
void defaultnumbertext(char *out, const char *defaultvalue, int param) {
  const char *d = defaultvalue ? defaultvalue : "";
  if (param == -1) {
    int n = 0;
    for (; *d && *d != ','; d++)
      if (*d != ' ' && *d != '\t' && n < vk_stringmax) out[n++] = *d;
    out[n] = 0;
    return;
  }
  if (vk_pim_getfield(out, d, param) < 0) vk_str_copy(out, d);
}

// One declaration: finds or adds the key, applies the control, reads the result into value (when
// given) and moves the key to its place. Returns the key's index after the move, -1 for null.
int declare(vk_tfield *field, bool named, const char *keyname, int param, const char *defaultvalue,
            const char *defaultcontrol, char *value) {
  if (field == nullptr) {
    if (value) {
      const char *d = defaultvalue ? defaultvalue : "";
      if (param == -1 || vk_pim_getfield(value, d, param) < 0) vk_str_copy(value, d);
    }
    setlastname(keyname);
    return -1;
  }
  int index = -1;
  if (named) {
    index = vk_field_getkeyindex(field, keyname);
  } else {
    for (int i = 0; i < field->nbkey && index < 0; i++) {
      const vk_tfieldkey &k = field->keys[i];
      if (vk_str_cmpcase(k.name, keyname ? keyname : "") == 0 &&
          vk_str_cmpcase(k.value, defaultvalue ? defaultvalue : "") == 0 &&
          vk_str_cmpcase(k.control, defaultcontrol ? defaultcontrol : "") == 0)
        index = i;
    }
  }
  if (index < 0) index = vk_field_insertkey(field, keyname, defaultvalue, defaultcontrol);
  vk_field_setindexedkeycontrol(field, index, defaultcontrol ? defaultcontrol : "");
  if (field != g_sequence.target) resetsequence(field);
  if (value) {
    vk_tstring got;
    if (valuepart(got, field->keys[index].value, param))
      vk_str_copy(value, got);
    else
      vk_str_copy(value, defaultvalue ? defaultvalue : "");
  }
  // keyname may be the caller's output text: it is compared as it stands after the read.
  if (!named || vk_str_cmpcase(keyname ? keyname : "", g_sequence.lastname) != 0) g_sequence.counter++;
  vk_field_moveindexedkeytopos(field, index, g_sequence.counter);
  setlastname(keyname);
  return g_sequence.counter < field->nbkey ? g_sequence.counter : field->nbkey - 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Control strings

void vk_field_controlkey(vk_tfield *field, int index) {
  if (field == nullptr || index < 0 || index >= field->nbkey) return;
  vk_tfieldkey *key = &field->keys[index];
  if (key->control[0] == 0) return;
  vk_tstring keyword;
  part(keyword, key->control, 0);
  bool isfloat = false, limit = false;
  int count = 0;
  vk_tstring out;
  if (vk_str_cmpcase(keyword, "bool") == 0 || vk_str_cmpcase(keyword, "button") == 0) {
    if (vk_str_cmp(key->value, "0") != 0 && vk_str_cmp(key->value, "1") != 0) vk_str_copy(key->value, "0");
    return;
  }
  if (vk_str_cmpcase(keyword, "list") == 0) {
    listvalue(key->value, key->control);
    return;
  }
  if (vk_str_cmpcase(keyword, "separator") == 0) {
    if (key->name[0] == 0) vk_str_copy(key->name, "----------");
    return;
  }
  if (numerickeyword(keyword, &isfloat, &count, &limit)) {
    numericvalue(out, key->value, key->control, isfloat, count, limit);
  } else if (vk_str_cmpcase(keyword, "color") == 0) {
    out[0] = 0;
    for (int k = 0; k < 4; k++) {
      int v = partint(key->value, k);
      if (k) vk_str_append(out, ",");
      appendnumber(out, false, 0, v < 0 ? 0 : v > 255 ? 255 : v);
    }
  } else if (vk_str_cmpcase(keyword, "id") == 0) {
    vk_str_inttohex(out, vk_str_dectoint(key->value));
  } else {
    return;
  }
  vk_fieldprivate_copytext(key->value, out, sizeof key->value);
}

// ---------------------------------------------------------------------------------------------
// Typed reads

int vk_field_getindexedkeyint(vk_tfield *field, int index, int param) {
  const char *value = vk_field_getindexedkeyvalue(field, index);
  if (value == nullptr) return 0;
  vk_tstring s;
  return vk_str_dectoint(valuepart(s, value, param) ? s : value);
}

float vk_field_getindexedkeyfloat(vk_tfield *field, int index, int param) {
  const char *value = vk_field_getindexedkeyvalue(field, index);
  if (value == nullptr) return 0;
  vk_tstring s;
  return vk_str_dectofloat(valuepart(s, value, param) ? s : value);
}

// ---------------------------------------------------------------------------------------------
// Declarations

void vk_field_forcegetkeyvalue(vk_tfield *field, const char *keyname, int param, const char *defaultvalue,
                               const char *defaultcontrol, char *value) {
  declare(field, false, keyname, param, defaultvalue, defaultcontrol, value);
}

void vk_field_forcegetnamedkeyvalue(vk_tfield *field, const char *keyname, int param, const char *defaultvalue,
                                    const char *defaultcontrol, char *value) {
  declare(field, true, keyname, param, defaultvalue, defaultcontrol, value);
}

namespace {

// A named key declared and read as a number; without a field, the default's number.
template <typename V, V (*fromtext)(const char *), V (*get)(vk_tfield *, int, int)>
V forcegetnumber(vk_tfield *field, const char *keyname, int param, const char *defaultvalue,
                 const char *defaultcontrol) {
  int index = declare(field, true, keyname, param, defaultvalue, defaultcontrol, nullptr);
  if (field == nullptr) {
    vk_tstring s;
    defaultnumbertext(s, defaultvalue, param);
    return fromtext(s);
  }
  return get(field, index, param);
}

}  // namespace

int vk_field_forcegetnamedkeyint(vk_tfield *field, const char *keyname, int param, const char *defaultvalue,
                                 const char *defaultcontrol) {
  return forcegetnumber<int, vk_str_dectoint, vk_field_getindexedkeyint>(field, keyname, param, defaultvalue,
                                                                         defaultcontrol);
}

float vk_field_forcegetnamedkeyfloat(vk_tfield *field, const char *keyname, int param, const char *defaultvalue,
                                     const char *defaultcontrol) {
  return forcegetnumber<float, vk_str_dectofloat, vk_field_getindexedkeyfloat>(field, keyname, param, defaultvalue,
                                                                               defaultcontrol);
}

void vk_field_startheader(vk_tfield *field) {
  resetsequence(field);
  vk_field_insertheader(field);
}

void vk_field_insertheader(vk_tfield *field) {
  if (field == nullptr) return;
  g_sequence.header++;
  vk_tstring name;
  vk_str_copy(name, "----------");
  vk_str_appenddec(name, g_sequence.header);
  vk_str_append(name, "----------");
  vk_field_forcegetnamedkeyvalue(field, name, -1, "", "separator", name);
}

// ---------------------------------------------------------------------------------------------
// Text form

namespace {

void appendquoted(char *line, const char *text) {
  vk_tstring s;
  vk_str_copy(s, text);
  vk_str_duplicatedoublequote(s);
  vk_str_append(line, "\"");
  vk_str_append(line, s);
  vk_str_append(line, "\"");
}

}  // namespace

int vk_field_exportline(vk_tfield *field, int index, char *line) {
  line[0] = 0;
  if (field == nullptr || index < 0 || index > field->nbkey + 1) return -1;
  if (index == 0) {
    // The name's quotes are doubled like the keys' texts, so it reads back as it was.
    vk_str_copy(line, "[field](");
    appendquoted(line, field->name);
    vk_str_append(line, ")");
  } else if (index == field->nbkey + 1) {
    vk_str_copy(line, "[endfield]");
  } else {
    const vk_tfieldkey &k = field->keys[index - 1];
    vk_str_copy(line, "field(");
    appendquoted(line, k.name);
    vk_str_append(line, ",");
    appendquoted(line, k.value);
    vk_str_append(line, ",");
    appendquoted(line, k.control);
    int numbers[5] = {k.id, static_cast<int>(k.color >> 24), static_cast<int>((k.color >> 16) & 255),
                      static_cast<int>((k.color >> 8) & 255), static_cast<int>(k.color & 255)};
    for (int n : numbers) {
      vk_str_append(line, ",");
      vk_str_appenddec(line, n);
    }
    vk_str_append(line, ")");
  }
  return 0;
}

int vk_field_importline(vk_tfield *field, const char *line, int state) {
  if (field == nullptr || state >= 2) return state;
  vk_tstring word, s;
  if (vk_pim_getfield(word, line, 0) < 0) return state;
  if (vk_str_cmpcase(word, "[field]") == 0) {
    part(s, line, 1);
    vk_field_setname(field, s);
    return 1;
  }
  if (state == 0) return 0;
  if (vk_str_cmpcase(word, "[endfield]") == 0) return 2;
  if (vk_str_cmpcase(word, "field") != 0) return state;
  part(s, line, 1);
  int index = vk_field_insertkey(field, s, "", "");
  part(s, line, 2);
  vk_field_setindexedkeyvalue(field, index, s);
  part(s, line, 3);
  vk_field_setindexedkeycontrol(field, index, s);
  vk_field_setindexedkeyid(field, index, partint(line, 4));
  vk_field_setindexedkeycolor(field, index, partint(line, 5), partint(line, 6), partint(line, 7), partint(line, 8));
  return state;
}

void vk_field_exporttotexteditor(vk_tfield *field, vk_twbtexteditor *doc) {
  if (field == nullptr || doc == nullptr) return;
  vk_tstring line;
  for (int i = 0; vk_field_exportline(field, i, line) == 0; i++) vk_textdocument_appendline(doc, line);
}

int vk_field_importfromtexteditor(vk_tfield *field, vk_twbtexteditor *doc, int line) {
  if (field == nullptr) return line;
  vk_field_deleteall(field);
  if (doc == nullptr) return line;
  int n = vk_textdocument_getnbline(doc);
  if (line < 0) line = 0;
  for (int state = 0; line < n && state < 2; line++) {
    const char *text = vk_textdocument_getline(doc, line);
    state = vk_field_importline(field, text ? text : "", state);
  }
  return line < n ? line : n;
}
