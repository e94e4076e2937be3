/*
 * Checks and applies the host's command line. checkargs runs before anything else: it refuses a
 * bad node id, a -log value longer than LOGNAME_MAX and a flag directory whose paths would not
 * fit, and it only writes a message. takeoptions then stores the options from the third argument
 * on into the run-state globals. For each argument not starting with '-', it builds the flag paths
 * from nodeno, creates the idle flag file and deletes the data flag file. takeoptions ignores
 * makeflagpaths' result, so it depends on checkargs having passed the same arguments. readnumber
 * and optionvalue are the parsers both functions share.
 */
#include "cmdline.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link.h"
#include "runstate.h"

void printusage(void)
{
    printf("ZEMBHOST v0.5rev1\n");
    printf("syntax  : ZEMBHOST <nodeid> <com-handle> [-abortkey=<n>] [-log=<name>] \n");
    printf("                                         [-abortinactive=<n>]\n");
    printf("example : ZEMBHOST 01 5 -log=c:\\logs\\zembhost.log -abortkey=24\n\n");
    printf("<nodeid> is used to distinguish multiple lines (Maximus parameter %%K)\n\n");
    printf("<com-handle> is a file handle of the port      (Maximus parameter %%P)\n\n");
    printf("-abortkey specifies a key (ascii-code) which will abort the door session if\n");
    printf("          pressed twice (example: -abortkey=24  -> two times ^X aborts)\n\n");
    printf("-log=name specifies an alternative name and path for the zembhost logfile\n"
           "          default is 'zembhost.log'\n\n-abortinactive=<n>\n"
           "          specifies the number of inactive 10 second intervals after which\n");
    printf("          the door will be terminated\n\n");
    printf("Do not forget to start the ZEMBPORT/ZEMBDOOR-session before starting ZEMBHOST\n");
    printf("ZEMBHOST will timeout after 40 seconds if no Dos-Session has responded so far.\n");
    fflush(stdout);
}

// "99999999999" gives 2147483647, and "abc" gives 0. Where long is 32 bits, strtol already stops
// at LONG_MAX, so the range checks matter only where long is wider.
int32_t readnumber(const char *text)
{
    // strtol reads like atoi but saturates instead of overflowing; a number
    // past the 32-bit range stays at the range's end, so a mistyped huge COM
    // handle can never wrap round to a small one that names another file.
    long v = strtol(text, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return (int32_t)v;
}

// The loop stops at the end of the prefix. A shorter arg fails on its NUL against a prefix
// character, so no reading goes past arg. "-LOG=x" with "-log=" gives "x", and "-log=" alone gives
// an empty value.
const char *optionvalue(const char *arg, const char *prefix)
{
    for (; *prefix; arg++, prefix++)
        if (tolower((unsigned char)*arg) != tolower((unsigned char)*prefix))
            return nullptr;
    return arg;
}

const char *badnodeid(const char *node)
{
    if (!*node)
        return "is empty";
    if (strlen(node) > NODENO_MAX)
        return "is longer than 9 characters";
    // ".." is refused anywhere in the id, so "a..b" fails while single dots pass.
    if (strstr(node, ".."))
        return "contains \"..\"";
    for (const unsigned char *p = (const unsigned char *)node; *p; p++) {
        if (*p < 0x20 || *p == 0x7f)
            return "contains a control character";
        // Path separators, drive colon, wildcards and the characters DOS
        // refuses in file names would change what the flag-file and pipe
        // names point to.
        if (strchr("/\\:*?\"<>|", *p))
            return "contains a character not allowed in file names";
    }
    return nullptr;
}

// The data and idle names are the same length, so one length check covers both buffers. Each
// buffer needs FLAGPATH_MAX+1 bytes.
int makeflagpaths(const char *dir, const char *node, char *data, char *nope)
{
    size_t dl = strlen(dir);
    // A separator is added only after a non-empty directory not already ending in '\'. An empty
    // directory gives a bare "ZEMBDATA.<node>".
    const char *sep = (dl && dir[dl - 1] != '\\') ? "\\" : "";
    // For example, "C:\FLAGS" with node "01" counts 8 + 1 + 9 + 2 = 20 and gives
    // "C:\FLAGS\ZEMBDATA.01".
    size_t total = dl + strlen(sep) + strlen("ZEMBDATA.") + strlen(node);
    if (total > FLAGPATH_MAX)
        return -1;
    snprintf(data, FLAGPATH_MAX + 1, "%s%sZEMBDATA.%s", dir, sep, node);
    snprintf(nope, FLAGPATH_MAX + 1, "%s%sZEMBNOPE.%s", dir, sep, node);
    return 0;
}

// How much of a refused argument a message repeats: enough to recognise
// it, never so much that the reason is cut off the end of the message.
#define SHOWN_MAX 60

// argv[1] must exist. A refused id is quoted to at most SHOWN_MAX characters, with "..." marking a
// cut, so the reason always fits in msg.
int checkargs(int argc, char **argv, char *msg, size_t msglen)
{
    const char *why = badnodeid(argv[1]);
    if (why) {
        snprintf(msg, msglen, "Node id '%.*s%s' %s\n", SHOWN_MAX, argv[1],
                 strlen(argv[1]) > SHOWN_MAX ? "..." : "", why);
        return 1;
    }
    char data[FLAGPATH_MAX + 1], nope[FLAGPATH_MAX + 1];
    for (int i = 3; i < argc; i++) {
        const char *v = optionvalue(argv[i], "-log=");
        if (v && strlen(v) > LOGNAME_MAX) {
            snprintf(msg, msglen, "Log file name is longer than %d characters\n", LOGNAME_MAX);
            return 1;
        }
        // The test for a flag directory is the same as in takeoptions: an argument not starting
        // with '-'. data and nope serve here only as scratch space for the length check.
        if (argv[i][0] != '-' && makeflagpaths(argv[i], argv[1], data, nope) != 0) {
            snprintf(msg, msglen, "Flag file path in '%.*s%s' is longer than %d characters\n",
                     SHOWN_MAX, argv[i], strlen(argv[i]) > SHOWN_MAX ? "..." : "", FLAGPATH_MAX);
            return 1;
        }
    }
    return 0;
}

// The flag paths are emptied first, so they stay empty when no directory is given. When several
// directories are given, the last one stays in flagdata and flagnope.
int takeoptions(int argc, char **argv)
{
    flagdata[0] = 0;
    flagnope[0] = 0;
    for (int i = 3; i < argc; i++) {
        const char *arg = argv[i];
        const char *v;
        // abortkey keeps only the low 8 bits, so 280 gives 24.
        if ((v = optionvalue(arg, "-abortkey=")) != nullptr) {
            abortkey = (uint8_t)readnumber(v);
        } else if ((v = optionvalue(arg, "-log=")) != nullptr) {
            snprintf(logfilename, sizeof logfilename, "%s", v);
        } else if ((v = optionvalue(arg, "-abortinactive=")) != nullptr) {
            abortinactive = readnumber(v);
        } else if ((v = optionvalue(arg, "-telnet")) != nullptr && *v == 0) {
            telnetmode = 1;
        } else if (arg[0] == '-') {
            // unknown options are ignored
        } else {
            // nodeno must already hold the node id. The result is not checked, because checkargs
            // refused every directory whose paths would not fit.
            makeflagpaths(arg, nodeno, flagdata, flagnope);
            if (create_file(flagnope) != 0) {
                printf("Unable to create file '%s'!!\n", flagnope);
                fflush(stdout);
                return 1;
            }
            // After this, only the idle-named flag file exists for this directory.
            deleteflag(flagdata);
        }
    }
    return 0;
}
