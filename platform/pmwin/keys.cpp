// The key table: key names in the notation of tmux send-keys, and keys as
// WM_CHAR messages (mp1: KC_ flags, repeat, scan code; mp2: character,
// virtual key).
#include "pmwin_internal.h"

#include <cstring>

namespace pm {
namespace {

// One row of the table that KeyFromName searches. KeyToMessage packs the key found into a WM_CHAR
// and ReadChar takes it apart again. A zero vk or ch means the key has no such part, and its KC_
// flag then stays off.
struct Named {
  const char* name;
  USHORT vk;
  char32_t ch;
};

constexpr Named kNames[] = {
    {"Enter", VK_ENTER, U'\r'},   {"Tab", VK_TAB, U'\t'},        {"BTab", VK_BACKTAB, 0},
    {"Space", VK_SPACE, U' '},    {"Escape", VK_ESC, 0x1b},      {"BSpace", VK_BACKSPACE, 8},
    {"DC", VK_DELETE, 0},         {"Delete", VK_DELETE, 0},      {"IC", VK_INSERT, 0},
    {"Insert", VK_INSERT, 0},     {"Up", VK_UP, 0},              {"Down", VK_DOWN, 0},
    {"Left", VK_LEFT, 0},         {"Right", VK_RIGHT, 0},        {"Home", VK_HOME, 0},
    {"End", VK_END, 0},           {"PPage", VK_PAGEUP, 0},       {"PageUp", VK_PAGEUP, 0},
    {"PgUp", VK_PAGEUP, 0},       {"NPage", VK_PAGEDOWN, 0},     {"PageDown", VK_PAGEDOWN, 0},
    {"PgDn", VK_PAGEDOWN, 0},
};

}  // namespace

// Writes *key only on success. Prefixes may be stacked in any order: "C-M-x" leaves x with KC_CTRL
// and KC_ALT.
bool KeyFromName(std::string_view name, Key* key) {
  Key k;
  for (;;) {
    // Something must remain after the prefix, so "C--" is Ctrl with a hyphen, while "C-" is no
    // key.
    if (name.size() > 2 && name[1] == '-' && (name[0] == 'C' || name[0] == 'M' || name[0] == 'S')) {
      k.kc |= name[0] == 'C' ? KC_CTRL : name[0] == 'M' ? KC_ALT : KC_SHIFT;
      name.remove_prefix(2);
      continue;
    }
    break;
  }
  if (name.empty()) return false;
  const std::u32string chars = Decode(name);
  if (chars.size() == 1) {
    k.ch = chars[0];
    if (k.ch == U' ') k.vk = VK_SPACE;
    *key = k;
    return true;
  }
  for (const Named& n : kNames)
    if (name == n.name) {
      k.vk = n.vk;
      k.ch = n.ch;
      // Shift+Tab has one form however it is written: "S-Tab" and "BTab" both end as VK_BACKTAB
      // with KC_SHIFT and no character.
      if (k.vk == VK_TAB && (k.kc & KC_SHIFT)) k.vk = VK_BACKTAB, k.ch = 0;
      if (k.vk == VK_BACKTAB) k.kc |= KC_SHIFT;
      *key = k;
      return true;
    }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    const int n = atoi(std::string(name.substr(1)).c_str());
    // Writing the number back and comparing rejects "F01" and "F1x", which atoi reads as 1.
    if (n >= 1 && n <= 12 && std::to_string(n) == name.substr(1)) {
      k.vk = (USHORT)(VK_F1 + n - 1);
      *key = k;
      return true;
    }
  }
  return false;
}

void KeyToMessage(const Key& k, QMSG* q) {
  USHORT flags = k.kc;
  if (k.vk) flags |= KC_VIRTUALKEY;
  if (k.ch) flags |= KC_CHAR;
  q->msg = WM_CHAR;
  // Repeat count 1 and scan code 0. The window is left for the caller to fill in.
  q->mp1 = MPFROMSH2CH(flags, 1, 0);
  q->mp2 = MPFROM2SHORT((USHORT)k.ch, k.vk);
  q->time = MilliSeconds();
}

CharMsg ReadChar(MPARAM mp1, MPARAM mp2) {
  CharMsg c;
  c.flags = SHORT1FROMMP(mp1);
  // A part whose flag is off reads as 0, whatever mp2 holds there.
  c.vk = (c.flags & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
  c.ch = (c.flags & KC_CHAR) ? SHORT1FROMMP(mp2) : 0;
  return c;
}

}  // namespace pm
