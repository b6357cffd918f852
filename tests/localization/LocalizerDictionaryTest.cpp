/*
 * Checks the sorted name=value dictionary: where Add puts an entry and what it returns, that names
 * compare without regard to case so only the first of two equal names survives, and how values are
 * read by name or position, set, and deleted with bounds checks.
 */
#include "localization/LocalizerDictionary.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(LocalizerDictionary, KeepsEntriesSortedAndTheFirstOfEachName) {
    TLocalizerDictionary dictionary;
    // Add returns the position the entry landed at: "b=2" goes to 0 in the empty dictionary, then
    // "A=1" sorts ahead of it regardless of case, also landing at 0 and moving "b=2" to 1.
    EXPECT_EQ(dictionary.Add(QStringLiteral("b=2")), 0);
    EXPECT_EQ(dictionary.Add(QStringLiteral("A=1")), 0);
    // "B" and "b" are the same name, so the later entry is refused with -1 and the value stays
    // "2", as checked below.
    EXPECT_EQ(dictionary.Add(QStringLiteral("B=second")), -1);
    EXPECT_EQ(dictionary.Add(QStringLiteral("c")), 2);
    ASSERT_EQ(dictionary.Count(), 3);
    EXPECT_EQ(dictionary.Strings(0), QStringLiteral("A=1"));
    EXPECT_EQ(dictionary.Strings(1), QStringLiteral("b=2"));
    EXPECT_EQ(dictionary.Strings(2), QStringLiteral("c"));
    EXPECT_EQ(dictionary.IndexOfName(QStringLiteral("C")), 2) << "a bare name is its own name";
    EXPECT_EQ(dictionary.GetValue(QStringLiteral("B")), QStringLiteral("2"));
}

TEST(LocalizerDictionary, ValuesByNameAndPosition) {
    TLocalizerDictionary dictionary;
    dictionary.Add(QStringLiteral("Key=a=b"));
    EXPECT_EQ(dictionary.GetValue(QStringLiteral("key")), QStringLiteral("a=b"))
        << "the name ends at the first separator";
    EXPECT_EQ(dictionary.GetValue(QStringLiteral("Missing")), QString());
    EXPECT_EQ(dictionary.GetValueFromIndex(-1), QString());
    EXPECT_EQ(dictionary.GetValueFromIndex(1), QString());

    // SetValue rewrites the whole entry with the name as given, so "Key=a=b" becomes "KEY=".
    dictionary.SetValue(QStringLiteral("KEY"), QString());
    ASSERT_EQ(dictionary.Count(), 1) << "an empty value keeps the entry";
    EXPECT_EQ(dictionary.Strings(0), QStringLiteral("KEY="));

    // "Another" sorts ahead of "KEY", so the new entry lands at index 0.
    dictionary.SetValue(QStringLiteral("Another"), QStringLiteral("x"));
    EXPECT_EQ(dictionary.Names(0), QStringLiteral("Another"));
    EXPECT_EQ(dictionary.GetValueFromIndex(0), QStringLiteral("x"));
    EXPECT_EQ(dictionary.NameValueSeparator(), QLatin1Char('='));

    // Out-of-range positions throw on both sides and remove nothing, so the count stays 2.
    EXPECT_THROW(dictionary.Delete(2), std::out_of_range);
    EXPECT_THROW(dictionary.Delete(-1), std::out_of_range);
    EXPECT_EQ(dictionary.Count(), 2);
}

} // namespace
