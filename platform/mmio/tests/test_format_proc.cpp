// The test procedure as the test programs install it: FourCC "TFMT".
#define TESTPROC_ENTRY TestFormatProc
#define TESTPROC_FOURCC mmioFOURCC('T', 'F', 'M', 'T')
#include "testproc.cpp"
