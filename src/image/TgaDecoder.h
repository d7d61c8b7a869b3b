// Truevision TGA pictures, decoded from bytes in memory: colour-mapped (8-
// or 16-bit indices into 15-, 16-, 24- or 32-bit entries), true-colour (15,
// 16, 24, 32 bits) and grey (8 bits, or 16 with alpha), each uncompressed
// or run-length encoded (packets may run on from one row into the next);
// rows bottom-up or top-down, right to left where the descriptor says.
// Every read is checked against the file's end and every write against
// the picture: a file cut short, a packet past the picture and an unknown
// variant are refused with the reason. The alpha of a 32-bit true-colour
// picture whose descriptor gives it alpha bits is kept when asked (RGBA);
// every other picture decodes to RGB.
#pragma once

#include <cstddef>

#include "image/DecodedImage.h"

ImageResult decodeTga(const unsigned char* data, std::size_t size, const ImageLimits& limits, DecodedImage& image);
ImageResult decodeTga(const unsigned char* data, std::size_t size, const ImageLimits& limits, DecodedImage& image,
                      bool keepAlpha);
