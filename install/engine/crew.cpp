// The copy crew: a few copier threads behind the worker, so that several
// files are written at once. The worker walks the trees and hands each file
// over; the crew copies it, posts its name to the status line and moves the
// bar. What the order of the files decides stays with the worker: it waits
// for the crew at the end of each pair of folders and of each group, and it
// never hands a file whose target a file not yet finished has too.
#include <cstdio>
#include <cstring>
#include <utility>

#include "Ascii.h"
#include "engine/engine_internal.h"
#include "frontend/frontend.h"

HEV hevCrewWork;
HEV hevCrewDone;

namespace {

CopyCrew& Crew() { return InstallRun.crew; }

// Looks at the crew under its lock until look answers true, waiting on hev
// between looks. The event is reset before each look, so a post that comes
// after the look ends the wait, and the wait is the platform's: a thread
// held or ended meanwhile stops there.
template <typename Look>
void Until(HEV hev, Look look) {
  for (;;) {
    ULONG posts = 0;
    (void)DosResetEventSem(hev, &posts);  // "already reset" is as good
    {
      std::lock_guard hold(Crew().lock);
      if (look()) return;
    }
    // A handle gone bad answers at once: the crew is looked at again soon.
    if (DosWaitEventSem(hev, SEM_INDEFINITE_WAIT) != NO_ERROR) (void)DosSleep(1);
  }
}

// With the crew's lock held: the status line names a file being copied.
void ShowCopying(CopyCrew& crew, const std::string& target) {
  CHAR status[STATUS_TEXT_SIZE];
  std::snprintf(status, sizeof status, "Copying file: %.245s", target.c_str());
  WriteStatusText(status);
  crew.shown = target;
}

void Forget(std::deque<std::string>& targets, const std::string& target) {
  for (auto it = targets.begin(); it != targets.end(); ++it)
    if (*it == target) {
      targets.erase(it);
      return;
    }
}

// With the crew's lock held: the jobs not taken yet are dropped.
void DropWaiting(CopyCrew& crew) {
  for (const CopyJob& job : crew.waiting) Forget(crew.unfinished, job.target);
  crew.waiting.clear();
}

// Paths compared as the system compares them (FoldPathChar), from the
// end, where the targets of one folder differ.
bool SamePath(const std::string& a, PCSZ b) {
  const size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (size_t i = length; i-- > 0;)
    if (FoldPathChar(a[i]) != FoldPathChar(b[i])) return false;
  return true;
}

// The jobs that wait at most, per copier, and the few left when the worker
// is told to hand more. Each hand-over that makes a thread wait costs tens
// of microseconds on a loaded machine, more than a small file's copy; and a
// copier that finds nothing to do waits, where the platform names its
// waiting files, a flush of the disk each time. So the worker hands many
// jobs in one go, and hears of the room only once half of them are taken.
constexpr size_t kRoomPerCopier = 16;

size_t Room(void) { return kRoomPerCopier * Crew().size; }

// The oldest job, for a copier; false when the worker has dismissed the
// crew. Every copier that waits looks again after this one has looked, so
// a post that one reset is not lost for the others.
bool TakeJob(CopyJob* job) {
  bool taken = false;
  bool lowWater = false;
  Until(hevCrewWork, [&] {
    CopyCrew& crew = Crew();
    if (!crew.stopped && !crew.waiting.empty()) {
      *job = std::move(crew.waiting.front());
      crew.waiting.pop_front();
      crew.copying.push_back(job->target);
      ShowCopying(crew, job->target);
      lowWater = crew.waiting.size() == Room() / 2;
      taken = true;
      return true;
    }
    return crew.dismissed;
  });
  (void)DosPostEventSem(hevCrewWork);  // "already posted" is as good
  if (lowWater) (void)DosPostEventSem(hevCrewDone);
  if (taken) PostWrittenStatusText();
  return taken;
}

// A copy that failed stops the crew before anything else is done: no job
// is started after it, and the worker, which learns of it at its next
// hand-over or wait, stops its walk. Of copies that fail at once, the one
// that stops the crew is the one named.
void StopForFailure(const CopyJob& job, APIRET rc) {
  {
    std::lock_guard hold(Crew().lock);
    if (Crew().failure == NO_ERROR) {
      Crew().failure = rc;
      RecordFailure("Cannot copy file", job.source.c_str(), rc);
    }
    DropWaiting(Crew());
  }
  (void)DosPostEventSem(hevCrewDone);  // "already posted" is as good
}

// The status line moves on from a file finished to one still being copied,
// so that a file that holds the copy up shows its name meanwhile.
void JobDone(const CopyJob& job) {
  bool moved = false;
  bool last = false;
  {
    std::lock_guard hold(Crew().lock);
    CopyCrew& crew = Crew();
    Forget(crew.unfinished, job.target);
    Forget(crew.copying, job.target);
    if (crew.shown == job.target && !crew.copying.empty()) {
      ShowCopying(crew, crew.copying.back());
      moved = true;
    }
    last = crew.unfinished.empty();  // the worker may wait for it
  }
  if (last) (void)DosPostEventSem(hevCrewDone);  // "already posted" is as good
  if (moved) PostWrittenStatusText();
}

}  // namespace

// Four copiers from a fixed disk. The file system's write-back beside one
// copying thread slows its copy by some 40 %; four copied a gigabyte in
// 5 000 files durably in 1.17 to 1.26 times a plain cp -r, against 1.25 to
// 1.98 with one, on a loaded machine of 15 processors; eight gained nothing
// more that could be told from the noise, and on two processors four were
// about as fast as one, within that machine's noise. From a removable
// drive one: its reads share the one drive, so more readers make no copy
// sooner (a diskette read at 1 MiB a second took as long with four), and
// the files come one at a time, in the listing's order, as a person
// watching a diskette expects.
ULONG CrewSize(void) { return Control.sourceOnFixedDisk ? kCrewMost : 1; }

void APIENTRY Copier(ULONG_PTR) {
  OnInstallWorker = TRUE;
  // Its files are named a batch at a time once their bytes are on disk; the
  // platform names them when this thread is held, waits or ends, and the
  // worker's end of the group names the rest.
  (void)Os2BeginCopyBatch();
  CopyJob job;
  while (TakeJob(&job)) {
    // DosCopy leaves no part of a file under its name when it fails or its
    // thread is ended, so a copier stopped meanwhile tears no file.
    const APIRET rc = CopyOps.copy(job.source.c_str(), job.target.c_str(), DCPY_EXISTING);
    if (rc != NO_ERROR) StopForFailure(job, rc);
    ProgressAdvance(job.kb);
    JobDone(job);
  }
}

APIRET CrewCopy(PCSZ pszSource, PCSZ pszTarget, ULONG kb) {
  CopyJob job{pszSource, pszTarget, kb};
  APIRET failure = NO_ERROR;
  Until(hevCrewDone, [&] {
    CopyCrew& crew = Crew();
    failure = crew.failure;
    if (failure != NO_ERROR) return true;
    if (crew.waiting.size() >= Room()) return false;
    // Two copies onto one file never run at once, and the later one in the
    // listing's order is the one that stays, as with a single copier. Names
    // that differ in case alone are rare: the worker waits for the crew.
    for (const std::string& target : crew.unfinished)
      if (SamePath(target, pszTarget)) return false;
    crew.unfinished.push_back(job.target);
    crew.waiting.push_back(std::move(job));
    return true;
  });
  if (failure == NO_ERROR) (void)DosPostEventSem(hevCrewWork);  // "already posted" is as good
  return failure;
}

APIRET CrewFinished(void) {
  APIRET failure = NO_ERROR;
  Until(hevCrewDone, [&] {
    failure = Crew().failure;
    return Crew().unfinished.empty();
  });
  return failure;
}

void CrewStop(void) {
  std::lock_guard hold(Crew().lock);
  Crew().stopped = true;
  DropWaiting(Crew());
}

void CrewDismiss(void) {
  {
    std::lock_guard hold(Crew().lock);
    Crew().stopped = true;
    Crew().dismissed = true;
    DropWaiting(Crew());
  }
  (void)DosPostEventSem(hevCrewWork);  // "already posted" is as good
  // The files in flight are whole before the dialog hears how the run ended.
  (void)CrewFinished();
}
