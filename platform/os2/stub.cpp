// Temporary stand-ins so that the host links while the layer is written.
#include "os2.h"
extern "C" {
// Each pipe, file, thread, exception and keyboard call here reports ERROR_NOT_SUPPORTED and writes
// to none of its arguments, so output parameters keep what the caller put in them.
APIRET DosCreateNPipe(PCSZ, PHPIPE, ULONG, ULONG, ULONG, ULONG, ULONG) { return ERROR_NOT_SUPPORTED; }
APIRET DosConnectNPipe(HPIPE) { return ERROR_NOT_SUPPORTED; }
APIRET DosDisConnectNPipe(HPIPE) { return ERROR_NOT_SUPPORTED; }
APIRET DosSetNPHState(HPIPE, ULONG) { return ERROR_NOT_SUPPORTED; }
// The hook is dropped, so no refusal is ever reported.
void os2_setrefusehook(OS2REFUSEHOOK) {}
// No pipe directory is available; callers get nullptr and can show the fixed text from
// os2_pipedirerror.
PCSZ os2_pipedir(void) { return nullptr; }
PCSZ os2_pipedirerror(void) { return "not yet"; }
APIRET DosOpen(PCSZ, PHFILE, PULONG, ULONG, ULONG, ULONG, ULONG, PEAOP2) { return ERROR_NOT_SUPPORTED; }
APIRET DosClose(HFILE) { return ERROR_NOT_SUPPORTED; }
APIRET DosDelete(PCSZ) { return ERROR_NOT_SUPPORTED; }
APIRET DosMove(PCSZ, PCSZ) { return ERROR_NOT_SUPPORTED; }
APIRET os2_translatepath(PCSZ, char *, ULONG) { return ERROR_NOT_SUPPORTED; }
APIRET DosRead(HFILE, PVOID, ULONG, PULONG) { return ERROR_NOT_SUPPORTED; }
APIRET DosWrite(HFILE, const void *, ULONG, PULONG) { return ERROR_NOT_SUPPORTED; }
APIRET DosDevIOCtl(HFILE, ULONG, ULONG, PVOID, ULONG, PULONG, PVOID, ULONG, PULONG) { return ERROR_NOT_SUPPORTED; }
APIRET DosCreateThread(PTID, PFNTHREAD, ULONG, ULONG, ULONG) { return ERROR_NOT_SUPPORTED; }
APIRET DosSuspendThread(TID) { return ERROR_NOT_SUPPORTED; }
APIRET DosResumeThread(TID) { return ERROR_NOT_SUPPORTED; }
// Never returns: the calling thread spins forever instead of ending the process.
void DosExit(ULONG, ULONG) { for (;;) {} }
// Returns 0 at once without waiting.
APIRET DosSleep(ULONG) { return 0; }
APIRET DosError(ULONG) { return 0; }
APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD) { return ERROR_NOT_SUPPORTED; }
APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD) { return ERROR_NOT_SUPPORTED; }
APIRET KbdCharIn(PKBDKEYINFO, USHORT, HKBD) { return ERROR_NOT_SUPPORTED; }
// Always 0, which means no bytes taken, the same as waiting for more input.
int os2_kbddecode(const unsigned char *, int, int, PKBDKEYINFO) { return 0; }
int os2_system(PCSZ) { return -1; }
}
