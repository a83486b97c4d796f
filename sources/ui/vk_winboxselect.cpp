// Window toolkit: selectors without windows.
#include "ui/vk_winboxselect.h"

namespace {

int g_nbselect;

int none(int *index, char *text) {
  g_nbselect = 0;
  if (index) *index = -1;
  if (text) text[0] = 0;
  return -1;
}

}  // namespace

void vk_winbox_addselect(int, const char *, int) { g_nbselect++; }
int vk_winbox_getnbselect() { return g_nbselect; }
int vk_winbox_select(const char *, int *index, char *text, int, int, int) { return none(index, text); }
int vk_winbox_listselect(int *index, char *text, int, int, int) { return none(index, text); }
void vk_winbox_fileselect(const char *, const char *, char *filename, int, int) {
  if (filename) filename[0] = 0;
}
