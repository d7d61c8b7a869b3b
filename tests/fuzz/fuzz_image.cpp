// Picture headers: the size read before any decoding, under each format's
// rules, and the decision on it.
#include <cstdint>

#include "render/ImageHeader.h"
#include "render/TextureTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (ImageKind kind : {ImageKind::Png, ImageKind::Jpeg, ImageKind::Bmp, ImageKind::Tga, ImageKind::Tiff}) {
        ImageHeader header;
        if (readImageHeader(data, size, kind, header)) imageFits(header, size, TextureTable::kMaxTextureSide);
    }
    return 0;
}
