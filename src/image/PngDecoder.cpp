#include "image/PngDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <vector>

#include "image/ImageLimits.h"

namespace {

// Everything the callbacks touch, and what the decode leaves behind. It
// lives outside the frame that calls setjmp, so a longjmp out of libpng
// skips no destructor and loses no update.
struct PngSource {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    const ImageLimits* limits = nullptr;
    bool keepAlpha = false;
    DecodedImage* image = nullptr;
    std::vector<png_bytep> rows;
    ImageResult result;
    char message[256] = {};
};

void readBytes(png_structp png, png_bytep out, png_size_t length)
{
    PngSource& source = *static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source.size - source.at) png_error(png, "the file is cut short");
    std::memcpy(out, source.data + source.at, length);
    source.at += length;
}

[[noreturn]] void fail(png_structp png, png_const_charp message)
{
    PngSource& source = *static_cast<PngSource*>(png_get_error_ptr(png));
    std::strncpy(source.message, message ? message : "", sizeof source.message - 1);
    png_longjmp(png, 1);
}

// A warning (a damaged colour profile, say) does not stop the decode; it is
// said on the standard error, where the toolkit's decoder used to say it.
void reportWarning(png_structp, png_const_charp message)
{
    std::fprintf(stderr, "PNG warning: %s\n", message ? message : "");
}

// The whole decode, between one setjmp and libpng's errors. Only trivially
// destructible locals live here; the source holds the rest.
bool decodeRows(png_structp png, png_infop info, PngSource& source)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &source, readBytes);
    // Ancillary chunks (text, profiles) may not take more than this.
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    // Interlaced pictures are read whole in one buffer; nothing else holds
    // more than a row.
    source.result = checkImageSize(width, height, source.size, 0, *source.limits);
    if (!source.result) return true;
    const bool alpha = source.keepAlpha && ((colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS));
    const int channels = alpha ? 4 : 3;
    // The alpha bytes count as one more a pixel (the sides are bounded now).
    if (alpha) source.result = checkImageSize(width, height, source.size, std::uint64_t(width) * height, *source.limits);
    if (!source.result) return true;
    source.result = allocateImage(*source.image, static_cast<int>(width), static_cast<int>(height), channels);
    if (!source.result) return true;

    if (depth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (alpha)
        png_set_tRNS_to_alpha(png);  // a tRNS chunk becomes an alpha channel
    else
        png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * channels || png_get_channels(png, info) != channels) {
        source.result = ImageResult::refused(ImageStatus::Unsupported, "a pixel layout that does not turn into RGB");
        return true;
    }
    source.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        source.rows[y] = source.image->rgb.data() + std::size_t(y) * width * channels;
    png_read_image(png, source.rows.data());
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

ImageResult decodePng(const unsigned char* data, std::size_t size, const ImageLimits& limits, DecodedImage& image)
{
    return decodePng(data, size, limits, image, false);
}

ImageResult decodePng(const unsigned char* data, std::size_t size, const ImageLimits& limits, DecodedImage& image,
                      bool keepAlpha)
{
    image = DecodedImage{};
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return ImageResult::refused(size < 8 ? ImageStatus::Truncated : ImageStatus::Malformed, "no PNG signature");
    PngSource source;
    source.data = data;
    source.size = size;
    source.limits = &limits;
    source.keepAlpha = keepAlpha;
    source.image = &image;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, fail, reportWarning);
    if (!png) return ImageResult::refused(ImageStatus::OutOfMemory, "not enough memory for the decoder");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return ImageResult::refused(ImageStatus::OutOfMemory, "not enough memory for the decoder");
    }
    const bool finished = decodeRows(png, info, source);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!finished) {
        const bool cut = std::strcmp(source.message, "the file is cut short") == 0;
        source.result = ImageResult::refused(cut ? ImageStatus::Truncated : ImageStatus::Malformed, source.message);
    }
    if (!source.result) image = DecodedImage{};
    return source.result;
}
