// Script operations of the network module: install, connections, raw transfers, typed values,
// strings and data blocks. A null handle is a closed connection, not a script error.
#include "network/vk_network.h"
#include "network/vk_networkhttp.h"
#include "network/vk_networktransfert.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// A null goes straight through to the network call, whereas the users of T below test P(0) before
// they rely on it.
vk_tnetworkhandle *H(int n) { return static_cast<vk_tnetworkhandle *>(P(n)); }

// Bytes a script buffer is given for must fit in it where its room is known.
bool fits(const void *p, int size) { return size <= 0 || p == nullptr || holds(p, size); }

// One body serves reading and writing: B is void * or const void * to match the signature of op.
// Because op is a template argument, each instance is a plain function without parameters, which
// is what a table row holds.
template <typename B, int (*op)(vk_tnetworkhandle *, B, int)>
int bytes() {
  void *p = P(1);
  int size = I(2);
  // A buffer known to be too small gives the script 0 and op is not called. A null pointer or a
  // size of 0 or less passes the check, so op has to deal with those itself.
  return fits(p, size) ? op(H(0), p, size) : 0;
}

// V has to be the exact type op stores through, which is why the small integer reads use int as
// well.
template <typename V, int (*op)(vk_tnetworkhandle *, V *)>
int readvalue() {
  // Zeroed first because out(1, v) runs whatever op returns: if op stores nothing, the script's
  // variable becomes 0 rather than garbage.
  V v{};
  int n = op(H(0), &v);
  out(1, v);
  return n;
}

// Runs one step of a transfer that may need several calls. The operation updates pointer and size
// to what is left, and both go back into script arguments 1 and 2, so the script repeats the call
// with the same variables. After 40 of 100 bytes, for example, the size comes back as 60.
template <typename A>
int async(int (*op)(vk_tnetworkhandle *, A **, int *)) {
  void *p = P(1);
  int size = I(2);
  // Leaves before the two out calls, so a refused call keeps the script's pointer and size as they
  // were.
  if (!fits(p, size)) return 0;
  A *q = p;
  int done = op(H(0), &q, &size);
  // The two casts let this line compile for both A = void and A = const void; out is handed a
  // plain void * in either case.
  out(1, const_cast<void *>(static_cast<const void *>(q)));
  out(2, size);
  return done;
}

// The size comes before the buffer here, unlike in bytes, and the check pairs argument 1 with
// argument 2. Argument 3 is passed on unchecked.
template <typename B, int (*op)(vk_tnetworkhandle *, int, B, int)>
int data() {
  int size = I(1);
  void *p = P(2);
  return fits(p, size) ? op(H(0), size, p, I(3)) : 0;
}

// Transfers: a null transfer (or stream, where one is needed) is reported.
vk_tnetworktransfert *T(int n) { return static_cast<vk_tnetworktransfert *>(P(n)); }
// Used without a null test by the write operation, where a null stream is a legal message without
// payload.
vk_tstream *Stream(int n) { return static_cast<vk_tstream *>(P(n)); }

// For operations that return nothing: the script gets 0, since the row in the table is bound as an
// int. A null transfer ends the call before op is reached.
template <void (*op)(vk_tnetworktransfert *)>
int ontransfert() {
  VK_PIMSCRIPT_NULL(P(0), 0);
  op(T(0));
  return 0;
}
// The script receives op's own result, so the 0 returned after a null transfer can look like a
// genuine value.
template <int (*op)(vk_tnetworktransfert *)>
int gettransfert() {
  VK_PIMSCRIPT_NULL(P(0), 0);
  return op(T(0));
}
template <void (*op)(vk_tnetworktransfert *, int)>
int settransfert() {
  VK_PIMSCRIPT_NULL(P(0), 0);
  op(T(0), I(1));
  return 0;
}
// R is a parameter of its own because a function pointer must match its return type exactly; the
// result then converts to void * for the script.
template <typename R, R (*op)(vk_tnetworktransfert *)>
void *pointerof() {
  VK_PIMSCRIPT_NULL(P(0), nullptr);
  return op(T(0));
}
// The second pointer may be null: a null handle detaches the transfer from its connection, and a
// null user pointer clears the field. Use withstream where a null must be refused.
template <typename A, void (*op)(vk_tnetworktransfert *, A *)>
int withpointer() {
  VK_PIMSCRIPT_NULL(P(0), 0);
  op(T(0), static_cast<A *>(P(1)));
  return 0;
}
template <typename A, void (*op)(vk_tnetworktransfert *, A *)>
int withstream() {
  VK_PIMSCRIPT_NULL(P(0), 0);
  VK_PIMSCRIPT_NULL(P(1), 0);
  op(T(0), static_cast<A *>(P(1)));
  return 0;
}
// The operation only queues the buffer's address, so the script must keep the buffer alive and in
// place until the transfer has worked through the command.
template <typename B, int (*op)(vk_tnetworktransfert *, B, int)>
int command() {
  VK_PIMSCRIPT_NULL(P(0), 0);
  void *p = P(1);
  int size = I(2);
  return fits(p, size) ? op(T(0), p, size) : 0;
}
// Gives the decipher call the void signature that withstream expects. Its result is dropped, but a
// failure still shows in the transfer's state, which becomes disconnected.
void decryptstream(vk_tnetworktransfert *t, vk_tstream *s) { vk_network_transfertdecryptstream(t, s); }

// Requests: (address, file name, buffer, size) -> the request, then process and close on it.
template <vk_tnetworkhttp *(*op)(const char *, const char *, void *, int)>
void *httpopen() {
  void *p = P(2);
  int size = I(3);
  // Tested before op runs, so no connection is attempted for a buffer that cannot hold size bytes.
  // The script sees the same null as for a failed open.
  if (!fits(p, size)) return nullptr;
  return op(S(0), S(1), p, size);
}
// A failed open gives the script a null request. Passing it on is reported here and yields 0, so a
// script should test the request itself and not rely on this result.
template <int (*op)(vk_tnetworkhttp *)>
int onhttp() {
  VK_PIMSCRIPT_NULL(P(0), 0);
  return op(static_cast<vk_tnetworkhttp *>(P(0)));
}

// Each row pairs a name with a function without parameters that fetches its script arguments by
// index, from 0. Functions that already have this shape are bound directly; the others go through
// a template above or a lambda without captures. Pointer results need vk_pim_bindvoid, the rest
// vk_pim_bindint.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_network_ginstall", vk_network_ginstall),
    vk_pim_bindint("vk_network_install", call0<vk_network_install>),
    vk_pim_bindint("vk_network_uninstall", call0<vk_network_uninstall>),
    vk_pim_bindint("vk_network_isenabled", vk_network_isenabled),
    vk_pim_bindint("vk_network_getnberrorretry", vk_network_getnberrorretry),
    vk_pim_bindint("vk_network_setnberrorretry", [] {
      vk_network_setnberrorretry(I(0));
      return 0;
    }),
    vk_pim_bindint("vk_network_getdebugmode", vk_network_getdebugmode),
    vk_pim_bindint("vk_network_setdebugmode", [] {
      vk_network_setdebugmode(I(0));
      return 0;
    }),
    vk_pim_bindvoid("vk_network_clientconnect", [] { return static_cast<void *>(vk_network_clientconnect(S(0))); }),
    vk_pim_bindvoid("vk_network_serverconnect", [] { return static_cast<void *>(vk_network_serverconnect(S(0))); }),
    vk_pim_bindint("vk_network_disconnect", [] {
      vk_network_disconnect(H(0));
      return 0;
    }),
    vk_pim_bindint("vk_network_getstatus", [] { return vk_network_getstatus(H(0)); }),
    vk_pim_bindint("vk_network_getaddress", [] {
      char *text = C(1);
      // The call writes its text into this buffer, so a null is refused here even though a null
      // handle is let through.
      VK_PIMSCRIPT_NULL(text, 0);
      vk_network_getaddress(H(0), text);
      return 0;
    }),
    vk_pim_bindint("vk_network_getaddressbyname", [] {
      char *text = C(1);
      VK_PIMSCRIPT_NULL(text, 0);
      vk_network_getaddressbyname(S(0), text);
      return 0;
    }),
    vk_pim_bindint("vk_network_read", bytes<void *, vk_network_read>),
    vk_pim_bindint("vk_network_write", bytes<const void *, vk_network_write>),
    vk_pim_bindint("vk_network_asyncread", [] { return async<void>(vk_network_asyncread); }),
    vk_pim_bindint("vk_network_asyncwrite", [] { return async<const void>(vk_network_asyncwrite); }),
    vk_pim_bindint("vk_network_readint8", readvalue<int, vk_network_readint8>),
    vk_pim_bindint("vk_network_readuint8", readvalue<int, vk_network_readuint8>),
    vk_pim_bindint("vk_network_readint16", readvalue<int, vk_network_readint16>),
    vk_pim_bindint("vk_network_readuint16", readvalue<int, vk_network_readuint16>),
    vk_pim_bindint("vk_network_readint", readvalue<int, vk_network_readint>),
    vk_pim_bindint("vk_network_readfloat", readvalue<float, vk_network_readfloat>),
    vk_pim_bindint("vk_network_readlong", readvalue<vk_long, vk_network_readlong>),
    vk_pim_bindint("vk_network_readvoid", readvalue<void *, vk_network_readvoid>),
    vk_pim_bindint("vk_network_writeint8", [] { return vk_network_writeint8(H(0), I(1)); }),
    vk_pim_bindint("vk_network_writeint16", [] { return vk_network_writeint16(H(0), I(1)); }),
    vk_pim_bindint("vk_network_writeint", [] { return vk_network_writeint(H(0), I(1)); }),
    vk_pim_bindint("vk_network_writefloat", [] { return vk_network_writefloat(H(0), F(1)); }),
    vk_pim_bindint("vk_network_writelong", [] { return vk_network_writelong(H(0), L(1)); }),
    vk_pim_bindint("vk_network_writevoid", [] { return vk_network_writevoid(H(0), P(1)); }),
    vk_pim_bindint("vk_network_readstring", [] {
      char *text = C(1);
      VK_PIMSCRIPT_NULL(text, 0);
      return vk_network_readstring(H(0), text);
    }),
    vk_pim_bindint("vk_network_writestring", [] { return vk_network_writestring(H(0), S(1)); }),
    vk_pim_bindint("vk_network_readdata", data<void *, vk_network_readdata>),
    vk_pim_bindint("vk_network_writedata", data<const void *, vk_network_writedata>),
    vk_pim_bindvoid("vk_network_inserttransfert", [] { return static_cast<void *>(vk_network_inserttransfert(I(0))); }),
    vk_pim_bindint("vk_network_deletetransfert", ontransfert<vk_network_deletetransfert>),
    vk_pim_bindint("vk_network_getnbtransfert", vk_network_getnbtransfert),
    vk_pim_bindvoid("vk_network_getindexedtransfert", [] { return static_cast<void *>(vk_network_getindexedtransfert(I(0))); }),
    vk_pim_bindint("vk_network_gettransfertindex", gettransfert<vk_network_gettransfertindex>),
    vk_pim_bindvoid("vk_network_transfertgethandle", pointerof<vk_tnetworkhandle *, vk_network_transfertgethandle>),
    vk_pim_bindint("vk_network_transfertsethandle", withpointer<vk_tnetworkhandle, vk_network_transfertsethandle>),
    vk_pim_bindvoid("vk_network_transfertgetuserpointer", pointerof<void *, vk_network_transfertgetuserpointer>),
    vk_pim_bindint("vk_network_transfertsetuserpointer", withpointer<void, vk_network_transfertsetuserpointer>),
    vk_pim_bindint("vk_network_transfertgetstate", gettransfert<vk_network_transfertgetstate>),
    vk_pim_bindint("vk_network_transfertsetstreamsyncmode", settransfert<vk_network_transfertsetstreamsyncmode>),
    vk_pim_bindint("vk_network_transfertsetcrunch", settransfert<vk_network_transfertsetcrunch>),
    vk_pim_bindint("vk_network_transfertsetencryption", [] {
      VK_PIMSCRIPT_NULL(P(0), 0);
      // The read password comes before the write password. Both are plain strings, so swapping
      // them would compile without a word.
      vk_network_transfertsetencryption(T(0), I(1), S(2), S(3));
      return 0;
    }),
    vk_pim_bindint("vk_network_transfertgetreadcryptseed", gettransfert<vk_network_transfertgetreadcryptseed>),
    vk_pim_bindint("vk_network_transfertsetreadcryptseed", settransfert<vk_network_transfertsetreadcryptseed>),
    vk_pim_bindint("vk_network_transfertgetwritecryptseed", gettransfert<vk_network_transfertgetwritecryptseed>),
    vk_pim_bindint("vk_network_transfertsetwritecryptseed", settransfert<vk_network_transfertsetwritecryptseed>),
    vk_pim_bindvoid("vk_network_transfertallocstream", pointerof<vk_tstream *, vk_network_transfertallocstream>),
    vk_pim_bindint("vk_network_transfertdeallocstream", withstream<vk_tstream, vk_network_transfertdeallocstream>),
    vk_pim_bindvoid("vk_network_transfertinsertstream", pointerof<vk_tstream *, vk_network_transfertinsertstream>),
    vk_pim_bindint("vk_network_transfertwritestream", [] {
      VK_PIMSCRIPT_NULL(P(0), 0);
      // Argument 3 is deliberately not tested for null. A result of 0 means the message was not
      // taken, and the stream then still belongs to the script.
      return vk_network_transfertwritestream(T(0), I(1), I(2), Stream(3));
    }),
    vk_pim_bindvoid("vk_network_transfertreadstream", [] {
      // The cast is needed because a lambda's return type is deduced: both returns must be void *,
      // and a bare nullptr has another type.
      VK_PIMSCRIPT_NULL(P(0), static_cast<void *>(nullptr));
      // These can stay uninitialised because vk_network_transfertreadstream sets both to 0 before
      // anything else.
      int type, id;
      vk_tstream *s = vk_network_transfertreadstream(T(0), &type, &id);
      // Written back even when no message waits; the script then finds 0 in both.
      out(1, type);
      out(2, id);
      return static_cast<void *>(s);
    }),
    vk_pim_bindint("vk_network_transfertchangecryptseed", settransfert<vk_network_transfertchangecryptseed>),
    vk_pim_bindint("vk_network_transfertmanagestream", ontransfert<vk_network_transfertmanagestream>),
    vk_pim_bindint("vk_network_transfertread", command<void *, vk_network_transfertread>),
    vk_pim_bindint("vk_network_transfertwrite", command<const void *, vk_network_transfertwrite>),
    vk_pim_bindint("vk_network_transfertmanage", ontransfert<vk_network_transfertmanage>),
    vk_pim_bindint("vk_network_transfertcrunchstream", withstream<vk_tstream, vk_network_transfertcrunchstream>),
    vk_pim_bindint("vk_network_transfertdecrunchstream", withstream<vk_tstream, vk_network_transfertdecrunchstream>),
    vk_pim_bindint("vk_network_transfertcryptstream", withstream<vk_tstream, vk_network_transfertcryptstream>),
    vk_pim_bindint("vk_network_transfertdecryptstream", withstream<vk_tstream, decryptstream>),
    vk_pim_bindint("vk_network_transfertpurge", ontransfert<vk_network_transfertpurge>),
    vk_pim_bindint("vk_network_transfertpurgeall", call0<vk_network_transfertpurgeall>),
    vk_pim_bindvoid("vk_network_httpdownloadopen", httpopen<vk_network_httpdownloadopen>),
    vk_pim_bindint("vk_network_httpdownloadprocess", onhttp<vk_network_httpdownloadprocess>),
    vk_pim_bindint("vk_network_httpdownloadclose", onhttp<vk_network_httpdownloadclose>),
    vk_pim_bindvoid("vk_network_httpuploadopen", httpopen<vk_network_httpuploadopen>),
    vk_pim_bindint("vk_network_httpuploadprocess", onhttp<vk_network_httpuploadprocess>),
    vk_pim_bindint("vk_network_httpuploadclose", onhttp<vk_network_httpuploadclose>),
};

}  // namespace

// The row count is computed from the array, so adding a binding takes nothing more than a new row.
int vk_network_importcb() { return vk_pim_importmodule("vk_network", table, sizeof table / sizeof table[0]); }
int vk_network_ginstall() { return vk_network_importcb(); }
