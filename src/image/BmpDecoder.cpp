/*
 * Turns the bytes of a bitmap file into top-down RGB rows, or into a reason for refusing them.
 * decodeBmp reads the header first, filling one BmpHeader that the later steps share, and then has
 * the sides checked before any pixels are allocated. Uncompressed pictures must also pass rowsFit,
 * after which decodeRows copies without further bounds checks. Run-length pictures cannot be
 * measured in advance, so decodeRuns checks the input and the picture at every step.
 */
#include "image/BmpDecoder.h"

#include <array>
#include <cstdint>

#include "image/ImageLimits.h"

namespace {

using Colour = std::array<unsigned char, 3>;

// Neither reader checks bounds, so callers must have established that the bytes exist. Widening to
// unsigned before shifting keeps a high byte of 0x80 or more out of the sign bit.
std::uint32_t little16(const unsigned char* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t little32(const unsigned char* p) { return little16(p) | little16(p + 2) << 16; }

// One colour channel of a 16- or 32-bit pixel: the bits of its mask, scaled
// to 0..255 (a mask of no bits gives 0).
struct Channel {
    // The shift is the position of the lowest set bit and max is the mask moved down by it: 0x7C00
    // gives shift 10 and max 31.
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    explicit Channel(std::uint32_t bits = 0) : mask(bits)
    {
        // Without this return the loop below would search for a set bit for ever.
        if (mask == 0) return;
        while (!(mask >> shift & 1)) ++shift;
        max = mask >> shift;
    }
    unsigned char operator()(std::uint32_t pixel) const
    {
        if (max == 0) return 0;
        // The product needs 64 bits because a mask may cover all 32 bits of the pixel.
        const std::uint64_t value = (pixel & mask) >> shift;  // at most max
        // Adding half of max rounds to nearest: with max 31, a value of 16 gives (4080 + 15) / 31
        // = 132, and 31 gives exactly 255.
        return static_cast<unsigned char>((value * 255 + max / 2) / max);
    }
};

// The values are the numbers stored in the file, compared directly with the raw field; a number
// not listed here ends in the default case of readHeader.
enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6 };

struct BmpHeader {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    unsigned bits = 0;
    std::uint32_t compression = kRgb;
    std::uint64_t pixelOffset = 0;
    std::array<Channel, 3> channels;           // red, green, blue of 16- and 32-bit pixels
    std::array<Colour, 256> palette{};         // entries the file lacks stay black
};

ImageResult cutShort(const char* what) { return ImageResult::refused(ImageStatus::Truncated, what); }
ImageResult malformed(const std::string& what) { return ImageResult::refused(ImageStatus::Malformed, what); }
ImageResult unsupported(const std::string& what) { return ImageResult::refused(ImageStatus::Unsupported, what); }
ImageResult overrun(const char* what) { return ImageResult::refused(ImageStatus::Overrun, what); }

// Fills `h` in file order, proving each range lies inside `size` before reading it. On success the
// pixel offset is inside the file, but the sides are still unchecked: they may be zero, and the
// width negative.
ImageResult readHeader(const unsigned char* data, std::size_t size, BmpHeader& h)
{
    // 18 bytes cover the 14-byte file header and the info header's own size field, and keep `size
    // - 14` below from wrapping.
    if (size < 18) return cutShort("the header is cut short");
    if (data[0] != 'B' || data[1] != 'M') return malformed("no BMP signature");
    h.pixelOffset = little32(data + 10);
    const std::uint32_t infoSize = little32(data + 14);
    if (infoSize > size - 14) return cutShort("the header is cut short");
    std::size_t paletteAt = 14 + std::size_t(infoSize);
    std::size_t entryBytes = 4;
    std::uint32_t coloursUsed = 0;
    if (infoSize == 12) {
        // OS/2 1.x: 16-bit sides, bottom-up, colour table of 3-byte entries.
        h.width = little16(data + 18);
        h.height = little16(data + 20);
        h.bits = little16(data + 24);
        entryBytes = 3;
    } else if (infoSize >= 16) {
        // Fields from here on are read only as far as the declared info header reaches; those
        // beyond it keep their defaults, meaning uncompressed and a full colour table.
        h.width = static_cast<std::int32_t>(little32(data + 18));
        const std::int32_t height = static_cast<std::int32_t>(little32(data + 22));
        h.topDown = height < 0;
        // Widened before negating, since the lowest 32-bit height, -2147483648, has no positive
        // 32-bit counterpart.
        h.height = h.topDown ? -std::int64_t(height) : height;
        h.bits = little16(data + 28);
        if (infoSize >= 20) h.compression = little32(data + 30);
        if (infoSize >= 36) coloursUsed = little32(data + 46);
        const bool os2 = infoSize == 16 || infoSize == 64;
        if (os2 && (h.compression == kBitFields || h.compression == kJpeg))
            return unsupported("OS/2 Huffman or RLE24 compression");
    } else {
        return malformed("an info header of " + std::to_string(infoSize) + " bytes");
    }

    switch (h.bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return unsupported(std::to_string(h.bits) + " bits a pixel");
    }
    switch (h.compression) {
    case kRgb:
        // Five bits a channel; the top bit of the pixel belongs to no mask and is ignored.
        if (h.bits == 16) h.channels = {Channel(0x7C00), Channel(0x03E0), Channel(0x001F)};
        if (h.bits == 32) h.channels = {Channel(0xFF0000), Channel(0xFF00), Channel(0xFF)};
        break;
    case kRle8:
        if (h.bits != 8) return malformed("RLE8 compression with " + std::to_string(h.bits) + " bits a pixel");
        break;
    case kRle4:
        if (h.bits != 4) return malformed("RLE4 compression with " + std::to_string(h.bits) + " bits a pixel");
        break;
    case kBitFields:
    case kAlphaBitFields: {
        if (h.bits != 16 && h.bits != 32) return malformed("bit masks with " + std::to_string(h.bits) + " bits a pixel");
        // In headers of 52 bytes or more the masks are fields of the header itself, at offset 54
        // of the file.
        std::size_t masksAt = 54;
        if (infoSize < 52) {
            // The masks follow a shorter header; the colour table, if
            // any, follows them.
            masksAt = paletteAt;
            // The fourth mask, for alpha, is stepped over but not read, as the output has three
            // channels.
            paletteAt += h.compression == kAlphaBitFields ? 16 : 12;
            if (paletteAt > size) return cutShort("the bit masks are cut short");
        }
        h.channels = {Channel(little32(data + masksAt)), Channel(little32(data + masksAt + 4)),
                      Channel(little32(data + masksAt + 8))};
        break;
    }
    case kJpeg:
    case kPng: return unsupported("an embedded JPEG or PNG picture");
    default: return unsupported("compression " + std::to_string(h.compression));
    }

    if (h.bits <= 8) {
        std::size_t entries = std::size_t(1) << h.bits;
        // Zero or a count above what the bit depth can index leaves the full table size.
        if (coloursUsed > 0 && coloursUsed < entries) entries = coloursUsed;
        // A table the pixels start inside of is as long as the room left.
        if (h.pixelOffset > paletteAt && (h.pixelOffset - paletteAt) / entryBytes < entries)
            entries = (h.pixelOffset - paletteAt) / entryBytes;
        if (paletteAt > size || (size - paletteAt) / entryBytes < entries) return cutShort("the colour table is cut short");
        for (std::size_t i = 0; i < entries; ++i) {
            const unsigned char* entry = data + paletteAt + i * entryBytes;
            // Entries are stored blue, green, red; a fourth byte is ignored.
            h.palette[i] = {entry[2], entry[1], entry[0]};
        }
    }
    if (h.pixelOffset >= size) return cutShort("the pixel data is missing");
    return ImageResult::decoded();
}

// Uncompressed rows are padded to 4 bytes each, except that the last may end
// with the file. True when the file holds them all.
bool rowsFit(std::size_t size, const BmpHeader& h)
{
    // Call after checkImageSize and readHeader: a height of 0 would wrap in `height - 1`, and the
    // subtraction needs an offset inside the file. Three 24-bit pixels make 72 bits, so a row
    // takes 12 bytes padded and 9 as the last; two rows need 21.
    const std::uint64_t rowBits = std::uint64_t(h.width) * h.bits;
    const std::uint64_t rowBytes = (rowBits + 31) / 32 * 4;
    return rowBytes * std::uint64_t(h.height - 1) + (rowBits + 7) / 8 <= size - h.pixelOffset;
}

// Uncompressed rows, which rowsFit the file.
void decodeRows(const unsigned char* data, const BmpHeader& h, DecodedImage& image)
{
    const std::uint64_t rowBytes = (std::uint64_t(h.width) * h.bits + 31) / 32 * 4;
    const int width = image.width;
    for (int fileRow = 0; fileRow < image.height; ++fileRow) {
        const unsigned char* src = data + h.pixelOffset + rowBytes * std::uint64_t(fileRow);
        // In a bottom-up picture of 10 rows, file row 0 lands in output row 9.
        const int row = h.topDown ? fileRow : image.height - 1 - fileRow;
        unsigned char* dst = image.rgb.data() + std::size_t(row) * width * 3;
        for (int x = 0; x < width; ++x, dst += 3) {
            switch (h.bits) {
            case 1:
            case 4:
            case 8: {
                const std::uint64_t bit = std::uint64_t(x) * h.bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12:
                // byte 1, shift 8 - 4 - 4 = 0, the low half. The index stays below 256, so the
                // palette lookup needs no check.
                const unsigned index = (src[bit / 8] >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
                const Colour& c = h.palette[index];
                dst[0] = c[0], dst[1] = c[1], dst[2] = c[2];
                break;
            }
            case 24:
                dst[0] = src[3 * x + 2], dst[1] = src[3 * x + 1], dst[2] = src[3 * x];
                break;
            default: {
                const std::uint32_t pixel = h.bits == 16 ? little16(src + 2 * x) : little32(src + 4 * x);
                dst[0] = h.channels[0](pixel), dst[1] = h.channels[1](pixel), dst[2] = h.channels[2](pixel);
                break;
            }
            }
        }
    }
}

// RLE8 and RLE4: pairs of (count, index) runs, and escapes for the end of a
// row, the end of the picture, a jump ahead and a run of literal indices.
// Pixels the data skips stay black.
ImageResult decodeRuns(const unsigned char* data, std::size_t size, const BmpHeader& h, DecodedImage& image)
{
    const bool four = h.compression == kRle4;
    const std::int64_t width = image.width, height = image.height;
    const unsigned char* p = data + h.pixelOffset;
    const unsigned char* const end = data + size;
    std::int64_t x = 0, y = 0;  // y counts rows in the file's order
    // Writes one pixel and steps right without checking; each branch that calls it first makes
    // sure the row exists and the whole run fits in it.
    const auto put = [&](unsigned index) {
        const std::int64_t row = h.topDown ? y : height - 1 - y;
        unsigned char* dst = image.rgb.data() + (std::size_t(row) * width + x) * 3;
        const Colour& c = h.palette[index];
        dst[0] = c[0], dst[1] = c[1], dst[2] = c[2];
        ++x;
    };
    // Each round consumes at least two bytes, so the loop ends with the data at the latest.
    for (;;) {
        if (end - p < 2) {
            if (y >= height) return ImageResult::decoded();  // every row ended, only the end mark missing
            return cutShort("the run-length data ends before its end mark");
        }
        const unsigned count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            if (y >= height) return overrun("a run lies past the last row");
            if (x + count > width) return overrun("a run goes past the end of its row");
            // An RLE4 run alternates the two halves of its byte, high first: count 5 with value
            // 0x12 gives 1, 2, 1, 2, 1.
            for (unsigned i = 0; i < count; ++i) put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return ImageResult::decoded();
        } else if (value == 2) {
            if (end - p < 2) return cutShort("a jump is cut short");
            // Landing exactly on the right or lower edge is allowed, since a row end or end mark
            // may follow; drawing from there is refused by the run checks.
            if (x + p[0] > width || y + p[1] > height) return overrun("a jump moves past the picture");
            x += p[0];
            y += p[1];
            p += 2;
        } else {
            // Two RLE4 indices share a byte, so 5 indices take 3 bytes and, with padding, 4.
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            if (y >= height) return overrun("a literal run lies past the last row");
            if (x + value > width) return overrun("a literal run goes past the end of its row");
            if (std::size_t(end - p) < bytes) return cutShort("a literal run is cut short");
            for (unsigned i = 0; i < value; ++i) put(four ? (i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15) : p[i]);
            // Literal runs are padded to a 16-bit boundary.
            const std::size_t padded = bytes + (bytes & 1);
            // A missing padding byte at the end of the file is tolerated; the pointer stops at
            // `end` so the remaining-length subtractions stay valid.
            p += padded <= std::size_t(end - p) ? padded : std::size_t(end - p);
        }
    }
}

}  // namespace

ImageResult decodeBmp(const unsigned char* data, std::size_t size, const ImageLimits& limits, DecodedImage& image)
{
    image = DecodedImage{};
    // Null data is treated as an empty file, which readHeader refuses before reading.
    if (!data) size = 0;
    BmpHeader header;
    ImageResult result = readHeader(data, size, header);
    if (!result) return result;
    result = checkImageSize(header.width, header.height, size, 0, limits);
    if (!result) return result;
    const bool runs = header.compression == kRle8 || header.compression == kRle4;
    if (!runs && !rowsFit(size, header)) return cutShort("the pixel rows are cut short");
    // The sides are narrowed to int only after checkImageSize has accepted them.
    result = allocateImage(image, static_cast<int>(header.width), static_cast<int>(header.height));
    if (!result) return result;
    if (!runs) {
        decodeRows(data, header, image);
        return result;
    }
    result = decodeRuns(data, size, header, image);
    // A run error can come after many pixels were written; the partial picture is dropped so a
    // refusal hands back an empty one.
    if (!result) image = DecodedImage{};
    return result;
}
