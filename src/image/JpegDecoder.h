// JPEG pictures through libjpeg(-turbo), decoded from bytes in memory to
// RGB: baseline, extended and progressive; grey, YCbCr, RGB, CMYK and YCCK.
// The size from the frame header, with the coefficient memory of a picture
// of several scans, is checked against the limits before decoding starts;
// libjpeg's own allocations are held to the same allowance, and a file with
// more than limits.maxJpegScans scans is refused when its next scan begins.
// A file cut short decodes as far as it goes (libjpeg fills the rest), as
// viewers show a partly written JPEG.
#pragma once

#include <cstddef>

#include "image/DecodedImage.h"

ImageResult decodeJpeg(const unsigned char* data, std::size_t size, const ImageLimits& limits, DecodedImage& image);
