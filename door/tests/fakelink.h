// A stand-in for the link runtime that records what the door hands to it,
// and helpers that set up the simulated screen, cursor and BIOS data.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

void resetfakes();
std::string sent();                     // all text handed to txblock since the last clearsent
std::vector<std::string> sentpieces();  // the same, one string per non-empty txblock call
void clearsent();
void tickonsend(bool on);               // the first non-empty txblock advances tickcount
void fakerxwaiting(int16_t n);          // bytes the receive test will report (rxbuf content)
void fakerxbytes(const std::vector<uint8_t> &bytes);
int receivetests();
void losecarrieronreceive(bool on);     // the receive test clears carrier
std::vector<uint16_t> releases();       // releaseslice calls
int leavedoscalls();
void fakeexecreply(uint16_t reply);         // what requestexec answers
std::vector<std::vector<uint16_t>> execrequests();  // seg:off pairs of each request

void fillscreen(uint16_t cell);
void setcell(int row, int col, uint16_t cell);
uint16_t getcell(int row, int col);
void setcursor(uint8_t col, uint8_t row);
int getcursorrow();
int getcursorcol();
void setpagesize(uint16_t bytes);
