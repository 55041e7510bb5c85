// Modules: DosLoadModule finds a DLL by its file name or through the boot
// drive's LIBPATH, runs its initialisation entry, and hands out a small
// handle of our own; DosQueryProcAddr finds entries by name or ordinal.
#include "doscalls_internal.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <map>

namespace doscalls {
namespace {

struct Module {
  void* dl = nullptr;
  std::string host;      // the file, as the host names it
  std::string platform;  // the file, as the platform names it
  std::string object;    // the loader's name for it (link_map l_name)
  dev_t dev = 0;
  ino_t ino = 0;
  int references = 0;
  bool terminated = false;
};

std::mutex g_modulesLock;
std::map<HMODULE, Module>& g_modules = *new std::map<HMODULE, Module>;
HMODULE g_nextModule = 1;

// The name of the loaded object that holds an address, and whether it is
// the program itself (the first object the loader lists).
struct Owner {
  const void* address;
  const char* name = nullptr;
  bool program = false;
  bool found = false;
};

int WalkObjects(struct dl_phdr_info* info, size_t, void* data) {
  auto* state = (std::pair<Owner*, int>*)data;
  bool first = state->second++ == 0;
  Owner* owner = state->first;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    if ((uintptr_t)owner->address >= start && (uintptr_t)owner->address < start + ph.p_memsz) {
      owner->name = info->dlpi_name;
      owner->program = first;
      owner->found = true;
      return 1;
    }
  }
  return 0;
}

Owner OwnerOf(const void* address) {
  Owner o{address};
  std::pair<Owner*, int> state{&o, 0};
  ::dl_iterate_phdr(WalkObjects, &state);
  return o;
}
void* ProgramHandle() {
  static void* self = ::dlopen(nullptr, RTLD_NOW);
  return self;
}

std::string ProgramPath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return buf;
}

bool IsFile(const std::string& host, struct stat* st) { return ::stat(host.c_str(), st) == 0 && S_ISREG(st->st_mode); }

// Where a module name leads: a name with a path or an extension is that
// file; a bare name gets ".DLL" and is looked for in the LIBPATH, then
// beside the program.
[[nodiscard]] APIRET FindModuleFile(std::string_view name, std::string* host, std::string* platform, struct stat* st) {
  size_t lastSep = name.find_last_of("\\/:");
  std::string_view last = lastSep == std::string_view::npos ? name : name.substr(lastSep + 1);
  if (lastSep != std::string_view::npos || last.find('.') != std::string_view::npos) {
    HostPath hp;
    if (APIRET rc = ResolvePath(name, &hp)) return rc;
    if (!hp.exists || !S_ISREG(hp.st.st_mode)) return ERROR_FILE_NOT_FOUND;
    *host = hp.host;
    *platform = hp.platform;
    *st = hp.st;
    return NO_ERROR;
  }
  std::string file = std::string(name) + ".DLL";
  for (const std::string& folder : ConfigSysLibpath()) {
    std::string candidate = folder;
    if (candidate.back() != '\\' && candidate.back() != '/' && candidate.back() != ':') candidate += '\\';
    HostPath hp;
    if (ResolvePath(candidate + file, &hp) == NO_ERROR && hp.exists && S_ISREG(hp.st.st_mode)) {
      *host = hp.host;
      *platform = hp.platform;
      *st = hp.st;
      return NO_ERROR;
    }
  }
  std::string beside = ParentOf(ProgramPath());
  std::string actual = LookupName(beside, file);
  if (!actual.empty() && IsFile(beside + "/" + actual, st)) {
    *host = beside + "/" + actual;
    *platform = PlatformPathOf(*host);
    return NO_ERROR;
  }
  return ERROR_FILE_NOT_FOUND;
}

[[nodiscard]] APIRET LoadError(const std::string& host, const std::string& why) {
  std::string magic;
  if (!ReadHostFile(host, &magic, 4) || magic != "\x7f" "ELF") return ERROR_BAD_EXE_FORMAT;
  if (why.find("undefined symbol") != std::string::npos) return ERROR_PROC_NOT_FOUND;
  if (why.find("cannot open shared object") != std::string::npos) return ERROR_FILE_NOT_FOUND;
  return ERROR_BAD_EXE_FORMAT;
}

// The folder of the platform's own libraries: the one this library was
// loaded from.
std::string LayerFolder() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&ProgramPath), &info) || !info.dli_fname) return {};
  return ParentOf(info.dli_fname);
}

// A module installed on the machine (C:\MMOS2\DLL\X.DLL) links against the
// platform's libraries, which stay in the layer's folder and not beside it:
// a library that the host's loader cannot find is loaded from there and the
// module tried again, as the platform's own DLLs are always found. Answers
// the handle, or null with the loader's reason.
void* OpenModule(const std::string& host, std::string* why) {
  for (int tries = 0; tries < 16; ++tries) {
    if (void* dl = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL)) return dl;
    const char* err = ::dlerror();
    *why = err ? err : "";
    const size_t colon = why->find(": cannot open shared object file");
    if (colon == std::string::npos) return nullptr;
    const std::string missing = why->substr(0, colon);
    if (missing.find('/') != std::string::npos) return nullptr;
    const std::string library = LayerFolder() + "/" + missing;
    struct stat st;
    if (!IsFile(library, &st) || !::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) return nullptr;
  }
  return nullptr;
}

PFNDLLINITTERM InitTermOf(HMODULE h) {
  void* p = nullptr;
  if (ModuleSymbol(h, OS2_INITTERM_SYMBOL, &p) != NO_ERROR) return nullptr;
  return (PFNDLLINITTERM)p;
}

void CopyName(std::string_view name, PSZ buf, ULONG cb) {
  if (!buf || cb == 0) return;
  size_t n = std::min<size_t>(name.size(), cb - 1);
  std::memcpy(buf, name.data(), n);
  buf[n] = 0;
}

}  // namespace

APIRET ModuleSymbol(HMODULE hmod, const char* name, void** symbol) {
  *symbol = nullptr;
  void* dl;
  std::string object;
  if (hmod == NULLHANDLE) {
    dl = ProgramHandle();
  } else {
    std::lock_guard lock(g_modulesLock);
    auto it = g_modules.find(hmod);
    if (it == g_modules.end()) return ERROR_INVALID_HANDLE;
    dl = it->second.dl;
    object = it->second.object;
  }
  void* p = dl ? ::dlsym(dl, name) : nullptr;
  if (!p) return ERROR_PROC_NOT_FOUND;
  // Only what the module itself defines counts, not what it imports.
  Owner o = OwnerOf(p);
  if (!o.found || (hmod == NULLHANDLE ? !o.program : (o.program || object != o.name))) return ERROR_PROC_NOT_FOUND;
  *symbol = p;
  return NO_ERROR;
}

void TerminateModules() {
  std::vector<std::pair<HMODULE, PFNDLLINITTERM>> ends;
  {
    std::lock_guard lock(g_modulesLock);
    for (auto& [h, m] : g_modules)
      if (!m.terminated) {
        m.terminated = true;
        ends.emplace_back(h, nullptr);
      }
  }
  for (auto& [h, fn] : ends)
    if (PFNDLLINITTERM f = InitTermOf(h)) f(h, 1);
}

}  // namespace doscalls

using namespace doscalls;

extern "C" {

APIRET APIENTRY DosLoadModule(PSZ pszObjName, ULONG cbObjName, PCSZ pszModName, PHMODULE phmod) {
  OS2_ENTER();
  if (!pszModName || !phmod) return ERROR_INVALID_PARAMETER;
  std::string host, platform;
  struct stat st;
  if (APIRET rc = FindModuleFile(pszModName, &host, &platform, &st)) {
    CopyName(pszModName, pszObjName, cbObjName);
    return rc;
  }
  {
    // A module already loaded is the same module, counted once more.
    std::lock_guard lock(g_modulesLock);
    for (auto& [h, m] : g_modules)
      if (m.dev == st.st_dev && m.ino == st.st_ino && !m.terminated) {
        ++m.references;
        *phmod = h;
        return NO_ERROR;
      }
  }
  std::string why;
  void* dl = OpenModule(host, &why);
  if (!dl) {
    APIRET rc = LoadError(host, why);
    CopyName(pszModName, pszObjName, cbObjName);
    return rc;
  }
  struct link_map* map = nullptr;
  ::dlinfo(dl, RTLD_DI_LINKMAP, &map);
  HMODULE h;
  {
    std::lock_guard lock(g_modulesLock);
    h = g_nextModule++;
    Module& m = g_modules[h];
    m.dl = dl;
    m.host = host;
    m.platform = platform;
    m.object = map && map->l_name ? map->l_name : host;
    m.dev = st.st_dev;
    m.ino = st.st_ino;
    m.references = 1;
  }
  // The initialisation entry sees its handle in use already (it may ask
  // for its own resources); a 0 answer fails the load.
  if (PFNDLLINITTERM init = InitTermOf(h); init && init(h, 0) == 0) {
    {
      std::lock_guard lock(g_modulesLock);
      g_modules.erase(h);
    }
    ::dlclose(dl);
    CopyName(pszModName, pszObjName, cbObjName);
    return ERROR_INIT_ROUTINE_FAILED;
  }
  *phmod = h;
  return NO_ERROR;
}

APIRET APIENTRY DosFreeModule(HMODULE hmod) {
  OS2_ENTER();
  void* dl;
  bool terminated;
  {
    std::lock_guard lock(g_modulesLock);
    auto it = g_modules.find(hmod);
    if (it == g_modules.end()) return ERROR_INVALID_HANDLE;
    if (--it->second.references > 0) return NO_ERROR;
    dl = it->second.dl;
    terminated = it->second.terminated;
  }
  // A module ends once, at its last free or at the end of the process.
  if (PFNDLLINITTERM term = terminated ? nullptr : InitTermOf(hmod)) term(hmod, 1);
  {
    std::lock_guard lock(g_modulesLock);
    g_modules.erase(hmod);
  }
  ::dlclose(dl);
  return NO_ERROR;
}

APIRET APIENTRY DosQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ pszName, PPFN ppfn) {
  OS2_ENTER();
  if (!ppfn) return ERROR_INVALID_PARAMETER;
  *ppfn = nullptr;
  std::string name;
  if (ordinal != 0) {
    void* table = nullptr;
    if (APIRET rc = ModuleSymbol(hmod, OS2_ORDINAL_TABLE_SYMBOL, &table))
      return rc == ERROR_INVALID_HANDLE ? rc : ERROR_INVALID_ORDINAL;
    for (const ORDINAL* o = (const ORDINAL*)table; o->ordinal != 0; ++o)
      if (o->ordinal == ordinal && o->pszName) name = o->pszName;
    if (name.empty()) return ERROR_INVALID_ORDINAL;
  } else {
    if (!pszName) return ERROR_INVALID_PARAMETER;
    name = pszName;
  }
  void* p = nullptr;
  if (APIRET rc = ModuleSymbol(hmod, name.c_str(), &p)) return ordinal && rc == ERROR_PROC_NOT_FOUND ? ERROR_INVALID_ORDINAL : rc;
  *ppfn = (PFN)p;
  return NO_ERROR;
}

APIRET APIENTRY DosQueryModuleName(HMODULE hmod, ULONG cbName, PCHAR pch) {
  OS2_ENTER();
  if (!pch) return ERROR_INVALID_PARAMETER;
  std::string name;
  if (hmod == NULLHANDLE) {
    name = PlatformPathOf(ProgramPath());
  } else {
    std::lock_guard lock(g_modulesLock);
    auto it = g_modules.find(hmod);
    if (it == g_modules.end()) return ERROR_INVALID_HANDLE;
    name = it->second.platform;
  }
  if (name.size() + 1 > cbName) return ERROR_BUFFER_OVERFLOW;
  std::memcpy(pch, name.c_str(), name.size() + 1);
  return NO_ERROR;
}

}  // extern "C"
