#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "base/NumberText.h"
#include "collada/ColladaLoader.h"

namespace {

// strtod under the "C" locale: what the conversions must give.
double cStrtod(const std::string& text)
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, c);
}

// The pieces of a text cut at runs of spaces, the plain way.
std::vector<std::string> pieces(const std::string& text)
{
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (c == ' ') {
            if (!current.empty()) out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

// Texts of the kinds documents hold, and the odd ones around the fast path's
// limits: 15 and 16 significant digits, powers of ten up to 22 and beyond,
// zeros, exponents without digits, signs, hexadecimal, infinities.
const char* const kNumbers[] = {
    "0", "-0", "1", "-1.5", "0.1", "3.14159", "1e5", "1E-5", "2.5e+3", "1e", "1e+", "1e-x", ".5", "5.", "-.5e1",
    "123456789012345", "1234567890123456", "12345678901234567890", "0.000000000000000000000000000123",
    "1e22", "1e23", "9007199254740993", "4.9e-324", "1.7976931348623157e308", "1e309", "-1e400", "1e-400",
    "0x1p3", "-0X10", "inf", "-INF", "nan", "1,5", "+2", "+-2", "--2", ".", "-", "e5", "0000000000000000000001.5",
    "100000000000000000000000", "0.30000000000000004", "6.02214076e23", "1.000000000000000000001",
};

}  // namespace

TEST(NumberText, ToDoubleReadsAsStrtodInTheCLocale)
{
    for (const char* text : kNumbers) {
        SCOPED_TRACE(text);
        const double expected = cStrtod(text);
        const double got = numtext::toDouble(text);
        if (std::isnan(expected)) EXPECT_TRUE(std::isnan(got));
        else EXPECT_EQ(got, expected);
        EXPECT_EQ(std::signbit(got), std::signbit(expected));
    }
    // Random plain decimals of up to 17 digits with exponents around the
    // fast path's range, each with every prefix.
    std::mt19937 random(12);
    for (int i = 0; i < 3000; ++i) {
        std::string text = std::to_string(random() % 100000000) + "." + std::to_string(random() % 1000000000);
        if (random() % 2) text += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
        if (random() % 3 == 0) text = "-" + text;
        for (std::size_t n = 0; n <= text.size(); ++n) {
            const std::string prefix = text.substr(0, n);
            ASSERT_EQ(numtext::toDouble(prefix), cStrtod(prefix)) << prefix;
        }
    }
}

// GTK sets LC_NUMERIC from the user's settings; the conversions ignore it.
TEST(NumberText, ConversionsIgnoreADecimalCommaLocale)
{
    if (!test::setDecimalCommaLocale()) GTEST_SKIP() << "no decimal-comma locale here";
    ASSERT_EQ(std::atof("0.5"), 0.0) << "the locale does not use a decimal comma";
    std::vector<double> got;
    for (const char* text : {"0.5", "1,5", "-2.25e1", "1e400", "123456789012345678.5"})
        got.push_back(numtext::toDouble(text));
    ErrorLog log("numbers_log.txt");
    ColladaLoader loader(log);
    const int count = loader.splitNumbers("0.5 1,5 2");
    const double first = loader.numberAsDouble(0), second = loader.numberAsDouble(1);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(got, (std::vector<double>{0.5, 1.0, -22.5, HUGE_VAL, 123456789012345678.5}));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(first, 0.5);
    EXPECT_EQ(second, 1.0) << "the comma ends the number";
}

// Every prefix of a number list: counting and splitting agree with the plain
// cut at spaces, and every piece converts as strtod does.
TEST(NumberText, CountsAndSplitsEveryPrefixOfAList)
{
    std::string list = "  1.5 -2e3\t4  ";
    for (const char* text : kNumbers) list += std::string(text) + (list.size() % 3 ? " " : "   ");
    list += std::string(40, ' ') + "7 " + std::string(70, '9') + "\n";
    ErrorLog log("numbers_log.txt");
    ColladaLoader loader(log);
    for (std::size_t n = 0; n <= list.size(); ++n) {
        const std::string prefix = list.substr(0, n);
        SCOPED_TRACE(prefix);
        const std::vector<std::string> expected = pieces(prefix);
        ASSERT_EQ(numtext::countPieces(prefix, 1000000), expected.size());
        ASSERT_EQ(loader.countNumbers(prefix), static_cast<int>(expected.size()));
        ASSERT_EQ(loader.splitNumbers(prefix), static_cast<int>(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::string piece = expected[i].substr(0, ColladaLoader::kMaxNumberText);
            ASSERT_EQ(loader.number(static_cast<int>(i)), piece);
            const double value = cStrtod(piece);
            if (!std::isnan(value)) {
                ASSERT_EQ(loader.numberAsDouble(static_cast<int>(i)), value) << piece;
            }
        }
    }
    // The count stops at its limit, as the number table does.
    EXPECT_EQ(numtext::countPieces(list, 5), 5u);
    EXPECT_EQ(numtext::countPieces(std::string(100, 'x'), 0), 0u);
}
