// Windows and OS/2 bitmaps (.bmp), decoded from bytes in memory: 1, 4 and 8
// bits a pixel through a colour table, 16 and 32 bits through the default
// or the file's bit masks (BITFIELDS, ALPHABITFIELDS), 24 bits, run-length
// RLE8 and RLE4, rows bottom-up or top-down (a negative height); info
// headers of 12 (OS/2 1.x), 16 to 64 (OS/2 2.x without its own
// compressions), 40, 52, 56, 108 and 124 bytes. Every read is checked
// against the file's end and every write against the picture: a file cut
// short, a run or delta past its row or the picture, and an unknown variant
// are refused with the reason.
#pragma once

#include <cstddef>

#include "image/DecodedImage.h"

ImageResult decodeBmp(const unsigned char* data, std::size_t size, const ImageLimits& limits, DecodedImage& image);
