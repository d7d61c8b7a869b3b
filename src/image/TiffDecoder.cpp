/*
 * Feeds libtiff from a byte range in memory through client callbacks and turns the picture it
 * finds into packed RGB. Both entry points build a TiffSource on the stack, open it with openTiff
 * and close the handle before returning, because the callbacks and the error handler work on that
 * source. Decoding keeps a fixed order: size, libtiff's check that it can convert, limits,
 * allocation, read, packing in place. A step that fails records its reason in the result, the
 * later steps are skipped and the picture is emptied.
 */
#include "image/TiffDecoder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <tiffio.h>

#include "image/ImageLimits.h"

namespace {

// The file's bytes as libtiff's client: reads are copies, never a mapping
// (the bytes may be a read-only map of the file).
struct TiffSource {
    const unsigned char* data = nullptr;
    std::uint64_t size = 0;
    // May stand beyond size after a seek, so readBytes compares the two before it subtracts.
    std::uint64_t at = 0;
    // Empty until the first error; reasonOf takes that as the sign to use its own text.
    char message[256] = {};
};

tmsize_t readBytes(thandle_t handle, void* out, tmsize_t length)
{
    TiffSource& source = *static_cast<TiffSource*>(handle);
    // Also guards the subtraction below: with at 120 and size 100, the unsigned difference would
    // wrap to a huge count.
    if (length <= 0 || source.at >= source.size) return 0;
    // A short count tells libtiff that the data ended: 50 bytes asked for at 80 of 100 give 20.
    const std::uint64_t n = std::uint64_t(length) < source.size - source.at ? std::uint64_t(length) : source.size - source.at;
    std::memcpy(out, source.data + source.at, n);
    source.at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t refuseWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekTo(thandle_t handle, toff_t offset, int whence)
{
    TiffSource& source = *static_cast<TiffSource*>(handle);
    std::uint64_t from = 0;
    if (whence == SEEK_CUR) from = source.at;
    if (whence == SEEK_END) from = source.size;
    // Tested before the addition, which would otherwise wrap to a small, plausible position; on
    // failure the position stays as it was.
    if (offset > UINT64_MAX - from) return static_cast<toff_t>(-1);
    source.at = from + offset;  // beyond the end, reads give nothing
    return source.at;
}

// The bytes belong to the caller, so there is nothing to release.
int closeNothing(thandle_t) { return 0; }
toff_t sizeOf(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) {}

// The first error is kept as the reason; warnings are dropped.
int keepError(TIFF*, void* data, const char*, const char* format, va_list args)
{
    TiffSource& source = *static_cast<TiffSource*>(data);
    if (source.message[0] == 0) std::vsnprintf(source.message, sizeof source.message, format, args);
    // Non-zero marks the message as handled, so libtiff does not pass it on to its process-wide
    // handler.
    return 1;
}

int dropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* openTiff(TiffSource& source, std::uint64_t maxAllocation)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, dropWarning, &source);
    // With an allowance of 0 no cap is set, and libtiff's default of unlimited single allocations
    // applies.
    if (maxAllocation > 0)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(maxAllocation));
    // "m": no memory-mapped reads; the client copies.
    TIFF* tiff = TIFFClientOpenExt("picture", "rm", &source, readBytes, refuseWrite, seekTo, closeNothing, sizeOf,
                                   mapNothing, unmapNothing, options);
    // Needed only during the open, so they are freed whether or not it succeeded.
    TIFFOpenOptionsFree(options);
    return tiff;
}

bool pictureSize(TIFF* tiff, std::int64_t& width, std::int64_t& height)
{
    // TIFFGetField is variadic and writes through these pointers unchecked, so they must be
    // exactly 32 bits wide; the caller's values change only when both tags are found.
    std::uint32_t w = 0, h = 0;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w) != 1 || TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h) != 1)
        return false;
    width = w;
    height = h;
    return true;
}

std::string reasonOf(const TiffSource& source, const char* otherwise)
{
    return source.message[0] ? std::string(source.message) : std::string(otherwise);
}

}  // namespace

bool readTiffSize(const unsigned char* data, std::size_t size, std::int64_t& width, std::int64_t& height)
{
    width = height = 0;
    if (!data || size < 8) return false;
    TiffSource source;
    source.data = data;
    source.size = size;
    // No limits are passed in here, so each libtiff allocation is held to a fixed 64 MiB.
    TIFF* tiff = openTiff(source, std::uint64_t(64) << 20);
    if (!tiff) return false;
    const bool found = pictureSize(tiff, width, height);
    TIFFClose(tiff);
    return found;
}

ImageResult decodeTiff(const unsigned char* data, std::size_t size, const ImageLimits& limits, DecodedImage& image)
{
    image = DecodedImage{};
    if (!data || size < 8) return ImageResult::refused(ImageStatus::Truncated, "the header is cut short");
    TiffSource source;
    source.data = data;
    source.size = size;
    TIFF* tiff = openTiff(source, imageByteAllowance(size, limits));
    if (!tiff) return ImageResult::refused(ImageStatus::Malformed, reasonOf(source, "not a TIFF file"));
    ImageResult result;
    std::int64_t width = 0, height = 0;
    // TIFFRGBAImageOK gets no length with this buffer; libtiff asks for 1024 characters.
    char why[1024] = {};
    if (!pictureSize(tiff, width, height)) {
        result = ImageResult::refused(ImageStatus::Malformed, reasonOf(source, "no picture size"));
    } else if (!TIFFRGBAImageOK(tiff, why)) {
        result = ImageResult::refused(ImageStatus::Unsupported, why);
    } else {
        // The RGBA raster takes a fourth byte per pixel beyond the RGB it
        // is packed into, and libtiff reads one strip or tile at a time.
        const std::uint64_t buffer = TIFFIsTiled(tiff) ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
        result = checkImageSize(width, height, size, std::uint64_t(width) * std::uint64_t(height) + buffer, limits);
    }
    if (result) {
        const std::size_t pixels = std::size_t(width) * std::size_t(height);
        try {
            image.rgb.resize(pixels * 4);
        } catch (const std::bad_alloc&) {
            // Caught here rather than left to propagate, so that TIFFClose below still runs.
            result = ImageResult::refused(ImageStatus::OutOfMemory, "not enough memory for the pixels");
        }
        if (result) {
            auto* raster = reinterpret_cast<std::uint32_t*>(image.rgb.data());
            // ORIENTATION_TOPLEFT puts the top row first, where libtiff's plain RGBA read starts
            // at the bottom. The final 1 stops at the first error; with 0 a damaged picture could
            // come back partly filled as a success.
            if (!TIFFReadRGBAImageOriented(tiff, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                           raster, ORIENTATION_TOPLEFT, 1)) {
                result = ImageResult::refused(ImageStatus::Malformed, reasonOf(source, "the pixels cannot be read"));
            } else {
                // Each raster word holds R, G, B, A from its lowest byte up;
                // packed forward in place to R, G, B.
                unsigned char* bytes = image.rgb.data();
                // The order must ascend: pixel i goes to 3i, never past its source at 4i, so
                // unread pixels stay intact. For i = 1, bytes 4 to 7 shrink into 3 to 5; the two
                // overlap, hence the copy into word before writing.
                for (std::size_t i = 0; i < pixels; ++i) {
                    std::uint32_t word;
                    std::memcpy(&word, bytes + 4 * i, 4);
                    bytes[3 * i] = static_cast<unsigned char>(TIFFGetR(word));
                    bytes[3 * i + 1] = static_cast<unsigned char>(TIFFGetG(word));
                    bytes[3 * i + 2] = static_cast<unsigned char>(TIFFGetB(word));
                }
                image.rgb.resize(pixels * 3);
                image.width = static_cast<int>(width);
                image.height = static_cast<int>(height);
            }
        }
    }
    TIFFClose(tiff);
    // A failed read may leave a partly filled raster, which must not reach the caller.
    if (!result) image = DecodedImage{};
    return result;
}
