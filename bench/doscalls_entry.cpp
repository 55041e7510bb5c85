// The entry every platform call passes (platform/shared/call_entry.h: a safe
// point, then the fault hook), alone and in a call that does little else,
// without OS2_FAULT and with OS2_FAULT naming other calls: both are to cost
// a few nanoseconds.
#include "doscalls_bench.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

namespace {

// OS2_FAULT for what follows ("" for none); the machine starts afresh.
void SetFaults(const char* faults) {
  bench_doscalls::Scratch();
  if (*faults) ::setenv("OS2_FAULT", faults, 1); else ::unsetenv("OS2_FAULT");
  Os2ResetMachine();
}

// Faults of other calls, as the kill harness and the fault sweeps set them.
constexpr char kOtherCalls[] = "DosCopy.chunk:kill:50,DosMove:5:40,DosWrite:112:30";

void Entry(benchmark::State& state, const char* faults) {
  SetFaults(faults);
  for (auto _ : state) {
    Os2SafePoint();
    benchmark::DoNotOptimize(Os2FaultHook("DosQueryCurrentDisk"));
  }
  SetFaults("");
}
BENCHMARK_CAPTURE(Entry, without_faults, "");
BENCHMARK_CAPTURE(Entry, with_other_calls_faulted, kOtherCalls);

// A call whose own work is a look-up under a lock.
void DosResetEventSem(benchmark::State& state, const char* faults) {
  SetFaults(faults);
  HEV hev = NULLHANDLE;
  ::DosCreateEventSem(nullptr, &hev, 0, FALSE);
  ULONG posts = 0;
  for (auto _ : state) benchmark::DoNotOptimize(::DosResetEventSem(hev, &posts));
  ::DosCloseEventSem(hev);
  SetFaults("");
}
BENCHMARK_CAPTURE(DosResetEventSem, without_faults, "");
BENCHMARK_CAPTURE(DosResetEventSem, with_other_calls_faulted, kOtherCalls);

}  // namespace
