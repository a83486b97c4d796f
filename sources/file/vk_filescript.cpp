// Script operations of the file and memory-file modules. Names read by the operations are taken by
// value (literals are accepted); names and strings the operations write are the script's own,
// changed in place; declared out-arguments are written back through the argument accessors.
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// (name by value) -> int
template <int (*op)(const char *)>
int byname() {
  return op(S(0));
}

// (name by value) -> nothing
template <void (*op)(const char *)>
int byname0() {
  op(S(0));
  return 0;
}

// (source, destination by value) -> nothing
template <void (*op)(const char *, const char *)>
int twonames() {
  op(S(0), S(1));
  return 0;
}

// (text by reference, written) -> nothing; a null text is reported.
template <void (*op)(char *)>
int intotext() {
  char *text = C(0);
  VK_PIMSCRIPT_NULL(text, 0);
  op(text);
  return 0;
}

template <void (*op)()>
int noargument() {
  op();
  return 0;
}

// (handle, buffer, count) -> count; a null buffer is reported and gives -1.
template <typename B, int (*op)(int, B, int)>
int transfer() {
  void *buffer = P(1);
  VK_PIMSCRIPT_NULL(buffer, -1);
  return op(I(0), static_cast<B>(buffer), I(2));
}

// (handle, out value) -> count, the value written back to the script's variable.
template <int (*op)(int, int *)>
int readinto() {
  int v = 0;
  int n = op(I(0), &v);
  vk_pim_setargumentint(1, v);
  return n;
}

template <int (*op)(int, float *)>
int readfloatinto() {
  float v = 0;
  int n = op(I(0), &v);
  vk_pim_setargumentfloat(1, v);
  return n;
}

// (handle, string by reference) -> count
template <int (*op)(int, char *)>
int readtext() {
  char *text = C(1);
  VK_PIMSCRIPT_NULL(text, 0);
  return op(I(0), text);
}

const vk_tpimbinding filetable[] = {
    vk_pim_bindint("vk_file_ginstall", vk_file_ginstall),
    vk_pim_bindint("vk_file_open",
                   [] {
                     int handle = -1;
                     vk_file_open(S(0), &handle, I(2));
                     vk_pim_setargumentint(1, handle);
                     return 0;
                   }),
    vk_pim_bindint("vk_file_read", transfer<void *, vk_file_read>),
    vk_pim_bindint("vk_file_readcpu", transfer<void *, vk_file_readcpu>),
    vk_pim_bindint("vk_file_write", transfer<const void *, vk_file_write>),
    vk_pim_bindint("vk_file_writecpu", transfer<const void *, vk_file_writecpu>),
    vk_pim_bindint("vk_file_seek",
                   [] {
                     vk_file_seek(I(0), I(1), I(2));
                     return 0;
                   }),
    vk_pim_bindint("vk_file_getpos", [] { return vk_file_getpos(I(0)); }),
    vk_pim_bindint("vk_file_close",
                   [] {
                     vk_file_close(I(0));
                     return 0;
                   }),
    vk_pim_bindint("vk_file_resetcache",
                   [] {
                     vk_file_resetcache(I(0));
                     return 0;
                   }),
    vk_pim_bindint("vk_file_getcachesize", [] { return vk_file_getcachesize(); }),
    vk_pim_bindint("vk_file_setcachesize",
                   [] {
                     vk_file_setcachesize(I(0));
                     return 0;
                   }),
    vk_pim_bindint("vk_file_readdata",
                   [] {
                     vk_file_readdata(I(0), I(1), I(2), P(3), I(4));
                     return 0;
                   }),
    vk_pim_bindint("vk_file_writedata", [] { return vk_file_writedata(I(0), I(1), P(2), I(3)); }),
    vk_pim_bindint("vk_file_readpackeddata",
                   [] {
                     vk_file_readpackeddata(I(0), I(1), P(2), I(3));
                     return 0;
                   }),
    vk_pim_bindint("vk_file_writepackeddata", [] { return vk_file_writepackeddata(I(0), I(1), P(2), I(3)); }),
    vk_pim_bindint("vk_file_readpackedstring", readtext<vk_file_readpackedstring>),
    vk_pim_bindint("vk_file_writepackedstring", [] { return vk_file_writepackedstring(I(0), S(1)); }),
    vk_pim_bindint("vk_file_readint8", readinto<vk_file_readint8>),
    vk_pim_bindint("vk_file_readuint8", readinto<vk_file_readuint8>),
    vk_pim_bindint("vk_file_readint16", readinto<vk_file_readint16>),
    vk_pim_bindint("vk_file_readuint16", readinto<vk_file_readuint16>),
    vk_pim_bindint("vk_file_readint", readinto<vk_file_readint>),
    vk_pim_bindint("vk_file_readfloat", readfloatinto<vk_file_readfloat>),
    vk_pim_bindint("vk_file_readfloat64", readfloatinto<vk_file_readfloat64>),
    vk_pim_bindint("vk_file_readlong",
                   [] {
                     long v = 0;
                     int n = vk_file_readlong(I(0), &v);
                     vk_pim_setargumentlong(1, v);
                     return n;
                   }),
    vk_pim_bindint("vk_file_readvoid",
                   [] {
                     void *v = nullptr;
                     int n = vk_file_readvoid(I(0), &v);
                     vk_pim_setargumentvoid(1, v);
                     return n;
                   }),
    vk_pim_bindint("vk_file_readstring", readtext<vk_file_readstring>),
    vk_pim_bindint("vk_file_writeint8", [] { return vk_file_writeint8(I(0), I(1)); }),
    vk_pim_bindint("vk_file_writeint16", [] { return vk_file_writeint16(I(0), I(1)); }),
    vk_pim_bindint("vk_file_writeint", [] { return vk_file_writeint(I(0), I(1)); }),
    vk_pim_bindint("vk_file_writefloat", [] { return vk_file_writefloat(I(0), F(1)); }),
    vk_pim_bindint("vk_file_writefloat64", [] { return vk_file_writefloat64(I(0), F(1)); }),
    vk_pim_bindint("vk_file_writelong", [] { return vk_file_writelong(I(0), L(1)); }),
    vk_pim_bindint("vk_file_writevoid", [] { return vk_file_writevoid(I(0), P(1)); }),
    vk_pim_bindint("vk_file_writestring", [] { return vk_file_writestring(I(0), S(1)); }),
    vk_pim_bindvoid("vk_file_asyncstart",
                    [] { return static_cast<void *>(vk_file_asyncstart(I(0), I(1), P(2), I(3))); }),
    vk_pim_bindint("vk_file_asyncread",
                   [] {
                     auto *request = static_cast<vk_tfileasync *>(P(0));
                     VK_PIMSCRIPT_NULL(request, 0);
                     return vk_file_asyncread(request);
                   }),
    vk_pim_bindint("vk_file_asyncstop",
                   [] {
                     auto *request = static_cast<vk_tfileasync *>(P(0));
                     VK_PIMSCRIPT_NULL(request, 0);
                     vk_file_asyncstop(request);
                     return 0;
                   }),
    vk_pim_bindint("vk_file_convertenvvarname", intotext<vk_file_convertenvvarname>),
    // Whole files.
    vk_pim_bindint("vk_file_getsize", byname<vk_file_getsize>),
    vk_pim_bindint("vk_file_kill", byname<vk_file_kill>),
    vk_pim_bindint("vk_file_load",
                   [] {
                     void *buffer = nullptr;
                     int size = vk_file_load(S(0), &buffer);
                     if (size > 0) vk_pim_setargumentvoid(1, buffer);
                     return size;
                   }),
    vk_pim_bindint("vk_file_save",
                   [] {
                     vk_file_save(S(0), P(1), I(2));
                     return 0;
                   }),
    vk_pim_bindint("vk_file_copy", twonames<vk_file_copy>),
    vk_pim_bindint("vk_file_append", twonames<vk_file_append>),
    vk_pim_bindint("vk_file_middle",
                   [] {
                     vk_file_middle(S(0), S(1), I(2), I(3));
                     return 0;
                   }),
    vk_pim_bindint("vk_file_backup", byname0<vk_file_backup>),
    vk_pim_bindint("vk_file_xdel", byname0<vk_file_xdel>),
    vk_pim_bindint("vk_file_openinmemory",
                   [] {
                     int handle = -1;
                     vk_file_openinmemory(S(0), &handle, I(2));
                     vk_pim_setargumentint(1, handle);
                     return 0;
                   }),
    vk_pim_bindint("vk_file_closeinmemory",
                   [] {
                     vk_file_closeinmemory(I(0));
                     return 0;
                   }),
    // Directories and volumes.
    vk_pim_bindint("vk_file_getfirstfile", intotext<vk_file_getfirstfile>),
    vk_pim_bindint("vk_file_getnextfile", intotext<vk_file_getnextfile>),
    vk_pim_bindint("vk_file_closegetfile", noargument<vk_file_closegetfile>),
    vk_pim_bindint("vk_file_getfirstdirectory", intotext<vk_file_getfirstdirectory>),
    vk_pim_bindint("vk_file_getnextdirectory", intotext<vk_file_getnextdirectory>),
    vk_pim_bindint("vk_file_closegetdirectory", noargument<vk_file_closegetdirectory>),
    vk_pim_bindint("vk_file_getfirstvolume", intotext<vk_file_getfirstvolume>),
    vk_pim_bindint("vk_file_getnextvolume", intotext<vk_file_getnextvolume>),
    vk_pim_bindint("vk_file_closegetvolume", noargument<vk_file_closegetvolume>),
    vk_pim_bindint("vk_file_getcurrentdirectory", intotext<vk_file_getcurrentdirectory>),
    vk_pim_bindint("vk_file_setcurrentdirectory", byname<vk_file_setcurrentdirectory>),
    vk_pim_bindint("vk_file_setrootdirectory", noargument<vk_file_setrootdirectory>),
    vk_pim_bindint("vk_file_setparentdirectory", noargument<vk_file_setparentdirectory>),
    vk_pim_bindint("vk_file_createdirectory", byname<vk_file_createdirectory>),
    vk_pim_bindint("vk_file_deletedirectory", byname<vk_file_deletedirectory>),
    vk_pim_bindint("vk_file_createdirectoryrecursive", byname0<vk_file_createdirectoryrecursive>),
    vk_pim_bindint("vk_file_deletedirectoryrecursive", byname0<vk_file_deletedirectoryrecursive>),
    vk_pim_bindint("vk_file_getcurrentvolume", intotext<vk_file_getcurrentvolume>),
    vk_pim_bindint("vk_file_setcurrentvolume", byname<vk_file_setcurrentvolume>),
};

const vk_tpimbinding filememorytable[] = {
    vk_pim_bindint("vk_filememory_ginstall", vk_filememory_ginstall),
    vk_pim_bindint("vk_filememory_install", byname0<vk_filememory_install>),
    vk_pim_bindint("vk_filememory_directinstall",
                   [] {
                     vk_filememory_directinstall(S(0), P(1), I(2), I(3));
                     return 0;
                   }),
    vk_pim_bindint("vk_filememory_directcreate", byname0<vk_filememory_directcreate>),
    vk_pim_bindint("vk_filememory_getbuffer",
                   [] {
                     void *buffer = nullptr;
                     int size = 0;
                     vk_filememory_getbuffer(S(0), &buffer, &size);
                     vk_pim_setargumentvoid(1, buffer);
                     vk_pim_setargumentint(2, size);
                     return 0;
                   }),
    vk_pim_bindint("vk_filememory_isinstalled", byname<vk_filememory_isinstalled>),
    vk_pim_bindint("vk_filememory_uninstall", byname0<vk_filememory_uninstall>),
};

}  // namespace

int vk_file_importcb() { return vk_pim_importmodule("vk_file", filetable, sizeof filetable / sizeof filetable[0]); }
int vk_file_ginstall() { return vk_file_importcb(); }

int vk_filememory_importcb() {
  return vk_pim_importmodule("vk_filememory", filememorytable, sizeof filememorytable / sizeof filememorytable[0]);
}
int vk_filememory_ginstall() { return vk_filememory_importcb(); }
