/*
 * Defines the shared run state with its starting values: local mode, no abort key, flag mode off,
 * and a default log file name.
 */
#include "runstate.h"

int32_t comhandle = 0;
char nodeno[NODENO_MAX + 1] = "";
uint8_t abortkey = 0;
int32_t abortinactive = 0;
uint8_t telnetmode = 0;
std::atomic<int32_t> countinactive{0};
char logfilename[LOGNAME_MAX + 1] = "ZEMBHOST.LOG";
const int32_t connecttimeout = 40000;
char flagdata[FLAGPATH_MAX + 1] = "";
char flagnope[FLAGPATH_MAX + 1] = "";

std::atomic<uint8_t> stopit{0};
std::atomic<uint8_t> execit{0};
std::atomic<uint8_t> haltinput{0};
std::atomic<uint8_t> inputwaits{0};
// Starts at 1 so that in flag mode fromcom may pass its first batch before the DOS side has asked
// for one.
std::atomic<uint8_t> sendback{1};
std::atomic<uint8_t> dosended{0};
std::atomic<uint8_t> outputended{0};
uint8_t sigin = 0;
std::atomic<uint8_t> errorlevel{0};

std::atomic<int32_t> sentstat{0};
std::atomic<int32_t> receivedstat{0};

HPIPE hPipe = 0;
HPIPE hSignal = 0;
DCBINFO orgdcb;
DCBINFO mydcb;
bool orgdcbvalid = false;

char progbuffer[512] = "";
char parambuffer[256] = "";
