// Basic types and helpers shared by every unit of the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

static_assert(sizeof(void *) == 4 || sizeof(void *) == 8, "the engine runs as an i386 or an x86-64 program");
static_assert(sizeof(int) == 4, "int must be 32 bits");
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "float and double must be IEEE single and double");

// The engine's text value: 511 characters and a terminating zero.
enum { vk_stringsize = 512, vk_stringmax = 511 };
typedef char vk_tstring[vk_stringsize];
typedef uint16_t vk_tunicodestring[vk_stringsize];

// The scripts' "long": a 32-bit integer on every build (the 64-bit build's C++ long is wider).
// A type of its own, not int32_t: operations and binders tell long results and arguments from
// int ones by type, as the scripts' declarations do. An enumeration, so that it is passed and
// returned exactly as an int32_t is; values convert to it explicitly (vk_long(x)).
enum vk_long : int32_t {};
static_assert(sizeof(vk_long) == 4, "a long is one word");

// The engine file version written into every VERS chunk.
enum { vk_engineversion = 0x3400 };

// Source location passed to every allocating or reporting call.
#if defined(__FILE_NAME__)
#define VK_FILE __FILE_NAME__
#else
#define VK_FILE __FILE__
#endif
#define VK_HERE VK_FILE, __LINE__

// ---------------------------------------------------------------------------------------------
// Script words and addresses
//
// Scripts, compiled programs and records see a 32-bit world: a value word is 32 bits and every
// address a script can hold lies in the low 4 GiB (the heaps take low memory from the platform,
// the executable is linked at a low address). Words and pointers convert only through this pair.
// An address above 4 GiB never becomes a word: the conversion reports it (an execution error
// while a script runs, the fatal report elsewhere) and gives 0.

#if UINTPTR_MAX > 0xffffffffu
#define VK_WIDEPOINTERS 1
#else
#define VK_WIDEPOINTERS 0
#endif

// Reports an address that does not fit a word; gives 0 when the report returns.
uint32_t vk_sys_refuseword(const void *pointer);

inline uint32_t vk_ptrtoword(const void *pointer) {
  uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
#if VK_WIDEPOINTERS
  if (__builtin_expect(address > 0xffffffffu, 0)) return vk_sys_refuseword(pointer);
#endif
  return static_cast<uint32_t>(address);
}

inline void *vk_wordtoptr(uint32_t word) { return reinterpret_cast<void *>(static_cast<uintptr_t>(word)); }

// Functions: the engine's own lie low; one above 4 GiB (a shared library's) is given a low
// trampoline by the platform, or refused with the same report when none can be made.
typedef void (*vk_tanyfunction)();
uint32_t vk_sys_functionword(vk_tanyfunction function);

inline uint32_t vk_fntoword(vk_tanyfunction function) {
  uintptr_t address = reinterpret_cast<uintptr_t>(function);
#if VK_WIDEPOINTERS
  if (__builtin_expect(address > 0xffffffffu, 0)) return vk_sys_functionword(function);
#endif
  return static_cast<uint32_t>(address);
}

inline vk_tanyfunction vk_wordtofn(uint32_t word) {
  return reinterpret_cast<vk_tanyfunction>(static_cast<uintptr_t>(word));
}

// A function pointer taken as another function type (stored type-erased, called as its own).
template <class To, class From>
inline To vk_fncast(From function) {
  return reinterpret_cast<To>(reinterpret_cast<vk_tanyfunction>(function));
}

// A 64-bit integer member of a record, aligned as on the 32-bit build (records and the heap
// blocks that hold them are 4-byte aligned).
typedef int64_t vk_int64 __attribute__((aligned(4)));
typedef uint64_t vk_uint64 __attribute__((aligned(4)));

// A pointer member of a record: one 32-bit word on every build, used like a T *.
template <class T>
class vk_ref {
 public:
  vk_ref() = default;
  vk_ref(T *pointer) : word_(vk_ptrtoword(pointer)) {}
  vk_ref(std::nullptr_t) : word_(0) {}
  vk_ref &operator=(T *pointer) {
    word_ = vk_ptrtoword(pointer);
    return *this;
  }
  vk_ref &operator=(std::nullptr_t) {
    word_ = 0;
    return *this;
  }
  operator T *() const { return get(); }
  // An untyped reference casts to any object pointer, as void * does.
  template <class U, class V = T, class = std::enable_if_t<std::is_void<V>::value>>
  explicit operator U *() const {
    return static_cast<U *>(get());
  }
  T *get() const { return static_cast<T *>(vk_wordtoptr(word_)); }
  T *operator->() const { return get(); }
  template <class U = T, class = std::enable_if_t<!std::is_void<U>::value>>
  U &operator*() const {
    return *get();
  }
  template <class U = T, class = std::enable_if_t<!std::is_void<U>::value>>
  vk_ref &operator+=(ptrdiff_t n) {
    return *this = get() + n;
  }
  template <class U = T, class = std::enable_if_t<!std::is_void<U>::value>>
  vk_ref &operator-=(ptrdiff_t n) {
    return *this = get() - n;
  }
  template <class U = T, class = std::enable_if_t<!std::is_void<U>::value>>
  vk_ref &operator++() {
    return *this = get() + 1;
  }
  template <class U = T, class = std::enable_if_t<!std::is_void<U>::value>>
  T *operator++(int) {
    T *old = get();
    *this = old + 1;
    return old;
  }
  // The word itself, as scripts and files see it.
  uint32_t word() const { return word_; }
  static vk_ref fromword(uint32_t word) {
    vk_ref r;
    r.word_ = word;
    return r;
  }

 private:
  uint32_t word_;
};

// A function member of a record: one 32-bit word, called like the function.
template <class F>
class vk_fnref {
  static_assert(std::is_pointer<F>::value && std::is_function<std::remove_pointer_t<F>>::value,
                "vk_fnref holds a function pointer type");

 public:
  vk_fnref() = default;
  vk_fnref(F function) : word_(vk_fntoword(reinterpret_cast<vk_tanyfunction>(function))) {}
  vk_fnref(std::nullptr_t) : word_(0) {}
  vk_fnref &operator=(F function) {
    word_ = vk_fntoword(reinterpret_cast<vk_tanyfunction>(function));
    return *this;
  }
  vk_fnref &operator=(std::nullptr_t) {
    word_ = 0;
    return *this;
  }
  operator F() const { return get(); }
  F get() const { return reinterpret_cast<F>(vk_wordtofn(word_)); }
  uint32_t word() const { return word_; }
  static vk_fnref fromword(uint32_t word) {
    vk_fnref r;
    r.word_ = word;
    return r;
  }

 private:
  uint32_t word_;
};

static_assert(sizeof(vk_ref<char>) == 4 && std::is_trivially_copyable<vk_ref<char>>::value,
              "a reference is one trivially copied word");
static_assert(sizeof(vk_fnref<void (*)()>) == 4 && std::is_trivially_copyable<vk_fnref<void (*)()>>::value,
              "a function reference is one trivially copied word");

// Common header of script-visible objects: parent value, release callback, reference count.
typedef void (*vk_tdeleteparentclass)(void *parentclass);
struct vk_tobjectheader {
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int ref;
};
static_assert(sizeof(vk_tobjectheader) == 12, "object header is three words");
