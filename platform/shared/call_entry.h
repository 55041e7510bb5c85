// The entry of every call of the platform's libraries, shared by all of
// them: a safe point (a thread that DosSuspendThread holds stops there, one
// that DosKillThread ends ends there), then the fault hook (OS2_FAULT),
// whose code the call answers instead of doing its work. The calls that
// enter otherwise, and what a call answers for a fault when its result
// cannot carry a code, are listed beside Os2FaultHook in
// common/os2/doscalls.h.
//
// The fault is looked up by the function's own name (__func__), so that
// OS2_FAULT names a call as programs do; a call that the layer makes of
// another exported call counts as a use of that call too.
#ifndef PLATFORM_CALL_ENTRY_H
#define PLATFORM_CALL_ENTRY_H

#include <os2/doscalls.h>

namespace platform {

// The code OS2_FAULT makes this use of the call answer, or 0. Without
// OS2_FAULT, and for a call it does not name, this costs a few nanoseconds.
[[nodiscard]] inline APIRET EnterCall(const char* call) {
  Os2SafePoint();
  return Os2FaultHook(call);
}

}  // namespace platform

// The first line of a call that answers an error code: a fault answers its
// code.
#define OS2_ENTER()                                                          \
  do {                                                                       \
    if (APIRET fault_ = ::platform::EnterCall(__func__)) return fault_;      \
  } while (0)

// The first line of a call whose result cannot carry a code: a fault
// answers the call's own failure value (NULLHANDLE, FALSE, 0, DID_ERROR ...).
#define OS2_ENTER_OR(failure)                                                \
  do {                                                                       \
    if (::platform::EnterCall(__func__)) return (failure);                   \
  } while (0)

#endif  // PLATFORM_CALL_ENTRY_H
