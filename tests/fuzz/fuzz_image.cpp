// Pictures: the size read before any decoding, under each format's rules,
// and the decision on it; then the pixels, through every decoder under the
// limits the textures use.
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
    }
    return 0;
}
