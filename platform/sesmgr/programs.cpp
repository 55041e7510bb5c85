// What the host can run, told before a session is started so that the
// caller gets the platform's code rather than a process that dies at once.
#include "sesmgr_internal.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The machine this layer was built for; an ELF program of another one is
// not a program here.
#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr int kMachine = EM_386;
#else
constexpr int kMachine = -1;
#endif

}  // namespace

APIRET sesmgr::CheckProgram(const std::string& hostPath) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) return errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
  if (S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;
  if (::access(hostPath.c_str(), X_OK) != 0) return ERROR_ACCESS_DENIED;
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ERROR_ACCESS_DENIED;
  unsigned char head[sizeof(Elf64_Ehdr)] = {};
  ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n >= 2 && head[0] == '#' && head[1] == '!') return NO_ERROR;  // a script with its interpreter
  if (n >= 2 && ((head[0] == 'M' && head[1] == 'Z') || (head[0] == 'L' && head[1] == 'X') ||
                 (head[0] == 'N' && head[1] == 'E')))
    return ERROR_INVALID_EXE_SIGNATURE;  // a program of the platform itself, or of DOS
  if (n < static_cast<ssize_t>(sizeof(Elf64_Ehdr)) || std::memcmp(head, ELFMAG, SELFMAG) != 0)
    return ERROR_BAD_EXE_FORMAT;
  Elf64_Half machine;  // at the same offset in 32- and 64-bit headers
  std::memcpy(&machine, head + offsetof(Elf64_Ehdr, e_machine), sizeof machine);
  return kMachine < 0 || machine == kMachine ? NO_ERROR : ERROR_BAD_EXE_FORMAT;
}

std::vector<std::string> sesmgr::SplitArguments(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    for (; i < line.size(); ++i) {
      char c = line[i];
      if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
        arg += '"';
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && (c == ' ' || c == '\t')) {
        break;
      } else {
        arg += c;
      }
    }
    args.push_back(arg);
  }
  return args;
}

APIRET sesmgr::ExecError(int err) {
  switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC:
    case ELIBBAD: return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case E2BIG: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_ACCESS_DENIED;
  }
}
