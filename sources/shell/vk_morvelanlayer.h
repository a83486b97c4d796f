// Native interface layer: what native code written against the engine (plugin libraries, and the
// megalib module) uses of the scripting runtime, the plugin registry, memory files and strings.
// Every entry forwards to the engine operation of the same name; a loaded class is reached through
// its holder, one 32-bit cell that lives exactly as long as the class.
//
// A plugin library built on this header resolves the entries against the program that loads it:
// the executable (and the test programs) export their vk_ symbols.
#pragma once

#include "core/vk_str.h"
#include "core/vk_types.h"
#include "file/vk_filememory.h"
#include "script/vk_pim.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

// The holder of a class: made by the layer, bound to the class as its parent value with the
// layer's release callback, freed by the class's release.
struct vk_tmorvelanholder {
  // Set once by vk_morvelanlayer_newholder and read through vk_morvelanlayer_getpim. The holder
  // comes as zeroed bytes from vk_mem_clearalloc and goes back through vk_mem_dealloc, with no
  // constructor or destructor run on it, so a field added here must be valid as all zero bytes and
  // must need no cleanup of its own.
  vk_ref<vk_tpim> pim;
};
// The cell is a vk_ref, not a plain pointer, because a plain pointer takes 8 bytes on a 64-bit
// target and would break this rule; get() turns the cell back into a pointer. A second field also
// stops the build here.
static_assert(sizeof(vk_tmorvelanholder) == 4, "a holder is one word");

// The class's holder: its existing one, or a new one bound to it; null for a null class, and for
// a class whose parent value belongs to someone else (its release callback is not the layer's).
vk_tmorvelanholder *vk_morvelanlayer_getholder(vk_tpim *c);
// A new holder bound to the class (null stays null), for a class just made.
vk_tmorvelanholder *vk_morvelanlayer_newholder(vk_tpim *c);
// The class a holder holds (null for a null holder).
vk_tpim *vk_morvelanlayer_getpim(vk_tmorvelanholder *holder);
// The release callback bound with every holder: frees it (null is ignored).
void vk_morvelanlayer_releaseholder(void *holder);

namespace vk_morvelanlayer {

// Plugin registry and parameter slots.
namespace plugin {
// Does nothing when called. The same pair stands in all four namespaces, and names such as
// importcb and install are repeated too, so code that opens two of them with using-directives
// makes the short names ambiguous; call the entries with their namespace.
inline void head0() {}
inline void head1() {}
// Each entry of this form is a reference to the engine's function, not a wrapper: a call goes
// straight to the function, and its address is the engine function's own address. The type is
// deduced, so a changed engine signature reaches the callers at their next build. Two limits
// follow from the language: default arguments do not pass through a reference, so callers must
// give every argument, and an engine function that gains an overload no longer binds here.
inline constexpr auto &importcb = ::vk_plugin_importcb;
inline constexpr auto &install = ::vk_plugin_install;
inline constexpr auto &uninstall = ::vk_plugin_uninstall;
inline constexpr auto &callbackgetintparameter = ::vk_plugin_callbackgetintparameter;
inline constexpr auto &callbacksetintparameter = ::vk_plugin_callbacksetintparameter;
inline constexpr auto &callbackgetfloatparameter = ::vk_plugin_callbackgetfloatparameter;
inline constexpr auto &callbacksetfloatparameter = ::vk_plugin_callbacksetfloatparameter;
inline constexpr auto &callbackgetvoidparameter = ::vk_plugin_callbackgetvoidparameter;
inline constexpr auto &callbacksetvoidparameter = ::vk_plugin_callbacksetvoidparameter;
inline constexpr auto &getintslot = ::vk_plugin_getintslot;
inline constexpr auto &setintslot = ::vk_plugin_setintslot;
inline constexpr auto &callbackinsert = ::vk_plugin_callbackinsert;
inline constexpr auto &callbackdelete = ::vk_plugin_callbackdelete;
inline constexpr auto &callbackremovename = ::vk_plugin_callbackremovename;
inline constexpr auto &callbackfree = ::vk_plugin_callbackfree;
inline constexpr auto &callbackgetnbfunction = ::vk_plugin_callbackgetnbfunction;
inline constexpr auto &callbackgetindexedfunction = ::vk_plugin_callbackgetindexedfunction;
inline constexpr auto &callbackgetlastfunction = ::vk_plugin_callbackgetlastfunction;
inline constexpr auto &callbackgetnextfunction = ::vk_plugin_callbackgetnextfunction;
inline constexpr auto &callbackgetnamedfunction = ::vk_plugin_callbackgetnamedfunction;
inline constexpr auto &getentryname = ::vk_plugin_getentryname;
inline constexpr auto &callbackgetindex = ::vk_plugin_callbackgetindex;
inline constexpr auto &callbackrunintfunction = ::vk_plugin_callbackrunintfunction;
inline constexpr auto &callbackrunfloatfunction = ::vk_plugin_callbackrunfloatfunction;
inline constexpr auto &callbackrunlongfunction = ::vk_plugin_callbackrunlongfunction;
inline constexpr auto &callbackrunvoidfunction = ::vk_plugin_callbackrunvoidfunction;
inline constexpr auto &installlibrary = ::vk_plugin_installlibrary;
inline constexpr auto &uninstalllibrary = ::vk_plugin_uninstalllibrary;
}  // namespace plugin

// Memory files.
namespace filememory {
inline void head0() {}
inline void head1() {}
inline constexpr auto &importcb = ::vk_filememory_importcb;
inline constexpr auto &install = ::vk_filememory_install;
// The shell's mountbuiltin shows the order of use: the block is registered here under a name, with
// its size and a type, and only then mounted as an archive by that same name.
inline constexpr auto &directinstall = ::vk_filememory_directinstall;
inline constexpr auto &directcreate = ::vk_filememory_directcreate;
inline constexpr auto &getbuffer = ::vk_filememory_getbuffer;
inline constexpr auto &isinstalled = ::vk_filememory_isinstalled;
// Takes the name given at registration. The shell deletes the mounted archive first and removes
// the memory file after it, and also removes the file when the mount fails, so that no name stays
// registered without its archive.
inline constexpr auto &uninstall = ::vk_filememory_uninstall;
}  // namespace filememory

// The scripting runtime: plain entries, entries on a holder, entries that give a class's holder.
namespace pim {
inline void head0() {}
inline void head1() {}
// The entries of this group keep the engine's exact signature. A function that takes or returns a
// vk_tpim must not be added in this form, since it would hand the bare class to native code; it
// belongs with the functions on a holder below.
inline constexpr auto &importcb = ::vk_pim_importcb;
inline constexpr auto &install = ::vk_pim_install;
inline constexpr auto &uninstall = ::vk_pim_uninstall;
inline constexpr auto &readrawline = ::vk_pim_readrawline;
inline constexpr auto &unicodereadrawline = ::vk_pim_unicodereadrawline;
inline constexpr auto &readvirtualrawline = ::vk_pim_readvirtualrawline;
inline constexpr auto &unicodereadvirtualrawline = ::vk_pim_unicodereadvirtualrawline;
inline constexpr auto &readwbtexteditorline = ::vk_pim_readwbtexteditorline;
inline constexpr auto &readline = ::vk_pim_readline;
inline constexpr auto &unicodereadline = ::vk_pim_unicodereadline;
inline constexpr auto &readvirtualline = ::vk_pim_readvirtualline;
inline constexpr auto &unicodereadvirtualline = ::vk_pim_unicodereadvirtualline;
// The destination comes first, then the text, then the field's index counted from 0: the shell
// passes the command line and 0 to get its first field.
inline constexpr auto &getfield = ::vk_pim_getfield;
inline constexpr auto &unicodegetfield = ::vk_pim_unicodegetfield;
inline constexpr auto &loadprecompiledheader = ::vk_pim_loadprecompiledheader;
inline constexpr auto &loadcompressedprecompiledheader = ::vk_pim_loadcompressedprecompiledheader;
inline constexpr auto &optimizememoryall = ::vk_pim_optimizememoryall;
inline constexpr auto &getnbclass = ::vk_pim_getnbclass;
inline constexpr auto &getcurrentlocation = ::vk_pim_getcurrentlocation;
inline constexpr auto &setbreakpoint = ::vk_pim_setbreakpoint;
inline constexpr auto &resetnbexecutedinstruction = ::vk_pim_resetnbexecutedinstruction;
inline constexpr auto &getnbexecutedinstruction = ::vk_pim_getnbexecutedinstruction;
inline constexpr auto &getnbvariable = ::vk_pim_getnbvariable;
inline constexpr auto &getvariablename = ::vk_pim_getvariablename;
inline constexpr auto &getindexedvariabletype = ::vk_pim_getindexedvariabletype;
inline constexpr auto &getvariableint = ::vk_pim_getvariableint;
inline constexpr auto &getvariablefloat = ::vk_pim_getvariablefloat;
inline constexpr auto &getvariablelong = ::vk_pim_getvariablelong;
inline constexpr auto &getvariablevoid = ::vk_pim_getvariablevoid;
inline constexpr auto &setvariableint = ::vk_pim_setvariableint;
inline constexpr auto &setvariablefloat = ::vk_pim_setvariablefloat;
inline constexpr auto &setvariablelong = ::vk_pim_setvariablelong;
inline constexpr auto &setvariablevoid = ::vk_pim_setvariablevoid;
inline constexpr auto &getvariabledresult = ::vk_pim_getvariabledresult;
inline constexpr auto &getvariablefresult = ::vk_pim_getvariablefresult;
inline constexpr auto &getvariablelresult = ::vk_pim_getvariablelresult;
inline constexpr auto &getvariablearesult = ::vk_pim_getvariablearesult;
inline constexpr auto &getargumenttype = ::vk_pim_getargumenttype;
inline constexpr auto &getargument = ::vk_pim_getargument;
inline constexpr auto &getargumentstringonly = ::vk_pim_getargumentstringonly;
inline constexpr auto &getargumentstring = ::vk_pim_getargumentstring;
inline constexpr auto &getargumentint = ::vk_pim_getargumentint;
inline constexpr auto &getargumentfloat = ::vk_pim_getargumentfloat;
inline constexpr auto &getargumentlong = ::vk_pim_getargumentlong;
inline constexpr auto &getargumentvoid = ::vk_pim_getargumentvoid;
inline constexpr auto &setargument = ::vk_pim_setargument;
inline constexpr auto &setargumentint = ::vk_pim_setargumentint;
inline constexpr auto &setargumentfloat = ::vk_pim_setargumentfloat;
inline constexpr auto &setargumentlong = ::vk_pim_setargumentlong;
inline constexpr auto &setargumentvoid = ::vk_pim_setargumentvoid;
inline constexpr auto &pluginargumentbegin = ::vk_pim_pluginargumentbegin;
inline constexpr auto &pluginargumentend = ::vk_pim_pluginargumentend;
inline constexpr auto &ispluginargument = ::vk_pim_ispluginargument;
inline constexpr auto &pushint = ::vk_pim_pushint;
inline constexpr auto &pushfloat = ::vk_pim_pushfloat;
inline constexpr auto &pushlong = ::vk_pim_pushlong;
inline constexpr auto &pushvoid = ::vk_pim_pushvoid;
inline constexpr auto &popint = ::vk_pim_popint;
inline constexpr auto &popfloat = ::vk_pim_popfloat;
inline constexpr auto &poplong = ::vk_pim_poplong;
inline constexpr auto &popvoid = ::vk_pim_popvoid;
inline constexpr auto &displaystatus = ::vk_pim_displaystatus;
inline constexpr auto &getnberrorfound = ::vk_pim_getnberrorfound;
inline constexpr auto &clearerrorfound = ::vk_pim_clearerrorfound;
inline constexpr auto &executionerror = ::vk_pim_executionerror;

// On a holder: the holder's class is passed in its place.
inline int free(vk_tmorvelanholder *h) { return vk_pim_free(vk_morvelanlayer_getpim(h)); }
// The class is read from the holder before the call. When the call releases the class, the release
// callback frees h as well, so h must not be used afterwards, not even to ask for its count. Like
// free above, call it with its namespace: a holder pointer converts to void *, so a bare free(h)
// where pim::free is not visible compiles as the C library's free and gives the block to the wrong
// allocator.
inline int freelink(vk_tmorvelanholder *h) { return vk_pim_freelink(vk_morvelanlayer_getpim(h)); }
// The count belongs to the class, as the holder has no counter of its own. However many references
// are taken, the class keeps the same holder.
inline int addref(vk_tmorvelanholder *h) { return vk_pim_addref(vk_morvelanlayer_getpim(h)); }
inline int getref(vk_tmorvelanholder *h) { return vk_pim_getref(vk_morvelanlayer_getpim(h)); }
// Like the other functions here, this reaches the class by calling vk_morvelanlayer_getpim instead
// of reading h->pim, so the knowledge of the holder's layout stays in the engine and is not
// compiled into plugin libraries. A null holder becomes a null class and is passed on without a
// check.
inline void optimizememory(vk_tmorvelanholder *h) { vk_pim_optimizememory(vk_morvelanlayer_getpim(h)); }
inline void optimizememorylink(vk_tmorvelanholder *h) { vk_pim_optimizememorylink(vk_morvelanlayer_getpim(h)); }
// Hands on the engine's own pointer without a copy; a caller that needs the text after releasing
// the class must copy it first.
inline const char *getclassname(vk_tmorvelanholder *h) { return vk_pim_getclassname(vk_morvelanlayer_getpim(h)); }
inline int getnblink(vk_tmorvelanholder *h) { return vk_pim_getnblink(vk_morvelanlayer_getpim(h)); }
inline int getnbadress(vk_tmorvelanholder *h) { return vk_pim_getnbadress(vk_morvelanlayer_getpim(h)); }
// The address is meant within the class of h, whereas setbreakpoint above is a plain alias that
// gets no holder.
inline void setuserbreakpoint(vk_tmorvelanholder *h, int address) {
  vk_pim_setuserbreakpoint(vk_morvelanlayer_getpim(h), address);
}
// Spelled with one d here and with two in the engine, so a search for one spelling misses the
// other. The result is the address that execute takes.
inline int getlabeladress(vk_tmorvelanholder *h, const char *label) {
  return vk_pim_getlabeladdress(vk_morvelanlayer_getpim(h), label);
}
// The four register functions take the same vk_tpimfunction type and differ only in the engine
// call behind them, so the compiler cannot notice when the wrong one is picked for a function's
// result.
inline int registerintfunction(vk_tmorvelanholder *h, const char *name, vk_tpimfunction function) {
  return vk_pim_registerintfunction(vk_morvelanlayer_getpim(h), name, function);
}
inline int registerfloatfunction(vk_tmorvelanholder *h, const char *name, vk_tpimfunction function) {
  return vk_pim_registerfloatfunction(vk_morvelanlayer_getpim(h), name, function);
}
inline int registerlongfunction(vk_tmorvelanholder *h, const char *name, vk_tpimfunction function) {
  return vk_pim_registerlongfunction(vk_morvelanlayer_getpim(h), name, function);
}
inline int registervoidfunction(vk_tmorvelanholder *h, const char *name, vk_tpimfunction function) {
  return vk_pim_registervoidfunction(vk_morvelanlayer_getpim(h), name, function);
}
inline int getnamedvariable(vk_tmorvelanholder *h, const char *name) {
  return vk_pim_getnamedvariable(vk_morvelanlayer_getpim(h), name);
}
// Looks the variable up by name in the holder's class; getindexedvariabletype above is a plain
// alias without a holder.
inline int getvariabletype(vk_tmorvelanholder *h, const char *name) {
  return vk_pim_getvariabletype(vk_morvelanlayer_getpim(h), name);
}
// The usual sequence matches the shell's own runprogram: h = compile(name), stop if h is null,
// execute(h, getlabeladress(h, "main"), 0, 0.0f, nullptr), then freelink(h). The last three
// arguments are handed on unchanged as the program's inputs.
inline int execute(vk_tmorvelanholder *h, int address, int d0, float f0, void *a0) {
  return vk_pim_execute(vk_morvelanlayer_getpim(h), address, d0, f0, a0);
}

// Entries that give a class: a new holder for a class they make, the class's holder otherwise.
vk_tmorvelanholder *compile(const char *filename);
// Null when no class was loaded, and also when the holder could not be allocated, so test the
// result before use. The new holder is bound without looking for an earlier parent value.
vk_tmorvelanholder *load(const char *filename);
// Although it reads like a plain getter, it may allocate: a class without a parent value gets its
// holder at the first request. Later requests give the same pointer, so holders can be compared to
// tell whether two classes are the same.
vk_tmorvelanholder *getindexedclass(int index);
// Null does not prove that the name is unknown: a class whose parent value was bound by another
// owner also gives null.
vk_tmorvelanholder *getnamedclass(const char *name);
// Unwraps h, asks the engine for the link and wraps the class it gets. The linked class has a
// holder of its own, which lives as long as that class and not as long as h; no reference is added
// here.
vk_tmorvelanholder *getlink(vk_tmorvelanholder *h, int index);
}  // namespace pim

// Strings.
namespace str {
inline void head0() {}
inline void head1() {}
inline constexpr auto &importcb = ::vk_str_importcb;
// Shares its name with the C library's getchar, so a using-directive for this namespace makes the
// bare name ambiguous wherever the library's is declared.
inline constexpr auto &getchar = ::vk_str_getchar;
inline constexpr auto &setchar = ::vk_str_setchar;
inline constexpr auto &getsize = ::vk_str_getsize;
inline constexpr auto &setsize = ::vk_str_setsize;
inline constexpr auto &clear = ::vk_str_clear;
// Destination first, source second. The shell starts a text with copy and only then extends it
// with append, since append needs a text already in the buffer.
inline constexpr auto &copy = ::vk_str_copy;
// The shell's calls pass no buffer size. Its resolvecommandline adds up the lengths beforehand,
// with 2 more for a pair of quotes: parts of 10, 8 and 5 characters count as 25, and a sum above
// vk_stringmax is given up before anything is written.
inline constexpr auto &append = ::vk_str_append;
inline constexpr auto &appendcr = ::vk_str_appendcr;
inline constexpr auto &appendtab = ::vk_str_appendtab;
inline constexpr auto &appendchar = ::vk_str_appendchar;
inline constexpr auto &appenddirseparator = ::vk_str_appenddirseparator;
inline constexpr auto &cmp = ::vk_str_cmp;
// Gives 0 for a match, as strcmp does, so the result must be compared with 0 and not used as a
// truth value.
inline constexpr auto &cmpcase = ::vk_str_cmpcase;
inline constexpr auto &getcrc = ::vk_str_getcrc;
inline constexpr auto &getcrccase = ::vk_str_getcrccase;
inline constexpr auto &find = ::vk_str_find;
inline constexpr auto &findcase = ::vk_str_findcase;
inline constexpr auto &findwordonly = ::vk_str_findwordonly;
inline constexpr auto &findcasewordonly = ::vk_str_findcasewordonly;
inline constexpr auto &replace = ::vk_str_replace;
inline constexpr auto &replacecase = ::vk_str_replacecase;
inline constexpr auto &replacewordonly = ::vk_str_replacewordonly;
inline constexpr auto &replacecasewordonly = ::vk_str_replacecasewordonly;
inline constexpr auto &middle = ::vk_str_middle;
inline constexpr auto &ucase = ::vk_str_ucase;
inline constexpr auto &lcase = ::vk_str_lcase;
inline constexpr auto &ltrim = ::vk_str_ltrim;
inline constexpr auto &rtrim = ::vk_str_rtrim;
inline constexpr auto &getfiledirectory = ::vk_str_getfiledirectory;
inline constexpr auto &getfilename = ::vk_str_getfilename;
// The extension comes without its dot: "init.pec" gives "pec", which is the form the shell
// compares with its lists.
inline constexpr auto &getfileextension = ::vk_str_getfileextension;
inline constexpr auto &convertunicode = ::vk_str_convertunicode;
inline constexpr auto &inttodec = ::vk_str_inttodec;
inline constexpr auto &longtodec = ::vk_str_longtodec;
inline constexpr auto &inttohex = ::vk_str_inttohex;
inline constexpr auto &longtohex = ::vk_str_longtohex;
inline constexpr auto &inttobin = ::vk_str_inttobin;
inline constexpr auto &longtobin = ::vk_str_longtobin;
inline constexpr auto &floattodec = ::vk_str_floattodec;
inline constexpr auto &appenddec = ::vk_str_appenddec;
inline constexpr auto &appendhex = ::vk_str_appendhex;
inline constexpr auto &appendbin = ::vk_str_appendbin;
inline constexpr auto &appendlongdec = ::vk_str_appendlongdec;
inline constexpr auto &appendlonghex = ::vk_str_appendlonghex;
inline constexpr auto &appendlongbin = ::vk_str_appendlongbin;
inline constexpr auto &appendfloat = ::vk_str_appendfloat;
inline constexpr auto &dectoint = ::vk_str_dectoint;
inline constexpr auto &dectolong = ::vk_str_dectolong;
inline constexpr auto &dectofloat = ::vk_str_dectofloat;
inline constexpr auto &duplicatedoublequote = ::vk_str_duplicatedoublequote;
}  // namespace str

}  // namespace vk_morvelanlayer
