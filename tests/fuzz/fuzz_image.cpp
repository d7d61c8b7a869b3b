// Pictures: the size read before any decoding, under each format's rules,
// and the decision on it; then the pixels, through every decoder under the
// limits the textures use, with and without the alpha kept.
#include <cstdint>

#include "image/ImageDecoder.h"
#include "render/ImageHeader.h"
#include "render/TextureTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ImageLimits limits;
    limits.maxSide = TextureTable::kMaxTextureSide;
    for (ImageKind kind : {ImageKind::Png, ImageKind::Jpeg, ImageKind::Bmp, ImageKind::Tga, ImageKind::Tiff}) {
        ImageHeader header;
        if (readImageHeader(data, size, kind, header)) imageFits(header, size, TextureTable::kMaxTextureSide);
        DecodedImage image;
        decodeImage(data, size, kind, limits, image);
        DecodedImage kept;
        decodeImage(data, size, kind, limits, kept, true);
        if (kept.rgb.size() != std::size_t(kept.width) * std::size_t(kept.height) * std::size_t(kept.channels))
            __builtin_trap();
    }
    return 0;
}
