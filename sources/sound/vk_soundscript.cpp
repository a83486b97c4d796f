// Script operations of the sound module (objects, playback, music, editing) and of the software
// mixer, and their two import callbacks.
#include "core/vk_objectscript.h"
#include "file/vk_file.h"
#include "sound/vk_sound.h"
#include "sound/vk_soundmixer.h"

namespace {

using namespace vk_objectscript;

// Makes the sound module and the software mixer callable from scripts, through two tables that
// pair each script name with a function. Most entries bind a function directly; the others are
// small wrappers that read their arguments by position, where a sound may be null, a file has to
// exist, a result must be supplied or a format is not handled. SND() only casts the pointer
// argument, so the wrapper or the function it calls must deal with null. Each import callback
// hands one table and its entry count to vk_pim_importmodule().
inline vk_tsound *SND(int n) { return static_cast<vk_tsound *>(P(n)); }

// Loaders and savers of other formats: their arguments are read, nothing is loaded or written.
void *loadnothing() { return nullptr; }
// The sound argument is still checked for null, so a script passing none is treated differently
// from one whose save merely does nothing. The result 0 does not mean that a file was written.
int savenothing() {
  VK_PIMSCRIPT_NULL(SND(0), 0);
  return 0;
}

// The script-side voice records: (voice) -> field and (voice, value).
template <int field>
int voiceget() {
  // The field number is a template argument because a table entry takes a function without
  // parameters: voiceget<2> reads the volume of the voice given as argument 0. A voice out of
  // range reads as 0.
  return vk_sound_voicegetfield(I(0), field);
}
// Returns 0 even when the voice is out of range and nothing was stored, so a script cannot tell
// from the result.
template <int field>
int voiceset() {
  vk_sound_voicesetfield(I(0), field, I(1));
  return 0;
}
// Meant for fields 7 and 8, the buffer and the user pointer; with another field number the result
// would be null.
template <int field>
void *voicegetpointer() {
  return vk_sound_voicegetpointer(I(0), field);
}
// The pointer is stored as given, so the script must keep what it points to for as long as it
// reads it back.
template <int field>
int voicesetpointer() {
  vk_sound_voicesetpointer(I(0), field, P(1));
  return 0;
}

// The entry count is taken from the array's size, so a new operation needs only its line here. The
// numbers given to voiceget and voiceset must agree with the order in voicefield() and the cases
// of vk_sound_voicesetfield(): 0 status, 1 frequency, 2 volume, 3 pitch, 4 panning, 5 size, 6 user
// value.
const vk_tpimbinding soundtable[] = {
    vk_pim_bindint("vk_sound_ginstall", vk_sound_ginstall),
    // The object.
    vk_pim_bindvoid("vk_sound_create", [] { return static_cast<void *>(vk_sound_create(S(0), I(1), I(2), I(3))); }),
    vk_pim_bindint("vk_sound_free",
                   [] {
                     // The argument is fetched once and checked before the free; -1 is the result
                     // set for a null sound, 0 the one after a free.
                     vk_tsound *sound = SND(0);
                     VK_PIMSCRIPT_NULL(sound, -1);
                     vk_sound_free(sound);
                     return 0;
                   }),
    VK_PIMAUTO(vk_sound_addref),
    VK_PIMAUTO(vk_sound_copy),
    VK_PIMAUTO(vk_sound_getparentclass),
    vk_pim_bindint("vk_sound_setparentclass", setparentclass<vk_tsound, vk_sound_setparentclass>),
    VK_PIMAUTO(vk_sound_getname),
    VK_PIMAUTO(vk_sound_setname),
    VK_PIMAUTO(vk_sound_getsize),
    VK_PIMAUTO(vk_sound_getbuffer),
    VK_PIMAUTO(vk_sound_getfreq),
    VK_PIMAUTO(vk_sound_getstereo),
    VK_PIMAUTO(vk_sound_getcrunch),
    VK_PIMAUTO(vk_sound_getcrunchsize),
    VK_PIMAUTO(vk_sound_setfreq),
    VK_PIMAUTO(vk_sound_getnbsample),
    VK_PIMAUTO(vk_sound_crunch),
    VK_PIMAUTO(vk_sound_loadchunck),
    VK_PIMAUTO(vk_sound_load),
    VK_PIMAUTO(vk_sound_loadall),
    vk_pim_bindvoid("vk_sound_loadwav",
                    [] {
                      S name(0);
                      // A missing or empty file raises a script error, while a file with content
                      // gives null without one, since no sound is made from it here.
                      if (vk_file_getsize(name) == 0) vk_pim_executionerror(VK_HERE);
                      return static_cast<void *>(nullptr);
                    }),
    vk_pim_bindvoid("vk_sound_loadsvx", loadnothing),
    vk_pim_bindvoid("vk_sound_editorload", loadnothing),
    vk_pim_bindint("vk_sound_save", savenothing),
    vk_pim_bindint("vk_sound_savechunck", savenothing),
    vk_pim_bindint("vk_sound_saveall", savenothing),
    vk_pim_bindint("vk_sound_savewav", savenothing),
    vk_pim_bindint("vk_sound_savesvx", savenothing),
    vk_pim_bindint("vk_sound_editorsave", savenothing),
    vk_pim_bindint("vk_sound_editorsaveas", savenothing),
    vk_pim_bindvoid("vk_sound_editor", [] { return P(0); }),
    // Playback.
    VK_PIMAUTO(vk_sound_init),
    VK_PIMAUTO(vk_sound_reset),
    VK_PIMAUTO(vk_sound_getglobalvolume),
    VK_PIMAUTO(vk_sound_setglobalvolume),
    VK_PIMAUTO(vk_sound_getstreamblocksize),
    VK_PIMAUTO(vk_sound_setstreamblocksize),
    VK_PIMAUTO(vk_sound_getcachesize),
    VK_PIMAUTO(vk_sound_setcachesize),
    VK_PIMAUTO(vk_sound_cache),
    VK_PIMAUTO(vk_sound_uncache),
    VK_PIMAUTO(vk_sound_uncacheall),
    VK_PIMAUTO(vk_sound_play2d),
    VK_PIMAUTO(vk_sound_play3d),
    // A null sound plays nothing: -1, as for any sound that does not start.
    vk_pim_bindint("vk_sound_playvoice2d", [] { return vk_sound_playvoice2d(SND(0), I(1), I(2), I(3), I(4)); }),
    vk_pim_bindint("vk_sound_playvoice3d",
                   [] {
                     // Argument 0 is the sound, 1 to 3 the listener, 4 to 6 its angles, 7 to 9 the
                     // source, then volume, pitch, range and flag. Of the angles only argument 5
                     // has an effect.
                     return vk_sound_playvoice3d(SND(0), F(1), F(2), F(3), I(4), I(5), I(6), F(7), F(8), F(9), I(10),
                                                 I(11), F(12), I(13));
                   }),
    VK_PIMAUTO(vk_sound_update2d),
    VK_PIMAUTO(vk_sound_update3d),
    VK_PIMAUTO(vk_sound_stop),
    VK_PIMAUTO(vk_sound_pause),
    VK_PIMAUTO(vk_sound_resume),
    VK_PIMAUTO(vk_sound_stopall),
    VK_PIMAUTO(vk_sound_pauseall),
    VK_PIMAUTO(vk_sound_resumeall),
    VK_PIMAUTO(vk_sound_getstate),
    VK_PIMAUTO(vk_sound_getpos),
    VK_PIMAUTO(vk_sound_getvolume),
    VK_PIMAUTO(vk_sound_getpitch),
    VK_PIMAUTO(vk_sound_getpanning),
    VK_PIMAUTO(vk_sound_mixer),
    VK_PIMAUTO(vk_sound_getfreevoice),
    vk_pim_bindint("vk_sound_voicegetstatus", voiceget<0>),
    vk_pim_bindint("vk_sound_voicesetstatus", voiceset<0>),
    vk_pim_bindint("vk_sound_voicegetfrequency", voiceget<1>),
    vk_pim_bindint("vk_sound_voicesetfrequency", voiceset<1>),
    vk_pim_bindint("vk_sound_voicegetvolume", voiceget<2>),
    vk_pim_bindint("vk_sound_voicesetvolume", voiceset<2>),
    vk_pim_bindint("vk_sound_voicegetpitch", voiceget<3>),
    vk_pim_bindint("vk_sound_voicesetpitch", voiceset<3>),
    vk_pim_bindint("vk_sound_voicegetpanning", voiceget<4>),
    vk_pim_bindint("vk_sound_voicesetpanning", voiceset<4>),
    vk_pim_bindint("vk_sound_voicegetsize", voiceget<5>),
    vk_pim_bindint("vk_sound_voicesetsize", voiceset<5>),
    vk_pim_bindint("vk_sound_voicegetuservalue", voiceget<6>),
    vk_pim_bindint("vk_sound_voicesetuservalue", voiceset<6>),
    vk_pim_bindvoid("vk_sound_voicegetbuffer", voicegetpointer<7>),
    vk_pim_bindint("vk_sound_voicesetbuffer", voicesetpointer<7>),
    vk_pim_bindvoid("vk_sound_voicegetuserpointer", voicegetpointer<8>),
    vk_pim_bindint("vk_sound_voicesetuserpointer", voicesetpointer<8>),
    // Music and random sounds (the sound arguments may be null).
    vk_pim_bindint("vk_sound_musicplay",
                   [] {
                     // The function returns nothing, so the wrapper supplies 0; it says nothing
                     // about whether the piece will start. With a null sound the piece is later
                     // started by its name, otherwise the sound is used and the name ignored.
                     vk_sound_musicplay(S(0), SND(1));
                     return 0;
                   }),
    VK_PIMAUTO(vk_sound_musicstop),
    VK_PIMAUTO(vk_sound_musicmanage),
    VK_PIMAUTO(vk_sound_musicsetvolume),
    VK_PIMAUTO(vk_sound_musicgetvolume),
    VK_PIMAUTO(vk_sound_musicisplaying),
    VK_PIMAUTO(vk_sound_musicgetvoice),
    vk_pim_bindint("vk_sound_initmusic",
                   [] {
                     S name(0);
                     // Checked ahead of the call so that a missing or empty file becomes a script
                     // error. Other failures, such as 8-bit samples or sound being turned off,
                     // only give -1.
                     if (vk_file_getsize(name) == 0) {
                       vk_pim_executionerror(VK_HERE);
                       // The call must not go on to vk_sound_initmusic() after the error, as that
                       // would first close a stream still playing.
                       return -1;
                     }
                     return vk_sound_initmusic(name, I(1), I(2));
                   }),
    VK_PIMAUTO(vk_sound_updatemusic),
    VK_PIMAUTO(vk_sound_resetmusic),
    vk_pim_bindint("vk_sound_randominsert",
                   [] {
                     // The arguments are name, sound, volume and priority. With a null sound the
                     // entry is played by name each time it is drawn, and so goes through the
                     // cache.
                     vk_sound_randominsert(S(0), SND(1), I(2), I(3));
                     return 0;
                   }),
    VK_PIMAUTO(vk_sound_randomsetfrequency),
    VK_PIMAUTO(vk_sound_randommanage),
    VK_PIMAUTO(vk_sound_randomfree),
    // Sample editing.
    VK_PIMAUTO(vk_sound_getsample),
    VK_PIMAUTO(vk_sound_setsample),
    VK_PIMAUTO(vk_sound_clear),
    VK_PIMAUTO(vk_sound_insertsample),
    VK_PIMAUTO(vk_sound_deletesample),
    VK_PIMAUTO(vk_sound_appendsound),
    VK_PIMAUTO(vk_sound_copysound),
    VK_PIMAUTO(vk_sound_mixsound),
    VK_PIMAUTO(vk_sound_changevolume),
    VK_PIMAUTO(vk_sound_normalize),
    VK_PIMAUTO(vk_sound_smooth),
    VK_PIMAUTO(vk_sound_smoothmore),
    VK_PIMAUTO(vk_sound_removesilence),
    VK_PIMAUTO(vk_sound_generatesinus),
    VK_PIMAUTO(vk_sound_generatesquare),
    VK_PIMAUTO(vk_sound_convert),
};

// Kept apart from the sound table because it is imported under its own module name, by its own
// callback. The voice buffer size can be read under two names, which both reach the same getter.
const vk_tpimbinding mixertable[] = {
    vk_pim_bindint("vk_soundmixer_ginstall", vk_soundmixer_ginstall),
    VK_PIMAUTO(vk_soundmixer_install),
    VK_PIMAUTO(vk_soundmixer_uninstall),
    VK_PIMAUTO(vk_soundmixer_getvoicedbuffersize),
    // The same getter under the name the setter pairs with.
    vk_pim_bindint("vk_soundmixer_getvoicebuffersize", [] { return vk_soundmixer_getvoicedbuffersize(); }),
    VK_PIMAUTO(vk_soundmixer_setvoicebuffersize),
    VK_PIMAUTO(vk_soundmixer_init),
    VK_PIMAUTO(vk_soundmixer_reset),
    VK_PIMAUTO(vk_soundmixer_findfreevoice),
    VK_PIMAUTO(vk_soundmixer_allocvoice),
    VK_PIMAUTO(vk_soundmixer_freevoice),
    VK_PIMAUTO(vk_soundmixer_stopvoice),
    VK_PIMAUTO(vk_soundmixer_pausevoice),
    VK_PIMAUTO(vk_soundmixer_resumevoice),
    VK_PIMAUTO(vk_soundmixer_playvoice),
    VK_PIMAUTO(vk_soundmixer_changevoicestate),
    VK_PIMAUTO(vk_soundmixer_getvoicestate),
    VK_PIMAUTO(vk_soundmixer_update),
    VK_PIMAUTO(vk_soundmixer_updateestimation),
    VK_PIMAUTO(vk_soundmixer_getoutput),
    VK_PIMAUTO(vk_soundmixer_streamvoice),
};

}  // namespace

// Dividing the table's size by that of one entry gives the count; this works only while soundtable
// is a true array and not a pointer.
int vk_sound_importcb() { return vk_pim_importmodule("vk_sound", soundtable, sizeof soundtable / sizeof soundtable[0]); }
// Does the same import again under the name that the table itself offers to scripts, so the result
// is that of vk_pim_importmodule().
int vk_sound_ginstall() { return vk_sound_importcb(); }
int vk_soundmixer_importcb() {
  return vk_pim_importmodule("vk_soundmixer", mixertable, sizeof mixertable / sizeof mixertable[0]);
}
// The mixer's counterpart, bound as the first entry of mixertable; it imports the mixer's
// operations only, not those of the sound module.
int vk_soundmixer_ginstall() { return vk_soundmixer_importcb(); }
