// The text documents of the window toolkit as the lower modules see them: fields keep one and
// store it in their chunk, programs keep their source text in one, the source line reader reads
// from one. The toolkit registers the operations; until it has, a field writes an empty ETXT
// chunk, reads none, and a document has no lines.
#pragma once

struct vk_twbtexteditor;

struct vk_ttextdocumenthooks {
  vk_twbtexteditor *(*loadchunck)(int filenum, int filelen, int offset);
  int (*savechunck)(vk_twbtexteditor *doc, int filenum);
  vk_twbtexteditor *(*copy)(vk_twbtexteditor *doc);
  void (*free)(vk_twbtexteditor *doc);
  int (*getnbline)(vk_twbtexteditor *doc);
  void (*getline)(vk_twbtexteditor *doc, char **text, int *color, int *numbitmap, int line);
  void (*insertline)(vk_twbtexteditor *doc, const char *text, int color, int numbitmap, int line);
};

// Registers the operations (copied); null clears them.
void vk_textdocument_sethooks(const vk_ttextdocumenthooks *hooks);
// The registered operations, or null.
const vk_ttextdocumenthooks *vk_textdocument_gethooks();

// Helpers over the registered operations, safe without them and with a null document.
vk_twbtexteditor *vk_textdocument_loadchunck(int filenum, int filelen, int offset);
// Writes the document's ETXT chunk (an empty one without the toolkit); returns its size.
int vk_textdocument_savechunck(vk_twbtexteditor *doc, int filenum);
vk_twbtexteditor *vk_textdocument_copy(vk_twbtexteditor *doc);
void vk_textdocument_free(vk_twbtexteditor *doc);
int vk_textdocument_getnbline(vk_twbtexteditor *doc);
// The line's text (null outside the document's lines).
const char *vk_textdocument_getline(vk_twbtexteditor *doc, int line);
void vk_textdocument_appendline(vk_twbtexteditor *doc, const char *text);
