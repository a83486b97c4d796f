// Dialog files: blocks between "dialog_start" and "dialog_stop" whose lines insert dialogs, keys
// and actions, read with the line and operand syntax of pim source (comments, quotes, commas).
//
// A line in error prints an empty line, the message, the line as read and a line naming the file
// and the line number, and reading goes on with the next line; a warning prints the first three
// and the line goes on being read. Neither stops the program.
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "file/vk_packfile.h"
#include "game/vk_dialog.h"
#include "script/vk_pim.h"
#include "sound/vk_localizer.h"

namespace {

struct flagname {
  const char *name;
  int bit;
};

const flagname dialogflags[] = {
    {"flagnone", vk_dialog_flagnone},
    {"flagenabled", vk_dialog_flagenabled},
    {"flagused", vk_dialog_flagused},
    {"flagautomatsleep", vk_dialog_flagautomatsleep},
};
const flagname keyflags[] = {
    {"keyflagnone", vk_dialog_keyflagnone},         {"keyflagenabled", vk_dialog_keyflagenabled},
    {"keyflagonceonly", vk_dialog_keyflagonceonly}, {"keyflagused", vk_dialog_keyflagused},
    {"keyflagautoexecute", vk_dialog_keyflagautoexecute},
};
const flagname actionflags[] = {
    {"actionflagnone", vk_dialog_actionflagnone},
    {"actionflagenabled", vk_dialog_actionflagenabled},
    {"actionflagused", vk_dialog_actionflagused},
    {"actionflagonceonly", vk_dialog_actionflagonceonly},
};
const char *const actionnames[] = {
    "actionenablekeyifkeyused",       "actiondisablekeyifkeyused",    "actionenablekeyifgroupactived",
    "actiondisablekeyifgroupactived", "actionsetgroupifkeyused",      "actionsetgroupifgroupactived",
};

template <size_t n>
int find(const flagname (&table)[n], const char *name) {
  for (const flagname &f : table)
    if (vk_str_cmpcase(f.name, name) == 0) return f.bit;
  return -1;
}

// The line being read, for the reports.
struct reader {
  const char *filename;
  int number = 0;
  vk_tstring line;
  vk_tstring operand;

  void say(const char *message) {
    vk_winbox_printconsol("");
    vk_winbox_printconsol(message);
    vk_winbox_printconsol(line);
  }
  void warning(const char *message) { say(message); }
  void error(const char *message) {
    say(message);
    vk_tstring where;
    vk_str_copy(where, "vk_dialog_load() error: file: ");
    vk_str_append(where, filename);
    vk_str_append(where, ", line: ");
    vk_str_appenddec(where, number);
    vk_winbox_printconsol(where);
  }

  // Operand n of the line into operand; false, with the error of its number, when it is absent.
  bool take(int n) {
    if (vk_pim_getfield(operand, line, n) != -1) return true;
    vk_tstring message;
    vk_str_copy(message, "Error, parameter ");
    vk_str_appenddec(message, n);
    vk_str_append(message, " not found in dialog line:");
    error(message);
    return false;
  }

  // The dialog of the name in operand (-1, with the warning, when none).
  int dialogindex(const char *warningtext) {
    int index = vk_dialog_getactorindex(operand);
    if (index == -1) warning(warningtext);
    return index;
  }

  // The bits of the flag names in operand, up to the first unknown one.
  template <size_t n>
  int flags(const flagname (&table)[n], const char *none, const char *unknown) {
    vk_tstring list, name;
    vk_str_copy(list, operand);
    if (vk_pim_getfield(name, list, 0) == -1) {
      error(none);
      return 0;
    }
    int bits = 0;
    for (int k = 0; k < vk_stringsize && vk_pim_getfield(name, list, k) != -1; k++) {
      int bit = find(table, name);
      if (bit == -1) {
        error(unknown);
        break;
      }
      bits |= bit;
    }
    return bits;
  }

  void insertactor() {
    if (!take(1)) return;
    vk_tstring name;
    vk_str_copy(name, operand);
    if (!take(2)) return;
    int flag = flags(dialogflags, "Error, flag parameter 0 not found in dialog line:", "Error, unknown flag in dialog line:");
    vk_dialog_insertactor(name, flag);
  }

  void insertkey() {
    if (!take(1)) return;
    int index = dialogindex("Warning, actor not found in dialog line:");
    if (!take(2)) return;
    int id = vk_localizer_getnamedid(operand);
    if (id == -1) {
      error("Error, locale id not found in dialog line:");
      return;
    }
    if (!take(3)) return;
    int group = vk_str_dectoint(operand);
    if (!take(4)) return;
    int flag = flags(keyflags, "Error, parameter 0 not found in dialog line:", "Error, unknown keyflag in dialog line:");
    vk_dialog_insertkey(index, id, group, flag);
  }

  void insertaction() {
    if (!take(1)) return;
    int type = -1;
    for (int t = 0; t < 6; t++)
      if (vk_str_cmpcase(actionnames[t], operand) == 0) type = t;
    if (type == -1) {
      error("Error, unknown action in dialog line:");
      return;
    }
    const char *missing = "Warning, actorindex not found in dialog line:";
    if (!take(2)) return;
    int index = dialogindex(missing);
    if (!take(3)) return;
    int source = vk_str_dectoint(operand);
    if (!take(4)) return;
    int targetindex = dialogindex(missing);
    if (!take(5)) return;
    int target = vk_str_dectoint(operand);
    if (!take(6)) return;
    int flag = flags(actionflags, "Error, parameter 0 not found in dialog line:",
                     "Error, unknown actionflag found in dialog line:");
    vk_dialog_insertaction(type, index, source, targetindex, target, flag);
  }
};

}  // namespace

void vk_dialog_load(const char *filename) {
  if (vk_dialog_gettable() == nullptr || filename == nullptr) return;
  uint8_t *unpacked = nullptr;
  int size = 0;
  vk_packfile_load(filename, nullptr, &unpacked, &size, "");
  if (unpacked) vk_filememory_directinstall(filename, unpacked, size, vk_filememory_typeconstant);
  int filesize = vk_file_getsize(filename);
  int file = -1;
  if (filesize > 0) vk_file_open(filename, &file, 1);
  if (file != -1) {
    reader r;
    r.filename = filename;
    vk_tstring keyword;
    bool open = false;
    int position = 0;
    while (vk_pim_readline(file, filesize, r.line, &position) == 0) {
      r.number++;
      if (vk_pim_getfield(keyword, r.line, 0) == -1) continue;
      if (!open) {
        open = vk_str_cmpcase(keyword, "dialog_start") == 0;
      } else if (vk_str_cmpcase(keyword, "dialog_stop") == 0) {
        open = false;
      } else if (vk_str_cmpcase(keyword, "insertactor") == 0) {
        r.insertactor();
      } else if (vk_str_cmpcase(keyword, "insertkey") == 0) {
        r.insertkey();
      } else if (vk_str_cmpcase(keyword, "insertaction") == 0) {
        r.insertaction();
      }
    }
    vk_file_close(file);
  }
  if (unpacked) {
    vk_filememory_uninstall(filename);
    vk_mem_dealloc(unpacked, VK_HERE);
  }
}
