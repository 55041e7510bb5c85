/* The installation control file and the model loaded from it.
 *
 * The control file is a profile text (profile.h): [System] names the
 * product, its feature groups and source disks and the proposed target;
 * [Default] is group 0, always installed; each group has a section of its
 * own. The model is filled once while the main window initialises; the
 * front end and the installation worker then read it, and look further keys
 * up in controlBuffer, from two threads and without locks. */
#ifndef KEL_CONTROL_H
#define KEL_CONTROL_H

#include "profile/profile.h"

#define CONTROL_FILE_DEFAULT "CONTROL.ICF"
#define CONTROL_MAX_GROUPS 49   /* groups 1..49; entry 0 is Default */
#define CONTROL_MAX_DISKS 52
#define CONTROL_VALUE_SIZE 260  /* work buffer of a control-file value */

#define CONTROL_ERROR_TEXT "Error reading Installation Control File!"
#define REPORT_ERROR_TITLE "Installation Error"

typedef struct _FeatureGroup {
  CHAR sectionName[32];  /* "Default" for group 0 */
  CHAR title[64];        /* shown in the feature lists; empty for group 0 */
  ULONG size;            /* KB */
  ULONG selected;        /* 0 or 1, set at Install */
} FeatureGroup;

typedef struct _SourceDisk {
  USHORT number;         /* 1 .. disk count */
  CHAR label[32];        /* the volume label the disk must carry */
} SourceDisk;

typedef struct _InstallControl {
  CHAR controlFilePath[80];
  ProfileBuffer controlBuffer;
  CHAR title[256];
  USHORT groupCount;
  FeatureGroup groups[CONTROL_MAX_GROUPS + 1];
  USHORT diskCount;
  SourceDisk disks[CONTROL_MAX_DISKS + 1];  /* disks[n] is disk n; disks[0] unused */
  CHAR baseDirectoryVariable[64];
  CHAR baseDirectory[256];
  CHAR targetDrive[3];
  CHAR sourceDrive[3];
  CHAR sourcePath[264];
  ULONG sourceOnFixedDisk;
  CHAR targetPath[256];
} InstallControl;

/* Loads the control file at path into control (its controlFilePath is set
 * to path). Answers 1 loaded, 0 not: silently when the file is missing (or
 * its path too long for the model) or a required key is missing; after
 * "Error reading Installation Control File!" when it cannot be read or holds
 * more groups or disks, or longer names, than the model has room for. Once
 * loaded, the file stays open and its text in memory until the program ends. */
[[nodiscard]] ULONG LoadControlFile(InstallControl* control, PCSZ path);

/* The decimal digits of text read as one number, other characters skipped
 * ("1,200 KB" is 1200); unsigned 32-bit, 0 without digits. */
ULONG DigitValue(PCSZ text);

/* Removes the first and the last character of text in place; a text of
 * fewer than two characters becomes empty. */
void StripDelimiters(PSZ text);

/* Shows text in a modal, moveable message box on the desktop titled
 * "Installation Error", with an OK button and the error icon. */
void ReportError(PCSZ text);

#endif
