// Command line of the host: usage text, checks made before anything is
// touched, option parsing and the flag-file paths.
#ifndef ZEMB_HOST_CMDLINE_H
#define ZEMB_HOST_CMDLINE_H

#include <cstddef>
#include <cstdint>

void printusage(void);

// Decimal number as the BBS passes it: leading blanks and a sign allowed,
// text without leading digits gives 0.
int32_t readnumber(const char *text);

// When arg starts with prefix (letter case ignored), returns the text behind
// the prefix, else nullptr.
const char *optionvalue(const char *arg, const char *prefix);

// Why a node id cannot be used in pipe and file names, or nullptr when it can.
const char *badnodeid(const char *node);

// Builds the data and idle flag-file paths for a flag directory; returns 0,
// or -1 when a path would not fit its FLAGPATH_MAX field.
int makeflagpaths(const char *dir, const char *node, char *data, char *nope);

// Checks every argument against its field and the node id against what a
// path may hold.  Returns 0 when the run may start, else 1 with a message in
// msg.  Nothing is touched.
int checkargs(int argc, char **argv, char *msg, size_t msglen);

// Takes the options from the third argument on into the run state, creating
// the idle flag file of each flag directory met.  Returns 0, or 1 after
// printing the message when a flag file cannot be created.
int takeoptions(int argc, char **argv);

#endif
