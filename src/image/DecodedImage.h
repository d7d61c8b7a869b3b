// What every picture decoder of this folder hands back: RGB (or RGBA) bytes
// and a result that says why a file was refused. The decoders work on bytes in
// memory, read nothing outside [data, data + size) and write nothing outside
// the pixels they allocated; untrusted bytes never abort or assert.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ImageKind { Png, Jpeg, Bmp, Tga, Tiff };

// A decoded picture: width x height pixels of red, green, blue (and alpha
// when `channels` is 4), rows from the top, each row right after the one
// before (no padding). An alpha channel in the file is dropped unless the
// decode was asked to keep it (PNG and TGA only); a palette is expanded.
struct DecodedImage {
    int width = 0;
    int height = 0;
    int channels = 3;  // bytes a pixel in `rgb`: 3, or 4 with alpha
    std::vector<unsigned char> rgb;
};

enum class ImageStatus {
    Decoded,
    Truncated,     // the file ends before what its header promises
    Overrun,       // a run, delta or packet reaches past its row or the picture
    Malformed,     // a header field or the data breaks the format
    Unsupported,   // a variant of the format no decoder here reads
    TooLarge,      // beyond the side, pixel or expansion limits
    TooMuchWork,   // beyond the JPEG scan or scan work limits
    OutOfMemory,
};

struct ImageResult {
    ImageStatus status = ImageStatus::Decoded;
    std::string reason;  // empty when decoded, else a phrase such as "the pixel rows are cut short"

    static ImageResult decoded() { return {}; }
    static ImageResult refused(ImageStatus status, std::string reason) { return {status, std::move(reason)}; }
    explicit operator bool() const { return status == ImageStatus::Decoded; }
};

// What a picture may cost. A picture beyond any of them is refused before
// its pixels are allocated.
struct ImageLimits {
    // The longest side, and the most pixels (8192 x 8192).
    std::int64_t maxSide = 8192;
    std::int64_t maxPixels = std::int64_t(64) << 20;
    // What the decoded picture, with the decoder's own working memory, may
    // take beyond `freeBytes`, per byte of the file. Deflate and the run
    // lengths of BMP and TGA cannot reach 4096 output bytes per byte of
    // input for any 8-bit RGB picture (a flat one reaches about 1030), nor
    // for a palette or grey one of that size; only pictures that lean on
    // skipped data (progressive JPEG end-of-band runs over the whole
    // picture, TIFF strips that are absent) go beyond, and those are the
    // ones refused. Every picture up to 16 MiB (about 2300 x 2300) decodes
    // whatever its file.
    std::uint64_t maxBytesPerFileByte = 4096;
    std::uint64_t freeBytes = std::uint64_t(16) << 20;
    // Real progressive JPEGs have a few dozen scans at most, and each walks
    // the blocks of its components again (a refinement scan up to 100 ns a
    // block): the scans together may walk the picture's blocks
    // maxJpegPasses times (libjpeg's own progression walks them about 5
    // times), or freeJpegBlocks blocks in all for a small picture.
    int maxJpegScans = 1000;
    int maxJpegPasses = 16;
    std::uint64_t freeJpegBlocks = std::uint64_t(4) << 20;
};
