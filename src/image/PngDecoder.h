// PNG pictures through libpng, decoded from bytes in memory to 8-bit RGB:
// every colour type and bit depth, interlaced or not (16-bit samples are
// cut to 8, grey widened, palettes expanded, alpha and transparency
// dropped unless kept: then a picture with an alpha channel or a tRNS
// chunk decodes to RGBA, any other to RGB). The size from IHDR is checked against the limits before any
// row is allocated; libpng's own error ends the decode with its message.
#pragma once

#include <cstddef>

#include "image/DecodedImage.h"

ImageResult decodePng(const unsigned char* data, std::size_t size, const ImageLimits& limits, DecodedImage& image);
ImageResult decodePng(const unsigned char* data, std::size_t size, const ImageLimits& limits, DecodedImage& image,
                      bool keepAlpha);
