// Arena allocator.
#include "core/vk_virtualmem.h"

#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_object.h"

namespace {

// Divides a memory range supplied by the caller into blocks, keeping the bookkeeping outside that
// range in records drawn from a pool. Each record is on the free list, kept in rising address
// order, or on the used list, newest first, and is also chained to its physical neighbours.
// Allocation takes the smallest free block that fits and splits off the remainder; release puts
// the block back in address order and merges it with free neighbours. Code that changes one of
// these chains must keep the others in step.
typedef vk_tvirtualmemblock block_t;

// Labels a block with its id and the place that asked for it. A name too long for the field loses
// its beginning, since the end of a path tells more.
void tag(block_t *b, int id, const char *file, int line) {
  b->id = id;
  b->line = line;
  // Clearing the whole field first supplies the ending zero and leaves an empty name when file is
  // null.
  memset(b->file, 0, sizeof b->file);
  if (file == nullptr) return;
  size_t n = strlen(file);
  if (n >= sizeof b->file) {
    // With a 16-byte field and a 20-character name, the pointer moves on by 5 and the last 15
    // characters are kept.
    file += n - (sizeof b->file - 1);
    n = sizeof b->file - 1;
  }
  memcpy(b->file, file, n);
}

// Takes b off the free list, moving the list head when b was first. The links inside b stay as
// they were; the caller overwrites them.
void unlistfree(vk_tvirtualmem *arena, block_t *b) {
  if (b->listprev) b->listprev->listnext = b->listnext;
  else arena->freelist = b->listnext;
  if (b->listnext) b->listnext->listprev = b->listprev;
}

bool inusedlist(vk_tvirtualmem *arena, block_t *b) {
  // The search compares pointers and never reads through b, so a record that is already released
  // or unknown is simply not found. The cost grows with the number of used blocks.
  for (block_t *u = arena->usedlist; u; u = u->listnext)
    if (u == b) return true;
  return false;
}

// b absorbs its physical next n (adjacent and free); n's record goes back to the pool.
void absorb(vk_tvirtualmem *arena, block_t *b, block_t *n) {
  // Only the size and the physical chain are handled here; the caller must have settled the
  // free-list links before n goes back to the pool.
  b->size += n->size;
  b->physnext = n->physnext;
  if (n->physnext) n->physnext->physprev = b;
  vk_memarray_dealloc(arena->records, n);
}

// Puts a block taken off the used list into the free list, merging it with free neighbours.
void insertfree(vk_tvirtualmem *arena, block_t *b) {
  b->used = 0;
  block_t *head = arena->freelist;
  if (head == nullptr) {
    b->listprev = b->listnext = nullptr;
    arena->freelist = b;
    return;
  }
  block_t *below = nullptr;
  // The list is in address order, so a head above b means that no free block lies below it.
  if (head->address > b->address) {
    b->listprev = nullptr;
  } else {
    // The nearest free block below: walk outwards, one step each way per round, upwards first.
    block_t *up = b->physnext, *down = b->physprev;
    while (up || down) {
      if (up) {
        // The first free block above b has as its list predecessor the nearest free block below b,
        // because b itself is not listed yet. The head lies below b in this branch, so that
        // predecessor exists.
        if (!up->used) {
          below = up->listprev;
          break;
        }
        up = up->physnext;
      }
      if (down) {
        // Going down, the first free block met is the wanted one. Alternating the directions ends
        // the walk at whichever free block is fewer steps away.
        if (!down->used) {
          below = down;
          break;
        }
        down = down->physprev;
      }
    }
  }
  if (below == nullptr) {
    b->listprev = nullptr;
    b->listnext = head;
    head->listprev = b;
    arena->freelist = b;
  } else if (below->address + static_cast<uint32_t>(below->size) == b->address) {
    block_t *merged = below;
    // The lower block keeps its place in the list and just grows: 0x40 bytes at 0x1000 followed by
    // b at 0x1040 become one block at 0x1000.
    absorb(arena, merged, b);
    // The test against the upper neighbour must see the grown block, so that a release between two
    // free blocks turns all three into one.
    b = merged;
  } else {
    b->listprev = below;
    b->listnext = below->listnext;
    if (below->listnext) below->listnext->listprev = b;
    below->listnext = b;
  }
  block_t *next = b->listnext;
  if (next && b->address + static_cast<uint32_t>(b->size) == next->address) {
    // The list links of next are read before absorb, which gives its record back to the pool.
    b->listnext = next->listnext;
    if (next->listnext) next->listnext->listprev = b;
    absorb(arena, b, next);
  }
}

int count(block_t *list) {
  int n = 0;
  for (; list; list = list->listnext) n++;
  return n;
}

int sum(block_t *list) {
  int n = 0;
  for (; list; list = list->listnext) n += list->size;
  return n;
}

// Finds a used block by its position in the list: 0 is the latest allocation still in use. A
// negative position or one past the end gives null.
block_t *usedblock(vk_tvirtualmem *arena, int numblock) {
  if (arena == nullptr || numblock < 0) return nullptr;
  block_t *b = arena->usedlist;
  while (b && numblock-- > 0) b = b->listnext;
  return b;
}

}  // namespace

vk_tvirtualmem *vk_virtualmem_new(void *start, int size, int nbrecord) {
  // At least one record is needed, for the block that covers the whole range. Each split uses
  // another, so nbrecord limits how many blocks, free and used together, can exist at once.
  if (nbrecord < 1) return nullptr;
  vk_tmemarray *records = vk_memarray_new(sizeof(block_t), nbrecord);
  if (records == nullptr) return nullptr;
  vk_tvirtualmem *arena = static_cast<vk_tvirtualmem *>(vk_mem_clearalloc(sizeof(vk_tvirtualmem), VK_HERE));
  // Addresses are kept as 32-bit words, so the range has to lie in the low 4 GiB.
  arena->base = vk_ptrtoword(start);
  arena->total = size;
  arena->nextid = 1;
  arena->records = records;
  block_t *whole = static_cast<block_t *>(vk_memarray_clearalloc(records));
  whole->address = arena->base;
  whole->size = size;
  // The first block gets id 0; nextid therefore starts at 1.
  tag(whole, 0, VK_HERE);
  arena->freelist = whole;
  return arena;
}

void vk_virtualmem_free(vk_tvirtualmem *arena) {
  // Nothing is freed unless the release call answers true.
  if (!vk_object_release(arena)) return;
  // The pool is reached through the arena, so it goes first. The managed range belongs to the
  // caller and is not freed.
  vk_memarray_free(arena->records);
  vk_mem_dealloc(arena, VK_HERE);
}

void vk_virtualmem_addref(vk_tvirtualmem *arena) { vk_object_addref(arena); }
int vk_virtualmem_getref(vk_tvirtualmem *arena) { return vk_object_getref(arena); }
void *vk_virtualmem_getparentclass(vk_tvirtualmem *arena) { return vk_object_getparentclass(arena); }
void vk_virtualmem_setparentclass(vk_tvirtualmem *arena, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  vk_object_setparentclass(arena, parentclass, deleteparentclass);
}

void *vk_virtualmem_allocdebug(vk_tvirtualmem *arena, block_t **block, int size, const char *file, int line) {
  // Cleared before any test, so that every failure leaves the caller with a null block.
  if (block) *block = nullptr;
  // 0x7ffffffc is the largest int that is a multiple of 4; anything above it would overflow in the
  // rounding below.
  if (arena == nullptr || size <= 0 || size > 0x7ffffffc) return nullptr;
  // Sizes are rounded up to a multiple of 4: 10 becomes 12, and 12 stays 12.
  size = (size + 3) & ~3;
  block_t *best = nullptr;
  // Best fit: the strict comparison keeps the first of equal sizes, which is the one at the lowest
  // address.
  for (block_t *f = arena->freelist; f; f = f->listnext)
    if (f->size >= size && (best == nullptr || f->size < best->size)) best = f;
  if (best == nullptr) return nullptr;
  if (best->size > size) {
    block_t *rest = static_cast<block_t *>(vk_memarray_clearalloc(arena->records));
    // The record is obtained before any link changes, so running out of records leaves the lists
    // and the blocks as they were.
    if (rest == nullptr) return nullptr;
    // The front of the block is handed out and the rest stays free: 10 bytes asked from a block of
    // 100 give a used block of 12 and a free one of 88, starting 12 bytes higher. The rest takes
    // over the old block's list position, which keeps the address order without a search.
    rest->address = best->address + static_cast<uint32_t>(size);
    rest->size = best->size - size;
    rest->listprev = best->listprev;
    rest->listnext = best->listnext;
    if (best->listprev) best->listprev->listnext = rest;
    else arena->freelist = rest;
    if (best->listnext) best->listnext->listprev = rest;
    rest->physprev = best;
    rest->physnext = best->physnext;
    if (best->physnext) best->physnext->physprev = rest;
    best->physnext = rest;
    // The remainder uses up an id too, so the first two splitting allocations get the ids 2 and 4.
    tag(rest, arena->nextid++, file, line);
    best->size = size;
  } else {
    unlistfree(arena, best);
  }
  best->used = 1;
  best->listprev = nullptr;
  best->listnext = arena->usedlist;
  if (arena->usedlist) arena->usedlist->listprev = best;
  arena->usedlist = best;
  tag(best, arena->nextid++, file, line);
  // This records the highest start address handed out, not an amount of bytes, and releasing
  // blocks does not lower it.
  if (best->address > arena->maxused) arena->maxused = best->address;
  if (block) *block = best;
  return vk_wordtoptr(best->address);
}

void *vk_virtualmem_allocaligndebug(vk_tvirtualmem *arena, block_t **block, int size, int align, const char *file,
                                    int line) {
  if (block) *block = nullptr;
  // The sum is formed in 64 bits so that it cannot overflow before being compared; a negative
  // align that cancels the size is refused as well.
  if (size <= 0 || static_cast<int64_t>(size) + align > 0x7ffffffc || static_cast<int64_t>(size) + align <= 0)
    return nullptr;
  void *address = vk_virtualmem_allocdebug(arena, block, size + align, file, line);
  if (address == nullptr || align <= 1) return address;
  uint64_t a = vk_ptrtoword(address);
  // Rounds up by division, so align need not be a power of two: 0x1004 with align 16 gives 0x1010.
  // The address moves by less than align, which the extra bytes cover. It can differ from the
  // block's own address, so release goes by the block.
  return vk_wordtoptr(static_cast<uint32_t>((a + align - 1) / align * align));
}

void vk_virtualmem_deallocdebug(vk_tvirtualmem *arena, block_t *block, const char *, int) {
  // A block that is not on the used list is ignored, so releasing it a second time while its
  // record is free changes nothing.
  if (arena == nullptr || block == nullptr || !inusedlist(arena, block)) return;
  if (block->listprev) block->listprev->listnext = block->listnext;
  else arena->usedlist = block->listnext;
  if (block->listnext) block->listnext->listprev = block->listprev;
  // This comes after the unlinking because it reuses the same two list links for the free list.
  insertfree(arena, block);
}

void vk_virtualmem_deallocaligndebug(vk_tvirtualmem *arena, block_t *block, const char *file, int line) {
  vk_virtualmem_deallocdebug(arena, block, file, line);
}

int vk_virtualmem_getsize(vk_tvirtualmem *, block_t *) { return 0; }
int vk_virtualmem_gettotal(vk_tvirtualmem *arena) { return arena ? arena->total : 0; }
int vk_virtualmem_getmaxused(vk_tvirtualmem *arena) { return arena ? static_cast<int>(arena->maxused) : 0; }
// The sum covers all free blocks, so one allocation of that size can still fail when they are not
// adjacent; the largest single block is given by the next query.
int vk_virtualmem_getfree(vk_tvirtualmem *arena) { return arena ? sum(arena->freelist) : 0; }
int vk_virtualmem_getused(vk_tvirtualmem *arena) { return arena ? sum(arena->usedlist) : 0; }

int vk_virtualmem_getlargest(vk_tvirtualmem *arena) {
  int largest = 0;
  for (block_t *f = arena ? arena->freelist.get() : nullptr; f; f = f->listnext)
    if (f->size > largest) largest = f->size;
  return largest;
}

int vk_virtualmem_getnbusedblock(vk_tvirtualmem *arena) { return arena ? count(arena->usedlist) : 0; }
int vk_virtualmem_getnbfreeblock(vk_tvirtualmem *arena) { return arena ? count(arena->freelist) : 0; }

int vk_virtualmem_getid(vk_tvirtualmem *arena, int numblock) {
  block_t *b = usedblock(arena, numblock);
  // Ids are never negative when taken from a valid position's tag in normal counting, and -1 marks
  // a position without a used block.
  return b ? b->id : -1;
}

int vk_virtualmem_getline(vk_tvirtualmem *arena, int numblock) {
  block_t *b = usedblock(arena, numblock);
  return b ? b->line : -1;
}

int vk_virtualmem_getfile(vk_tvirtualmem *arena, char *text, int numblock) {
  block_t *b = usedblock(arena, numblock);
  if (b == nullptr) return -1;
  // A null text is allowed and only asks whether the position exists. Otherwise the buffer needs
  // as many bytes as the record's file field, because the whole field is copied, not just the
  // name.
  if (text) {
    memcpy(text, b->file, sizeof b->file - 1);
    text[sizeof b->file - 1] = 0;
  }
  return 0;
}
