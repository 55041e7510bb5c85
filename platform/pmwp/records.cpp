// An object's record and its setup string. The record is a text file of
// four lines, readable and editable by hand:
//
//   Class=WPProgram
//   Title=GIF Converter
//   Setup=EXENAME=C:\KELVANOR\MMCONV.EXE;OBJECTID=<KEL_MMCONV>
//   Location=<KEL_FOLDER>
#include "pmwp_internal.h"
#include "ascii.h"

#include <algorithm>

namespace {

// A line break inside a value would end its line early; the shell shows
// one as a caret in titles, so that is what it becomes.
std::string OneLine(std::string_view value) {
  std::string out(value);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = '^';
  return out;
}

std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

struct Pair {
  std::string_view key, value;
};

std::vector<Pair> SplitSetup(std::string_view setup) {
  std::vector<Pair> pairs;
  while (!setup.empty()) {
    size_t end = setup.find(';');
    std::string_view item = setup.substr(0, end);
    setup = end == std::string_view::npos ? std::string_view() : setup.substr(end + 1);
    size_t eq = item.find('=');
    if (Trim(item).empty()) continue;
    if (eq == std::string_view::npos) pairs.push_back({Trim(item), {}});
    else pairs.push_back({Trim(item.substr(0, eq)), item.substr(eq + 1)});
  }
  return pairs;
}

}  // namespace

bool pmwp::IsFolderClass(std::string_view className) {
  return platform::EqualsIgnoreCase(className, "WPFolder");
}

std::string pmwp::FormatRecord(const ObjectRecord& r) {
  return "Class=" + OneLine(r.className) + "\r\nTitle=" + OneLine(r.title) +
         "\r\nSetup=" + OneLine(r.setup) + "\r\nLocation=" + OneLine(r.location) + "\r\n";
}

bool pmwp::ParseRecord(std::string_view text, ObjectRecord* r) {
  *r = {};
  bool hasClass = false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = TrimEnd(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    if (platform::EqualsIgnoreCase(key, "Class")) r->className = value, hasClass = true;
    else if (platform::EqualsIgnoreCase(key, "Title")) r->title = value;
    else if (platform::EqualsIgnoreCase(key, "Setup")) r->setup = value;
    else if (platform::EqualsIgnoreCase(key, "Location")) r->location = value;
  }
  return hasClass;
}

APIRET pmwp::ReadRecord(const std::string& path, ObjectRecord* record) {
  HFILE hf = 0;
  ULONG action = 0;
  APIRET rc = DosOpen(path.c_str(), &hf, &action, 0, FILE_NORMAL,
                      OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE | OPEN_FLAGS_NOINHERIT, nullptr);
  if (rc != NO_ERROR) return rc;
  std::string text;
  char chunk[2048];
  ULONG got = 0;
  // A record is a few lines; anything far larger is not one of ours.
  while ((rc = DosRead(hf, chunk, sizeof chunk, &got)) == NO_ERROR && got > 0 && text.size() < 65536)
    text.append(chunk, got);
  (void)DosClose(hf);  // read only: the read's result is the answer
  if (rc != NO_ERROR) return rc;
  return ParseRecord(text, record) ? NO_ERROR : ERROR_INVALID_DATA;
}

// A record is written beside its file and put in the file's place in one
// step, flushed, so that a kill, a full disk or a power cut leaves the record
// as it was or as it is meant to be.
APIRET pmwp::WriteRecord(const std::string& path, const ObjectRecord& record) {
  std::string text = FormatRecord(record);
  std::string scratch = path + "~";
  HFILE hf = 0;
  ULONG action = 0;
  APIRET rc = DosOpen(scratch.c_str(), &hf, &action, 0, FILE_NORMAL,
                      OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                      OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREADWRITE | OPEN_FLAGS_NOINHERIT, nullptr);
  if (rc != NO_ERROR) return rc;
  ULONG written = 0;
  rc = DosWrite(hf, text.data(), static_cast<ULONG>(text.size()), &written);
  if (rc == NO_ERROR && written != text.size()) rc = ERROR_DISK_FULL;
  APIRET closed = DosClose(hf);
  if (rc == NO_ERROR) rc = closed;
  if (rc == NO_ERROR) rc = Os2ReplaceFile(scratch.c_str(), path.c_str());
  if (rc != NO_ERROR) (void)DosDelete(scratch.c_str());  // a scratch file harms nothing
  return rc;
}

bool pmwp::SetupValue(std::string_view setup, std::string_view key, std::string* value) {
  for (const Pair& p : SplitSetup(setup)) {
    if (!platform::EqualsIgnoreCase(p.key, key)) continue;
    value->assign(p.value);
    return true;
  }
  return false;
}

std::string pmwp::MergeSetup(std::string_view base, std::string_view update) {
  std::vector<Pair> pairs = SplitSetup(base);
  for (const Pair& u : SplitSetup(update)) {
    auto same = std::find_if(pairs.begin(), pairs.end(),
                             [&](const Pair& p) { return platform::EqualsIgnoreCase(p.key, u.key); });
    if (same == pairs.end()) pairs.push_back(u);
    else same->value = u.value;
  }
  std::string out;
  for (const Pair& p : pairs) {
    out.append(p.key);
    out += '=';
    out.append(p.value);
    out += ';';
  }
  return out;
}
