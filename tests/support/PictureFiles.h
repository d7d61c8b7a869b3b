// Picture files made in memory for the tests, written by libpng, libjpeg and
// libtiff themselves, of a reference picture whose every pixel is known.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

using Rgb = std::array<unsigned char, 3>;

// The reference picture: pixel (x, y), y from the top. Smooth enough that
// JPEG keeps it within a few levels.
Rgb referenceColour(int x, int y);
// The reference picture as the decoders give it: RGB, rows from the top.
std::vector<unsigned char> referencePixels(int width, int height);

enum class PngLayout { Rgb, RgbAlpha, Grey, GreyAlpha, Palette, Rgb16 };
// A PNG of the reference picture (grey: its red channel; palette: the
// first 16 colours of the reference picture's top row, pixel x, y taking
// entry (x + y) % 16); `interlaced` writes Adam7.
std::string pngFile(int width, int height, PngLayout layout, bool interlaced = false);

enum class JpegLayout { Baseline, Progressive, Grey, InvertedCmyk };
// A JPEG of the reference picture at quality 95 (grey: its red channel;
// inverted CMYK as Adobe writes it, with the Adobe marker).
std::string jpegFile(int width, int height, JpegLayout layout);

enum class TiffLayout { Rgb, RgbLzw, RgbDeflateTiled, Grey16, RgbAlpha };
// A TIFF of the reference picture (grey: its red channel, widened to 16
// bits), several rows a strip, or 16 x 16 tiles.
std::string tiffFile(int width, int height, TiffLayout layout);

}  // namespace test
