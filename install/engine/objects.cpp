// Desktop objects: each name of a group's WPObject list is a section of the
// control file that describes one Workplace Shell object.
#include "engine/engine_internal.h"
#include "engine/macros/macros.h"
#include "frontend/frontend.h"

namespace {

[[nodiscard]] BOOL Lookup(PCSZ section, PCSZ key, PSZ value) {
  value[0] = '\0';
  PCSZ line = nullptr;
  return ProfileGetString(Control.controlBuffer.text, section, key, &line, value) == PROFILE_FOUND;
}

}  // namespace

ULONG CreateDesktopObjects(PSZ pszList) {
  CHAR name[CCHMAXPATH];
  CHAR className[PROFILE_VALUE_SIZE], title[PROFILE_VALUE_SIZE], setup[PROFILE_VALUE_SIZE];
  CHAR location[PROFILE_VALUE_SIZE], flags[PROFILE_VALUE_SIZE];
  CHAR expanded[MACRO_VALUE_SIZE];
  PCSZ next = pszList;
  while ((next = NextListItem(next, name, sizeof name))) {
    // An object without a class cannot be made; the others still are.
    if (!Lookup(name, "WPClassname", className)) continue;
    // The other keys may be missing: their values are empty then.
    (void)Lookup(name, "WPTitle", title);
    (void)Lookup(name, "WPSetupString", setup);
    (void)Lookup(name, "WPLocation", location);
    (void)Lookup(name, "WPFlags", flags);
    // A setup string whose expansion does not fit would set the object up
    // wrongly: it is skipped.
    if (!ExpandMacros(&Control, expanded, sizeof expanded, setup)) continue;
    WinCreateObject(className, title, expanded, location, DigitValue(flags));
  }
  return 1;
}
