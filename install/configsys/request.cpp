// The service messages, ISM_CONFIG_FIND .. ISM_CONFIG_CHANGED, as the main
// window's procedure hands them over.
#include "configsys/configsys.h"

// Holds the one text of the run and routes each message to its operation. The changed query is
// answered first, so it needs neither a request nor the file; other messages pass the range check,
// then load the text if none is held.
ConfigSysBuffer ConfigSys;

ULONG ConfigSysRequest(ConfigSysBuffer* cs, ULONG msg, ConfigRequest* request) {
  if (msg == ISM_CONFIG_CHANGED) return cs->changed ? 1 : 0;
  if (msg < ISM_CONFIG_FIND || msg > ISM_CONFIG_COMMENT || !request) return 1;
  if (!cs->loaded && ConfigSysLoad(cs) != NO_ERROR) return 1;
  switch (msg) {
    case ISM_CONFIG_FIND: return ConfigSysFind(cs, request);
    case ISM_CONFIG_GET: return ConfigSysGet(cs, request);
    case ISM_CONFIG_REPLACE: return ConfigSysReplace(cs, request);
    case ISM_CONFIG_INSERT: return ConfigSysInsert(cs, request);
    case ISM_CONFIG_MERGE: return ConfigSysMerge(cs, request);
    case ISM_CONFIG_DELETE: return ConfigSysDelete(cs, request);
    // Only ISM_CONFIG_COMMENT, the upper bound of the range check, is left here.
    default: return ConfigSysComment(cs, request);
  }
}
