/*
 * Tests the telnet layer: the greeting from telnetinit, how telnetfilter removes commands and
 * answers negotiation, and how telnetescape doubles FFh. Each state is greeted before filtering,
 * because the filter's answers depend on what the greeting offered. Every filter case is replayed
 * in chunks of each size from 1 byte to the whole input. This exercises the state that carries a
 * half-read command or CR across separate reads at every split point.
 */
#include "telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Filtered {
    Bytes data, reply;
};

// The greeting bytes are returned, and the state is left as it is after the offer, which the
// filter cases rely on.
Bytes greet(telnetstate *ts)
{
    unsigned char g[TELNET_GREETING_MAX];
    size_t n = telnetinit(ts, g);
    return Bytes(g, g + n);
}

// Feeds the input in chunks of the given size, as separate reads would.
Filtered feed(telnetstate *ts, const Bytes &in, size_t chunk)
{
    Filtered f;
    for (size_t pos = 0; pos < in.size(); pos += chunk) {
        size_t n = std::min(chunk, in.size() - pos);
        // The output buffer is the size of the input and the reply buffer allows TELNET_REPLY_MAX
        // bytes per input byte, the bounds the filter is called with.
        Bytes out(n), reply(n * TELNET_REPLY_MAX);
        size_t replylen = 0;
        size_t outlen = telnetfilter(ts, in.data() + pos, n, out.data(), reply.data(), &replylen);
        f.data.insert(f.data.end(), out.begin(), out.begin() + outlen);
        f.reply.insert(f.reply.end(), reply.begin(), reply.begin() + replylen);
    }
    return f;
}

const unsigned char IAC = TELNET_IAC, WILL = TELNET_WILL, WONT = TELNET_WONT, DO = TELNET_DO,
                    DONT = TELNET_DONT, SB = TELNET_SB, SE = TELNET_SE;

struct FilterCase {
    const char *name;
    Bytes in, data, reply;
};

// Each case gives the input, the expected data and the expected reply. Agreement to an option the
// greeting offered is taken silently; any other DO or WILL is answered with WONT or DONT.
const FilterCase cases[] = {
    {"plain text passes", {'h', 'i'}, {'h', 'i'}, {}},
    {"IAC IAC is one FFh", {'a', IAC, IAC, 'b'}, {'a', 0xFF, 'b'}, {}},
    {"CR NUL becomes CR", {'x', '\r', 0, 'y'}, {'x', '\r', 'y'}, {}},
    {"CR LF becomes CR", {'\r', '\n', '\r', '\n'}, {'\r', '\r'}, {}},
    {"NUL and LF alone pass", {0, '\n', 'a'}, {0, '\n', 'a'}, {}},
    {"CR CR NUL keeps both CRs", {'\r', '\r', 0}, {'\r', '\r'}, {}},
    {"subnegotiation is dropped whole",
     {'a', IAC, SB, 24, 0, 'x', 't', 'e', 'r', 'm', IAC, SE, 'b'}, {'a', 'b'}, {}},
    {"IAC IAC inside subnegotiation stays inside",
     {IAC, SB, 31, IAC, IAC, IAC, SE, 'z'}, {'z'}, {}},
    {"two-byte commands are dropped", {'a', IAC, 241, IAC, 246, 'b'}, {'a', 'b'}, {}},
    {"agreement to what we offered needs no reply",
     {IAC, DO, TELOPT_ECHO, IAC, DO, TELOPT_SGA, IAC, WILL, TELOPT_BINARY, 'k'}, {'k'}, {}},
    {"unknown DO is refused", {IAC, DO, 24}, {}, {IAC, WONT, 24}},
    {"unknown WILL is refused", {IAC, WILL, 31}, {}, {IAC, DONT, 31}},
    {"client echo is refused", {IAC, WILL, TELOPT_ECHO}, {}, {IAC, DONT, TELOPT_ECHO}},
    {"DONT of an option we do is acknowledged once",
     {IAC, DONT, TELOPT_ECHO, IAC, DONT, TELOPT_ECHO}, {}, {IAC, WONT, TELOPT_ECHO}},
    {"WONT then WILL again is answered each time",
     {IAC, WONT, TELOPT_BINARY, IAC, WILL, TELOPT_BINARY}, {},
     {IAC, DONT, TELOPT_BINARY, IAC, DO, TELOPT_BINARY}},
};

TEST(Telnet, GreetingOffersBinaryEchoAndSuppressGoAhead)
{
    telnetstate ts;
    Bytes g = greet(&ts);
    Bytes want = {IAC, WILL, TELOPT_ECHO, IAC, WILL, TELOPT_SGA, IAC, DO, TELOPT_SGA,
                  IAC, WILL, TELOPT_BINARY, IAC, DO, TELOPT_BINARY};
    EXPECT_EQ(g, want);
}

TEST(Telnet, FilterCasesWholeAndSplitAtEveryPoint)
{
    for (const FilterCase &c : cases) {
        for (size_t chunk = 1; chunk <= c.in.size(); chunk++) {
            telnetstate ts;
            greet(&ts);
            Filtered f = feed(&ts, c.in, chunk);
            EXPECT_EQ(f.data, c.data) << c.name << ", chunk " << chunk;
            EXPECT_EQ(f.reply, c.reply) << c.name << ", chunk " << chunk;
        }
    }
}

TEST(Telnet, EveryByteValueSurvivesEscapeAndFilter)
{
    Bytes all;
    for (int i = 0; i < 256; i++)
        if (i != '\r') /* CR NUL / CR LF folding is covered above */
            all.push_back((unsigned char)i);
    Bytes escaped(all.size() * 2);
    escaped.resize(telnetescape(all.data(), all.size(), escaped.data()));
    // Only the one FFh byte is doubled, hence exactly one extra byte.
    EXPECT_EQ(escaped.size(), all.size() + 1);

    telnetstate ts;
    greet(&ts);
    // The same state is reused for all three feeds, so each feed also checks that the one before
    // left no half-read command behind.
    for (size_t chunk : {size_t(1), size_t(7), escaped.size()}) {
        Filtered f = feed(&ts, escaped, chunk);
        EXPECT_EQ(f.data, all) << "chunk " << chunk;
        EXPECT_TRUE(f.reply.empty());
    }
}

TEST(Telnet, EscapeDoublesOnlyFF)
{
    Bytes in = {0xFF, 'a', 0xFF, 0xFF, 0xFE};
    Bytes out(in.size() * 2);
    out.resize(telnetescape(in.data(), in.size(), out.data()));
    Bytes want = {0xFF, 0xFF, 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(out, want);
}

} // namespace
