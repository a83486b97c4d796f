// Network transfers: two ends of one connection take turns sending messages (a type, an id and a
// payload stream), each headed by a big-endian "HEAD" header, optionally checked with CRCs,
// enciphered and crunched. Every socket operation is one attempt from a per-transfer command
// queue, run by the script's manage calls.
#pragma once

#include "core/vk_types.h"
#include "network/vk_network.h"

struct vk_tfifo;
struct vk_tmemarray;
struct vk_tstream;
struct vk_txarray;

enum {
  vk_networktransfertstate_ready = 0,
  vk_networktransfertstate_transfering = 1,
  vk_networktransfertstate_disconnected = 2,
};

enum {
  vk_networktransfercrypt_none = 0,
  vk_networktransfercrypt_crc = 1,
  vk_networktransfercrypt_publickey = 2,
  vk_networktransfercrypt_privatekey = 3,
  vk_networktransfercrypt_fullprivatekey = 4,
};

enum {
  vk_networktransfertmode_optimal = 0,
  vk_networktransfertmode_debug = 1,
  vk_networktransfertmode_fulldebug = 2,
};

enum {
  vk_networktransfert_maxsize = 0x1000000,  // payload bytes a receiver accepts at most
  vk_networktransfert_turn = -1,            // header-only type: passes the send turn
  vk_networktransfert_seed = -2,            // header-only type: the id is the new cipher seed
};

// A raw command of the queue: kind 0 reads, 1 writes; pointer and size follow the bytes moved.
struct vk_tnetworkcommand {
  int32_t kind;
  vk_ref<uint8_t> pointer;
  int32_t size;
};
static_assert(sizeof(vk_tnetworkcommand) == 12, "command record is three words");

struct vk_tnetworktransfert {
  vk_ref<vk_tfifo> commandfifo;            // pending commands, oldest first
  vk_ref<vk_tmemarray> commandpool;        // the command records
  vk_ref<vk_tnetworkcommand> command;      // the command being carried out
  vk_ref<vk_tnetworkhandle> handle;
  int32_t state;
  vk_ref<void> userpointer;
  vk_ref<vk_txarray> recycledstreams;      // the pool's free streams, a stack
  vk_ref<vk_txarray> streams;              // every stream the transfer has made
  vk_ref<vk_txarray> receivelist;          // streams holding received headers and payloads
  vk_ref<vk_txarray> sendlist;             // streams of the send turn going out
  vk_ref<vk_tfifo> infifo;                 // received messages: type, id, stream
  vk_ref<vk_tfifo> outfifo;                // messages to send: type, id, stream (or null)
  int32_t managestate;                     // 0 send or receive, 1 header awaited, 2 payload awaited, 3 turn queued
  int32_t streamsyncmode;                  // 1: this end sends at the next opportunity
  int32_t type, id, size;                  // the message being received
  int32_t datacrc;
  int32_t crunch;                          // crunch method of mode-4 payloads (0 none)
  int32_t cryptmode;
  int32_t readcryptseed, writecryptseed;
  char readpassword[vk_stringsize];
  char writepassword[vk_stringsize];
};
static_assert(sizeof(vk_tnetworktransfert) == 22 * 4 + 2 * vk_stringsize, "transfer record layout");

vk_tnetworktransfert *vk_network_inserttransfert(int nbcommand);
void vk_network_deletetransfert(vk_tnetworktransfert *t);
int vk_network_getnbtransfert();
vk_tnetworktransfert *vk_network_getindexedtransfert(int index);
int vk_network_gettransfertindex(vk_tnetworktransfert *t);

vk_tnetworkhandle *vk_network_transfertgethandle(vk_tnetworktransfert *t);
void vk_network_transfertsethandle(vk_tnetworktransfert *t, vk_tnetworkhandle *handle);
void *vk_network_transfertgetuserpointer(vk_tnetworktransfert *t);
void vk_network_transfertsetuserpointer(vk_tnetworktransfert *t, void *pointer);
int vk_network_transfertgetstate(vk_tnetworktransfert *t);
void vk_network_transfertsetstreamsyncmode(vk_tnetworktransfert *t, int mode);
void vk_network_transfertsetcrunch(vk_tnetworktransfert *t, int crunch);
// Modes 2-4 need both passwords: with an empty one the mode stays as it was (a line says so).
void vk_network_transfertsetencryption(vk_tnetworktransfert *t, int mode, const char *readpassword, const char *writepassword);
int vk_network_transfertgetreadcryptseed(vk_tnetworktransfert *t);
void vk_network_transfertsetreadcryptseed(vk_tnetworktransfert *t, int seed);
int vk_network_transfertgetwritecryptseed(vk_tnetworktransfert *t);
void vk_network_transfertsetwritecryptseed(vk_tnetworktransfert *t, int seed);

vk_tstream *vk_network_transfertallocstream(vk_tnetworktransfert *t);
void vk_network_transfertdeallocstream(vk_tnetworktransfert *t, vk_tstream *stream);
vk_tstream *vk_network_transfertinsertstream(vk_tnetworktransfert *t);
int vk_network_transfertwritestream(vk_tnetworktransfert *t, int type, int id, vk_tstream *stream);
vk_tstream *vk_network_transfertreadstream(vk_tnetworktransfert *t, int *type, int *id);
void vk_network_transfertchangecryptseed(vk_tnetworktransfert *t, int seed);
void vk_network_transfertmanagestream(vk_tnetworktransfert *t);

int vk_network_transfertread(vk_tnetworktransfert *t, void *buffer, int size);
int vk_network_transfertwrite(vk_tnetworktransfert *t, const void *buffer, int size);
void vk_network_transfertmanage(vk_tnetworktransfert *t);

void vk_network_transfertcrunchstream(vk_tnetworktransfert *t, vk_tstream *stream);
void vk_network_transfertdecrunchstream(vk_tnetworktransfert *t, vk_tstream *stream);
void vk_network_transfertcryptstream(vk_tnetworktransfert *t, vk_tstream *stream);
// 1 when the check value matched; 0 (the transfer disconnected, a line printed) when it did not.
int vk_network_transfertdecryptstream(vk_tnetworktransfert *t, vk_tstream *stream);
void vk_network_transfertpurge(vk_tnetworktransfert *t);
