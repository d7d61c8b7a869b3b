#include "render/TextureTable.h"

#include <GL/gl.h>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include <wx/image.h>
#include <wx/log.h>

#include "base/TextFile.h"
#include "render/ImageHeader.h"

namespace {

// wxImage keeps one handler per type; adding a type twice would leak the
// second one, so each is looked up first and added when first needed.
// False when this build of wx cannot read the type at all.
bool registerImageHandler(wxBitmapType type)
{
    if (wxImage::FindHandler(type)) return true;
    switch (type) {
    case wxBITMAP_TYPE_JPEG: wxImage::AddHandler(new wxJPEGHandler); return true;
    case wxBITMAP_TYPE_PNG: wxImage::AddHandler(new wxPNGHandler); return true;
    case wxBITMAP_TYPE_BMP: wxImage::AddHandler(new wxBMPHandler); return true;
    case wxBITMAP_TYPE_TGA: wxImage::AddHandler(new wxTGAHandler); return true;
#if wxUSE_LIBTIFF
    case wxBITMAP_TYPE_TIFF: wxImage::AddHandler(new wxTIFFHandler); return true;
#endif
    default: return false;
    }
}

bool endsWith(const std::string& text, const char* suffix)
{
    const std::string tail(suffix);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The reader for an image file: by the file's first bytes when they carry a
// known signature (so a PNG saved as "x.jpg" or "x.dat" reads as PNG), else by
// the ending of its name in any case; wxBITMAP_TYPE_INVALID when neither
// tells. TGA has no signature and comes by name only; no TGA file can start
// like the others anyway, its second byte (the colour map type) being 0 or 1.
wxBitmapType chooseImageType(const std::string& path, const std::vector<unsigned char>& head)
{
    const std::size_t got = head.size();
    const auto startsWith = [&](std::initializer_list<unsigned char> bytes) {
        return got >= bytes.size() && std::equal(bytes.begin(), bytes.end(), head.begin());
    };
    if (startsWith({0x89, 'P', 'N', 'G'})) return wxBITMAP_TYPE_PNG;
    if (startsWith({0xFF, 0xD8, 0xFF})) return wxBITMAP_TYPE_JPEG;
    if (startsWith({'B', 'M'})) return wxBITMAP_TYPE_BMP;
    if (startsWith({'I', 'I', '*', 0}) || startsWith({'M', 'M', 0, '*'})) return wxBITMAP_TYPE_TIFF;

    struct Ending {
        const char* text;
        wxBitmapType type;
    };
    static const Ending endings[] = {
        {".jpg", wxBITMAP_TYPE_JPEG}, {".jpeg", wxBITMAP_TYPE_JPEG}, {".jpe", wxBITMAP_TYPE_JPEG},
        {".png", wxBITMAP_TYPE_PNG},  {".bmp", wxBITMAP_TYPE_BMP},   {".tga", wxBITMAP_TYPE_TGA},
        {".tif", wxBITMAP_TYPE_TIFF}, {".tiff", wxBITMAP_TYPE_TIFF},
    };
    const std::string lower = lowerCase(path);
    for (const Ending& ending : endings)
        if (endsWith(lower, ending.text)) return ending.type;
    return wxBITMAP_TYPE_INVALID;
}

// The first bytes of the file (enough for any header the sizes are read
// from); empty when it is no regular file or cannot be read.
std::vector<unsigned char> readHead(const std::string& path, std::uint64_t& fileSize)
{
    constexpr std::size_t kHeadSize = 256 * 1024;
    std::vector<unsigned char> head;
    fileSize = 0;
    std::FILE* file = openRegularStream(path);
    if (!file) return head;
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && info.st_size > 0) fileSize = static_cast<std::uint64_t>(info.st_size);
    head.resize(kHeadSize);
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    return head;
}

// True when the header of the picture gives a size that may be decoded: no
// side beyond what GL can take (nor beyond kMaxTextureSide) and no more
// pixels than the file's bytes can describe. Anything else is refused
// before a byte of it is decoded, with one line on the standard error unless
// `quiet` (the caller then reports).
bool sizeAllowsDecoding(const std::string& path, wxBitmapType type, const std::vector<unsigned char>& head,
                        std::uint64_t fileSize, int maxSide, bool quiet)
{
    ImageKind kind;
    switch (type) {
    case wxBITMAP_TYPE_PNG: kind = ImageKind::Png; break;
    case wxBITMAP_TYPE_JPEG: kind = ImageKind::Jpeg; break;
    case wxBITMAP_TYPE_BMP: kind = ImageKind::Bmp; break;
    case wxBITMAP_TYPE_TGA: kind = ImageKind::Tga; break;
    case wxBITMAP_TYPE_TIFF: kind = ImageKind::Tiff; break;
    default: return false;
    }
    ImageHeader header;
    if (!readImageHeader(head.data(), head.size(), kind, header)) {
        if (!quiet) std::fprintf(stderr, "Texture %s: no picture size in its header, not read\n", path.c_str());
        return false;
    }
    if (!imageFits(header, fileSize, maxSide)) {
        if (!quiet) std::fprintf(stderr, "Texture %s: %lld x %lld pixels, not read (at most %d a side, and what %llu bytes hold)\n",
                     path.c_str(), static_cast<long long>(header.width), static_cast<long long>(header.height),
                     maxSide, static_cast<unsigned long long>(fileSize));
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

// Decodes a picture of a known type whose header allows it; wx's own
// messages and the refusal's line are kept quiet when `quiet`.
bool decodeImage(const std::string& path, wxBitmapType type, const std::vector<unsigned char>& head,
                 std::uint64_t fileSize, int maxSide, bool quiet, wxImage& image)
{
    if (!registerImageHandler(type) || !sizeAllowsDecoding(path, type, head, fileSize, maxSide, quiet)) return false;
    std::unique_ptr<wxLogNull> silence;
    if (quiet) silence = std::make_unique<wxLogNull>();
    return image.LoadFile(wxString(path.c_str(), *wxConvFileName), type) && image.IsOk() && image.GetWidth() > 0 &&
           image.GetHeight() > 0;
}

// Uploads the image to the bound texture, bottom row first and full width
// (unpack alignment 1, so no row needs padding); the rows are turned over in
// the image's own memory. An image that wx could not read leaves the texture
// one mid-grey texel, also when the name held an image from an earlier
// document: the surfaces it covers show as grey, not as the black of a
// texture without an image.
// wxImage holds RGB whatever the file had (an alpha channel is kept apart, a
// palette is expanded), so the texture is RGB.
void uploadImage(wxImage& image)
{
    const int width = image.IsOk() ? image.GetWidth() : 0;
    const int height = image.IsOk() ? image.GetHeight() : 0;
    unsigned char* pixels = image.IsOk() ? image.GetData() : nullptr;
    const bool hasPixels = pixels && width > 0 && height > 0;
    if (hasPixels) {
        const std::size_t rowBytes = std::size_t(width) * 3;
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(pixels + rowBytes * top, pixels + rowBytes * (top + 1), pixels + rowBytes * bottom);
    }
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    static const unsigned char kGrey[3] = {128, 128, 128};
    if (!hasPixels)
        glTexImage2D(GL_TEXTURE_2D, 0, 3, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, kGrey);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

}  // namespace

TextureTable::TextureTable() = default;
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

int TextureTable::load(const std::string& name, const std::string& file)
{
    const std::string path = directory_ + file;
    std::uint64_t fileSize = 0;
    const std::vector<unsigned char> head = readHead(path, fileSize);
    if (!fileOpens(path)) return 0;

    wxBitmapType type = chooseImageType(path, head);
    if (type == wxBITMAP_TYPE_INVALID) {
        // Documents have always been able to name their pictures anything
        // with ".jpg" or ".png" in it; such a file makes a record even when
        // it turns out to be no picture.
        const std::string lower = lowerCase(path);
        if (lower.find(".jpg") != std::string::npos)
            type = wxBITMAP_TYPE_JPEG;
        else if (lower.find(".png") != std::string::npos)
            type = wxBITMAP_TYPE_PNG;
        else
            return 0;
    }
    if (count_ >= kGenerated && stagedFrom_ > kFirstDocumentTexture) {
        keepStagedOnly();
        earlierLost_ = true;
    }
    if (count_ >= kGenerated) return 0;

    // wx reports a file it cannot decode through its own log.
    wxImage image;
    decodeImage(path, type, head, fileSize, maxTextureSide(), false, image);

    TextureRecord& record = records_[count_];
    record.name = name;
    record.glName = ids_[count_];
    glBindTexture(GL_TEXTURE_2D, record.glName);
    uploadImage(image);
    image.Destroy();
    ++count_;
    return 1;
}

unsigned TextureTable::generateName()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == kNoTexture) glGenTextures(1, &name);  // 255 stays generated, unused
    return name;
}

bool TextureTable::uploadFile(const std::string& path, unsigned glName)
{
    if (glName == 0) return false;
    std::uint64_t fileSize = 0;
    const std::vector<unsigned char> head = readHead(path, fileSize);
    if (!fileOpens(path)) return false;
    const wxBitmapType type = chooseImageType(path, head);
    wxImage image;
    if (type == wxBITMAP_TYPE_INVALID || !decodeImage(path, type, head, fileSize, maxTextureSide(), true, image))
        return false;
    glBindTexture(GL_TEXTURE_2D, glName);
    uploadImage(image);
    image.Destroy();
    return true;
}

bool TextureTable::decodeFile(const std::string& path, int maxSide, int& width, int& height)
{
    width = height = 0;
    std::uint64_t fileSize = 0;
    const std::vector<unsigned char> head = readHead(path, fileSize);
    const wxBitmapType type = chooseImageType(path, head);
    wxImage image;
    if (head.empty() || type == wxBITMAP_TYPE_INVALID || !decodeImage(path, type, head, fileSize, maxSide, false, image))
        return false;
    width = image.GetWidth();
    height = image.GetHeight();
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
}

void TextureTable::stageDocument()
{
    stagedFrom_ = count_;
    earlierLost_ = false;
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
