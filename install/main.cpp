// install [CONTROL-FILE]: installs the product that the control file
// describes (CONTROL.ICF in the current directory by default).
#include "frontend/frontend.h"

int main(int argc, char** argv) {
  DosExit(EXIT_PROCESS, InstallMain(argc, argv));
  return 0;
}
