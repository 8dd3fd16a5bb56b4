// Command words as both front ends read them: numbers that are a whole first word and fit in 64
// bits or are held to a range, words cut to their buffer, lines split at every kind of blank.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/words.h"

namespace {

TEST(Words, ReadNumberTakesAWholeFirstWordThatFitsIn64Bits) {
    const struct {
        const char* text;
        bool read;
        int64_t value;
    } cases[] = {
        {"42", true, 42},
        {" \t42\n", true, 42},
        {"42 and more", true, 42},
        {"+7", true, 7},
        {"-300", true, -300},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"12x", false, 0},
        {"x12", false, 0},
        {"1.5", false, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows whether a refused word leaves the output alone: "12x" must return
        // false and keep -1, not 12. The 0 in the refused rows is never compared.
        int64_t value = -1;
        EXPECT_EQ(ReadNumber(c.text, &value), c.read) << c.text;
        EXPECT_EQ(value, c.read ? c.value : -1) << c.text;
    }
}

// The ends of the range are those of the UCI Hash option; beyond 64 bits counts as beyond them.
TEST(Words, ReadNumberInRangeHoldsEveryNumberToTheRange) {
    const struct {
        const char* text;
        bool read;
        int64_t value;
    } cases[] = {
        {"42", true, 42},
        {"1", true, 1},
        {"160", true, 160},
        {"161", true, 160},
        {"8796093022208", true, 160},
        {"9223372036854775807", true, 160},
        {"99999999999999999999999999", true, 160},
        {"0", true, 1},
        {"-5", true, 1},
        {"-99999999999999999999999999", true, 1},
        {" +99999999999999999999999999\r\n", true, 160},
        {"", false, 0},
        {"-", false, 0},
        {"64MB", false, 0},
        {"99999999999999999999999999x", false, 0},
    };
    for (const auto& c : cases) {
        int64_t value = -1;
        EXPECT_EQ(ReadNumberInRange(c.text, 1, 160, &value), c.read) << c.text;
        EXPECT_EQ(value, c.read ? c.value : -1) << c.text;
    }
    int64_t value = 0;
    ASSERT_TRUE(ReadNumberInRange("-99999999999999999999", INT64_MIN, INT64_MAX, &value));
    EXPECT_EQ(value, INT64_MIN);
    ASSERT_TRUE(ReadNumberInRange("99999999999999999999", INT64_MIN, INT64_MAX, &value));
    EXPECT_EQ(value, INT64_MAX);
}

TEST(Words, ReadWordSkipsBlanksAndStopsAtTheBufferOrTheNextBlank) {
    // Room for five characters and the terminator, so "usermove" is cut to "userm" and the
    // returned pointer stands at "ove", inside the same word.
    char word[6];
    const char* text = " \tusermove e2e4";
    const char* rest = ReadWord(text, word, sizeof word);
    EXPECT_STREQ(word, "userm");
    EXPECT_STREQ(rest, "ove e2e4");
    rest = ReadWord("go\r\n", word, sizeof word);
    EXPECT_STREQ(word, "go");
    EXPECT_STREQ(rest, "\r\n");
    // Input of blanks alone must still write the terminator, or "go" from the previous call would
    // remain.
    ReadWord(" \n", word, sizeof word);
    EXPECT_STREQ(word, "");
}

TEST(Words, SplitWordsSplitsAtEveryBlank) {
    // A run of mixed blanks is one separator: the three between startpos and moves give no empty
    // word.
    EXPECT_EQ(SplitWords(" position\tstartpos \v moves\fe2e4\r\n"),
              (std::vector<std::string>{"position", "startpos", "moves", "e2e4"}));
    EXPECT_TRUE(SplitWords(" \t\r\n").empty());
    EXPECT_TRUE(SplitWords("").empty());
}

} // namespace
