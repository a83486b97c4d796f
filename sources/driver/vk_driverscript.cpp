// Script operations of the platform driver: life cycle, machine, console and the print family,
// timers, memory, files and saves, libraries, threads and the global lock, display modes.
#include <cstdio>

#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "driver/vk_driverext.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_driversocket.h"
#include "driver/vk_driversound.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

// Scripts may start programs and reach native code (execute, run, openlibrary, getlibrary,
// threadcreate, memalloc) unless the build turns it off: the operations stay bound and then
// answer as if they had failed.
#ifndef VK_SCRIPTNATIVE
#define VK_SCRIPTNATIVE 1
#endif

namespace {

using namespace vk_pimscript;

// Being a constant and not an #if, this lets both settings compile the same rows: the guarded
// lambdas test it at run of the operation, and a build with VK_SCRIPTNATIVE 0 still type-checks
// the native calls. A new operation that reaches native code has to test it too, and give the 0 or
// null its callers take for failure.
constexpr bool knative = VK_SCRIPTNATIVE != 0;

// Builds "text: value" in one engine string (cut at 511 characters) and prints it.
int printline(const char *value) {
  // The label is taken here from position 0, so the callers hand over just the value, which they
  // form from position 1. Label "speed" with value "12" prints "speed: 12". The cut applies to the
  // whole line: a label of 511 characters leaves no room for the separator or the value.
  vk_tstring line;
  S label(0);
  // The copy has to come first, since it starts the string; the two appends extend what line
  // already holds.
  vk_str_copy(line, label);
  vk_str_append(line, ": ");
  vk_str_append(line, value);
  vk_driver_printconsol(line);
  return 0;
}

// Prints a 32-bit word with eight digits, padded with zeros, so that values line up: 255 gives
// 0x000000ff and -1, once cast by the caller, gives 0xffffffff. Pointers come here as words too,
// through vk_ptrtoword.
int hexline(uint32_t value) {
  // The text takes ten characters and its terminator, so 16 bytes hold any word.
  char text[16];
  snprintf(text, sizeof text, "0x%08x", value);
  return printline(text);
}

// Turns a function without parameters or result into the int function a bindint row takes. The
// operation is a template argument, so each use makes a separate plain function whose address can
// stand in the table, with no stored state. The 0 is a filler and tells the script nothing about
// the outcome.
template <void (*op)()>
int call0() {
  op();
  return 0;
}

// The same adapter for operations that take one text and give no result. One with a result needs
// its own lambda, or that result would be lost, as in the row of vk_driver_filekill, which returns
// it.
template <void (*op)(const char *)>
int callstring() {
  op(S(0));
  return 0;
}

// Operations that write into the script's own string (taken by reference).
template <void (*op)(char *)>
int callbuffer() {
  // The pointer is fetched once and tested before op runs, because op writes through it; a null
  // text ends the operation with 0.
  char *text = C(0);
  VK_PIMSCRIPT_NULL(text, 0);
  op(text);
  // These operations return void, so the 0 is no sign of success. Whatever a listing such as
  // vk_driver_getnextfile has to report, its end included, the script must read from the text
  // itself.
  return 0;
}

// The cast checks nothing at run time. The value must be a connection that
// vk_driver_networkserverconnect or vk_driver_networkclientconnect gave and that has not been
// disconnected since; a null is passed on to the driver as it is.
vk_tdriverconnection *connection(int n) { return static_cast<vk_tdriverconnection *>(P(n)); }
// Gives argument n as a material, again without a run-time check. A null comes through unchanged,
// so a row that must not pass one on has to test it itself, as the texture size row does.
vk_tmaterial3d *material(int n) { return static_cast<vk_tmaterial3d *>(P(n)); }

// Adapter for the geometry operations that take a handle and give no result. Static and dynamic
// handles share the type vk_tgeom, so the compiler accepts either with any op: the script has to
// give a handle back to operations of the kind that loaded it.
template <void (*op)(vk_tgeom *)>
int callgeom() {
  op(static_cast<vk_tgeom *>(P(0)));
  return 0;
}

// Operations on a set of materials: (count, first material).
template <void (*op)(int, vk_tmaterial3d *)>
int callmaterials() {
  // The count comes from the script and is not compared with anything here, so that many materials
  // must really lie one after the other from the pointer on.
  op(I(0), material(1));
  return 0;
}

// Adapter for release, pause and resume. The state query has a result to hand back and therefore
// uses a lambda of its own.
template <void (*op)(vk_tdriverthread *)>
int callthread() {
  op(static_cast<vk_tdriverthread *>(P(0)));
  return 0;
}

// Each row joins the name a script uses to a function without parameters that fetches its own
// arguments. The binder must fit the result: bindint for int, bindfloat for float, bindvoid for a
// pointer, which is why typed pointers are cast to void * on the way out. Lambdas serve where
// arguments need a cast, a null test or writing back. They capture nothing, since a lambda with
// captures does not convert to a plain function pointer.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_driver_ginstall", vk_driver_ginstall),
    // Life cycle, plugin table and machine.
    vk_pim_bindvoid("vk_driver_start",
                    [] {
                      return static_cast<void *>(
                          vk_driver_start(S(0), I(1), static_cast<vk_tdriverplatformextension *>(P(2))));
                    }),
    vk_pim_bindint("vk_driver_stop",
                   [] {
                     // The plugin table is tested before the driver is called, so stopping with a
                     // null table gives 0 and leaves the driver untouched.
                     auto *t = static_cast<vk_texternplugin *>(P(0));
                     VK_PIMSCRIPT_NULL(t, 0);
                     return vk_driver_stop(t);
                   }),
    vk_pim_bindvoid("vk_driver_getexternplugin", [] { return static_cast<void *>(vk_driver_getexternplugin()); }),
    vk_pim_bindint("vk_driver_setexternplugin",
                   [] {
                     // Tested first as in the stop row: a null table is not installed and the one
                     // in use stays.
                     auto *t = static_cast<vk_texternplugin *>(P(0));
                     VK_PIMSCRIPT_NULL(t, 0);
                     vk_driver_setexternplugin(t);
                     return 0;
                   }),
    vk_pim_bindint("vk_driver_getmachinetype", vk_driver_getmachinetype),
    vk_pim_bindvoid("vk_driver_getmachinename",
                    [] { return static_cast<void *>(const_cast<char *>(vk_driver_getmachinename())); }),
    vk_pim_bindint("vk_driver_getdate",
                   [] {
                     // The driver fills two locals, which are then copied into the script's
                     // arguments 0 and 1. They start at 0, so the script gets defined numbers even
                     // if the driver leaves one unset. The date does not come back as the result,
                     // which is 0.
                     int date = 0, time = 0;
                     vk_driver_getdate(&date, &time);
                     vk_pim_setargumentint(0, date);
                     vk_pim_setargumentint(1, time);
                     return 0;
                   }),
    vk_pim_bindint("vk_driver_isconsolemode", vk_driver_isconsolemode),
    vk_pim_bindint("vk_driver_exit", []() -> int { vk_driver_exit(); }),
    vk_pim_bindint("vk_driver_exception", []() -> int { vk_driver_exception(); }),
    vk_pim_bindint("vk_driver_execute", [] { return knative ? vk_driver_execute(S(0), S(1)) : 0; }),
    vk_pim_bindint("vk_driver_run", [] { return knative ? vk_driver_run(S(0), S(1)) : 0; }),

    // Screen and frame.
    vk_pim_bindint("vk_driver_screensetmode",
                   [] {
                     vk_driver_screensetmode(I(0));
                     return 0;
                   }),
    vk_pim_bindint("vk_driver_screensetdefaultmode", call0<vk_driver_screensetdefaultmode>),
    vk_pim_bindint("vk_driver_readinput", call0<vk_driver_readinput>),
    vk_pim_bindint("vk_driver_screenflush2d", call0<vk_driver_screenflush2d>),

    // Console, print family, keyboard, timers and memory.
    vk_pim_bindint("vk_driver_printconsol", callstring<vk_driver_printconsol>),
    vk_pim_bindint("vk_driver_printint",
                   [] {
                     char text[16];
                     // The longest number, -2147483648, takes 11 characters and the terminator,
                     // which fits the 16 bytes.
                     snprintf(text, sizeof text, "%d", I(1));
                     return printline(text);
                   }),
    vk_pim_bindint("vk_driver_printhex", [] { return hexline(static_cast<uint32_t>(I(1))); }),
    vk_pim_bindint("vk_driver_printfloat",
                   [] {
                     // The string has to start empty because vk_str_appendfloat adds to what is
                     // there.
                     vk_tstring text = "";
                     vk_str_appendfloat(text, F(1));
                     return printline(text);
                   }),
    vk_pim_bindint("vk_driver_printvoid",
                   [] { return hexline(vk_ptrtoword(P(1))); }),
    vk_pim_bindint("vk_driver_printstring", [] { return printline(S(1)); }),
    vk_pim_bindint("vk_driver_inputconsol",
                   [] {
                     // The answer is written into argument 1, so this pointer is tested before the
                     // driver is asked for anything; a null gives 0 with no input taken.
                     char *text = C(1);
                     VK_PIMSCRIPT_NULL(text, 0);
                     vk_driver_inputconsol(S(0), text);
                     return 0;
                   }),
    vk_pim_bindint("vk_driver_messagebox", callstring<vk_driver_messagebox>),
    vk_pim_bindint("vk_driver_inkey", vk_driver_inkey),
    vk_pim_bindint("vk_driver_installkeyboard", call0<vk_driver_installkeyboard>),
    vk_pim_bindint("vk_driver_uninstallkeyboard", call0<vk_driver_uninstallkeyboard>),
    vk_pim_bindint("vk_driver_getfasttimer", vk_driver_getfasttimer),
    vk_pim_bindint("vk_driver_gettimer", vk_driver_gettimer),
    vk_pim_bindint("vk_driver_gettimercount", vk_driver_gettimercount),
    vk_pim_bindint("vk_driver_sleep",
                   [] {
                     vk_driver_sleep(I(0));
                     return 0;
                   }),
    vk_pim_bindfloat("vk_driver_sqrt", [] { return vk_driver_sqrt(F(0)); }),
    vk_pim_bindvoid("vk_driver_memalloc", [] { return knative ? vk_driver_memalloc(I(0)) : nullptr; }),
    vk_pim_bindint("vk_driver_memdealloc",
                   [] {
                     vk_driver_memdealloc(P(0));
                     return 0;
                   }),
    vk_pim_bindvoid("vk_driver_memrealloc", [] { return vk_driver_memrealloc(P(0), I(1)); }),

    // Files, directories, volumes and saves.
    vk_pim_bindint("vk_driver_convertnametofilesystem", callbuffer<vk_driver_convertnametofilesystem>),
    vk_pim_bindint("vk_driver_convertnamefromfilesystem", callbuffer<vk_driver_convertnamefromfilesystem>),
    vk_pim_bindint("vk_driver_getexecutablefilename", callbuffer<vk_driver_getexecutablefilename>),
    vk_pim_bindvoid("vk_driver_fileopen",
                    [] {
                      // The size travels both ways. It starts at 0 in case the argument read
                      // leaves it alone, takes the script's value, goes to the driver by address
                      // and is then stored back in argument 2.
                      int size = 0;
                      vk_pim_getargumentint(2, &size);
                      void *stream = vk_driver_fileopen(S(0), I(1), &size);
                      // This runs before the stream is returned and whether or not it is null, so
                      // after a failed open the script's variable holds what the driver left in
                      // size.
                      vk_pim_setargumentint(2, size);
                      return stream;
                    }),
    vk_pim_bindint("vk_driver_fileread", [] { return vk_driver_fileread(P(0), P(1), I(2)); }),
    vk_pim_bindint("vk_driver_filewrite", [] { return vk_driver_filewrite(P(0), P(1), I(2)); }),
    vk_pim_bindint("vk_driver_filereadasync",
                   [] {
                     // The 0 below is not a number of bytes read. The script learns about the end
                     // of the read from vk_driver_fileisasyncready, and the buffer has to stay
                     // allocated until then.
                     vk_driver_filereadasync(P(0), P(1), I(2));
                     return 0;
                   }),
    vk_pim_bindint("vk_driver_fileisasyncready", vk_driver_fileisasyncready),
    vk_pim_bindint("vk_driver_fileasyncstop", call0<vk_driver_fileasyncstop>),
    vk_pim_bindint("vk_driver_fileseek", [] { return vk_driver_fileseek(P(0), I(1), I(2)); }),
    vk_pim_bindint("vk_driver_filetell", [] { return vk_driver_filetell(P(0)); }),
    vk_pim_bindint("vk_driver_fileclose",
                   [] {
                     vk_driver_fileclose(P(0));
                     return 0;
                   }),
    vk_pim_bindint("vk_driver_filekill", [] { return vk_driver_filekill(S(0)); }),
    vk_pim_bindint("vk_driver_getfirstfile", callbuffer<vk_driver_getfirstfile>),
    vk_pim_bindint("vk_driver_getnextfile", callbuffer<vk_driver_getnextfile>),
    vk_pim_bindint("vk_driver_getfirstdirectory", callbuffer<vk_driver_getfirstdirectory>),
    vk_pim_bindint("vk_driver_getnextdirectory", callbuffer<vk_driver_getnextdirectory>),
    vk_pim_bindint("vk_driver_getfirstvolume", callbuffer<vk_driver_getfirstvolume>),
    vk_pim_bindint("vk_driver_getnextvolume", callbuffer<vk_driver_getnextvolume>),
    vk_pim_bindint("vk_driver_closegetfile", call0<vk_driver_closegetfile>),
    vk_pim_bindint("vk_driver_closegetdirectory", call0<vk_driver_closegetdirectory>),
    vk_pim_bindint("vk_driver_closegetvolume", call0<vk_driver_closegetvolume>),
    vk_pim_bindint("vk_driver_getcurrentdirectory", callbuffer<vk_driver_getcurrentdirectory>),
    vk_pim_bindint("vk_driver_setcurrentdirectory", [] { return vk_driver_setcurrentdirectory(S(0)); }),
    vk_pim_bindint("vk_driver_createdirectory",
                   [] {
                     // The row answers 0 in every case, so a script cannot tell from it whether
                     // the directory was made. The delete row below behaves the same way.
                     vk_driver_createdirectory(S(0));
                     return 0;
                   }),
    vk_pim_bindint("vk_driver_deletedirectory",
                   [] {
                     vk_driver_deletedirectory(S(0));
                     return 0;
                   }),
    vk_pim_bindint("vk_driver_setrootdirectory", call0<vk_driver_setrootdirectory>),
    vk_pim_bindint("vk_driver_setparentdirectory", call0<vk_driver_setparentdirectory>),
    vk_pim_bindint("vk_driver_setstartupdirectory", call0<vk_driver_setstartupdirectory>),
    vk_pim_bindint("vk_driver_getcurrentvolume", callbuffer<vk_driver_getcurrentvolume>),
    vk_pim_bindint("vk_driver_setcurrentvolume", [] { return vk_driver_setcurrentvolume(S(0)); }),
    vk_pim_bindint("vk_driver_getspecialdirectory",
                   [] {
                     // callbuffer does not fit here because of the second argument, which selects
                     // the directory; the null test is therefore repeated by hand.
                     char *name = C(0);
                     VK_PIMSCRIPT_NULL(name, 0);
                     vk_driver_getspecialdirectory(name, I(1));
                     return 0;
                   }),
    vk_pim_bindint("vk_driver_memorycardload", loadblock<vk_driver_memorycardload>),
    vk_pim_bindint("vk_driver_memorycardsave", [] { return vk_driver_memorycardsave(S(0), P(1), I(2)); }),

    // Libraries, threads and the global lock.
    vk_pim_bindvoid("vk_driver_openlibrary", [] { return knative ? vk_driver_openlibrary(S(0)) : nullptr; }),
    vk_pim_bindvoid("vk_driver_getlibrary",
                    []() -> void * {
                      void *library = P(0);
                      // The second macro argument is the result for a null library and must fit
                      // the lambda's type, hence nullptr where the int rows have 0. Because the
                      // test stands before the one of knative, a null library is handled alike in
                      // both builds.
                      VK_PIMSCRIPT_NULL(library, nullptr);
                      // The lambda names its return type because nullptr and void * are different
                      // types, and deduction from the two returns would not compile.
                      if (!knative) return nullptr;
                      // A library function may lie above 4 GiB: scripts get its low word.
                      void *function = vk_driver_getlibrary(library, S(1));
                      // The driver gives an object pointer while vk_fntoword takes a function
                      // pointer, so the cast bridges the two. As an example, a function at
                      // 0x7f0012345678 reaches the script as 0x12345678.
                      return vk_wordtoptr(vk_fntoword(reinterpret_cast<vk_tanyfunction>(function)));
                    }),
    vk_pim_bindint("vk_driver_closelibrary",
                   [] {
                     // No test of knative is needed: with native calls off, the open row gives
                     // null, and a null ends here with 0.
                     void *library = P(0);
                     VK_PIMSCRIPT_NULL(library, 0);
                     vk_driver_closelibrary(library);
                     return 0;
                   }),
    vk_pim_bindint("vk_driver_threadgetnbcore", vk_driver_threadgetnbcore),
    vk_pim_bindvoid("vk_driver_threadcreate",
                    []() -> void * {
                      // Leaving before the arguments are fetched means that no script value is
                      // turned into a function pointer when native calls are off. The explicit
                      // return type has the same reason as in the library look-up above.
                      if (!knative) return nullptr;
                      // The value has to be the address of a native function with exactly this
                      // signature, which the cast cannot check. Argument 1 is handed to the driver
                      // with it and must stay valid for as long as the thread uses it.
                      auto function = reinterpret_cast<vk_tdriverthreadfunction>(P(0));
                      return static_cast<void *>(vk_driver_threadcreate(function, P(1)));
                    }),
    vk_pim_bindint("vk_driver_threadrelease", callthread<vk_driver_threadrelease>),
    vk_pim_bindint("vk_driver_threadpause", callthread<vk_driver_threadpause>),
    vk_pim_bindint("vk_driver_threadresume", callthread<vk_driver_threadresume>),
    vk_pim_bindint("vk_driver_threadgetstate",
                   [] { return vk_driver_threadgetstate(static_cast<vk_tdriverthread *>(P(0))); }),
    vk_pim_bindint("vk_driver_threadswitch", call0<vk_driver_threadswitch>),
    vk_pim_bindint("vk_driver_threadlock", call0<vk_driver_threadlock>),
    vk_pim_bindint("vk_driver_threadunlock", call0<vk_driver_threadunlock>),

    // Display size, 3D limits and the end of a 3D frame, as the display kind answers them.
    VK_PIMAUTO(vk_driver_screengetsizex),
    VK_PIMAUTO(vk_driver_screengetsizey),
    VK_PIMAUTO(vk_driver_screenflush3d),
    VK_PIMAUTO(vk_driver_getznearlimit),
    VK_PIMAUTO(vk_driver_getzfarlimit),

    // Sound voices and the stream.
    VK_PIMAUTO(vk_driver_issoundenabled),
    VK_PIMAUTO(vk_driver_soundinit),
    VK_PIMAUTO(vk_driver_soundreset),
    VK_PIMAUTO(vk_driver_soundmixer),
    VK_PIMAUTO(vk_driver_soundresetdoublebuffer),
    vk_pim_bindint("vk_driver_soundplay",
                   [] { return vk_driver_soundplay(static_cast<vk_tsound *>(P(0)), I(1), I(2), I(3), I(4)); }),
    VK_PIMAUTO(vk_driver_soundstop),
    VK_PIMAUTO(vk_driver_soundpause),
    VK_PIMAUTO(vk_driver_soundresume),
    VK_PIMAUTO(vk_driver_soundupdate),
    VK_PIMAUTO(vk_driver_soundgetstate),
    VK_PIMAUTO(vk_driver_soundgetpos),
    VK_PIMAUTO(vk_driver_soundgetvolume),
    VK_PIMAUTO(vk_driver_soundgetpitch),
    VK_PIMAUTO(vk_driver_soundgetpanning),
    vk_pim_bindint("vk_driver_soundinitdoublebuffer",
                   [] { return vk_driver_soundinitdoublebuffer(P(0), I(1), I(2), I(3), I(4), I(5)); }),
    vk_pim_bindint("vk_driver_soundwritedoublebuffer",
                   [] { return vk_driver_soundwritedoublebuffer(P(0), I(1), I(2)); }),

    // Sockets.
    vk_pim_bindint("vk_driver_networkinstall",
                   [] {
                     vk_driver_networkinstall();
                     return 0;
                   }),
    VK_PIMAUTO(vk_driver_networkuninstall),
    VK_PIMAUTO(vk_driver_networkisenabled),
    vk_pim_bindvoid("vk_driver_networkserverconnect",
                    [] { return static_cast<void *>(vk_driver_networkserverconnect(S(0))); }),
    vk_pim_bindvoid("vk_driver_networkclientconnect",
                    [] { return static_cast<void *>(vk_driver_networkclientconnect(S(0))); }),
    vk_pim_bindint("vk_driver_networkdisconnect",
                   [] {
                     vk_driver_networkdisconnect(connection(0));
                     return 0;
                   }),
    vk_pim_bindint("vk_driver_networkgetaddress",
                   [] {
                     // The address arrives in the script's string, argument 1; the 0 returned does
                     // not tell whether one was found.
                     vk_driver_networkgetaddress(connection(0), C(1));
                     return 0;
                   }),
    vk_pim_bindint("vk_driver_networkgetaddressbyname",
                   [] {
                     vk_driver_networkgetaddressbyname(S(0), C(1));
                     return 0;
                   }),
    vk_pim_bindint("vk_driver_networkread", [] { return vk_driver_networkread(connection(0), P(1), I(2)); }),
    vk_pim_bindint("vk_driver_networkwrite", [] { return vk_driver_networkwrite(connection(0), P(1), I(2)); }),
    vk_pim_bindint("vk_driver_networkgetstatus", [] { return vk_driver_networkgetstatus(connection(0)); }),

    // Hardware 3D rendering (the OpenGL kinds; the others do nothing). Handles go to the platform
    // as they are.
    VK_PIMAUTO(vk_driver_render3dinstall),
    VK_PIMAUTO(vk_driver_render3duninstall),
    VK_PIMAUTO(vk_driver_render3dstart),
    VK_PIMAUTO(vk_driver_render3dstop),
    VK_PIMAUTO(vk_driver_render3dend),
    VK_PIMAUTO(vk_driver_render3dclearscreen),
    vk_pim_bindint("vk_driver_render3dshader",
                   [] {
                     vk_driver_render3dshader(material(0), I(1), I(2));
                     return 0;
                   }),
    VK_PIMAUTO(vk_driver_render3dbegin),
    VK_PIMAUTO(vk_driver_render3dvertex),
    VK_PIMAUTO(vk_driver_render3dsetstaticcamera),
    vk_pim_bindvoid("vk_driver_render3dloadstaticgeom",
                    [] { return static_cast<void *>(vk_driver_render3dloadstaticgeom(static_cast<vk_tscn3d *>(P(0)))); }),
    vk_pim_bindvoid("vk_driver_render3dloaddynamicgeom",
                    [] { return static_cast<void *>(vk_driver_render3dloaddynamicgeom(static_cast<vk_tscn3d *>(P(0)))); }),
    vk_pim_bindint("vk_driver_render3dunloadstaticgeom", callgeom<vk_driver_render3dunloadstaticgeom>),
    vk_pim_bindint("vk_driver_render3ddrawstaticgeom", callgeom<vk_driver_render3ddrawstaticgeom>),
    vk_pim_bindint("vk_driver_render3dunloaddynamicgeom", callgeom<vk_driver_render3dunloaddynamicgeom>),
    // Dynamic geometry is drawn by the engine itself: the operation only reads its argument.
    vk_pim_bindint("vk_driver_render3ddrawdynamicgeom", [] { return (void)P(0), 0; }),
    vk_pim_bindint("vk_driver_render3dloadmaterial", callmaterials<vk_driver_render3dloadmaterial>),
    vk_pim_bindint("vk_driver_render3dunloadmaterial", callmaterials<vk_driver_render3dunloadmaterial>),
    vk_pim_bindint("vk_driver_render3dgettexturesize",
                   [] {
                     // The size query has a result, so a null material can be answered with 0
                     // here, while the load, update and shader rows pass the pointer on untested.
                     vk_tmaterial3d *m = material(0);
                     VK_PIMSCRIPT_NULL(m, 0);
                     return vk_driver_render3dgettexturesize(m);
                   }),
    vk_pim_bindint("vk_driver_render3dscreencapture",
                   [] {
                     // The buffer takes 16-bit pixels and must have room for the picture asked
                     // for: 320 by 200 needs 64,000 entries, or 128,000 bytes. Nothing here
                     // compares the sizes with the memory behind the pointer.
                     vk_driver_render3dscreencapture(static_cast<uint16_t *>(P(0)), I(1), I(2));
                     return 0;
                   }),
    vk_pim_bindint("vk_driver_render3dupdatematerial",
                   [] {
                     // The driver takes the picture as const, so the script's pixels are read and
                     // not changed; both sizes count pixels, not bytes.
                     vk_driver_render3dupdatematerial(material(0), static_cast<uint16_t *>(P(1)), I(2), I(3));
                     return 0;
                   }),
    vk_pim_bindint("vk_driver_render3dscreentomaterial",
                   [] {
                     vk_driver_render3dscreentomaterial(material(0));
                     return 0;
                   }),

    // Extension calls.
    VK_PIMAUTO(vk_driver_extrun),
    VK_PIMAUTO(vk_driver_extgetint),
    VK_PIMAUTO(vk_driver_extgetfloat),
    vk_pim_bindvoid("vk_driver_extgetvoid", [] { return vk_driver_extgetvoid(I(0)); }),
    VK_PIMAUTO(vk_driver_extsetint),
    VK_PIMAUTO(vk_driver_extsetfloat),
    vk_pim_bindint("vk_driver_extsetvoid",
                   [] {
                     // With key 22 the driver keeps this address and not just the text. The
                     // script's memory must therefore still exist when it later runs key 23, which
                     // writes the registry value there.
                     vk_driver_extsetvoid(I(0), P(1));
                     return 0;
                   }),

    // No accelerated fill or move on this platform.
    vk_pim_bindint("vk_driver_dspfill", [] { return (void)P(0), (void)I(1), (void)I(2), 0; }),
    vk_pim_bindint("vk_driver_dspmove", [] { return (void)P(0), (void)P(1), (void)I(2), 0; }),
};

}  // namespace

// The number of rows is worked out from the array itself, so a row can be added or removed without
// touching this line. That holds only while table is an array visible here: with a pointer, the
// division would give a wrong count.
int vk_driver_importcb() { return vk_pim_importmodule("vk_driver", table, sizeof table / sizeof table[0]); }
// Does the same as the import call and passes its result on. It is also the first row of the
// table, so a script can ask for the import by name.
int vk_driver_ginstall() { return vk_driver_importcb(); }
