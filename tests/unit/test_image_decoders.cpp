// The picture decoders on bytes in memory: every BMP and TGA variant the
// viewer reads gives the right pixels, every file cut short and every run
// past its row or the picture is refused with its reason, every prefix of a
// good file is read within its bounds (each in a buffer of its own, so
// AddressSanitizer sees any over-read), and the limits refuse the small
// files that would decode to hundreds of megabytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Bounded.h"
#include "PictureFiles.h"
#include "image/BmpDecoder.h"
#include "image/ImageDecoder.h"
#include "image/ImageLimits.h"
#include "image/JpegDecoder.h"
#include "image/PngDecoder.h"
#include "image/TgaDecoder.h"
#include "image/TiffDecoder.h"

namespace {

using Bytes = std::vector<unsigned char>;
using test::Rgb;
using Decoder = ImageResult (*)(const unsigned char*, std::size_t, const ImageLimits&, DecodedImage&);

void put16(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Colour-table entry i of the test palettes.
Rgb paletteColour(int i)
{
    return {static_cast<unsigned char>(i * 37 % 256), static_cast<unsigned char>(i * 91 % 256),
            static_cast<unsigned char>(255 - i)};
}

// The expected picture, rows from the top, from a colour per pixel.
template <typename ColourAt>
Bytes pictureOf(int width, int height, ColourAt colourAt)
{
    Bytes pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = colourAt(x, y);
            pixels.insert(pixels.end(), c.begin(), c.end());
        }
    return pixels;
}

// ---- BMP files, written field by field --------------------------------

struct Bmp {
    std::uint32_t infoSize = 40;
    std::int32_t width = 0, height = 0;  // a negative height: top row first
    unsigned bits = 24;
    std::uint32_t compression = 0;
    int paletteEntries = 0;              // entries written, paletteColour(i)
    std::uint32_t coloursUsed = 0;
    std::vector<std::uint32_t> masks;    // red, green, blue (alpha): in the header from 52 bytes, else after it
    Bytes pixels;                        // as stored
};

Bytes bmpBytes(const Bmp& b)
{
    Bytes info(b.infoSize, 0);
    put32(info, 0, b.infoSize);
    if (b.infoSize == 12) {
        put16(info, 4, static_cast<std::uint32_t>(b.width));
        put16(info, 6, static_cast<std::uint32_t>(b.height));
        put16(info, 8, 1);
        put16(info, 10, b.bits);
    } else {
        put32(info, 4, static_cast<std::uint32_t>(b.width));
        put32(info, 8, static_cast<std::uint32_t>(b.height));
        put16(info, 12, 1);
        put16(info, 14, b.bits);
        put32(info, 16, b.compression);
        if (b.infoSize >= 36) put32(info, 32, b.coloursUsed);
        if (b.infoSize >= 52)
            for (std::size_t i = 0; i < b.masks.size(); ++i) put32(info, 40 + 4 * i, b.masks[i]);
    }
    Bytes tables;
    if (b.infoSize < 52)
        for (std::uint32_t mask : b.masks) {
            tables.resize(tables.size() + 4);
            put32(tables, tables.size() - 4, mask);
        }
    for (int i = 0; i < b.paletteEntries; ++i) {
        const Rgb c = paletteColour(i);
        tables.insert(tables.end(), {c[2], c[1], c[0]});
        if (b.infoSize != 12) tables.push_back(0);
    }
    Bytes file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    const std::uint32_t offset = static_cast<std::uint32_t>(14 + info.size() + tables.size());
    put32(file, 2, static_cast<std::uint32_t>(offset + b.pixels.size()));
    put32(file, 10, offset);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), tables.begin(), tables.end());
    file.insert(file.end(), b.pixels.begin(), b.pixels.end());
    return file;
}

// Uncompressed rows in the file's order (bottom-up unless `topDown`), each
// padded to 4 bytes; `pixel` appends pixel (x, y) of the picture (y from the
// top) at `bits` bits.
template <typename Pixel>
Bytes bmpRows(int width, int height, unsigned bits, bool topDown, Pixel pixel)
{
    Bytes rows;
    const std::size_t rowBytes = (std::size_t(width) * bits + 31) / 32 * 4;
    for (int fileRow = 0; fileRow < height; ++fileRow) {
        const int y = topDown ? fileRow : height - 1 - fileRow;
        Bytes row(rowBytes, 0);
        for (int x = 0; x < width; ++x) pixel(row, x, y);
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return rows;
}

// Index of pixel (x, y) in the palette pictures.
int paletteIndex(int x, int y, int entries) { return (x + 3 * y) % entries; }

Bmp palettedBmp(int width, int height, unsigned bits, bool topDown, std::uint32_t infoSize = 40)
{
    Bmp b;
    b.infoSize = infoSize;
    b.width = width;
    b.height = topDown ? -height : height;
    b.bits = bits;
    b.paletteEntries = 1 << bits;
    b.pixels = bmpRows(width, height, bits, topDown, [&](Bytes& row, int x, int y) {
        const unsigned index = static_cast<unsigned>(paletteIndex(x, y, 1 << bits));
        const std::size_t bit = std::size_t(x) * bits;
        row[bit / 8] |= static_cast<unsigned char>(index << (8 - bits - bit % 8));
    });
    return b;
}

Bmp trueColourBmp(int width, int height, unsigned bits, bool topDown)
{
    Bmp b;
    b.width = width;
    b.height = topDown ? -height : height;
    b.bits = bits;
    b.pixels = bmpRows(width, height, bits, topDown, [&](Bytes& row, int x, int y) {
        const Rgb c = test::referenceColour(x, y);
        const std::size_t at = std::size_t(x) * bits / 8;
        row[at] = c[2], row[at + 1] = c[1], row[at + 2] = c[0];
    });
    return b;
}

// 16-bit pixels of the levels 0, 16 and 31 (63 for a 6-bit green), known
// exactly after scaling to 8 bits.
const unsigned kFive[3] = {0, 16, 31};
const unsigned char kFiveScaled[3] = {0, 132, 255};
Rgb sixteenBitColour(int x, int y) { return {kFiveScaled[x % 3], kFiveScaled[y % 3], kFiveScaled[(x + y) % 3]}; }
// The same with a 6-bit green of 0, 32 and 63.
Rgb sixFiveFiveColour(int x, int y)
{
    const unsigned char green[3] = {0, 130, 255};
    return {kFiveScaled[x % 3], green[y % 3], kFiveScaled[(x + y) % 3]};
}

Bmp sixteenBitBmp(int width, int height, bool sixFiveFive)
{
    Bmp b;
    b.width = width;
    b.height = height;
    b.bits = 16;
    if (sixFiveFive) {
        b.compression = 3;
        b.masks = {0xF800, 0x07E0, 0x001F};
    }
    b.pixels = bmpRows(width, height, 16, false, [&](Bytes& row, int x, int y) {
        const unsigned r = kFive[x % 3], g = kFive[y % 3], bl = kFive[(x + y) % 3];
        const unsigned green = sixFiveFive ? (g == 16 ? 32 : g == 31 ? 63 : 0) : g;
        const unsigned v = sixFiveFive ? r << 11 | green << 5 | bl : r << 10 | green << 5 | bl;
        put16(row, 2 * std::size_t(x), v);
    });
    return b;
}

// 32-bit pixels: the default B G R X, or R G B A masks in a 124-byte header.
Bmp thirtyTwoBitBmp(int width, int height, bool masksInHeader)
{
    Bmp b;
    b.width = width;
    b.height = height;
    b.bits = 32;
    if (masksInHeader) {
        b.infoSize = 124;
        b.compression = 3;
        b.masks = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
    }
    b.pixels = bmpRows(width, height, 32, false, [&](Bytes& row, int x, int y) {
        const Rgb c = test::referenceColour(x, y);
        const std::uint32_t v = masksInHeader ? std::uint32_t(c[0]) << 24 | c[1] << 16 | c[2] << 8 | 0x7F
                                              : std::uint32_t(c[0]) << 16 | c[1] << 8 | c[2];
        put32(row, 4 * std::size_t(x), v);
    });
    return b;
}

Bmp runLengthBmp(int width, int height, bool four, Bytes data)
{
    Bmp b;
    b.width = width;
    b.height = height;
    b.bits = four ? 4 : 8;
    b.compression = four ? 2 : 1;
    b.paletteEntries = four ? 16 : 256;
    b.pixels = std::move(data);
    return b;
}

// A picture given as palette indices, rows from the top; -1 is black.
Bytes indexedPicture(const std::vector<int>& indices)
{
    Bytes pixels;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const Rgb c = indices[i] < 0 ? Rgb{0, 0, 0} : paletteColour(indices[i]);
        pixels.insert(pixels.end(), c.begin(), c.end());
    }
    return pixels;
}

// The picture whose RLE8 data has an absolute run of 255 indices in a row of
// 16: the toolkit's decoder wrote them past its pixel buffer.
Bytes overrunningAbsoluteRun()
{
    Bytes data = {0, 255};
    for (int i = 0; i < 255; ++i) data.push_back(static_cast<unsigned char>(i));
    data.push_back(0);  // padding to a 16-bit boundary
    data.insert(data.end(), {0, 1});
    return bmpBytes(runLengthBmp(16, 16, false, data));
}

struct GoodCase {
    const char* name;
    Bytes file;
    int width, height;
    Bytes pixels;
    std::size_t pixelsAt;  // no prefix up to here decodes
};

std::vector<GoodCase> goodBmps()
{
    std::vector<GoodCase> cases;
    const auto add = [&](const char* name, const Bmp& b, int width, int height, Bytes pixels) {
        const Bytes file = bmpBytes(b);
        cases.push_back({name, file, width, height, std::move(pixels), file.size() - b.pixels.size()});
    };
    for (unsigned bits : {1u, 4u, 8u}) {
        const int entries = 1 << bits;
        const auto indexed = [entries](int x, int y) { return paletteColour(paletteIndex(x, y, entries)); };
        add(bits == 1 ? "1 bit" : bits == 4 ? "4 bits" : "8 bits", palettedBmp(13, 3, bits, false), 13, 3,
            pictureOf(13, 3, indexed));
        add(bits == 1 ? "1 bit, top-down" : bits == 4 ? "4 bits, top-down" : "8 bits, top-down",
            palettedBmp(13, 3, bits, true), 13, 3, pictureOf(13, 3, indexed));
    }
    add("8 bits, OS/2 header", palettedBmp(5, 4, 8, false, 12), 5, 4,
        pictureOf(5, 4, [](int x, int y) { return paletteColour(paletteIndex(x, y, 256)); }));
    {
        // A colour table of 3 entries: indices beyond it are black.
        Bmp b = palettedBmp(5, 2, 8, false);
        b.paletteEntries = 3;
        b.coloursUsed = 3;
        add("8 bits, 3 colours used", b, 5, 2, pictureOf(5, 2, [](int x, int y) {
                const int index = paletteIndex(x, y, 256);
                return index < 3 ? paletteColour(index) : Rgb{0, 0, 0};
            }));
    }
    add("16 bits, 5-5-5", sixteenBitBmp(7, 4, false), 7, 4, pictureOf(7, 4, sixteenBitColour));
    add("16 bits, 5-6-5 bit fields", sixteenBitBmp(7, 4, true), 7, 4, pictureOf(7, 4, sixFiveFiveColour));
    add("24 bits", trueColourBmp(5, 3, 24, false), 5, 3, pictureOf(5, 3, test::referenceColour));
    add("24 bits, top-down", trueColourBmp(5, 3, 24, true), 5, 3, pictureOf(5, 3, test::referenceColour));
    add("32 bits", thirtyTwoBitBmp(4, 3, false), 4, 3, pictureOf(4, 3, test::referenceColour));
    add("32 bits, bit fields in a V5 header", thirtyTwoBitBmp(4, 3, true), 4, 3,
        pictureOf(4, 3, test::referenceColour));
    // RLE8, bottom-up: a run, a literal run (padded), the end of a row; a
    // jump of two pixels, a run, the end of a row; a run and the end.
    add("RLE8",
        runLengthBmp(6, 3, false, {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 2, 0, 4, 5, 0, 0, 2, 6, 0, 1}), 6, 3,
        indexedPicture({6, 6, -1, -1, -1, -1, -1, -1, 5, 5, 5, 5, 1, 1, 1, 2, 3, 4}));
    // RLE4: a run of alternating nibbles, the end of a row; a literal run
    // of three nibbles, a run, the end.
    add("RLE4", runLengthBmp(5, 2, true, {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x67, 0, 1}), 5, 2,
        indexedPicture({3, 4, 5, 6, 7, 1, 2, 1, 2, 1}));
    return cases;
}

struct BadCase {
    const char* name;
    Bytes file;
    ImageStatus status;
};

std::vector<BadCase> badBmps()
{
    const auto rle8 = [](int width, int height, Bytes data) { return bmpBytes(runLengthBmp(width, height, false, data)); };
    Bytes cutRows = bmpBytes(trueColourBmp(4, 4, 24, false));
    cutRows.resize(cutRows.size() - 13);
    Bytes cutPalette = bmpBytes(palettedBmp(4, 4, 8, false));
    cutPalette.resize(54 + 100);
    Bmp twoBits = palettedBmp(4, 1, 1, false);
    twoBits.bits = 2;
    Bmp jpeg = trueColourBmp(2, 2, 24, false);
    jpeg.compression = 4;
    Bmp rle8On4Bits = runLengthBmp(2, 2, true, {0, 1});
    rle8On4Bits.compression = 1;
    Bmp huge = trueColourBmp(1, 1, 24, false);
    huge.width = huge.height = 20000;
    Bmp noWidth = trueColourBmp(1, 1, 24, false);
    noWidth.width = 0;
    Bytes longInfoHeader = bmpBytes(trueColourBmp(1, 1, 24, false));
    put32(longInfoHeader, 14, 0xFFFFFFF0u);
    Bytes noSignature = bmpBytes(trueColourBmp(2, 2, 24, false));
    noSignature[1] = 'A';
    return {
        {"RLE8 literal run past its row (the toolkit's overrun)", overrunningAbsoluteRun(), ImageStatus::Overrun},
        {"RLE8 run past its row", rle8(4, 2, {5, 1, 0, 1}), ImageStatus::Overrun},
        {"RLE8 jump past the picture", rle8(4, 2, {0, 2, 5, 0, 0, 1}), ImageStatus::Overrun},
        {"RLE8 jump below the picture", rle8(4, 2, {0, 2, 0, 3, 0, 1}), ImageStatus::Overrun},
        {"RLE8 run past the last row", rle8(4, 1, {0, 0, 1, 1, 0, 1}), ImageStatus::Overrun},
        {"RLE8 literal run cut short", rle8(8, 2, {0, 5, 1, 2}), ImageStatus::Truncated},
        {"RLE8 jump cut short", rle8(8, 2, {0, 2, 1}), ImageStatus::Truncated},
        {"RLE8 without its end mark", rle8(8, 2, {2, 1}), ImageStatus::Truncated},
        {"RLE4 literal run past its row", bmpBytes(runLengthBmp(2, 1, true, {0, 3, 0x12, 0x30, 0, 1})),
         ImageStatus::Overrun},
        {"RLE4 run past its row", bmpBytes(runLengthBmp(2, 1, true, {3, 0x12, 0, 1})), ImageStatus::Overrun},
        {"rows cut short", cutRows, ImageStatus::Truncated},
        {"colour table cut short", cutPalette, ImageStatus::Truncated},
        {"header cut short", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40}, ImageStatus::Truncated},
        {"info header longer than the file", longInfoHeader, ImageStatus::Truncated},
        {"no signature", noSignature, ImageStatus::Malformed},
        {"2 bits a pixel", bmpBytes(twoBits), ImageStatus::Unsupported},
        {"embedded JPEG", bmpBytes(jpeg), ImageStatus::Unsupported},
        {"RLE8 on 4 bits", bmpBytes(rle8On4Bits), ImageStatus::Malformed},
        {"20000 x 20000 in 58 bytes", bmpBytes(huge), ImageStatus::TooLarge},
        {"no width", bmpBytes(noWidth), ImageStatus::Malformed},
    };
}

// ---- TGA files ----------------------------------------------------------

struct Tga {
    unsigned type = 2;
    int width = 0, height = 0;
    unsigned bits = 24;
    unsigned descriptor = 0;  // 0x20: top row first; 0x10: right to left
    int mapEntries = 0;       // colour map of paletteColour(i), 24-bit entries
    unsigned mapFirst = 0;
    std::string id;
    Bytes data;
};

Bytes tgaBytes(const Tga& t)
{
    Bytes file(18, 0);
    file[0] = static_cast<unsigned char>(t.id.size());
    file[1] = t.mapEntries > 0 ? 1 : 0;
    file[2] = static_cast<unsigned char>(t.type);
    put16(file, 3, t.mapFirst);
    put16(file, 5, static_cast<std::uint32_t>(t.mapEntries));
    file[7] = t.mapEntries > 0 ? 24 : 0;
    put16(file, 12, static_cast<std::uint32_t>(t.width));
    put16(file, 14, static_cast<std::uint32_t>(t.height));
    file[16] = static_cast<unsigned char>(t.bits);
    file[17] = static_cast<unsigned char>(t.descriptor);
    for (char c : t.id) file.push_back(static_cast<unsigned char>(c));
    for (int i = 0; i < t.mapEntries; ++i) {
        const Rgb c = paletteColour(i);
        file.insert(file.end(), {c[2], c[1], c[0]});
    }
    file.insert(file.end(), t.data.begin(), t.data.end());
    return file;
}

// Pixels in the file's order: rows from the bottom unless top-down, pixels
// from the left unless right to left; `pixel` appends pixel (x, y), y from
// the top.
template <typename Pixel>
Bytes tgaPixels(int width, int height, unsigned descriptor, Pixel pixel)
{
    Bytes data;
    for (int fileRow = 0; fileRow < height; ++fileRow)
        for (int fileColumn = 0; fileColumn < width; ++fileColumn) {
            const int y = descriptor & 0x20 ? fileRow : height - 1 - fileRow;
            const int x = descriptor & 0x10 ? width - 1 - fileColumn : fileColumn;
            pixel(data, x, y);
        }
    return data;
}

Tga trueColourTga(int width, int height, unsigned bits, unsigned descriptor)
{
    Tga t;
    t.width = width;
    t.height = height;
    t.bits = bits;
    t.descriptor = descriptor;
    t.id = "made by a test";
    t.data = tgaPixels(width, height, descriptor, [&](Bytes& data, int x, int y) {
        if (bits == 16) {
            const unsigned v = 0x8000 | kFive[x % 3] << 10 | kFive[y % 3] << 5 | kFive[(x + y) % 3];
            data.insert(data.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)});
            return;
        }
        const Rgb c = test::referenceColour(x, y);
        data.insert(data.end(), {c[2], c[1], c[0]});
        if (bits == 32) data.push_back(static_cast<unsigned char>(10 * x));
    });
    return t;
}

std::vector<GoodCase> goodTgas()
{
    std::vector<GoodCase> cases;
    const auto add = [&](const char* name, const Tga& t, Bytes pixels) {
        const Bytes file = tgaBytes(t);
        cases.push_back({name, file, t.width, t.height, std::move(pixels), file.size() - t.data.size()});
    };
    const Bytes reference = pictureOf(5, 3, test::referenceColour);
    add("24 bits, bottom-up", trueColourTga(5, 3, 24, 0), reference);
    add("24 bits, top-down", trueColourTga(5, 3, 24, 0x20), reference);
    add("24 bits, right to left", trueColourTga(5, 3, 24, 0x10), reference);
    add("32 bits, top-down", trueColourTga(5, 3, 32, 0x28), reference);
    add("16 bits", trueColourTga(5, 3, 16, 0), pictureOf(5, 3, sixteenBitColour));
    {
        Tga grey;
        grey.type = 3;
        grey.width = 4, grey.height = 2, grey.bits = 16;
        grey.data = tgaPixels(4, 2, 0, [](Bytes& data, int x, int y) {
            data.insert(data.end(), {test::referenceColour(x, y)[0], 0x40});
        });
        add("grey with alpha", grey, pictureOf(4, 2, [](int x, int y) {
                const unsigned char v = test::referenceColour(x, y)[0];
                return Rgb{v, v, v};
            }));
    }
    {
        // Indices from 4 on into a map that starts at index 4; index 2 lies
        // before it and is black.
        Tga mapped;
        mapped.type = 1;
        mapped.width = 3, mapped.height = 2, mapped.bits = 8;
        mapped.mapEntries = 6;
        mapped.mapFirst = 4;
        mapped.data = {4, 5, 2, 6, 7, 9};  // bottom row first
        add("colour-mapped", mapped, indexedPicture({2, 3, 5, 0, 1, -1}));
    }
    {
        // Run-length, packets running on from one row into the next: a run
        // of 4, a raw packet of 2 (bottom row first).
        Tga rle = trueColourTga(3, 2, 24, 0);
        rle.type = 10;
        const Rgb a{10, 20, 30}, b{40, 50, 60}, c{70, 80, 90};
        rle.data = {0x83, a[2], a[1], a[0], 0x01, b[2], b[1], b[0], c[2], c[1], c[0]};
        add("run-length true colour", rle, pictureOf(3, 2, [&](int x, int y) {
                const int n = (1 - y) * 3 + x;  // order in the file
                return n < 4 ? a : n == 4 ? b : c;
            }));
    }
    {
        Tga rle;
        rle.type = 11;
        rle.width = 4, rle.height = 1, rle.bits = 8;
        rle.data = {0x82, 77, 0x00, 9};
        add("run-length grey", rle, pictureOf(4, 1, [](int x, int) {
                const unsigned char v = x < 3 ? 77 : 9;
                return Rgb{v, v, v};
            }));
    }
    {
        Tga rle;
        rle.type = 9;
        rle.width = 2, rle.height = 2, rle.bits = 8;
        rle.mapEntries = 4;
        rle.data = {0x81, 3, 0x01, 1, 2};
        add("run-length colour-mapped", rle, indexedPicture({1, 2, 3, 3}));
    }
    return cases;
}

std::vector<BadCase> badTgas()
{
    Tga cut = trueColourTga(4, 4, 24, 0);
    cut.data.resize(cut.data.size() - 1);
    Tga pastEnd = trueColourTga(2, 2, 24, 0);
    pastEnd.type = 10;
    pastEnd.data = {0x84, 1, 2, 3};
    Tga packetCut = trueColourTga(4, 1, 24, 0);
    packetCut.type = 10;
    packetCut.data = {0x03, 1, 2, 3, 4, 5};
    Tga rleCut = packetCut;
    rleCut.data = {0x81, 1, 2, 3};
    Tga noMap;
    noMap.type = 1, noMap.width = 2, noMap.height = 2, noMap.bits = 8;
    noMap.data = {0, 0, 0, 0};
    Bytes mapCut = tgaBytes([] {
        Tga t;
        t.type = 1, t.width = 1, t.height = 1, t.bits = 8, t.mapEntries = 4;
        return t;
    }());
    mapCut.resize(18 + 7);
    Tga huffman = trueColourTga(2, 2, 24, 0);
    huffman.type = 32;
    Tga twelveBits = trueColourTga(2, 2, 24, 0);
    twelveBits.bits = 12;
    Tga noWidth = trueColourTga(1, 1, 24, 0);
    noWidth.width = 0;
    Tga huge;
    huge.type = 10, huge.width = 65535, huge.height = 65535, huge.bits = 24;
    huge.data = {0xFF, 1, 2, 3};
    Tga wide;
    wide.type = 10, wide.width = 8193, wide.height = 1, wide.bits = 24;
    for (int i = 0; i < 65; ++i) wide.data.insert(wide.data.end(), {0xFF, 1, 2, 3});
    return {
        {"pixels cut short", tgaBytes(cut), ImageStatus::Truncated},
        {"run past the end of the picture", tgaBytes(pastEnd), ImageStatus::Overrun},
        {"raw packet cut short", tgaBytes(packetCut), ImageStatus::Truncated},
        {"packets end before the picture", tgaBytes(rleCut), ImageStatus::Truncated},
        {"header cut short", Bytes(17, 0), ImageStatus::Truncated},
        {"colour-mapped without a map", tgaBytes(noMap), ImageStatus::Malformed},
        {"colour map cut short", mapCut, ImageStatus::Truncated},
        {"Huffman compression", tgaBytes(huffman), ImageStatus::Unsupported},
        {"12 bits a pixel", tgaBytes(twelveBits), ImageStatus::Unsupported},
        {"no width", tgaBytes(noWidth), ImageStatus::Malformed},
        {"65535 x 65535 in 22 bytes", tgaBytes(huge), ImageStatus::TooLarge},
        {"8193 pixels wide", tgaBytes(wide), ImageStatus::TooLarge},
    };
}

// Decodes every prefix of `file` shorter than the whole, each in a buffer of
// its own size: a prefix decodes whole or is refused with a reason and no
// pixels, and none that ends before the pixel data decodes.
void decodeEveryPrefix(Decoder decode, const Bytes& file, std::size_t pixelsAt)
{
    const ImageLimits limits;
    for (std::size_t n = 0; n < file.size(); ++n) {
        const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        DecodedImage image;
        const ImageResult result = decode(prefix.empty() ? nullptr : prefix.data(), prefix.size(), limits, image);
        if (result) {
            ASSERT_GT(n, pixelsAt) << "prefix of " << n << " bytes";
            ASSERT_EQ(image.rgb.size(), std::size_t(image.width) * image.height * 3) << n;
        } else {
            ASSERT_FALSE(result.reason.empty()) << n;
            ASSERT_TRUE(image.rgb.empty()) << n;
        }
    }
}

void checkGood(Decoder decode, const std::vector<GoodCase>& cases)
{
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage image;
        const ImageResult result = decode(c.file.data(), c.file.size(), ImageLimits{}, image);
        ASSERT_TRUE(result) << result.reason;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.rgb, c.pixels);
        decodeEveryPrefix(decode, c.file, c.pixelsAt);
    }
}

void checkBad(Decoder decode, const std::vector<BadCase>& cases)
{
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.file;  // a buffer of its own size
        DecodedImage image;
        const ImageResult result = decode(file.data(), file.size(), ImageLimits{}, image);
        EXPECT_EQ(result.status, c.status) << result.reason;
        EXPECT_FALSE(result.reason.empty());
        EXPECT_TRUE(image.rgb.empty());
        EXPECT_EQ(image.width, 0);
    }
}

// Every channel within `tolerance` of the expected picture.
void expectNear(const Bytes& actual, const Bytes& expected, int tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    int worst = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) worst = std::max(worst, std::abs(int(actual[i]) - int(expected[i])));
    EXPECT_LE(worst, tolerance);
}

Bytes redAsGrey(const Bytes& rgb)
{
    Bytes grey(rgb.size());
    for (std::size_t i = 0; i < rgb.size(); i += 3) grey[i] = grey[i + 1] = grey[i + 2] = rgb[i];
    return grey;
}

// A progressive JPEG's header for a picture of width x height, three
// components at full resolution, up to its first scan's header, then a few
// bytes of scan data and no end: libjpeg would fill the rest of the picture.
Bytes progressiveJpegHeader(unsigned width, unsigned height)
{
    Bytes b = {0xFF, 0xD8};
    b.insert(b.end(), {0xFF, 0xDB, 0, 67, 0});  // one quantisation table of ones
    b.insert(b.end(), 64, 1);
    b.insert(b.end(), {0xFF, 0xC2, 0, 17, 8, static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(height),
                       static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width), 3, 1, 0x11, 0, 2,
                       0x11, 0, 3, 0x11, 0});
    // One DC table with a single code of length 1, for category 0.
    b.insert(b.end(), {0xFF, 0xC4, 0, 20, 0x00, 1});
    b.insert(b.end(), 15, 0);  // no codes of lengths 2 to 16
    b.push_back(0);
    b.insert(b.end(), {0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 0, 0});
    b.insert(b.end(), 8, 0x00);
    return b;
}

// A real progressive JPEG with copies of one of its scans (the last one,
// from its SOS marker to the end marker) put in before its end, so that it
// has `extra` more scans than libjpeg wrote.
Bytes withRepeatedScan(const Bytes& jpeg, int extra)
{
    std::size_t lastScan = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) lastScan = i;
    const std::size_t end = jpeg.size() - 2;  // the EOI marker
    Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    for (int i = 0; i < extra; ++i) out.insert(out.end(), jpeg.begin() + lastScan, jpeg.begin() + end);
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

int scanCount(const Bytes& jpeg)
{
    int scans = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) scans += jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA;
    return scans;
}

// A little-endian TIFF of one uncompressed 8-bit RGB strip whose directory
// gives the width and the height as the `sides` say, in that order (a side
// given twice is a duplicate tag), the strip of `stripBytes` bytes.
Bytes handMadeTiff(const std::vector<std::pair<unsigned, std::uint32_t>>& sides, std::uint32_t stripBytes)
{
    std::vector<std::pair<unsigned, std::uint32_t>> entries = sides;
    entries.insert(entries.end(), {{258, 8}, {259, 1}, {262, 2}, {273, 0}, {277, 3}, {278, 1u << 30}, {279, stripBytes}});
    Bytes b(8, 0);
    b[0] = b[1] = 'I';
    put16(b, 2, 42);
    put32(b, 4, 8);
    b.resize(10 + 12 * entries.size() + 4);
    put16(b, 8, static_cast<std::uint32_t>(entries.size()));
    const std::size_t stripAt = b.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = 10 + 12 * i;
        put16(b, at, entries[i].first);
        put16(b, at + 2, 4);  // LONG
        put32(b, at + 4, 1);
        put32(b, at + 8, entries[i].first == 273 ? static_cast<std::uint32_t>(stripAt) : entries[i].second);
    }
    b.resize(b.size() + 16, 0x80);  // a little of the strip
    return b;
}

}  // namespace

TEST(ImageDecoders, BmpVariantsDecodeToTheirPixels)
{
    checkGood(decodeBmp, goodBmps());
}

TEST(ImageDecoders, BmpCutShortOrOverrunningIsRefusedWithTheReason)
{
    checkBad(decodeBmp, badBmps());
    // The reasons say what went wrong, in the decoder's words.
    DecodedImage image;
    const Bytes crash = overrunningAbsoluteRun();
    EXPECT_EQ(decodeBmp(crash.data(), crash.size(), ImageLimits{}, image).reason,
              "a literal run goes past the end of its row");
}

TEST(ImageDecoders, TgaVariantsDecodeToTheirPixels)
{
    checkGood(decodeTga, goodTgas());
}

TEST(ImageDecoders, TgaCutShortOrOverrunningIsRefusedWithTheReason)
{
    checkBad(decodeTga, badTgas());
}

TEST(ImageDecoders, LimitsBoundSidesPixelsAndExpansion)
{
    ImageLimits wide;
    wide.maxSide = 20000;
    const struct {
        const char* name;
        std::int64_t width, height;
        std::uint64_t fileSize, working;
        ImageLimits limits;
        ImageStatus status;
    } cases[] = {
        {"8192 square from 200 MB", 8192, 8192, 200u << 20, 0, ImageLimits{}, ImageStatus::Decoded},
        {"8193 wide", 8193, 1, 200u << 20, 0, ImageLimits{}, ImageStatus::TooLarge},
        {"8193 high", 1, 8193, 200u << 20, 0, ImageLimits{}, ImageStatus::TooLarge},
        {"64 megapixels and one row more", 8200, 8192, 1u << 30, 0, wide, ImageStatus::TooLarge},
        {"no pixels", 0, 5, 100, 0, ImageLimits{}, ImageStatus::Malformed},
        // Up to 16 MiB whatever the file.
        {"2048 square from 10 bytes", 2048, 2048, 10, 0, ImageLimits{}, ImageStatus::Decoded},
        {"2400 square from 10 bytes", 2400, 2400, 10, 0, ImageLimits{}, ImageStatus::TooLarge},
        // Beyond that, 4096 bytes for each byte of the file.
        {"8192 square from 44 KB", 8192, 8192, 45 * 1024, 0, ImageLimits{}, ImageStatus::Decoded},
        {"8192 square from 40 KB", 8192, 8192, 40 * 1024, 0, ImageLimits{}, ImageStatus::TooLarge},
        {"working memory counts", 8192, 8192, 45 * 1024, 64u << 20, ImageLimits{}, ImageStatus::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageResult result = checkImageSize(c.width, c.height, c.fileSize, c.working, c.limits);
        EXPECT_EQ(result.status, c.status) << result.reason;
    }
}

TEST(ImageDecoders, PngLayoutsDecodeToRgb)
{
    const Bytes reference = test::referencePixels(9, 7);
    const struct {
        const char* name;
        test::PngLayout layout;
        bool interlaced;
        Bytes expected;
    } cases[] = {
        {"RGB", test::PngLayout::Rgb, false, reference},
        {"RGB, interlaced", test::PngLayout::Rgb, true, reference},
        {"RGBA: alpha dropped", test::PngLayout::RgbAlpha, false, reference},
        {"16-bit RGB", test::PngLayout::Rgb16, true, reference},
        {"grey", test::PngLayout::Grey, false, redAsGrey(reference)},
        {"grey and alpha", test::PngLayout::GreyAlpha, false, redAsGrey(reference)},
        {"4-bit palette", test::PngLayout::Palette, false,
         pictureOf(9, 7, [](int x, int y) { return test::referenceColour((x + y) % 16, 0); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = bytesOf(test::pngFile(9, 7, c.layout, c.interlaced));
        DecodedImage image;
        const ImageResult result = decodePng(file.data(), file.size(), ImageLimits{}, image);
        ASSERT_TRUE(result) << result.reason;
        EXPECT_EQ(image.width, 9);
        EXPECT_EQ(image.height, 7);
        EXPECT_EQ(image.rgb, c.expected);
        for (std::size_t n = 0; n < file.size(); ++n) {
            const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
            DecodedImage cut;
            const ImageResult cutResult = decodePng(prefix.data(), prefix.size(), ImageLimits{}, cut);
            ASSERT_FALSE(cutResult) << n;  // the end chunk is missing from every prefix
            ASSERT_TRUE(cut.rgb.empty());
        }
    }
}

TEST(ImageDecoders, PngBeyondTheLimitsOrBrokenIsRefused)
{
    Bytes wide = bytesOf(test::pngFile(4, 4, test::PngLayout::Rgb));
    wide[16] = 0, wide[17] = 0, wide[18] = 0x20, wide[19] = 0x01;  // 8193 wide (the CRC no longer matches either)
    Bytes crc = bytesOf(test::pngFile(4, 4, test::PngLayout::Rgb));
    crc[29] ^= 0xFF;
    Bytes limited = bytesOf(test::pngFile(64, 64, test::PngLayout::Rgb));
    ImageLimits small;
    small.freeBytes = 0;
    small.maxBytesPerFileByte = 2;
    const struct {
        const char* name;
        Bytes file;
        ImageLimits limits;
        ImageStatus status;
    } cases[] = {
        {"bad IHDR checksum", crc, ImageLimits{}, ImageStatus::Malformed},
        {"over the expansion allowance", limited, small, ImageStatus::TooLarge},
        {"not a PNG", Bytes(40, 'x'), ImageLimits{}, ImageStatus::Malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedImage image;
        const ImageResult result = decodePng(c.file.data(), c.file.size(), c.limits, image);
        EXPECT_EQ(result.status, c.status) << result.reason;
        EXPECT_FALSE(result.reason.empty());
        EXPECT_TRUE(image.rgb.empty());
    }
    DecodedImage image;
    EXPECT_FALSE(decodePng(wide.data(), wide.size(), ImageLimits{}, image));
}

// Asked to keep it, a PNG's alpha channel or tRNS chunk and a 32-bit TGA's
// alpha (where its descriptor gives alpha bits) come out as RGBA; pictures
// without alpha stay RGB, and no picture keeps alpha unless asked. The
// alpha bytes count against the expansion allowance.
TEST(ImageDecoders, AlphaIsKeptWhenAskedFromPngAndTga)
{
    const auto withAlpha = [](const Bytes& rgb, int width, auto alphaAt) {
        Bytes rgba;
        for (std::size_t n = 0; n < rgb.size() / 3; ++n) {
            rgba.insert(rgba.end(), rgb.begin() + std::ptrdiff_t(3 * n), rgb.begin() + std::ptrdiff_t(3 * n + 3));
            rgba.push_back(alphaAt(int(n % std::size_t(width)), int(n / std::size_t(width))));
        }
        return rgba;
    };
    const Bytes reference = test::referencePixels(9, 7);
    const auto alongX = [](int x, int) { return static_cast<unsigned char>(17 * x); };
    const Bytes palette = pictureOf(9, 7, [](int x, int y) { return test::referenceColour((x + y) % 16, 0); });
    Tga noAlphaBits = trueColourTga(5, 3, 32, 0x20);
    const struct {
        const char* name;
        Bytes file;
        ImageKind kind;
        int channels;  // kept
        Bytes kept;    // the pixels when kept
        Bytes dropped; // the pixels when not asked
    } cases[] = {
        {"PNG RGBA", bytesOf(test::pngFile(9, 7, test::PngLayout::RgbAlpha)), ImageKind::Png, 4,
         withAlpha(reference, 9, alongX), reference},
        {"PNG RGBA, interlaced", bytesOf(test::pngFile(9, 7, test::PngLayout::RgbAlpha, true)), ImageKind::Png, 4,
         withAlpha(reference, 9, alongX), reference},
        {"PNG grey and alpha", bytesOf(test::pngFile(9, 7, test::PngLayout::GreyAlpha)), ImageKind::Png, 4,
         withAlpha(redAsGrey(reference), 9, alongX), redAsGrey(reference)},
        {"PNG palette with tRNS", bytesOf(test::pngFile(9, 7, test::PngLayout::PaletteTransparent)), ImageKind::Png, 4,
         withAlpha(palette, 9, [](int x, int y) { return static_cast<unsigned char>(17 * ((x + y) % 16)); }), palette},
        {"PNG RGB", bytesOf(test::pngFile(9, 7, test::PngLayout::Rgb)), ImageKind::Png, 3, reference, reference},
        {"PNG palette", bytesOf(test::pngFile(9, 7, test::PngLayout::Palette)), ImageKind::Png, 3, palette, palette},
        {"TGA 32 bits with alpha bits", tgaBytes(trueColourTga(5, 3, 32, 0x28)), ImageKind::Tga, 4,
         withAlpha(test::referencePixels(5, 3), 5, [](int x, int) { return static_cast<unsigned char>(10 * x); }),
         test::referencePixels(5, 3)},
        {"TGA 32 bits without alpha bits", tgaBytes(noAlphaBits), ImageKind::Tga, 3, test::referencePixels(5, 3),
         test::referencePixels(5, 3)},
        {"TGA 24 bits", tgaBytes(trueColourTga(5, 3, 24, 0)), ImageKind::Tga, 3, test::referencePixels(5, 3),
         test::referencePixels(5, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool keep : {true, false}) {
            DecodedImage image;
            const ImageResult result = decodeImage(c.file.data(), c.file.size(), c.kind, ImageLimits{}, image, keep);
            ASSERT_TRUE(result) << result.reason;
            EXPECT_EQ(image.channels, keep ? c.channels : 3);
            EXPECT_EQ(image.rgb, keep ? c.kept : c.dropped);
        }
    }
    // 64 x 64 takes 12288 bytes as RGB, 16384 as RGBA.
    const Bytes square = bytesOf(test::pngFile(64, 64, test::PngLayout::RgbAlpha));
    ImageLimits tight;
    tight.freeBytes = 14000;
    tight.maxBytesPerFileByte = 0;
    for (const bool keep : {false, true}) {
        DecodedImage image;
        const ImageResult result = decodePng(square.data(), square.size(), tight, image, keep);
        EXPECT_EQ(result.status, keep ? ImageStatus::TooLarge : ImageStatus::Decoded) << keep << " " << result.reason;
        EXPECT_EQ(image.rgb.size(), keep ? 0u : 64u * 64 * 3);
    }
}

TEST(ImageDecoders, JpegLayoutsDecodeToRgb)
{
    const Bytes reference = test::referencePixels(24, 16);
    const struct {
        const char* name;
        test::JpegLayout layout;
        Bytes expected;
    } cases[] = {
        {"baseline", test::JpegLayout::Baseline, reference},
        {"progressive", test::JpegLayout::Progressive, reference},
        {"grey", test::JpegLayout::Grey, redAsGrey(reference)},
        {"inverted CMYK", test::JpegLayout::InvertedCmyk, reference},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = bytesOf(test::jpegFile(24, 16, c.layout));
        DecodedImage image;
        const ImageResult result = decodeJpeg(file.data(), file.size(), ImageLimits{}, image);
        ASSERT_TRUE(result) << result.reason;
        EXPECT_EQ(image.width, 24);
        EXPECT_EQ(image.height, 16);
        expectNear(image.rgb, c.expected, 12);
        // Prefixes: refused, or (once the frame is there) decoded as far as
        // they go; never outside the bytes.
        for (std::size_t n = 0; n < file.size(); ++n) {
            const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
            DecodedImage cut;
            if (decodeJpeg(prefix.data(), prefix.size(), ImageLimits{}, cut))
                ASSERT_EQ(cut.rgb.size(), std::size_t(24 * 16 * 3)) << n;
            else
                ASSERT_TRUE(cut.rgb.empty()) << n;
        }
    }
}

TEST(ImageDecoders, JpegScansAndTheirWorkAreCountedAgainstTheLimits)
{
    const Bytes progressive = bytesOf(test::jpegFile(32, 32, test::JpegLayout::Progressive));
    const int scans = scanCount(progressive);
    ASSERT_GT(scans, 2);
    // 256 x 256: 1536 blocks; each copy of its last scan walks the 1024 of
    // the luminance.
    const Bytes walked = withRepeatedScan(bytesOf(test::jpegFile(256, 256, test::JpegLayout::Progressive)), 300);
    const std::string tooManyScans = "more than 1000 scans";
    const std::string tooManyPasses = "scans that walk the picture more than 16 times";
    const struct {
        const char* name;
        Bytes file;
        int maxScans, maxPasses;
        std::uint64_t freeBlocks;
        ImageStatus status;
        std::string reason;
    } cases[] = {
        {"as many scans as allowed", progressive, scans, 16, 1u << 22, ImageStatus::Decoded, ""},
        {"one scan more than allowed", progressive, scans - 1, 16, 1u << 22, ImageStatus::TooMuchWork,
         "more than " + std::to_string(scans - 1) + " scans"},
        {"2000 repeated scans", withRepeatedScan(progressive, 2000), 1000, 16, 1u << 22, ImageStatus::TooMuchWork,
         tooManyScans},
        // The same file decodes where the limit allows it: the scans are
        // what is refused.
        {"2000 repeated scans, allowed", withRepeatedScan(progressive, 2000), 5000, 16, 1u << 22,
         ImageStatus::Decoded, ""},
        {"300 scans over the picture", walked, 1000, 16, 0, ImageStatus::TooMuchWork, tooManyPasses},
        {"300 scans over the picture, allowed", walked, 1000, 1000, 0, ImageStatus::Decoded, ""},
        {"300 scans over a small picture", walked, 1000, 16, 1u << 22, ImageStatus::Decoded, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageLimits limits;
        limits.maxJpegScans = c.maxScans;
        limits.maxJpegPasses = c.maxPasses;
        limits.freeJpegBlocks = c.freeBlocks;
        DecodedImage image;
        const ImageResult result = decodeJpeg(c.file.data(), c.file.size(), limits, image);
        EXPECT_EQ(result.status, c.status) << result.reason;
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(image.rgb.empty(), !result);
    }
}

TEST(ImageDecoders, TiffLayoutsDecodeToRgb)
{
    const Bytes reference = test::referencePixels(21, 18);
    const struct {
        const char* name;
        test::TiffLayout layout;
        Bytes expected;
    } cases[] = {
        {"RGB strips", test::TiffLayout::Rgb, reference},
        {"LZW", test::TiffLayout::RgbLzw, reference},
        {"deflate tiles", test::TiffLayout::RgbDeflateTiled, reference},
        // libtiff hands unassociated alpha over multiplied into the colour.
        {"RGBA: alpha multiplied in", test::TiffLayout::RgbAlpha, pictureOf(21, 18, [](int x, int y) {
             const Rgb c = test::referenceColour(x, y);
             const unsigned alpha = 255 - x;
             return Rgb{static_cast<unsigned char>((c[0] * alpha + 127) / 255),
                        static_cast<unsigned char>((c[1] * alpha + 127) / 255),
                        static_cast<unsigned char>((c[2] * alpha + 127) / 255)};
         })},
        {"16-bit grey", test::TiffLayout::Grey16, redAsGrey(reference)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = bytesOf(test::tiffFile(21, 18, c.layout));
        DecodedImage image;
        const ImageResult result = decodeTiff(file.data(), file.size(), ImageLimits{}, image);
        ASSERT_TRUE(result) << result.reason;
        EXPECT_EQ(image.width, 21);
        EXPECT_EQ(image.height, 18);
        EXPECT_EQ(image.rgb, c.expected);
        std::int64_t width = 0, height = 0;
        EXPECT_TRUE(readTiffSize(file.data(), file.size(), width, height));
        EXPECT_EQ(width, 21);
        EXPECT_EQ(height, 18);
        for (std::size_t n = 0; n < file.size(); ++n) {
            const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
            DecodedImage cut;
            if (decodeTiff(prefix.data(), prefix.size(), ImageLimits{}, cut))
                ASSERT_EQ(cut.rgb.size(), std::size_t(21 * 18 * 3)) << n;
            else
                ASSERT_TRUE(cut.rgb.empty()) << n;
        }
    }
}

// The sizes the header check reads are the decoder's: libtiff reads both,
// so a width given twice cannot pass the check as one size and decode as
// another.
TEST(ImageDecoders, TiffSizeIsReadAsTheDecoderReadsIt)
{
    const struct {
        const char* name;
        Bytes file;
        std::int64_t width, height;
        ImageStatus status;
    } cases[] = {
        {"8192 square in a few hundred bytes", handMadeTiff({{256, 8192}, {257, 8192}}, 8192u * 8192 * 3), 8192, 8192,
         ImageStatus::TooLarge},
        {"16000 square, then 8 x 8 again", handMadeTiff({{256, 16000}, {257, 16000}, {256, 8}, {257, 8}}, 192),
         16000, 16000, ImageStatus::TooLarge},
        {"4 x 4, strip beyond the file", handMadeTiff({{256, 4}, {257, 4}}, 1u << 20), 4, 4, ImageStatus::Malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t width = 0, height = 0;
        ASSERT_TRUE(readTiffSize(c.file.data(), c.file.size(), width, height));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        DecodedImage image;
        const ImageResult result = decodeTiff(c.file.data(), c.file.size(), ImageLimits{}, image);
        EXPECT_EQ(result.status, c.status) << result.reason;
        EXPECT_TRUE(image.rgb.empty());
    }
}

// The small files that decoded to hundreds of megabytes are refused before
// their pixels are allocated: in a child whose address space may grow by
// 64 MB, each is refused for its size and the child grows by less.
TEST(ImageDecoders, SmallFilesThatWouldExpandHugelyAreRefusedWithinMemory)
{
    const struct {
        const char* name;
        Bytes file;
        ImageKind kind;
    } cases[] = {
        {"progressive JPEG of 8192 x 8192", progressiveJpegHeader(8192, 8192), ImageKind::Jpeg},
        {"TIFF of 8192 x 8192", handMadeTiff({{256, 8192}, {257, 8192}}, 8192u * 8192 * 3), ImageKind::Tiff},
        {"TIFF of 16000 x 16000 that also says 8 x 8", handMadeTiff({{256, 16000}, {257, 16000}, {256, 8}, {257, 8}}, 192),
         ImageKind::Tiff},
        {"RLE8 BMP of 8192 x 8192 that ends at once", bmpBytes(runLengthBmp(8192, 8192, false, {0, 1})), ImageKind::Bmp},
        {"RLE TGA of 8192 x 8192", [] {
             Tga t;
             t.type = 10, t.width = 8192, t.height = 8192, t.bits = 24;
             t.data = {0xFF, 1, 2, 3};
             return tgaBytes(t);
         }(), ImageKind::Tga},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.file.size(), 1200u);
        const test::BoundedRun run = test::runBounded(
            [&] {
                DecodedImage image;
                const ImageResult result = decodeImage(c.file.data(), c.file.size(), c.kind, ImageLimits{}, image);
                return result.status == ImageStatus::TooLarge ? 0 : 1 + static_cast<int>(result.status);
            },
            std::size_t(64) << 20, 20);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.code, 0);
        EXPECT_LT(run.peakGrowthKb, 32 * 1024);
    }
}

TEST(ImageDecoders, KindComesFromTheContentThenTheName)
{
    const Bytes png = bytesOf(test::pngFile(2, 2, test::PngLayout::Rgb));
    const Bytes bmp = overrunningAbsoluteRun();
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    const struct {
        const char* path;
        const Bytes& head;
        bool known;
        ImageKind kind;
    } cases[] = {
        {"picture.jpg", png, true, ImageKind::Png},
        {"texture.png", bmp, true, ImageKind::Bmp},  // a BMP whatever its name
        {"SAVED.TGA", text, true, ImageKind::Tga},
        {"scan.TIFF", text, true, ImageKind::Tiff},
        {"photo.jpe", text, true, ImageKind::Jpeg},
        {"notes.txt", text, false, ImageKind::Png},
        {"notes.tga.txt", text, false, ImageKind::Png},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ImageKind kind = ImageKind::Png;
        EXPECT_EQ(imageKindOf(c.path, c.head.data(), c.head.size(), kind), c.known);
        if (c.known) {
            EXPECT_EQ(kind, c.kind);
        }
    }
}
