/*
 * Tests the placeholder replacement: setparamto writes the last two decimal digits of a number
 * over %P or %p. setparamtostr writes the first two characters of a value over %K or %k, padded
 * with blanks. Both work on a 512-byte copy of the text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "watch.h"

static std::string num(const char *text, int32_t n)
{
    char buf[512];
    strcpy(buf, text);
    setparamto(buf, "%P", n);
    return buf;
}

static std::string str(const char *text, const char *value)
{
    char buf[512];
    strcpy(buf, text);
    setparamtostr(buf, "%K", value);
    return buf;
}

TEST(Placeholders, ComHandleDigits)
{
    // A token is two characters wide and so is its replacement: 123 gives 23, -5 gives 05 from its
    // magnitude, and %%P keeps the first %.
    struct { const char *text; int32_t n; const char *out; } cases[] = {
        {"PROG %P", 5, "PROG 05"},
        {"-p%p", 5, "-p05"},
        {"%P", 12, "12"},
        {"%P", 123, "23"},
        {"%%P", 5, "%05"},
        {"%P%p%P", 7, "070707"},
        {"none", 5, "none"},
        {"%", 5, "%"},
        {"%P", -5, "05"},
        {"", 5, ""},
    };
    for (auto &c : cases)
        EXPECT_EQ(num(c.text, c.n), c.out) << c.text << " " << c.n;
}

TEST(Placeholders, NodeIdTwoCharacters)
{
    struct { const char *text, *value, *out; } cases[] = {
        {"node%K", "01", "node01"},
        {"%k", "7", "7 "},
        {"%K", "123", "12"},
        {"%K", "", "  "},
        {"a%Kb%kc", "01", "a01b01c"},
        // a node id that looks like the token is put in once, not forever
        {"%K", "%K", "%K"},
        {"%k%K", "%k", "%k%k"},
    };
    for (auto &c : cases)
        EXPECT_EQ(str(c.text, c.value), c.out) << c.text << " " << c.value;
}
