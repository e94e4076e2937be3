// Tick driver: a pass every second timer tick, keyboard injection and the
// idle back-off.
#pragma once
#include <stdint.h>

// Cells the timer entry reaches through CS (one segment in a .COM).
extern "C" {
extern volatile uint16_t tickcount;  // counted by the timer entry on every tick
void doortick();                     // the pass; called by the timer entry
void tickentry();                    // the INT 08h entry (code label)
}

extern int16_t passcount;            // ticks left until the next pass
extern uint16_t screenrows;          // most rows scanned (-Y=)
extern uint16_t scanrows;            // rows scanned in the current pass
extern int16_t idlecount;            // consecutive passes in which nothing moved
extern bool gotkeys;                 // the pass moved a received byte
extern bool screensent;              // the pass sent row text
extern bool extkey;                  // last received byte was the 0 prefix

bool stuffkey(uint8_t c);
uint16_t nextkbtail();
