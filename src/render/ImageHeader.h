// What a picture file says of its size, read from its header before anything
// is decoded, and whether a picture of that size may be decoded at all: the
// toolkit's decoders allocate whatever a header claims, so a few bytes that
// claim 20000 x 20000 pixels would cost gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/DecodedImage.h"

struct ImageHeader {
    std::int64_t width = 0;
    std::int64_t height = 0;
    // The most pixels the file's bytes can describe, from the format's
    // densest encoding; 0 when the format sets no useful bound.
    std::uint64_t pixelsPerByte = 0;
};

// Reads width and height from the first bytes of a file of the kind (all of
// the file, or at least its first 64 KB; a JPEG's size may lie further in,
// and is then not found; a TIFF's is read by libtiff, as its decoder reads
// it, and needs all of the file). False when the header is cut short or
// malformed.
bool readImageHeader(const unsigned char* data, std::size_t size, ImageKind kind, ImageHeader& header);

// True when a picture of that header may be decoded: each side between 1
// and `maxSide`, and no more pixels than a file of `fileSize` bytes can hold.
bool imageFits(const ImageHeader& header, std::uint64_t fileSize, std::int64_t maxSide);
