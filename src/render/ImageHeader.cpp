#include "render/ImageHeader.h"

#include "image/TiffDecoder.h"

namespace {

std::uint32_t big16(const unsigned char* p) { return std::uint32_t(p[0]) << 8 | p[1]; }
std::uint32_t big32(const unsigned char* p) { return big16(p) << 16 | big16(p + 2); }
std::uint32_t little16(const unsigned char* p) { return std::uint32_t(p[1]) << 8 | p[0]; }
std::uint32_t little32(const unsigned char* p) { return little16(p + 2) << 16 | little16(p); }

bool readPng(const unsigned char* d, std::size_t n, ImageHeader& h)
{
    // Signature, then the IHDR chunk: length, "IHDR", width, height, bit
    // depth, colour type.
    if (n < 26 || d[12] != 'I' || d[13] != 'H' || d[14] != 'D' || d[15] != 'R') return false;
    h.width = big32(d + 16);
    h.height = big32(d + 20);
    const unsigned depth = d[24];
    static const unsigned kChannels[] = {1, 0, 3, 1, 2, 0, 4};
    const unsigned type = d[25];
    const unsigned channels = type < 7 ? kChannels[type] : 0;
    if (channels == 0 || depth == 0) return false;
    // Deflate expands a byte to at most 1032; a byte of rows holds 8 / bits
    // pixels at best.
    const unsigned bits = depth * channels;
    h.pixelsPerByte = bits >= 8 ? 1032 : 1032 * (8 / bits);
    return true;
}

bool readJpeg(const unsigned char* d, std::size_t n, ImageHeader& h)
{
    std::size_t i = 2;  // after SOI
    while (i + 4 <= n) {
        if (d[i] != 0xFF) return false;
        const unsigned marker = d[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        const std::size_t length = big16(d + i + 2);
        if (length < 2) return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (i + 9 > n) return false;
            h.height = big16(d + i + 5);
            h.width = big16(d + i + 7);
            // Baseline and extended sequential: each 8 x 8 block of a
            // component costs two bits at least. Progressive scans can skip
            // runs of blocks, so they set no bound.
            h.pixelsPerByte = (marker == 0xC0 || marker == 0xC1) ? 256 : 0;
            return true;
        }
        i += 2 + length;
    }
    return false;
}

bool readBmp(const unsigned char* d, std::size_t n, ImageHeader& h)
{
    if (n < 26) return false;
    const std::uint32_t infoSize = little32(d + 14);
    if (infoSize == 12) {  // OS/2 core header: 16-bit sides
        h.width = little16(d + 18);
        h.height = little16(d + 20);
        h.pixelsPerByte = 8;
        return true;
    }
    if (n < 34) return false;
    h.width = static_cast<std::int32_t>(little32(d + 18));
    const std::int32_t height = static_cast<std::int32_t>(little32(d + 22));
    h.height = height < 0 ? -static_cast<std::int64_t>(height) : height;  // negative: top row first
    const unsigned bits = little16(d + 28);
    const std::uint32_t compression = little32(d + 30);
    if (compression == 1 || compression == 2) {
        h.pixelsPerByte = 128;  // run-length: up to 255 pixels in 2 bytes
    } else {
        h.pixelsPerByte = bits >= 8 || bits == 0 ? 1 : 8 / bits;
    }
    return true;
}

bool readTga(const unsigned char* d, std::size_t n, ImageHeader& h)
{
    if (n < 18) return false;
    h.width = little16(d + 12);
    h.height = little16(d + 14);
    const unsigned type = d[2];
    const unsigned bits = d[16];
    if (type >= 9 && type <= 11)
        h.pixelsPerByte = 64;  // run-length: up to 128 pixels in a packet of 2 bytes or more
    else
        h.pixelsPerByte = bits >= 8 || bits == 0 ? 1 : 8 / bits;
    return true;
}

bool readTiff(const unsigned char* d, std::size_t n, ImageHeader& h)
{
    // libtiff reads the size here as it does for the decode (the first of
    // duplicate tags, the first directory), so no file passes this check
    // with one size and decodes with another.
    if (!readTiffSize(d, n, h.width, h.height)) return false;
    h.pixelsPerByte = 0;  // many compressions, some without bound
    return h.width > 0 && h.height > 0;
}

}  // namespace

bool readImageHeader(const unsigned char* data, std::size_t size, ImageKind kind, ImageHeader& header)
{
    header = ImageHeader{};
    if (!data) return false;
    switch (kind) {
    case ImageKind::Png: return readPng(data, size, header);
    case ImageKind::Jpeg: return readJpeg(data, size, header);
    case ImageKind::Bmp: return readBmp(data, size, header);
    case ImageKind::Tga: return readTga(data, size, header);
    case ImageKind::Tiff: return readTiff(data, size, header);
    }
    return false;
}

bool imageFits(const ImageHeader& header, std::uint64_t fileSize, std::int64_t maxSide)
{
    if (header.width < 1 || header.height < 1 || header.width > maxSide || header.height > maxSide) return false;
    if (header.pixelsPerByte == 0) return true;
    const std::uint64_t pixels = static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.height);
    // Both factors are small enough here (sides within maxSide, pixelsPerByte
    // at most a few thousand) that the products do not overflow for any
    // file size below an exabyte.
    return pixels / header.pixelsPerByte <= fileSize;
}
