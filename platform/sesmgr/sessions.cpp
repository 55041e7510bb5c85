// DosStartSession: a program of the host started as a process of its own,
// in a session (a process group without a terminal) that outlives its
// starter. It is never waited for: the starter forks a go-between, which
// starts the program and ends at once. The program's failure to start
// comes back through a pipe, so the caller gets the platform's code.
#include "sesmgr_internal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

// The platform's sizes of the STARTDATA fields, as Length counts them: a
// field is given when Length reaches its end.
constexpr USHORT kThroughTermQ = 24;
constexpr USHORT kThroughEnvironment = 28;
constexpr USHORT kThroughInheritOpt = 30;

std::atomic<ULONG> lastSession{0};

// What the go-between and the program tell the starter.
struct Report {
  int kind;  // kStarted: value is the program's pid; kFailed: an errno
  int value;
};
constexpr int kStarted = 0;
constexpr int kFailed = 1;

void Tell(int fd, int kind, int value) {
  Report r{kind, value};
  while (::write(fd, &r, sizeof r) < 0 && errno == EINTR) {
  }
}

[[nodiscard]] APIRET HostPathOf(const std::string& platformPath, std::string* host) {
  char buf[4096];
  APIRET rc = Os2QueryHostPath(platformPath.c_str(), buf, sizeof buf);
  if (rc == NO_ERROR) host->assign(buf);
  return rc;
}

// The starter's current drive and directory, or (for a session that
// inherits from the shell) the root of the boot drive.
std::string StartingDirectory(bool fromParent) {
  std::string platform;
  if (fromParent) {
    ULONG disk = 0, map = 0;
    char dir[CCHMAXPATH] = {};
    ULONG cb = sizeof dir;
    if (DosQueryCurrentDisk(&disk, &map) == NO_ERROR && DosQueryCurrentDir(0, reinterpret_cast<PBYTE>(dir), &cb) == NO_ERROR)
      platform = std::string(1, static_cast<char>('A' + disk - 1)) + ":\\" + dir;
  }
  if (platform.empty()) {
    ULONG boot = 3;
    (void)DosQuerySysInfo(QSV_BOOT_DRIVE, QSV_BOOT_DRIVE, &boot, sizeof boot);  // failed: C:
    platform = std::string(1, static_cast<char>('A' + boot - 1)) + ":\\";
  }
  std::string host;
  return HostPathOf(platform, &host) == NO_ERROR ? host : std::string();
}

// The session's environment: the starter's, or the block the STARTDATA
// hands over ("NAME=value\0...\0\0"). The layer's own OS2_ settings go along
// either way, so that the program runs on the same machine.
std::vector<std::string> Environment(const BYTE* block) {
  std::vector<std::string> env;
  if (!block) {
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return env;
  }
  const char* p = reinterpret_cast<const char*>(block);
  for (size_t total = 0; *p && total < 65536; ) {
    size_t n = std::strlen(p);
    env.emplace_back(p, n);
    p += n + 1;
    total += n + 1;
  }
  for (char** e = environ; *e; ++e) {
    std::string_view var(*e);
    if (var.substr(0, 4) != "OS2_") continue;
    std::string_view name = var.substr(0, var.find('='));
    bool given = false;
    for (const std::string& s : env) given = given || std::string_view(s).substr(0, s.find('=')) == name;
    if (!given) env.emplace_back(var);
  }
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The program's side, between fork and exec: only calls that are safe in
// the child of a process with threads.
[[noreturn]] void StartProgram(int report, const char* path, char** argv, char** envp, const char* dir) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  // The report pipe may have got a standard handle's number, if the
  // starter had one closed; it moves out of their way first.
  if (report < 3) report = ::fcntl(report, F_DUPFD_CLOEXEC, 3);
  if (*dir && ::chdir(dir) != 0) {
    // The directory was there a moment ago; the program starts where it is.
  }
  // A session has a screen of its own, which this host does not give it:
  // its standard handles lead nowhere rather than into the starter's.
  int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (null > 2) ::close(null);
  }
  if (report > 3) ::close_range(3, static_cast<unsigned>(report - 1), 0);
  ::close_range(static_cast<unsigned>(report + 1), ~0u, 0);
  ::execve(path, argv, envp);
  Tell(report, kFailed, errno);
  _exit(127);
}

}  // namespace

extern "C" OS2_EXPORT APIRET APIENTRY DosStartSession(PSTARTDATA psd, PULONG pidSession, PPID ppid) {
  OS2_ENTER();
  if (!psd || psd->Length < kThroughTermQ || !psd->PgmName || !*psd->PgmName) return ERROR_INVALID_PARAMETER;
  // Related, FgBg, TraceOpt, the title, the termination queue and what
  // follows InheritOpt have no meaning for a host process: every session
  // runs on its own, and a child session is not waited for either.
  const BYTE* block = psd->Length >= kThroughEnvironment ? psd->Environment : nullptr;
  bool fromParent = psd->Length >= kThroughInheritOpt && psd->InheritOpt == SSF_INHERTOPT_PARENT;

  std::string path;
  if (APIRET rc = HostPathOf(psd->PgmName, &path)) return rc;
  if (APIRET rc = sesmgr::CheckProgram(path)) return rc;

  std::vector<std::string> args{path};
  if (psd->PgmInputs) {
    for (std::string& a : sesmgr::SplitArguments(reinterpret_cast<const char*>(psd->PgmInputs)))
      args.push_back(std::move(a));
  }
  std::vector<std::string> env = Environment(block);
  std::string dir = StartingDirectory(fromParent);
  std::vector<char*> argv = Pointers(args), envp = Pointers(env);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return ERROR_TOO_MANY_OPEN_FILES;
  pid_t between = ::fork();
  if (between < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  if (between == 0) {
    ::close(fds[0]);
    ::setsid();
    pid_t program = ::fork();
    if (program == 0) StartProgram(fds[1], path.c_str(), argv.data(), envp.data(), dir.c_str());
    if (program < 0) Tell(fds[1], kFailed, errno);
    else Tell(fds[1], kStarted, program);
    _exit(0);
  }
  ::close(fds[1]);
  pid_t started = 0;
  int failure = 0;
  Report r;
  ssize_t n;
  while ((n = ::read(fds[0], &r, sizeof r)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n != sizeof r) break;
    if (r.kind == kStarted) started = r.value;
    else failure = r.value;
  }
  ::close(fds[0]);
  while (::waitpid(between, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (failure) return sesmgr::ExecError(failure);
  if (!started) return ERROR_NOT_ENOUGH_MEMORY;
  if (pidSession) *pidSession = ++lastSession;
  if (ppid) *ppid = static_cast<PID>(started);
  return NO_ERROR;
}
