// Signal bytes the DOS side writes on the signal pipe.
#pragma once

const unsigned char SIG_INACTIVE = 0;
const unsigned char SIG_SENDBACK = 1;
const unsigned char SIG_STOP = 2;
const unsigned char SIG_EXEC = 3;
