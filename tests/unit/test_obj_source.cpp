// ObjSource reading a mapped file must give exactly what the same text read
// from memory gives, for every prefix of a file and across the pages it hands
// back while reading.
#include <gtest/gtest.h>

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
