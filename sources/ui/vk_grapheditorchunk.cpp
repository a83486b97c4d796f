// Graph documents as a whole: the GRPH reader and writer, copy, merge, and the hooks that let
// fields carry a document.
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "core/vk_array.h"
#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_xarray.h"
#include "file/vk_field.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "ui/vk_grapheditorprivate.h"

using namespace vk_grapheditorprivate;

namespace {

// header is the number of bytes between a chunk's start and its data, and readcount also takes it
// as the least room an element needs. The other two are the versions at which the stored form of
// texts changes; readtext picks the form by them.
enum { header = 8, oldstringversion = 6227, packedstringversion = 8530 };

// The error and warning lines of this code go out here, in the module's colour.
void say(const char *text) { vk_winbox_printmessage(text, vk_grapheditor_colour); }

// Opens the chunk tag found from offset inside the open chunk and places the file at its data.
bool opendata(int file, int filelen, const char *tag, int offset) {
  // On success the chunk stays open and the caller must close it. On failure nothing was opened,
  // so the caller must not close.
  int start = vk_filechunck_openread(file, filelen, tag, offset);
  if (start < 0) return false;
  vk_filechunck_seek(file, start + header, 0);
  return true;
}

// The data bytes of the innermost open chunk.
int databytes(int file) { return vk_filechunck_getcurrentend(file) - vk_filechunck_getcurrentstart(file) - header; }

// State of one load, kept on the loader's stack, so that a document read from inside a field of
// another document has its own. Once refused is set by readcount, the remaining lists are not read
// and the loader gives up the whole document.
struct reader {
  int file;
  int filelen;
  int version;
  bool refused;
};

// Fills n consecutive words. Callers pass the address of the first member of a run, such as alpha
// for alpha, red, green and blue, so the order of those members in the structs is part of the file
// format.
void readints(reader *r, int *values, int n) {
  for (int i = 0; i < n; i++) vk_filechunck_readint(r->file, &values[i]);
}

// A text in the form of the version (512 bytes out).
void readtext(reader *r, char *text, bool event) {
  // Event names have no plain form. In a version 6000 document a node name goes through readstring
  // but an event name through readpackedstringold; from 6227 to 8529 both use the old packed form,
  // and from 8530 on both use the current one.
  char buffer[vk_stringsize] = {};
  if (r->version < oldstringversion && !event)
    vk_filechunck_readstring(r->file, buffer);
  else if (r->version < packedstringversion)
    vk_filechunck_readpackedstringold(r->file, buffer);
  else
    vk_filechunck_readpackedstring(r->file, buffer);
  // Ends the text whatever the file held, since the whole buffer is copied out below and later
  // read as a C string.
  buffer[vk_stringmax] = 0;
  memcpy(text, buffer, vk_stringsize);
}

// Reads sub-chunk tag at *position into the element through read; the position moves past it.
template <typename F>
void sub(reader *r, int *position, const char *tag, F read) {
  // When the tag is not found neither the position nor the element changes, so the next sub-chunk
  // is searched from the same place.
  if (!opendata(r->file, r->filelen, tag, *position)) return;
  read();
  *position = vk_filechunck_close(r->file);
}

// Reads the property set of an element, or gives null when no FIEL follows. The chunk is opened
// and closed first only to learn where it ends, because vk_field_loadchunck does its own search
// from the old position.
vk_tfield *subfield(reader *r, int *position) {
  vk_tfield *field = nullptr;
  int at = *position;
  if (vk_filechunck_openread(r->file, r->filelen, "FIEL", at) < 0) return nullptr;
  *position = vk_filechunck_close(r->file);
  field = vk_field_loadchunck(r->file, r->filelen, at);
  return field;
}

// The count at the start of the open list chunk: refused (with a line) when below 0 or above what
// the chunk's data could hold at 8 bytes an element.
bool readcount(reader *r, const char *tag, int *count) {
  *count = 0;
  // Must run right after the list chunk is opened, as the limit comes from the innermost open
  // chunk. With 44 data bytes the limit is 44 / 8 = 5, so a count of 5 passes and 6 is refused.
  // The test comes before the count is used to size an array.
  vk_filechunck_readint(r->file, count);
  if (*count >= 0 && *count <= databytes(r->file) / header) return true;
  vk_tstring text;
  vk_str_copy(text, "vk_grapheditor_loadchunck() error: [");
  vk_str_append(text, tag);
  vk_str_append(text, "] count past its chunk!");
  say(text);
  // Tells the loader to free what it has built; the caller of readcount still closes its own
  // chunk.
  r->refused = true;
  *count = 0;
  return false;
}

void readcolor(reader *r, int32_t *c) { readints(r, c, 4); }

// Reads the ref list. REFR is closed on each path after it was opened, also when its count is
// refused, so the GRPH chunk is again the innermost one for the next list.
void readrefs(reader *r, vk_tgrapheditor *g) {
  int n = 0;
  if (!opendata(r->file, r->filelen, "REFR", 0)) return;
  if (readcount(r, "REFR", &n) && n > 0) {
    vk_array_create(&g->nbref, &g->refs, sizeof(vk_tgrapheditorref), n, VK_HERE);
    // Positions count from the start of the list's data, so the first element is searched just
    // past the 4-byte count.
    int position = 4;
    for (int i = 0; i < n; i++) {
      vk_tgrapheditorref *e = &refs(g)[i];
      sub(r, &position, "TYPE", [&] { readtext(r, e->type, false); });
      sub(r, &position, "COLO", [&] { readcolor(r, &e->alpha); });
      sub(r, &position, "BITM", [&] { readints(r, &e->bitmap, 1); });
      e->field = subfield(r, &position);
    }
  }
  vk_filechunck_close(r->file);
}

// Called from inside sub with LINK already open and the file at its data, so it neither opens nor
// closes the chunk. A refused count leaves the node without links and ends the loop in readnodes.
void readlinks(reader *r, vk_tgrapheditornode *node) {
  int n = 0;
  if (readcount(r, "LINK", &n) && n > 0) {
    vk_array_create(&node->nblink, &node->links, sizeof(vk_tgrapheditorlink), n, VK_HERE);
    int position = 4;
    for (int i = 0; i < n; i++) {
      vk_tgrapheditorlink *e = &links(node)[i];
      sub(r, &position, "NAME", [&] { readtext(r, e->name, false); });
      sub(r, &position, "TYPE", [&] { readtext(r, e->type, false); });
      sub(r, &position, "COLO", [&] { readcolor(r, &e->alpha); });
      e->field = subfield(r, &position);
      // The target may be a node that is not read yet, so it is stored unchecked; checkindices
      // tests it once the node list is complete.
      sub(r, &position, "TARG", [&] { readints(r, &e->targetnode, 1); });
    }
  }
}

void readnodes(reader *r, vk_tgrapheditor *g) {
  int n = 0;
  // Raised before the chunk is looked for, so it changes even for a document without nodes.
  // ownnodes does the same before it replaces link lists.
  linkedits++;
  if (!opendata(r->file, r->filelen, "NODE", 0)) return;
  if (readcount(r, "NODE", &n) && n > 0) {
    vk_array_create(&g->nbnode, &g->nodes, sizeof(vk_tgrapheditornode), n, VK_HERE);
    int position = 4;
    // A refused link list stops the nodes here. The chunks still close in order, because sub
    // closes LINK and the line after the loop closes NODE.
    for (int i = 0; i < n && !r->refused; i++) {
      vk_tgrapheditornode *e = &nodes(g)[i];
      sub(r, &position, "NAME", [&] { readtext(r, e->name, false); });
      sub(r, &position, "TYPE", [&] { readtext(r, e->type, false); });
      sub(r, &position, "POSI", [&] { readints(r, &e->posx, 2); });
      sub(r, &position, "COLO", [&] { readcolor(r, &e->alpha); });
      sub(r, &position, "BITM", [&] { readints(r, &e->bitmap, 1); });
      e->field = subfield(r, &position);
      sub(r, &position, "LINK", [&] { readlinks(r, e); });
    }
  }
  vk_filechunck_close(r->file);
}

void readbitmaps(reader *r, vk_tgrapheditor *g) {
  int n = 0;
  if (!opendata(r->file, r->filelen, "BITM", 0)) return;
  if (readcount(r, "BITM", &n) && n > 0) {
    vk_array_create(&g->nbbitmap, &g->bitmaps, sizeof(vk_ref<vk_tbitmap>), n, VK_HERE);
    int position = 4;
    for (int i = 0; i < n; i++) {
      // MTRD is opened only to find where it ends, which gives the place of the next bitmap; the
      // loader then searches again from the old position. When fewer bitmaps than counted are
      // found, the loop stops.
      int start = vk_filechunck_openread(r->file, r->filelen, "MTRD", position);
      if (start < 0) break;
      int next = vk_filechunck_close(r->file);
      vk_tbitmap *b = vk_bitmap_loadchunck(r->file, r->filelen, position);
      position = next;
      if (b) vk_bitmap_crunch(b, 0);
      // A bitmap that fails to load still takes its cell as null, so the indices held by refs,
      // nodes and events keep pointing at the right ones.
      bitmaps(g)[i] = b;
    }
  }
  vk_filechunck_close(r->file);
}

void readevents(reader *r, vk_tgrapheditor *g) {
  int n = 0;
  if (!opendata(r->file, r->filelen, "EVEN", 0)) return;
  if (readcount(r, "EVEN", &n) && n > 0) {
    vk_xarray_setnbcell(g->events, n, VK_HERE);
    // Clears all the cells in one go, since sub leaves members untouched when their sub-chunk is
    // absent.
    memset(event(g, 0), 0, sizeof(vk_tgrapheditorevent) * static_cast<size_t>(n));
    int position = 4;
    for (int i = 0; i < n; i++) {
      vk_tgrapheditorevent *e = event(g, i);
      sub(r, &position, "NAME", [&] { readtext(r, e->name, true); });
      // Four words: posx, posy, sizex and sizey.
      sub(r, &position, "PSIZ", [&] { readints(r, &e->posx, 4); });
      // Five words: the four colour values and then the bitmap index, which follows blue in the
      // struct.
      sub(r, &position, "SHAD", [&] { readints(r, &e->alpha, 5); });
      e->field = subfield(r, &position);
    }
  }
  vk_filechunck_close(r->file);
}

void readpaths(reader *r, vk_tgrapheditor *g) {
  int n = 0;
  if (!opendata(r->file, r->filelen, "PATH", 0)) return;
  if (readcount(r, "PATH", &n) && n > 0) {
    // The array is made only for a count above 0, which keeps the rule that paths is null in a
    // document without paths.
    g->paths = vk_xarray_newarray(sizeof(vk_ref<vk_tpath>), VK_HERE);
    vk_xarray_setnbcell(g->paths, n, VK_HERE);
    memset(vk_xarray_getcell(g->paths, 0, 0), 0, sizeof(vk_ref<vk_tpath>) * static_cast<size_t>(n));
    int position = 4;
    // Without a registered path loader the loop does not run: the cells stay null but their number
    // is kept. The cells were cleared above for this case and for a list that ends early.
    for (int i = 0; i < n && pathops && pathops->loadchunck; i++) {
      if (vk_filechunck_openread(r->file, r->filelen, "PT3D", position) < 0) break;
      int next = vk_filechunck_close(r->file);
      *static_cast<vk_ref<vk_tpath> *>(vk_xarray_getcell(g->paths, i, 0)) =
          pathops->loadchunck(r->file, r->filelen, position);
      position = next;
    }
  }
  vk_filechunck_close(r->file);
}

// Indices read from the file that point nowhere: bitmap indices become -1, links to no node are
// dropped, each kind with one line.
void checkindices(vk_tgrapheditor *g, bool background) {
  // Needs the bitmap and node lists complete. With 3 bitmaps, the values -1 to 2 stay as they are,
  // while 3 or -2 become -1. The flags gather the findings so that a document with many bad
  // indices prints at most two lines.
  bool badbitmap = false, badlink = false;
  auto fix = [&](int32_t *index) {
    if (*index < -1 || *index >= g->nbbitmap) *index = -1, badbitmap = true;
  };
  // The background index is checked only if a BACK chunk supplied it.
  if (background) fix(&g->backgroundbitmap);
  for (int i = 0; i < g->nbref; i++) fix(&refs(g)[i].bitmap);
  for (int i = 0; i < g->nbnode; i++) {
    vk_tgrapheditornode *n = &nodes(g)[i];
    fix(&n->bitmap);
    // Goes from the last link down, because deleting link k moves those after it; the links still
    // to be checked keep their numbers.
    for (int k = n->nblink - 1; k >= 0; k--) {
      int t = links(n)[k].targetnode;
      if (t >= 0 && t < g->nbnode) continue;
      vk_grapheditor_nodedeletelink(n, k);
      badlink = true;
    }
  }
  for (int i = 0; i < nbevent(g); i++) fix(&event(g, i)->bitmap);
  if (badbitmap) say("vk_grapheditor_loadchunck() error: bitmap index out of range, none taken!");
  if (badlink) say("vk_grapheditor_loadchunck() error: link to no node dropped!");
}

// Writes n consecutive words as one chunk, the counterpart of readints; the same member runs must
// be passed on both sides.
void writeint(int file, const char *tag, const int32_t *values, int n) {
  vk_filechunck_openwrite(file, tag);
  for (int i = 0; i < n; i++) vk_filechunck_writeint(file, values[i]);
  vk_filechunck_close(file);
}
// Uses the current packed form, the one readtext picks for versions from 8530 on.
void writetext(int file, const char *tag, const char *text) {
  vk_filechunck_openwrite(file, tag);
  vk_filechunck_writepackedstring(file, text);
  vk_filechunck_close(file);
}

}  // namespace

// Returns a new document that the caller owns, or null. Each early return first closes the chunks
// opened so far, so the caller's chunk nesting is the same after a failure as after a success.
vk_tgrapheditor *vk_grapheditor_loadchunck(int filenum, int filelen, int offset) {
  if (!opendata(filenum, filelen, "GRPH", offset)) {
    say("vk_grapheditor_loadchunck() error: [GRPH] not found!");
    return nullptr;
  }
  reader r = {filenum, filelen, 0, false};
  // The version must be known before any text is read, because readtext depends on it. A document
  // without VERS is turned down without a line.
  if (!opendata(filenum, filelen, "VERS", 0)) {
    vk_filechunck_close(filenum);
    return nullptr;
  }
  vk_filechunck_readint(filenum, &r.version);
  vk_filechunck_close(filenum);
  // The last known version itself, 0x3400, is accepted; only a higher one is turned down.
  if (r.version > vk_grapheditor_lastversion) {
    vk_filechunck_close(filenum);
    say("vk_grapheditor_loadchunck() warning: newer version found.");
    return nullptr;
  }
  // Starts all zero, so a chunk absent from the file leaves its members at 0 or null.
  auto *g = static_cast<vk_tgrapheditor *>(vk_mem_clearalloc(sizeof(vk_tgrapheditor), VK_HERE));
  if (opendata(filenum, filelen, "NAME", 0)) {
    readtext(&r, g->name, false);
    vk_filechunck_close(filenum);
  }
  if (opendata(filenum, filelen, "FLAG", 0)) {
    vk_filechunck_readint(filenum, reinterpret_cast<int *>(&g->flags));
    vk_filechunck_close(filenum);
  }
  int at = 0;
  // Opened only to see whether the chunk exists; vk_field_loadchunck opens it again itself.
  if (vk_filechunck_openread(filenum, filelen, "FIEL", 0) >= 0) {
    vk_filechunck_close(filenum);
    g->field = vk_field_loadchunck(filenum, filelen, at);
  }
  bool background = opendata(filenum, filelen, "BACK", 0);
  if (background) {
    readints(&r, g->backgroundcolor, 4);
    readints(&r, &g->backgroundbitmap, 1);
    vk_filechunck_close(filenum);
  }
  // The base is made by the game's registered loader. Without one the chunk is passed over and the
  // document has no base.
  if (baseops && baseops->loadworld && vk_filechunck_openread(filenum, filelen, "WRLD", 0) >= 0) {
    vk_filechunck_close(filenum);
    g->base = baseops->loadworld(filenum, filelen, 0);
  }
  readrefs(&r, g);
  // Each list is read only while no count was refused, in the order the writer puts them.
  if (!r.refused) readnodes(&r, g);
  if (!r.refused) readbitmaps(&r, g);
  // Made whether or not the file has an EVEN chunk: readevents sizes this array, and a loaded
  // document has one even without events.
  g->events = vk_xarray_newarray(sizeof(vk_tgrapheditorevent), VK_HERE);
  if (!r.refused) readevents(&r, g);
  if (!r.refused) readpaths(&r, g);
  // GRPH is closed before the refusal is looked at, so both exits leave the file's chunk nesting
  // balanced.
  vk_filechunck_close(filenum);
  if (r.refused) {
    vk_grapheditor_free(g);
    return nullptr;
  }
  // Comes last because refs and nodes are read before the bitmaps their indices point to.
  checkindices(g, background);
  return g;
}

// Gives null for an empty or absent file, a failed open or a document that is turned down. The
// handle starts at -1 so that an open that stores nothing counts as failed, and the file is closed
// whether or not the document loaded.
vk_tgrapheditor *vk_grapheditor_load(const char *filename) {
  int size = vk_file_getsize(filename);
  if (size <= 0) return nullptr;
  int handle = -1;
  vk_file_open(filename, &handle, 1);
  if (handle < 0) return nullptr;
  vk_tgrapheditor *g = vk_grapheditor_loadchunck(handle, size, 0);
  vk_file_close(handle);
  return g;
}

// Every sub-chunk of every element in the order the reader takes them, texts in the packed form. An
// element without a field gets an empty FIEL: the reader searches each sub-chunk forward from the
// last one, so a missing FIEL would take the next element's.
int vk_grapheditor_savechunck(vk_tgrapheditor *graph, int filenum) {
  // Returns 0 for a null document, which then writes nothing, and -1 only when closing the GRPH
  // chunk fails. Paths left out cause a warning but do not change the result.
  if (graph == nullptr) return 0;
  vk_filechunck_openwrite(filenum, "GRPH");
  vk_filechunck_writeversion(filenum);
  writetext(filenum, "NAME", graph->name);
  const int32_t flags = static_cast<int32_t>(graph->flags);
  writeint(filenum, "FLAG", &flags, 1);
  vk_field_savechunck(graph->field, filenum);
  // Five words: the four colours and then backgroundbitmap, which must stay right behind them in
  // the struct. The loader reads them back as four and one.
  writeint(filenum, "BACK", graph->backgroundcolor, 5);
  vk_filechunck_openwrite(filenum, "REFR");
  vk_filechunck_writeint(filenum, graph->nbref);
  for (int i = 0; i < graph->nbref; i++) {
    vk_tgrapheditorref *e = &refs(graph)[i];
    writetext(filenum, "TYPE", e->type);
    // The member order alpha, red, green, blue is what the loader expects; the same holds for
    // nodes and links below.
    writeint(filenum, "COLO", &e->alpha, 4);
    writeint(filenum, "BITM", &e->bitmap, 1);
    vk_field_savechunck(e->field, filenum);
  }
  vk_filechunck_close(filenum);
  vk_filechunck_openwrite(filenum, "NODE");
  vk_filechunck_writeint(filenum, graph->nbnode);
  for (int i = 0; i < graph->nbnode; i++) {
    vk_tgrapheditornode *e = &nodes(graph)[i];
    writetext(filenum, "NAME", e->name);
    writetext(filenum, "TYPE", e->type);
    writeint(filenum, "POSI", &e->posx, 2);
    writeint(filenum, "COLO", &e->alpha, 4);
    writeint(filenum, "BITM", &e->bitmap, 1);
    vk_field_savechunck(e->field, filenum);
    // The links are nested inside their node, after its field, and LINK is written even with a
    // count of 0. Otherwise the reader's forward search could take the links of a later node.
    vk_filechunck_openwrite(filenum, "LINK");
    vk_filechunck_writeint(filenum, e->nblink);
    for (int k = 0; k < e->nblink; k++) {
      vk_tgrapheditorlink *l = &links(e)[k];
      writetext(filenum, "NAME", l->name);
      writetext(filenum, "TYPE", l->type);
      writeint(filenum, "COLO", &l->alpha, 4);
      vk_field_savechunck(l->field, filenum);
      writeint(filenum, "TARG", &l->targetnode, 1);
    }
    vk_filechunck_close(filenum);
  }
  vk_filechunck_close(filenum);
  vk_filechunck_openwrite(filenum, "BITM");
  vk_filechunck_writeint(filenum, graph->nbbitmap);
  for (int i = 0; i < graph->nbbitmap; i++)
    if (bitmaps(graph)[i]) vk_bitmap_savechunck(bitmaps(graph)[i], filenum);
  vk_filechunck_close(filenum);
  vk_filechunck_openwrite(filenum, "EVEN");
  vk_filechunck_writeint(filenum, nbevent(graph));
  for (int i = 0; i < nbevent(graph); i++) {
    vk_tgrapheditorevent *e = event(graph, i);
    writetext(filenum, "NAME", e->name);
    writeint(filenum, "PSIZ", &e->posx, 4);
    writeint(filenum, "SHAD", &e->alpha, 5);
    vk_field_savechunck(e->field, filenum);
  }
  vk_filechunck_close(filenum);
  // Paths are written by their own module when it can; those it cannot write are named.
  int left = 0;
  // No PATH chunk is written without paths, so the loaded document gets a null paths member again.
  if (nbpath(graph) > 0) {
    vk_filechunck_openwrite(filenum, "PATH");
    vk_filechunck_writeint(filenum, nbpath(graph));
    for (int i = 0; i < nbpath(graph); i++) {
      vk_tpath *p = path(graph, i);
      if (p == nullptr || pathops == nullptr || pathops->savechunck == nullptr || pathops->savechunck(p, filenum) == 0)
        left++;
    }
    vk_filechunck_close(filenum);
  }
  // Closes GRPH itself; this result alone decides the return value.
  int result = vk_filechunck_close(filenum);
  if (left > 0) {
    vk_tstring text;
    vk_str_copy(text, "vk_grapheditor_savechunck() warning: paths left out:");
    for (int i = 0; i < nbpath(graph); i++) {
      char *name = pathname(path(graph, i));
      vk_str_append(text, " ");
      vk_str_append(text, name ? name : "?");
    }
    say(text);
  }
  return result < 0 ? -1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Copy and merge

namespace {

// The records from index from on were copied byte for byte and still refer to the source's fields.
// Each gets its own copy, so that freeing one document does not release what the other uses. A
// copy passes 0, a merge the count before it appended.
void ownrefs(vk_tgrapheditor *g, int from) {
  for (int i = from; i < g->nbref; i++) refs(g)[i].field = vk_field_copy(refs(g)[i].field);
}
// Does for nodes what ownrefs does for refs, and also gives each node its own link list. shift
// moves link targets to where the nodes now stand: merged behind 5 existing nodes, a link to
// source node 2 becomes 2 + 5 = 7. A plain copy passes 0.
void ownnodes(vk_tgrapheditor *g, int from, int shift) {
  linkedits++;
  for (int i = from; i < g->nbnode; i++) {
    vk_tgrapheditornode *n = &nodes(g)[i];
    n->field = vk_field_copy(n->field);
    vk_ref<void> source = n->links;
    int count = n->nblink;
    // The copied record still names the source's link list. It is detached before the new list is
    // made, and a node without links ends with null instead of sharing anything.
    n->links = nullptr;
    n->nblink = 0;
    if (count > 0) vk_array_copy(&n->nblink, &n->links, sizeof(vk_tgrapheditorlink), count, source.get(), VK_HERE);
    for (int k = 0; k < n->nblink; k++) {
      // The links were copied as bytes too, so their fields need the same treatment as those of
      // nodes.
      links(n)[k].field = vk_field_copy(links(n)[k].field);
      links(n)[k].targetnode += shift;
    }
  }
}
void ownevents(vk_tgrapheditor *g, int from) {
  for (int i = from; i < nbevent(g); i++) event(g, i)->field = vk_field_copy(event(g, i)->field);
}
// Null when there is no path or the game registered no copy function.
vk_tpath *copypath(vk_tpath *p) { return p && pathops && pathops->copy ? pathops->copy(p) : nullptr; }

}  // namespace

// Duplicates the document struct whole, which brings name, flags and background along, then
// replaces each member that still refers to something of the source. A reference member added to
// the struct later needs its own step here, or both documents would share it.
vk_tgrapheditor *vk_grapheditor_copy(vk_tgrapheditor *graph) {
  if (graph == nullptr) return nullptr;
  auto *c = static_cast<vk_tgrapheditor *>(vk_mem_copyalloc(graph, sizeof(vk_tgrapheditor), VK_HERE));
  // The copy belongs to nobody yet: no parent, no release callback and a count of 0.
  c->parentclass = nullptr;
  c->deleteparentclass = nullptr;
  c->ref = 0;
  c->base = nullptr;  // the base stays with its document
  c->field = vk_field_copy(graph->field);
  // Cleared before the lists are copied, so that an empty source list leaves null and no array
  // call sees the source's own storage.
  c->nbref = c->nbnode = c->nbbitmap = 0;
  c->refs = c->nodes = c->bitmaps = nullptr;
  if (graph->nbref > 0) vk_array_copy(&c->nbref, &c->refs, sizeof(vk_tgrapheditorref), graph->nbref, graph->refs.get(), VK_HERE);
  ownrefs(c, 0);
  if (graph->nbnode > 0)
    vk_array_copy(&c->nbnode, &c->nodes, sizeof(vk_tgrapheditornode), graph->nbnode, graph->nodes.get(), VK_HERE);
  ownnodes(c, 0, 0);
  // Bitmaps are copied cell by cell in the same order, so the indices in the copied refs, nodes,
  // events and background need no change.
  if (graph->nbbitmap > 0) {
    vk_array_create(&c->nbbitmap, &c->bitmaps, sizeof(vk_ref<vk_tbitmap>), graph->nbbitmap, VK_HERE);
    for (int i = 0; i < graph->nbbitmap; i++) bitmaps(c)[i] = vk_bitmap_copy(bitmaps(graph)[i]);
  }
  c->events = graph->events ? vk_xarray_copy(graph->events, VK_HERE) : vk_xarray_newarray(sizeof(vk_tgrapheditorevent), VK_HERE);
  ownevents(c, 0);
  c->paths = nullptr;
  if (graph->paths) {
    c->paths = vk_xarray_copy(graph->paths, VK_HERE);
    // The copied cells still hold the source's paths; each is replaced by its own copy, or by null
    // when paths cannot be copied.
    for (int i = 0; i < nbpath(c); i++)
      *static_cast<vk_ref<vk_tpath> *>(vk_xarray_getcell(c->paths, i, 0)) = copypath(path(graph, i));
  }
  return c;
}

// Appends copies of the source's refs, nodes, events and paths and joins its bitmaps by name. The
// target keeps its own name, flags, field, background and base. Refs of a type both documents have
// are not joined. Merging a document into itself does nothing.
int vk_grapheditor_merge(vk_tgrapheditor *graph, vk_tgrapheditor *src) {
  if (graph == nullptr || src == nullptr || graph == src) return 0;
  // Taken before anything is appended: they mark where the new records begin, for the own
  // functions and for the index mapping below.
  const int refsbefore = graph->nbref, nodesbefore = graph->nbnode, eventsbefore = nbevent(graph);
  if (src->nbref > 0)
    vk_array_insertarray(&graph->nbref, &graph->refs, sizeof(vk_tgrapheditorref), graph->nbref, src->nbref,
                         src->refs.get(), VK_HERE);
  ownrefs(graph, refsbefore);
  if (src->nbnode > 0)
    vk_array_insertarray(&graph->nbnode, &graph->nodes, sizeof(vk_tgrapheditornode), graph->nbnode, src->nbnode,
                         src->nodes.get(), VK_HERE);
  // The old node count is both the first new node and the shift of its link targets.
  ownnodes(graph, nodesbefore, nodesbefore);
  for (int i = 0; i < src->nbbitmap; i++) {
    vk_tbitmap *b = bitmaps(src)[i];
    if (b == nullptr) continue;
    // A bitmap whose name the target already has is merged into that one, otherwise a copy is
    // inserted; null cells are skipped.
    vk_tbitmap *same = vk_grapheditor_getnamedbitmap(graph, vk_bitmap_getname(b));
    if (same)
      vk_bitmap_merge(same, b);
    else
      vk_grapheditor_insertbitmap(graph, vk_bitmap_copy(b));
  }
  for (int i = 0; i < nbevent(src) && graph->events; i++) {
    memcpy(vk_xarray_insertcellend(graph->events, VK_HERE), event(src, i), sizeof(vk_tgrapheditorevent));
  }
  ownevents(graph, eventsbefore);
  // Turns a source bitmap index into a target index by name. If source index 0 is a bitmap that
  // the target holds at 3, the result is 3; an index out of range, a null cell or a name not found
  // gives -1. Runs after the bitmaps are joined, otherwise newly inserted ones would not be found.
  auto map = [&](int32_t *index) {
    vk_tbitmap *b = *index >= 0 && *index < src->nbbitmap ? bitmaps(src)[*index].get() : nullptr;
    vk_tbitmap *found = b ? vk_grapheditor_getnamedbitmap(graph, vk_bitmap_getname(b)) : nullptr;
    *index = found ? vk_grapheditor_getbitmapindex(graph, found) : -1;
  };
  // Only the appended records are mapped, since the older ones already hold target indices.
  for (int i = refsbefore; i < graph->nbref; i++) map(&refs(graph)[i].bitmap);
  for (int i = nodesbefore; i < graph->nbnode; i++) map(&nodes(graph)[i].bitmap);
  for (int i = eventsbefore; i < nbevent(graph); i++) map(&event(graph, i)->bitmap);
  for (int i = 0; i < nbpath(src); i++) vk_grapheditor_insertpath(graph, copypath(path(src, i)));
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Fields that carry a document

namespace {

vk_tgrapheditor *fieldcopy(vk_tgrapheditor *g) { return vk_grapheditor_copy(g); }
int fieldfree(vk_tgrapheditor *g) { return vk_grapheditor_free(g); }
int fieldsave(vk_tgrapheditor *g, int file) { return vk_grapheditor_savechunck(g, file); }
// Through this table the field module reads, saves, copies and frees documents held in fields, so
// a vk_field_copy or vk_field_loadchunck call above can lead back into this code for a nested
// document.
const vk_tfieldgraphops fieldops = {vk_grapheditor_loadchunck, fieldsave, fieldcopy, fieldfree};

}  // namespace

// Has to run before fields that carry documents are loaded or copied, as the field module reaches
// documents through this table.
void vk_grapheditor_install() { vk_field_setgraphops(&fieldops); }
