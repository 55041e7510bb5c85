// A program for the tests of copies in batches: copies each SOURCE to its
// TARGET in a batch of its thread and ends the process with the batch left
// for the end to name (OS2_FAULT=DosCopy.name:kill:1 ends it there instead).
// A program of its own rather than a forked test: a fork of a process with
// threads may not start the thread that names the batch under every
// sanitizer.
//   batch_child SOURCE TARGET [SOURCE TARGET ...]
#include <os2/doscalls.h>

int main(int argc, char** argv) {
  (void)Os2BeginCopyBatch();  // without batches the files are named all the same
  bool copied = argc >= 3;
  for (int i = 1; i + 1 < argc; i += 2) copied = copied && DosCopy(argv[i], argv[i + 1], DCPY_EXISTING) == NO_ERROR;
  DosExit(EXIT_PROCESS, copied ? 0 : 1);
}
