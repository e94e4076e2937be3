// Fuzzes the telnet filter.  The caller's bytes are filtered whole and again
// cut into pieces at the places the input picks: a state machine must give
// the same data and the same answers either way, within the bounds telnet.h
// promises.  Door output escaped and filtered again must come back as sent.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "telnet.h"

typedef std::vector<unsigned char> bytes;

static void filterall(const unsigned char *in, size_t n, const bytes &cuts, bytes &out, bytes &reply)
{
    struct telnetstate ts;
    unsigned char greeting[TELNET_GREETING_MAX];
    if (telnetinit(&ts, greeting) > TELNET_GREETING_MAX)
        abort();
    size_t at = 0, c = 0;
    while (at < n) {
        size_t len = cuts.empty() ? n - at : 1 + cuts[c++ % cuts.size()] % 17;
        if (len > n - at)
            len = n - at;
        bytes o(len + 1), r(len * TELNET_REPLY_MAX + 1);
        size_t rl = 0;
        size_t ol = telnetfilter(&ts, in + at, len, o.data(), r.data(), &rl);
        if (ol > len || rl > len * TELNET_REPLY_MAX)
            abort();
        out.insert(out.end(), o.begin(), o.begin() + ol);
        reply.insert(reply.end(), r.begin(), r.begin() + rl);
        at += len;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // First byte: how many cut lengths follow; then the caller's bytes.
    size_t ncuts = data[0] % 8;
    if (size < 1 + ncuts)
        return 0;
    bytes cuts(data + 1, data + 1 + ncuts);
    const unsigned char *in = data + 1 + ncuts;
    size_t n = size - 1 - ncuts;

    bytes out1, reply1, out2, reply2;
    filterall(in, n, bytes(), out1, reply1);
    filterall(in, n, cuts.empty() ? bytes{0} : cuts, out2, reply2);
    if (out1 != out2 || reply1 != reply2)
        abort();

    // Door output without CR (CR LF and CR NUL are Return on the way in).
    bytes door(in, in + n);
    for (auto &b : door)
        if (b == '\r')
            b = 'x';
    bytes esc(2 * n + 1);
    size_t el = telnetescape(door.data(), n, esc.data());
    if (el > 2 * n)
        abort();
    bytes back, replyback;
    filterall(esc.data(), el, bytes(), back, replyback);
    if (back != door || !replyback.empty())
        abort();
    return 0;
}
