/*
 * Tells what kind of picture some bytes are, then hands bytes of a known kind to the decoder for
 * it. The two steps are separate: the caller passes the kind found by imageKindOf on to
 * decodeImage, which does not check it against the bytes itself. The shorter decodeImage forwards
 * to the longer one with alpha off, so the choice of decoder is made in one switch.
 */
#include "image/ImageDecoder.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "image/BmpDecoder.h"
#include "image/JpegDecoder.h"
#include "image/PngDecoder.h"
#include "image/TgaDecoder.h"
#include "image/TiffDecoder.h"

namespace {

// The length test comes first because the sizes are unsigned: for a text shorter than the tail the
// subtraction would wrap.
bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool imageKindOf(const std::string& path, const unsigned char* head, std::size_t size, ImageKind& kind)
{
    // A null or too short head matches no signature, so such a file falls through to its name.
    const auto startsWith = [&](std::initializer_list<unsigned char> bytes) {
        return head && size >= bytes.size() && std::equal(bytes.begin(), bytes.end(), head);
    };
    // The comma sets `kind` and then yields true; when the function returns false, `kind` keeps
    // the caller's value.
    if (startsWith({0x89, 'P', 'N', 'G'})) return kind = ImageKind::Png, true;
    if (startsWith({0xFF, 0xD8, 0xFF})) return kind = ImageKind::Jpeg, true;
    if (startsWith({'B', 'M'})) return kind = ImageKind::Bmp, true;
    // TIFF comes in two byte orders, with the 16-bit number 42 ('*') after the mark: low byte
    // first for II, high byte first for MM.
    if (startsWith({'I', 'I', '*', 0}) || startsWith({'M', 'M', 0, '*'})) return kind = ImageKind::Tiff, true;

    struct Ending {
        const char* text;
        ImageKind kind;
    };
    static const Ending endings[] = {
        {".jpg", ImageKind::Jpeg}, {".jpeg", ImageKind::Jpeg}, {".jpe", ImageKind::Jpeg},
        {".png", ImageKind::Png},  {".bmp", ImageKind::Bmp},   {".tga", ImageKind::Tga},
        {".tif", ImageKind::Tiff}, {".tiff", ImageKind::Tiff},
    };
    std::string lower = path;
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 give where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const Ending& ending : endings)
        if (endsWith(lower, ending.text)) return kind = ending.kind, true;
    return false;
}

ImageResult decodeImage(const unsigned char* data, std::size_t size, ImageKind kind, const ImageLimits& limits,
                        DecodedImage& image)
{
    return decodeImage(data, size, kind, limits, image, false);
}

ImageResult decodeImage(const unsigned char* data, std::size_t size, ImageKind kind, const ImageLimits& limits,
                        DecodedImage& image, bool keepAlpha)
{
    // Only PNG and TGA take keepAlpha; the other decoders have no such parameter.
    switch (kind) {
    case ImageKind::Png: return decodePng(data, size, limits, image, keepAlpha);
    case ImageKind::Jpeg: return decodeJpeg(data, size, limits, image);
    case ImageKind::Bmp: return decodeBmp(data, size, limits, image);
    case ImageKind::Tga: return decodeTga(data, size, limits, image, keepAlpha);
    case ImageKind::Tiff: return decodeTiff(data, size, limits, image);
    }
    // Reached only for a value outside the cases above; the reset keeps an earlier picture from
    // being taken for this result.
    image = DecodedImage{};
    return ImageResult::refused(ImageStatus::Unsupported, "no decoder for the kind");
}
