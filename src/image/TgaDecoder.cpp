/*
 * Decodes TGA pictures from memory to RGB, or RGBA on request. readHeader turns the fixed header
 * and the colour map into a TgaHeader, and decodeTga checks the size against the limits and the
 * amount of data before it allocates. Pixels then go one at a time through a single store step,
 * which gets the colour from pixelColour and works out the place in the image, so raw and
 * run-length data share the same colour and orientation rules. A failure after allocation empties
 * the image again.
 */
#include "image/TgaDecoder.h"

#include <array>
#include <cstdint>
#include <vector>

#include "image/ImageLimits.h"

namespace {

using Colour = std::array<unsigned char, 3>;

std::uint32_t little16(const unsigned char* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }

// The run-length types are the plain ones with bit 8 set (2 becomes 10), so `type & ~8u` gives the
// base type and `type & 8` tells whether the data is packed.
enum ImageType : unsigned { kMapped = 1, kTrueColour = 2, kGrey = 3, kMappedRle = 9, kTrueColourRle = 10, kGreyRle = 11 };

ImageResult cutShort(const char* what) { return ImageResult::refused(ImageStatus::Truncated, what); }
ImageResult malformed(const std::string& what) { return ImageResult::refused(ImageStatus::Malformed, what); }
ImageResult unsupported(const std::string& what) { return ImageResult::refused(ImageStatus::Unsupported, what); }

// A colour of `bits` bits stored little-endian at p: 15 and 16 bits as
// A RRRRR GGGGG BBBBB, 24 and 32 as B G R (A).
Colour colourOf(const unsigned char* p, unsigned bits)
{
    if (bits == 15 || bits == 16) {
        const std::uint32_t v = little16(p);
        // Stretches 0..31 to 0..255 with rounding: 31 gives 7920 / 31 = 255, and 16 gives 4095 /
        // 31 = 132.
        const auto scale = [](std::uint32_t five) { return static_cast<unsigned char>((five * 255 + 15) / 31); };
        // The top bit is left out: 0x7C00 and 0xFC00 both give full red.
        return {scale(v >> 10 & 31), scale(v >> 5 & 31), scale(v & 31)};
    }
    // Swaps the stored B G R into R G B; a fourth byte is not read here but by decodeTga when
    // alpha is kept.
    return {p[2], p[1], p[0]};
}

// What the rest of the decode needs from the header. Its values count as checked only when
// readHeader returned decoded; width and height may still be 0 then and are left to
// checkImageSize.
struct TgaHeader {
    unsigned type = 0;
    std::int64_t width = 0, height = 0;
    unsigned bits = 0;        // of a pixel in the data
    bool topDown = false;
    bool rightToLeft = false;
    unsigned alphaBits = 0;   // of a pixel, from the descriptor
    std::size_t dataAt = 0;   // the first pixel byte
    // The pixel index that the first stored map entry answers to.
    std::uint32_t mapFirst = 0;
    // Stays empty for other base types, even when the file carries a map.
    std::vector<Colour> map;  // the colour map of a mapped picture
};

ImageResult readHeader(const unsigned char* data, std::size_t size, TgaHeader& h)
{
    // Every fixed field lies in these 18 bytes, so the reads below need no further test. Null data
    // ends here too, as decodeTga passes it with size 0.
    if (size < 18) return cutShort("the header is cut short");
    const unsigned idLength = data[0], mapType = data[1];
    h.type = data[2];
    h.mapFirst = little16(data + 3);
    const std::uint32_t mapLength = little16(data + 5);
    const unsigned mapBits = data[7];
    h.width = little16(data + 12);
    h.height = little16(data + 14);
    h.bits = data[16];
    h.rightToLeft = data[17] & 0x10;
    h.alphaBits = data[17] & 0x0F;
    h.topDown = data[17] & 0x20;

    const unsigned base = h.type & ~8u;
    if (h.type == 0) return malformed("no picture in the file");
    if (h.type != kMapped && h.type != kTrueColour && h.type != kGrey && h.type != kMappedRle &&
        h.type != kTrueColourRle && h.type != kGreyRle)
        return unsupported("picture type " + std::to_string(h.type));
    if (mapType > 1) return malformed("colour map type " + std::to_string(mapType));
    if (base == kMapped && mapType != 1) return malformed("a colour-mapped picture without a colour map");
    // These depths are the ones pixelColour can read; it does no check of its own.
    const bool bitsFit = base == kMapped ? h.bits == 8 || h.bits == 16
                         : base == kGrey ? h.bits == 8 || h.bits == 16
                                         : h.bits == 15 || h.bits == 16 || h.bits == 24 || h.bits == 32;
    if (!bitsFit) return unsupported(std::to_string(h.bits) + " bits a pixel in picture type " + std::to_string(h.type));

    // The image id follows the header and is skipped unread; the map, if there is one, comes after
    // it.
    std::size_t at = 18 + idLength;
    // A true-colour or grey picture may carry a map as well. It is checked and stepped over, since
    // the pixels start behind it, but its entries are not decoded.
    if (mapType == 1) {
        if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
            return unsupported("colour map entries of " + std::to_string(mapBits) + " bits");
        // Rounds up to whole bytes: 15 bits take (15 + 7) / 8 = 2.
        const std::size_t entryBytes = (mapBits + 7) / 8;
        // `at > size` goes first so that the subtraction cannot wrap.
        if (at > size || (size - at) / entryBytes < mapLength) return cutShort("the colour map is cut short");
        if (base == kMapped) {
            h.map.resize(mapLength);
            for (std::uint32_t i = 0; i < mapLength; ++i) h.map[i] = colourOf(data + at + i * entryBytes, mapBits);
        }
        at += mapLength * entryBytes;
    }
    // Matters when there is no map. From here dataAt is at most size, which decodeTga relies on
    // when it subtracts the two.
    if (at > size) return cutShort("the image id is cut short");
    h.dataAt = at;
    return ImageResult::decoded();
}

// The colour of one pixel of the data at p (bytes enough for it).
Colour pixelColour(const TgaHeader& h, const unsigned char* p)
{
    switch (h.type & ~8u) {
    case kMapped: {
        const std::uint32_t index = h.bits == 8 ? p[0] : little16(p);
        // An index outside the map is black.
        return index >= h.mapFirst && index - h.mapFirst < h.map.size() ? h.map[index - h.mapFirst] : Colour{};
    }
    // For 16-bit grey only the first byte is used.
    case kGrey: return {p[0], p[0], p[0]};
    default: return colourOf(p, h.bits);
    }
}

}  // namespace

ImageResult decodeTga(const unsigned char* data, std::size_t size, const ImageLimits& limits, DecodedImage& image)
{
    return decodeTga(data, size, limits, image, false);
}

ImageResult decodeTga(const unsigned char* data, std::size_t size, const ImageLimits& limits, DecodedImage& image,
                      bool keepAlpha)
{
    image = DecodedImage{};
    if (!data) size = 0;
    TgaHeader h;
    ImageResult result = readHeader(data, size, h);
    if (!result) return result;
    // Also refuses a zero side, by which the store step would otherwise divide.
    result = checkImageSize(h.width, h.height, size, 0, limits);
    if (!result) return result;
    // Alpha from the fourth byte of a 32-bit true-colour pixel, one more
    // byte a pixel (the sides are bounded now).
    const bool alpha = keepAlpha && (h.type & ~8u) == kTrueColour && h.bits == 32 && h.alphaBits > 0;
    // Repeats the check with the alpha bytes as working bytes, since checkImageSize itself counts
    // only RGB.
    if (alpha) result = checkImageSize(h.width, h.height, size, std::uint64_t(h.width) * std::uint64_t(h.height), limits);
    if (!result) return result;
    const std::size_t channels = alpha ? 4 : 3;
    // Before the pixels are allocated: the data must hold them, raw, or as
    // packets of at most 128 pixels each.
    const std::size_t pixelBytes = (h.bits + 7) / 8;
    const std::size_t pixels = std::size_t(h.width) * std::size_t(h.height);
    const std::size_t available = size - h.dataAt;
    // Dividing the available bytes avoids a product; once this passes, the raw loop needs no
    // bounds check.
    if (!(h.type & 8) && available / pixelBytes < pixels) return cutShort("the pixels are cut short");
    // The smallest packet is one count byte and one pixel. At 24 bits that is 4 bytes for up to
    // 128 pixels, so 640 x 480 needs at least 2,400 packets or 9,600 bytes. This is only a lower
    // bound, and the loop still checks each packet.
    if ((h.type & 8) && available / (1 + pixelBytes) * 128 < pixels)
        return cutShort("the run-length packets are cut short");
    result = allocateImage(image, static_cast<int>(h.width), static_cast<int>(h.height), static_cast<int>(channels));
    if (!result) return result;

    // Writes pixel n, which must be below `pixels`, from the bytes at p.
    const auto store = [&](std::size_t n, const unsigned char* p) {
        const Colour c = pixelColour(h, p);
        // Pixel n of the file's order: rows from the bottom unless top-down,
        // pixels from the left unless right to left.
        const std::size_t fileRow = n / std::size_t(h.width), fileColumn = n % std::size_t(h.width);
        // In a bottom-up picture 4 wide and 3 high, pixel 1 lands in row 2, column 1: byte (2 * 4
        // + 1) * 3 = 27 of an RGB image.
        const std::size_t row = h.topDown ? fileRow : std::size_t(h.height) - 1 - fileRow;
        const std::size_t column = h.rightToLeft ? std::size_t(h.width) - 1 - fileColumn : fileColumn;
        unsigned char* dst = image.rgb.data() + (row * std::size_t(h.width) + column) * channels;
        dst[0] = c[0], dst[1] = c[1], dst[2] = c[2];
        // `alpha` implies 32-bit pixels, so p[3] belongs to this pixel.
        if (alpha) dst[3] = p[3];
    };
    const unsigned char* p = data + h.dataAt;
    if (!(h.type & 8)) {
        for (std::size_t n = 0; n < pixels; ++n) store(n, p + n * pixelBytes);
        return ImageResult::decoded();
    }
    const unsigned char* const end = data + size;
    // No step here: the inner loop advances n by the packet's count, at least 1.
    for (std::size_t n = 0; n < pixels;) {
        if (p == end) {
            image = DecodedImage{};
            return cutShort("the run-length packets are cut short");
        }
        // The low seven bits hold the count less one and the top bit marks a repeat. At 24 bits,
        // 0x83 is 4 pixels from one 3-byte colour, and 0x03 is 4 pixels from 12 bytes.
        const unsigned packet = *p++;
        const std::size_t count = (packet & 0x7F) + 1;
        const bool repeated = packet & 0x80;
        // Compared with the pixels left in the whole picture, not in the row, so a packet may run
        // on into the next row.
        if (count > pixels - n) {
            image = DecodedImage{};
            return ImageResult::refused(ImageStatus::Overrun, "a packet goes past the end of the picture");
        }
        const std::size_t bytes = repeated ? pixelBytes : pixelBytes * count;
        // Tested before any pixel is read, and it keeps p from passing end, so the `p == end` test
        // above is enough.
        if (std::size_t(end - p) < bytes) {
            image = DecodedImage{};
            return cutShort("a packet is cut short");
        }
        for (std::size_t i = 0; i < count; ++i, ++n) store(n, repeated ? p : p + i * pixelBytes);
        p += bytes;
    }
    // Bytes left after the last pixel are ignored, as in the raw case.
    return ImageResult::decoded();
}
