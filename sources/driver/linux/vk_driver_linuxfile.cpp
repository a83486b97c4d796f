// The file system of this machine: disk files as buffered C streams, listings, mounted file
// systems as volumes, the current directory, special folders and the memory card.
// 64-bit inode numbers and offsets: without them listings and status calls fail on large file systems.
#define _FILE_OFFSET_BITS 64

#include <dirent.h>
#include <fcntl.h>
#include <mntent.h>
#include <pwd.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/vk_str.h"
#include "driver/linux/vk_driver_linux.h"
#include "driver/vk_driver.h"
#include "driver/vk_driver_shared.h"

namespace {

const char kenginefolder[] = "morvelanvk";

struct filesystemstate {
  DIR *files;        // the file listing under way, or null
  DIR *directories;  // the directory listing under way, or null
  int volume;        // index of the last mount point handed out by the volume listing
};

filesystemstate g_fs = {nullptr, nullptr, 0};

bool isdirectoryentry(DIR *dir, const dirent *entry) {
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
  struct stat st;
  if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0) return false;
  return S_ISDIR(st.st_mode);
}

// Takes the next entry of a listing: directories only, or everything else.
void nextentry(DIR *dir, char *name, bool wantdirectories) {
  name[0] = 0;
  if (dir == nullptr) return;
  while (dirent *entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    if (isdirectoryentry(dir, entry) != wantdirectories) continue;
    vk_str_copy(name, entry->d_name);
    vk_driver_convertnamefromfilesystem(name);
    return;
  }
}

void startlisting(DIR **slot, char *name, bool wantdirectories) {
  // A new listing replaces the previous one of its kind; its handle is released, not leaked.
  if (*slot) closedir(*slot);
  *slot = opendir(".");
  nextentry(*slot, name, wantdirectories);
}

void stoplisting(DIR **slot) {
  if (*slot) closedir(*slot);
  *slot = nullptr;
}

// The mount point of entry index of the mounted file systems; false past the last one.
bool mountpoint(int index, char *name) {
  FILE *mounts = setmntent("/proc/self/mounts", "r");
  if (mounts == nullptr) mounts = setmntent("/etc/mtab", "r");
  if (mounts == nullptr) {
    // Without a mount table the root is the only volume.
    if (index != 0) return false;
    vk_str_copy(name, "/");
    return true;
  }
  bool found = false;
  int i = 0;
  while (mntent *entry = getmntent(mounts)) {
    if (i++ == index) {
      vk_str_copy(name, entry->mnt_dir);
      found = true;
      break;
    }
  }
  endmntent(mounts);
  return found;
}

// The user's data folder: $XDG_DATA_HOME when set to an absolute path, else ~/.local/share.
bool userdatafolder(char *name) {
  name[0] = 0;
  const char *xdg = getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/' && strlen(xdg) < 400) {
    vk_str_copy(name, xdg);
    return true;
  }
  const char *home = getenv("HOME");
  if (home == nullptr || home[0] == 0) {
    const passwd *user = getpwuid(getuid());
    home = user ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/' || strlen(home) > 400) return false;
  vk_str_copy(name, home);
  vk_str_append(name, "/.local/share");
  return true;
}

// The full name of the save file of a card name; false when the user has no data folder.
bool cardfilename(const char *name, char *filename) {
  char folder[vk_stringsize];
  vk_driver_getmemorycarddirectory(folder);
  if (folder[0] == 0) return false;
  char full[vk_stringsize * 2];
  snprintf(full, sizeof full, "%s/%s.sav", folder, name ? name : "");
  if (strlen(full) > vk_stringmax) return false;
  vk_driver_linuxtoplatform(filename, full);
  return true;
}

// Creates every missing directory of a path (the last component included).
void makepath(const char *path) {
  char part[vk_stringsize];
  vk_str_copy(part, path);
  for (char *p = part + 1; *p; p++) {
    if (*p != '/') continue;
    *p = 0;
    mkdir(part, 0777);
    *p = '/';
  }
  mkdir(part, 0777);
}

// The executable's full name, taken when the process starts, before any change of directory.
char g_executable[vk_stringsize];

__attribute__((constructor)) void takeexecutablename() {
  ssize_t n = readlink("/proc/self/exe", g_executable, sizeof g_executable - 1);
  g_executable[n < 0 ? 0 : n] = 0;
}

}  // namespace

void vk_driver_getexecutablefilename(char *buffer) {
  if (buffer == nullptr) return;
  if (g_executable[0] == 0) takeexecutablename();
  vk_str_copy(buffer, g_executable);
  vk_driver_convertnamefromfilesystem(buffer);
}

void *vk_driver_fileopen(const char *name, int mode, int *size) {
  char path[vk_stringsize];
  vk_driver_linuxtoplatform(path, name);
  // Programs the engine starts do not inherit its files ("e": closed at exec), so a log file kept
  // open between lines stays the engine's own.
  FILE *file = nullptr;
  if (mode == 1) {
    file = fopen(path, "rbe");
  } else if (mode == 0) {
    file = fopen(path, "r+be");
    if (file == nullptr) file = fopen(path, "w+be");
  }
  if (file == nullptr) return nullptr;
  // A directory opens as a stream on this system but is no file.
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0x7fffffff) {
    fclose(file);
    return nullptr;
  }
  long length = vk_driver_filestreamlength(file);
  if (size) *size = length < 0 ? 0 : static_cast<int>(length);
  return vk_driver_filestreamhandle(file);
}

int vk_driver_filecreatenew(const char *name) {
  if (name == nullptr || name[0] == 0) return -1;
  char path[vk_stringsize];
  vk_driver_linuxtoplatform(path, name);
  int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? 0 : -1;
  close(fd);
  return 1;
}

int vk_driver_filetruncate(void *stream, int size) {
  if (stream == nullptr || size < 0) return -1;
  FILE *file = vk_driver_filestream(stream);
  fflush(file);
  return ftruncate(fileno(file), size) == 0 ? 0 : -1;
}

namespace {

// The stream the log-style appends last wrote to: its file's identity, taken once, and the append
// flag set on its descriptor, so each append is one look-up of the name and one write.
struct appendstream {
  FILE *file;
  dev_t device;
  ino_t inode;
};
appendstream g_append = {nullptr, 0, 0};

// The device and inode a name (or, with AT_EMPTY_PATH, a descriptor) leads to. Only the inode is
// asked for: asking for the times would have the file system mark them as read, and give every
// later write a fine-grained time and a journalled inode update. 0 done, -1 not.
int identity(int dirfd, const char *path, int flags, dev_t *device, ino_t *inode) {
#ifdef STATX_INO
  struct statx x;
  if (statx(dirfd, path, flags, STATX_INO, &x) == 0) {
    *device = makedev(x.stx_dev_major, x.stx_dev_minor);
    *inode = x.stx_ino;
    return 0;
  }
  if (errno != ENOSYS) return -1;
#endif
  struct stat st;
  if (fstatat(dirfd, path, &st, flags) != 0) return -1;
  *device = st.st_dev;
  *inode = st.st_ino;
  return 0;
}

// Watches on the directories a full path passes through, from the root. Once the name was found to
// lead to the open file with the watches standing, it leads there as long as none of those
// directories changed the entry the name takes from it, or was itself moved, deleted or unmounted,
// and no file system was mounted or unmounted anywhere (a mount over a directory along the name, or
// one the name passed through detached, sends the watches nothing; the mount table, polled, says
// it changed): the look-up of the name is then left out and a line costs the question whether the
// watches or the mount table saw anything. The kernel queues a change's event, and marks the mount
// table, when the change is made, so a line written after a change always sees it. A relative name
// is looked up for every line (the current directory may change behind the engine, and asking
// whether it did costs as much as the look-up), as are names through symbolic links, "." or "..",
// on file systems kept elsewhere, and all names where the watches cannot be had. Attribute
// changes are not watched: asking for them has the kernel mark every cached entry of the
// directories (most of a second in a large one), and a directory's permissions changed behind the
// engine do not change which file the name leads to. One watch descriptor serves the process:
// closing one waits for the kernel's readers.
const uint32_t kwatchmask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
const int kmaxwatches = 64;

enum watchstate {
  knowatch,    // no watches: set them with the next look-up
  kstanding,   // the name led to the open file and nothing watched changed since
  kunwatched,  // this name is looked up for every line until the stream or the name changes
};

struct namewatch {
  int in;                       // the watches' descriptor, or -1
  int mounts;                   // the mount table, opened with the watches (the process's as it is then), or -1
  watchstate state;
  int count;                    // directories watched, from the root
  int wd[kmaxwatches];          // the directories' watches, in the name's order
  int entry[kmaxwatches];       // where in entries the entry each directory leads on to starts
  char path[vk_stringsize];     // the name the state is for
  char entries[vk_stringsize];  // the same with each separator a terminator
};
namewatch g_watch = {-1, -1, knowatch, 0, {}, {}, "", ""};

// Reads the queued events; with match, stops at the first that can change what the name leads to
// and says so: one about a watched directory itself or about the entry the name takes from it.
// Events the queue lost count as such, as do more than 16 reads' worth (a directory others keep
// busy must not hold a line up).
bool readevents(bool match) {
  int queued = 0;
  if (ioctl(g_watch.in, FIONREAD, &queued) != 0) return true;
  for (int reads = 0; queued > 0; reads++) {
    if (reads == 16) return true;
    alignas(inotify_event) char events[4096];
    const ssize_t got = read(g_watch.in, events, sizeof events);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    for (ssize_t at = 0; match && at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      const inotify_event *event = reinterpret_cast<const inotify_event *>(events + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) return true;
      for (int k = 0; k < g_watch.count; k++) {
        if (g_watch.wd[k] != event->wd) continue;
        if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) || event->len == 0 ||
            strcmp(event->name, g_watch.entries + g_watch.entry[k]) == 0)
          return true;
      }
    }
    if (ioctl(g_watch.in, FIONREAD, &queued) != 0) return true;
  }
  return false;
}

void dropwatches() {
  // A directory met twice along the name has one watch: its second removal is refused, harmlessly.
  for (int k = 0; k < g_watch.count; k++) inotify_rm_watch(g_watch.in, g_watch.wd[k]);
  g_watch.state = knowatch;
  g_watch.count = 0;
  g_watch.path[0] = 0;
  if (g_watch.mounts >= 0) close(g_watch.mounts);
  g_watch.mounts = -1;
}

// Whether the watches still vouch for the name.
bool namestands(const char *path) {
  if (g_watch.state != kstanding || strcmp(path, g_watch.path) != 0) return false;
  pollfd asked[2] = {{g_watch.in, POLLIN, 0}, {g_watch.mounts, POLLPRI, 0}};
  const bool changed = poll(asked, 2, 0) < 0 || (asked[1].revents & (POLLPRI | POLLERR | POLLNVAL)) != 0 ||
                       (asked[0].revents & (POLLERR | POLLNVAL)) != 0;
  if (changed || ((asked[0].revents & POLLIN) && readevents(true))) {
    g_watch.state = knowatch;
    return false;
  }
  return true;
}

// Whether changes to a directory are all made by this machine's kernel, which queues their events:
// file systems kept by another machine (network shares) or by a program (user-space file systems)
// change without telling the watches, so names through them are looked up for every line.
bool localfilesystem(const char *directory) {
  struct statfs st;
  if (statfs(directory, &st) != 0) return false;
  switch (static_cast<uint32_t>(st.f_type)) {
    case 0xEF53u:      // ext2, ext3, ext4
    case 0x58465342u:  // xfs
    case 0x9123683Eu:  // btrfs
    case 0x01021994u:  // tmpfs
    case 0x858458F6u:  // ramfs
    case 0xF2F52010u:  // f2fs
    case 0x794C7630u:  // overlay
    case 0x2FC12FC1u:  // zfs
    case 0xCA451A4Eu:  // bcachefs
    case 0x3153464Au:  // jfs
    case 0x52654973u:  // reiserfs
    case 0x4D44u:      // fat
    case 0x2011BAB0u:  // exfat
    case 0x7366746Eu:  // ntfs
    case 0x482Bu:      // hfs+
      return true;
    default:
      return false;
  }
}

// Sets the watches for a full path, from the root down to the directory holding its last entry,
// each set before the next is looked up, so that no change between them goes unseen. False when
// the name cannot be watched.
bool setwatches(const char *path) {
  const size_t length = strlen(path);
  if (length == 0 || length >= sizeof g_watch.path || path[length - 1] == '/' || path[0] != '/') return false;
  if (g_watch.in < 0) g_watch.in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (g_watch.in < 0) return false;
  // The mount table opened now marks only changes made from now on; what the queue holds is older
  // than the look-up that follows.
  g_watch.mounts = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (g_watch.mounts < 0) return false;
  readevents(false);
  memcpy(g_watch.entries, path, length + 1);
  char directory[vk_stringsize] = "/";
  size_t at = 1;
  for (;;) {
    if (g_watch.count == kmaxwatches) return false;
    const int wd = inotify_add_watch(g_watch.in, directory, kwatchmask);
    if (wd < 0) return false;
    g_watch.wd[g_watch.count] = wd;
    g_watch.entry[g_watch.count] = static_cast<int>(at);
    g_watch.count++;
    if (!localfilesystem(directory)) return false;
    const char *slash = strchr(path + at, '/');
    const size_t end = slash ? static_cast<size_t>(slash - path) : length;
    const size_t size = end - at;
    if (size == 0 || (size == 1 && path[at] == '.') || (size == 2 && path[at] == '.' && path[at + 1] == '.'))
      return false;
    g_watch.entries[end] = 0;
    if (slash == nullptr) return true;
    memcpy(directory, path, end);
    directory[end] = 0;
    at = end + 1;
  }
}

}  // namespace

int vk_driver_fileappend(void *stream, const char *name, const void *buffer, int n) {
  if (stream == nullptr || name == nullptr || buffer == nullptr || n <= 0) return 0;
  FILE *file = vk_driver_filestream(stream);
  const int fd = fileno(file);
  if (g_append.file != file) {
    dev_t device;
    ino_t inode;
    const int flags = fcntl(fd, F_GETFL);
    dropwatches();
    if (fflush(file) != 0 || identity(fd, "", AT_EMPTY_PATH, &device, &inode) != 0 || flags < 0 ||
        fcntl(fd, F_SETFL, flags | O_APPEND) != 0)
      return 0;
    g_append = {file, device, inode};
  }
  char path[vk_stringsize];
  vk_driver_linuxtoplatform(path, name);
  if (!namestands(path)) {
    // The watches are set before the look-up: a change made after it is an event for the next line.
    const bool unwatched = g_watch.state == kunwatched && strcmp(path, g_watch.path) == 0;
    dropwatches();
    const bool watched = !unwatched && setwatches(path);
    dev_t device;
    ino_t inode;
    if (identity(AT_FDCWD, path, 0, &device, &inode) != 0 || device != g_append.device || inode != g_append.inode) {
      dropwatches();
      return -1;
    }
    // A last entry that is itself a link would lead through directories nobody watches.
    const bool stands = watched && identity(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, &device, &inode) == 0 &&
                        device == g_append.device && inode == g_append.inode;
    if (!stands) dropwatches();
    g_watch.state = stands ? kstanding : kunwatched;
    vk_str_copy(g_watch.path, path);
  }
  const char *bytes = static_cast<const char *>(buffer);
  int written = 0;
  while (written < n) {
    ssize_t k = write(fd, bytes + written, static_cast<size_t>(n - written));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    written += static_cast<int>(k);
  }
  return written;
}

void vk_driver_platformfileclosing(FILE *file) {
  if (g_append.file == file) {
    g_append = {nullptr, 0, 0};
    dropwatches();
  }
}

int vk_driver_filekill(const char *name) {
  vk_driver_filenamechanges();
  char path[vk_stringsize];
  vk_driver_linuxtoplatform(path, name);
  struct stat st;
  // Only files go: a directory is removed by vk_driver_deletedirectory.
  if (lstat(path, &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  return remove(path) == 0 ? 1 : 0;
}

int vk_driver_filegetsize(const char *name) {
  char path[vk_stringsize];
  vk_driver_linuxtoplatform(path, name);
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0x7fffffff) return -1;
  return access(path, R_OK) == 0 ? static_cast<int>(st.st_size) : -1;
}

int vk_driver_fileissame(const char *name1, const char *name2) {
  char path1[vk_stringsize], path2[vk_stringsize];
  vk_driver_linuxtoplatform(path1, name1);
  vk_driver_linuxtoplatform(path2, name2);
  struct stat st1, st2;
  if (stat(path1, &st1) != 0 || stat(path2, &st2) != 0) return 0;
  return st1.st_dev == st2.st_dev && st1.st_ino == st2.st_ino ? 1 : 0;
}

void vk_driver_getfirstfile(char *name) { startlisting(&g_fs.files, name, false); }
void vk_driver_getnextfile(char *name) { nextentry(g_fs.files, name, false); }
void vk_driver_closegetfile() { stoplisting(&g_fs.files); }
void vk_driver_getfirstdirectory(char *name) { startlisting(&g_fs.directories, name, true); }
void vk_driver_getnextdirectory(char *name) { nextentry(g_fs.directories, name, true); }
void vk_driver_closegetdirectory() { stoplisting(&g_fs.directories); }

void vk_driver_getfirstvolume(char *name) {
  g_fs.volume = 0;
  if (!mountpoint(0, name)) name[0] = 0;
}

void vk_driver_getnextvolume(char *name) {
  if (g_fs.volume < 0 || !mountpoint(g_fs.volume + 1, name)) {
    g_fs.volume = -1;
    name[0] = 0;
    return;
  }
  g_fs.volume++;
}

void vk_driver_closegetvolume() {}

void vk_driver_getcurrentvolume(char *name) {
  // The mount point with the longest match at the start of the current directory.
  char current[vk_stringsize];
  if (getcwd(current, sizeof current) == nullptr) current[0] = 0;
  vk_str_copy(name, "/");
  size_t best = 0;
  char point[vk_stringsize];
  for (int i = 0; mountpoint(i, point); i++) {
    size_t n = strlen(point);
    bool inside = strncmp(current, point, n) == 0 && (current[n] == 0 || current[n] == '/' || n == 1);
    if (inside && n > best) {
      best = n;
      vk_str_copy(name, point);
    }
  }
}

int vk_driver_setcurrentvolume(const char *name) { return vk_driver_setcurrentdirectory(name); }

void vk_driver_getcurrentdirectory(char *name) {
  char current[vk_stringsize];
  if (getcwd(current, sizeof current - 1) == nullptr) current[0] = 0;
  vk_str_copy(name, current);
  vk_driver_convertnamefromfilesystem(name);
  vk_driver_endwithslash(name);
}

int vk_driver_setcurrentdirectory(const char *name) {
  vk_driver_filenamechanges();
  char path[vk_stringsize];
  vk_driver_linuxtoplatform(path, name);
  return chdir(path) == 0 ? 0 : -1;
}

void vk_driver_setrootdirectory() {
  vk_driver_filenamechanges();
  if (chdir("/") != 0) return;
}

void vk_driver_setparentdirectory() {
  vk_driver_filenamechanges();
  if (chdir("..") != 0) return;
}

int vk_driver_createdirectory(const char *name) {
  char path[vk_stringsize];
  vk_driver_linuxtoplatform(path, name);
  return mkdir(path, 0777) == 0 ? 1 : 0;
}

int vk_driver_deletedirectory(const char *name) {
  vk_driver_filenamechanges();
  char path[vk_stringsize];
  vk_driver_linuxtoplatform(path, name);
  return rmdir(path) == 0 ? 1 : 0;
}

void vk_driver_getspecialdirectory(char *name, int type) {
  if (name == nullptr) return;
  name[0] = 0;
  if (type == vk_driver_specialdirhome) {
    userdatafolder(name);
  } else if (type == vk_driver_specialdirtmp) {
    const char *tmp = getenv("TMPDIR");
    vk_str_copy(name, tmp && tmp[0] == '/' && strlen(tmp) < 400 ? tmp : "/tmp");
    vk_str_append(name, "/");
  }
  vk_driver_convertnamefromfilesystem(name);
}

void vk_driver_getmemorycarddirectory(char *name) {
  if (!userdatafolder(name)) return;
  vk_str_append(name, "/");
  vk_str_append(name, kenginefolder);
  vk_driver_convertnamefromfilesystem(name);
}

int vk_driver_memorycardload(const char *name, void **buffer, int *size) {
  *buffer = nullptr;
  *size = 0;
  char path[vk_stringsize];
  if (!cardfilename(name, path)) return vk_driver_cardempty;
  FILE *file = fopen(path, "rb");
  if (file == nullptr) return errno == ENOENT ? vk_driver_cardempty : vk_driver_cardinput;
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0x7fffffff) {
    fclose(file);
    return vk_driver_cardinput;
  }
  int length = static_cast<int>(st.st_size);
  if (length == 0) {
    fclose(file);
    return vk_driver_cardempty;
  }
  return vk_driver_cardread(file, length, buffer, size);
}

int vk_driver_memorycardsave(const char *name, const void *buffer, int size) {
  if (size <= 0 || buffer == nullptr) return vk_driver_cardempty;
  char path[vk_stringsize];
  if (!cardfilename(name, path)) return vk_driver_cardoutput;
  char folder[vk_stringsize];
  vk_str_copy(folder, path);
  *strrchr(folder, '/') = 0;
  makepath(folder);
  return vk_driver_cardwrite(path, buffer, size);
}

bool vk_driver_platformsyncfile(FILE *file) { return fsync(fileno(file)) == 0; }
bool vk_driver_platformreplacefile(const char *from, const char *to) { return rename(from, to) == 0; }
