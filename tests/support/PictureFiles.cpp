/*
 * Builds small PNG, JPEG and TIFF pictures in memory, in many pixel layouts, and returns each as
 * the bytes of a file. Most take their pixels from referenceColour, a formula of the position, so
 * a test can compute what a decoder should give back without stored pictures; pngOfPixels takes
 * the caller's pixels instead. The libraries write through callbacks or a memory destination, so
 * no file on disk is touched. Grey layouts carry only the red channel of the formula.
 */
#include "PictureFiles.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace test {

// Each channel changes with both x and y, so swapped axes, flipped rows or exchanged channels show
// up. Pixel (10, 5) is (75, 200, 110). The casts wrap modulo 256: red stays in range only while 3x
// + y is at most 215.
Rgb referenceColour(int x, int y)
{
    return {static_cast<unsigned char>(40 + 3 * x + y), static_cast<unsigned char>(200 - 2 * y + x),
            static_cast<unsigned char>(90 + x + 2 * y)};
}

// Top row first, three bytes per pixel and no padding between rows.
std::vector<unsigned char> referencePixels(int width, int height)
{
    std::vector<unsigned char> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = referenceColour(x, y);
            pixels.insert(pixels.end(), c.begin(), c.end());
        }
    return pixels;
}

namespace {

// libpng hands over the output in pieces; the I/O pointer is the string given to png_set_write_fn.
void appendPng(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Passed explicitly because with a null flush function libpng may fall back to its stdio one,
// which would treat the string as a FILE.
void flushNothing(png_structp) {}

}  // namespace

std::string pngFile(int width, int height, PngLayout layout, bool interlaced)
{
    std::string file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng could not write the test picture");
    png_set_write_fn(png, &file, appendPng, flushNothing);
    int type = PNG_COLOR_TYPE_RGB, depth = 8, channels = 3;
    switch (layout) {
    case PngLayout::Rgb: break;
    case PngLayout::RgbAlpha: type = PNG_COLOR_TYPE_RGB_ALPHA, channels = 4; break;
    case PngLayout::Grey: type = PNG_COLOR_TYPE_GRAY, channels = 1; break;
    case PngLayout::GreyAlpha: type = PNG_COLOR_TYPE_GRAY_ALPHA, channels = 2; break;
    case PngLayout::Palette:
    // Four bits per index, enough for the 16 palette entries, so two pixels share a byte.
    case PngLayout::PaletteTransparent: type = PNG_COLOR_TYPE_PALETTE, depth = 4, channels = 1; break;
    case PngLayout::Rgb16: depth = 16; break;
    }
    png_set_IHDR(png, info, width, height, depth, type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        // The palette is the first 16 colours of row 0; entry 5, for example, is (55, 205, 95).
        const Rgb c = referenceColour(i, 0);
        palette[i] = {c[0], c[1], c[2]};
    }
    if (layout == PngLayout::Palette || layout == PngLayout::PaletteTransparent) png_set_PLTE(png, info, palette, 16);
    png_byte transparency[16];
    // Spreads 16 alpha values evenly over the byte: entry 0 is 0, entry 15 is 255.
    for (int i = 0; i < 16; ++i) transparency[i] = static_cast<png_byte>(17 * i);
    if (layout == PngLayout::PaletteTransparent) png_set_tRNS(png, info, transparency, 16, nullptr);
    png_write_info(png, info);
    // Known once the header is set, and it allows for packed pixels: 5 palette pixels take 3
    // bytes. The rows start zeroed, which the |= below relies on.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(rowBytes));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < height; ++y) {
        png_bytep row = rows[y].data();
        pointers.push_back(row);
        for (int x = 0; x < width; ++x) {
            const Rgb c = referenceColour(x, y);
            switch (layout) {
            case PngLayout::Palette:
            case PngLayout::PaletteTransparent: {
                // Palette pictures do not follow referenceColour(x, y): pixel (9, 10) has entry 3,
                // the colour of (3, 0). The left pixel of a pair goes into the high four bits.
                const int entry = (x + y) % 16;
                row[x / 2] |= static_cast<png_byte>(x % 2 == 0 ? entry << 4 : entry);
                break;
            }
            case PngLayout::Rgb16:
                // PNG stores 16-bit samples high byte first, so the reference colour is the high
                // byte. The non-zero low byte tells a decoder that reads the wrong half.
                for (int k = 0; k < 3; ++k) row[6 * x + 2 * k] = c[k], row[6 * x + 2 * k + 1] = 0x5A;
                break;
            default:
                if (channels >= 3) {
                    for (int k = 0; k < 3; ++k) row[channels * x + k] = c[k];
                } else {
                    row[channels * x] = c[0];
                }
                // Alpha is the last channel and grows by 17 per column, from 0 at x = 0 to 255 at
                // x = 15; beyond that it wraps, so x = 16 gives 16.
                if (channels == 2 || channels == 4) row[channels * x + channels - 1] = static_cast<png_byte>(17 * x);
            }
        }
    }
    // Takes the full-size rows for interlaced pictures too; libpng makes the seven Adam7 passes
    // itself.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

// Writes exactly the given pixels, tightly packed and top row first, as 8-bit RGB or RGBA.
std::string pngOfPixels(int width, int height, int channels, const std::vector<unsigned char>& pixels)
{
    // libpng reads whole rows through bare pointers, so a buffer of the wrong size has to be
    // refused before any row is passed on.
    if ((channels != 3 && channels != 4) || pixels.size() != std::size_t(width) * height * channels)
        throw std::runtime_error("the test picture's pixels do not fit");
    std::string file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng could not write the test picture");
    png_set_write_fn(png, &file, appendPng, flushNothing);
    png_set_IHDR(png, info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    // The row pointers refer to the caller's pixels without a copy; the const_cast only meets
    // libpng's signature, as writing does not alter them.
    for (int y = 0; y < height; ++y)
        rows.push_back(const_cast<png_bytep>(pixels.data() + std::size_t(y) * width * channels));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

// JPEG is lossy, so even at quality 95 a decoded pixel only comes near referenceColour;
// comparisons need a tolerance.
std::string jpegFile(int width, int height, JpegLayout layout)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // Starting from null and 0 makes libjpeg allocate and grow the buffer itself; it then belongs
    // to this function, which frees it at the end.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = layout == JpegLayout::Grey ? 1 : layout == JpegLayout::InvertedCmyk ? 4 : 3;
    info.in_color_space = layout == JpegLayout::Grey ? JCS_GRAYSCALE
                          : layout == JpegLayout::InvertedCmyk ? JCS_CMYK
                                                               : JCS_RGB;
    // Derives the file's colour space from in_color_space, so that must be set before. Quality and
    // progression come after, as this call would overwrite them. For CMYK input it also turns on
    // the Adobe marker.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (layout == JpegLayout::Progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(std::size_t(width) * info.input_components);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and gives the row
    // number.
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            const Rgb c = referenceColour(x, y);
            if (layout == JpegLayout::Grey) {
                row[x] = c[0];
            } else if (layout == JpegLayout::InvertedCmyk) {
                // Inverted ink with no black: the stored bytes are R, G, B, 255.
                row[4 * x] = c[0], row[4 * x + 1] = c[1], row[4 * x + 2] = c[2], row[4 * x + 3] = 255;
            } else {
                row[3 * x] = c[0], row[3 * x + 1] = c[1], row[3 * x + 2] = c[2];
            }
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    // Copied only after jpeg_finish_compress, which stores the final buffer address and size, and
    // before the buffer is freed.
    std::string file(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return file;
}

namespace {

// A growing file in memory for libtiff to write into.
struct MemoryFile {
    std::string bytes;
    // The position of the next write; a seek may put it beyond the end of the bytes.
    std::uint64_t at = 0;
};

// The picture is only written, so a read reports no bytes.
tmsize_t readNothing(thandle_t, void*, tmsize_t) { return 0; }

tmsize_t writeAt(thandle_t handle, void* data, tmsize_t length)
{
    MemoryFile& file = *static_cast<MemoryFile*>(handle);
    // Grows only when the write passes the end, so libtiff can go back and patch earlier offsets.
    // A gap is filled with zeros: with 8 bytes held, 4 bytes written at 20 make the size 24 and
    // leave 8 to 19 zero.
    if (file.bytes.size() < file.at + length) file.bytes.resize(file.at + length);
    std::memcpy(&file.bytes[file.at], data, length);
    file.at += length;
    return length;
}

toff_t seekIn(thandle_t handle, toff_t offset, int whence)
{
    MemoryFile& file = *static_cast<MemoryFile*>(handle);
    // Any other whence counts from the start. Nothing is resized here; a later write does that.
    file.at = (whence == SEEK_CUR ? file.at : whence == SEEK_END ? file.bytes.size() : 0) + offset;
    return file.at;
}

// Nothing to release: the bytes belong to the MemoryFile in tiffFile, which reads them after the
// close.
int closeFile(thandle_t) { return 0; }
toff_t sizeOfFile(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
// Returning 0 tells libtiff that the file cannot be mapped into memory.
int mapNone(thandle_t, void**, toff_t*) { return 0; }
void unmapNone(thandle_t, void*, toff_t) {}

}  // namespace

std::string tiffFile(int width, int height, TiffLayout layout)
{
    MemoryFile file;
    TIFF* tiff = TIFFClientOpen("test", "w", &file, readNothing, writeAt, seekIn, closeFile, sizeOfFile, mapNone,
                                unmapNone);
    if (!tiff) throw std::runtime_error("libtiff could not start the test picture");
    const bool grey = layout == TiffLayout::Grey16;
    const int samples = grey ? 1 : layout == TiffLayout::RgbAlpha ? 4 : 3;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, grey ? 16 : 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (layout == TiffLayout::RgbAlpha) {
        // Marks the fourth sample as plain alpha, with colours not multiplied by it.
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    const int compression = layout == TiffLayout::RgbLzw ? COMPRESSION_LZW
                            : layout == TiffLayout::RgbDeflateTiled ? COMPRESSION_ADOBE_DEFLATE
                                                                    : COMPRESSION_NONE;
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    const std::size_t sampleBytes = grey ? 2 : 1;
    // Writes sample k of one pixel to `out`. Grey puts the red value in the high byte, in the
    // machine's own byte order, which libtiff also uses for a new file: red 75 becomes 0x4B80.
    // Alpha, k = 3, falls from 255 at x = 0 by one per column.
    const auto sample = [&](int x, int y, int k, unsigned char* out) {
        const Rgb c = referenceColour(x, y);
        if (grey) {
            const std::uint16_t v = static_cast<std::uint16_t>(c[0] << 8 | 0x80);
            std::memcpy(out, &v, 2);
        } else {
            *out = k < 3 ? c[k] : static_cast<unsigned char>(255 - x);
        }
    };
    if (layout == TiffLayout::RgbDeflateTiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
        std::vector<unsigned char> tile(16 * 16 * samples * sampleBytes);
        for (int ty = 0; ty < height; ty += 16)
            for (int tx = 0; tx < width; tx += 16) {
                // A tile is written whole even where the picture ends inside it. With a width of
                // 20 the second tile gets only columns 16 to 19; clearing keeps the previous
                // tile's pixels out of the rest.
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = ty; y < ty + 16 && y < height; ++y)
                    for (int x = tx; x < tx + 16 && x < width; ++x)
                        for (int k = 0; k < samples; ++k)
                            sample(x, y, k, &tile[((y - ty) * 16 + (x - tx)) * samples * sampleBytes + k * sampleBytes]);
                TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0);
            }
    } else {
        // Three rows per strip split taller pictures into several strips, the last possibly
        // shorter: 10 rows make 4 strips, the last of one row.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 3);
        std::vector<unsigned char> row(std::size_t(width) * samples * sampleBytes);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < samples; ++k) sample(x, y, k, &row[(x * samples + k) * sampleBytes]);
            TIFFWriteScanline(tiff, row.data(), y, 0);
        }
    }
    // Closing writes out the pending data and the directory, so the bytes are complete only after
    // it.
    TIFFClose(tiff);
    return file.bytes;
}

}  // namespace test
