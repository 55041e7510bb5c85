// ExpandMacros: control-file values with $(NAME) macros turned into their
// final text. Pure string work over the control model, plus two questions
// to the system; every byte written is checked against the target's size.
#include "engine/macros/macros.h"

#include <cstring>
#include <string_view>

#include "Ascii.h"

namespace {

enum Macro { SOURCE, TARGET, SPATH, TPATH, BASEDIR, BOOTDRIVE, MMBASE, MACRO_COUNT };

constexpr std::string_view MacroTable[MACRO_COUNT] = {
    "$(SOURCE)", "$(TARGET)", "$(SPATH)", "$(TPATH)", "$(BASEDIR)", "$(BOOTDRIVE)", "$(MMBASE)",
};

// A field of the model, never read past its end.
template <size_t N>
std::string_view Field(const CHAR (&field)[N]) {
  return std::string_view(field, strnlen(field, N));
}

// The result under construction: refuses, rather than cuts, what would not fit.
struct Expansion {
  PSZ target;
  ULONG size;
  ULONG length = 0;
  bool Append(std::string_view s) {
    if (length + s.size() >= size) return false;
    memcpy(target + length, s.data(), s.size());
    length += ULONG(s.size());
    return true;
  }
};

// The boot drive as a letter and a colon; empty when the system cannot tell.
std::string_view BootDrive(CHAR (&text)[3]) {
  ULONG drive = 0;
  if (DosQuerySysInfo(QSV_BOOT_DRIVE, QSV_BOOT_DRIVE, &drive, sizeof drive) != NO_ERROR) return {};
  text[0] = CHAR(64 + (drive & 0xFF));
  text[1] = ':';
  return std::string_view(text, 2);
}

// The first non-empty item of MMBASE, within a value of 259 characters;
// empty when the variable is unset or holds no item.
std::string_view MultimediaBase(CHAR (&copy)[MACRO_VALUE_SIZE]) {
  PCSZ value = nullptr;
  if (DosScanEnv("MMBASE", &value) != NO_ERROR || !value) return {};
  size_t n = strnlen(value, MACRO_VALUE_SIZE - 1);
  memcpy(copy, value, n);
  std::string_view items(copy, n);
  size_t first = items.find_first_not_of(';');
  if (first == std::string_view::npos) return {};
  items.remove_prefix(first);
  return items.substr(0, items.find(';'));
}

}  // namespace

ULONG ExpandMacros(const InstallControl* control, PSZ target, ULONG targetSize, PCSZ source) {
  if (targetSize == 0) return 0;
  Expansion out{target, targetSize};
  bool fits = true;
  std::string_view rest(source);
  while (fits && !rest.empty()) {
    size_t dollar = rest.find('$');
    if (dollar == std::string_view::npos) {
      fits = out.Append(rest);
      break;
    }
    fits = out.Append(rest.substr(0, dollar));
    rest.remove_prefix(dollar);
    // A '$' that no ')' closes starts no macro: the rest is copied as written.
    size_t close = rest.find(')');
    std::string_view token = rest.substr(0, close == std::string_view::npos ? rest.size() : close + 1);
    rest.remove_prefix(token.size());
    CHAR work[MACRO_VALUE_SIZE];
    CHAR drive[3];
    std::string_view replacement = token;
    int macro = 0;
    while (macro < MACRO_COUNT && !EqualsIgnoreCase(token, MacroTable[macro])) ++macro;
    switch (macro) {
      case SOURCE: replacement = Field(control->sourceDrive); break;
      case TARGET: replacement = Field(control->targetDrive); break;
      case SPATH: replacement = Field(control->sourcePath); break;
      case TPATH:
      case BASEDIR: replacement = Field(control->targetPath); break;
      case BOOTDRIVE: replacement = BootDrive(drive); break;
      case MMBASE: replacement = MultimediaBase(work); break;
      default: break;
    }
    // What the system cannot tell (an unset MMBASE) leaves the macro as
    // written, like an unknown one.
    if (macro >= BOOTDRIVE && macro < MACRO_COUNT && replacement.empty()) replacement = token;
    fits = fits && out.Append(replacement);
  }
  if (!fits) {
    target[0] = '\0';
    return 0;
  }
  target[out.length] = '\0';
  return out.length + 1;
}
