// The machine's interactive debugger, which the debug loop calls before instructions: in console
// mode (or without a window form) it prints the status and, at debug mode 2, a listing around the
// position, and lets the run go on; otherwise its window form, which the window toolkit
// registers, shows the listing and waits for an action.
#pragma once

struct vk_tpim;

// (class, address) -> 0 trace into, -1 trace over, -2 run, -3 terminate.
int vk_pim_debugger(vk_tpim *c, int address);

// The window form: the same answers, or vk_pim_debuggerunusable when no window can be shown
// (the console form then answers). Null: the console form always.
enum { vk_pim_debuggerunusable = 1 };
typedef int (*vk_tpimdebuggerwindow)(vk_tpim *c, int address);
void vk_pim_setdebuggerwindow(vk_tpimdebuggerwindow window);

// A listing line of an instruction: position (padded to 11), keyword (the two padded to 21),
// operands, then " ;" and the source text when there is one (the console form pads the line to
// 57 characters before it). Positions outside the code give the disassembler's "(out of code)".
void vk_pim_debuggerlistingline(vk_tpim *c, int position, char *line, bool console);
