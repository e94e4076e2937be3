#include "dosmachine.h"
int dosmain(){return 0;}
