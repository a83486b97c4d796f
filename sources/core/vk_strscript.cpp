// Script operations of the string module: texts taken by reference are worked on in place (a null
// one is reported); texts taken by value are copied first, so scripts may pass literals, unless
// reading them in place gives the same characters (T).
#include "core/vk_str.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// The string argument n taken by reference, or the report and the given result.
#define VK_STRREF(name, n, result) \
  char *name = C(n);               \
  VK_PIMSCRIPT_NULL(name, result)

// Wrappers of operations that change one text in place and return nothing.
template <void (*op)(char *), int failure>
int inplace() {
  VK_STRREF(d, 0, failure);
  op(d);
  return 0;
}

// Wrappers of the number writers: (text, number); "to" forms give 0 on a null text, appends -1.
template <typename N, void (*op)(char *, N), N (*read)(int), int failure>
int writer() {
  VK_STRREF(d, 0, failure);
  op(d, read(1));
  return 0;
}

// Copy and append of a text by value, measured once.
template <int (*op)(char *, const char *, int)>
int measured() {
  VK_STRREF(d, 0, -1);
  T s(1, d);
  return op(d, s.text, s.size);
}

// Wrappers of (destination by reference, source by value) operations with an int result.
template <int (*op)(char *, const char *), int failure>
int copier() {
  VK_STRREF(d, 0, failure);
  return op(d, T(1, d));
}
template <void (*op)(char *, const char *)>
int voidcopier() {
  VK_STRREF(d, 0, -1);
  op(d, T(1, d));
  return 0;
}

// Searches of a text by reference for a text by value.
template <int (*op)(const char *, const char *)>
int finder() {
  VK_STRREF(d, 0, 0);
  return op(d, T(1));
}

template <int (*op)(char *, const char *, const char *)>
int replacer() {
  VK_STRREF(d, 0, 0);
  return op(d, S(1), S(2));
}

// Both texts by value.
template <int (*op)(const char *, const char *)>
int compare() {
  return op(T(0), T(1));
}

template <typename R, R (*op)(const char *)>
R byvalue() {
  return op(T(0));
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_str_ginstall", vk_str_ginstall),
    vk_pim_bindint("vk_str_getsize", [] { return T(0).size; }),
    vk_pim_bindint("vk_str_setsize", [] {
      vk_str_setsize(C(0), I(1));
      return 0;
    }),
    vk_pim_bindint("vk_str_getchar", [] {
      VK_STRREF(d, 0, 0);
      return vk_str_getchar(d, I(1));
    }),
    vk_pim_bindint("vk_str_setchar", [] {
      VK_STRREF(d, 0, 0);
      return vk_str_setchar(d, I(1), I(2));
    }),
    vk_pim_bindint("vk_str_clear", [] {
      VK_STRREF(d, 0, -1);
      return static_cast<int>(vk_ptrtoword(vk_str_clear(d)));
    }),
    vk_pim_bindint("vk_str_copy", measured<vk_str_copymeasured>),
    vk_pim_bindint("vk_str_append", measured<vk_str_appendmeasured>),
    vk_pim_bindint("vk_str_appendcr", inplace<vk_str_appendcr, -1>),
    vk_pim_bindint("vk_str_appendtab", inplace<vk_str_appendtab, -1>),
    vk_pim_bindint("vk_str_appendchar", writer<int, vk_str_appendchar, I, -1>),
    vk_pim_bindint("vk_str_appenddirseparator", inplace<vk_str_appenddirseparator, -1>),
    vk_pim_bindint("vk_str_cmp", compare<vk_str_cmp>),
    vk_pim_bindint("vk_str_cmpcase", compare<vk_str_cmpcase>),
    vk_pim_bindint("vk_str_getcrc", byvalue<int, vk_str_getcrc>),
    vk_pim_bindint("vk_str_getcrccase", byvalue<int, vk_str_getcrccase>),
    vk_pim_bindint("vk_str_find", finder<vk_str_find>),
    vk_pim_bindint("vk_str_findcase", finder<vk_str_findcase>),
    vk_pim_bindint("vk_str_findwordonly", compare<vk_str_findwordonly>),
    vk_pim_bindint("vk_str_findcasewordonly", compare<vk_str_findcasewordonly>),
    vk_pim_bindint("vk_str_replace", replacer<vk_str_replace>),
    vk_pim_bindint("vk_str_replacecase", replacer<vk_str_replacecase>),
    vk_pim_bindint("vk_str_replacewordonly", replacer<vk_str_replacewordonly>),
    vk_pim_bindint("vk_str_replacecasewordonly", replacer<vk_str_replacecasewordonly>),
    vk_pim_bindint("vk_str_middle", [] {
      VK_STRREF(d, 0, 0);
      return vk_str_middle(d, S(1), I(2), I(3));
    }),
    vk_pim_bindint("vk_str_ucase", inplace<vk_str_ucase, 0>),
    vk_pim_bindint("vk_str_lcase", inplace<vk_str_lcase, 0>),
    vk_pim_bindint("vk_str_ltrim", inplace<vk_str_ltrim, 0>),
    vk_pim_bindint("vk_str_rtrim", inplace<vk_str_rtrim, 0>),
    vk_pim_bindint("vk_str_getfiledirectory", copier<vk_str_getfiledirectory, -1>),
    vk_pim_bindint("vk_str_getfilename", voidcopier<vk_str_getfilename>),
    vk_pim_bindint("vk_str_getfileextension", voidcopier<vk_str_getfileextension>),
    vk_pim_bindint("vk_str_duplicatedoublequote", inplace<vk_str_duplicatedoublequote, -1>),
    vk_pim_bindint("vk_str_convertunicode", [] {
      uint16_t *d = U(0);
      VK_PIMSCRIPT_NULL(d, -1);
      VK_STRREF(s, 1, -1);
      vk_str_convertunicode(d, s);
      return 0;
    }),
    vk_pim_bindint("vk_str_inttodec", writer<int, vk_str_inttodec, I, 0>),
    vk_pim_bindint("vk_str_longtodec", writer<vk_long, vk_str_longtodec, L, 0>),
    vk_pim_bindint("vk_str_inttohex", writer<int, vk_str_inttohex, I, 0>),
    vk_pim_bindint("vk_str_longtohex", writer<vk_long, vk_str_longtohex, L, 0>),
    vk_pim_bindint("vk_str_inttobin", writer<int, vk_str_inttobin, I, 0>),
    vk_pim_bindint("vk_str_longtobin", writer<vk_long, vk_str_longtobin, L, 0>),
    vk_pim_bindint("vk_str_floattodec", writer<float, vk_str_floattodec, F, 0>),
    vk_pim_bindint("vk_str_appenddec", writer<int, vk_str_appenddec, I, -1>),
    vk_pim_bindint("vk_str_appendhex", writer<int, vk_str_appendhex, I, -1>),
    vk_pim_bindint("vk_str_appendbin", writer<int, vk_str_appendbin, I, -1>),
    vk_pim_bindint("vk_str_appendlongdec", writer<vk_long, vk_str_appendlongdec, L, -1>),
    vk_pim_bindint("vk_str_appendlonghex", writer<vk_long, vk_str_appendlonghex, L, -1>),
    vk_pim_bindint("vk_str_appendlongbin", writer<vk_long, vk_str_appendlongbin, L, -1>),
    vk_pim_bindint("vk_str_appendfloat", writer<float, vk_str_appendfloat, F, -1>),
    vk_pim_bindint("vk_str_dectoint", byvalue<int, vk_str_dectoint>),
    vk_pim_bindlong("vk_str_dectolong", byvalue<vk_long, vk_str_dectolong>),
    vk_pim_bindfloat("vk_str_dectofloat", byvalue<float, vk_str_dectofloat>),
};

}  // namespace

int vk_str_importcb() { return vk_pim_importmodule("vk_str", table, sizeof table / sizeof table[0]); }
int vk_str_ginstall() { return vk_str_importcb(); }
