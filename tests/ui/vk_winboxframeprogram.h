// The toolkit programs of the frame tests: a program builds a toolkit window (a window with a menu
// strip and a drawn client; a window holding every kind of widget bound to the program's tables; a
// document built, saved, loaded back and compared by the program, shown in the script editor),
// saves the draw buffer into a file and waits in the window's event pass until its close box is
// clicked. Run in console mode the saved frame is the reference, whose CRC is stored; the window
// kinds must save and show the same frame.
#pragma once

#include <cstdint>
#include <string>

namespace vk_winboxframe {

// The program around a scene: the scene builds "window"; the frame is saved once drawn, the
// corner of the close box is printed, and each waiting event pass prints its code until the
// window is closed.
inline std::string program(const std::string &mode, const std::string &frame, const std::string &tables,
                    const std::string &scene, bool editor) {
  std::string p = R"(
class frames
import morvelanvk
var window void 0
var bitmap void 0
var menu void 0
var q void 0
var x int 0
var y int 0
var code int 0
var line long 0
var doc void 0
var back void 0
)";
  p += tables;
  p += "main:\n  pushstring line\n  callcfunction vk_screen_setmode, 640, 480, 16, -1, \"" + mode + "\"\n";
  p += scene;
  if (editor) {
    // The editor's frame is saved once shown; in a window it then runs until the test ends it.
    p += "  callcfunction vk_screen_getbuffer\n  mov q, $a0\n  callcfunction vk_file_save, \"" + frame +
         "\", q, 614400\n  callcfunction vk_driver_printconsol, \"close 0 0\"\n"
         "  callcfunction vk_driver_printconsol, \"ready\"\n";
    if (mode != "console")
      p += "shown:\n  callcfunction vk_winbox_texteditordisplay, back\n  callcfunction vk_screen_flush\n"
           "  callcfunction vk_winbox_texteditormanage, back\n"
           "  goto shown\n";
    p += "  callcfunction vk_winbox_texteditorrelease, back\n  callcfunction vk_winbox_texteditorfree, back\n"
         "  callcfunction vk_winbox_texteditorfree, doc\n  popstring\n  end\n";
    return p;
  }
  p += R"(
  callcfunction vk_winbox_windowdisplay, window
  callcfunction vk_screen_getbuffer
  mov q, $a0
  callcfunction vk_file_save, ")" + frame + R"(", q, 614400
  callcfunction vk_winbox_windowgetposx, window
  mov x, $d0
  callcfunction vk_winbox_windowgetsizex, window
  add x, $d0
  sub x, 12
  callcfunction vk_winbox_windowgetposy, window
  mov y, $d0
  add y, 10
  callcfunction vk_str_copy, line, "close "
  callcfunction vk_str_appenddec, line, x
  callcfunction vk_str_append, line, " "
  callcfunction vk_str_appenddec, line, y
  callcfunction vk_driver_printconsol, line
  callcfunction vk_driver_printconsol, "ready"
loop:
  callcfunction vk_winbox_windowtest, window, x, y
  mov code, $d0
  callcfunction vk_str_copy, line, "pass "
  callcfunction vk_str_appenddec, line, code
  callcfunction vk_driver_printconsol, line
  ifequ code, -1, done
  callcfunction vk_winbox_windowdisplay, window
  goto loop
done:
  callcfunction vk_winbox_windowkill, window
  popstring
  end
)";
  return p;
}

// A window at (100, 100) with a menu strip and a drawn client.
const char kwindowscene[] = R"(
  callcfunction vk_winbox_createmenu
  mov menu, $a0
  callcfunction vk_winbox_addmenu, menu, "File", "Open"
  callcfunction vk_winbox_addmenu, menu, "Edit", "Copy"
  callcfunction vk_winbox_windowcreatebitmap, "w", 100, 50, menu
  mov bitmap, $a0
  callcfunction vk_winbox_windowcreate, "Window", bitmap, menu, 0, 100, 100
  mov window, $a0
  callcfunction vk_winbox_windowdrawbox, window, 10, 30, 40, 20, 255, 200, 30, 60, 0, 255, 255, 255, 255
  callcfunction vk_winbox_windowprint, window, "Drawn", 60, 30, 1, 0xffff
)";

// Every kind of widget in one window at (10, 10), each bound to a table of the program. The colour
// box shows its colour from the second display on: the scene displays once before the frame's.
const char keverytables[] = R"(
table vcheck
data int 1
table vinvcheck
data int 0
table vint
data int 42
table valpha
data int 255
table vred
data int 200
table vgreen
data int 100
table vblue
data int 50
table vtoggle
data int 1
table vinvtoggle
data int 0
table vslider
data int 30
table vspinner
data int 3
table vmin
data int 0
table vmax
data int 100
table vcursor
data int 40
table vinertia
data int 0
table vcursor2
data int 70
table vinertia2
data int 0
table vtext
data string "hello"
data int 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
table vpassword
data string "secret"
data int 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
table vlist
data string "Choice"
data int 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
)";
const char keveryscene[] = R"(
  callcfunction vk_winbox_windowcreatebitmap, "w", 299, 209, 0
  mov bitmap, $a0
  callcfunction vk_winbox_windowcreate, "Every widget", bitmap, 0, 0, 10, 10
  mov window, $a0
  callcfunction vk_winbox_windowcreatetextressource, window, "text", "Every widget", 5, 4, 0
  callcfunction vk_winbox_windowcreatecheckboxressource, window, "check", "Check", 5, 16, 1, 1, vcheck, 0
  callcfunction vk_winbox_windowcreateinvcheckboxressource, window, "invcheck", "Inverse", 60, 16, 1, 1, vinvcheck, 0
  callcfunction vk_winbox_windowcreatebuttonressource, window, "button", "Button", 0, 5, 28, 0, 0, 0
  callcfunction vk_winbox_windowcreateinvisiblebuttonressource, window, "invisible", "Invisible", 0, 60, 28, 0, 0, 0
  callcfunction vk_winbox_windowcreateintinputressource, window, "int", "Int", 5, 44, 6, 0, 999, vint, 0
  callcfunction vk_winbox_windowcreatecharinputressource, window, "chars", "Text", 5, 56, 12, vtext, 0
  callcfunction vk_winbox_windowcreatecharpasswordinputressource, window, "password", "Password", 5, 68, 12, vpassword, 0
  callcfunction vk_winbox_windowcreatelineressource, window, "line", "", 5, 81, 130, 0
  callcfunction vk_winbox_windowcreatecolorressource, window, "colour", "Colour", 5, 86, valpha, vred, vgreen, vblue, 0
  callcfunction vk_winbox_windowcreatetogglebuttonressource, window, "toggle", "Toggle", 5, 98, 1, 1, vtoggle, 0
  callcfunction vk_winbox_windowcreateinvtogglebuttonressource, window, "invtoggle", "Untoggle", 60, 98, 1, 1, vinvtoggle, 0
  callcfunction vk_winbox_windowcreatesliderressource, window, "slider", "Slider", 5, 112, 0, 100, vslider, 0
  callcfunction vk_winbox_windowcreatespinnerressource, window, "spinner", "Spinner", 5, 126, 0, 10, vspinner, 0
  callcfunction vk_winbox_windowcreatedroplistressource, window, "droplist", "List", 5, 140, vlist, 0
  callcfunction vk_winbox_windowcreatecustombuttonressource, window, "custom", "", 5, 156, 2, 0
  callcfunction vk_winbox_windowcreateboxressource, window, "box", "", 150, 5, 30, 12, 0
  callcfunction vk_winbox_windowcreateblackboxressource, window, "blackbox", "", 150, 24, 30, 12, 0
  callcfunction vk_winbox_windowcreatewhiteboxressource, window, "whitebox", "", 150, 43, 30, 12, 0
  callcfunction vk_winbox_windowcreategroupboxressource, window, "group", "Group", 150, 64, 60, 26, 0
  callcfunction vk_winbox_windowcreatesimplebuttonressource, window, "simple", "Simple", 150, 98, 40, 10, 0
  callcfunction vk_winbox_windowcreatehscrollerressource, window, "hscroller", "", 150, 124, 8, vmin, vmax, 10, vcursor, vinertia, 0
  callcfunction vk_winbox_windowcreatevscrollerressource, window, "vscroller", "", 270, 5, 8, vmin, vmax, 10, vcursor2, vinertia2, 0
  callcfunction vk_winbox_windowdisplay, window
)";

// A document built by the program, saved, loaded back and compared (the comparison printed), then
// shown in the script editor with its menu, the cursor at the start.
const char keditorscene[] = R"(
  callcfunction vk_winbox_texteditornew
  mov doc, $a0
  callcfunction vk_winbox_texteditorsetname, doc, "shown"
  callcfunction vk_winbox_texteditorinsertline, doc, "class shown", -1, -1, -1
  callcfunction vk_winbox_texteditorinsertline, doc, "import morvelanvk", -1, -1, -1
  callcfunction vk_winbox_texteditorinsertline, doc, "var n int 0", -1, -1, -1
  callcfunction vk_winbox_texteditorinsertline, doc, "main:", -1, -1, -1
  callcfunction vk_winbox_texteditorinsertline, doc, "  mov n, 1", 0xf800, -1, -1
  callcfunction vk_winbox_texteditorinsertline, doc, "  end n", -1, -1, -1
  callcfunction vk_winbox_texteditorinsertline, doc, "; a comment", -1, -1, -1
  callcfunction vk_winbox_texteditorsave, doc, "frame_editor.etx"
  callcfunction vk_winbox_texteditorload, "frame_editor.etx"
  mov back, $a0
  callcfunction vk_winbox_texteditorcmp, doc, back
  mov code, $d0
  callcfunction vk_str_copy, line, "compared "
  callcfunction vk_str_appenddec, line, code
  callcfunction vk_driver_printconsol, line
  callcfunction vk_file_kill, "frame_editor.etx"
  callcfunction vk_winbox_texteditorsetstartupcursor, 0, 0
  callcfunction vk_winbox_texteditorcreate, "Script editor", back, 20, 20, 50, 14, 0, 0
  callcfunction vk_winbox_texteditordisplay, back
  callcfunction vk_winbox_texteditordisplay, back
  callcfunction vk_winbox_texteditordisplay, back
)";

struct Scene {
  const char *name;
  const char *tables;
  const char *body;
  uint32_t crc;  // of the console-mode frame
  bool editor;   // the script editor, which runs until the test ends it (no close box to click)
};

const Scene kscenes[] = {{"window", "", kwindowscene, 0x528c1a25, false},
                         {"everywidget", keverytables, keveryscene, 0x010e1235, false},
                         {"editor", "", keditorscene, 0x6e591fc7, true}};

}  // namespace vk_winboxframe
