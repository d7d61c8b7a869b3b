// The size rules every decoder applies before it allocates a picture, and
// the one allocation of its pixels.
#pragma once

#include <cstdint>

#include "image/DecodedImage.h"

// The bytes a picture decoded from a file of `fileSize` bytes may take
// (output and working memory together): limits.freeBytes plus
// limits.maxBytesPerFileByte for each byte of the file.
std::uint64_t imageByteAllowance(std::uint64_t fileSize, const ImageLimits& limits);

// Decoded when a picture of width x height may be decoded from a file of
// `fileSize` bytes, its decoder needing `workingBytes` besides the RGB
// output: each side from 1 to limits.maxSide, at most limits.maxPixels, and
// the bytes within imageByteAllowance. TooLarge (or Malformed for a side
// below 1) otherwise, with the numbers in the reason.
ImageResult checkImageSize(std::int64_t width, std::int64_t height, std::uint64_t fileSize,
                           std::uint64_t workingBytes, const ImageLimits& limits);

// Sizes `image` to width x height pixels of `channels` bytes (3 RGB, 4
// RGBA), zeroed (black); OutOfMemory when the allocation fails. The size
// must have passed checkImageSize, with the alpha bytes (one a pixel) as
// working bytes for 4 channels.
ImageResult allocateImage(DecodedImage& image, int width, int height, int channels = 3);
