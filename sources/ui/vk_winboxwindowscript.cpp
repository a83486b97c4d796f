// Script operations of the window toolkit's windows: creation and kill, the saved background,
// getters, client drawing, display, the event passes and the progress and console windows.
// Windows given by scripts must be live ones: null, killed or made-up addresses are reported as
// execution errors and the operation gives 0.
#include <tuple>
#include <utility>

#include "bitmap/vk_bitmap.h"
#include "script/vk_pimscript.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxwindowscript.h"

namespace {

using namespace vk_pimscript;

// Gives null for an address that is not a live window. The callers depend on that: they report the
// error and never reach the operation.
vk_twbwindow *windowat(int n) {
  void *p = P(n);
  return vk_winbox_windowislive(p) ? static_cast<vk_twbwindow *>(p) : nullptr;
}

// An address that is not a bitmap becomes null and is passed on as null. Unlike a bad window, it
// raises no execution error here.
vk_tbitmap *bitmapat(int n) {
  void *p = P(n);
  return vk_bitmap_isbitmap(p) ? static_cast<vk_tbitmap *>(p) : nullptr;
}

// Operations on a window (argument 0), the other arguments read as the automatic wrappers read
// them, from position 1.
template <auto F>
struct OnWindow;
// Matching on the function's type splits off the result R and the parameters A after the window.
// Because F itself is the template argument, each operation gets its own class, with its own
// statics.
template <typename R, typename... A, R (*F)(vk_twbwindow *, A...)>
struct OnWindow<F> {
  using result = std::conditional_t<std::is_void<R>::value, int, R>;
  // Filled by bind and read by run when it reports an error. They are static because the table
  // stores a plain function, which has no object to carry them.
  static inline const char *file = nullptr;
  static inline int line = 0;
  // The index k counts the parameters after the window, so parameter k is script argument k + 1:
  // the first int after the window is read from argument 1.
  template <size_t... k>
  static result call(vk_twbwindow *w, std::index_sequence<k...>) {
    // Braces make the arguments read from left to right, and the tuple keeps their holders alive
    // until F has returned.
    std::tuple<Arg<std::remove_cv_t<A>>...> args{static_cast<int>(k + 1)...};
    if constexpr (std::is_void<R>::value) {
      F(w, std::get<k>(args).get()...);
      return 0;
    } else {
      return F(w, std::get<k>(args).get()...);
    }
  }
  // The entry the script reaches. The window is checked before any other argument is read, so a
  // bad one costs only the report.
  static result run() {
    vk_twbwindow *w = windowat(0);
    if (w == nullptr) {
      vk_pim_executionerror(file, line);
      // A value-initialised result: 0 for numbers, null for pointers.
      return result();
    }
    return call(w, std::index_sequence_for<A...>{});
  }
  // Must run before run can report a place, which it does while the table below is being built.
  // Pointer results go through a lambda without captures, because bindvoid entries give void *.
  static vk_tpimbinding bind(const char *name, const char *where, int at) {
    file = where;
    line = at;
    if constexpr (std::is_pointer<result>::value)
      return vk_pim_bindvoid(name, [] { return static_cast<void *>(run()); });
    else return vk_pim_bindint(name, run);
  }
};
// The script name is the function's own name as text, so renaming the C++ function also renames
// the script operation. VK_HERE supplies both the file and the line.
#define VK_WINDOWOP(operation) OnWindow<operation>::bind(#operation, VK_HERE)

// A window read from argument 0 for the hand-written wrappers; null reported.
#define VK_WINDOWARG(w)               \
  vk_twbwindow *w = windowat(0);      \
  if (w == nullptr) {                 \
    vk_pim_executionerror(VK_HERE);   \
    return 0;                         \
  }

// The modal line inputs edit the caller's 512-byte text in place.
template <void (*op)(vk_twbwindow *, char *, int, int, int, int, int, int)>
int windowinput() {
  VK_WINDOWARG(w);
  // The whole vk_stringsize is checked, not just the current length, because the edit can make the
  // text longer in place.
  char *text = C(1);
  if (text == nullptr || !holds(text, vk_stringsize)) {
    vk_pim_executionerror(VK_HERE);
    return 0;
  }
  op(w, text, I(2), I(3), I(4), I(5), I(6), I(7));
  return 0;
}

}  // namespace

// Operations whose parameters the wrapper can read directly use VK_WINDOWOP. The rest are written
// by hand: those that take a bitmap, create a window, edit a text in place or have no window as
// argument 0.
const vk_tpimbinding vk_winboxwindow_bindings[] = {
    vk_pim_bindvoid("vk_winbox_windowcreate",
                    [] {
                      S name(0);
                      return static_cast<void *>(vk_winbox_windowcreate(
                          name, bitmapat(1), static_cast<vk_twinboxmenu *>(P(2)), I(3), I(4), I(5)));
                    }),
    VK_WINDOWOP(vk_winbox_windowgetbitmap),
    VK_WINDOWOP(vk_winbox_windowrefresh),
    VK_WINDOWOP(vk_winbox_windowgetpixel),
    VK_WINDOWOP(vk_winbox_windowdrawpixel),
    VK_WINDOWOP(vk_winbox_windowdrawline),
    VK_WINDOWOP(vk_winbox_windowdrawsquare),
    VK_WINDOWOP(vk_winbox_windowdrawbox),
    vk_pim_bindint("vk_winbox_windowdrawbitmap",
                   [] {
                     VK_WINDOWARG(w);
                     // Argument 3 goes through bitmapat, which is why this operation does not use
                     // VK_WINDOWOP.
                     vk_winbox_windowdrawbitmap(w, I(1), I(2), bitmapat(3), I(4), I(5), I(6), I(7), I(8));
                     return 0;
                   }),
    vk_pim_bindint("vk_winbox_windowdrawbitmapblock",
                   [] {
                     VK_WINDOWARG(w);
                     vk_winbox_windowdrawbitmapblock(w, I(1), I(2), I(3), I(4), I(5), I(6), bitmapat(7), I(8), I(9),
                                                     I(10), I(11), I(12));
                     return 0;
                   }),
    vk_pim_bindint("vk_winbox_windowdrawbitmapzoom",
                   [] {
                     VK_WINDOWARG(w);
                     // Eight numbers come between the window and the bitmap, so the bitmap is
                     // argument 9. The next operation takes one more number, which moves its
                     // bitmap to 10 and its last argument to 15.
                     vk_winbox_windowdrawbitmapzoom(w, I(1), I(2), I(3), I(4), I(5), I(6), I(7), I(8), bitmapat(9),
                                                    I(10), I(11), I(12), I(13), I(14));
                     return 0;
                   }),
    vk_pim_bindint("vk_winbox_windowdrawbitmaprotozoom",
                   [] {
                     VK_WINDOWARG(w);
                     vk_winbox_windowdrawbitmaprotozoom(w, I(1), I(2), I(3), I(4), I(5), I(6), I(7), I(8), I(9),
                                                        bitmapat(10), I(11), I(12), I(13), I(14), I(15));
                     return 0;
                   }),
    VK_WINDOWOP(vk_winbox_windowprint),
    vk_pim_bindint("vk_winbox_windowinput", windowinput<vk_winbox_windowinput>),
    VK_WINDOWOP(vk_winbox_windowprintpassword),
    vk_pim_bindint("vk_winbox_windowinputpassword", windowinput<vk_winbox_windowinputpassword>),
    VK_WINDOWOP(vk_winbox_windowkill),
    vk_pim_bindvoid("vk_winbox_windowcreatebitmap",
                    [] {
                      S name(0);
                      return static_cast<void *>(
                          vk_winbox_windowcreatebitmap(name, I(1), I(2), static_cast<vk_twinboxmenu *>(P(3))));
                    }),
    VK_WINDOWOP(vk_winbox_windowgetsizex),
    VK_WINDOWOP(vk_winbox_windowgetsizey),
    VK_WINDOWOP(vk_winbox_windowgetposx),
    VK_WINDOWOP(vk_winbox_windowgetposy),
    VK_WINDOWOP(vk_winbox_windowsetpos),
    VK_WINDOWOP(vk_winbox_windowgetheadsizex),
    VK_WINDOWOP(vk_winbox_windowgetheadsizey),
    VK_WINDOWOP(vk_winbox_windowgetuserposx),
    VK_WINDOWOP(vk_winbox_windowgetuserposy),
    VK_WINDOWOP(vk_winbox_windowdisplay),
    VK_WINDOWOP(vk_winbox_windowtest),
    VK_WINDOWOP(vk_winbox_windowtestdynamic),
    vk_pim_bindvoid("vk_winbox_installprogress", [] { return static_cast<void *>(vk_winbox_installprogress(I(0), I(1))); }),
    VK_WINDOWOP(vk_winbox_progress),
    VK_WINDOWOP(vk_winbox_uninstallprogress),
    vk_pim_bindint("vk_winbox_consol",
                   [] {
                     vk_winbox_consol(I(0), I(1));
                     return 0;
                   }),
};
// Worked out here because the header declares the table without a size. Adding an entry above
// updates it.
const int vk_winboxwindow_nbbinding = sizeof vk_winboxwindow_bindings / sizeof vk_winboxwindow_bindings[0];
