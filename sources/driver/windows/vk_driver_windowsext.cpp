// Extension calls of the Windows machine: capability queries, the window title, the system's
// product, processor and graphics names, the registry, the shell's "open", the text console and
// the start-menu and desktop shortcuts.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver_shared.h"
#include "driver/vk_driverd3d9.h"
#include "driver/vk_driverext.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_screenmode.h"
#include "driver/windows/vk_driver_windows.h"

namespace {

// Carries out the extension calls that depend on Windows, working on a state record shared with
// the common extension code. String arguments are read from its numbered slots, which must be
// filled before vk_driver_extrun is called, and a registry read leaves its text in the target held
// there. Name queries return a pointer to the shared result text, so the next query overwrites the
// previous answer. Registry writes and shortcut changes check their arguments first and end
// silently when one is refused.
vk_driver_extstate &g_ext = vk_driver_extshared();

// A name that stays inside its folder: not empty, no separator or drive, not "." or "..".
bool plainname(const char *name) {
  return name[0] != 0 && strchr(name, '/') == nullptr && strchr(name, '\\') == nullptr &&
         strchr(name, ':') == nullptr && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 &&
         !vk_driver_haslineend(name);
}

// ----- Registry -----------------------------------------------------------------------------------

HKEY rootkey(const char *name) {
  struct root {
    const char *name;
    HKEY key;
  };
  // These short names are the accepted spellings, compared without regard to case; HKEY_USERS is
  // reached as HKUR.
  static const root kroots[] = {{"HKCR", HKEY_CLASSES_ROOT},  {"HKCC", HKEY_CURRENT_CONFIG},
                                {"HKCU", HKEY_CURRENT_USER},  {"HKLM", HKEY_LOCAL_MACHINE},
                                {"HKUR", HKEY_USERS}};
  for (const root &r : kroots)
    if (vk_str_cmpcase(name, r.name) == 0) return r.key;
  return nullptr;
}

// Reads a string value into target (512 bytes); false, and target unchanged, when the key does
// not open or the value cannot be read.
bool registryread(const char *rootname, const char *location, const char *valuename, char *target) {
  HKEY root = rootkey(rootname);
  if (root == nullptr || target == nullptr) return false;
  HKEY key;
  if (RegOpenKeyExA(root, location, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char value[vk_stringsize];
  // One byte is held back because registry text need not end with a null; the terminator is added
  // after the read.
  DWORD size = sizeof value - 1;
  DWORD type = 0;
  LONG status = RegQueryValueExA(key, valuename, nullptr, &type, reinterpret_cast<BYTE *>(value), &size);
  RegCloseKey(key);
  // Text longer than 511 bytes fails with a status and is not cut. An expandable string is
  // accepted, but its %NAME% parts stay as they are.
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  value[size < sizeof value ? size : sizeof value - 1] = 0;
  vk_str_copy(target, value);
  return true;
}

// Slot 1 holds the root, slot 2 the key path, slot 3 the value name and slot 4 the text.
void registrywrite() {
  HKEY root = rootkey(g_ext.slots[1]);
  // The machine-wide roots are not the program's to change.
  if (root == nullptr || root == HKEY_LOCAL_MACHINE || root == HKEY_CLASSES_ROOT) return;
  HKEY key;
  // Opens the key, or creates it when it does not exist, with no right beyond setting values.
  if (RegCreateKeyExA(root, g_ext.slots[2], 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  const char *text = g_ext.slots[4];
  // The size counts the ending null, as REG_SZ requires: "abc" is written as 4 bytes.
  RegSetValueExA(key, g_ext.slots[3], 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                 static_cast<DWORD>(strlen(text) + 1));
  RegCloseKey(key);
}

// ----- Shortcuts ----------------------------------------------------------------------------------

// The all-users folder of a shell folder id, in platform form; false when there is none.
bool commonfolder(int csidl, char *folder) {
  return SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder) == S_OK;
}

void writeshortcut(const char *file) {
  vk_tstring source, icon;
  vk_driver_windowstoplatform(source, g_ext.slots[1]);
  vk_driver_windowstoplatform(icon, g_ext.slots[2]);
  // The file is made of lines, so a line end inside a name would start an entry of its own.
  if (vk_driver_haslineend(source) || vk_driver_haslineend(icon)) return;
  DeleteFileA(file);
  FILE *f = fopen(file, "wb");
  if (f == nullptr) return;
  fprintf(f, "[DEFAULT]\nBASEURL=%s\n[InternetShortcut]\nURL=%s\nIconIndex=0\nIconFile=%s\n", source, source, icon);
  fclose(f);
}

void shortcut(int type) {
  // The four shortcut types come down to two questions: desktop or start menu, and write or
  // delete.
  bool desktop = type == vk_driver_extwindowswritedesktoplink || type == vk_driver_extwindowsdeletedesktoplink;
  bool write = type == vk_driver_extwindowswritestartmenulink || type == vk_driver_extwindowswritedesktoplink;
  char base[MAX_PATH];
  if (!commonfolder(desktop ? CSIDL_COMMON_DESKTOPDIRECTORY : CSIDL_COMMON_PROGRAMS, base)) return;
  // Both names are joined to a system folder and then created or deleted, so neither may lead out
  // of it. Slot 3, the start-menu folder, is checked only when it is used.
  if (!plainname(g_ext.slots[4]) || (!desktop && !plainname(g_ext.slots[3]))) return;
  char folder[MAX_PATH * 2], file[MAX_PATH * 3];
  if (desktop)
    snprintf(folder, sizeof folder, "%s", base);
  else
    snprintf(folder, sizeof folder, "%s\\%s", base, g_ext.slots[3]);
  snprintf(file, sizeof file, "%s\\%s", folder, g_ext.slots[4]);
  // A path that does not fit an engine string is dropped before anything is created or deleted.
  if (strlen(file) > vk_stringmax) return;
  if (write) {
    // Fails harmlessly when the folder is already there, so the result is not examined.
    if (!desktop) CreateDirectoryA(folder, nullptr);
    writeshortcut(file);
    return;
  }
  DeleteFileA(file);
  // Windows removes only an empty folder, so one that still holds other shortcuts stays.
  if (!desktop) RemoveDirectoryA(folder);
}

// ----- Shell and console --------------------------------------------------------------------------

void openconsole() {
  // The console must exist before the CONOUT$ and CONIN$ names can be opened.
  AllocConsole();
  FILE *stream = nullptr;
  // Buffering is switched off so that text appears as soon as it is printed.
  if (freopen_s(&stream, "CONOUT$", "w", stdout) == 0) setvbuf(stdout, nullptr, _IONBF, 0);
  if (freopen_s(&stream, "CONIN$", "r", stdin) == 0) setvbuf(stdin, nullptr, _IONBF, 0);
}

void hideconsole() {
  // The console is only hidden; it stays attached and the redirected streams keep working.
  if (HWND console = GetConsoleWindow()) ShowWindow(console, SW_HIDE);
}

}  // namespace

void vk_driver_extsetint(int type, int value) {
  if (type == vk_driver_extfullscreenmode) vk_driver_windowsswitchfullscreen(value);
}

void *vk_driver_extgetvoid(int type) {
  switch (type) {
    case vk_driver_extgetosname:
      // The fallback is written first, because a failed registry read leaves the text unchanged.
      vk_str_copy(g_ext.result, "Windows");
      registryread("HKLM", "Software\\Microsoft\\Windows NT\\CurrentVersion", "ProductName", g_ext.result);
      return g_ext.result;
    case vk_driver_extgetcpuname:
      vk_str_copy(g_ext.result, "Unknown");
      registryread("HKLM", "HARDWARE\\DESCRIPTION\\System\\CentralProcessor", "ProcessorNameString", g_ext.result);
      return g_ext.result;
    case vk_driver_extgetgpuname:
      vk_driver_extgpuname(g_ext.result);
      return g_ext.result;
    default:
      return nullptr;
  }
}

void vk_driver_extrun(int type) {
  switch (type) {
    case vk_driver_extopenurl:
      vk_driver_extopenaddress();
      break;
    case vk_driver_extwindowsopenconsolewindow:
      openconsole();
      break;
    case vk_driver_extwindowscloseconsolewindow:
      hideconsole();
      break;
    case vk_driver_extwindowsreadreg:
      // A null target is refused by registryread, so the call then does nothing.
      registryread(g_ext.slots[1], g_ext.slots[2], g_ext.slots[3], g_ext.target);
      break;
    case vk_driver_extwindowswritereg:
      registrywrite();
      break;
    case vk_driver_extwindowswritestartmenulink:
    case vk_driver_extwindowsdeletestartmenulink:
    case vk_driver_extwindowswritedesktoplink:
    case vk_driver_extwindowsdeletedesktoplink:
      shortcut(type);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// What the shared extension calls ask of this machine

int vk_driver_platformisfullscreen() { return vk_driver_windowsisfullscreen(); }
int vk_driver_platformd3d9memory() { return vk_driver_d3d9getmemory(); }

void vk_driver_platformsettitle(const char *title) {
  // Before the window exists the title is dropped, not kept for later.
  if (HWND window = static_cast<HWND>(vk_driver_windowsgetwindow())) SetWindowTextA(window, title);
}

const char *vk_driver_platformglstring(unsigned int name) {
  // OpenGL answers this query only with a current context, so none means no name.
  if (!vk_driver_linuxglhascontext()) return nullptr;
  typedef const unsigned char *(APIENTRY * getstring)(unsigned int);
  auto get = reinterpret_cast<getstring>(vk_driver_openglgetprocaddress("glGetString"));
  return get ? reinterpret_cast<const char *>(get(name)) : nullptr;
}

bool vk_driver_platformisdocument(char *address, const char *name) {
  // Address receives the converted name even when the answer is false, and it needs room for a
  // full engine string. Folders are refused below, unlike in vk_driver_platformisreadable.
  vk_driver_windowstoplatform(address, name);
  DWORD attributes = GetFileAttributesA(address);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void vk_driver_platformopen(const char *address) {
  // The shell chooses the program registered for the address; whether it opened is not reported.
  ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
}
