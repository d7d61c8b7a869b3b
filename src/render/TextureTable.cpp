#include "render/TextureTable.h"

#include <GL/gl.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include <wx/image.h>
#include <wx/log.h>

#include "core/TextFile.h"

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
wxBitmapType chooseImageType(const std::string& path)
{
    unsigned char head[4] = {};
    std::size_t got = 0;
    if (std::FILE* file = openRegularStream(path)) {
        got = std::fread(head, 1, sizeof head, file);
        std::fclose(file);
    }
    const auto startsWith = [&](std::initializer_list<unsigned char> bytes) {
        return got >= bytes.size() && std::equal(bytes.begin(), bytes.end(), head);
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

// Uploads the image to the bound texture, bottom row first and full width
// (unpack alignment 1, so no row needs padding). An image that wx could not
// read leaves the texture without an image, also when the name held one from
// an earlier document. wxImage holds RGB whatever the file had (an alpha
// channel is kept apart, a palette is expanded), so the texture is RGB.
void uploadImage(const wxImage& image)
{
    const int width = image.IsOk() ? image.GetWidth() : 0;
    const int height = image.IsOk() ? image.GetHeight() : 0;
    const unsigned char* pixels = image.IsOk() ? image.GetData() : nullptr;
    std::vector<unsigned char> flipped;
    if (pixels && width > 0 && height > 0) {
        const std::size_t rowBytes = std::size_t(width) * 3;
        flipped.resize(rowBytes * height);
        for (int row = 0; row < height; ++row)
            std::copy_n(pixels + rowBytes * (height - 1 - row), rowBytes,
                        flipped.data() + rowBytes * row);
    }
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (flipped.empty())
        glTexImage2D(GL_TEXTURE_2D, 0, 3, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     flipped.data());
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
    if (!fileOpens(path)) return 0;

    wxBitmapType type = chooseImageType(path);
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
    if (count_ >= kGenerated) return 0;

    // wx reports a file it cannot decode through its own log.
    wxImage image;
    if (registerImageHandler(type)) image.LoadFile(wxString(path.c_str(), *wxConvFileName), type);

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
    if (glName == 0 || !fileOpens(path)) return false;
    const wxBitmapType type = chooseImageType(path);
    if (type == wxBITMAP_TYPE_INVALID || !registerImageHandler(type)) return false;
    wxImage image;
    {
        wxLogNull quiet;
        image.LoadFile(wxString(path.c_str(), *wxConvFileName), type);
    }
    if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0) return false;
    glBindTexture(GL_TEXTURE_2D, glName);
    uploadImage(image);
    image.Destroy();
    return true;
}

unsigned TextureTable::find(const std::string& name) const
{
    if (name.empty()) return kNoTexture;  // a colour-only material names none
    for (int i = kFirstDocumentTexture; i < count_; ++i)
        if (records_[i].name == name) return records_[i].glName;
    return kNoTexture;
}

void TextureTable::release()
{
    for (TextureRecord& record : records_) record = TextureRecord{};
    count_ = kFirstDocumentTexture;
}
