// Picture files of every kind the viewer reads: which kind a file is, and
// its pixels through that kind's decoder.
#pragma once

#include <cstddef>
#include <string>

#include "image/DecodedImage.h"

// The kind of a picture file: by its first bytes when they carry a PNG,
// JPEG, BMP or TIFF signature (a PNG saved as "x.jpg" or "x.dat" is a PNG),
// else by the ending of its name in any case (.jpg/.jpeg/.jpe, .png, .bmp,
// .tga, .tif/.tiff). TGA has no signature and is known by name only (no TGA
// can start like the others: its second byte, the colour map type, is 0 or
// 1). False when neither tells.
bool imageKindOf(const std::string& path, const unsigned char* head, std::size_t size, ImageKind& kind);

// Decodes the bytes as a picture of `kind` within the limits.
ImageResult decodeImage(const unsigned char* data, std::size_t size, ImageKind kind, const ImageLimits& limits,
                        DecodedImage& image);
// The same, keeping the picture's alpha when `keepAlpha` and the file has
// one (a PNG with an alpha channel or a tRNS chunk, a 32-bit TGA with alpha
// bits): the image then has 4 channels. Other pictures decode as above.
ImageResult decodeImage(const unsigned char* data, std::size_t size, ImageKind kind, const ImageLimits& limits,
                        DecodedImage& image, bool keepAlpha);
