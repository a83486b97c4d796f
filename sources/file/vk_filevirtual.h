// Virtual file archives: files (or the tail of another file, such as the executable) holding
// many member files and a directory of their names, offsets and sizes. While an archive is
// mounted, vk_file_open for reading finds its members by name, the most recently mounted archive
// first, before it looks at the disk. Archives are only read here.
//
// Layout: an "FVRT" chunk holding "VERS" (the version), "FILE" (where the checksum starts),
// "SARR" (the directory: one string per member, user id its offset from the archive's start,
// user value its size) and optionally "SIGN" (eight int32). With a crypt type, or a version above
// 8,785, the SARR chunk's data is itself a SARR chunk, enciphered with the archive's password.
#pragma once

#include "core/vk_types.h"

struct vk_tstringarray;

struct vk_tfilevirtual {
  vk_ref<char> name;  // own copy of the file name it was mounted from
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  vk_ref<vk_tstringarray> directory;  // offsets rebased to absolute file positions
  int32_t handle;              // kept open while mounted
};
static_assert(sizeof(vk_tfilevirtual) == 20, "mounted archive record is five words");

// The newest version this reader accepts, and the last version whose directory may be plain.
enum { vk_filevirtual_version = 0x3400, vk_filevirtual_lastplainversion = 8785 };

// Makes the archive list and becomes the file module's archive lookup; uninstall releases the
// list only (archives still mounted keep their handles and directories).
void vk_filevirtual_install();
void vk_filevirtual_uninstall();

// Mounts name (offset -1: the start offset is the int32 in the file's last 4 bytes). Null on
// failure, with a line: a newer version, a missing chunk, a directory that does not decipher
// (wrong password) or whose members lie outside the file.
vk_tfilevirtual *vk_filevirtual_insert(const char *filevirtualname, int offset, const char *password, int crypttype);
// Unmounts an archive that vk_filevirtual_insert returned; anything else (null, a text, an
// archive already unmounted) is left alone.
void vk_filevirtual_delete(vk_tfilevirtual *filevirtual);

int vk_filevirtual_getnbfilevirtual();
vk_tfilevirtual *vk_filevirtual_getindexedfilevirtual(int index);
vk_tfilevirtual *vk_filevirtual_getnamedfilevirtual(const char *filevirtualname);
// The most recently mounted archive holding name (case ignored), with the member's index; null
// and index 0 when none does.
vk_tfilevirtual *vk_filevirtual_findfile(const char *name, int *index);

int vk_filevirtual_getnbfile(vk_tfilevirtual *filevirtual);
char *vk_filevirtual_getfilename(vk_tfilevirtual *filevirtual, int index);
int vk_filevirtual_getnamedfile(vk_tfilevirtual *filevirtual, const char *filename);
int vk_filevirtual_getfileoffset(vk_tfilevirtual *filevirtual, int index);
int vk_filevirtual_getfilesize(vk_tfilevirtual *filevirtual, int index);
int vk_filevirtual_gethandle(vk_tfilevirtual *filevirtual);
void vk_filevirtual_sethandle(vk_tfilevirtual *filevirtual, int handle);
char *vk_filevirtual_getname(vk_tfilevirtual *filevirtual);
void *vk_filevirtual_getparentclass(vk_tfilevirtual *filevirtual);
void vk_filevirtual_setparentclass(vk_tfilevirtual *filevirtual, void *parentclass,
                                   vk_tdeleteparentclass deleteparentclass);

// Version and signature of an archive file (at offset 0): 0 and eight zeros when absent.
int vk_filevirtual_readversion(const char *filename);
void vk_filevirtual_readsign256(const char *filename, int *value0, int *value1, int *value2, int *value3, int *value4,
                                int *value5, int *value6, int *value7);
// The 256-bit checksum of every byte from the data of FILE to the end of the file; the eight
// values are the starting state and receive the result.
void vk_filevirtual_calculatecrc256(const char *filename, int *value0, int *value1, int *value2, int *value3,
                                   int *value4, int *value5, int *value6, int *value7);
// The same checksum (from eight zero words) and signature of a mounted archive whose FVRT chunk
// starts its file, read through the handle it stays mounted on, so that they cover the bytes its
// members are read from. 1 when both were read; 0, with sixteen zeros, for an archive not mounted,
// one without FILE, or a version the checksum does not cover (older than 12882, or newer).
int vk_filevirtual_readmountedsign256(vk_tfilevirtual *filevirtual, int crc[8], int sign[8]);

// Scripts: the module's import callback (registered under "vk_pim_importcb") and its twin.
int vk_filevirtual_importcb();
int vk_filevirtual_ginstall();
