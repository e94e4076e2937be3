/*
 * Tests the host log helpers and the relay port settings. formatstamp must give fixed-width
 * 24-character time stamps. formatlogline must give log lines with their raw lead bytes and with
 * control characters masked. makerelaydcb must change only the time-out fields of a DCBINFO.
 */
#include <gtest/gtest.h>

#include <string>

#include "hostlog.h"
#include "port.h"

TEST(Hostlog, TimeStampForm)
{
    struct tm t = {};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 3;
    t.tm_wday = 5;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    char buf[26];
    EXPECT_STREQ(formatstamp(buf, &t), "Fri Jan 03 09:05:07 2025");
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_wday = 0;
    t.tm_hour = 23;
    EXPECT_STREQ(formatstamp(buf, &t), "Sun Dec 31 23:05:07 2025");
    EXPECT_EQ(strlen(timedatestr(buf)), 24u);
}

TEST(Hostlog, LineFormatWithRawLeadBytes)
{
    char line[200];
    size_t n = formatlogline(line, sizeof line, "Fri Jan 03 09:05:07 2025", "01", LEAD_START,
                             "Zembhost Start, Com-Handle=", "5");
    EXPECT_EQ(std::string(line, n),
              "Fri Jan 03 09:05:07 2025 Port 01 : \xD5\xCDZembhost Start, Com-Handle=5\r\n");
    // Control characters cannot end a line early.
    n = formatlogline(line, sizeof line, "stamp", "01", LEAD_EVENT, " Exec a\r\nforged\x1b", "");
    EXPECT_EQ(std::string(line, n), "stamp Port 01 : \xB3 Exec a..forged.\r\n");
    // A line longer than the buffer keeps its line end.
    std::string big(300, 'x');
    char small[64];
    n = formatlogline(small, sizeof small, "stamp", "01", big.c_str(), "", "");
    // When the line is cut, it fills size - 1 bytes and still ends in CR LF.
    EXPECT_EQ(n, sizeof small - 1);
    EXPECT_EQ(std::string(small + n - 2, 2), "\r\n");
}

TEST(Port, RelaySettingsKeepTheRest)
{
    DCBINFO d;
    // Filling every byte with 0x5A shows which fields makerelaydcb leaves alone.
    memset(&d, 0x5A, sizeof d);
    d.fbTimeout = 0x07; // infinite write, no-wait reads
    makerelaydcb(&d);
    EXPECT_EQ(d.usWriteTimeout, 1000);
    EXPECT_EQ(d.usReadTimeout, 150);
    // 0x07 becomes 0x05: only bit 1 is cleared.
    EXPECT_EQ(d.fbTimeout, 0x05);
    EXPECT_EQ(d.fbCtlHndShake, 0x5A);
    EXPECT_EQ(d.bXOFFChar, 0x5A);
}
