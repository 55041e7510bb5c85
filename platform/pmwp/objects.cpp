// WinCreateObject, WinQueryObject and WinDestroyObject over the records of
// the desktop. A handle stands for a record's path for the life of the
// process; the desktop itself is an object too, which cannot be destroyed.
#include "pmwp_internal.h"
#include "ascii.h"

#include <map>
#include <mutex>

namespace {

std::mutex objectsLock;  // one change of the desktop at a time
std::map<std::string, HOBJECT> handleOfPath;
std::map<HOBJECT, std::string> pathOfHandle;
HOBJECT nextHandle = 0x10000;

HOBJECT HandleOf(const std::string& path) {
  auto [it, added] = handleOfPath.emplace(platform::AsciiStrToUpper(path), 0);
  if (added) {
    it->second = nextHandle++;
    pathOfHandle[it->second] = path;
  }
  return it->second;
}

void ForgetHandle(HOBJECT h) {
  auto it = pathOfHandle.find(h);
  if (it == pathOfHandle.end()) return;
  handleOfPath.erase(platform::AsciiStrToUpper(it->second));
  pathOfHandle.erase(it);
}

std::string ObjectIdOf(std::string_view setup) {
  std::string id;
  (void)pmwp::SetupValue(setup, "OBJECTID", &id);  // none: the id stays empty
  return id;
}

// A folder object's folder, made when it is missing: a record is written
// before its folder, so a creation ended between the two leaves a record
// that the next creation of the object completes.
bool EnsureOwnedFolder(const std::string& path, const pmwp::ObjectRecord& record) {
  if (!pmwp::IsFolderClass(record.className) || pmwp::Exists(pmwp::OwnedFolder(path))) return true;
  return DosCreateDir(pmwp::OwnedFolder(path).c_str(), nullptr) == NO_ERROR;
}

// Replacing a folder with a folder keeps what it holds: the old folder
// stays, or moves to the new object's place.
HOBJECT Replace(const std::string& oldRecord, const pmwp::ObjectRecord& record, const std::string& folder) {
  pmwp::ObjectRecord old;
  bool keepContents = pmwp::ReadRecord(oldRecord, &old) == NO_ERROR && pmwp::IsFolderClass(old.className) &&
                      pmwp::IsFolderClass(record.className);
  std::string oldFolder = pmwp::OwnedFolder(oldRecord);
  std::string path = pmwp::FreeRecordName(folder, record.title, oldRecord);
  bool samePlace = platform::EqualsIgnoreCase(path, oldRecord);
  // The move comes first: where it cannot be made (a folder into itself),
  // the old object stays as it was. The new record is then written whole
  // (in the old one's place, or beside it before the old one goes), so that
  // a kill at any step leaves the object old or new, never gone.
  if (keepContents && !samePlace && DosMove(oldFolder.c_str(), pmwp::OwnedFolder(path).c_str()) != NO_ERROR)
    return 0;
  if (pmwp::WriteRecord(path, record) != NO_ERROR) return 0;
  if (!samePlace && DosDelete(oldRecord.c_str()) != NO_ERROR) return 0;
  // The object is in its new place already; what is left of the old folder
  // is litter, not a failure of the call.
  if (!keepContents && pmwp::Exists(oldFolder)) (void)pmwp::DeleteTree(oldFolder);
  if (!EnsureOwnedFolder(path, record)) return 0;
  if (!samePlace) {
    auto it = handleOfPath.find(platform::AsciiStrToUpper(oldRecord));
    if (it != handleOfPath.end()) ForgetHandle(it->second);
  }
  return HandleOf(path);
}

HOBJECT Update(const std::string& record, std::string_view setup) {
  pmwp::ObjectRecord r;
  if (pmwp::ReadRecord(record, &r) != NO_ERROR) return 0;
  r.setup = pmwp::MergeSetup(r.setup, setup);
  if (pmwp::WriteRecord(record, r) != NO_ERROR) return 0;
  if (!EnsureOwnedFolder(record, r)) return 0;
  return HandleOf(record);
}

}  // namespace

extern "C" {

OS2_EXPORT HOBJECT APIENTRY WinCreateObject(PCSZ pszClassName, PCSZ pszTitle, PCSZ pszSetupString,
                                            PCSZ pszLocation, ULONG ulFlags) {
  OS2_ENTER_OR(NULLHANDLE);
  if (!pszClassName || !*pszClassName || !pszTitle) return 0;
  pmwp::ObjectRecord record{pszClassName, pszTitle, pszSetupString ? pszSetupString : "",
                            pszLocation ? pszLocation : ""};
  std::lock_guard<std::mutex> hold(objectsLock);
  std::string folder;
  if (pmwp::FolderOfLocation(record.location, &folder) != NO_ERROR) return 0;

  std::string objectId = ObjectIdOf(record.setup);
  std::string existing = objectId.empty() ? std::string() : pmwp::FindObjectId(objectId);
  if (!existing.empty()) {
    // Flags other than replace and update fail, as CO_FAILIFEXISTS does.
    if (ulFlags == CO_REPLACEIFEXISTS) return Replace(existing, record, folder);
    if (ulFlags == CO_UPDATEIFEXISTS) return Update(existing, record.setup);
    return 0;
  }
  std::string path = pmwp::FreeRecordName(folder, record.title);
  if (pmwp::WriteRecord(path, record) != NO_ERROR) return 0;
  if (!EnsureOwnedFolder(path, record)) {
    (void)DosDelete(path.c_str());  // the failure is the answer; a record that stays is litter
    return 0;
  }
  return HandleOf(path);
}

OS2_EXPORT HOBJECT APIENTRY WinQueryObject(PCSZ pszObjectID) {
  OS2_ENTER_OR(NULLHANDLE);
  if (!pszObjectID || !*pszObjectID) return 0;
  std::lock_guard<std::mutex> hold(objectsLock);
  std::string_view id(pszObjectID);
  std::string desktop;
  if (pmwp::DesktopFolder(&desktop) != NO_ERROR) return 0;
  if (platform::EqualsIgnoreCase(id, "<WP_DESKTOP>")) return HandleOf(desktop);
  if (id.front() == '<') {
    std::string record = pmwp::FindObjectId(id);
    return record.empty() ? 0 : HandleOf(record);
  }
  // A path names an object by its record, or a folder object by its folder.
  std::string path = pmwp::FullName(id);
  bool isFolder = false;
  if (!pmwp::Exists(path, &isFolder)) return 0;
  if (isFolder) path += std::string(pmwp::kRecordExtension);
  pmwp::ObjectRecord record;
  if (pmwp::ReadRecord(path, &record) != NO_ERROR) return 0;
  if (isFolder && !pmwp::IsFolderClass(record.className)) return 0;
  return HandleOf(path);
}

OS2_EXPORT BOOL APIENTRY WinDestroyObject(HOBJECT hObject) {
  OS2_ENTER_OR(FALSE);
  std::lock_guard<std::mutex> hold(objectsLock);
  auto it = pathOfHandle.find(hObject);
  if (it == pathOfHandle.end()) return FALSE;
  std::string path = it->second;
  pmwp::ObjectRecord record;
  if (pmwp::ReadRecord(path, &record) != NO_ERROR) return FALSE;  // the desktop, or gone
  if (pmwp::IsFolderClass(record.className)) {
    std::string folder = pmwp::OwnedFolder(path);
    if (pmwp::Exists(folder) && pmwp::DeleteTree(folder) != NO_ERROR) return FALSE;
  }
  if (DosDelete(path.c_str()) != NO_ERROR) return FALSE;
  ForgetHandle(hObject);
  return TRUE;
}

}  // extern "C"
