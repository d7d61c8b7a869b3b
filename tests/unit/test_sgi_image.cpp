/*
 * Builds SGI image files byte by byte, writes them to disk and checks what loadRgbImage makes of
 * them. One formula, sample, feeds both sides: pictureFile lays its values out as a file, plain or
 * run-length encoded and in either byte order, and expectedRgb lays the same values out as
 * interleaved RGB, so the two can be compared byte for byte. Broken files come from cutting or
 * altering such a file, or from headers and rows made for the purpose. A refusal means a null
 * image and exactly one message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Bounded.h"
#include "TestSupport.h"
#include "render/SgiImage.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Channel c of pixel (x, y), y from the bottom: varied values with runs of
// equal bytes so that encoded rows mix repeat and literal runs.
unsigned char sample(int c, int x, int y)
{
    // With seven pixels, the bottom row of channel 0 is 1, 1, 1, 151, 168, 185, 202: a repeat of
    // three, then a literal of four. The step of 17 keeps neighbours different even where the cast
    // wraps past 255.
    return static_cast<unsigned char>(x < 3 ? 40 * c + 10 * y + 1 : 17 * x + 31 * y + 7 * c + 100);
}

// put16 keeps the low 16 bits of each size, so 65535 is the largest one a header can carry.
struct Shape {
    int width, height, channels;
};

// Overwrites two bytes in place, so the buffer must already reach at + 1. 0x01DA becomes 01 DA
// with `big` set and DA 01 without.
void put16(Bytes& b, std::size_t at, unsigned v, bool big)
{
    b[at + (big ? 0 : 1)] = static_cast<unsigned char>(v >> 8);
    b[at + (big ? 1 : 0)] = static_cast<unsigned char>(v);
}

void put32(Bytes& b, std::size_t at, std::uint32_t v, bool big)
{
    // i = 0 takes the highest byte, which goes first in big-endian order and to at + 3 otherwise.
    for (int i = 0; i < 4; ++i)
        b[at + (big ? i : 3 - i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// Bytes that are not set stay 0. A file with one channel is given two dimensions, any other three.
Bytes header(Shape s, bool runLength, bool big, int bytesPerChannel = 1)
{
    Bytes b(512, 0);
    put16(b, 0, 0x01DA, big);
    // Storage kind and bytes per channel are written as one 16-bit value, with the storage in the
    // high byte: 0x0101 is run-length with one byte per channel, 0x0001 is verbatim.
    put16(b, 2, (runLength ? 0x100 : 0) | bytesPerChannel, big);
    put16(b, 4, s.channels == 1 ? 2 : 3, big);
    put16(b, 6, s.width, big);
    put16(b, 8, s.height, big);
    put16(b, 10, s.channels, big);
    return b;
}

// A run-length file from already encoded rows, in the order row + channel * y;
// tables first, then the rows one after another.
Bytes runLengthFile(Shape s, const std::vector<Bytes>& rows, bool big = true)
{
    Bytes b = header(s, true, big);
    const std::size_t count = rows.size();
    // Room for both tables, the starts and then the lengths, is made before any row is added, so
    // b.size() in the loop is exactly where row n will begin. With a single row the tables take 8
    // bytes and the row starts at 520. The count comes from `rows`, so the caller must pass height
    // * channels of them.
    b.resize(512 + 8 * count);
    for (std::size_t n = 0; n < count; ++n) {
        put32(b, 512 + 4 * n, static_cast<std::uint32_t>(b.size()), big);
        put32(b, 512 + 4 * (count + n), static_cast<std::uint32_t>(rows[n].size()), big);
        b.insert(b.end(), rows[n].begin(), rows[n].end());
    }
    return b;
}

// Writes a repeat as its count and the value, and a literal as 0x80 plus its count and the bytes.
// Counts are not split, so a row may have at most 127 bytes; the bottom row of channel 0 at width
// 7 becomes 03 01 84 97 A8 B9 CA 00.
Bytes encodeRow(const Bytes& row)
{
    Bytes out;
    std::size_t at = 0;
    while (at < row.size()) {
        std::size_t run = 1;
        while (at + run < row.size() && row[at + run] == row[at]) ++run;
        if (run >= 2) {
            out.push_back(static_cast<unsigned char>(run));
            out.push_back(row[at]);
            at += run;
        } else {
            std::size_t literal = 1;
            // Stops before two equal bytes, so that they start the next repeat.
            while (at + literal + 1 < row.size() && row[at + literal] != row[at + literal + 1])
                ++literal;
            // The loop compares pairs and so stops one short of the row's end; the last byte joins
            // the literal here. For 1, 2, 3, 4 the loop ends at 3 and this makes it 4.
            if (at + literal + 1 == row.size()) ++literal;
            out.push_back(static_cast<unsigned char>(0x80 | literal));
            out.insert(out.end(), row.begin() + at, row.begin() + at + literal);
            at += literal;
        }
    }
    out.push_back(0);
    return out;
}

Bytes pictureFile(Shape s, bool runLength, bool big)
{
    // Filled with all rows of channel 0 from the bottom up, then channel 1 and so on. Both storage
    // kinds use this order, so the list serves the tables and the verbatim data alike.
    std::vector<Bytes> rows;
    for (int c = 0; c < s.channels; ++c)
        for (int y = 0; y < s.height; ++y) {
            Bytes row;
            for (int x = 0; x < s.width; ++x) row.push_back(sample(c, x, y));
            rows.push_back(row);
        }
    if (runLength) {
        for (Bytes& row : rows) row = encodeRow(row);
        return runLengthFile(s, rows, big);
    }
    Bytes b = header(s, false, big);
    for (const Bytes& row : rows) b.insert(b.end(), row.begin(), row.end());
    return b;
}

// What the reader must return for the picture: channel 0 as grey below three
// channels, else the first three.
Bytes expectedRgb(Shape s)
{
    Bytes out;
    // Channel is the innermost loop here, whereas it is the outermost one in the file. A fourth
    // channel, or the second of two, is left out.
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < 3; ++c) out.push_back(sample(s.channels < 3 ? 0 : c, x, y));
    return out;
}

// Builds the string from a range and not from a pointer, so zero bytes do not end it.
std::string save(const std::string& name, const Bytes& bytes)
{
    return test::writeFile(name, std::string(bytes.begin(), bytes.end()));
}

// 65535 x 1025 RGB whose rows all share one encoded row: a small file that
// would decode to 200 MB, beyond the reader's limit.
Bytes hugeFile()
{
    // 65535 * 1025 is 67,173,375 pixels, just above the 67,108,864 of an 8192 x 8192 picture.
    const Shape s{65535, 1025, 3};
    Bytes row;
    // 516 repeats of 127 and one of 3 give exactly 65535 pixels. The row itself is valid, so the
    // picture's size is what has to cause the refusal.
    for (int left = s.width; left > 0; left -= 127) {
        row.push_back(static_cast<unsigned char>(left < 127 ? left : 127));
        row.push_back(5);
    }
    row.push_back(0);
    const std::size_t count = std::size_t(s.height) * s.channels;
    Bytes b = header(s, true, true);
    // Nothing is appended inside the loop below, so b.size() stays 512 + 8 * 3075 = 25112 and each
    // table entry points at the same row.
    b.resize(512 + 8 * count);
    for (std::size_t n = 0; n < count; ++n) {
        put32(b, 512 + 4 * n, static_cast<std::uint32_t>(b.size()), true);
        put32(b, 512 + 4 * (count + n), static_cast<std::uint32_t>(row.size()), true);
    }
    b.insert(b.end(), row.begin(), row.end());
    return b;
}

// Loads the file expecting a refusal with exactly one box of `text`.
void expectRefused(const std::string& path, const std::string& text)
{
    // A fresh recorder for each call, so messages from earlier loads are not counted.
    test::MessageRecorder recorder;
    EXPECT_EQ(loadRgbImage(path), nullptr);
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].text, text);
    EXPECT_EQ(recorder.messages()[0].caption, "Error");
    EXPECT_EQ(recorder.messages()[0].owner, platform::MessageOwner::Focus);
}

}  // namespace

TEST(SgiImage, EveryEncodingOfAPictureReadsTheSame)
{
    struct Case {
        const char* name;
        int channels;
        bool runLength;
        bool bigEndian;
    } cases[] = {
        {"rgb run-length", 3, true, true},
        {"rgb verbatim", 3, false, true},
        {"rgb run-length lsb first", 3, true, false},
        {"rgb verbatim lsb first", 3, false, false},
        {"rgba run-length", 4, true, true},
        {"rgba verbatim lsb first", 4, false, false},
        {"grey run-length", 1, true, true},
        {"grey and alpha verbatim", 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Width and height differ, so swapped axes would show, and seven pixels give each encoded
        // row both a repeat and a literal.
        const Shape shape{7, 3, c.channels};
        test::MessageRecorder recorder;
        auto image = loadRgbImage(save("picture.rgb", pictureFile(shape, c.runLength, c.bigEndian)));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 7);
        EXPECT_EQ(image->height, 3);
        EXPECT_EQ(image->data, expectedRgb(shape));
        EXPECT_TRUE(recorder.messages().empty());
    }
}

TEST(SgiImage, DecodesHandWrittenFiles)
{
    // 2 x 2 RGB, verbatim: channel planes, each from the bottom row up.
    Bytes verbatim = header({2, 2, 3}, false, true);
    // The tens tell the channel and the units the pixel: 1 to 4 are red, 11 to 14 green, 21 to 24
    // blue.
    const Bytes planes = {1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24};
    verbatim.insert(verbatim.end(), planes.begin(), planes.end());
    auto image = loadRgbImage(save("verbatim.rgb", verbatim));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->data, (Bytes{1, 11, 21, 2, 12, 22, 3, 13, 23, 4, 14, 24}));

    // 4 x 1 grey, run-length: a repeat of 2, a literal of 2, the end mark.
    auto grey = loadRgbImage(save("grey.rgb", runLengthFile({4, 1, 1}, {{0x02, 7, 0x82, 8, 9, 0}})));
    ASSERT_NE(grey, nullptr);
    // Each grey value is written three times, once per colour channel.
    EXPECT_EQ(grey->data, (Bytes{7, 7, 7, 7, 7, 7, 8, 8, 8, 9, 9, 9}));
}

TEST(SgiImage, RowWhoseEndMarkComesEarlyGivesWhatItHolds)
{
    // 4 x 2 grey: the bottom row ends after two pixels, the top row is whole.
    // The early row's rest is black, not what the row buffer held before.
    test::MessageRecorder recorder;
    // Row 1 holds just one repeat of two 9s before its end mark, so its last two pixels have no
    // data and must come out as 0.
    auto image = loadRgbImage(
        save("early.rgb", runLengthFile({4, 2, 1}, {{0x84, 5, 6, 7, 8, 0}, {0x02, 9, 0}})));
    ASSERT_NE(image, nullptr);
    // Rows from the bottom: the first row given is row 0.
    EXPECT_EQ(image->data, (Bytes{5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8,
                                  9, 9, 9, 9, 9, 9, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(recorder.messages().empty());

    // Read in the other order, the row that ends early follows a full one.
    auto second = loadRgbImage(
        save("early2.rgb", runLengthFile({4, 2, 1}, {{0x84, 5, 6, 7, 8, 0}, {0}})));
    ASSERT_NE(second, nullptr);
    // Row 1 is the end mark alone, so all its 4 * 3 = 12 bytes must be 0 although row 0 filled a
    // whole row before it.
    EXPECT_EQ(Bytes(second->data.begin() + 12, second->data.end()), Bytes(12, 0));
}

TEST(SgiImage, RefusesAHeaderTheFileCannotHoldBeforeSizingBuffers)
{
    // The picture's size is the largest accepted; the file holds no pixels.
    // A reader that sizes its buffers from the header first needs hundreds of
    // megabytes here; the bound below is far under that.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"verbatim 8192 x 8192 in 512 bytes", header({8192, 8192, 3}, false, true)},
        {"run-length 65535 x 1024 with empty row tables", [] {
             // The 1024 rows need 8 * 1024 table bytes, and those are present. The tables
             // themselves fit, so the refusal has to come from their zero entries.
             Bytes b = header({65535, 1024, 1}, true, true);
             b.resize(512 + 8 * 1024, 0);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = save("hostile.rgb", c.file);
        // The callback returns 0 only for a null image with the one right message, and that value
        // is checked as run.code.
        const test::BoundedRun run = test::runBounded(
            [&] {
                test::MessageRecorder recorder;
                const bool refused = loadRgbImage(path) == nullptr;
                return refused && recorder.messages().size() == 1 &&
                               recorder.messages()[0].text == "Invalid rgb file."
                           ? 0
                           : 1;
            },
            std::size_t(64) << 20, 20);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.code, 0);
        // 32 MB is far below the 8192 * 8192 * 3 = 201,326,592 bytes of pixels that the first
        // header announces.
        EXPECT_LT(run.peakGrowthKb, 32 * 1024);
    }
}

TEST(SgiImage, RefusesEveryTruncatedFile)
{
    for (bool runLength : {true, false}) {
        const Bytes whole = pictureFile({5, 3, 3}, runLength, true);
        // Runs from the empty file to one byte short of the whole. For run-length storage that
        // last step loses just the final end mark, and the file must still be refused because the
        // length table counts that byte.
        for (std::size_t size = 0; size < whole.size(); ++size) {
            SCOPED_TRACE((runLength ? "run-length, " : "verbatim, ") + std::to_string(size) +
                         " bytes");
            expectRefused(save("prefix.rgb", Bytes(whole.begin(), whole.begin() + size)),
                          "Invalid rgb file.");
        }
    }
}

TEST(SgiImage, RefusesCorruptFiles)
{
    const Shape shape{4, 2, 3};
    const Bytes good = pictureFile(shape, true, true);
    // Two rows in three channels. The start table has six entries, so the length table begins at
    // 512 + 4 * 6 = 536.
    const std::size_t rows = 6;
    // Works on a copy, so each case differs from the good file by its own change alone.
    auto mutate = [&](std::function<void(Bytes&)> change) {
        Bytes b = good;
        change(b);
        return b;
    };
    // Header and tables agree with the given row, which leaves the encoding as the only reason to
    // refuse.
    auto oneRow = [](Bytes row) { return runLengthFile({4, 1, 1}, {row}); };
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"bad magic", mutate([](Bytes& b) { b[1] = 0xDB; })},
        {"two bytes per channel", mutate([](Bytes& b) { b[3] = 2; })},
        {"unknown storage", mutate([](Bytes& b) { b[2] = 2; })},
        {"x size 0", mutate([](Bytes& b) { put16(b, 6, 0, true); })},
        {"y size 0", mutate([](Bytes& b) { put16(b, 8, 0, true); })},
        {"z size 0", mutate([](Bytes& b) { put16(b, 10, 0, true); })},
        {"absurd size", hugeFile()},
        {"tables past the end", mutate([](Bytes& b) { put16(b, 8, 200, true); })},
        {"row start past the end",
         mutate([&](Bytes& b) { put32(b, 512 + 4 * 2, static_cast<std::uint32_t>(b.size()), true); })},
        {"row length past the end",
         mutate([&](Bytes& b) { put32(b, 512 + 4 * (rows + 5), 1000, true); })},
        {"row start beyond 32 bits of the file",
         mutate([&](Bytes& b) { put32(b, 512 + 4 * 4, 0xFFFFFFF0u, true); })},
        {"row longer than the input buffer",
         mutate([&](Bytes& b) {
             // The file is lengthened below by the same 1025 bytes, so the data is really there
             // and the refusal must come from a length far too big for a row of four pixels.
             put32(b, 512 + 4 * (rows + 1), 256 * 4 + 1, true);
             b.resize(b.size() + 256 * 4 + 1, 0);
         })},
        {"repeat overflows the row", oneRow({0x05, 9, 0})},
        {"literal overflows the row", oneRow({0x85, 1, 2, 3, 4, 5, 0})},
        {"literal crosses the end of the row data", oneRow({0x84, 1, 2})},
        {"repeat without its value", oneRow({0x02, 7, 0x02})},
        {"row data ends before the row is full", oneRow({0x02, 7})},
        {"row of no bytes", oneRow({})},
        {"second run overflows", oneRow({0x83, 1, 2, 3, 0x02, 4, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(save("corrupt.rgb", c.file), "Invalid rgb file.");
    }
}

TEST(SgiImage, ReportsAFileThatCannotBeOpened)
{
    // The missing folder makes the open fail. The message then names the path as it was given,
    // unlike an empty file, which opens and is called invalid.
    expectRefused("no-such-dir/missing.rgb", "Failed to open image file no-such-dir/missing.rgb.\n");
}
