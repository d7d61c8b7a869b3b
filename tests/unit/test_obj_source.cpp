// ObjSource reading a mapped file must give exactly what the same text read
// from memory gives, for every prefix of a file and across the pages it hands
// back while reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "obj/ObjSource.h"

namespace {

// Everything a pass sees: tokens, numbers, line remainders, in one trace.
std::string walk(ObjSource& source)
{
    std::string trace;
    std::string_view token;
    while (source.readToken(token)) {
        trace += "[" + std::string(token) + "]";
        if (token == "v") {
            float f = -7;
            for (int i = 0; i < 3; ++i) trace += source.readFloat(f) ? std::to_string(f) + "," : "x,";
        } else if (token == "f") {
            int n = -7;
            while (source.readInt(n)) {
                trace += std::to_string(n);
                trace += source.matchChar('/') ? "/" : " ";
            }
        } else {
            trace += "<" + std::string(source.readRestOfLine()) + ">";
        }
    }
    return trace;
}

const char kText[] =
    "# comment line\r\nmtllib a.mtl\nv 1.5 -2 3e2\nv 0.25\t0.5 .75\nvt 0.1 0.2\n"
    "f 1/2/3 4//5 6\ng group name here\nf 1 2 3 4\n";

}  // namespace

TEST(ObjSource, MappedFileReadsAsTheTextForEveryPrefix)
{
    const std::string text = kText;
    for (std::size_t n = 0; n <= text.size(); ++n) {
        SCOPED_TRACE(n);
        const std::string prefix = text.substr(0, n);
        ObjSource memory(prefix);
        ObjSource file;
        ASSERT_TRUE(file.loadFile(test::writeFile("prefix.obj", prefix)));
        EXPECT_EQ(file.text(), prefix);
        const std::string expected = walk(memory);
        EXPECT_EQ(walk(file), expected);
        file.rewind();
        EXPECT_EQ(walk(file), expected) << "a second pass reads the same";
    }
}

TEST(ObjSource, SecondPassOverHandedBackPagesReadsTheSame)
{
    // Well beyond the amount after which read pages go back.
    std::string text;
    for (int i = 0; text.size() < (20u << 20); ++i)
        text += "v " + std::to_string(i) + ".5 " + std::to_string(-i) + " 1e-3\nf 1/1/1 2//2 " + std::to_string(i) + "\n";
    ObjSource file;
    ASSERT_TRUE(file.loadFile(test::writeFile("big.obj", text)));
    const std::string first = walk(file);
    file.rewind();
    EXPECT_EQ(walk(file), first);
    ObjSource memory(text);
    EXPECT_EQ(walk(memory), first);
    EXPECT_EQ(file.lineAt(text.size()), memory.lineAt(text.size()));
}

TEST(ObjSource, MissingFileOrDirectoryGivesNoText)
{
    ObjSource source;
    EXPECT_FALSE(source.loadFile("no-such-file.obj"));
    EXPECT_TRUE(source.text().empty());
    EXPECT_FALSE(source.loadFile("."));
    EXPECT_TRUE(source.text().empty());
    std::string_view token;
    EXPECT_FALSE(source.readToken(token));
}

TEST(ObjSource, EmptyFileIsAnEmptyText)
{
    ObjSource source;
    EXPECT_TRUE(source.loadFile(test::writeFile("empty.obj", "")));
    EXPECT_TRUE(source.text().empty());
    EXPECT_TRUE(source.atEnd());
}

// The number conversions against the C library's under the "C" locale, for
// every prefix of each text: the same value and the same length consumed.
TEST(ObjSource, NumbersMatchTheCLibraryForEveryPrefix)
{
    const char* texts[] = {"  -12.5e+3x", "\t+0.000125/", "\n42//7", "-2147483649 ", "2147483647",
                           "9999999999999", ".5", "-.25e-2", "1e40", "1e-50", "0x1A", "+-3", "inf", "-0",
                           "-1e-50", "-1e-400", "1e-400", "-1e400"};
    for (const char* full : texts) {
        const std::string text = full;
        for (std::size_t n = 0; n <= text.size(); ++n) {
            const std::string prefix = text.substr(0, n);
            SCOPED_TRACE("\"" + prefix + "\"");
            char* end = nullptr;
            errno = 0;
            const long long wide = std::strtoll(prefix.c_str(), &end, 10);
            const bool digitsRead = end != prefix.c_str();
            int i = -7;
            const std::size_t usedInt = objParseInt(prefix, i);
            EXPECT_EQ(usedInt, digitsRead ? static_cast<std::size_t>(end - prefix.c_str()) : 0u);
            if (digitsRead && errno == 0) {
                EXPECT_EQ(i, static_cast<int>(std::clamp<long long>(wide, INT_MIN, INT_MAX)));
            } else if (digitsRead) {
                EXPECT_EQ(i, wide < 0 ? INT_MIN : INT_MAX);
            } else {
                EXPECT_EQ(i, -7);
            }
            // The source's own reading gives the same value and stops at the same place.
            ObjSource source{std::string(prefix)};
            int fromSource = -7;
            EXPECT_EQ(source.readInt(fromSource), usedInt != 0);
            EXPECT_EQ(fromSource, i);
            if (usedInt != 0) {
                EXPECT_EQ(source.position(), usedInt);
            }

            // Hexadecimal texts are not numbers of the format: the C library
            // reads them, so only the decimal texts are compared.
            if (prefix.find('x') != std::string::npos && prefix.find("0x") != std::string::npos) continue;
            const float expected = std::strtof(prefix.c_str(), &end);
            const std::size_t expectedUsed = static_cast<std::size_t>(end - prefix.c_str());
            float f = -7.0f;
            const std::size_t usedFloat = objParseFloat(prefix, f);
            EXPECT_EQ(usedFloat, expectedUsed);
            if (expectedUsed > 0) {
                EXPECT_EQ(f, expected);
                EXPECT_EQ(std::signbit(f), std::signbit(expected));  // underflow keeps its sign: -0
            } else {
                EXPECT_EQ(f, -7.0f);
            }
        }
    }
}

// Short decimals ("-12.375", the form exporters write) take a quicker road
// than long or exponent forms; on either road the value is the correctly
// rounded one, bit for bit, and the length is the C library's.
TEST(ObjSource, ShortAndLongDecimalsRoundAsTheCLibraryDoes)
{
    std::vector<std::string> texts = {"1234567", "12345678", "16777217", "0.1234567", "0.12345678",
                                      "-9999999", "9999999.5", "1.", "-1.x", "-0.0000", "0000001.5",
                                      "1.5.3", "3.25e2", "7E-1", "2.5f", "-.5", "00.000001", "0.3333333"};
    std::mt19937 random(12345);
    for (int n = 0; n < 200000; ++n) {
        std::string text = (random() % 2) ? "-" : "";
        const int whole = 1 + static_cast<int>(random() % 5);
        const int fraction = static_cast<int>(random() % 8);
        for (int d = 0; d < whole; ++d) text += static_cast<char>('0' + random() % 10);
        if (fraction > 0 || random() % 4 == 0) text += '.';
        for (int d = 0; d < fraction; ++d) text += static_cast<char>('0' + random() % 10);
        text += " ";
        texts.push_back(text);
    }
    int mismatches = 0;
    for (const std::string& text : texts) {
        char* end = nullptr;
        const float expected = std::strtof(text.c_str(), &end);
        float f = -7.0f;
        const std::size_t used = objParseFloat(text, f);
        const bool same = used == static_cast<std::size_t>(end - text.c_str()) &&
                          std::memcmp(&f, &expected, sizeof f) == 0;
        if (!same && ++mismatches <= 5) ADD_FAILURE() << "\"" << text << "\": " << f << " vs " << expected;
    }
    EXPECT_EQ(mismatches, 0);
}

// GTK sets LC_NUMERIC from the user's settings; the conversions ignore it.
TEST(ObjSource, NumbersIgnoreADecimalCommaLocale)
{
    if (!test::setDecimalCommaLocale()) GTEST_SKIP() << "no decimal-comma locale here";
    ASSERT_EQ(std::atof("0.5"), 0.0) << "the locale does not use a decimal comma";
    float f = 0;
    const std::size_t used = objParseFloat("0.5 1,5", f);
    int i = 0;
    const std::size_t usedInt = objParseInt(" 1,5", i);
    ObjSource source(std::string("v 0.25 1,5"));
    std::string_view token;
    float a = 0, b = 0;
    source.readToken(token);
    const bool readA = source.readFloat(a);
    const bool readB = source.readFloat(b);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(used, 3u);
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(usedInt, 2u);
    EXPECT_EQ(i, 1);
    EXPECT_TRUE(readA);
    EXPECT_EQ(a, 0.25f);
    EXPECT_TRUE(readB);
    EXPECT_EQ(b, 1.0f) << "the comma ends the number";
}
