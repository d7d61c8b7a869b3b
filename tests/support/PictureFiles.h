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

enum class PngLayout { Rgb, RgbAlpha, Grey, GreyAlpha, Palette, Rgb16, PaletteTransparent };
// A PNG of the reference picture (grey: its red channel; palette: the
// first 16 colours of the reference picture's top row, pixel x, y taking
// entry (x + y) % 16); `interlaced` writes Adam7. The alpha of pixel x, y
// is 17 * x in the layouts with alpha; the transparent palette's tRNS
// chunk gives entry i the alpha 17 * i.
std::string pngFile(int width, int height, PngLayout layout, bool interlaced = false);
// An 8-bit PNG of the given pixels, rows from the top: RGB for 3 channels,
// RGBA for 4.
std::string pngOfPixels(int width, int height, int channels, const std::vector<unsigned char>& pixels);

enum class JpegLayout { Baseline, Progressive, Grey, InvertedCmyk };
// A JPEG of the reference picture at quality 95 (grey: its red channel;
// inverted CMYK as Adobe writes it, with the Adobe marker).
std::string jpegFile(int width, int height, JpegLayout layout);

enum class TiffLayout { Rgb, RgbLzw, RgbDeflateTiled, Grey16, RgbAlpha };
// A TIFF of the reference picture (grey: its red channel, widened to 16
// bits), several rows a strip, or 16 x 16 tiles.
std::string tiffFile(int width, int height, TiffLayout layout);

}  // namespace test
