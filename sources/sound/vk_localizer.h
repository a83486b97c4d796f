// The localizer: the application's localized texts, read from 16-bit text files of ids (a name,
// a voice sound, the text and a display time), and the subtitles shown one after the other from a
// ring of 16 slots by a per-frame display step.
#pragma once

#include "bitmap/vk_font.h"
#include "core/vk_types.h"
#include "core/vk_xarray.h"

struct vk_tlocalizerentry {
  char name[16];   // at most 15 characters
  char sound[32];  // at most 31 characters
  vk_ref<uint16_t> text;
  int id;
  int time;  // ms
};
static_assert(sizeof(vk_tlocalizerentry) == 60, "localizer entry layout");

struct vk_tsubtitleslot {
  char sound[32];
  vk_ref<uint16_t> text;  // the slot's own 512-unit buffer
  int id;                 // -1 for a text queued directly
  int time;
  vk_ref<void> actor;
};
static_assert(sizeof(vk_tsubtitleslot) == 48, "subtitle slot layout");

struct vk_tlocalizermodule {
  vk_tstring prefix;
  vk_ref<vk_tfont> font;
  int flag;  // vk_localizer_flag*
  float posx, posy;
  int alpha, red, green, blue;
  int align;
  int maxsize;
  int head, tail;  // the current slot and the next free one; equal when no subtitle is queued
  int elapsed;     // ms the current subtitle has been shown
  vk_ref<void> base;
  vk_ref<vk_txarray> ids;
  vk_ref<vk_txarray> ring;
};
static_assert(sizeof(vk_tlocalizermodule) == 512 + 16 * 4, "localizer state layout");

enum {
  vk_localizer_flagdrawtext = 0x1,
  vk_localizer_flagplaysound = 0x2,
  vk_localizer_nbslot = 16,
};

int vk_localizer_importcb();
int vk_localizer_ginstall();

void vk_localizer_install();
void vk_localizer_uninstall();
// Appends the ids of a text file (or of a packed one) to the table.
void vk_localizer_load(const char *filename);
void vk_localizer_free();
int vk_localizer_getnbid();
char *vk_localizer_getidname(int id);
void vk_localizer_setidname(int id, const char *name);
int vk_localizer_getnamedid(const char *name);
char *vk_localizer_getsound(int id);
void vk_localizer_setsound(int id, const char *name);
uint16_t *vk_localizer_getunicode(int id);
void vk_localizer_setunicode(int id, const uint16_t *text);
int vk_localizer_gettime(int id);
void vk_localizer_settime(int id, int time);
void vk_localizer_newsubtitle(void *actor, int id, int time);
void vk_localizer_newunicodesubtitle(const uint16_t *text, int time);
void vk_localizer_displaysubtitle();
int vk_localizer_getcurrentsubtitle();
uint16_t *vk_localizer_getcurrentunicodesubtitle();
void vk_localizer_deletecurrentsubtitle();
void vk_localizer_deleteallactivesubtitle();
char *vk_localizer_getprefix();
void vk_localizer_setprefix(const char *name);
int vk_localizer_getflag();
void vk_localizer_setflag(int flag);
vk_tfont *vk_localizer_getsubtitlefont();
void vk_localizer_setsubtitlefont(vk_tfont *font);
void vk_localizer_getsubtitlecolor(int *alpha, int *red, int *green, int *blue);
void vk_localizer_setsubtitlecolor(int alpha, int red, int green, int blue);
void vk_localizer_getsubtitlepos(float *posx, float *posy);
void vk_localizer_setsubtitlepos(float posx, float posy);
int vk_localizer_getsubtitlealign();
void vk_localizer_setsubtitlealign(int align);
int vk_localizer_getsubtitlemaxsize();
void vk_localizer_setsubtitlemaxsize(int maxsize);
