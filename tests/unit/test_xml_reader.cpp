#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "TestSupport.h"
#include "collada/XmlReader.h"

namespace {

std::string escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

// The current element as name, '+' (open) or '-' (closing), [text] when it
// has one, and its attributes in order as {name=value ...}.
std::string describe(const XmlReader& reader)
{
    const XmlElement& e = reader.element();
    std::string out = escaped(reader.tagName()) + (reader.isOpen() ? "+" : "-");
    if (e.text()) out += "[" + escaped(e.text()) + "]";
    if (e.attributeCount() > 0) {
        out += "{";
        for (int i = 0; i < e.attributeCount(); ++i)
            out += (i ? " " : "") + e.attributeName(i) + "=" + e.attributeValue(i);
        out += "}";
    }
    return out;
}

std::vector<std::string> readAll(XmlReader& reader)
{
    std::vector<std::string> elements;
    while (reader.nextElement()) elements.push_back(describe(reader));
    return elements;
}

std::vector<std::string> readFileElements(const std::string& text)
{
    XmlReader reader;
    EXPECT_TRUE(reader.open(test::writeFile("doc.xml", text)));
    return readAll(reader);
}

}  // namespace

TEST(XmlReader, ReadsEachLineAsOneElement)
{
    const std::string long256(256, 'v');
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> expected;
    } cases[] = {
        {"first line is nil, tag with attributes and text",
         "<?xml version=\"1.0\"?>\n    <float_array id=\"a1\" count=\"6\">0 0 0 1 1 1</float_array>\n",
         {"nil+", "float_array+[0 0 0 1 1 1]{id=a1 count=6}"}},
        {"at most three attributes, self-closing slash dropped",
         "x\n      <input semantic=\"TEXCOORD\" offset=\"2\" set=\"0\" source=\"x\"/>\n"
         "      <input semantic=\"VERTEX\"/>\n",
         {"value+[x\\n]", "input+{semantic=TEXCOORD offset=2 set=0}", "input+{semantic=VERTEX}"}},
        {"closing tags carry nothing",
         "x\n    </node>\n  </node id=\"n\">\n",
         {"value+[x\\n]", "node-", "node-"}},
        {"text-only lines keep indentation and line break; first line too",
         "plain first\n   1 2 3\n\n",
         {"value+[plain first\\n]", "value+[   1 2 3\\n]", "value+[\\n]"}},
        {"unindented tag is misread",
         "x\n<node id=\"box\">\n<p>1 2</p>\n",
         {"value+[x\\n]", "\\n+", "1+"}},
        {"text beginning with '/' or holding a line break is none",
         "x\n    <init_from>/textures/a.png</init_from>\n    <node id=\"n\">\n    <name>abc\n",
         {"value+[x\\n]", "init_from+", "node+{id=n}", "name+"}},
        {"second tag on the line becomes the text; bare self-closing keeps its slash",
         "x\n    <diffuse><color>1 0 0 1</color>\n    <p/>\n",
         {"value+[x\\n]", "diffuse+[color]", "p/+"}},
        {"only spaces separate words",
         "x\n    <node\tid=\"a\">\n    <a   b=c    d=\"e\">\n",
         {"value+[x\\n]", "node\\tid=\"a\"+", "a+{b=c d=e}"}},
        {"attribute words without name or value yield nothing",
         "x\n    <a x= =y z==w>\n    <a q=\"\" r='s' u=v>\n    <a v=\"1 2\" w=\"3\">\n",
         {"value+[x\\n]", "a+{z=w}", "a+{r='s' u=v}", "a+{v=1 w=3}"}},
        {"CR LF ends a line like LF",
         "x\r\n    <p>1 2</p>\r\n    <node id=\"n\">\r\n  7 8\r\n",
         {"value+[x\\n]", "p+[1 2]", "node+{id=n}", "value+[  7 8\\n]"}},
        {"a line of delimiters only, last line without break",
         "x\n<>", {"value+[x\\n]", "value+"}},
        {"attribute names and values cut to 255",
         "x\n    <a " + long256 + "=" + long256 + ">\n",
         {"value+[x\\n]", "a+{" + long256.substr(0, 255) + "=" + long256.substr(0, 255) + "}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readFileElements(c.file), c.expected);
    }
}

TEST(XmlReader, AttributeLookupIsExactAndForgetsThePreviousElement)
{
    XmlReader reader;
    ASSERT_TRUE(reader.open(test::writeFile("attrs.xml", "x\n  <a id=\"1\" id=\"2\" Name=\"n\">\n  <b>\n  </a>\n")));
    ASSERT_TRUE(reader.nextElement());
    ASSERT_TRUE(reader.nextElement());
    ASSERT_NE(reader.attribute("id"), nullptr);
    EXPECT_STREQ(reader.attribute("id"), "1");
    EXPECT_STREQ(reader.attribute("Name"), "n");
    EXPECT_EQ(reader.attribute("name"), nullptr);
    EXPECT_EQ(reader.attribute("i"), nullptr);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(reader.nextElement());
        EXPECT_EQ(reader.attribute("id"), nullptr);
        EXPECT_EQ(reader.attribute("Name"), nullptr);
    }
    // text() is never null: an empty, writable text when there is none.
    EXPECT_STREQ(reader.text(), "");
}

TEST(XmlReader, RewindReadsTheFirstLineLikeAnyOther)
{
    XmlReader reader;
    ASSERT_TRUE(reader.open(test::writeFile("rewind.xml", "  <COLLADA version=\"1\">\n  </COLLADA>\n")));
    const std::vector<std::string> first = readAll(reader);
    EXPECT_EQ(first, (std::vector<std::string>{"nil+", "COLLADA-"}));
    EXPECT_FALSE(reader.nextElement());  // stays at the end until rewind
    reader.rewind();
    EXPECT_EQ(readAll(reader), (std::vector<std::string>{"COLLADA+{version=1}", "COLLADA-"}));
    EXPECT_EQ(reader.lineNumber(), 3);

    // Opening again (here the same file) brings "nil" back.
    ASSERT_TRUE(reader.open(reader.path()));
    EXPECT_EQ(readAll(reader), first);
}

TEST(XmlReader, UnopenableFileFindsNothing)
{
    XmlReader reader;
    EXPECT_FALSE(reader.open("no/such/file.dae"));
    EXPECT_FALSE(reader.nextElement());
    reader.rewind();
    EXPECT_FALSE(reader.nextElement());
    XmlReader never;
    EXPECT_FALSE(never.nextElement());
}

TEST(XmlReader, SplitsALineLongerThanTheBuffer)
{
    // "    <p>" + numbers + "</p>\n", longer than the buffer by 100 characters.
    const std::size_t piece = XmlReader::kLineBuffer - 1;
    std::string numbers;
    while (numbers.size() < piece - 7 + 100) numbers += "1 ";
    const std::string line = "    <p>" + numbers + "</p>\n";
    XmlReader reader;
    ASSERT_TRUE(reader.open(test::writeFile("long.xml", "x\n" + line + "    <q>\n")));
    ASSERT_TRUE(reader.nextElement());

    ASSERT_TRUE(reader.nextElement());
    EXPECT_EQ(reader.tagName(), "p");
    EXPECT_EQ(std::string(reader.text()), numbers.substr(0, piece - 7));

    // The rest of the line is a line of its own: its first piece is text
    // before "</p>", which makes a closing "p" with no text.
    ASSERT_TRUE(reader.nextElement());
    EXPECT_EQ(describe(reader), "p-");
    ASSERT_TRUE(reader.nextElement());
    EXPECT_EQ(describe(reader), "q+");
    EXPECT_FALSE(reader.nextElement());
    EXPECT_EQ(reader.lineNumber(), 3);
}

// Every prefix of a document, each in a file of its own: run under the
// sanitizers, any read beyond a line shows.
TEST(XmlReader, ReadsEveryPrefixOfADocument)
{
    const std::string doc =
        "<?xml version=\"1.0\"?>\n  <COLLADA>\n    <float_array id=\"a\" count=\"3\">1 2 3</float_array>\n"
        "    <input semantic=\"NORMAL\" offset=\"1\"/>\n    <p>0 1 2</p>\n   4 5 6\n  </COLLADA>\n";
    const std::string file = std::filesystem::is_directory("/dev/shm")
                                 ? "/dev/shm/" + std::to_string(getpid()) + "_prefix.xml"
                                 : std::string("prefix.xml");
    XmlReader reader;
    for (std::size_t n = 0; n <= doc.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(reader.open(test::writeFile(file, doc.substr(0, n))));
        const std::vector<std::string> elements = readAll(reader);
        const std::size_t lines = std::count(doc.begin(), doc.begin() + n, '\n') + (n > 0 && doc[n - 1] != '\n');
        EXPECT_EQ(elements.size(), lines);
    }
    reader.close();
    std::remove(file.c_str());
}
