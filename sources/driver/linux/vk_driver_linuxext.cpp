// Extension calls of this machine (the full-screen switch lives with the window code).
#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/linux/vk_driver_linux.h"
#include "driver/vk_driver_shared.h"
#include "driver/vk_driverext.h"
#include "driver/vk_drivergl.h"

namespace {

// Carries out the extension calls that depend on this system. Callers leave their arguments in the
// shared state, slots 1 to 4 and target, and then the two dispatchers near the end pick a handler
// by type; so the slots must be filled before the call. Registry values are kept as lines of a
// text file in the memory card folder, and shortcuts become .desktop files. The handlers run by
// vk_driver_extrun return nothing, so a refused name or a failed file operation simply ends the
// call. The last functions answer questions from the shared driver code.
vk_driver_extstate &g_ext = vk_driver_extshared();

// The value after "key" and a separator (":" or "=") on the first line that starts with key, in a
// text file; surrounding blanks and double quotes removed. False when there is none.
bool readkeyvalue(const char *filename, const char *key, char *value) {
  FILE *file = fopen(filename, "r");
  if (file == nullptr) return false;
  char line[1024];
  bool found = false;
  size_t keylen = strlen(key);
  while (!found && fgets(line, sizeof line, file)) {
    if (strncmp(line, key, keylen) != 0) continue;
    const char *p = line + keylen;
    while (*p == ' ' || *p == '\t') p++;
    // The separator must follow the key directly, blanks aside, so a longer key with the same
    // beginning is passed over. The line "model name<tab>: Foo" gives "Foo".
    if (*p != ':' && *p != '=') continue;
    p++;
    while (*p == ' ' || *p == '\t' || *p == '"') p++;
    vk_str_copy(value, p);
    int n = vk_str_getsize(value);
    while (n > 0 && (value[n - 1] == '\n' || value[n - 1] == '\r' || value[n - 1] == '"' || value[n - 1] == ' ')) n--;
    value[n] = 0;
    // An empty value does not count, and the search goes on with the next line.
    found = n > 0;
  }
  fclose(file);
  return found;
}

// A name that stays inside its folder: not empty, no separator, not "." or "..".
bool plainname(const char *name) {
  // The backslash is refused although Linux allows it in a name. Line ends are refused because a
  // shortcut's name is also written as a line of its file.
  return name[0] != 0 && strchr(name, '/') == nullptr && strchr(name, '\\') == nullptr && strcmp(name, ".") != 0 &&
         strcmp(name, "..") != 0 && !vk_driver_haslineend(name);
}

// Creates the folders of a path one after another: "/a/b" makes "/a", then "/a/b". Results are
// ignored, since mkdir also fails for a folder that already exists; a real failure shows when the
// caller opens its file.
void makepath(const char *path) {
  std::string part;
  for (const char *p = path; *p; p++) {
    if (*p == '/' && !part.empty()) mkdir(part.c_str(), 0755);
    part += *p;
  }
  mkdir(part.c_str(), 0755);
}

// ----- Registry stand-in ------------------------------------------------------------------------

const char *const kroots[] = {"HKCR", "HKCC", "HKCU", "HKLM", "HKUR"};

// "ROOT\key\name" of the current slots, the root in capitals; false for an unknown root.
bool registrypath(std::string *path) {
  // Works on a copy, so the caller's slot keeps its spelling. Slots "hkcu", "Soft" and "Lang" give
  // "HKCU\Soft\Lang".
  vk_tstring root;
  vk_str_copy(root, g_ext.slots[1]);
  vk_str_ucase(root);
  bool known = false;
  for (const char *r : kroots) known = known || strcmp(root, r) == 0;
  if (!known) return false;
  *path = std::string(root) + "\\" + g_ext.slots[2] + "\\" + g_ext.slots[3];
  return true;
}

bool registryfile(std::string *name) {
  vk_tstring folder;
  vk_driver_getmemorycarddirectory(folder);
  // The folder name stays empty when the user has no data folder; reads and writes then do
  // nothing.
  if (folder[0] == 0) return false;
  *name = std::string(folder) + "/registry";
  return true;
}

// Reads character by character, so a line may have any length. A file that cannot be opened gives
// an empty list.
std::vector<std::string> readlines(const std::string &filename) {
  std::vector<std::string> lines;
  FILE *file = fopen(filename.c_str(), "r");
  if (file == nullptr) return lines;
  std::string line;
  for (int c; (c = fgetc(file)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  // Keeps a last line that has no line end.
  if (!line.empty()) lines.push_back(line);
  fclose(file);
  return lines;
}

// The index of the line that holds path (compared ignoring case), or -1.
int findvalue(const std::vector<std::string> &lines, const std::string &path) {
  // The "=" must stand right after the path, otherwise looking for "Name" would also find "Name2".
  // The size test comes first and keeps that index inside the line. The first match wins.
  for (size_t i = 0; i < lines.size(); i++)
    if (lines[i].size() > path.size() && lines[i][path.size()] == '=' &&
        strncasecmp(lines[i].c_str(), path.c_str(), path.size()) == 0)
      return static_cast<int>(i);
  return -1;
}

// When the value is not found, target is left untouched, so whatever the caller put there
// beforehand remains.
void registryread() {
  std::string path, filename;
  if (g_ext.target == nullptr || !registrypath(&path) || !registryfile(&filename)) return;
  std::vector<std::string> lines = readlines(filename);
  int i = findvalue(lines, path);
  if (i < 0) return;
  const std::string value = lines[static_cast<size_t>(i)].substr(path.size() + 1);
  // Longer values are cut to vk_stringmax bytes; target needs room for one more, the terminator.
  size_t n = value.size() < size_t{vk_stringmax} ? value.size() : size_t{vk_stringmax};
  memcpy(g_ext.target, value.data(), n);
  g_ext.target[n] = 0;
}

void registrywrite() {
  std::string path, filename;
  if (!registrypath(&path) || !registryfile(&filename)) return;
  // The machine-wide roots are not the program's to change.
  if (path.compare(0, 4, "HKLM") == 0 || path.compare(0, 4, "HKCR") == 0) return;
  // A line end in the key, name or value would split the entry into several lines. Slot 1 needs no
  // test, as it has already matched a known root.
  for (int s = 2; s <= 4; s++)
    if (vk_driver_haslineend(g_ext.slots[s])) return;
  // findvalue takes the "=" after the path as the end of the name. A name "a=b" with value 1 would
  // be stored as "...\a=b=1" and also answer for the name "a", with "b=1". The value itself may
  // contain "=".
  if (strchr(g_ext.slots[2], '=') || strchr(g_ext.slots[3], '=')) return;
  std::vector<std::string> lines = readlines(filename);
  std::string line = path + "=" + g_ext.slots[4];
  int i = findvalue(lines, path);
  if (i >= 0)
    lines[static_cast<size_t>(i)] = line;
  else
    lines.push_back(line);
  makepath(filename.substr(0, filename.rfind('/')).c_str());
  // The whole list goes to a second file that is then renamed over the first, so a failed write
  // leaves the old values in place.
  std::string temporary = filename + ".new";
  FILE *file = fopen(temporary.c_str(), "w");
  if (file == nullptr) return;
  bool ok = true;
  for (const std::string &l : lines) ok = ok && fprintf(file, "%s\n", l.c_str()) >= 0;
  // fclose stands first so that it runs even after a failed write; its own result counts because
  // buffered data may only reach the file here.
  ok = fclose(file) == 0 && ok;
  if (!ok || rename(temporary.c_str(), filename.c_str()) != 0) unlink(temporary.c_str());
}

// ----- Shortcuts ----------------------------------------------------------------------------------

// The user's applications folder, or the desktop folder; false when there is none.
bool shortcutfolder(bool desktop, std::string *folder) {
  if (desktop) {
    const char *xdg = getenv("XDG_DESKTOP_DIR");
    // Only an absolute path is accepted; otherwise the folder is derived from HOME.
    if (xdg && xdg[0] == '/') {
      *folder = xdg;
      return true;
    }
    const char *home = getenv("HOME");
    if (home == nullptr || home[0] != '/') return false;
    *folder = std::string(home) + "/Desktop";
    return true;
  }
  vk_tstring cards;
  vk_driver_getmemorycarddirectory(cards);
  std::string data = cards;
  // The applications folder lies beside the memory card folder: "/home/u/.local/share/x" gives
  // "/home/u/.local/share/applications". A card folder directly under the root is refused.
  size_t slash = data.rfind('/');
  if (slash == std::string::npos || slash == 0) return false;
  *folder = data.substr(0, slash) + "/applications";
  return true;
}

// The file of a shortcut name, ".desktop" added when it does not end so; false for a name that
// would leave its folder.
bool shortcutfile(const std::string &folder, const char *name, std::string *file) {
  if (!plainname(name)) return false;
  *file = folder + "/" + name;
  const char suffix[] = ".desktop";
  size_t n = strlen(name);
  // The length test keeps the pointer inside short names. "game" becomes "game.desktop", while
  // "game.desktop" stays as it is.
  if (n < sizeof suffix - 1 || strcmp(name + n - (sizeof suffix - 1), suffix) != 0) *file += suffix;
  return true;
}

void writeshortcut(const std::string &folder, const std::string &file) {
  const char *source = g_ext.slots[1];
  const char *icon = g_ext.slots[2];
  // A line end here would add further lines to the entry.
  if (vk_driver_haslineend(source) || vk_driver_haslineend(icon)) return;
  makepath(folder.c_str());
  // Removing the old entry first makes fopen create a new file, where an existing symbolic link
  // would otherwise be written through.
  unlink(file.c_str());
  FILE *f = fopen(file.c_str(), "w");
  if (f == nullptr) return;
  std::string name = file.substr(folder.size() + 1);
  // Drops the 8 characters of ".desktop", which shortcutfile guarantees at the end. The folder
  // must be the one the file name was built from.
  name = name.substr(0, name.size() - 8);
  fprintf(f, "[Desktop Entry]\nType=Link\nName=%s\nURL=%s\nIcon=%s\n", name.c_str(), source, icon);
  fclose(f);
}

void shortcut(int type) {
  bool desktop = type == vk_driver_extwindowswritedesktoplink || type == vk_driver_extwindowsdeletedesktoplink;
  std::string folder, file;
  if (!shortcutfolder(desktop, &folder)) return;
  if (!desktop) {
    // Slot 3 names a subfolder of the applications folder. An empty one is refused, so the rmdir
    // below never aims at the applications folder itself.
    if (!plainname(g_ext.slots[3])) return;
    folder += std::string("/") + g_ext.slots[3];
  }
  if (!shortcutfile(folder, g_ext.slots[4], &file)) return;
  if (type == vk_driver_extwindowswritestartmenulink || type == vk_driver_extwindowswritedesktoplink) {
    writeshortcut(folder, file);
    return;
  }
  unlink(file.c_str());
  // rmdir removes only an empty folder, so one that still holds other shortcuts stays.
  if (!desktop) rmdir(folder.c_str());
}

}  // namespace

// The text returned lies in the shared result buffer and is overwritten by the next call that
// fills it; other types give null.
void *vk_driver_extgetvoid(int type) {
  switch (type) {
    case vk_driver_extgetosname: {
      vk_tstring value;
      vk_str_copy(g_ext.result, readkeyvalue("/etc/os-release", "PRETTY_NAME", value) ? value : "Linux");
      return g_ext.result;
    }
    case vk_driver_extgetcpuname: {
      vk_tstring value;
      vk_str_copy(g_ext.result, readkeyvalue("/proc/cpuinfo", "model name", value) ? value : "Unknown");
      return g_ext.result;
    }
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
    case vk_driver_extwindowsreadreg:
      registryread();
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

int vk_driver_platformisfullscreen() { return vk_driver_linuxisfullscreen(); }

// Direct3D 9 does not exist here.
int vk_driver_platformd3d9memory() { return 0; }

void vk_driver_platformsettitle(const char *title) {
  if (SDL_Window *window = vk_driver_linuxgetwindow()) SDL_SetWindowTitle(window, title);
}

// glGetString needs a current context, so null is returned without one. The function is looked up
// through SDL at run time, and callers must be ready for null.
const char *vk_driver_platformglstring(unsigned int name) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GL_GetCurrentContext() == nullptr) return nullptr;
  typedef const unsigned char *(*getstring)(unsigned int);
  auto get = reinterpret_cast<getstring>(SDL_GL_GetProcAddress("glGetString"));
  return get ? reinterpret_cast<const char *>(get(name)) : nullptr;
}

// A document: an existing file, never a text that the opener could take for an option.
bool vk_driver_platformisdocument(char *address, const char *name) {
  // address is filled even when the answer is false. stat follows symbolic links, so a link to a
  // regular file counts as a document and a folder does not.
  vk_driver_linuxtoplatform(address, name);
  struct stat st;
  return address[0] != '-' && stat(address, &st) == 0 && S_ISREG(st.st_mode);
}

void vk_driver_platformopen(const char *address) { vk_driver_execute("xdg-open", address); }
