// Application shell: start-up and shutdown of the engine and the choice of the program to run.
#include "shell/vk_morvelan.h"

#include <cstring>
#include <initializer_list>

#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "file/vk_filevirtual.h"
#include "screen/vk_screen.h"
#include "script/vk_pim.h"
#include "script/vk_plugin.h"
#include "shell/vk_megalib.h"
#include "shell/vk_morvelanmodules.h"
#include "shell/vk_morvelansplash.h"
#include "ui/vk_winbox.h"

const char vk_morvelan_optionsave[] = "morvelanvk34";

namespace {

const char kname[] = "Morvelan Vk v3.4 (v3.4.00.2014.07.26)";

struct appstate {
  vk_tstring name;
  vk_tstring startupdirectory;
  vk_tstring executabledirectory;
  int32_t displayflag;
  int32_t exitcode;  // 1 when the program named on the command line could not be run
};

appstate g_app;

const char *const kinitprograms[] = {"init.pec", "init.pez", "init.pex", "init.pim"};
const char *const kpluginprograms[] = {"plugin.pec", "plugin.pez", "plugin.pex", "plugin.pim"};

bool isprogramextension(const char *extension) {
  for (const char *e : {"pim", "pex", "pez", "pec"})
    if (vk_str_cmpcase(extension, e) == 0) return true;
  return false;
}

// Loads a program and runs its label "main"; true when a class was loaded (a missing or empty file
// loads none).
bool runprogram(const char *filename) {
  vk_tpim *c = vk_pim_compile(filename);
  if (c == nullptr) return false;
  vk_pim_execute(c, vk_pim_getlabeladdress(c, "main"), 0, 0.0f, nullptr);
  vk_pim_freelink(c);
  return true;
}

bool isarchiveextension(const char *extension) { return vk_str_cmpcase(extension, "mvk") == 0; }

bool fileexists(const char *name) {
  int handle = -1;
  vk_file_open(name, &handle, 1);
  if (handle < 0) return false;
  vk_file_close(handle);
  return true;
}

bool isabsolute(const char *name) { return name[0] == '/' || name[0] == '\\' || (name[0] != 0 && name[1] == ':'); }

// The engine runs in its own folder: an archive or program named on the command line relative to
// the folder the engine was started from is named by its full name instead, while the caller's
// folder is still the current one (a name found nowhere there is looked up beside the executable,
// as before). An argument that as a whole names such a file is kept whole, though it holds blanks
// or commas; a name that holds them is quoted, so that it stays the command line's first field.
void resolvecommandline() {
  vk_tstring line, field, extension;
  vk_str_copy(line, vk_sys_getcommandline());
  vk_morvelan_getargument(field, extension);
  const char *name = field;
  const char *rest = "";
  vk_tstring wholeextension;
  vk_str_getfileextension(wholeextension, line);
  if (strcmp(line, field) != 0 && (isarchiveextension(wholeextension) || isprogramextension(wholeextension)) &&
      fileexists(line)) {
    name = line;
  } else {
    if (!isarchiveextension(extension) && !isprogramextension(extension)) return;
    size_t n = strlen(field);
    if (strncmp(line, field, n) == 0)
      rest = line + n;
    else if ((line[0] == '"' || line[0] == '\'') && strncmp(line + 1, field, n) == 0 && line[n + 1] == line[0])
      rest = line + n + 2;
    else
      return;
    if (!fileexists(field)) return;
  }
  bool quote = strpbrk(name, " \t,(") != nullptr;
  if ((isabsolute(name) && !quote) || strchr(name, '"') != nullptr) return;
  vk_tstring full = "";
  if (!isabsolute(name)) vk_file_getcurrentdirectory(full);
  if (strlen(full) + strlen(name) + strlen(rest) + 2 > vk_stringmax) return;
  vk_tstring resolved;
  vk_str_copy(resolved, quote ? "\"" : "");
  vk_str_append(resolved, full);
  vk_str_append(resolved, name);
  if (quote) vk_str_append(resolved, "\"");
  vk_str_append(resolved, rest);
  vk_sys_setcommandline(resolved);
}

void reportnamed(const char *problem, const char *name) {
  vk_tstring line;
  vk_str_copy(line, "vk_morvelan_install() error: ");
  vk_str_append(line, problem);
  vk_str_append(line, " ");
  vk_str_append(line, name);
  vk_winbox_printmessage(line, 0x8000);
  g_app.exitcode = 1;
}

// Why an archive named on the command line did not mount.
const char *archiveproblem(const char *name) {
  if (!fileexists(name)) return "archive not found:";
  char tag[4] = {0, 0, 0, 0};
  int handle = -1;
  vk_file_open(name, &handle, 1);
  int n = handle >= 0 ? vk_file_read(handle, tag, 4) : 0;
  vk_file_close(handle);
  return n == 4 && memcmp(tag, "FVRT", 4) == 0 ? "damaged archive:" : "not an archive:";
}

// True when the mounted archive holds an init or a plugin program.
bool holdsprogram(const char *archive) {
  vk_tfilevirtual *v = vk_filevirtual_getnamedfilevirtual(archive);
  for (const char *const *list : {kinitprograms, kpluginprograms})
    for (int i = 0; i < 4; i++)
      if (vk_filevirtual_getnamedfile(v, list[i]) >= 0) return true;
  return false;
}

void banner() {
  vk_winbox_printmessage("Morvelan Vk 3d game engine", 15);
  vk_winbox_printmessage("Console run-time: programs, archives and engine modules", 15);
  vk_tstring line;
  vk_str_copy(line, g_app.name);
  vk_str_append(line, " - ");
  vk_str_append(line, vk_driver_getmachinename());
  vk_str_append(line, " - ");
  vk_str_append(line, __DATE__);
  vk_str_append(line, " - ");
  vk_str_append(line, __TIME__);
  vk_winbox_printconsol(line);
  vk_winbox_printconsol("");
}

}  // namespace

const char *vk_morvelan_getname() { return g_app.name; }
int vk_morvelan_getexitcode() { return g_app.exitcode; }
const char *vk_morvelan_getstartupdirectory() { return g_app.startupdirectory; }
const char *vk_morvelan_getexecutabledirectory() { return g_app.executabledirectory; }
int vk_morvelan_getdisplayflag() { return g_app.displayflag; }
void vk_morvelan_setdisplayflag(int flag) { g_app.displayflag = flag; }
void vk_morvelan_setexitcode(int code) { g_app.exitcode = code; }

namespace {
const char kbuiltinname[] = "morvelan_filebuffer.dsk";
// The executable's built-in archive (read-only), and the copy handed to scripts.
const void *g_builtin = nullptr;
int g_builtinsize = 0;
void *g_builtincopy = nullptr;
}  // namespace

void vk_morvelan_setbuiltinarchive(const void *block, int size) {
  g_builtin = block && size > 0 ? block : nullptr;
  g_builtinsize = g_builtin ? size : 0;
}

const void *vk_morvelan_getfilebufferpointer() {
  if (g_builtincopy == nullptr && g_builtin) {
    g_builtincopy = vk_mem_alloc(g_builtinsize, VK_HERE);
    if (g_builtincopy) memcpy(g_builtincopy, g_builtin, g_builtinsize);
  }
  return g_builtincopy;
}
int vk_morvelan_getfilebuffersize() { return g_builtinsize; }

bool vk_morvelan_mountbuiltin() {
  if (g_builtin == nullptr) return false;
  vk_filememory_directinstall(kbuiltinname, const_cast<void *>(g_builtin), g_builtinsize, vk_filememory_typeconstant);
  if (vk_filevirtual_insert(kbuiltinname, 0, "", 0)) return true;
  vk_filememory_uninstall(kbuiltinname);
  return false;
}

void vk_morvelan_unmountbuiltin() {
  vk_filevirtual_delete(vk_filevirtual_getnamedfilevirtual(kbuiltinname));
  vk_filememory_uninstall(kbuiltinname);
}

int vk_morvelan_getargument(char *field, char *extension) {
  vk_pim_getfield(field, vk_sys_getcommandline(), 0);
  vk_str_getfileextension(extension, field);
  return vk_str_cmpcase(field, "console") == 0 || isprogramextension(extension) ? 1 : 0;
}

int vk_morvelan_install(int startmode) {
  if (startmode != vk_morvelan_startnoarchive && startmode != vk_morvelan_startconsole &&
      startmode != vk_morvelan_startnosplash)
    startmode = 0;
  vk_morvelan_registerimports();
  vk_dsp_fill(&g_app, 0, sizeof g_app);

  resolvecommandline();
  vk_tstring field, extension;
  bool console = vk_morvelan_getargument(field, extension) != 0;
  if (!console) vk_driver_setstartupdirectory();

  vk_str_copy(g_app.name, kname);
  vk_file_getcurrentdirectory(g_app.startupdirectory);
  vk_tstring executable;
  vk_driver_getexecutablefilename(executable);
  vk_str_getfiledirectory(g_app.executabledirectory, executable);
  vk_file_setcachesize(8192);

  vk_morvelan_installmodules();
  vk_pim_setbuiltinarchive(g_builtin, g_builtinsize);
  vk_morvelan_updateoption();
  // The toolkit reads its skin and fonts from the built-in archive.
  const bool builtin = vk_morvelan_mountbuiltin();
  vk_winbox_install();
  if (builtin) vk_morvelan_unmountbuiltin();
  vk_megalib_registerimport();
  banner();

  // The application archive: appended to the executable, beside it, or named by the argument.
  vk_tstring archive = "";
  if (startmode != vk_morvelan_startnoarchive) {
    vk_morvelan_mountapplication(archive, field, extension);
    // An archive named on the command line that cannot run is reported, and nothing else runs
    // (unless an archive appended to the executable or beside it was taken first).
    if (isarchiveextension(extension) && (archive[0] == 0 || strcmp(archive, field) == 0)) {
      const char *problem = archive[0] == 0 ? archiveproblem(field)
                            : holdsprogram(archive) ? nullptr
                                                    : "no init program in archive:";
      if (problem) {
        reportnamed(problem, field);
        vk_morvelan_unmountapplication(archive);
        return 1;
      }
    }
  }

  console = vk_morvelan_getargument(field, extension) || startmode == vk_morvelan_startconsole;
  if (console)
    vk_screen_setmode(640, 480, 16, -1, "console");
  else
    vk_driver_screensetdefaultmode();
  if (!vk_driver_isconsolemode() && startmode != vk_morvelan_startnosplash && startmode != vk_morvelan_startnoarchive)
    vk_morvelan_splash();

  // A packaged application goes to the runner, which mounts it again itself.
  vk_tstring archiveextension;
  vk_str_getfileextension(archiveextension, archive);
  if (startmode != vk_morvelan_startnoarchive && isarchiveextension(archiveextension)) {
    vk_tstring name;
    vk_str_copy(name, archive);
    vk_morvelan_unmountapplication(archive);
    vk_morvelan_runmvk(name);
    return 0;
  }
  if (startmode != vk_morvelan_startnoarchive) {
    // A program named on the command line runs in place of the init program; one that cannot
    // be found or loaded is reported (the init programs are still looked for).
    bool ran = false;
    if (isprogramextension(extension)) {
      bool found = vk_file_getsize(field) > 0;
      ran = found && runprogram(field);
      if (!ran) reportnamed(found ? "no program could be loaded from:" : "program not found:", field);
    }
    for (const char *name : kinitprograms) {
      if (ran) break;
      ran = runprogram(name);
    }
    if (ran) {
      vk_morvelan_unmountapplication(archive);
      return 0;
    }
  }
  // No init program: outside console mode the first plugin program found (looked for while the
  // archive is still mounted, so that an archive's own plugin is found) joins the plugin list.
  if (!console)
    for (const char *name : kpluginprograms)
      if (vk_tpim *c = vk_pim_compile(name)) {
        vk_morvelan_insertplugin(c);
        break;
      }
  vk_morvelan_unmountapplication(archive);
  return 1;
}

void vk_morvelan_main() {}

void vk_morvelan_uninstall() {
  vk_morvelan_deleteallplugins();
  vk_morvelan_freeoptions();
  vk_morvelan_uninstallmodules();
  if (g_builtincopy) vk_mem_dealloc(g_builtincopy, VK_HERE);
  g_builtincopy = nullptr;
}
