#include "render/SgiImage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "base/TextFile.h"
#include "platform/Platform.h"

namespace {

constexpr std::size_t kHeaderSize = 12;

void showError(const std::string& text)
{
    platform::showMessage(text, "Error", platform::MessageIcon::Error,
                          platform::MessageOwner::Focus);
}

void showInvalid()
{
    showError("Invalid rgb file.");
}

// Reads exactly `count` bytes at `offset`; false on a short read or error.
bool readAt(int file, std::uint64_t offset, unsigned char* out, std::size_t count)
{
    if (lseek(file, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(-1))
        return false;
    std::size_t done = 0;
    while (done < count) {
        ssize_t got = read(file, out + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::uint16_t word16(const unsigned char* p, bool bigEndian)
{
    return bigEndian ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                     : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}

std::uint32_t word32(const unsigned char* p, bool bigEndian)
{
    if (bigEndian)
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
               std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[1]) << 8 | std::uint32_t(p[0]);
}

// Header fields this reader can decode safely.
bool headerSupported(const SgiImage& image)
{
    const int storage = image.type >> 8;
    const int bytesPerChannel = image.type & 0xff;
    if (storage != 0 && storage != 1) return false;
    if (bytesPerChannel != 1) return false;
    if (image.xsize == 0 || image.ysize == 0 || image.zsize == 0) return false;
    return std::uint64_t(image.xsize) * image.ysize <= kMaxSgiPixels;
}

// Channels the picture is made of: channel 0 alone for grey, else 0 to 2.
int channelsRead(const SgiImage& image)
{
    return image.zsize < 3 ? 1 : 3;
}

// True when the file holds every row the picture needs: for a verbatim file
// the pixel planes, for a run-length file the rows its tables name, each
// inside the file and no longer than the compressed-input limit. Checked
// before any buffer is sized from the header.
bool rowsInsideFile(const SgiImage& image)
{
    const std::uint64_t rows = std::uint64_t(image.ysize) * channelsRead(image);
    if (!image.runLength)
        return SgiImage::kHeaderOffset + rows * image.xsize <= image.fileSize;
    const std::uint64_t limit = std::uint64_t(256) * image.xsize;
    for (std::size_t n = 0; n < rows; ++n) {
        const std::uint64_t start = image.rowStart[n];
        const std::uint64_t length = image.rowLength[n];
        if (length == 0 || length > limit || start + length > image.fileSize) return false;
    }
    return true;
}

// Reads both run-length tables; false when they do not lie inside the file.
bool readRowTables(SgiImage& image)
{
    const std::size_t entries = std::size_t(image.ysize) * image.zsize;
    const std::uint64_t tableBytes = std::uint64_t(entries) * 4;
    if (SgiImage::kHeaderOffset + 2 * tableBytes > image.fileSize) return false;

    std::vector<unsigned char> raw(2 * tableBytes);
    if (!readAt(image.file, SgiImage::kHeaderOffset, raw.data(), raw.size())) return false;
    image.rowStart.resize(entries);
    image.rowLength.resize(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        image.rowStart[i] = word32(&raw[4 * i], image.bigEndian);
        image.rowLength[i] = word32(&raw[tableBytes + 4 * i], image.bigEndian);
    }
    return true;
}

// Decodes one run-length row of `length` compressed bytes into `width` bytes.
// A count of 0 ends the row: what came before it is the row, and the rest of
// the row is black. False for a run that overflows the row or the data, or
// for data that ends without filling the row or its end mark.
bool decodeRow(const unsigned char* in, std::size_t length, unsigned char* out,
               std::size_t width)
{
    std::size_t at = 0;
    std::size_t written = 0;
    while (at < length) {
        const unsigned char code = in[at++];
        const std::size_t count = code & 0x7f;
        if (count == 0) {
            std::memset(out + written, 0, width - written);
            return true;
        }
        if (count > width - written) return false;  // run overflows the row
        if (code & 0x80) {
            if (count > length - at) return false;  // literal crosses the row's end
            std::memcpy(out + written, in + at, count);
            at += count;
        } else {
            if (at >= length) return false;  // repeat without its value
            std::memset(out + written, in[at++], count);
        }
        written += count;
    }
    return written == width;
}

}  // namespace

SgiImage::~SgiImage()
{
    if (file >= 0) close(file);
}

std::unique_ptr<SgiImage> openSgiImage(const std::string& path)
{
    const int file = openRegularFile(path);
    if (file < 0) {
        showError("Failed to open image file " + path + ".\n");
        return nullptr;
    }
    std::unique_ptr<SgiImage> image;
    try {
        image = std::make_unique<SgiImage>();
        image->file = file;

        struct stat info {};
        unsigned char header[kHeaderSize];
        if (fstat(file, &info) != 0 || !readAt(file, 0, header, kHeaderSize)) {
            showInvalid();
            return nullptr;
        }
        image->fileSize = static_cast<std::uint64_t>(info.st_size);
        if (header[0] == 0x01 && header[1] == 0xDA) {
            image->bigEndian = true;
        } else if (header[0] == 0xDA && header[1] == 0x01) {
            image->bigEndian = false;
        } else {
            showInvalid();
            return nullptr;
        }
        image->magic = word16(header, image->bigEndian);
        image->type = word16(header + 2, image->bigEndian);
        image->dimension = word16(header + 4, image->bigEndian);
        image->xsize = word16(header + 6, image->bigEndian);
        image->ysize = word16(header + 8, image->bigEndian);
        image->zsize = word16(header + 10, image->bigEndian);
        image->runLength = (image->type >> 8) == 1;
        if (!headerSupported(*image)) {
            showInvalid();
            return nullptr;
        }

        if ((image->runLength && !readRowTables(*image)) || !rowsInsideFile(*image)) {
            showInvalid();
            return nullptr;
        }
        // The compressed input needs room for the longest row only.
        const std::size_t rowsRead = std::size_t(image->ysize) * channelsRead(*image);
        std::uint32_t longest = 0;
        for (std::size_t n = 0; n < rowsRead && n < image->rowLength.size(); ++n)
            longest = std::max(longest, image->rowLength[n]);
        image->compressed.resize(longest);
        image->red.resize(image->xsize);
        image->green.resize(image->xsize);
        image->blue.resize(image->xsize);
    } catch (const std::bad_alloc&) {
        if (!image) close(file);
        showError("Out of memory.");
        return nullptr;
    }
    return image;
}

int readSgiRow(SgiImage& image, std::vector<unsigned char>& buffer, int row, int channel)
{
    const std::size_t width = image.xsize;
    if (row < 0 || row >= image.ysize || channel < 0 || channel >= image.zsize ||
        buffer.size() < width)
        return 0;
    const std::size_t n = std::size_t(row) + std::size_t(channel) * image.ysize;

    if (image.runLength) {
        if (n >= image.rowStart.size()) return 0;
        const std::uint64_t start = image.rowStart[n];
        const std::size_t length = image.rowLength[n];
        if (length > image.compressed.size() || start + length > image.fileSize) return 0;
        if (!readAt(image.file, start, image.compressed.data(), length)) return 0;
        return decodeRow(image.compressed.data(), length, buffer.data(), width) ? 1 : 0;
    }

    const std::uint64_t start = SgiImage::kHeaderOffset + std::uint64_t(n) * width;
    if (start + width > image.fileSize) return 0;
    return readAt(image.file, start, buffer.data(), width) ? 1 : 0;
}

int readSgiRgb(SgiImage& image, RgbImage& result)
{
    const std::size_t width = image.xsize;
    if (result.width != image.xsize || result.height != image.ysize) {
        showInvalid();
        return 0;
    }
    try {
        result.data.assign(width * image.ysize * 3, 0);
    } catch (const std::bad_alloc&) {
        showError("Out of memory.");
        return 0;
    }

    // One or two channels are grey (and alpha): channel 0 gives r, g and b.
    const bool grey = image.zsize < 3;
    const std::vector<unsigned char>& r = image.red;
    const std::vector<unsigned char>& g = grey ? image.red : image.green;
    const std::vector<unsigned char>& b = grey ? image.red : image.blue;
    unsigned char* out = result.data.data();
    for (int y = 0; y < image.ysize; ++y) {
        bool ok = readSgiRow(image, image.red, y, 0) == 1;
        if (ok && !grey)
            ok = readSgiRow(image, image.green, y, 1) == 1 &&
                 readSgiRow(image, image.blue, y, 2) == 1;
        if (!ok) {
            showInvalid();
            return 0;
        }
        for (std::size_t x = 0; x < width; ++x) {
            *out++ = r[x];
            *out++ = g[x];
            *out++ = b[x];
        }
    }
    return 1;
}

void closeSgiImage(std::unique_ptr<SgiImage> image)
{
    image.reset();
}

std::unique_ptr<RgbImage> loadRgbImage(const std::string& path)
{
    std::unique_ptr<SgiImage> image = openSgiImage(path);
    if (!image) return nullptr;
    std::unique_ptr<RgbImage> result(new (std::nothrow) RgbImage);
    if (!result) {
        showError("Out of memory.");
        return nullptr;
    }
    result->width = image->xsize;
    result->height = image->ysize;
    const int ok = readSgiRgb(*image, *result);
    closeSgiImage(std::move(image));
    if (!ok) return nullptr;
    return result;
}
