// Picture sizes read from headers before decoding, and the rule that decides
// whether a picture of that size may be decoded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "render/ImageHeader.h"
#include "render/TextureTable.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Stores the low 16 bits of v in two bytes, high byte first when big is set; higher bits are
// dropped by the casts. The buffer must already reach at + 1, since the vector is indexed without
// growing it.
void put16(Bytes& b, std::size_t at, unsigned v, bool big)
{
    b[at + (big ? 0 : 1)] = static_cast<unsigned char>(v >> 8);
    b[at + (big ? 1 : 0)] = static_cast<unsigned char>(v);
}

// Splits v into halves and lets put16 order the bytes inside each: 20000 (0x4E20) becomes 00 00 4E
// 20 when big, 20 4E 00 00 otherwise.
void put32(Bytes& b, std::size_t at, std::uint32_t v, bool big)
{
    put16(b, at + (big ? 0 : 2), v >> 16, big);
    put16(b, at + (big ? 2 : 0), v & 0xFFFF, big);
}

Bytes png(std::uint32_t w, std::uint32_t h, unsigned depth, unsigned colourType)
{
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // 8 signature bytes, 4 of length, 4 of type, 13 of IHDR data and 4 of checksum make 33; the
    // checksum stays zero.
    b.resize(33);
    put32(b, 16, w, true);
    put32(b, 20, h, true);
    b[24] = static_cast<unsigned char>(depth);
    b[25] = static_cast<unsigned char>(colourType);
    return b;
}

Bytes bmp(std::int32_t w, std::int32_t h, unsigned bits, unsigned compression)
{
    // A 14-byte file header and a 40-byte info header. Fields not set here stay zero, among them
    // the pixel offset at byte 10, which a test that decodes the file must fill in.
    Bytes b(54);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 14, 40, false);
    put32(b, 18, static_cast<std::uint32_t>(w), false);
    // A negative height, meaning the top row comes first, is stored in two's complement: -4
    // becomes 0xFFFFFFFC.
    put32(b, 22, static_cast<std::uint32_t>(h), false);
    put16(b, 28, bits, false);
    put32(b, 30, compression, false);
    return b;
}

Bytes tga(unsigned w, unsigned h, unsigned type)
{
    Bytes b(18);
    b[2] = static_cast<unsigned char>(type);
    put16(b, 12, w, false);
    put16(b, 14, h, false);
    b[16] = 24;
    return b;
}

// SOI, an APP0 segment, then a frame header of the marker.
Bytes jpeg(unsigned w, unsigned h, unsigned frameMarker)
{
    // The APP0 length 6 counts its own two bytes and the four letters, so the frame marker follows
    // at byte 10. The last 8 is the sample precision.
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0, 6, 'J', 'F', 'I', 'F', 0xFF, static_cast<unsigned char>(frameMarker), 0, 11, 8};
    b.resize(b.size() + 4);
    // A frame header holds the height before the width, here at bytes 15 and 17.
    put16(b, 15, h, true);
    put16(b, 17, w, true);
    b.push_back(1);
    return b;
}

// A TIFF of one uncompressed RGB strip, the width as a SHORT and the
// height as a LONG; the strip itself is left out (the size is all that is
// read).
Bytes tiff(unsigned w, unsigned h, bool big)
{
    // Each entry is tag, field type (3 is SHORT, 4 is LONG) and value, in ascending tag order as
    // TIFF requires.
    const unsigned entries[][3] = {{256, 3, w}, {257, 4, h}, {258, 3, 8}, {259, 3, 1}, {262, 3, 2},
                                   {273, 4, 200}, {277, 3, 3}, {278, 4, h}, {279, 4, 3 * w * h}};
    const std::size_t count = sizeof entries / sizeof entries[0];
    // 8 header bytes, a 2-byte entry count, 12 bytes an entry and a 4-byte link to the next
    // directory, left zero to end the chain: 122 bytes for nine entries.
    Bytes b(8 + 2 + count * 12 + 4);
    b[0] = b[1] = big ? 'M' : 'I';
    put16(b, 2, 42, big);
    put32(b, 4, 8, big);
    put16(b, 8, static_cast<unsigned>(count), big);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 10 + 12 * i;
        put16(b, at, entries[i][0], big);
        put16(b, at + 2, entries[i][1], big);
        put32(b, at + 4, 1, big);
        // A SHORT sits in the first two bytes of the four-byte value field in either byte order.
        // Writing it with put32 would put a big-endian value in the last two.
        if (entries[i][1] == 3)
            put16(b, at + 8, entries[i][2], big);
        else
            put32(b, at + 8, entries[i][2], big);
    }
    return b;
}

}  // namespace

TEST(ImageHeader, ReadsSizesAndRefusesWhatNoFileOfItsSizeHolds)
{
    // fileSize is given apart from the bytes, so a bare header can stand for a file of any length.
    // The whole BMP is 54 + 4 rows of 12 = 102 bytes. The dense 1-bit PNG packs 8,000,000 bytes
    // into 8000, 1000 to 1, just within deflate's limit of about 1032 to 1.
    const struct {
        const char* name;
        Bytes bytes;
        ImageKind kind;
        std::uint64_t fileSize;
        std::int64_t width, height;
        bool fits;
    } cases[] = {
        {"small PNG", png(16, 16, 8, 2), ImageKind::Png, 100, 16, 16, true},
        {"PNG beyond the side limit", png(16384, 16384, 8, 2), ImageKind::Png, 818000, 16384, 16384, false},
        {"PNG more than deflate can hold", png(8000, 8000, 8, 2), ImageKind::Png, 1000, 8000, 8000, false},
        {"1-bit PNG, dense", png(8000, 8000, 1, 0), ImageKind::Png, 8000, 8000, 8000, true},
        {"BMP claiming 20000 squared in 70 bytes", bmp(20000, 20000, 24, 0), ImageKind::Bmp, 70, 20000, 20000, false},
        {"BMP whole", bmp(4, 4, 24, 0), ImageKind::Bmp, 102, 4, 4, true},
        {"BMP top row first", bmp(4, -4, 24, 0), ImageKind::Bmp, 102, 4, 4, true},
        {"run-length BMP", bmp(1000, 1000, 8, 1), ImageKind::Bmp, 10000, 1000, 1000, true},
        {"TGA of 34 bytes claiming 65535 squared", tga(65535, 65535, 10), ImageKind::Tga, 34, 65535, 65535, false},
        {"TGA whole", tga(2, 2, 2), ImageKind::Tga, 30, 2, 2, true},
        {"TGA of zero width", tga(0, 2, 2), ImageKind::Tga, 30, 0, 2, false},
        {"baseline JPEG", jpeg(640, 480, 0xC0), ImageKind::Jpeg, 5000, 640, 480, true},
        {"baseline JPEG too dense", jpeg(8000, 8000, 0xC0), ImageKind::Jpeg, 5000, 8000, 8000, false},
        {"progressive JPEG: no size bound", jpeg(8000, 8000, 0xC2), ImageKind::Jpeg, 5000, 8000, 8000, true},
        {"TIFF, little-endian", tiff(8, 8, false), ImageKind::Tiff, 300, 8, 8, true},
        {"TIFF, big-endian, too wide", tiff(9000, 8, true), ImageKind::Tiff, 300, 9000, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageHeader header;
        // Reading must succeed even for pictures that are refused, zero width included: the
        // verdict belongs to imageFits alone.
        ASSERT_TRUE(readImageHeader(c.bytes.data(), c.bytes.size(), c.kind, header));
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        EXPECT_EQ(imageFits(header, c.fileSize, TextureTable::kMaxTextureSide), c.fits);
        // Every header cut short is read safely (and mostly refused).
        for (std::size_t n = 0; n < c.bytes.size(); ++n) {
            // Each prefix gets a buffer of its own, so a read past n leaves the vector instead of
            // landing in the rest of the header.
            const Bytes prefix(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(n));
            ImageHeader cut;
            // The result is ignored because some prefixes already hold all the fields needed. The
            // empty prefix passes a null pointer with length 0.
            readImageHeader(prefix.empty() ? nullptr : prefix.data(), prefix.size(), c.kind, cut);
        }
    }
}

TEST(ImageHeader, TexturesAreDecodedOnlyWhenTheirHeaderAllows)
{
    // A real 2 x 2 BMP decodes; the same header claiming 20000 x 20000 is
    // refused before decoding.
    Bytes small = bmp(2, 2, 24, 0);
    // Rows are padded to four bytes: 2 pixels of 3 bytes take 8, and two rows take 16.
    small.resize(54 + 16, 0x7F);
    put32(small, 10, 54, false);
    Bytes huge = bmp(20000, 20000, 24, 0);
    put32(huge, 10, 54, false);
    // Brings the file to 70 bytes, the same length as the small one, so the claimed size is what
    // sets them apart.
    huge.resize(70, 0);
    test::writeFile("small.bmp", std::string(small.begin(), small.end()));
    test::writeFile("huge.bmp", std::string(huge.begin(), huge.end()));
    int width = 0, height = 0;
    EXPECT_TRUE(TextureTable::decodeFile("small.bmp", TextureTable::kMaxTextureSide, width, height));
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    test::Output output = test::captureOutput(
        [&] { EXPECT_FALSE(TextureTable::decodeFile("huge.bmp", TextureTable::kMaxTextureSide, width, height)); });
    // The message shows that the size caused the refusal; a false result alone could also come
    // from a failed decode.
    EXPECT_NE(output.err.find("huge.bmp: 20000 x 20000 pixels, not read"), std::string::npos);
    // The side limit given is the one kept.
    EXPECT_FALSE(TextureTable::decodeFile("small.bmp", 1, width, height));
}
