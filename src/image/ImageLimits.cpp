/*
 * Holds a picture to a memory budget that grows with its file, then makes the room for its pixels.
 * checkImageSize takes its budget from imageByteAllowance and allocates nothing; allocateImage
 * does no limit check of its own. Decoders therefore call checkImageSize first and allocateImage
 * only once it has agreed.
 */
#include "image/ImageLimits.h"

#include <new>
#include <string>

std::uint64_t imageByteAllowance(std::uint64_t fileSize, const ImageLimits& limits)
{
    // Files beyond a terabyte are not pictures of any size allowed here;
    // the cut keeps the product from overflowing.
    const std::uint64_t counted = fileSize < (std::uint64_t(1) << 40) ? fileSize : std::uint64_t(1) << 40;
    // With freeBytes 1,000,000 and maxBytesPerFileByte 100, a file of 5,000 bytes may take
    // 1,500,000 bytes.
    return limits.freeBytes + counted * limits.maxBytesPerFileByte;
}

ImageResult checkImageSize(std::int64_t width, std::int64_t height, std::uint64_t fileSize,
                           std::uint64_t workingBytes, const ImageLimits& limits)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // Must precede the casts to unsigned below, where a negative side would become a huge number.
    if (width < 1 || height < 1) return ImageResult::refused(ImageStatus::Malformed, size);
    // Bounding each side first also keeps the product in the next test small.
    if (width > limits.maxSide || height > limits.maxSide)
        return ImageResult::refused(ImageStatus::TooLarge,
                                    size + ", more than " + std::to_string(limits.maxSide) + " a side");
    if (width * height > limits.maxPixels)
        return ImageResult::refused(ImageStatus::TooLarge,
                                    size + ", more than " + std::to_string(limits.maxPixels) + " pixels");
    // Always counts three bytes a pixel: 640 x 480 gives 921,600. A fourth channel has to come in
    // through workingBytes.
    const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 3 + workingBytes;
    const std::uint64_t allowance = imageByteAllowance(fileSize, limits);
    if (bytes > allowance)
        return ImageResult::refused(ImageStatus::TooLarge, size + " would take " + std::to_string(bytes) +
                                                               " bytes, more than " + std::to_string(allowance) +
                                                               " for a file of " + std::to_string(fileSize) +
                                                               " bytes");
    return ImageResult::decoded();
}

ImageResult allocateImage(DecodedImage& image, int width, int height, int channels)
{
    // Zero sides until the pixels exist, so a failed allocation leaves an empty picture and not a
    // size without bytes.
    image.width = image.height = 0;
    image.channels = channels == 4 ? 4 : 3;
    image.rgb.clear();
    try {
        // Widened before multiplying: 30,000 x 30,000 x 3 does not fit a 32-bit int.
        image.rgb.assign(std::size_t(width) * std::size_t(height) * std::size_t(image.channels), 0);
    } catch (const std::bad_alloc&) {
        // Assigning a fresh vector gives back memory the old one still held; clear() alone would
        // keep its capacity.
        image.rgb = std::vector<unsigned char>();
        image.channels = 3;
        return ImageResult::refused(ImageStatus::OutOfMemory, "not enough memory for the pixels");
    }
    image.width = width;
    image.height = height;
    return ImageResult::decoded();
}
