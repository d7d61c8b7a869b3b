#include "render/TextureTable.h"

#include <GL/gl.h>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/ErrorLog.h"
#include "base/MappedFile.h"
#include "base/TextFile.h"
#include "image/ImageDecoder.h"
#include "render/ImageHeader.h"

namespace {

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// A picture file's bytes: mapped (pages are read as the decoder reaches
// them, so a large file costs what is read of it), or read whole where it
// cannot be mapped. Empty when it is no regular file or cannot be read.
class TexturePictureFile {
public:
    explicit TexturePictureFile(const std::string& path)
    {
        const int fd = openRegularFile(path);
        if (fd < 0) return;
        struct stat info;
        if (fstat(fd, &info) == 0 && info.st_size > 0) {
            const std::size_t size = static_cast<std::size_t>(info.st_size);
            if (!mapped_.map(fd, size, false)) {
                bytes_.resize(size);
                std::size_t got = 0;
                while (got < size) {
                    const ssize_t n = read(fd, bytes_.data() + got, size - got);
                    if (n <= 0) break;
                    got += static_cast<std::size_t>(n);
                }
                bytes_.resize(got);
            }
        }
        close(fd);
    }
    // A copy of bytes held in memory.
    TexturePictureFile(const unsigned char* data, std::size_t size) : bytes_(data, data + size) {}
    const unsigned char* data() const
    {
        return mapped_.mapped() ? reinterpret_cast<const unsigned char*>(mapped_.data()) : bytes_.data();
    }
    std::size_t size() const { return mapped_.mapped() ? mapped_.size() : bytes_.size(); }

private:
    MappedFile mapped_;
    std::vector<unsigned char> bytes_;
};

namespace {

using PictureFile = TexturePictureFile;

// The key of a picture file however its path is spelled: the canonical
// path of the file (the path itself when there is none).
std::string canonicalPath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error || canonical.empty() ? path : canonical.string();
}

// True when the header of the picture gives a size that may be decoded: no
// side beyond what GL can take (nor beyond kMaxTextureSide) and no more
// pixels than the file's bytes can describe. Anything else is refused
// before a byte of it is decoded, with one line on the standard error unless
// `quiet` (the caller then reports).
bool sizeAllowsDecoding(const std::string& path, ImageKind kind, const PictureFile& file, int maxSide, bool quiet,
                        ImageHeader& header)
{
    if (!readImageHeader(file.data(), file.size(), kind, header)) {
        if (!quiet) std::fprintf(stderr, "Texture %s: no picture size in its header, not read\n", path.c_str());
        return false;
    }
    if (!imageFits(header, file.size(), maxSide)) {
        if (!quiet) std::fprintf(stderr, "Texture %s: %lld x %lld pixels, not read (at most %d a side, and what %llu bytes hold)\n",
                     path.c_str(), static_cast<long long>(header.width), static_cast<long long>(header.height),
                     maxSide, static_cast<unsigned long long>(file.size()));
        return false;
    }
    return true;
}

// The longest side a texture may have: GL's own limit, and no more than
// TextureTable::kMaxTextureSide.
int maxTextureSide()
{
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return side > 0 && side < TextureTable::kMaxTextureSide ? side : TextureTable::kMaxTextureSide;
}

enum class PictureRead { Decoded, Refused, OverBudget };

// Decodes a picture of a known kind whose header allows it and whose
// texels fit in `texelsLeft`; the refusal's line is kept quiet when `quiet`.
PictureRead decodePicture(const std::string& path, ImageKind kind, const PictureFile& file, int maxSide,
                          std::uint64_t texelsLeft, bool quiet, DecodedImage& image, bool keepAlpha = false)
{
    ImageHeader header;
    if (!sizeAllowsDecoding(path, kind, file, maxSide, quiet, header)) return PictureRead::Refused;
    if (std::uint64_t(header.width) * std::uint64_t(header.height) > texelsLeft) return PictureRead::OverBudget;
    ImageLimits limits;
    limits.maxSide = maxSide;
    const ImageResult result = decodeImage(file.data(), file.size(), kind, limits, image, keepAlpha);
    if (!result) {
        if (!quiet) std::fprintf(stderr, "Texture %s: %s, not read\n", path.c_str(), result.reason.c_str());
        return PictureRead::Refused;
    }
    return PictureRead::Decoded;
}

// Uploads the image to the bound texture, bottom row first and full width
// (unpack alignment 1, so no row needs padding); the rows are turned over in
// the image's own memory, which is released after. An image without pixels
// leaves the texture one mid-grey texel, also when the name held an image
// from an earlier document: the surfaces it covers show as grey, not as the
// black of a texture without an image. An image of 4 channels goes up as
// RGBA; true then.
bool uploadImage(DecodedImage& image)
{
    const int width = image.width, height = image.height;
    unsigned char* pixels = image.rgb.data();
    const bool alpha = image.channels == 4;
    const std::size_t channels = alpha ? 4 : 3;
    const bool hasPixels = width > 0 && height > 0 && image.rgb.size() == std::size_t(width) * height * channels;
    if (hasPixels) {
        const std::size_t rowBytes = std::size_t(width) * channels;
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(pixels + rowBytes * top, pixels + rowBytes * (top + 1), pixels + rowBytes * bottom);
    }
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    static const unsigned char kGrey[3] = {128, 128, 128};
    if (!hasPixels)
        glTexImage2D(GL_TEXTURE_2D, 0, 3, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, kGrey);
    else if (alpha)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    image = DecodedImage{};
    return hasPixels && alpha;
}

}  // namespace

TextureTable::TextureTable(ErrorLog& log, std::uint64_t maxDocumentTexels)
    : log_(log), maxDocumentTexels_(maxDocumentTexels)
{
}
TextureTable::~TextureTable() = default;

void TextureTable::generateNames()
{
    GLuint names[kGenerated] = {};
    glGenTextures(kGenerated, names);
    for (int i = 0; i < kGenerated; ++i) {
        // 255 stays generated (so GL never hands it out again) but unused.
        if (names[i] == kNoTexture) glGenTextures(1, &names[i]);
        ids_[i] = names[i];
    }
}

unsigned TextureTable::id(int index) const
{
    return index >= 0 && index < kTableSize ? ids_[index] : 0;
}

void TextureTable::setDirectory(const std::string& directory)
{
    directory_ = directory + "/";
}

int TextureTable::load(const std::string& name, const std::string& file, bool keepAlpha)
{
    const std::string path = directory_ + file;
    if (!fileOpens(path)) return 0;
    const PictureFile picture(path);

    ImageKind kind;
    if (!imageKindOf(path, picture.data(), picture.size(), kind)) {
        // Documents have always been able to name their pictures anything
        // with ".jpg" or ".png" in it; such a file makes a record even when
        // it turns out to be no picture.
        const std::string lower = lowerCase(path);
        if (lower.find(".jpg") != std::string::npos)
            kind = ImageKind::Jpeg;
        else if (lower.find(".png") != std::string::npos)
            kind = ImageKind::Png;
        else
            return 0;
    }
    if (!makeRoom()) return 0;

    TextureRecord& record = records_[count_];
    record.name = name;
    // Read with its alpha, a file is another picture than without.
    const std::string key = canonicalPath(path) + (keepAlpha ? std::string("\0alpha", 6) : std::string());
    const auto read = byPath_.find(key);
    if (read != byPath_.end()) {
        record.glName = read->second;  // the same picture: one texture
        ++count_;
        return 1;
    }
    record.glName = ids_[count_];
    decodeInto(record, name, path, kind, picture, keepAlpha);
    byPath_.emplace(key, record.glName);
    ++count_;
    return 1;
}

int TextureTable::loadBytes(const std::string& name, const unsigned char* data, std::size_t size,
                            const std::string& nameHint, bool keepAlpha)
{
    if (!data || size == 0) return 0;
    const PictureFile picture(data, size);
    ImageKind kind;
    if (!imageKindOf(nameHint, picture.data(), picture.size(), kind)) return 0;
    if (!makeRoom()) return 0;
    TextureRecord& record = records_[count_];
    record.name = name;
    record.glName = ids_[count_];
    decodeInto(record, name, name, kind, picture, keepAlpha);
    ++count_;
    return 1;
}

bool TextureTable::makeRoom()
{
    if (count_ >= kGenerated && stagedFrom_ > kFirstDocumentTexture) {
        keepStagedOnly();
        earlierLost_ = true;
    }
    return count_ < kGenerated;
}

void TextureTable::decodeInto(const TextureRecord& record, const std::string& name, const std::string& path,
                              ImageKind kind, const TexturePictureFile& picture, bool keepAlpha)
{
    // Once the document's texels are spent, no later picture is decoded.
    DecodedImage image;
    const PictureRead outcome =
        texelsSpent_ ? PictureRead::OverBudget
                     : decodePicture(path, kind, picture, maxTextureSide(), maxDocumentTexels_ - documentTexels_, false,
                                     image, keepAlpha);
    if (outcome == PictureRead::OverBudget && !texelsSpent_) {
        texelsSpent_ = true;
        log_.addError(3, "Texture memory of the document used up, this and later textures left grey", name);
    }
    documentTexels_ += std::uint64_t(image.width) * std::uint64_t(image.height);
    glBindTexture(GL_TEXTURE_2D, record.glName);
    keepAlphaOf(record.glName, uploadImage(image));
    ++decodes_;
}

void TextureTable::keepAlphaOf(unsigned glName, bool alpha)
{
    if (alpha)
        alphaNames_.insert(glName);
    else
        alphaNames_.erase(glName);
}

unsigned TextureTable::generateName()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == kNoTexture) glGenTextures(1, &name);  // 255 stays generated, unused
    return name;
}

bool TextureTable::uploadFile(const std::string& path, unsigned glName, std::uint64_t* texelsLeft)
{
    if (glName == 0 || !fileOpens(path)) return false;
    const PictureFile picture(path);
    ImageKind kind;
    DecodedImage image;
    if (!imageKindOf(path, picture.data(), picture.size(), kind) ||
        decodePicture(path, kind, picture, maxTextureSide(), texelsLeft ? *texelsLeft : UINT64_MAX, true, image) !=
            PictureRead::Decoded)
        return false;
    if (texelsLeft) *texelsLeft -= std::uint64_t(image.width) * std::uint64_t(image.height);
    glBindTexture(GL_TEXTURE_2D, glName);
    uploadImage(image);
    return true;
}

bool TextureTable::decodeFile(const std::string& path, int maxSide, int& width, int& height)
{
    width = height = 0;
    const PictureFile picture(path);
    ImageKind kind;
    DecodedImage image;
    if (picture.size() == 0 || !imageKindOf(path, picture.data(), picture.size(), kind) ||
        decodePicture(path, kind, picture, maxSide, UINT64_MAX, false, image) != PictureRead::Decoded)
        return false;
    width = image.width;
    height = image.height;
    return true;
}

unsigned TextureTable::find(const std::string& name) const
{
    if (name.empty()) return kNoTexture;  // a colour-only material names none
    for (int i = stagedFrom_; i < count_; ++i)
        if (records_[i].name == name) return records_[i].glName;
    return kNoTexture;
}

void TextureTable::release()
{
    for (TextureRecord& record : records_) record = TextureRecord{};
    count_ = kFirstDocumentTexture;
    stagedFrom_ = kFirstDocumentTexture;
    forgetPictures();
}

void TextureTable::stageDocument()
{
    stagedFrom_ = count_;
    earlierLost_ = false;
    forgetPictures();
}

void TextureTable::forgetPictures()
{
    byPath_.clear();
    documentTexels_ = 0;
    texelsSpent_ = false;
}

void TextureTable::commitDocument()
{
    keepStagedOnly();
}

void TextureTable::rollbackDocument()
{
    for (int i = stagedFrom_; i < count_; ++i) records_[i] = TextureRecord{};
    count_ = stagedFrom_;
    stagedFrom_ = kFirstDocumentTexture;
    forgetPictures();
}

void TextureTable::keepStagedOnly()
{
    // Each entry keeps one GL name of its own: the names are swapped, never
    // copied, so the earlier records' names go to the free entries.
    const int kept = count_ - stagedFrom_;
    for (int i = 0; i < kept; ++i) {
        std::swap(ids_[kFirstDocumentTexture + i], ids_[stagedFrom_ + i]);
        std::swap(records_[kFirstDocumentTexture + i], records_[stagedFrom_ + i]);
    }
    for (int i = kFirstDocumentTexture + kept; i < count_; ++i) records_[i] = TextureRecord{};
    count_ = kFirstDocumentTexture + kept;
    stagedFrom_ = kFirstDocumentTexture;
}
