// The desktop: the folder C:\DESKTOP of the boot drive, the folders of
// folder objects below it, and the search for an object by its OBJECTID.
#include "pmwp_internal.h"
#include "ascii.h"

#include <cstring>

namespace {

constexpr int kDeepestFolder = 32;  // folders within folders, at most

struct Found {
  std::string name;
  bool isFolder;
};

// The entries of a folder that match a pattern, "." and ".." left out.
std::vector<Found> List(const std::string& folder, std::string_view pattern) {
  std::vector<Found> found;
  std::string spec = folder + "\\" + std::string(pattern);
  HDIR hdir = HDIR_CREATE;
  FILEFINDBUF3 buf;
  ULONG count = 1;
  ULONG attrs = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;
  APIRET rc = DosFindFirst(spec.c_str(), &hdir, attrs, &buf, sizeof buf, &count, FIL_STANDARD);
  while (rc == NO_ERROR && count > 0) {
    std::string name(buf.achName, buf.cchName);
    if (name != "." && name != "..") found.push_back({name, (buf.attrFile & FILE_DIRECTORY) != 0});
    count = 1;
    rc = DosFindNext(hdir, &buf, sizeof buf, &count);
  }
  if (hdir != HDIR_CREATE) (void)DosFindClose(hdir);  // releases only
  return found;
}

std::string FindIn(const std::string& folder, std::string_view objectId, int depth) {
  if (depth > kDeepestFolder) return {};
  for (const Found& f : List(folder, "*.obj")) {
    if (f.isFolder) continue;
    std::string path = folder + "\\" + f.name;
    pmwp::ObjectRecord record;
    if (pmwp::ReadRecord(path, &record) != NO_ERROR) continue;
    std::string id;
    if (pmwp::SetupValue(record.setup, "OBJECTID", &id) && platform::EqualsIgnoreCase(id, objectId))
      return path;
    if (pmwp::IsFolderClass(record.className)) {
      std::string inside = FindIn(pmwp::OwnedFolder(path), objectId, depth + 1);
      if (!inside.empty()) return inside;
    }
  }
  return {};
}

// A title as a file name: what a name may not hold becomes '_', a caret
// (the shell's line break in titles) a space.
std::string NameOfTitle(std::string_view title) {
  std::string name;
  for (char c : title) {
    if (c == '^') c = ' ';
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("\\/:*?\"<>|", c)) c = '_';
    name += c;
  }
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  while (!name.empty() && (name.front() == ' ' || name.front() == '.')) name.erase(0, 1);
  if (name.size() > 200) name.resize(200);
  return name.empty() ? "Object" : name;
}

}  // namespace

std::string pmwp::FullName(std::string_view path) {
  char full[CCHMAXPATH];
  std::string given(path);
  if (DosQueryPathInfo(given.c_str(), FIL_QUERYFULLNAME, full, sizeof full) != NO_ERROR) return given;
  return full;
}

bool pmwp::Exists(const std::string& path, bool* isFolder) {
  FILESTATUS3 status;
  if (DosQueryPathInfo(path.c_str(), FIL_STANDARD, &status, sizeof status) != NO_ERROR) return false;
  if (isFolder) *isFolder = (status.attrFile & FILE_DIRECTORY) != 0;
  return true;
}

APIRET pmwp::DesktopFolder(std::string* path) {
  ULONG boot = 3;
  (void)DosQuerySysInfo(QSV_BOOT_DRIVE, QSV_BOOT_DRIVE, &boot, sizeof boot);  // failed: C:
  *path = std::string(1, static_cast<char>('A' + boot - 1)) + ":\\DESKTOP";
  bool isFolder = false;
  if (Exists(*path, &isFolder)) return isFolder ? NO_ERROR : ERROR_PATH_NOT_FOUND;
  return DosCreateDir(path->c_str(), nullptr);
}

APIRET pmwp::FolderOfLocation(std::string_view location, std::string* folder) {
  // No location is the desktop, where the shell puts what has no place.
  if (location.empty() || platform::EqualsIgnoreCase(location, "<WP_DESKTOP>")) return DesktopFolder(folder);
  if (location.front() == '<') {
    std::string record = FindObjectId(location);
    ObjectRecord r;
    if (record.empty() || ReadRecord(record, &r) != NO_ERROR || !IsFolderClass(r.className))
      return ERROR_PATH_NOT_FOUND;
    *folder = OwnedFolder(record);
    return NO_ERROR;
  }
  // A path is taken in full, so that the record stays found when the
  // current directory changes.
  *folder = FullName(location);
  bool isFolder = false;
  if (!Exists(*folder, &isFolder) || !isFolder) return ERROR_PATH_NOT_FOUND;
  while (folder->size() > 3 && (folder->back() == '\\' || folder->back() == '/')) folder->pop_back();
  return NO_ERROR;
}

std::string pmwp::FindObjectId(std::string_view objectId) {
  std::string desktop;
  if (DesktopFolder(&desktop) != NO_ERROR) return {};
  return FindIn(desktop, objectId, 0);
}

std::string pmwp::FreeRecordName(const std::string& folder, std::string_view title,
                                 std::string_view replacing) {
  std::string base = NameOfTitle(title);
  for (int n = 1;; ++n) {
    std::string name = n == 1 ? base : base + " (" + std::to_string(n) + ")";
    std::string path = folder + "\\" + name;
    std::string record = path + std::string(kRecordExtension);
    if (platform::EqualsIgnoreCase(record, replacing)) return record;
    if (!Exists(record) && !Exists(path)) return record;
  }
}

std::string pmwp::OwnedFolder(const std::string& recordPath) {
  return recordPath.substr(0, recordPath.size() - kRecordExtension.size());
}

APIRET pmwp::DeleteTree(const std::string& folder) {
  for (const Found& f : List(folder, "*")) {
    std::string path = folder + "\\" + f.name;
    APIRET rc = f.isFolder ? DeleteTree(path) : DosDelete(path.c_str());
    if (rc != NO_ERROR) return rc;
  }
  return DosDeleteDir(folder.c_str());
}
