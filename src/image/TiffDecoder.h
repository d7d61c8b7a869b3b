// TIFF pictures through libtiff, decoded from bytes in memory to RGB: the
// first picture of the file, in any photometric interpretation, bit depth,
// compression and layout libtiff's RGBA interface reads. Width and height
// are read by libtiff itself, the same way for the size check and for the
// decode, and checked against the limits (with libtiff's strip or tile
// buffer) before a pixel is allocated; libtiff's single allocations are
// held to the same allowance and its messages kept quiet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/DecodedImage.h"

ImageResult decodeTiff(const unsigned char* data, std::size_t size, const ImageLimits& limits, DecodedImage& image);

// The width and height of the file's first picture as libtiff reads them;
// false when libtiff cannot open the file or finds no size.
bool readTiffSize(const unsigned char* data, std::size_t size, std::int64_t& width, std::int64_t& height);
