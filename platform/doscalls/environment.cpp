// The environment: DosScanEnv reads the process environment, and a variable
// missing there comes from the SET lines of the boot drive's CONFIG.SYS, as
// programs on the platform inherit them. The same file gives the LIBPATH.
#include "doscalls_internal.h"
#include "ascii.h"

#include <cstdlib>
#include <set>

namespace doscalls {
namespace {

struct ConfigSys {
  std::string host;
  ino_t ino = 0;
  struct timespec mtime = {};
  off_t size = -1;
  std::vector<std::string> lines;
};

std::mutex g_configLock;

// The boot drive's CONFIG.SYS as lines, read again when it changes. A file
// that is missing or empty has no lines; any line end (CR LF, LF, CR) and
// a last line without one are taken, and an end-of-file mark ends it.
std::vector<std::string> ConfigSysLines() {
  static ConfigSys* cache = new ConfigSys;
  HostPath hp;
  std::string path = std::string(1, BootDrive()) + ":\\CONFIG.SYS";
  if (ResolvePath(path, &hp) != NO_ERROR || !hp.exists || !S_ISREG(hp.st.st_mode)) return {};
  std::lock_guard lock(g_configLock);
  if (cache->host == hp.host && cache->ino == hp.st.st_ino && cache->size == hp.st.st_size &&
      cache->mtime.tv_sec == hp.st.st_mtim.tv_sec &&
      cache->mtime.tv_nsec == hp.st.st_mtim.tv_nsec)
    return cache->lines;
  std::string text;
  (void)ReadHostFile(hp.host, &text);  // one that cannot be read has no lines
  if (size_t eof = text.find('\x1A'); eof != std::string::npos) text.resize(eof);
  cache->lines.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    cache->lines.push_back(text.substr(start, end - start));
    start = end;
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  cache->host = hp.host;
  cache->ino = hp.st.st_ino;
  cache->size = hp.st.st_size;
  cache->mtime = hp.st.st_mtim;
  return cache->lines;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "KEY = value" of a line: the key before the first '=' and the value after it.
bool Split(std::string_view line, std::string_view* key, std::string_view* value) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  *key = Trim(line.substr(0, eq));
  *value = line.substr(eq + 1);
  while (!value->empty() && (value->front() == ' ' || value->front() == '\t')) value->remove_prefix(1);
  return true;
}

// Values handed out stay valid for the life of the process.
const char* Keep(const std::string& value) {
  static std::mutex lock;
  static auto* pool = new std::set<std::string>;
  std::lock_guard guard(lock);
  return pool->insert(value).first->c_str();
}

}  // namespace

bool ConfigSysSet(std::string_view name, std::string* value) {
  bool found = false;
  for (const std::string& raw : ConfigSysLines()) {
    std::string_view line = Trim(raw);
    if (line.size() < 4 || !platform::StartsWithIgnoreCase(line, "SET") || (line[3] != ' ' && line[3] != '\t'))
      continue;
    std::string_view key, v;
    if (!Split(line.substr(4), &key, &v) || !platform::EqualsIgnoreCase(key, name)) continue;
    *value = std::string(v);
    found = true;  // a later line sets it again
  }
  return found;
}

std::vector<std::string> ConfigSysLibpath() {
  std::vector<std::string> folders;
  for (const std::string& raw : ConfigSysLines()) {
    std::string_view key, v;
    if (!Split(Trim(raw), &key, &v) || !platform::EqualsIgnoreCase(key, "LIBPATH")) continue;
    folders.clear();
    while (!v.empty()) {
      size_t end = v.find(';');
      std::string_view item = Trim(v.substr(0, end));
      v = end == std::string_view::npos ? std::string_view() : v.substr(end + 1);
      if (!item.empty()) folders.emplace_back(item);
    }
  }
  return folders;
}

}  // namespace doscalls

using namespace doscalls;

extern "C" APIRET APIENTRY DosScanEnv(PCSZ pszName, PCSZ* ppszValue) {
  OS2_ENTER();
  if (!pszName || !ppszValue) return ERROR_INVALID_PARAMETER;
  std::string_view name = pszName;
  if (name.empty() || name.find('=') != std::string_view::npos) return ERROR_ENVVAR_NOT_FOUND;
  if (const char* v = std::getenv(pszName)) {
    *ppszValue = Keep(v);
    return NO_ERROR;
  }
  std::string value;
  if (!ConfigSysSet(name, &value)) return ERROR_ENVVAR_NOT_FOUND;
  *ppszValue = Keep(value);
  return NO_ERROR;
}
