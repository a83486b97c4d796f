// Script operations of the system module: state, slots, temporary names, memory cells, random
// numbers, digests, base16 and base64 and the bit stream.
#include <climits>

#include "core/vk_lowmem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// The cell argument pair (pointer, offset): null is reported by the plain forms only, and a cell
// in the first 4096 bytes (where nothing of the process lives) by every form, without touching it.
template <bool report>
bool cell(void **p, int *offset) {
  *p = P(0);
  *offset = I(1);
  // The sum is taken in 32-bit unsigned arithmetic and wraps, so a negative offset counts
  // backwards: word 0x2000 with offset -16 gives 0x1FF0, which passes the test below.
  uint32_t a = vk_ptrtoword(*p) + static_cast<uint32_t>(*offset);
  // Null is tested on the pointer alone, so a null pointer with a large offset is refused too
  // instead of passing as a high address. With report false the caller just gets false and no
  // error is raised.
  if (*p == nullptr) {
    if (report) vk_pim_executionerror(VK_HERE);
    return false;
  }
  // A pointer that is not null can still be moved too low by its offset: word 0x1010 with offset
  // -32 gives 0xFF0, that is 4080, and is refused here.
  if (a < 4096) {
    vk_pim_executionerror(VK_HERE);
    return false;
  }
  return true;
}

// Turns a native reader into a script operation without parameters, the shape the binding table
// needs. When the cell is refused the reader is not called and the script gets R(0): zero for the
// number types, null for an address.
template <typename R, R (*op)(const void *, int), bool report>
R peek() {
  void *p;
  int o;
  return cell<report>(&p, &o) ? op(p, o) : R(0);
}

// The value is script argument 2, fetched after the cell has passed, so a refused write leaves
// memory alone and does not read the value. The answer is 0 in both cases, so the result does not
// tell a script whether the write took place.
template <typename V, void (*op)(void *, int, V), V (*read)(int), bool report>
int poke() {
  void *p;
  int o;
  if (cell<report>(&p, &o)) op(p, o, read(2));
  return 0;
}

// Wraps a native setter of one value. V, the setter and the reader are chosen together at the
// binding, so a float setter has to be paired with F and an integer one with I.
template <typename V, void (*op)(V), V (*read)(int)>
int call1() {
  op(read(0));
  return 0;
}
// Argument 0 is the slot number and goes to the native setter as it stands; argument 1 is the
// value, read in the type of the slot family.
template <typename V, void (*op)(int, V), V (*read)(int)>
int setslot() {
  op(I(0), read(1));
  return 0;
}

// Digest steps on n words passed as in-out arguments 0 .. n-1, the value in argument n.
template <int n>
int digest() {
  // Eight words fit the largest digest bound below. The array keeps that size for smaller n as
  // well, because the eight-word call is compiled in each instantiation and takes the address of
  // w[7].
  int w[8];
  for (int k = 0; k < n; k++) w[k] = I(k);
  // The value follows the state words directly, so its position depends on the width: argument 2
  // for digest<2>, 4 for digest<4> and 8 for digest<8>.
  int v = I(n);
  // n is a compile-time constant, so one of these three calls runs in a given instantiation. A
  // width other than 2, 4 or 8 would match none of them and hand the words back unchanged.
  if (n == 2) vk_sys_getcrc64(&w[0], &w[1], v);
  if (n == 4) vk_sys_getcrc128(&w[0], &w[1], &w[2], &w[3], v);
  if (n == 8) vk_sys_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], v);
  // The step changes w through the pointers, and the new words go back into the script's own
  // variables. A script digests a sequence by passing the same variables again with the next
  // value.
  for (int k = 0; k < n; k++) out(k, w[k]);
  return 0;
}

// Bytes from p to the end of the heap that holds it; -1 when no heap holds it.
int heaprest(const void *p) {
  const uint8_t *q = static_cast<const uint8_t *>(p);
  for (int i = 0; i < vk_lowmem_getnbheap(); i++) {
    void *heap;
    int size;
    vk_lowmem_getheap(i, &heap, &size);
    const uint8_t *start = static_cast<const uint8_t *>(heap);
    // The range is half open: with a heap at 1000 of size 100, address 1099 gives 1, while 1100
    // belongs to no part of this heap and the search goes on. A hit is therefore at least 1 and
    // cannot be confused with the -1 of a miss.
    if (q >= start && q < start + size) return static_cast<int>(start + size - q);
  }
  return -1;
}

// A script's bit stream: the size given as a second argument, else the rest of the heap that holds
// the buffer; a buffer outside the heaps is the script's own memory and is bounded by the script.
int bitstreamstart() {
  void *p = P(0);
  int size;
  // A negative type means that the script passed no second argument, so I(1) is read just when
  // there is one. In the last case INT_MAX / 8 is 268435455 bytes, the largest size whose count in
  // bits, 2147483640, still fits an int.
  if (vk_pim_getargumenttype(1) >= 0)
    size = I(1);
  else if ((size = heaprest(p)) < 0)
    size = INT_MAX / 8;
  // No handle is returned, and the read, write, overflow and stop operations take none: they work
  // on the one stream state set up by this call, so a script has to start the stream before using
  // them.
  vk_sys_bitstreamstart(p, size);
  return 0;
}

// Pairs a script name with a function without parameters that fetches its own operands through the
// readers, by argument number. The bind call fixes the result type the script sees, so it must
// agree with what the function returns. The forms ending in cpu are bound with report false and
// the other cell forms with true. The float64 entries use float as their value type, so scripts
// exchange plain floats with them.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_sys_ginstall", vk_sys_ginstall),
    vk_pim_bindint("vk_sys_install", call0<vk_sys_install>),
    vk_pim_bindint("vk_sys_uninstall", call0<vk_sys_uninstall>),
    vk_pim_bindvoid("vk_sys_getcommandline", [] { return const_cast<void *>(static_cast<const void *>(vk_sys_getcommandline())); }),
    vk_pim_bindint("vk_sys_setcommandline", [] {
      vk_sys_setcommandline(S(0));
      return 0;
    }),
    vk_pim_bindvoid("vk_sys_getfield", [] { return static_cast<void *>(vk_sys_getfield()); }),
    vk_pim_bindint("vk_sys_setfield", [] {
      vk_sys_setfield(static_cast<vk_tfield *>(P(0)));
      return 0;
    }),
    vk_pim_bindint("vk_sys_getpack", vk_sys_getpack),
    vk_pim_bindint("vk_sys_setpack", call1<int, vk_sys_setpack, I>),
    vk_pim_bindint("vk_sys_getdebugmode", vk_sys_getdebugmode),
    vk_pim_bindint("vk_sys_setdebugmode", call1<int, vk_sys_setdebugmode, I>),
    vk_pim_bindvoid("vk_sys_getlogfilename", [] { return const_cast<void *>(static_cast<const void *>(vk_sys_getlogfilename())); }),
    vk_pim_bindint("vk_sys_setlogfilename", [] {
      vk_sys_setlogfilename(S(0));
      return 0;
    }),
    vk_pim_bindint("vk_sys_enablelog", call0<vk_sys_enablelog>),
    vk_pim_bindint("vk_sys_disablelog", call0<vk_sys_disablelog>),
    vk_pim_bindint("vk_sys_islogenabled", vk_sys_islogenabled),
    vk_pim_bindint("vk_sys_clearlog", call0<vk_sys_clearlog>),
    vk_pim_bindint("vk_sys_interrupt", [] {
      // The message is reported at the script's position and not at this C++ line. The location
      // call fills file and line, the two nulls are results not wanted here, and the suffix has to
      // be appended after that call has set the name.
      vk_tstring file = "";
      int line = 0;
      vk_pim_getcurrentlocation(file, nullptr, nullptr, &line);
      vk_str_append(file, ".pim");
      vk_sys_interrupt(S(0), file, line);
      return 0;
    }),
    vk_pim_bindint("vk_sys_replaceenvironmentvariable", [] {
      vk_sys_replaceenvironmentvariable(static_cast<vk_tfield *>(P(0)), C(1));
      return 0;
    }),
    vk_pim_bindint("vk_sys_getfiletmp", [] {
      char *d = C(0);
      // The check stands before the native call, which gets the script's buffer without a length:
      // the script must provide one large enough for the name. A normal run answers 0, which keeps
      // it apart from the -1 given here.
      VK_PIMSCRIPT_NULL(d, -1);
      vk_sys_getfiletmp(d);
      return 0;
    }),
    vk_pim_bindint("vk_sys_getnametmp", [] {
      char *d = C(0);
      VK_PIMSCRIPT_NULL(d, -1);
      vk_sys_getnametmp(d);
      return 0;
    }),
    vk_pim_bindint("vk_sys_forcetimer", call1<int, vk_sys_forcetimer, I>),
    vk_pim_bindint("vk_sys_gettimer", vk_sys_gettimer),
    vk_pim_bindint("vk_sys_purgeall", call0<vk_sys_purgeall>),
    vk_pim_bindint("vk_sys_getprogressbarsequence", vk_sys_getprogressbarsequence),
    vk_pim_bindint("vk_sys_setprogressbarsequence", call1<int, vk_sys_setprogressbarsequence, I>),
    vk_pim_bindint("vk_sys_setprogressbar", [] {
      // Argument 2 is a plain address reinterpreted as a native callback, so it must be the
      // address of a function with exactly that signature; nothing here can check it.
      vk_sys_setprogressbar(static_cast<vk_tpim *>(P(0)), I(1), reinterpret_cast<vk_tsysprogresscallback>(P(2)));
      return 0;
    }),
    vk_pim_bindint("vk_sys_launchprogressbar", [] { return vk_sys_launchprogressbar(S(0)); }),
    vk_pim_bindint("vk_sys_extgetvarint", [] { return vk_sys_extgetvarint(I(0)); }),
    vk_pim_bindint("vk_sys_extsetvarint", setslot<int, vk_sys_extsetvarint, I>),
    vk_pim_bindfloat("vk_sys_extgetvarfloat", [] { return vk_sys_extgetvarfloat(I(0)); }),
    vk_pim_bindint("vk_sys_extsetvarfloat", setslot<float, vk_sys_extsetvarfloat, F>),
    vk_pim_bindlong("vk_sys_extgetvarlong", [] { return vk_sys_extgetvarlong(I(0)); }),
    vk_pim_bindint("vk_sys_extsetvarlong", setslot<vk_long, vk_sys_extsetvarlong, L>),
    vk_pim_bindvoid("vk_sys_extgetvarvoid", [] { return vk_sys_extgetvarvoid(I(0)); }),
    vk_pim_bindint("vk_sys_extsetvarvoid", setslot<void *, vk_sys_extsetvarvoid, P>),
    vk_pim_bindint("vk_sys_swapdata", [] {
      vk_sys_swapdata(P(0), P(1), P(2), I(3));
      return 0;
    }),
    vk_pim_bindint("vk_sys_invertdata", [] {
      vk_sys_invertdata(P(0), I(1));
      return 0;
    }),
    vk_pim_bindint("vk_sys_forceinvertdata", [] {
      vk_sys_forceinvertdata(P(0), I(1));
      return 0;
    }),
    vk_pim_bindvoid("vk_sys_getaddress", [] { return vk_sys_getaddress(P(0), I(1)); }),
    vk_pim_bindint("vk_sys_convertbintoc", [] { return 0; }),
    vk_pim_bindint("vk_sys_convertbintopim", [] { return 0; }),
    vk_pim_bindint("vk_sys_getint8", peek<int, vk_sys_getint8, true>),
    vk_pim_bindint("vk_sys_setint8", poke<int, vk_sys_setint8, I, true>),
    vk_pim_bindint("vk_sys_getuint8", peek<int, vk_sys_getuint8, true>),
    vk_pim_bindint("vk_sys_getint16", peek<int, vk_sys_getint16, true>),
    vk_pim_bindint("vk_sys_getint16cpu", peek<int, vk_sys_getint16cpu, false>),
    vk_pim_bindint("vk_sys_setint16", poke<int, vk_sys_setint16, I, true>),
    vk_pim_bindint("vk_sys_setint16cpu", poke<int, vk_sys_setint16cpu, I, false>),
    vk_pim_bindint("vk_sys_getuint16", peek<int, vk_sys_getuint16, true>),
    vk_pim_bindint("vk_sys_getuint16cpu", peek<int, vk_sys_getuint16cpu, false>),
    vk_pim_bindint("vk_sys_getint", peek<int, vk_sys_getint, true>),
    vk_pim_bindint("vk_sys_getintcpu", peek<int, vk_sys_getintcpu, false>),
    vk_pim_bindint("vk_sys_setint", poke<int, vk_sys_setint, I, true>),
    vk_pim_bindint("vk_sys_setintcpu", poke<int, vk_sys_setintcpu, I, false>),
    vk_pim_bindlong("vk_sys_getlong", peek<vk_long, vk_sys_getlong, true>),
    vk_pim_bindlong("vk_sys_getlongcpu", peek<vk_long, vk_sys_getlongcpu, false>),
    vk_pim_bindint("vk_sys_setlong", poke<vk_long, vk_sys_setlong, L, true>),
    vk_pim_bindint("vk_sys_setlongcpu", poke<vk_long, vk_sys_setlongcpu, L, false>),
    vk_pim_bindfloat("vk_sys_getfloat", peek<float, vk_sys_getfloat, true>),
    vk_pim_bindfloat("vk_sys_getfloatcpu", peek<float, vk_sys_getfloatcpu, false>),
    vk_pim_bindint("vk_sys_setfloat", poke<float, vk_sys_setfloat, F, true>),
    vk_pim_bindint("vk_sys_setfloatcpu", poke<float, vk_sys_setfloatcpu, F, false>),
    vk_pim_bindfloat("vk_sys_getfloat64", peek<float, vk_sys_getfloat64, true>),
    vk_pim_bindfloat("vk_sys_getfloat64cpu", peek<float, vk_sys_getfloat64cpu, false>),
    vk_pim_bindint("vk_sys_setfloat64", poke<float, vk_sys_setfloat64, F, true>),
    vk_pim_bindint("vk_sys_setfloat64cpu", poke<float, vk_sys_setfloat64cpu, F, false>),
    vk_pim_bindvoid("vk_sys_getvoid", peek<void *, vk_sys_getvoid, true>),
    vk_pim_bindvoid("vk_sys_getvoidcpu", peek<void *, vk_sys_getvoidcpu, false>),
    vk_pim_bindint("vk_sys_setvoid", poke<void *, vk_sys_setvoid, P, true>),
    vk_pim_bindint("vk_sys_setvoidcpu", poke<void *, vk_sys_setvoidcpu, P, false>),
    vk_pim_bindint("vk_sys_getrandomseed", vk_sys_getrandomseed),
    vk_pim_bindint("vk_sys_setrandomseed", call1<int, vk_sys_setrandomseed, I>),
    vk_pim_bindint("vk_sys_getrandom", vk_sys_getrandom),
    vk_pim_bindint("vk_sys_getsegmentrandom", [] { return vk_sys_getsegmentrandom(I(0), I(1)); }),
    vk_pim_bindint("vk_sys_getcrc",
                   [] { return static_cast<int>(vk_sys_getcrc(static_cast<uint32_t>(I(0)), static_cast<uint8_t>(I(1)))); }),
    vk_pim_bindint("vk_sys_getcrc64", digest<2>),
    vk_pim_bindint("vk_sys_getcrc128", digest<4>),
    vk_pim_bindint("vk_sys_getcrc256", digest<8>),
    vk_pim_bindint("vk_sys_convertbufferfrombase16", [] { return vk_sys_convertbufferfrombase16(P(0), P(1), I(2)); }),
    vk_pim_bindint("vk_sys_convertbuffertobase16", [] { return vk_sys_convertbuffertobase16(P(0), I(1), P(2)); }),
    vk_pim_bindint("vk_sys_getbase64size", [] { return vk_sys_getbase64size(I(0)); }),
    vk_pim_bindint("vk_sys_convertbufferfrombase64", [] { return vk_sys_convertbufferfrombase64(P(0), P(1), I(2)); }),
    vk_pim_bindint("vk_sys_convertbuffertobase64", [] { return vk_sys_convertbuffertobase64(P(0), I(1), P(2)); }),
    vk_pim_bindint("vk_sys_bitstreamstart", bitstreamstart),
    vk_pim_bindint("vk_sys_bitstreamread", [] { return vk_sys_bitstreamread(I(0)); }),
    vk_pim_bindint("vk_sys_bitstreamreadinvert", [] { return vk_sys_bitstreamreadinvert(I(0)); }),
    vk_pim_bindint("vk_sys_bitstreamwrite", [] {
      vk_sys_bitstreamwrite(I(0), I(1));
      return 0;
    }),
    vk_pim_bindint("vk_sys_bitstreamwriteinvert", [] {
      vk_sys_bitstreamwriteinvert(I(0), I(1));
      return 0;
    }),
    vk_pim_bindint("vk_sys_bitstreamisoverflow", vk_sys_bitstreamisoverflow),
    vk_pim_bindint("vk_sys_bitstreamstop", vk_sys_bitstreamstop),
};

}  // namespace

// The count comes from the array itself, so an added or removed binding needs no second edit.
int vk_sys_importcb() { return vk_pim_importmodule("vk_sys", table, sizeof table / sizeof table[0]); }
int vk_sys_ginstall() { return vk_sys_importcb(); }
