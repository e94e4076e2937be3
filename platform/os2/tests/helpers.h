// Small helpers shared by the layer's tests.
#ifndef ZEMB_OS2_TEST_HELPERS_H
#define ZEMB_OS2_TEST_HELPERS_H

#include <string>

// A fresh private directory, removed with its contents by ~tempdir.
struct tempdir {
    std::string path;
    tempdir();
    ~tempdir();
};

// Milliseconds on a monotonic clock.
long long msnow();

// Runs fn in a forked child and returns its wait status; the child ends
// with fn's return value.  Output the child writes to the returned text.
int inchild(int (*fn)(void *), void *arg, std::string *output = nullptr, int timeoutms = 10000);

#endif
