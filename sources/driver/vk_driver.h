// The platform driver: the only way the engine reaches the operating system.
#pragma once

#include "core/vk_types.h"
#include "script/vk_plugin.h"

// The table of entry points handed to native plugin libraries: 25 consecutive 32-bit words.
// Its layout is an interface with separately built plugins and never changes.
struct vk_texternplugin {
  vk_ref<void> handle;  // the plugin library handle; 0 in the table built by vk_driver_start
  vk_fnref<int (*)(int, char *)> getargumentstringonly;
  vk_fnref<int (*)(int, char *)> getargumentstring;
  vk_fnref<int (*)(int, int *)> getargumentint;
  vk_fnref<int (*)(int, float *)> getargumentfloat;
  vk_fnref<int (*)(int, void **)> getargumentvoid;
  vk_fnref<int (*)(int, int)> setargumentint;
  vk_fnref<int (*)(int, float)> setargumentfloat;
  vk_fnref<int (*)(int, void *)> setargumentvoid;
  vk_fnref<int (*)(int)> callbackgetintparameter;
  vk_fnref<void (*)(int, int)> callbacksetintparameter;
  vk_fnref<float (*)(int)> callbackgetfloatparameter;
  vk_fnref<void (*)(int, float)> callbacksetfloatparameter;
  vk_fnref<void * (*)(int)> callbackgetvoidparameter;
  vk_fnref<void (*)(int, void *)> callbacksetvoidparameter;
  vk_fnref<vk_tplugincallback * (*)(const char *, vk_tpluginfunction, int)> callbackinsert;
  vk_fnref<void (*)(vk_tplugincallback *)> callbackdelete;
  vk_fnref<void (*)()> callbackfree;
  vk_fnref<vk_tplugincallback * (*)(int, char *, vk_tpluginfunction *)> callbackgetindexedfunction;
  vk_fnref<vk_tplugincallback * (*)(vk_tplugincallback *, char *, vk_tpluginfunction *)> callbackgetlastfunction;
  vk_fnref<vk_tplugincallback * (*)(vk_tplugincallback *, char *, vk_tpluginfunction *)> callbackgetnextfunction;
  vk_fnref<vk_tplugincallback * (*)(const char *)> callbackgetnamedfunction;
  vk_fnref<int (*)(vk_tplugincallback *)> callbackrunintfunction;
  vk_fnref<float (*)(vk_tplugincallback *)> callbackrunfloatfunction;
  vk_fnref<void * (*)(vk_tplugincallback *)> callbackrunvoidfunction;
};
static_assert(sizeof(vk_texternplugin) == 25 * 4, "the plugin table is 25 words");

// Four words filled by the program entry and copied by the platform start.
struct vk_tdriverplatformextension {
  uint32_t instance;
  uint32_t reserved1;
  vk_ref<const char> commandline;
  uint32_t reserved2;
};
static_assert(sizeof(vk_tdriverplatformextension) == 16, "the platform extension record is 4 words");

// Start and stop of the process.
vk_texternplugin *vk_driver_start(const char *cmdline, int maxmem, vk_tdriverplatformextension *platformextension);
int vk_driver_stop(vk_texternplugin *table);
void vk_driver_setexternplugin(vk_texternplugin *table);
vk_texternplugin *vk_driver_getexternplugin();

// Console and messages.
void vk_driver_printconsol(const char *text);
void vk_driver_inputconsol(const char *message, char *text);
void vk_driver_messagebox(const char *text);
int vk_driver_isconsolemode();

// Clocks.
int vk_driver_getfasttimer();
int vk_driver_gettimer();
int vk_driver_gettimercount();
void vk_driver_sleep(int time);

// Date and machine.
enum { vk_drivermachinetype_x86_windows = 5 };
void vk_driver_getdate(int *date, int *time);
int vk_driver_getmachinetype();
const char *vk_driver_getmachinename();

// Arithmetic, keyboard capture and characters.
float vk_driver_sqrt(float value);
void vk_driver_installkeyboard();
void vk_driver_uninstallkeyboard();
int vk_driver_iskeyboardinstalled();
int vk_driver_inkey();
// The character vk_driver_inkey would give next, left where it is (0 for none).
int vk_driver_peekkey();

// File names: engine names use "/"; rewrites a name in place into this platform's form.
void vk_driver_convertnametofilesystem(char *name);

// Processes: 1 when the program could be started (execute does not wait, run does).
int vk_driver_execute(const char *filename, const char *argument);
int vk_driver_run(const char *filename, const char *argument);
[[noreturn]] void vk_driver_exception();

// Threads, the global lock and dynamic libraries.
typedef void (*vk_tdriverthreadfunction)(void *argument);
struct vk_tdriverthread;
int vk_driver_threadgetnbcore();
vk_tdriverthread *vk_driver_threadcreate(vk_tdriverthreadfunction function, void *argument);
void vk_driver_threadrelease(vk_tdriverthread *thread);
int vk_driver_threadgetstate(vk_tdriverthread *thread);
void vk_driver_threadpause(vk_tdriverthread *thread);
void vk_driver_threadresume(vk_tdriverthread *thread);
void vk_driver_threadswitch();
// Waits until the thread is parked (timeout in ms, -1 for none); 1 when it is, 0 on timeout.
int vk_driver_threadwaitidle(vk_tdriverthread *thread, int timeoutms);
// Wakes every waiter on thread states after a change made under the global lock.
void vk_driver_threadnotify();
// Waits under the global lock until ready(context) is non-zero (timeout in ms, -1 for none);
// 1 when it is, 0 on timeout. Changes that make it true must be announced by vk_driver_threadnotify.
int vk_driver_threadwaituntil(int (*ready)(void *context), void *context, int timeoutms);
void vk_driver_threadlock();
void vk_driver_threadunlock();
void *vk_driver_openlibrary(const char *filename);
void *vk_driver_getlibrary(void *library, const char *functionname);
void vk_driver_closelibrary(void *library);
// Plugin libraries (vk_driver_linuxlibrary.cpp): a name with a directory opens as it is, a bare
// name only from the current directory or the executable's (never the system's search path).
void *vk_driver_openpluginlibrary(const char *filename);
// 1 when the function of a function word (directly or through its low trampoline) lies in the
// library's image, else 0.
int vk_driver_libraryowns(void *library, uint32_t functionword);
// 1 when two library handles hold one loaded image (the same file opened twice), else 0.
int vk_driver_issamelibrary(void *library1, void *library2);
// Prints the prompt and reads one whole line of standard input into text (512 bytes, line end
// removed, a longer line cut); 0, or -1 at the end of the input.
int vk_driver_inputconsolline(const char *message, char *text);

// Fill and move offered to the platform first; 0 when it declines. Every platform declines, and
// the answer is inline so that the callers' short fills and moves cost no call.
inline int vk_driver_dspfill(void *, int, int) { return 0; }
inline int vk_driver_dspmove(const void *, void *, int) { return 0; }

// Display modes, set-mode and presentation.
int vk_driver_enumeratemodes();
void vk_driver_screensetmode(int nummode);
void vk_driver_screensetdefaultmode();
void vk_driver_stopdisplay();
void vk_driver_screenflush2d();
void vk_driver_readinput();
void vk_driver_framepacing();
// Size of the desktop (0 x 0 without a display).
void vk_driver_getdesktopsize(int *sizex, int *sizey);

// Extension calls: key 10 switches full screen (value 1) or back to a window (value 0).
enum { vk_driver_extfullscreenmode = 10 };
void vk_driver_extsetint(int type, int value);

// Raw memory for the heaps: always below 4 GiB, so that scripts can hold its addresses.
void *vk_driver_memalloc(int size);
void vk_driver_memdealloc(void *pointer);
void *vk_driver_memrealloc(void *pointer, int size);
// The word of a function for scripts and records: the function itself when it lies below 4 GiB,
// else a low trampoline that jumps to it (made once per function); 0 when none can be made.
uint32_t vk_driver_lowfunction(vk_tanyfunction function);

// Process end: exit code 0 for a normal end, non-zero for a fatal one.
[[noreturn]] void vk_driver_exit();
[[noreturn]] void vk_driver_exitfatal();
enum { vk_driver_fatalexitcode = 3 };

// This platform's allocator of memory below 4 GiB (vk_driver_memalloc's own; also for tests that
// put an allocator of their own in front of it).
void *vk_driver_lowalloc(size_t size);
void *vk_driver_lowrealloc(void *pointer, size_t size);
void vk_driver_lowfree(void *pointer);

// Test support: replaces the system allocator under the heaps (null functions restore it). The
// memory given must lie below 4 GiB.
typedef void *(*vk_tdrivermemalloc)(size_t size);
typedef void *(*vk_tdrivermemrealloc)(void *pointer, size_t size);
typedef void (*vk_tdrivermemdealloc)(void *pointer);
void vk_driver_setmemoryfunctions(vk_tdrivermemalloc alloc, vk_tdrivermemrealloc realloc,
                                  vk_tdrivermemdealloc dealloc);

// ---------------------------------------------------------------------------------------------
// File system (vk_driver_linuxfile.cpp). Names are in engine form ("/" separators); a disk file
// is an opaque stream pointer. The file module is the only caller inside the engine.
// ---------------------------------------------------------------------------------------------
enum { vk_driver_specialdirhome = 0, vk_driver_specialdirtmp = 1 };

void vk_driver_convertnamefromfilesystem(char *name);
void vk_driver_getexecutablefilename(char *buffer);

// mode 1 reads; mode 0 reads and writes, creating a missing file and never truncating one.
void *vk_driver_fileopen(const char *name, int mode, int *size);
// Creates a new empty file only when no file of that name exists (the test and the creation are
// one step, so two processes never take the same name): 1 created, 0 the name is taken, -1 the
// file cannot be made. Cached memory blocks reserve their temporary files through it.
int vk_driver_filecreatenew(const char *name);
int vk_driver_fileread(void *stream, void *buffer, int n);
int vk_driver_filewrite(void *stream, const void *buffer, int n);
// Writes n bytes at the file's end as it is now (whatever else wrote there since) and flushes
// them: the count written, or -1 and nothing written when name (the name the stream was opened
// with) no longer leads to the open file (deleted, renamed or replaced since, or a relative name
// seen from another current directory), so a writer that wants the file at its name opens it
// again. Where open files cannot be deleted or renamed, the name is not looked at.
int vk_driver_fileappend(void *stream, const char *name, const void *buffer, int n);
// A function called first by every call that changes what a name leads to (a file killed, a
// directory deleted, the current directory changed), before the change: a module that keeps a
// stream open under a name closes it there and opens the name again when it next needs it.
void vk_driver_setfilenamehook(void (*hook)());
int vk_driver_fileseek(void *stream, int offset, int origin);
int vk_driver_filetell(void *stream);
void vk_driver_fileclose(void *stream);
// Cuts the file to size bytes (flushing it first); 0 done, -1 not.
int vk_driver_filetruncate(void *stream, int size);
int vk_driver_filekill(const char *name);
// The size of a regular file that could be opened for reading, without opening it; -1 for a
// missing or unreadable name, a directory, or a file past 2 GiB.
int vk_driver_filegetsize(const char *name);
// 1 when both names lead to one existing file, else 0.
int vk_driver_fileissame(const char *name1, const char *name2);
void vk_driver_filereadasync(void *stream, void *buffer, int n);
int vk_driver_fileisasyncready();
void vk_driver_fileasyncstop();

// Listings of the current directory: files, then directories; an empty name ends a listing.
void vk_driver_getfirstfile(char *name);
void vk_driver_getnextfile(char *name);
void vk_driver_closegetfile();
void vk_driver_getfirstdirectory(char *name);
void vk_driver_getnextdirectory(char *name);
void vk_driver_closegetdirectory();

// Volumes are the mounted file systems, named by their mount points.
void vk_driver_getfirstvolume(char *name);
void vk_driver_getnextvolume(char *name);
void vk_driver_closegetvolume();
void vk_driver_getcurrentvolume(char *name);
int vk_driver_setcurrentvolume(const char *name);

void vk_driver_getcurrentdirectory(char *name);
int vk_driver_setcurrentdirectory(const char *name);
void vk_driver_setrootdirectory();
void vk_driver_setparentdirectory();
void vk_driver_setstartupdirectory();
int vk_driver_createdirectory(const char *name);
int vk_driver_deletedirectory(const char *name);
void vk_driver_getspecialdirectory(char *name, int type);

// Memory-card saves: one "<name>.sav" file per save in the engine's folder of the user's data folder.
int vk_driver_memorycardload(const char *name, void **buffer, int *size);
int vk_driver_memorycardsave(const char *name, const void *buffer, int size);
// Test support: the folder that holds the saves, for the running user.
void vk_driver_getmemorycarddirectory(char *name);
// ---------------------------------------------------------------------------------------------
