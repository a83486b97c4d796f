// The engine's lossless packer and unpacker: store, run-length, Huffman and LZ77 codes, two
// chains of them and a best-of-all method. The packed streams carry no signature, checksum or
// length: the caller keeps the method and the unpacked size and hands both to the unpacker.
#pragma once

#include "core/vk_types.h"

// Method numbers. 7 and above name the picture and video coding states of the bitmap and
// video modules; this module neither packs nor unpacks them.
enum {
  vk_crunch_typestore = 0,
  vk_crunch_typerle = 1,
  vk_crunch_typerlehuffman = 2,
  vk_crunch_typelzss = 3,
  vk_crunch_typehuffman = 4,
  vk_crunch_typelzsshuffman = 5,
  vk_crunch_typemultiple = 6,
  vk_crunch_typevktc = 7,
  vk_crunch_typevideo = 8,
  vk_crunch_typevideolzsshuffman = 9,
  vk_crunch_typevideoalphabin = 10,
  vk_crunch_typevideoalphabinlzsshuffman = 11,
  vk_crunch_typevideoalpha = 12,
  vk_crunch_typevideoalphalzsshuffman = 13,
  vk_crunch_typevideohq = 14,
  vk_crunch_typevideohqalphabin = 15,
  vk_crunch_typevideohqalpha = 16,
  vk_crunch_typevideomdct = 17,
  vk_crunch_typevideomdctalphabin = 18,
  vk_crunch_typevideomdctalpha = 19,
  vk_crunch_nbtype = 20,
};

// Working node of the Huffman coder (never stored). Slots 0..255 are the leaves (slot b holds
// byte b); inner nodes take the slots from 256 upward in the order they are made.
struct vk_tcrunchnode {
  int32_t value;       // byte value of a leaf, -1 for an inner node
  vk_int64 weight;     // count of a leaf, sum of the children for an inner node
  int32_t codelength;  // bits of a leaf's code (packer)
  uint32_t code[8];    // a leaf's code, root-level bit first, from bit 31 of code[0] on (packer)
  int32_t leftindex;
  int32_t rightindex;
  vk_ref<vk_tcrunchnode> left;
  vk_ref<vk_tcrunchnode> right;
  vk_ref<vk_tcrunchnode> parent;
};
static_assert(sizeof(vk_tcrunchnode) == 68, "a Huffman node is seventeen words");

enum { vk_crunch_nbnode = 512 };

// Room a packer needs for size input bytes: 2 * size + 65536.
int vk_crunch_getsize(int size);

// Packs *size bytes with the method into dst (which must hold vk_crunch_getsize(*size) bytes) and
// stores the packed size in *size. Methods 0, 1, 2 and 4 pack from src; methods 3, 5 and 6 pack
// the bytes from src + dictionary, and matches may refer to the dictionary bytes before them.
// A size of 0 or less or a method outside 0..6 does nothing. Returns 1, or 0 when the output
// would not fit (reported; nothing written past the room, *size unchanged).
int vk_crunch_pack(const uint8_t *src, uint8_t *dst, int dictionary, int *size, int method);

// As vk_crunch_pack with an explicit room of dstsize bytes; silent on failure.
int vk_crunch_packchecked(const uint8_t *src, uint8_t *dst, int dstsize, int dictionary, int *size, int method);

// Unpacks exactly count bytes at *dst from the packed data at *src, then advances *src past the
// packed bytes consumed and *dst by count. The packed data's length is unknown here, so reads are
// trusted; writes stay within the count. Matches may reach before *dst (a dictionary placed there
// by the caller). Returns 1; on corrupt data the line "vk_crunch_unpack() error: ..." is printed,
// the count bytes at *dst are set to 0, the pointers stay and 0 is returned. A count of 0 or less
// or a method outside 0..6 does nothing and returns 1.
int vk_crunch_unpack(const uint8_t **src, uint8_t **dst, int count, int method);

// The bounded unpacker: reads at most srcsize bytes from *src, writes exactly count bytes at *dst,
// and lets matches reach at most dictionary bytes before *dst. Returns 1 and advances both
// pointers, or returns 0 silently on truncated or corrupt data (pointers unchanged, the count
// bytes at *dst set to 0).
int vk_crunch_unpackchecked(const uint8_t **src, int srcsize, uint8_t **dst, int count, int dictionary, int method);

// The methods one by one (packers: room of vk_crunch_getsize(*size); unpackers as vk_crunch_unpack).
int vk_crunch_packrle(const uint8_t *src, uint8_t *dst, int *size);
int vk_crunch_packrlehuffman(const uint8_t *src, uint8_t *dst, int *size);
int vk_crunch_packlz(const uint8_t *src, uint8_t *dst, int dictionary, int *size);
int vk_crunch_packhuffman(const uint8_t *src, uint8_t *dst, int *size);
int vk_crunch_packlzhuffman(const uint8_t *src, uint8_t *dst, int dictionary, int *size);
int vk_crunch_packbest(const uint8_t *src, uint8_t *dst, int dictionary, int *size);
int vk_crunch_unpackrle(const uint8_t **src, uint8_t **dst, int count);
int vk_crunch_unpackrlehuffman(const uint8_t **src, uint8_t **dst, int count);
int vk_crunch_unpacklz(const uint8_t **src, uint8_t **dst, int count);
int vk_crunch_unpackhuffman(const uint8_t **src, uint8_t **dst, int count);
int vk_crunch_unpacklzhuffman(const uint8_t **src, uint8_t **dst, int count);
int vk_crunch_unpackbest(const uint8_t **src, uint8_t **dst, int count);

// Unpacks one crunched 24-bit video frame: the record at *src is an int32 texture-compression
// kind, an int32 unpacked size and that many bytes packed with method 6, packedsize bytes in all.
// The frame's width x height pixels are written at *dst as RGB565 (0 where the record does not
// decode); then *src moves on by packedsize bytes and *dst by width x height pixels. A packedsize
// of 0 or less does nothing.
void vk_crunch_unpackrgb24frame(const int32_t **src, uint16_t **dst, int width, int height, int packedsize);

// Script binding.
int vk_crunch_importcb();
int vk_crunch_ginstall();

// Builds the code tree over nodes[0..255] (value and weight set by the caller; the other fields
// are filled) into nodes[256..510] and returns the root slot (510).
int vk_crunch_buildhuffmantree(vk_tcrunchnode *nodes);
