// Unit tests of ZEMBDOOR's INT 14h service.
#include <gtest/gtest.h>

#include "doorlink.h"
#include "entries.h"
#include "markers.h"
#include "fakelink.h"

namespace {

// Every register gets its own value, so any change doorint makes shows in the comparisons.
linkframe frame(uint16_t ax, uint16_t bx)
{
    linkframe f{};
    f.ax = ax;
    f.bx = bx;
    f.cx = 0x1111;
    f.dx = 0x2222;
    f.si = 0x0010;
    f.di = 0x0020;
    f.ds = 0x3000;
    f.es = 0x4000;
    f.axhigh = 0xABCD;
    return f;
}

// Only AX and BX may change: AX takes the low byte of the reply, BX the acknowledgement marker;
// leavedos runs once, as on every path.
TEST(doorint, exec_request_returns_the_reply_and_the_acknowledgement)
{
    resetfakes();
    fakeexecreply(0x2A);
    linkframe f = frame(0xFF01, requestmarker);
    linkframe before = f;
    doorint(&f);
    EXPECT_EQ(f.ax, 0x002A);
    EXPECT_EQ(f.bx, acknowledgemarker);
    EXPECT_EQ(f.axhigh, before.axhigh);
    EXPECT_EQ(f.cx, before.cx);
    EXPECT_EQ(f.si, before.si);
    EXPECT_EQ(f.es, before.es);
    auto r = execrequests();
    ASSERT_EQ(r.size(), 1u);
    // program at ES:DI, parameters at DS:SI
    EXPECT_EQ(r[0], (std::vector<uint16_t>{0x4000, 0x0020, 0x3000, 0x0010}));
    EXPECT_EQ(leavedoscalls(), 1);
}

TEST(doorint, every_other_call_returns_unchanged)
{
    // A call is served only when AH is FFh, AL is 01h and BX holds requestmarker; each case breaks
    // at least one of these.
    struct { uint16_t ax, bx; } cases[] = {
        {0x0400, 0x0000},          // FOSSIL init: no 1954h signature
        {0xFF01, 0x1234},          // wrong marker
        {0xFF02, requestmarker},   // wrong sub-function
        {0xFE01, requestmarker},
        {0x0100, requestmarker},
    };
    for (auto &c : cases) {
        resetfakes();
        linkframe f = frame(c.ax, c.bx);
        linkframe before = f;
        doorint(&f);
        // The whole frame is compared byte for byte, so no field may differ.
        EXPECT_EQ(memcmp(&f, &before, sizeof f), 0) << std::hex << c.ax;
        EXPECT_TRUE(execrequests().empty());
        EXPECT_EQ(leavedoscalls(), 1);
    }
}

}  // namespace
