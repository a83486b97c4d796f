// Script operations of the video streams and their import callback.
#include "core/vk_objectscript.h"
#include "sound/vk_videoplayer.h"
#include "sound/vk_videostream.h"

namespace {

using namespace vk_objectscript;

// Makes the video stream functions callable from scripts by way of one table of names and
// functions. Script parameters arrive in numbered slots, with the stream in slot 0 and a value or
// object in slot 1. Plain fields go through small templates, operations with rules of their own go
// to the stream functions, and the encoder names lead to stubs. The import callback at the end
// hands the table over.
inline vk_tvideostream *VS(int n) { return static_cast<vk_tvideostream *>(P(n)); }

// Plain field access: (stream) -> field and (stream, value).
template <int vk_tvideostream::*field>
int getfield() {
  // The field is a template argument, so each instance is an ordinary function without parameters,
  // the form the table stores. The null check has to come before the member access.
  vk_tvideostream *stream = VS(0);
  VK_PIMSCRIPT_NULL(stream, 0);
  return stream->*field;
}
template <int vk_tvideostream::*field>
int setfield() {
  vk_tvideostream *stream = VS(0);
  VK_PIMSCRIPT_NULL(stream, 0);
  // The value is stored as given, with no range check or other effect. A currentframe of 4, for
  // instance, makes the next sprite read show frame 5, because reading steps first; -1 makes it
  // start at 0.
  stream->*field = I(1);
  return 0;
}
template <vk_ref<void> vk_tvideostream::*field>
void *getpointer() {
  vk_tvideostream *stream = VS(0);
  VK_PIMSCRIPT_NULL(stream, nullptr);
  // The member is a vk_ref, so get() is needed to turn it into the plain pointer a script
  // receives.
  return (stream->*field).get();
}
template <vk_ref<void> vk_tvideostream::*field>
int setpointer() {
  vk_tvideostream *stream = VS(0);
  VK_PIMSCRIPT_NULL(stream, 0);
  // Only the reference changes; the record held before is not released. The sources cast these
  // pointers to their own record types, so a value stored while a stream is open must suit its
  // kind.
  stream->*field = P(1);
  return 0;
}

// The writer side of the engine does nothing: the arguments are read by the caller's convention
// and the result is 0 or null.
int nothing() { return 0; }
// A separate stub is needed because vk_pim_bindvoid entries return a pointer, while vk_pim_bindint
// entries return an int.
void *nothingvoid() { return nullptr; }

// Expands to two table entries, a getter and a setter for the same member. Both script names are
// written out in full, while the bare field name is pasted into the member pointer.
#define VK_VIDEOFIELD(get, set, field) \
  vk_pim_bindint(get, getfield<&vk_tvideostream::field>), vk_pim_bindint(set, setfield<&vk_tvideostream::field>)
// Adjacent string literals join, so the argument "crunch" gives vk_videostream_encodergetcrunch
// and vk_videostream_encodersetcrunch. The argument must therefore be a literal, not a variable.
#define VK_ENCODERSETTING(name) \
  vk_pim_bindint("vk_videostream_encoderget" name, nothing), vk_pim_bindint("vk_videostream_encoderset" name, nothing)
// The file names are texts.
#define VK_ENCODERFILE(name) \
  vk_pim_bindvoid("vk_videostream_encoderget" name, nothingvoid), vk_pim_bindint("vk_videostream_encoderset" name, nothing)

// Pairs each script name with its function. Some fields are bound on one side only further down:
// quantization and its maximum get plain getters, because their setters must clamp, and sizex and
// sizey get plain setters, because their getters prefer the bitmap's size.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_videostream_ginstall", vk_videostream_ginstall),
    // The object.
    vk_pim_bindvoid("vk_videostream_new", [] { return static_cast<void *>(vk_videostream_new()); }),
    vk_pim_bindint("vk_videostream_free",
                   [] {
                     // Wrapped by hand because vk_videostream_free returns nothing, while the
                     // entry needs an int. The script gives up one reference, so the stream lives
                     // on while others hold it.
                     vk_tvideostream *stream = VS(0);
                     VK_PIMSCRIPT_NULL(stream, 0);
                     vk_videostream_free(stream);
                     return 0;
                   }),
    VK_PIMAUTO(vk_videostream_addref),
    VK_PIMAUTO(vk_videostream_getref),
    VK_PIMAUTO(vk_videostream_getname),
    VK_PIMAUTO(vk_videostream_setname),
    VK_PIMAUTO(vk_videostream_getparentclass),
    vk_pim_bindint("vk_videostream_setparentclass", setparentclass<vk_tvideostream, vk_videostream_setparentclass>),
    // Reading.
    VK_PIMAUTO(vk_videostream_open),
    VK_PIMAUTO(vk_videostream_read),
    VK_PIMAUTO(vk_videostream_close),
    VK_PIMAUTO(vk_videostream_getsizex),
    VK_PIMAUTO(vk_videostream_getsizey),
    VK_PIMAUTO(vk_videostream_getsoundfrequency),
    VK_PIMAUTO(vk_videostream_getsoundstereo),
    VK_PIMAUTO(vk_videostream_setsoundfrequency),
    VK_PIMAUTO(vk_videostream_setsoundstereo),
    VK_PIMAUTO(vk_videostream_setquantization),
    VK_PIMAUTO(vk_videostream_setmaxquantization),
    vk_pim_bindint("vk_videostream_setbitmap",
                   [] {
                     vk_tvideostream *stream = VS(0);
                     VK_PIMSCRIPT_NULL(stream, 0);
                     // The slot is untyped and is cast without a check, so the script must pass a
                     // bitmap. A null one is ignored by vk_videostream_setbitmap, and the result
                     // is 0 either way.
                     vk_videostream_setbitmap(stream, static_cast<vk_tbitmap *>(P(1)));
                     return 0;
                   }),
    vk_pim_bindint("vk_videostream_setsound",
                   [] {
                     vk_tvideostream *stream = VS(0);
                     VK_PIMSCRIPT_NULL(stream, 0);
                     // The stream stores a converted copy, so the script keeps its own sound and
                     // remains responsible for it.
                     vk_videostream_setsound(stream, static_cast<vk_tsound *>(P(1)));
                     return 0;
                   }),
    VK_PIMAUTO(vk_videostream_getbitmap),
    VK_PIMAUTO(vk_videostream_getsound),
    // Fields.
    VK_VIDEOFIELD("vk_videostream_getnbframe", "vk_videostream_setnbframe", nbframe),
    VK_VIDEOFIELD("vk_videostream_getframepersecond", "vk_videostream_setframepersecond", framepersecond),
    VK_VIDEOFIELD("vk_videostream_getcurrentframe", "vk_videostream_setcurrentframe", currentframe),
    VK_VIDEOFIELD("vk_videostream_getvideocrunch", "vk_videostream_setvideocrunch", videocrunch),
    VK_VIDEOFIELD("vk_videostream_getsoundcrunch", "vk_videostream_setsoundcrunch", soundcrunch),
    VK_VIDEOFIELD("vk_videostream_getsampleperframe", "vk_videostream_setsampleperframe", sampleperframe),
    VK_VIDEOFIELD("vk_videostream_getmaxsizeperframe", "vk_videostream_setmaxsizeperframe", maxsizeperframe),
    VK_VIDEOFIELD("vk_videostream_getflag", "vk_videostream_setflag", flag),
    vk_pim_bindint("vk_videostream_getquantization", getfield<&vk_tvideostream::quantization>),
    vk_pim_bindint("vk_videostream_getmaxquantization", getfield<&vk_tvideostream::maxquantization>),
    vk_pim_bindint("vk_videostream_setsizex", setfield<&vk_tvideostream::sizex>),
    vk_pim_bindint("vk_videostream_setsizey", setfield<&vk_tvideostream::sizey>),
    vk_pim_bindint("vk_videostream_getfilemode", getfield<&vk_tvideostream::filemode>),
    vk_pim_bindvoid("vk_videostream_getvideopointer", getpointer<&vk_tvideostream::videopointer>),
    vk_pim_bindint("vk_videostream_setvideopointer", setpointer<&vk_tvideostream::videopointer>),
    vk_pim_bindvoid("vk_videostream_getsoundpointer", getpointer<&vk_tvideostream::soundpointer>),
    vk_pim_bindint("vk_videostream_setsoundpointer", setpointer<&vk_tvideostream::soundpointer>),
    // The player.
    VK_PIMAUTO(vk_videostream_newplayer),
    VK_PIMAUTO(vk_videostream_freeplayer),
    VK_PIMAUTO(vk_videostream_streamplayer),
    VK_PIMAUTO(vk_videostream_runplayer),
    VK_PIMAUTO(vk_videostream_getplayervideostream),
    VK_PIMAUTO(vk_videostream_getplayermaterial),
    VK_PIMAUTO(vk_videostream_setplayermaterial),
    VK_PIMAUTO(vk_videostream_setplayeraudiostream),
    VK_PIMAUTO(vk_videostream_viewvideo),
    // Writing video is not part of the engine.
    vk_pim_bindint("vk_videostream_write", nothing),
    vk_pim_bindint("vk_videostream_appendvid", nothing),
    vk_pim_bindint("vk_videostream_extractsound", nothing),
    vk_pim_bindint("vk_videostream_effectgenerator", nothing),
    vk_pim_bindint("vk_videostream_getprogressbar", nothing),
    vk_pim_bindint("vk_videostream_setprogressbar", nothing),
    vk_pim_bindvoid("vk_videostream_encodernew", nothingvoid),
    vk_pim_bindint("vk_videostream_encoderfree", nothing),
    vk_pim_bindint("vk_videostream_encodergenerate", nothing),
    vk_pim_bindint("vk_videostream_encoderserver", nothing),
    vk_pim_bindint("vk_videostream_encoderclient", nothing),
    VK_ENCODERFILE("filesrc"),
    VK_ENCODERFILE("filesnd"),
    VK_ENCODERFILE("filedst"),
    VK_ENCODERSETTING("crunch"),
    VK_ENCODERSETTING("flag"),
    VK_ENCODERSETTING("quantization"),
    VK_ENCODERSETTING("maxquantization"),
    VK_ENCODERSETTING("framepersecond"),
    VK_ENCODERSETTING("sizemax"),
    VK_ENCODERSETTING("sizex"),
    VK_ENCODERSETTING("sizey"),
    VK_ENCODERSETTING("soundfrequency"),
    VK_ENCODERSETTING("soundcrunch"),
    VK_ENCODERSETTING("startframe"),
    VK_ENCODERSETTING("endframe"),
    VK_ENCODERSETTING("nbnetworkframe"),
};

}  // namespace

int vk_videostream_importcb() {
  // The entry count is worked out from the array itself, so adding or removing a binding needs no
  // change here.
  return vk_pim_importmodule("vk_videostream", table, sizeof table / sizeof table[0]);
}
// Also the first entry of the table, so a script can run the import itself.
int vk_videostream_ginstall() { return vk_videostream_importcb(); }
