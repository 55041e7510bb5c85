// The services that installation DLLs reach by messages to the main window:
// text profiles (ISM_PROFILE_) and CONFIG.SYS (ISM_CONFIG_). Each is a thin
// layer over its engine; the records belong to the DLL.
#include "frontend/frontend.h"
#include "configsys/configsys.h"
#include "profile/service.h"

namespace {

// An edit since CONFIG.SYS was last written. The editor's own flag answers
// ISM_CONFIG_CHANGED for the whole run; this one says whether the file on
// disk is behind the text.
BOOL configSysUnwritten;

constexpr ULONG kProfileReadWrite = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYWRITE;  // 0x22

}  // namespace

// The text a request works on: the one an open handed out. A DLL that goes
// on after a failed open sends the empty text that open left in its record;
// that request is answered 87, like a missing record, never followed.
static bool HasText(ULONG msg, MPARAM mp1) {
  switch (msg) {
    case ISM_PROFILE_QUERY: return static_cast<PPROFILEQUERYREQ>(mp1)->pText != nullptr;
    case ISM_PROFILE_SET: return static_cast<PPROFILESETREQ>(mp1)->pText != nullptr;
    case ISM_PROFILE_DELETE: return static_cast<PPROFILEDELETEREQ>(mp1)->pText != nullptr;
    case ISM_PROFILE_LIST_KEYS: return static_cast<PPROFILELISTREQ>(mp1)->pText != nullptr;
    case ISM_PROFILE_WRITE: return static_cast<PPROFILEFILEREQ>(mp1)->pText != nullptr;
    default: return true;
  }
}

MRESULT ProfileService(ULONG msg, MPARAM mp1) {
  if (msg == ISM_PROFILE_OPEN + 4 || msg == ISM_PROFILE_OPEN + 5) return MRFROMLONG(1);  // reserved
  if (!mp1 || !HasText(msg, mp1)) return MRFROMLONG(ERROR_INVALID_PARAMETER);
  switch (msg) {
    case ISM_PROFILE_OPEN: {
      auto* request = static_cast<PPROFILEOPENREQ>(mp1);
      ProfileBuffer profile = {nullptr, 0, PROFILE_NO_HANDLE};
      const APIRET rc = ProfileOpen(request->pszFile, kProfileReadWrite, &profile);
      request->hfile = profile.handle;
      request->pText = profile.text;
      request->cbFile = profile.size;
      return MRFROMLONG(rc);
    }
    case ISM_PROFILE_QUERY: {
      auto* request = static_cast<PPROFILEQUERYREQ>(mp1);
      return MRFROMLONG(ProfileGetString(request->pText, request->pszSection, request->pszKey,
                                         &request->pLine, request->pszValue));
    }
    case ISM_PROFILE_SET: {
      auto* request = static_cast<PPROFILESETREQ>(mp1);
      return MRFROMLONG(
          ProfileSetString(request->pText, request->pszSection, request->pszKey, request->pszValue));
    }
    case ISM_PROFILE_DELETE: {
      auto* request = static_cast<PPROFILEDELETEREQ>(mp1);
      return MRFROMLONG(ProfileDelete(request->pText, request->pszSection, request->pszKey));
    }
    case ISM_PROFILE_LIST_KEYS: {
      auto* request = static_cast<PPROFILELISTREQ>(mp1);
      return MRFROMLONG(
          ProfileListKeys(request->pText, request->pszSection, request->pszList, request->cbList));
    }
    case ISM_PROFILE_WRITE: {
      auto* request = static_cast<PPROFILEFILEREQ>(mp1);
      return MRFROMLONG(ProfileWriteBack(request->hfile, request->pText));
    }
    case ISM_PROFILE_CLOSE: {
      auto* request = static_cast<PPROFILEFILEREQ>(mp1);
      return MRFROMLONG(ProfileClose(request->hfile, request->pText));
    }
    default:
      return MRFROMLONG(1);
  }
}

MRESULT ConfigSysService(ULONG msg, MPARAM mp1) {
  const ULONG result = ConfigSysRequest(&ConfigSys, msg, static_cast<ConfigRequest*>(mp1));
  if (msg >= ISM_CONFIG_REPLACE && msg <= ISM_CONFIG_COMMENT && result == 0)
    configSysUnwritten = TRUE;
  return MRFROMLONG(result);
}

// The platform's installer reads and may edit CONFIG.SYS itself, so it must
// find this run's edits there, and they must not be written over its own
// at the end. A write that fails is told to no one, as at the end, but
// the edits stay unwritten: the end of the run tries again, its backup
// keeping whatever stands in CONFIG.SYS by then.
void ConfigSysServiceFlush(void) {
  if (ConfigSys.loaded && configSysUnwritten && ConfigSysWriteBack(&ConfigSys) == NO_ERROR)
    configSysUnwritten = FALSE;
}

void ConfigSysServiceEnd(void) {
  // What was written already is not written again.
  if (!configSysUnwritten) ConfigSys.changed = 0;
  ConfigSysEnd(&ConfigSys);
  configSysUnwritten = FALSE;
}
