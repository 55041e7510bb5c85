// What the areas of PMWP share: an object's record, the setup string, and
// the desktop folder in which records live.
#ifndef PMWP_INTERNAL_H
#define PMWP_INTERNAL_H

#include <os2/doscalls.h>
#include <os2/pmwp.h>

#include "call_entry.h"

#include <string>
#include <string_view>
#include <vector>

namespace pmwp {

// ---- Records (records.cpp) ----------------------------------------------
// One object as it is recorded: a text file "<name>.obj" in its folder. A
// folder object also owns the folder "<name>" beside its record, where the
// objects it holds are recorded.
struct ObjectRecord {
  std::string className;
  std::string title;
  std::string setup;
  std::string location;
};

std::string FormatRecord(const ObjectRecord& record);
[[nodiscard]] bool ParseRecord(std::string_view text, ObjectRecord* record);
[[nodiscard]] APIRET ReadRecord(const std::string& path, ObjectRecord* record);
[[nodiscard]] APIRET WriteRecord(const std::string& path, const ObjectRecord& record);

// The value of a key of a setup string ("KEY=value;KEY=value"), keys
// without regard to case; false when the key is not there.
[[nodiscard]] bool SetupValue(std::string_view setup, std::string_view key, std::string* value);
// The setup string with the keys of update set over those of base.
std::string MergeSetup(std::string_view base, std::string_view update);

bool IsFolderClass(std::string_view className);

// ---- The desktop (desktop.cpp) ------------------------------------------
constexpr std::string_view kRecordExtension = ".obj";

// The desktop folder of the boot drive, "C:\DESKTOP", made when missing.
[[nodiscard]] APIRET DesktopFolder(std::string* path);
// The folder that a location names: "<WP_DESKTOP>", the OBJECTID of a
// folder object, or a folder's path.
[[nodiscard]] APIRET FolderOfLocation(std::string_view location, std::string* folder);
// The record of the object with this OBJECTID anywhere on the desktop, or
// an empty string.
std::string FindObjectId(std::string_view objectId);
// A name for a new record in a folder, made from the title and not yet
// taken by another record or folder, except by the record being replaced.
std::string FreeRecordName(const std::string& folder, std::string_view title,
                           std::string_view replacing = {});
// The folder that a folder object's record owns.
std::string OwnedFolder(const std::string& recordPath);
// Deletes a folder and everything in it.
[[nodiscard]] APIRET DeleteTree(const std::string& folder);
bool Exists(const std::string& path, bool* isFolder = nullptr);
// A path made full ("C:\DIR\NAME") from the current drive and directory.
std::string FullName(std::string_view path);

}  // namespace pmwp

#endif
