// QUARDEN's resources: the format-name table and the language data.
#include <os2/doscalls.h>

namespace {

// Entries of a FourCC and a NUL-terminated name, ended by a zero FourCC. The
// key is "MMOT", not the procedure's own FourCC.
constexpr BYTE kFormatNames[] = {
    'M', 'M', 'O', 'T',
    'C', 'o', 'm', 'p', 'u', 's', 'e', 'r', 'v', 'e', ' ', 'G', 'I', 'F', ' ', 'I', 'm', 'a', 'g', 'e', 0,
    0, 0, 0, 0,
};

// Code page 437 and language 9, each with 1 in its high half.
constexpr BYTE kLanguage[] = {0xB5, 0x01, 0x01, 0x00, 0x09, 0x00, 0x01, 0x00};

}  // namespace

extern "C" OS2_EXPORT const RESOURCE _DLL_Resources[] = {
    {RT_RCDATA, 7000, sizeof kFormatNames, kFormatNames},
    {RT_RCDATA, 7500, sizeof kLanguage, kLanguage},
    {0, 0, 0, nullptr},
};
