// Script operations of the 16-bit string module: every text is taken by reference (scripts pass
// 16-bit strings as pointers); a null one is reported and the operation does nothing.
#include "core/vk_unicode.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;
// Connects scripts to the 16-bit string functions. The templates below are adapters: each fetches
// its text arguments in order, stops with a fixed result at the first null one, and otherwise
// calls the function given as a template argument. The table instantiates them once per script
// name, and operations with an unusual argument list or result get a lambda instead. The import
// function at the end registers the table.
typedef uint16_t unit;

// The 16-bit text argument n, or the report and the given result.
#define VK_UNIREF(name, n, result) \
  unit *name = U(n);               \
  VK_PIMSCRIPT_NULL(name, result)

// Adapter for operations that change one text and return nothing. It answers 0 when done; the
// failure result is a parameter because the table uses -1 for some operations and 0 for others,
// and with 0 a null text gives the same answer as success.
template <void (*op)(unit *), int failure>
int inplace() {
  // The macro declares the variable and may return from the function, so it has to stand as a
  // statement of its own and not as the body of an unbraced if.
  VK_UNIREF(d, 0, failure);
  op(d);
  return 0;
}

// Adapter for operations that only read one text and return a value of type R, which is int,
// vk_long or float in the table.
template <typename R, R (*op)(const unit *), int failure>
R reader() {
  // The failure is given as an int and converted here, so -1 becomes vk_long(-1) or -1.0f as the
  // result type requires.
  VK_UNIREF(d, 0, static_cast<R>(failure));
  return op(d);
}

template <typename N, void (*op)(unit *, N), N (*read)(int), int failure>
int writer() {
  VK_UNIREF(d, 0, failure);
  // The value is fetched only after the text has passed its null test.
  op(d, read(1));
  return 0;
}

// (destination, source) operations; the destination's failure result may differ from the source's.
template <int (*op)(unit *, const unit *)>
int copier() {
  VK_UNIREF(d, 0, -1);
  // The destination is tested first, so if both texts are null the report is for argument 0.
  VK_UNIREF(s, 1, -1);
  return op(d, s);
}
template <void (*op)(unit *, const unit *)>
int voidcopier() {
  // Same tests as the copier above, for operations without a result of their own; 0 stands for
  // done.
  VK_UNIREF(d, 0, -1);
  VK_UNIREF(s, 1, -1);
  op(d, s);
  return 0;
}
// Adapter for two texts that are only read. A null first text gives the failure parameter, which
// is -1 for the comparisons and 0 for the searches, while a null second text gives -1 in both
// cases.
template <int (*op)(const unit *, const unit *), int failure>
int compare() {
  VK_UNIREF(d, 0, failure);
  VK_UNIREF(s, 1, -1);
  return op(d, s);
}
template <int (*op)(unit *, const unit *, const unit *)>
int replacer() {
  VK_UNIREF(d, 0, -1);
  VK_UNIREF(s, 1, -1);
  // All three texts must be present; a null replacement is refused like the others, so deleting a
  // match takes an empty text, not a null one.
  VK_UNIREF(r, 2, -1);
  return op(d, s, r);
}

// The bind function has to agree with the adapter's result type: int results go through
// vk_pim_bindint, vk_long through vk_pim_bindlong and float through vk_pim_bindfloat.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_unicode_ginstall", vk_unicode_ginstall),
    vk_pim_bindint("vk_unicode_getsize", reader<int, vk_unicode_getsize, -1>),
    vk_pim_bindint("vk_unicode_setsize", [] {
      vk_unicode_setsize(U(0), I(1));
      return 0;
    }),
    vk_pim_bindint("vk_unicode_getchar", [] {
      // A null text answers 0, the same value as reading outside the text.
      VK_UNIREF(d, 0, 0);
      return vk_unicode_getchar(d, I(1));
    }),
    vk_pim_bindint("vk_unicode_setchar", [] {
      VK_UNIREF(d, 0, 0);
      return vk_unicode_setchar(d, I(1), I(2));
    }),
    vk_pim_bindint("vk_unicode_clear", [] {
      VK_UNIREF(d, 0, -1);
      // The script gets the address of the text back as a 32-bit word in an int, so an address of
      // 0x80000000 or more appears negative.
      return static_cast<int>(vk_ptrtoword(vk_unicode_clear(d)));
    }),
    vk_pim_bindint("vk_unicode_copy", copier<vk_unicode_copy>),
    vk_pim_bindint("vk_unicode_append", copier<vk_unicode_append>),
    vk_pim_bindint("vk_unicode_appendcr", inplace<vk_unicode_appendcr, -1>),
    vk_pim_bindint("vk_unicode_appendtab", inplace<vk_unicode_appendtab, -1>),
    vk_pim_bindint("vk_unicode_appendchar", writer<int, vk_unicode_appendchar, I, -1>),
    vk_pim_bindint("vk_unicode_appenddirseparator", inplace<vk_unicode_appenddirseparator, -1>),
    vk_pim_bindint("vk_unicode_cmp", compare<vk_unicode_cmp, -1>),
    vk_pim_bindint("vk_unicode_cmpcase", compare<vk_unicode_cmpcase, -1>),
    vk_pim_bindint("vk_unicode_getcrc", reader<int, vk_unicode_getcrc, -1>),
    vk_pim_bindint("vk_unicode_getcrccase", reader<int, vk_unicode_getcrccase, -1>),
    vk_pim_bindint("vk_unicode_find", compare<vk_unicode_find, 0>),
    vk_pim_bindint("vk_unicode_findcase", compare<vk_unicode_findcase, 0>),
    vk_pim_bindint("vk_unicode_findwordonly", compare<vk_unicode_findwordonly, 0>),
    vk_pim_bindint("vk_unicode_findcasewordonly", compare<vk_unicode_findcasewordonly, 0>),
    vk_pim_bindint("vk_unicode_replace", replacer<vk_unicode_replace>),
    vk_pim_bindint("vk_unicode_replacecase", replacer<vk_unicode_replacecase>),
    vk_pim_bindint("vk_unicode_replacewordonly", replacer<vk_unicode_replacewordonly>),
    vk_pim_bindint("vk_unicode_replacecasewordonly", replacer<vk_unicode_replacecasewordonly>),
    vk_pim_bindint("vk_unicode_middle", [] {
      // The two texts fail differently: 0 for a null destination, -1 for a null source.
      VK_UNIREF(d, 0, 0);
      VK_UNIREF(s, 1, -1);
      return vk_unicode_middle(d, s, I(2), I(3));
    }),
    vk_pim_bindint("vk_unicode_ucase", inplace<vk_unicode_ucase, 0>),
    vk_pim_bindint("vk_unicode_lcase", inplace<vk_unicode_lcase, 0>),
    vk_pim_bindint("vk_unicode_ltrim", inplace<vk_unicode_ltrim, 0>),
    vk_pim_bindint("vk_unicode_rtrim", inplace<vk_unicode_rtrim, 0>),
    vk_pim_bindint("vk_unicode_getfiledirectory", copier<vk_unicode_getfiledirectory>),
    vk_pim_bindint("vk_unicode_getfilename", voidcopier<vk_unicode_getfilename>),
    vk_pim_bindint("vk_unicode_getfileextension", voidcopier<vk_unicode_getfileextension>),
    vk_pim_bindint("vk_unicode_duplicatedoublequote", inplace<vk_unicode_duplicatedoublequote, -1>),
    vk_pim_bindint("vk_unicode_convertstr", [] {
      // The destination is an 8-bit text here, so it is fetched with C and tested directly; the
      // macro for 16-bit arguments declares a pointer of the wrong type.
      char *d = C(0);
      VK_PIMSCRIPT_NULL(d, -1);
      VK_UNIREF(s, 1, -1);
      vk_unicode_convertstr(d, s);
      return 0;
    }),
    vk_pim_bindint("vk_unicode_inttodec", writer<int, vk_unicode_inttodec, I, 0>),
    vk_pim_bindint("vk_unicode_longtodec", writer<vk_long, vk_unicode_longtodec, L, 0>),
    vk_pim_bindint("vk_unicode_inttohex", writer<int, vk_unicode_inttohex, I, 0>),
    vk_pim_bindint("vk_unicode_longtohex", writer<vk_long, vk_unicode_longtohex, L, 0>),
    vk_pim_bindint("vk_unicode_inttobin", writer<int, vk_unicode_inttobin, I, 0>),
    vk_pim_bindint("vk_unicode_longtobin", writer<vk_long, vk_unicode_longtobin, L, 0>),
    vk_pim_bindint("vk_unicode_floattodec", writer<float, vk_unicode_floattodec, F, 0>),
    vk_pim_bindint("vk_unicode_appenddec", writer<int, vk_unicode_appenddec, I, -1>),
    vk_pim_bindint("vk_unicode_appendhex", writer<int, vk_unicode_appendhex, I, -1>),
    vk_pim_bindint("vk_unicode_appendbin", writer<int, vk_unicode_appendbin, I, -1>),
    vk_pim_bindint("vk_unicode_appendlongdec", writer<vk_long, vk_unicode_appendlongdec, L, -1>),
    vk_pim_bindint("vk_unicode_appendlonghex", writer<vk_long, vk_unicode_appendlonghex, L, -1>),
    vk_pim_bindint("vk_unicode_appendlongbin", writer<vk_long, vk_unicode_appendlongbin, L, -1>),
    vk_pim_bindint("vk_unicode_appendfloat", writer<float, vk_unicode_appendfloat, F, -1>),
    vk_pim_bindint("vk_unicode_dectoint", reader<int, vk_unicode_dectoint, -1>),
    vk_pim_bindlong("vk_unicode_dectolong", reader<vk_long, vk_unicode_dectolong, -1>),
    vk_pim_bindfloat("vk_unicode_dectofloat", reader<float, vk_unicode_dectofloat, -1>),
};

}  // namespace

// The count is computed from the array, so new entries are registered without further changes.
int vk_unicode_importcb() { return vk_pim_importmodule("vk_unicode", table, sizeof table / sizeof table[0]); }
int vk_unicode_ginstall() { return vk_unicode_importcb(); }
