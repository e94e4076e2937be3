// Buffered I/O on the data pipe: output is gathered in txbuf and written in
// blocks; input is read into rxbuf only when the pipe (peek mode) or the
// data flag file (flag mode) says that something waits.
#pragma once
#include <stdint.h>

void txchar(uint8_t b);
uint16_t txblock(uint16_t seg, uint16_t off, uint16_t n);  // bytes taken
void txstring(const uint8_t *s);                            // counted string
void flushtx();
void timedflush();
uint16_t peekpipe(uint16_t h);  // 0 to 2 bytes seen; may clear carrier
bool inputpending();
void fillrx();
uint16_t rxblock(uint16_t seg, uint16_t off, uint16_t n);  // bytes given
uint8_t rxchar();                                           // 0 when the link is lost
