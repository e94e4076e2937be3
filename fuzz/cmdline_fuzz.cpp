// Fuzzes the host's command line: the input, split at NUL bytes, is the
// argument list after the program name.  Whatever checkargs lets through
// must then be taken by takeoptions into fields that hold it, the way main
// does; flag files are only recorded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline.h"
#include "runstate.h"

static int flagcalls;

extern "C" int __wrap__Z11create_filePKc(const char *path)
{
    if (strlen(path) > FLAGPATH_MAX)
        abort();
    flagcalls++;
    return 0;
}

extern "C" void __wrap__Z10deleteflagPKc(const char *path)
{
    if (strlen(path) > FLAGPATH_MAX)
        abort();
    flagcalls++;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!freopen("/dev/null", "w", stdout))
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> args{"zembhost"};
    std::string cur;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += (char)data[i];
        }
    }
    args.push_back(cur);
    if (args.size() > 64)
        return 0;
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int argc = (int)args.size();

    // The pieces alone.
    for (int i = 1; i < argc; i++) {
        // A number past the 32-bit range saturates; it never wraps.
        long long wide = strtoll(argv[i], nullptr, 10);
        int32_t n = readnumber(argv[i]);
        if (wide > INT32_MAX ? n != INT32_MAX : wide < INT32_MIN ? n != INT32_MIN : n != wide)
            abort();
        const char *why = badnodeid(argv[i]);
        if (!why && (strlen(argv[i]) > NODENO_MAX || strchr(argv[i], '\\') || strchr(argv[i], '/')))
            abort();
        const char *v = optionvalue(argv[i], "-log=");
        if (v && (v < argv[i] || v > argv[i] + strlen(argv[i])))
            abort();
    }
    if (argc < 3)
        return 0;

    char msg[400];
    flagcalls = 0;
    if (checkargs(argc, argv.data(), msg, sizeof msg) != 0) {
        if (flagcalls != 0 || strlen(msg) >= sizeof msg)
            abort();
        return 0;
    }
    snprintf(nodeno, sizeof nodeno, "%s", argv[1]);
    if (strcmp(nodeno, argv[1]) != 0)   // a node id let through must fit whole
        abort();
    comhandle = readnumber(argv[2]);
    snprintf(logfilename, sizeof logfilename, "ZEMBHOST.LOG");
    if (takeoptions(argc, argv.data()) != 0)
        abort();   // the recorded flag files never fail
    // The last log name given is taken whole.
    const char *last = nullptr;
    for (int i = 3; i < argc; i++)
        if (const char *v = optionvalue(argv[i], "-log="))
            last = v;
    if (last && strcmp(logfilename, last) != 0)
        abort();
    return 0;
}
