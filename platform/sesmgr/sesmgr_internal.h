// What the areas of SESMGR share: what the host can run, and how a
// session's command line becomes its arguments.
#ifndef SESMGR_INTERNAL_H
#define SESMGR_INTERNAL_H

#include <os2/doscalls.h>
#include <os2/sesmgr.h>

#include "call_entry.h"

#include <string>
#include <string_view>
#include <vector>

namespace sesmgr {

// Whether the host can run the file: 0, or the platform's code (2 missing,
// 5 a folder or not executable, 191 a program of another system, 193 no
// program at all).
[[nodiscard]] APIRET CheckProgram(const std::string& hostPath);

// The platform's command line as the C run time splits it: blanks between
// arguments, double quotes around blanks, \" for a quote.
std::vector<std::string> SplitArguments(std::string_view commandLine);

// The platform's error code for an errno of exec.
[[nodiscard]] APIRET ExecError(int err);

}  // namespace sesmgr

#endif
