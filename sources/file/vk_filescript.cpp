// Script operations of the file and memory-file modules. Names read by the operations are taken by
// value (literals are accepted); names and strings the operations write are the script's own,
// changed in place; declared out-arguments are written back through the argument accessors.
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "file/vk_filescriptwrap.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;
using vk_filescriptwrap::plain;
using vk_filescriptwrap::readinto;

// Fetches the request object for the asynchronous read and stop bindings. onobject calls this
// first and, on null, returns 0 without reading the other arguments or calling the operation.
vk_tfileasync *requestarg() {
  auto *request = static_cast<vk_tfileasync *>(P(0));
  VK_PIMSCRIPT_NULL(request, nullptr);
  return request;
}

// (text by reference, written) -> nothing; a null text is reported.
template <void (*op)(char *)>
int intotext() {
  // The operation writes straight into this text, so the pointer must be the script variable's own
  // storage and not a copy; nothing is written back afterwards, unlike the handle bindings below.
  char *text = C(0);
  VK_PIMSCRIPT_NULL(text, 0);
  op(text);
  return 0;
}

// (handle, buffer, count) -> count; a null buffer is reported and gives -1.
template <typename B, int (*op)(int, B, int)>
int transfer() {
  void *buffer = P(1);
  // Tested before the handle and count are read, so op is not called with a null buffer. The
  // result -1 keeps this case apart from a count of 0.
  VK_PIMSCRIPT_NULL(buffer, -1);
  // The cast to B lets one template serve both directions: the readers take void * and the writers
  // const void *.
  return op(I(0), static_cast<B>(buffer), I(2));
}

// (handle, string by reference) -> count
template <int (*op)(int, char *)>
int readtext() {
  char *text = C(1);
  VK_PIMSCRIPT_NULL(text, 0);
  // op is passed no size, so the script's variable must have room for the string that is read.
  return op(I(0), text);
}

// Each row ties a script name to a callable that fetches its own arguments. plain derives the
// fetching from the operation's signature; the lambdas serve operations with out-arguments, which
// need a local variable to write to and then a copy back to the script.
const vk_tpimbinding filetable[] = {
    vk_pim_bindint("vk_file_ginstall", vk_file_ginstall),
    vk_pim_bindint("vk_file_open",
                   [] {
                     // Starts as -1 so that the script receives -1, and not an indeterminate
                     // value, if the open leaves the variable alone.
                     int handle = -1;
                     // Slot 1 is skipped because it is the handle going out: the name comes from
                     // slot 0 and the last parameter from slot 2.
                     vk_file_open(S(0), &handle, I(2));
                     vk_pim_setargumentint(1, handle);
                     return 0;
                   }),
    vk_pim_bindint("vk_file_read", transfer<void *, vk_file_read>),
    vk_pim_bindint("vk_file_readcpu", transfer<void *, vk_file_readcpu>),
    vk_pim_bindint("vk_file_write", transfer<const void *, vk_file_write>),
    vk_pim_bindint("vk_file_writecpu", transfer<const void *, vk_file_writecpu>),
    vk_pim_bindint("vk_file_seek", plain<vk_file_seek>),
    vk_pim_bindint("vk_file_getpos", plain<vk_file_getpos>),
    vk_pim_bindint("vk_file_close", plain<vk_file_close>),
    vk_pim_bindint("vk_file_resetcache", plain<vk_file_resetcache>),
    vk_pim_bindint("vk_file_getcachesize", plain<vk_file_getcachesize>),
    vk_pim_bindint("vk_file_setcachesize", plain<vk_file_setcachesize>),
    vk_pim_bindint("vk_file_readdata", plain<vk_file_readdata>),
    vk_pim_bindint("vk_file_writedata", plain<vk_file_writedata>),
    vk_pim_bindint("vk_file_readpackeddata", plain<vk_file_readpackeddata>),
    vk_pim_bindint("vk_file_writepackeddata", plain<vk_file_writepackeddata>),
    vk_pim_bindint("vk_file_readpackedstring", readtext<vk_file_readpackedstring>),
    vk_pim_bindint("vk_file_writepackedstring", plain<vk_file_writepackedstring>),
    vk_pim_bindint("vk_file_readint8", readinto<int, vk_file_readint8>),
    vk_pim_bindint("vk_file_readuint8", readinto<int, vk_file_readuint8>),
    vk_pim_bindint("vk_file_readint16", readinto<int, vk_file_readint16>),
    vk_pim_bindint("vk_file_readuint16", readinto<int, vk_file_readuint16>),
    vk_pim_bindint("vk_file_readint", readinto<int, vk_file_readint>),
    vk_pim_bindint("vk_file_readfloat", readinto<float, vk_file_readfloat>),
    vk_pim_bindint("vk_file_readfloat64", readinto<float, vk_file_readfloat64>),
    vk_pim_bindint("vk_file_readlong", readinto<vk_long, vk_file_readlong>),
    vk_pim_bindint("vk_file_readvoid", readinto<void *, vk_file_readvoid>),
    vk_pim_bindint("vk_file_readstring", readtext<vk_file_readstring>),
    vk_pim_bindint("vk_file_writeint8", plain<vk_file_writeint8>),
    vk_pim_bindint("vk_file_writeint16", plain<vk_file_writeint16>),
    vk_pim_bindint("vk_file_writeint", plain<vk_file_writeint>),
    vk_pim_bindint("vk_file_writefloat", plain<vk_file_writefloat>),
    vk_pim_bindint("vk_file_writefloat64", plain<vk_file_writefloat64>),
    vk_pim_bindint("vk_file_writelong", plain<vk_file_writelong>),
    vk_pim_bindint("vk_file_writevoid", plain<vk_file_writevoid>),
    vk_pim_bindint("vk_file_writestring", plain<vk_file_writestring>),
    vk_pim_bindvoid("vk_file_asyncstart", plain<vk_file_asyncstart>),
    vk_pim_bindint("vk_file_asyncread", vk_filescriptwrap::onobject<requestarg, vk_file_asyncread>),
    vk_pim_bindint("vk_file_asyncstop", vk_filescriptwrap::onobject<requestarg, vk_file_asyncstop>),
    vk_pim_bindint("vk_file_convertenvvarname", intotext<vk_file_convertenvvarname>),
    // Whole files.
    vk_pim_bindint("vk_file_getsize", plain<vk_file_getsize>),
    vk_pim_bindint("vk_file_kill", plain<vk_file_kill>),
    vk_pim_bindint("vk_file_load",
                   [] {
                     void *buffer = nullptr;
                     int size = vk_file_load(S(0), &buffer);
                     // The script's variable is written only for a positive size. After an empty
                     // or failed load it keeps its earlier value, so the script must test the
                     // returned size before it uses the buffer.
                     if (size > 0) vk_pim_setargumentvoid(1, buffer);
                     return size;
                   }),
    vk_pim_bindint("vk_file_save", plain<vk_file_save>),
    vk_pim_bindint("vk_file_copy", plain<vk_file_copy>),
    vk_pim_bindint("vk_file_append", plain<vk_file_append>),
    vk_pim_bindint("vk_file_middle", plain<vk_file_middle>),
    vk_pim_bindint("vk_file_backup", plain<vk_file_backup>),
    vk_pim_bindint("vk_file_xdel", plain<vk_file_xdel>),
    vk_pim_bindint("vk_file_openinmemory",
                   [] {
                     // Same slots as vk_file_open: the name in 0, the handle written back to 1,
                     // the last parameter read from 2.
                     int handle = -1;
                     vk_file_openinmemory(S(0), &handle, I(2));
                     vk_pim_setargumentint(1, handle);
                     return 0;
                   }),
    vk_pim_bindint("vk_file_closeinmemory", plain<vk_file_closeinmemory>),
    // Directories and volumes.
    vk_pim_bindint("vk_file_getfirstfile", intotext<vk_file_getfirstfile>),
    vk_pim_bindint("vk_file_getnextfile", intotext<vk_file_getnextfile>),
    vk_pim_bindint("vk_file_closegetfile", call0<vk_file_closegetfile>),
    vk_pim_bindint("vk_file_getfirstdirectory", intotext<vk_file_getfirstdirectory>),
    vk_pim_bindint("vk_file_getnextdirectory", intotext<vk_file_getnextdirectory>),
    vk_pim_bindint("vk_file_closegetdirectory", call0<vk_file_closegetdirectory>),
    vk_pim_bindint("vk_file_getfirstvolume", intotext<vk_file_getfirstvolume>),
    vk_pim_bindint("vk_file_getnextvolume", intotext<vk_file_getnextvolume>),
    vk_pim_bindint("vk_file_closegetvolume", call0<vk_file_closegetvolume>),
    vk_pim_bindint("vk_file_getcurrentdirectory", intotext<vk_file_getcurrentdirectory>),
    vk_pim_bindint("vk_file_setcurrentdirectory", plain<vk_file_setcurrentdirectory>),
    vk_pim_bindint("vk_file_setrootdirectory", call0<vk_file_setrootdirectory>),
    vk_pim_bindint("vk_file_setparentdirectory", call0<vk_file_setparentdirectory>),
    vk_pim_bindint("vk_file_createdirectory", plain<vk_file_createdirectory>),
    vk_pim_bindint("vk_file_deletedirectory", plain<vk_file_deletedirectory>),
    vk_pim_bindint("vk_file_createdirectoryrecursive", plain<vk_file_createdirectoryrecursive>),
    vk_pim_bindint("vk_file_deletedirectoryrecursive", plain<vk_file_deletedirectoryrecursive>),
    vk_pim_bindint("vk_file_getcurrentvolume", intotext<vk_file_getcurrentvolume>),
    vk_pim_bindint("vk_file_setcurrentvolume", plain<vk_file_setcurrentvolume>),
    // Memory-card saves
    vk_pim_bindint("vk_file_memorycardsave", plain<vk_file_memorycardsave>),
    vk_pim_bindint("vk_file_memorycardload", loadblock<vk_file_memorycardload>),
};

const vk_tpimbinding filememorytable[] = {
    vk_pim_bindint("vk_filememory_ginstall", vk_filememory_ginstall),
    vk_pim_bindint("vk_filememory_install", plain<vk_filememory_install>),
    vk_pim_bindint("vk_filememory_directinstall", plain<vk_filememory_directinstall>),
    vk_pim_bindint("vk_filememory_directcreate", plain<vk_filememory_directcreate>),
    vk_pim_bindint("vk_filememory_getbuffer",
                   [] {
                     // For a name that is not registered the lookup gives -1, and the script
                     // receives a null buffer and a size of 0.
                     void *buffer = nullptr;
                     int size = 0;
                     vk_filememory_getbuffer(S(0), &buffer, &size);
                     // Written back in every case, unlike in vk_file_load, so an old address does
                     // not linger in the script's variable. The pointer leads to the entry's own
                     // bytes and not to a copy: it must not be freed by the script, nor used after
                     // the file is resized or uninstalled.
                     vk_pim_setargumentvoid(1, buffer);
                     vk_pim_setargumentint(2, size);
                     return 0;
                   }),
    vk_pim_bindint("vk_filememory_isinstalled", plain<vk_filememory_isinstalled>),
    vk_pim_bindint("vk_filememory_uninstall", plain<vk_filememory_uninstall>),
};

}  // namespace

// The row count is computed from the table, so a row can be added without a change here.
int vk_file_importcb() { return vk_pim_importmodule("vk_file", filetable, sizeof filetable / sizeof filetable[0]); }
// This function is itself a row of the table it registers, so a script can call it by name.
int vk_file_ginstall() { return vk_file_importcb(); }

int vk_filememory_importcb() {
  // Memory files form a module of their own, apart from vk_file, although both tables stand side
  // by side here.
  return vk_pim_importmodule("vk_filememory", filememorytable, sizeof filememorytable / sizeof filememorytable[0]);
}
int vk_filememory_ginstall() { return vk_filememory_importcb(); }
