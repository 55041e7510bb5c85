// Anchor blocks and message queues: one queue per thread, posts from any
// thread waking the loop, sends from other threads answered by the window's
// own thread, the loop that answers sent messages and hands out posted
// messages, paints and input in that order.
#include "pmwin_internal.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>

namespace pm {
namespace {

struct Anchors {
  std::mutex m;
  std::map<HMQ, std::shared_ptr<Queue>> queues;
  std::weak_ptr<Queue> input;  // the queue of the thread that owns the screen
  ULONG nextHab = 0x10000, nextHmq = 0x20000;
  int habs = 0;
};
Anchors& TheAnchors() {
  static Anchors* a = new Anchors;  // outlives threads that end after exit
  return *a;
}

thread_local std::shared_ptr<Queue> tQueue;
thread_local HAB tHab = NULLHANDLE;

bool Matches(const QMSG& q, HWND filter, ULONG first, ULONG last) {
  if (filter != NULLHANDLE && q.hwnd != filter) return false;
  if (first == 0 && last == 0) return true;
  return q.msg >= first && q.msg <= last;
}

// A window of this queue that waits for its WM_PAINT.
bool TakePaint(Queue* q, QMSG* out, bool remove) {
  Guard g(Lock());
  for (Window* w : ZOrder()) {
    if (w->queue.get() != q || !w->needsPaint || !IsVisible(w)) continue;
    if (remove) w->needsPaint = false;
    *out = QMSG{w->hwnd, WM_PAINT, nullptr, nullptr, MilliSeconds(), {0, 0}, 0};
    return true;
  }
  return false;
}

// Answers, on the queue's own thread and in the order they came, what other
// threads sent to its windows; a window gone meanwhile answers 0.
void AnswerSentMessages(Queue* q) {
  for (;;) {
    std::shared_ptr<SentMessage> s;
    {
      std::lock_guard<std::mutex> l(q->m);
      if (q->sent.empty()) return;
      s = std::move(q->sent.front());
      q->sent.pop_front();
    }
    const MRESULT result = Send(Find(s->hwnd), s->msg, s->mp1, s->mp2);
    {
      std::lock_guard<std::mutex> l(q->m);
      s->result = result;
      s->done = true;
    }
    (void)DosPostEventSem(s->reply);  // a sender ended meanwhile has closed it: no matter
  }
}

// The next message of the queue; blocks when asked to until there is one.
// Messages sent from other threads are answered on the way, whatever the
// filter. The wait is the base services' event wait, a safe point.
bool NextMessage(Queue* q, QMSG* out, bool remove, bool block, HWND filter, ULONG first,
                 ULONG last) {
  if (remove && !q->lastWasTimer) q->waitSince = MilliSeconds();
  for (;;) {
    // A wake from here on ends the wait below; what came before is seen now.
    ULONG posts = 0;
    (void)DosResetEventSem(q->wakeSem, &posts);  // ERROR_ALREADY_RESET is as good
    AnswerSentMessages(q);
    int timerMs = -1;
    {
      std::lock_guard<std::mutex> l(q->m);
      timerMs = FireTimers(q, MilliSeconds());
      for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
        if (!Matches(*it, filter, first, last)) continue;
        *out = *it;
        if (remove) {
          q->lastWasTimer = it->msg == WM_TIMER;
          if (q->lastWasTimer) TimerTaken(q, *it);
          q->posted.erase(it);
        }
        return true;
      }
    }
    if (remove) q->lastWasTimer = false;
    if (TakePaint(q, out, remove)) return true;
    int waitMs = -1;
    const bool input = IsInputThread();
    if (input && remove && TakeInput(out, &waitMs)) return true;
    if (!block) return false;

    if (input) {
      ShowScreen();
      // The screen is shown again when a notice on it goes.
      const int noticeMs = NoticeMsLeft();
      if (noticeMs >= 0 && (timerMs < 0 || noticeMs < timerMs)) timerMs = noticeMs;
    }
    Backend* b = TheBackend();
    int timeout = waitMs;
    // Headless, nothing but more input can move a program that has none
    // left; it ends rather than hangs (a worker thread may still post).
    const bool stall = input && waitMs < 0 && b && !b->IsTerminal() && !InputLeft();
    // The stall is counted from when the loop began to wait, across the
    // WM_TIMER messages it handed out meanwhile.
    bool stalled = false;
    if (stall) {
      const LONG waited = static_cast<LONG>(MilliSeconds() - q->waitSince);
      timeout = std::max<LONG>(0, InputTimeoutSeconds() * 1000 - waited);
      stalled = timerMs < 0 || timerMs > timeout;
    }
    if (timerMs >= 0 && (timeout < 0 || timerMs < timeout)) timeout = timerMs;
    const bool terminal = input && b && b->HasInput();
    if (terminal) b->WatchInput(q->wakeSem);
    const APIRET rc = DosWaitEventSem(q->wakeSem, timeout < 0 ? SEM_INDEFINITE_WAIT : (ULONG)timeout);
    if (rc == ERROR_TIMEOUT && stalled) {
      std::lock_guard<std::mutex> l(q->m);
      if (q->posted.empty())
        AbortWithScreen("the program waits for input and none is left (OS2_INPUT_TIMEOUT " +
                        std::to_string(InputTimeoutSeconds()) + " s)");
    }
    if (terminal) b->ReadInput();
  }
}

// An event semaphore of the sender's own while it has no queue to wait on.
class ReplySemaphore {
 public:
  // Without one (no memory for it) the send waits on a null handle, whose
  // wait answers at once: it polls for its reply.
  ReplySemaphore() { (void)DosCreateEventSem(nullptr, &hev_, 0, FALSE); }
  ~ReplySemaphore() {
    if (hev_ != NULLHANDLE) (void)DosCloseEventSem(hev_);  // no waiter is left
  }
  ReplySemaphore(const ReplySemaphore&) = delete;
  ReplySemaphore& operator=(const ReplySemaphore&) = delete;
  HEV get() const { return hev_; }

 private:
  HEV hev_ = NULLHANDLE;
};

// A message to a window of another thread: queued for that thread, which
// answers it in its message loop, while the sender waits at a safe point. A
// sender with a queue of its own answers what is sent to it meanwhile, so
// two threads that send to each other do not wait for ever. (Window
// procedures never run under the window lock, so the wait holds none.)
MRESULT SendToThreadOf(const std::shared_ptr<Queue>& target, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const std::shared_ptr<Queue> self = tQueue;
  std::optional<ReplySemaphore> own;
  if (!self) own.emplace();
  const HEV reply = self ? self->wakeSem : own->get();
  if (reply == NULLHANDLE) return nullptr;
  auto sent = std::make_shared<SentMessage>(SentMessage{hwnd, msg, mp1, mp2, reply});
  {
    std::lock_guard<std::mutex> l(target->m);
    if (!target->alive) return nullptr;
    target->sent.push_back(sent);
  }
  target->Wake();
  for (;;) {
    ULONG posts = 0;
    (void)DosResetEventSem(reply, &posts);  // ERROR_ALREADY_RESET is as good
    if (self) AnswerSentMessages(self.get());
    {
      std::lock_guard<std::mutex> l(target->m);
      if (sent->done) return sent->result;
    }
    (void)DosWaitEventSem(reply, SEM_INDEFINITE_WAIT);  // the loop looks for the reply itself
  }
}

// Queues woken while this thread held the lock, woken when it lets go.
thread_local int tLockDepth = 0;
thread_local std::vector<HEV> tPendingWakes;

}  // namespace

Guard::Guard(std::recursive_mutex& m) : lock(m) {
  lock.lock();
  ++tLockDepth;
}

Guard::~Guard() {
  --tLockDepth;
  lock.unlock();
  if (tLockDepth > 0 || tPendingWakes.empty()) return;
  std::vector<HEV> wakes;
  wakes.swap(tPendingWakes);
  // A semaphore closed meanwhile answers an error: its handle is never reused.
  for (HEV h : wakes) (void)DosPostEventSem(h);
}

Queue::~Queue() {
  if (wakeSem != NULLHANDLE) (void)DosCloseEventSem(wakeSem);  // the queue's last user is gone
}

void Queue::Wake() {
  if (tLockDepth > 0) {
    if (std::find(tPendingWakes.begin(), tPendingWakes.end(), wakeSem) == tPendingWakes.end())
      tPendingWakes.push_back(wakeSem);
    return;
  }
  (void)DosPostEventSem(wakeSem);  // ERROR_ALREADY_POSTED is a wake all the same
}

std::shared_ptr<Queue> CurrentQueue() { return tQueue; }

bool IsInputThread() {
  if (!tQueue) return false;
  std::lock_guard<std::mutex> l(TheAnchors().m);
  return TheAnchors().input.lock() == tQueue;
}

void WakeInputThread() {
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> l(TheAnchors().m);
    q = TheAnchors().input.lock();
  }
  if (q) q->Wake();
}

ULONG MilliSeconds() {
  using namespace std::chrono;
  static const auto start = steady_clock::now();
  return (ULONG)duration_cast<milliseconds>(steady_clock::now() - start).count();
}

bool GetMessage(QMSG* q) {
  auto queue = tQueue;
  if (!queue) return false;
  NextMessage(queue.get(), q, true, true, NULLHANDLE, 0, 0);
  return q->msg != WM_QUIT;
}

void Dispatch(QMSG* q) {
  if (Window* w = Find(q->hwnd)) Send(w, q->msg, q->mp1, q->mp2);
}

MRESULT Send(Window* w, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (!w || !w->proc) return nullptr;
  return w->proc(w->hwnd, msg, mp1, mp2);
}

}  // namespace pm

using namespace pm;

extern "C" {

HAB APIENTRY WinInitialize(ULONG flOptions) {
  OS2_ENTER_OR(NULLHANDLE);
  if (tHab != NULLHANDLE) return tHab;
  Anchors& a = TheAnchors();
  bool first;
  {
    std::lock_guard<std::mutex> l(a.m);
    first = a.habs++ == 0;
    tHab = a.nextHab++;
  }
  if (first) StartBackend();
  return tHab;
}

BOOL APIENTRY WinTerminate(HAB hab) {
  OS2_ENTER_OR(FALSE);
  if (hab == NULLHANDLE || hab != tHab) return FALSE;
  Anchors& a = TheAnchors();
  bool last;
  {
    std::lock_guard<std::mutex> l(a.m);
    last = --a.habs == 0;
  }
  tHab = NULLHANDLE;
  if (last) StopBackend();
  return TRUE;
}

HAB APIENTRY WinQueryAnchorBlock(HWND hwnd) {
  OS2_ENTER_OR(NULLHANDLE);
  if (hwnd == HWND_DESKTOP) return tHab;
  Guard g(Lock());
  Window* w = Find(hwnd);
  return w && w->queue ? w->queue->hab : NULLHANDLE;
}

HMQ APIENTRY WinCreateMsgQueue(HAB hab, LONG cmsg) {
  OS2_ENTER_OR(NULLHANDLE);
  if (hab == NULLHANDLE || hab != tHab || tQueue) return NULLHANDLE;
  auto q = std::make_shared<Queue>();
  if (DosCreateEventSem(nullptr, &q->wakeSem, 0, FALSE) != NO_ERROR) return NULLHANDLE;
  q->hab = hab;
  Anchors& a = TheAnchors();
  {
    std::lock_guard<std::mutex> l(a.m);
    q->hmq = a.nextHmq++;
    a.queues[q->hmq] = q;
    if (!a.input.lock()) a.input = q;
  }
  tQueue = q;
  return q->hmq;
}

BOOL APIENTRY WinDestroyMsgQueue(HMQ hmq) {
  OS2_ENTER_OR(FALSE);
  Anchors& a = TheAnchors();
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> l(a.m);
    auto it = a.queues.find(hmq);
    if (it == a.queues.end()) return FALSE;
    q = it->second;
  }
  // The windows of the queue go with it, as on the platform.
  std::vector<HWND> own;
  {
    Guard g(Lock());
    for (Window* w : ZOrder())
      if (w->queue == q) own.push_back(w->hwnd);
  }
  for (HWND h : own) WinDestroyWindow(h);
  // Senders still waiting for this queue get 0.
  std::deque<std::shared_ptr<SentMessage>> unanswered;
  {
    std::lock_guard<std::mutex> l(q->m);
    q->alive = false;
    q->posted.clear();
    unanswered.swap(q->sent);
    for (auto& s : unanswered) s->done = true;
  }
  for (auto& s : unanswered) (void)DosPostEventSem(s->reply);  // as for an answered one
  {
    std::lock_guard<std::mutex> l(a.m);
    a.queues.erase(hmq);
  }
  if (tQueue == q) tQueue.reset();
  return TRUE;
}

BOOL APIENTRY WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst,
                        ULONG msgFilterLast) {
  OS2_ENTER_OR(FALSE);
  auto q = tQueue;
  if (!q || !pqmsg) return FALSE;
  NextMessage(q.get(), pqmsg, true, true, hwndFilter, msgFilterFirst, msgFilterLast);
  return pqmsg->msg != WM_QUIT;
}

BOOL APIENTRY WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst,
                         ULONG msgFilterLast, ULONG fl) {
  OS2_ENTER_OR(FALSE);
  auto q = tQueue;
  if (!q || !pqmsg) return FALSE;
  return NextMessage(q.get(), pqmsg, (fl & PM_REMOVE) != 0, false, hwndFilter, msgFilterFirst,
                     msgFilterLast);
}

MRESULT APIENTRY WinDispatchMsg(HAB hab, PQMSG pqmsg) {
  OS2_ENTER_OR(nullptr);
  if (!pqmsg) return nullptr;
  Window* w = Find(pqmsg->hwnd);
  return w ? Send(w, pqmsg->msg, pqmsg->mp1, pqmsg->mp2) : nullptr;
}

BOOL APIENTRY WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  OS2_ENTER_OR(FALSE);
  std::shared_ptr<Queue> q;
  if (hwnd == NULLHANDLE) {
    q = tQueue;  // a message for the calling thread's queue itself
  } else {
    Guard g(Lock());
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    q = w->queue;
  }
  if (!q) return FALSE;
  {
    std::lock_guard<std::mutex> l(q->m);
    if (!q->alive) return FALSE;
    q->posted.push_back(QMSG{hwnd, msg, mp1, mp2, MilliSeconds(), {0, 0}, 0});
  }
  q->Wake();
  return TRUE;
}

MRESULT APIENTRY WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  OS2_ENTER_OR(nullptr);
  Window* w;
  std::shared_ptr<Queue> target;
  {
    Guard g(Lock());
    if (!(w = Find(hwnd))) return nullptr;
    target = w->queue;
  }
  // A window of this thread (or of no queue: the desktop) is called at once.
  if (!target || target == tQueue) return Send(w, msg, mp1, mp2);
  return SendToThreadOf(target, hwnd, msg, mp1, mp2);
}

MRESULT APIENTRY WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  OS2_ENTER_OR(nullptr);
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  switch (msg) {
    case WM_CLOSE:
      WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
      return nullptr;
    case WM_SYSCOMMAND:
      if (SHORT1FROMMP(mp1) == SC_CLOSE) WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
      return nullptr;
    case WM_CHAR:
    case WM_HELP:
      // A control passes the keys it has no use for to its owner: the dialog.
      if (w->parent && w->owner != NULLHANDLE) return WinSendMsg(w->owner, msg, mp1, mp2);
      return nullptr;
    case WM_SETICON:
      w->icon = (HPOINTER)mp1;
      return (MRESULT)TRUE;
    case WM_QUERYICON:
      return (MRESULT)w->icon;
  }
  return nullptr;
}

}  // extern "C"
