/*
 * Checks MessageRate, which turns two counter readings and the elapsed time in microseconds into
 * messages per second, across a restarted counter, a 32-bit wrap and time going backwards. Also
 * checks FormatMessageRate's locale-dependent text.
 */
#include "display/LINClientDisplay.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <limits>

namespace {

TEST(MessageRateTest, CountsPerSecondOfTargetTime) {
    struct Case {
        std::int32_t count, oldCount;
        std::uint64_t elapsed;
        double rate;
        const char* what;
    } cases[] = {
        {650, 500, 1000000, 150.0, "150 messages in one second"},
        {20, 0, 500000, 40.0, "counter restarted: counted from zero"},
        {std::numeric_limits<std::int32_t>::min() + 9, std::numeric_limits<std::int32_t>::max(),
         1000000, 10.0, "32-bit counter wrapped"},
        {10, 0, std::numeric_limits<std::uint64_t>::max() - 5, 0.0,
         "target time went back: the unsigned difference is huge"},
    };
    // In the wrap case, min + 9 minus max is 10 modulo 2^32, giving 10 per second. In the last
    // case, 10 messages over about 1.8e13 seconds falls within the tolerance of 0.
    for (const Case& c : cases)
        EXPECT_NEAR(MessageRate(c.count, c.oldCount, c.elapsed), c.rate, 1e-9) << c.what;
}

TEST(MessageRateTest, OneDecimalWithTheLocalesSeparatorAndNoGrouping) {
    struct Case {
        QLocale locale;
        double rate;
        const char* text;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), 150.0, "150.0"},
        {QLocale(QLocale::German, QLocale::Germany), 150.0, "150,0"},
        {QLocale(QLocale::German, QLocale::Germany), 1234.56, "1234,6"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 0.04, "0.0"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 12345.0, "12345.0"},
    };
    // setDefault is global, so the locale in force before the loop is restored after it.
    const QLocale previous;
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(FormatMessageRate(c.rate), c.text);
    }
    QLocale::setDefault(previous);
}

} // namespace
