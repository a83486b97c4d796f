// The file system of the Windows machine: disk files as buffered C-runtime streams, listings,
// drive letters as volumes, the current directory, special folders and the memory card (a folder
// of ".sav" files in the user's application-data folder).
#include <windows.h>
#include <fcntl.h>
#include <direct.h>
#include <io.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "driver/vk_driver_shared.h"
#include "driver/windows/vk_driver_windows.h"

namespace {

struct filesystemstate {
  HANDLE files;        // the file listing under way, or INVALID_HANDLE_VALUE
  HANDLE directories;  // the directory listing under way
  char volume;         // the last letter handed out by the volume listing
};

filesystemstate g_fs = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, 'A'};

bool isdots(const char *name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

// Takes entries from the listing's handle (the first one already in data when first is set):
// directories only, or everything else.
void nextentry(HANDLE search, WIN32_FIND_DATAA *data, bool first, char *name, bool wantdirectories) {
  name[0] = 0;
  if (search == INVALID_HANDLE_VALUE) return;
  for (bool have = first; have || FindNextFileA(search, data); have = false) {
    bool directory = (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isdots(data->cFileName) || directory != wantdirectories) continue;
    vk_str_copy(name, data->cFileName);
    vk_driver_convertnamefromfilesystem(name);
    return;
  }
}

void startlisting(HANDLE *slot, char *name, bool wantdirectories) {
  // A new listing replaces the previous one of its kind; its handle is released, not leaked.
  if (*slot != INVALID_HANDLE_VALUE) FindClose(*slot);
  WIN32_FIND_DATAA data;
  *slot = FindFirstFileA("*", &data);
  nextentry(*slot, &data, true, name, wantdirectories);
}

void continuelisting(HANDLE slot, char *name, bool wantdirectories) {
  WIN32_FIND_DATAA data;
  nextentry(slot, &data, false, name, wantdirectories);
}

void stoplisting(HANDLE *slot) {
  if (*slot != INVALID_HANDLE_VALUE) FindClose(*slot);
  *slot = INVALID_HANDLE_VALUE;
}

// A card name is a plain file name: no separator, drive or parent part.
bool plaincardname(const char *name) {
  return name && name[0] && !strchr(name, '/') && !strchr(name, '\\') && !strchr(name, ':') && !isdots(name);
}

// The platform name of the save file of a card name; false when the user has no application-data
// folder or the name is no plain file name.
bool cardfilename(const char *name, char *filename) {
  if (!plaincardname(name)) return false;
  char folder[vk_stringsize];
  vk_driver_getmemorycarddirectory(folder);
  if (folder[0] == 0) return false;
  char full[vk_stringsize * 2];
  snprintf(full, sizeof full, "%s/%s.sav", folder, name);
  if (strlen(full) > vk_stringmax) return false;
  vk_driver_windowstoplatform(filename, full);
  return true;
}

}  // namespace

void vk_driver_getexecutablefilename(char *buffer) {
  if (buffer == nullptr) return;
  char name[MAX_PATH * 2];
  DWORD n = GetModuleFileNameA(nullptr, name, sizeof name);
  name[n < sizeof name ? n : 0] = 0;
  vk_str_copy(buffer, name);
  vk_driver_convertnamefromfilesystem(buffer);
}

void *vk_driver_fileopen(const char *name, int mode, int *size) {
  char path[vk_stringsize];
  vk_driver_windowstoplatform(path, name);
  FILE *file = nullptr;
  if (mode == 1) {
    file = fopen(path, "rb");
  } else if (mode == 0) {
    // Opened for update, created only when missing: an existing file is never truncated, even
    // when it cannot be opened for update.
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
      if (fd < 0) {
        CloseHandle(h);
      } else {
        file = _fdopen(fd, "r+b");
        if (file == nullptr) _close(fd);
      }
    }
  }
  if (file == nullptr) return nullptr;
  long length = vk_driver_filestreamlength(file);
  if (length < 0) {
    fclose(file);
    return nullptr;
  }
  if (size) *size = static_cast<int>(length);
  return vk_driver_filestreamhandle(file);
}

int vk_driver_filecreatenew(const char *name) {
  if (name == nullptr || name[0] == 0) return -1;
  char path[vk_stringsize];
  vk_driver_windowstoplatform(path, name);
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? 0 : -1;
  }
  CloseHandle(h);
  return 1;
}

int vk_driver_filetruncate(void *stream, int size) {
  if (stream == nullptr || size < 0) return -1;
  FILE *file = vk_driver_filestream(stream);
  fflush(file);
  return _chsize_s(_fileno(file), size) == 0 ? 0 : -1;
}

// An open file cannot be deleted or renamed here (it is opened without delete sharing), so the
// name still leads to it; the engine's own deletions and directory changes close it first
// through the file name hook.
int vk_driver_fileappend(void *stream, const char *name, const void *buffer, int n) {
  if (stream == nullptr || name == nullptr || buffer == nullptr || n <= 0) return 0;
  FILE *file = vk_driver_filestream(stream);
  if (fseek(file, 0, SEEK_END) != 0) return 0;
  int written = static_cast<int>(fwrite(buffer, 1, static_cast<size_t>(n), file));
  fflush(file);
  return written;
}

void vk_driver_platformfileclosing(FILE *) {}

int vk_driver_filekill(const char *name) {
  vk_driver_filenamechanges();
  char path[vk_stringsize];
  vk_driver_windowstoplatform(path, name);
  DWORD attributes = GetFileAttributesA(path);
  // Only files go: a directory is removed by vk_driver_deletedirectory.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  return remove(path) == 0 ? 1 : 0;
}

int vk_driver_filegetsize(const char *name) {
  char path[vk_stringsize];
  vk_driver_windowstoplatform(path, name);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      data.nFileSizeHigh != 0 || data.nFileSizeLow > 0x7fffffffu)
    return -1;
  return static_cast<int>(data.nFileSizeLow);
}

int vk_driver_fileissame(const char *name1, const char *name2) {
  const char *names[2] = {name1, name2};
  BY_HANDLE_FILE_INFORMATION info[2];
  for (int i = 0; i < 2; i++) {
    char path[vk_stringsize];
    vk_driver_windowstoplatform(path, names[i]);
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    BOOL ok = GetFileInformationByHandle(h, &info[i]);
    CloseHandle(h);
    if (!ok) return 0;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
                 info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow
             ? 1
             : 0;
}

void vk_driver_getfirstfile(char *name) { startlisting(&g_fs.files, name, false); }
void vk_driver_getnextfile(char *name) { continuelisting(g_fs.files, name, false); }
void vk_driver_closegetfile() { stoplisting(&g_fs.files); }
void vk_driver_getfirstdirectory(char *name) { startlisting(&g_fs.directories, name, true); }
void vk_driver_getnextdirectory(char *name) { continuelisting(g_fs.directories, name, true); }
void vk_driver_closegetdirectory() { stoplisting(&g_fs.directories); }

// Every drive letter is listed; drives are not probed.
void vk_driver_getfirstvolume(char *name) {
  g_fs.volume = 'A';
  vk_str_copy(name, "A:");
}

void vk_driver_getnextvolume(char *name) {
  if (g_fs.volume >= 'Z') {
    name[0] = 0;
    return;
  }
  g_fs.volume++;
  name[0] = g_fs.volume;
  name[1] = ':';
  name[2] = 0;
}

void vk_driver_closegetvolume() {}

void vk_driver_getcurrentvolume(char *name) {
  char current[vk_stringsize];
  DWORD n = GetCurrentDirectoryA(vk_stringmax, current);
  if (n > 0 && n < vk_stringmax && current[1] == ':') {
    name[0] = current[0];
  } else {
    name[0] = static_cast<char>('A' + _getdrive() - 1);
  }
  name[1] = ':';
  name[2] = 0;
}

int vk_driver_setcurrentvolume(const char *name) {
  if (name == nullptr || name[0] == 0) return -1;
  char drive[4] = {name[0], ':', 0, 0};
  if (SetCurrentDirectoryA(drive)) return 0;
  drive[2] = '\\';
  return SetCurrentDirectoryA(drive) ? 0 : -1;
}

void vk_driver_getcurrentdirectory(char *name) {
  char current[vk_stringsize];
  DWORD n = GetCurrentDirectoryA(vk_stringmax, current);
  if (n == 0 || n >= vk_stringmax) current[0] = 0;
  // The drive is the volume's: the directory starts at its root.
  const char *start = current[0] && current[1] == ':' ? current + 2 : current;
  vk_str_copy(name, start);
  vk_driver_convertnamefromfilesystem(name);
  vk_driver_endwithslash(name);
}

int vk_driver_setcurrentdirectory(const char *name) {
  vk_driver_filenamechanges();
  char path[vk_stringsize];
  vk_driver_windowstoplatform(path, name);
  return SetCurrentDirectoryA(path) ? 0 : -1;
}

void vk_driver_setrootdirectory() {
  vk_driver_filenamechanges();
  SetCurrentDirectoryA("\\");
}
void vk_driver_setparentdirectory() {
  vk_driver_filenamechanges();
  SetCurrentDirectoryA("..");
}

int vk_driver_createdirectory(const char *name) {
  char path[vk_stringsize];
  vk_driver_windowstoplatform(path, name);
  return CreateDirectoryA(path, nullptr) ? 1 : 0;
}

int vk_driver_deletedirectory(const char *name) {
  vk_driver_filenamechanges();
  char path[vk_stringsize];
  vk_driver_windowstoplatform(path, name);
  return RemoveDirectoryA(path) ? 1 : 0;
}

void vk_driver_getspecialdirectory(char *name, int type) {
  if (name == nullptr) return;
  name[0] = 0;
  if (type == vk_driver_specialdirhome) {
    char folder[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) == S_OK) vk_str_copy(name, folder);
  } else if (type == vk_driver_specialdirtmp) {
    char folder[vk_stringsize];
    DWORD n = GetTempPathA(vk_stringmax, folder);
    if (n > 0 && n < vk_stringmax) vk_str_copy(name, folder);
  }
  vk_driver_convertnamefromfilesystem(name);
}

void vk_driver_getmemorycarddirectory(char *name) {
  vk_driver_getspecialdirectory(name, vk_driver_specialdirhome);
  int n = vk_str_getsize(name);
  if (n > 0 && name[n - 1] == '/') name[n - 1] = 0;
}

int vk_driver_memorycardload(const char *name, void **buffer, int *size) {
  *buffer = nullptr;
  *size = 0;
  char path[vk_stringsize];
  if (!cardfilename(name, path)) return vk_driver_cardempty;
  FILE *file = fopen(path, "rb");
  if (file == nullptr) return vk_driver_cardempty;
  long length = vk_driver_filestreamlength(file);
  if (length <= 0 || length > 0x7fffffff) {
    fclose(file);
    return length == 0 ? vk_driver_cardempty : vk_driver_cardinput;
  }
  return vk_driver_cardread(file, static_cast<int>(length), buffer, size);
}

int vk_driver_memorycardsave(const char *name, const void *buffer, int size) {
  if (size <= 0 || buffer == nullptr) return vk_driver_cardempty;
  char path[vk_stringsize];
  if (!cardfilename(name, path)) return vk_driver_cardoutput;
  return vk_driver_cardwrite(path, buffer, size);
}

// The replacing move writes through to the disk: the stream needs no sync of its own.
bool vk_driver_platformsyncfile(FILE *) { return true; }

bool vk_driver_platformreplacefile(const char *from, const char *to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
