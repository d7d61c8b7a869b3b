/*
 * Feeds small XML texts to the line reader, the element parser and the document check, and
 * compares the results with lists written out by hand. Reader tests write the text to a file, open
 * it and pull elements with nextElement(); describe() turns the current element into one string,
 * so the expected lists are in that notation. The first line read after an open comes out under
 * the name nil when it holds a tag, and as plain text otherwise, which is why many inputs begin
 * with a line x. The document check is run on strings through checkXmlDocument() and, at the end,
 * on an opened file through the reader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "TestSupport.h"
#include "collada/XmlReader.h"

namespace {

// Line breaks and tabs become two visible characters, so an expected string with a backslash and
// an n stands for one real line break in the text. Other bytes, CR and UTF-8 included, go through
// unchanged.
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

// The current element as name, '+' (open) or '-' (closing), '/' when it is
// self-closing, [text] when it has one, and its attributes in order as
// {name=value ...}.
std::string describe(const XmlReader& reader)
{
    const XmlElement& e = reader.element();
    // A closing element is marked with '-', so an end tag standing alone shows as "node-". An
    // element whose text and end tag share its line gives one entry, such as "p+[0 1 2]", and no
    // "p-" after it.
    std::string out = escaped(reader.tagName()) + (reader.isOpen() ? "+" : "-");
    if (reader.isSelfClosing()) out += "/";
    // The element's own text is tested for null here, and without text no brackets appear. The
    // reader's text() differs: it gives an empty string in that case.
    if (e.text()) out += "[" + escaped(e.text()) + "]";
    if (e.attributeCount() > 0) {
        out += "{";
        for (int i = 0; i < e.attributeCount(); ++i)
            out += (i ? " " : "") + e.attributeName(i) + "=" + e.attributeValue(i);
        out += "}";
    }
    return out;
}

// Leaves the reader at its end, where nextElement() keeps returning false; reading the same file
// again needs rewind() or another open().
std::vector<std::string> readAll(XmlReader& reader)
{
    std::vector<std::string> elements;
    while (reader.nextElement()) elements.push_back(describe(reader));
    return elements;
}

// The elements of the text written to a file, read with the layout pass on
// or off.
std::vector<std::string> readFileElements(const std::string& text, bool layoutPass = true)
{
    XmlReader reader;
    reader.setLayoutPass(layoutPass);
    // EXPECT_TRUE is needed because ASSERT_TRUE works only in functions returning void. If the
    // open fails, the list below is empty and the caller's comparison fails as well.
    EXPECT_TRUE(reader.open(test::writeFile("doc.xml", text)));
    return readAll(reader);
}

}  // namespace

// The line rules alone: the layout pass off, every line of the file is one
// element.
TEST(XmlReader, ReadsEachLineAsOneElement)
{
    // One character past the 255 that are kept, so the row on cut names and values sees exactly
    // one character dropped. The text with blanks is 300 long and loses 45.
    const std::string long256(256, 'v');
    std::string blanks300;
    while (blanks300.size() < 300) blanks300 += "ab ";
    // Attributes a0="v 0" a1="v 1" ... for the attribute count rows, and the
    // ten of them that are read.
    auto numbered = [](int count) {
        // Gives count attributes, each with a blank inside its value: numbered(2) is a0 with "v 0"
        // and a1 with "v 1". The quotes have to hold for the blank to survive.
        std::string out;
        for (int i = 0; i < count; ++i) out += " a" + std::to_string(i) + "=\"v " + std::to_string(i) + "\"";
        return out;
    };
    std::string numberedRead = "{";
    // Built from kAttributeSlots while the rows ask for 10 and 11 attributes, so both rows match
    // this one string only as long as there are ten slots: a0 to a9 are read and a10 finds no
    // room.
    for (int i = 0; i < XmlElement::kAttributeSlots; ++i)
        numberedRead += (i ? " a" : "a") + std::to_string(i) + "=v " + std::to_string(i);
    numberedRead += "}";
    struct Case {
        // Shown through SCOPED_TRACE when a row fails, since the failing comparison is reported at
        // the same source line for every row.
        const char* name;
        // Pieces are cut at the angle brackets and the second one is taken as the tag, the first
        // being the indentation. In the unindented p line of the misread row the pieces are "p"
        // and "1 2", so the element is named 1, the part before the blank.
        std::string file;
        // One entry per line of the file, in describe() form. A line of text without a tag appears
        // under the name value and keeps its line break, so a blank line is an entry too.
        std::vector<std::string> expected;
    } cases[] = {
        {"first line is nil, tag with attributes and text",
         "<?xml version=\"1.0\"?>\n    <float_array id=\"a1\" count=\"6\">0 0 0 1 1 1</float_array>\n",
         {"nil+", "float_array+[0 0 0 1 1 1]{id=a1 count=6}"}},
        {"a fourth attribute is read, self-closing slash dropped",
         "x\n      <input semantic=\"TEXCOORD\" offset=\"2\" set=\"0\" source=\"x\"/>\n"
         "      <input semantic=\"VERTEX\"/>\n",
         {"value+[x\\n]", "input+/{semantic=TEXCOORD offset=2 set=0 source=x}", "input+/{semantic=VERTEX}"}},
        {"ten attributes are read, an eleventh is ignored; words without value take no slot",
         "x\n  <a " + numbered(10) + ">\n  <a w " + numbered(11) + " q=\"\">\n",
         {"value+[x\\n]", "a+" + numberedRead, "a+" + numberedRead}},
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
         {"value+[x\\n]", "diffuse+[color]", "p/+/"}},
        {"self-closing: open tags ending in '/' only, reset on every line",
         "<e/>\n  <x a=\"1\"/>\n  text/\n  <p/>\n  </x>\n  <x a=\"1\">\n  <x a=\"1\"/  >\n  </x/>\n  <x/y>\n"
         "  <p/>\n  <q>\n",
         {"nil+", "x+/{a=1}", "value+[  text/\\n]", "p/+/", "x-", "x+{a=1}", "x+/{a=1}", "x/-", "x/y+", "p/+/",
          "q+"}},
        {"only a space ends the name; tabs and CR separate attributes",
         "x\n    <node\tid=\"a\">\n    <a   b=c    d=\"e\">\n    <a b=\"1\"\tc='2'\rd=3\t/>\n"
         "    <a b=\"1 2\"\t\tc=\"3\"\r\t>\n",
         {"value+[x\\n]", "node\\tid=\"a\"+", "a+{b=c d=e}", "a+/{b=1 c=2 d=3}", "a+{b=1 2 c=3}"}},
        {"words without '=', empty names and empty values yield nothing",
         "x\n    <a x q=\"\" =w z==w r='' u=v>\n    <a u=>\n    <a x y>\n",
         {"value+[x\\n]", "a+{z=w u=v}", "a+", "a+"}},
        {"quoted values are read whole, blanks and the other quote included",
         "x\n    <material id=\"Material #0\" name=\"Material #0\">\n    <a v=\"1 2\" w=\"3\">\n"
         "    <a r='s t' q='say \"hi\"' w=\"it's\" e=\"  \">\n",
         {"value+[x\\n]", "material+{id=Material #0 name=Material #0}", "a+{v=1 2 w=3}",
          "a+{r=s t q=say \"hi\" w=it's e=  }"}},
        {"unquoted values end at a blank, '=' or '\"' and keep a trailing slash",
         "x\n    <a count=6 b=c d e=f/>\n    <a u=v\"w k=l=m n=it's>\n",
         {"value+[x\\n]", "a+/{count=6 b=c e=f/}", "a+{u=v k=l n=it's}"}},
        {"blanks around '=' are accepted",
         "x\n    <a id = \"x y\" k =v  s=  't'>\n    <a x= =y z==w>\n",
         {"value+[x\\n]", "a+{id=x y k=v s=t}", "a+{x=y z=w}"}},
        {"an unterminated quote takes the rest of the tag",
         "x\n    <a b=\"c d e=f g='h'>\n    <a b=\"1\" c='2 \"3\"/>\n",
         {"value+[x\\n]", "a+{b=c d e=f g='h'}", "a+/{b=1 c=2 \"3\"/}"}},
        {"CR LF ends a line like LF",
         "x\r\n    <p>1 2</p>\r\n    <node id=\"n\">\r\n  7 8\r\n",
         {"value+[x\\n]", "p+[1 2]", "node+{id=n}", "value+[  7 8\\n]"}},
        {"a line of delimiters only, last line without break",
         "x\n<>", {"value+[x\\n]", "value+"}},
        {"attribute names and values cut to 255",
         "x\n    <a " + long256 + "=" + long256 + ">\n    <a n=\"" + blanks300 + "\" m=1>\n",
         {"value+[x\\n]", "a+{" + long256.substr(0, 255) + "=" + long256.substr(0, 255) + "}",
          "a+{n=" + blanks300.substr(0, 255) + " m=1}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT_EQ lets the loop go on to the remaining rows after a mismatch, so one run shows
        // every row that differs.
        EXPECT_EQ(readFileElements(c.file, false), c.expected);
    }
}

// Looks names up by attribute() instead of by position, and checks that a found name does not
// linger in the elements that follow.
TEST(XmlReader, AttributeLookupIsExactAndForgetsThePreviousElement)
{
    XmlReader reader;
    ASSERT_TRUE(reader.open(test::writeFile("attrs.xml", "x\n  <a id=\"1\" id=\"2\" Name=\"n\">\n  <b>\n  </a>\n")));
    // The first call gives the text line x, the second the element a whose attributes are looked
    // up.
    ASSERT_TRUE(reader.nextElement());
    ASSERT_TRUE(reader.nextElement());
    ASSERT_NE(reader.attribute("id"), nullptr);
    // Of two attributes with the same name the first one wins, so id gives 1 and not 2.
    EXPECT_STREQ(reader.attribute("id"), "1");
    EXPECT_STREQ(reader.attribute("Name"), "n");
    // The case of a name counts, and on the next line a mere beginning of a name, "i" for "id", is
    // no match either.
    EXPECT_EQ(reader.attribute("name"), nullptr);
    EXPECT_EQ(reader.attribute("i"), nullptr);
    // Goes over the opening b and the closing a. Neither has attributes, so neither may answer
    // with the values the earlier a left behind.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(reader.nextElement());
        EXPECT_EQ(reader.attribute("id"), nullptr);
        EXPECT_EQ(reader.attribute("Name"), nullptr);
    }
    // text() is never null: an empty, writable text when there is none.
    EXPECT_STREQ(reader.text(), "");
}

// Parsing writes into the strings reserved at construction: long names and
// values, cut to the limit, fill the slots without moving their buffers.
TEST(XmlElement, ParsesIntoTheReservedSlots)
{
    XmlElement element;
    // Addresses of the character buffers before any parsing, two per slot: the name of slot i at 2
    // * i, its value at 2 * i + 1. A string that had to grow would move and show another address.
    std::vector<const char*> buffers;
    for (int i = 0; i < XmlElement::kAttributeSlots; ++i) {
        buffers.push_back(element.attributeName(i).data());
        buffers.push_back(element.attributeValue(i).data());
    }
    std::string tag = "a";
    std::string longValue;
    while (longValue.size() < 300) longValue += "v w ";
    // The "<=" adds one attribute more than there are slots, to be dropped. Each name is 300 times
    // one letter, a for the first and b for the second, so the names stay distinct after being
    // cut.
    for (int i = 0; i <= XmlElement::kAttributeSlots; ++i)
        tag += " " + std::string(300, static_cast<char>('a' + i)) + "='" + longValue + "'";
    // The second pass parses into slots that are already full, which must neither move the buffers
    // nor leave anything over from the first.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        element.parse(tag, nullptr);
        ASSERT_EQ(element.attributeCount(), XmlElement::kAttributeSlots);
        for (int i = 0; i < XmlElement::kAttributeSlots; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(element.attributeName(i), std::string(XmlElement::kMaxAttributeText, static_cast<char>('a' + i)));
            // The value is "v w " 75 times, 300 characters. It is read whole across its blanks
            // because it is quoted, and then cut to the limit.
            EXPECT_EQ(element.attributeValue(i), longValue.substr(0, XmlElement::kMaxAttributeText));
            EXPECT_EQ(element.attributeName(i).data(), buffers[2 * i]);
            EXPECT_EQ(element.attributeValue(i).data(), buffers[2 * i + 1]);
        }
        // The slash appended at the end of the first pass makes the second one self-closing. It
        // comes after ten full slots and a dropped attribute, so the end of the tag is noticed
        // even when nothing more can be stored.
        EXPECT_EQ(element.selfClosing(), pass == 1);
        tag += "/";
    }
}

TEST(XmlReader, RewindReadsTheFirstLineLikeAnyOther)
{
    XmlReader reader;
    ASSERT_TRUE(reader.open(test::writeFile("rewind.xml", "  <COLLADA version=\"1\">\n  </COLLADA>\n")));
    const std::vector<std::string> first = readAll(reader);
    // The first line holds a COLLADA tag, yet its name and attribute are replaced by nil. After
    // rewind() the same line is read as what it is.
    EXPECT_EQ(first, (std::vector<std::string>{"nil+", "COLLADA-"}));
    EXPECT_FALSE(reader.nextElement());  // stays at the end until rewind
    reader.rewind();
    EXPECT_EQ(readAll(reader), (std::vector<std::string>{"COLLADA+{version=1}", "COLLADA-"}));
    EXPECT_EQ(reader.lineNumber(), 3);

    // Opening again (here the same file) brings "nil" back.
    ASSERT_TRUE(reader.open(reader.path()));
    // The nil belongs to the opening, not to the path or to the reader object: the second open()
    // gives the first list again.
    EXPECT_EQ(readAll(reader), first);
}

// A failed open leaves a reader that can still be used: it finds no element, before and after a
// rewind. The same holds for a reader that was never opened.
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

// A line that does not fit comes out in pieces, each read by the line rules as if it were a line
// of its own.
TEST(XmlReader, SplitsALineLongerThanTheBuffer)
{
    // "    <p>" + numbers + "</p>\n", longer than the buffer by 100 characters.
    const std::size_t piece = XmlReader::kLineBuffer - 1;
    // The tag with its indentation takes 7 characters, so tag and numbers together reach at least
    // 100 past the first piece and the end tag falls into the second.
    std::string numbers;
    while (numbers.size() < piece - 7 + 100) numbers += "1 ";
    const std::string line = "    <p>" + numbers + "</p>\n";
    XmlReader reader;
    ASSERT_TRUE(reader.open(test::writeFile("long.xml", "x\n" + line + "    <q>\n")));
    ASSERT_TRUE(reader.nextElement());

    ASSERT_TRUE(reader.nextElement());
    EXPECT_EQ(reader.tagName(), "p");
    // The 7 characters before the text count towards the piece, which leaves piece - 7 for the
    // numbers.
    EXPECT_EQ(std::string(reader.text()), numbers.substr(0, piece - 7));

    // The rest of the line is a line of its own: its first piece is text
    // before "</p>", which makes a closing "p" with no text.
    ASSERT_TRUE(reader.nextElement());
    EXPECT_EQ(describe(reader), "p-");
    ASSERT_TRUE(reader.nextElement());
    EXPECT_EQ(describe(reader), "q+");
    EXPECT_FALSE(reader.nextElement());
    // Four elements were read, but the number is 3, the count of lines in the file: the two pieces
    // of the long line do not count twice.
    EXPECT_EQ(reader.lineNumber(), 3);
}

// Every prefix of a document, each in a file of its own: run under the
// sanitizers, any read beyond a line shows.
TEST(XmlReader, ReadsEveryPrefixOfADocument)
{
    const std::string doc =
        "<?xml version=\"1.0\"?>\n  <COLLADA>\n    <float_array id=\"a\" count=\"3\">1 2 3</float_array>\n"
        "    <input semantic=\"NORMAL\" offset=\"1\"/>\n    <p>0 1 2</p>\n   4 5 6\n  </COLLADA>\n";
    // On Linux /dev/shm is held in memory, which spares the disk one write per prefix. Every
    // process shares that directory, so the process id keeps runs at the same time from
    // overwriting each other's file.
    const std::string file = std::filesystem::is_directory("/dev/shm")
                                 ? "/dev/shm/" + std::to_string(getpid()) + "_prefix.xml"
                                 : std::string("prefix.xml");
    XmlReader reader;
    // The count below relies on one element per line, which holds only without the layout pass.
    reader.setLayoutPass(false);
    for (std::size_t n = 0; n <= doc.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(reader.open(test::writeFile(file, doc.substr(0, n))));
        const std::vector<std::string> elements = readAll(reader);
        // Lines ended by a break, plus one for a last line without it; n > 0 keeps the index from
        // going below zero. The first line is 22 characters with its break: n = 22 gives 1 + 0, n
        // = 23 gives 1 + 1, and n = 0 gives none.
        const std::size_t lines = std::count(doc.begin(), doc.begin() + n, '\n') + (n > 0 && doc[n - 1] != '\n');
        EXPECT_EQ(elements.size(), lines);
    }
    reader.close();
    // A file in /dev/shm would stay in memory after the process has ended.
    std::remove(file.c_str());
}

// With the layout pass, any well-formed layout reads as the same document
// written one element per line.
TEST(XmlReader, LaysOutOtherLayoutsOneElementPerLine)
{
    // In these rows a line break inside a text becomes a blank: "two", a break and " three" give
    // "two  three" with two blanks, one from the break and one that was there. White space next to
    // the enclosing tags is dropped when an element is put on one line.
    struct Case {
        const char* name;
        // The pass only rearranges lines, and the line rules still read the result. A '>' in a
        // quoted value therefore keeps its tag on one line but still ends the tag there: n is 1
        // and the rest of the tag becomes the text.
        std::string file;
        // Broken input gives elements too: the stray '<' in "2 < 3" starts a new line, so 2 is a
        // text and 3 is taken for a tag name.
        std::vector<std::string> expected;
    } cases[] = {
        {"whole document on one line",
         "<?xml version=\"1.0\"?><COLLADA><geometry id=\"g\"><float_array id=\"a\" count=\"3\">1 2 3</float_array>"
         "<p>0 1 2</p><e/><node id=\"n\"> </node></geometry></COLLADA>",
         {"nil+", "COLLADA+", "geometry+{id=g}", "float_array+[1 2 3]{id=a count=3}", "p+[0 1 2]", "e/+/",
          "node+{id=n}", "node-", "geometry-", "COLLADA-"}},
        {"attributes spread over lines, tabs between them",
         "x\n    <input semantic=\"VERTEX\"\n           source=\"#v\"\r\n\toffset=\"0\"/>\n    <p\n>0 1 2</p\n>\n",
         {"value+[x\\n]", "input+/{semantic=VERTEX source=#v offset=0}", "p+[0 1 2]"}},
        {"quoted values with blanks, spread over lines, self-closing",
         "x\n<material id=\"Material #0\"\n\tname='M 1' >\n<instance_material symbol=\"Material #0\"\n"
         "   target=\"#Material #0\" />\n</material>\n",
         {"value+[x\\n]", "material+{id=Material #0 name=M 1}",
          "instance_material+/{symbol=Material #0 target=#Material #0}", "material-"}},
        {"text over lines joins its tags; unindented tags are indented",
         "x\n<float_array id=\"a\">\n 1 2 3\n 4 5 6</float_array>\n<p>7 8\n</p>\n",
         {"value+[x\\n]", "float_array+[1 2 3  4 5 6]{id=a}", "p+[7 8]"}},
        {"text lines after a tag alone stay when the end tag stands alone, indented",
         "x\n    <matrix>\n 1 0\n 0 1\n    </matrix>\n",
         {"value+[x\\n]", "matrix+", "value+[ 1 0\\n]", "value+[ 0 1\\n]", "matrix-"}},
        {"else the element is laid out whole",
         "x\n    <matrix>\n 1 0\n 0 1</matrix>\n    <float_array>\r\n1 2\r\n</float_array>\r\n",
         {"value+[x\\n]", "matrix+[1 0  0 1]", "float_array+[1 2]"}},
        {"comments, processing instructions, document type and CDATA markers go",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE c [\n <!ENTITY e \"<v>\">\n]>\n"
         "  <a><!-- <b id=\"x\"> --><?pi <z>?><c><![CDATA[1 2]]> <!--x-->3</c></a>\n"
         "  <!--\n  <node id=\"hidden\">\n  -->\n  <d>t</d>\n",
         {"nil+", "a+", "c+[1 2 3]", "a-", "d+[t]"}},
        {"text beside child elements is a line of its own",
         "x\n  <a>one<b/>two\n three</a>\n",
         {"value+[x\\n]", "a+", "value+[one\\n]", "b/+/", "value+[two  three\\n]", "a-"}},
        {"a mismatched end tag stays on its own line",
         "x\n  <a>t</b>\n", {"value+[x\\n]", "a+", "value+[t\\n]", "b-"}},
        {"a '>' inside a quoted value stays in its tag",
         "x\n<a n=\"1>2\" id=\"k\"><b/></a>\n", {"value+[x\\n]", "a+[2\" id=\"k\"]{n=1}", "b/+/", "a-"}},
        {"unclosed tags and a stray '<' end at the next '<'",
         "x\n  <a id=\"1\"\n  <b>2 < 3</b>\n  <c", {"value+[x\\n]", "a+{id=1}", "b+", "value+[2\\n]", "3+", "b-", "c+"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readFileElements(c.file), c.expected);
    }
}

// Lines already in the layout pass untouched, unindented tags excepted.
TEST(XmlReader, LinesInTheLayoutReadAsWithoutThePass)
{
    // Every line but the first is indented or plain text. The first tag stands at the margin,
    // which makes no difference here because the first line is read as nil under both settings.
    // The one-line comment has to give the same element both ways too.
    const std::string doc =
        "<?xml version=\"1.0\"?>\n  <COLLADA>\n    <float_array id=\"a\" count=\"3\">1 2 3</float_array>\n"
        "\t<input semantic=\"NORMAL\" offset=\"1\" set=\"0\" source=\"#n\"/>\n    <p>0 1 2</p>  \r\n"
        "    <matrix>\n   4 5 6\n\n    </matrix>\n    <init_from>/a/b.png</init_from>\n    <!-- note -->\n"
        "    <color>1 > 0</color>\n  text > with a delimiter\n  </COLLADA>";
    EXPECT_EQ(readFileElements(doc, true), readFileElements(doc, false));
}

TEST(XmlReader, SplitsALaidOutLineLongerThanTheBuffer)
{
    const std::size_t piece = XmlReader::kLineBuffer - 1;
    // Longer than one piece by at least 100 characters. The text and the two tags around it stand
    // on separate lines, so the long line exists only after the layout pass has joined them.
    std::string numbers;
    while (numbers.size() < piece + 100) numbers += "1 ";
    numbers += "9";
    XmlReader reader;
    ASSERT_TRUE(reader.open(test::writeFile("long.xml", "x\n<a><p>\n" + numbers + "\n</p></a>")));
    std::vector<std::string> elements;
    while (reader.nextElement()) {
        std::string text = reader.text();
        // Keeps 8 characters of the description and adds the length of the text, so a failure does
        // not print whole buffers. The line x gives "value+[x" and 2, its break being counted.
        elements.push_back(describe(reader).substr(0, 8) + std::to_string(text.size()));
    }
    // " <p>" and the text up to the buffer size, then the rest of the text
    // before "</p>", which makes a closing "p".
    EXPECT_EQ(elements, (std::vector<std::string>{"value+[x2", "a+0", "p+[" + numbers.substr(0, 5) + std::to_string(piece - 4),
                                                   "p-0", "a-0"}));
}

TEST(XmlReader, ReadsEveryPrefixOfAOneLineDocument)
{
    const std::string doc =
        "<?xml version=\"1.0\"?><COLLADA><!-- c --><float_array id=\"a\" count=\"3\">1 2 3</float_array>"
        "<input semantic=\"NORMAL\"\n offset=\"1\"/><p><![CDATA[0 1]]> 2</p><node id='n'></node></COLLADA>";
    const std::vector<std::string> whole = readFileElements(doc);
    // This list is the yardstick for every prefix below, so the test stops here if the whole
    // document is not read as expected.
    ASSERT_EQ(whole, (std::vector<std::string>{"nil+", "COLLADA+", "float_array+[1 2 3]{id=a count=3}",
                                               "input+/{semantic=NORMAL offset=1}", "p+[0 1 2]", "node+{id=n}",
                                               "node-", "COLLADA-"}));
    const std::string file = std::filesystem::is_directory("/dev/shm")
                                 ? "/dev/shm/" + std::to_string(getpid()) + "_oneline.xml"
                                 : std::string("oneline.xml");
    XmlReader reader;
    for (std::size_t n = 0; n <= doc.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(reader.open(test::writeFile(file, doc.substr(0, n))));
        const std::vector<std::string> elements = readAll(reader);
        // A cut changes at most the element it falls in, which may come out
        // as its tag, a text line and a broken end tag.
        ASSERT_LE(elements.size(), whole.size() + 2);
        // Leaves the last three elements out, where the cut may show. The sum avoids a subtraction
        // that would wrap round for fewer than three elements. With 8 whole elements at most 10
        // can come out, so i is at most 6 and stays inside the list.
        for (std::size_t i = 0; i + 3 < elements.size(); ++i) EXPECT_EQ(elements[i], whole[i]);
    }
    reader.close();
    std::remove(file.c_str());
}

TEST(XmlReader, ReadsBinaryDataToItsEnd)
{
    std::string data;
    // A fixed start value gives the same bytes in every run, so a failure can be repeated. The
    // arithmetic is unsigned, where overflow wraps by definition.
    unsigned state = 12345;
    // Markup characters make up most of the set, to start and break off tags, comments and quotes
    // in many ways. It includes a zero byte, which must not end the reading.
    const char alphabet[] = "<<>>\"'/!?-[]= \n\r\tab\0\x01\xff";
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        // The higher bits are used because the low bits of such a generator repeat after a short
        // period. The - 1 leaves out the zero that ends the literal but keeps the one inside it.
        data += alphabet[(state >> 16) % (sizeof alphabet - 1)];
    }
    XmlReader reader;
    ASSERT_TRUE(reader.open(test::writeFile("binary.xml", data)));
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t count = 0;
        while (reader.nextElement()) ++count;
        EXPECT_GT(count, 0u);
        // An element uses up at least one byte, so there can be no more elements than bytes.
        EXPECT_LE(count, data.size());
        // The second pass runs over the same data after a rewind and has to come to an end as
        // well.
        reader.rewind();
    }
}

// A UTF-8 byte-order mark is skipped; UTF-16 in either byte order reads as
// its UTF-8 equivalent.
TEST(XmlReader, ReadsByteOrderMarksAndUtf16)
{
    const std::string utf8 = "x\n  <a n=\"\xC3\xA9\">\xE2\x82\xAC \xF0\x9F\x98\x80</a>\n";
    // The last character of the text lies beyond 16 bits, so UTF-16 needs a pair for it: 0xD83D
    // gives 0x3D, shifted by 10 bits 0xF400, plus 0x200 from 0xDE00 and 0x10000 makes U+1F600,
    // four bytes in UTF-8.
    const std::vector<std::string> expected = {"value+[x\\n]", "a+[\xE2\x82\xAC \xF0\x9F\x98\x80]{n=\xC3\xA9}"};
    // The same text as UTF-16 code units.
    const std::vector<unsigned> units = {'x', '\n', ' ', ' ', '<', 'a', ' ', 'n', '=', '"', 0xE9, '"', '>',
                                         0x20AC, ' ', 0xD83D, 0xDE00, '<', '/', 'a', '>', '\n'};
    auto utf16 = [&](bool bigEndian) {
        // The mark is U+FEFF in the byte order of the text that follows, FE FF with the high byte
        // first and FF FE with the low byte first. It is what tells the two orders apart.
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (unsigned u : units) {
            const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
            bytes += bigEndian ? high : low;
            bytes += bigEndian ? low : high;
        }
        return bytes;
    };
    EXPECT_EQ(readFileElements(utf8), expected);
    EXPECT_EQ(readFileElements("\xEF\xBB\xBF" + utf8), expected);
    // With a text on the first line the mark would show up in the element if it were not skipped;
    // before a tag it would pass for indentation.
    EXPECT_EQ(readFileElements("\xEF\xBB\xBFplain\n"), (std::vector<std::string>{"value+[plain\\n]"}));
    EXPECT_EQ(readFileElements(utf16(false)), expected);
    EXPECT_EQ(readFileElements(utf16(true)), expected);
    // An odd last byte is dropped; a lone surrogate becomes U+FFFD.
    EXPECT_EQ(readFileElements(utf16(false) + "\x41"), expected);
    // The length 10 is given because the zero bytes would end the string early. 00 D8 is the unit
    // 0xD800, the first half of a pair, but y follows instead of a second half: the half becomes
    // U+FFFD and y is kept.
    EXPECT_EQ(readFileElements(std::string("\xFF\xFEx\0\n\0\x00\xD8y\0", 10)),
              (std::vector<std::string>{"value+[x\\n]", "value+[\xEF\xBF\xBDy]"}));
}

// Long lines are read in place and their pieces kept for later passes: every
// pass, with the layout pass on or off (switched between passes), gives the
// same elements, the read-only text equals the changeable one, and an
// element's text outlives the file's close.
TEST(XmlReader, LongLinesReadAlikeInEveryPass)
{
    std::string numbers;
    // About 3500 characters: 10 numbers of 4, 90 of 5 and 500 of 6, blanks included.
    for (int i = 0; i < 600; ++i) numbers += std::to_string(i) + ".5 ";
    const std::string doc = "<?xml version=\"1.0\"?>\n<COLLADA>\n"
                            "  <float_array id=\"a\" count=\"600\">" + numbers + "</float_array>\n"
                            "  <p>" + numbers + "\n"                     // no end tag: no text
                            "  <q>/" + numbers + "</q>\n"                // text starting with '/'
                            "  <r>" + numbers + "</r>\r\n"              // CR LF end
                            "  <s>" + numbers.substr(0, 2000) + std::string(1, '\0') + numbers + "</s>\n"
                            "  <t>" + numbers + ">" + numbers + "</t>\n"  // '>' ends the text
                            + numbers + "\n"                              // a text-only line
                            "<u>" + numbers + "</u><v/>\n"                // not in the layout
                            "</COLLADA>\n";
    const std::string path = test::writeFile("passes.xml", doc);
    for (bool layoutPass : {true, false}) {
        SCOPED_TRACE(layoutPass);
        // Read by another reader from a file of its own, doc.xml, so the file under test and the
        // state of its reader are not touched.
        const std::vector<std::string> expected = readFileElements(doc, layoutPass);
        ASSERT_GT(expected.size(), 8u);
        XmlReader reader;
        reader.setLayoutPass(layoutPass);
        ASSERT_TRUE(reader.open(path));
        std::vector<std::vector<std::string>> passes;
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(pass);
            // In the first pass nothing has been read since the open, so this rewind must not take
            // the nil away; the first list is compared with its nil included.
            reader.rewind();
            std::vector<std::string> elements;
            while (reader.nextElement()) {
                const std::string view(reader.textView());
                // The changeable text is compared as a C string, up to its first zero byte. For
                // the line with a zero byte inside, the view therefore has to end there as well.
                EXPECT_EQ(view, reader.text());
                elements.push_back(describe(reader));
            }
            passes.push_back(elements);
            // The other setting in between must not leave its lines behind.
            reader.setLayoutPass(!layoutPass);
            reader.rewind();
            while (reader.nextElement()) {
            }
            reader.setLayoutPass(layoutPass);
        }
        // Only the very first line read since open is "nil".
        EXPECT_TRUE(passes[0] == expected);
        // std::equal below takes the length from the first list alone and would run past the end
        // of a shorter expected one, so the sizes must agree first.
        ASSERT_EQ(passes[1].size(), expected.size());
        // The first elements differ by design, nil in the fresh reading and the real name of the
        // declaration after a rewind, so the comparison starts at the second.
        EXPECT_TRUE(std::equal(passes[1].begin() + 1, passes[1].end(), expected.begin() + 1));
        EXPECT_TRUE(passes[2] == passes[1]);
        reader.rewind();
        // The three calls pass the declaration and COLLADA and stop at float_array, whose long
        // text is then read after the file is closed.
        ASSERT_TRUE(reader.nextElement());
        ASSERT_TRUE(reader.nextElement());
        ASSERT_TRUE(reader.nextElement());
        EXPECT_EQ(reader.tagName(), "float_array");
        reader.close();
        EXPECT_EQ(std::string(reader.element().text()), numbers);
    }
}

// --- The document check ---

TEST(XmlCheck, AcceptsWholeDocumentsInAnyWellFormedForm)
{
    // Each text must be accepted although it holds something that looks wrong at first sight, such
    // as angle brackets in comments, quotes and instructions, or a blank before the '>' of an end
    // tag. The control byte lies 5009 bytes in; the same kind of byte near the beginning makes a
    // file count as no text.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"declaration, document type, comments, CDATA, instructions, quoted '>'",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE COLLADA [ <!ENTITY x \"<y>\"> ]>\n"
         "<!-- a <comment> -->\n<COLLADA version=\"1.4.1\" a='>' b=\"/>\">\n <p>1 2</p><![CDATA[ <no tag> ]]>\n"
         " <e/>\n <?pi <x> ?>\n</COLLADA >\n<!-- after -->\n\n"},
        {"a self-closing root", "<COLLADA/>"},
        {"a namespace prefix", "<c:COLLADA xmlns:c=\"x\">\n</c:COLLADA>\n"},
        {"a control byte after the first 4 KiB", "<COLLADA>" + std::string(5000, ' ') + "\x01</COLLADA>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XmlProblem problem = checkXmlDocument(c.text, "COLLADA");
        EXPECT_TRUE(problem.readable()) << problem.reason;
        EXPECT_EQ(problem.reason, "");
    }
}

TEST(XmlCheck, SaysWhyATextIsNoDocument)
{
    using Kind = XmlProblem::Kind;
    // The order of the checks shows in the rows: an unsuitable beginning is reported before
    // anything about tags, and a text that merely stops is cut short, not malformed.
    struct Case {
        std::string text;
        // Malformed means that something present is wrong, CutShort that the text ends while
        // something is still open. WrongRoot covers both another root name and a document without
        // any element.
        Kind kind;
        // Columns count characters, not bytes: the e with an accent takes two bytes but one
        // column, so its end tag is at column 6. In the message each of its bytes becomes a '?'.
        // The literal is split there because two question marks and a '>' in a row form a
        // trigraph. Names are cut after 40 characters.
        std::string reason;
    } cases[] = {
        {"", Kind::Empty, "the file is empty"},
        {" \n\t\r\n", Kind::Empty, "the file holds nothing but white space"},
        {std::string("PK\x03\x04\0\0", 6), Kind::NotText, "not a text file (byte 3): it holds the control byte 0x03"},
        {"hello\n", Kind::NotXml, "not an XML document (line 1, column 1): it begins with text, not with a tag"},
        {"\n\n  just words <b>\n", Kind::NotXml, "not an XML document (line 3, column 3): it begins with text, not with a tag"},
        {"<svg>\n</svg>\n", Kind::WrongRoot, "not a COLLADA document (line 1, column 1): its root element is <svg>, not <COLLADA>"},
        {"<?xml version=\"1.0\"?>\n<!-- nothing -->\n", Kind::WrongRoot, "not a COLLADA document: it holds no element"},
        {"<COLLADA>\n <a>\n </b>\n</COLLADA>\n", Kind::Malformed,
         "not well-formed XML (line 3, column 2): the end tag </b> where <a> (line 2) should end"},
        {"<COLLADA>\n <\xC3\xA9>x</e>\n</COLLADA>", Kind::Malformed,
         "not well-formed XML (line 2, column 6): the end tag </e> where <?" "?> (line 2) should end"},
        {"<?xml?>\n</a>\n", Kind::Malformed, "not well-formed XML (line 2, column 1): the end tag </a> ends no element"},
        {"<COLLADA/>\n</COLLADA>", Kind::Malformed,
         "not well-formed XML (line 2, column 1): the end tag </COLLADA> comes after the root element ended"},
        {"<?xml?>\nwords<COLLADA/>", Kind::Malformed, "not well-formed XML (line 2, column 1): text before the root element"},
        {"<COLLADA></COLLADA>\ntrailing", Kind::Malformed,
         "not well-formed XML (line 2, column 1): text after the end of the root element"},
        {"<COLLADA></COLLADA><COLLADA>", Kind::Malformed,
         "not well-formed XML (line 1, column 20): a second root element <COLLADA> after the first ended"},
        {"<COLLADA>\n a < b\n</COLLADA>", Kind::Malformed,
         "not well-formed XML (line 2, column 4): '<' is not followed by a tag name"},
        {"<COLLADA>\n <a id=\"x\"\n <b/>\n</COLLADA>", Kind::Malformed,
         "not well-formed XML (line 3, column 2): the tag <a (line 2) is not closed before the next '<'"},
        {"<COLLADA>\n <a t=\"x<y\"/>\n</COLLADA>", Kind::Malformed,
         "not well-formed XML (line 2, column 9): the tag <a (line 2) is not closed before the next '<'"},
        {"<![CDATA[x]]><COLLADA/>", Kind::Malformed,
         "not well-formed XML (line 1, column 1): a CDATA section outside the root element"},
        {"<COLLADA>\n </a b>\n", Kind::Malformed,
         "not well-formed XML (line 2, column 6): the end tag </a> holds more than its name"},
        {"<COLLADA>\n </\n", Kind::Malformed, "not well-formed XML (line 2, column 2): '</' is not followed by a tag name"},
        {"<COLLADA>\n", Kind::CutShort, "cut short (line 2, column 1): the end tag of <COLLADA> (line 1) is missing"},
        {"<COLLADA>\n <float_array id=\"a\">1 2", Kind::CutShort,
         "cut short (line 2, column 25): the end tags of <float_array> (line 2) and of the 1 element around it "
         "are missing"},
        {"<COLLADA>\n <a>\n  <b>\n   <c>", Kind::CutShort,
         "cut short (line 4, column 7): the end tags of <c> (line 4) and of the 3 elements around it are missing"},
        {"<COLLADA>\n <a b=\"1", Kind::CutShort, "cut short (line 2, column 9): it ends inside the tag <a (line 2)"},
        {"<COLLADA>\n </a", Kind::CutShort, "cut short (line 2, column 5): it ends inside the end tag </a (line 2)"},
        {"<COLLADA>\n <", Kind::CutShort, "cut short (line 2, column 3): it ends inside a tag (line 2)"},
        {"<COLLADA>\n <!-", Kind::CutShort, "cut short (line 2, column 5): it ends inside a comment (line 2)"},
        {"<COLLADA>\n <!-- x", Kind::CutShort, "cut short (line 2, column 8): it ends inside a comment (line 2)"},
        {"<COLLADA>\n <![CDATA[ x", Kind::CutShort,
         "cut short (line 2, column 13): it ends inside a CDATA section (line 2)"},
        {"<?xml version", Kind::CutShort, "cut short (line 1, column 14): it ends inside a processing instruction (line 1)"},
        {"<!DOCTYPE COLLADA [ <!ENTITY x \"y\">", Kind::CutShort,
         "cut short (line 1, column 36): it ends inside a declaration (line 1)"},
        {"<" + std::string(60, 'n') + ">", Kind::WrongRoot,
         "not a COLLADA document (line 1, column 1): its root element is <" + std::string(40, 'n') +
             "...>, not <COLLADA>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(escaped(c.text.substr(0, 60)));
        const XmlProblem problem = checkXmlDocument(c.text, "COLLADA");
        EXPECT_EQ(problem.kind, c.kind);
        // The wording is compared in full, position and singular or plural included, so a change
        // to a message has to be made in these rows too.
        EXPECT_EQ(problem.reason, c.reason);
    }
}

// Every prefix of a document, each in a buffer of exactly its size (so that
// the sanitizers see any read beyond it): refused as empty, holding no
// element or cut short, until the root's end tag is in.
TEST(XmlCheck, RefusesEveryProperPrefixOfADocument)
{
    const std::string doc =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE COLLADA>\n<COLLADA version=\"1.4.1\">\n <!-- a > b -->\n"
        "  <float_array id=\"a\" count=\"3\">1 2 3</float_array>\n  <p><![CDATA[0 1 2]]></p>\n  <e a='x'/>\n"
        "</COLLADA>\n";
    // The end tag is 10 characters long, so this is the first length that holds all of it. After
    // it comes just a line break, and with or without that the document is whole.
    const std::size_t rootEnd = doc.find("</COLLADA>") + 10;
    using Kind = XmlProblem::Kind;
    for (std::size_t n = 0; n <= doc.size(); ++n) {
        SCOPED_TRACE(n);
        std::unique_ptr<char[]> buffer(new char[n + 1]);
        std::memcpy(buffer.get(), doc.data(), n);
        const XmlProblem problem = checkXmlDocument(std::string_view(buffer.get(), n), "COLLADA");
        if (n >= rootEnd) {
            EXPECT_TRUE(problem.readable()) << problem.reason;
            continue;
        }
        EXPECT_TRUE(problem.kind == Kind::Empty || problem.kind == Kind::CutShort ||
                    (problem.kind == Kind::WrongRoot && problem.line == 0))
            << problem.reason;
        if (problem.kind == Kind::CutShort) {
            // For a text cut short the problem lies where the text ends, so the offset equals the
            // length of the prefix.
            EXPECT_EQ(problem.offset, n);
        }
    }
}

// The reader checks the text as it reads it: past a byte-order mark, and
// UTF-16 as its UTF-8, with the lines of the file.
TEST(XmlReader, ChecksTheDocumentAsOpenGaveIt)
{
    const std::string cut = "<COLLADA>\n <a>\n";
    std::string utf16 = "\xFF\xFE";
    for (char c : cut) {
        // The characters are all ASCII, so the low byte is the character and the high byte is
        // zero.
        utf16 += c;
        utf16 += '\0';
    }
    const std::string expected = "cut short (line 3, column 1): the end tags of <a> (line 2) and of the 1 element "
                                 "around it are missing";
    XmlReader reader;
    for (const std::string& text : {cut, "\xEF\xBB\xBF" + cut, utf16}) {
        ASSERT_TRUE(reader.open(test::writeFile("checked.dae", text)));
        // The position is the same for all three encodings: neither the mark nor the doubled bytes
        // shift the line or the column.
        EXPECT_EQ(reader.checkDocument("COLLADA").reason, expected);
        // The reading itself refuses nothing.
        EXPECT_EQ(readAll(reader).size(), 2u);
    }
    ASSERT_TRUE(reader.open(test::writeFile("checked.dae", cut + " </a>\n</COLLADA>")));
    EXPECT_TRUE(reader.checkDocument("COLLADA").readable());
    reader.close();
    // Closing drops the text, so a check afterwards finds an empty one and does not repeat the
    // earlier good result.
    EXPECT_EQ(reader.checkDocument("COLLADA").kind, XmlProblem::Kind::Empty);
}
