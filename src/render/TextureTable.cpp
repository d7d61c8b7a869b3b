#include "render/TextureTable.h"

#include <GL/gl.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include <wx/image.h>
#include <wx/log.h>

#include "core/TextFile.h"

namespace {

// wxImage keeps one handler per type; adding a type twice would leak the
// second one, so each is looked up first.
void registerImageHandlers()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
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

// Uploads the image to the bound texture, bottom row first and full width
// (unpack alignment 1, so no row needs padding). An image that wx could not
// read leaves the texture without an image, also when the name held one from
// an earlier document.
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
    registerImageHandlers();
    if (!fileOpens(path)) return 0;

    const std::string lower = lowerCase(path);
    wxBitmapType type;
    if (lower.find(".jpg") != std::string::npos)
        type = wxBITMAP_TYPE_JPEG;
    else if (lower.find(".png") != std::string::npos)
        type = wxBITMAP_TYPE_PNG;
    else
        return 0;
    if (count_ >= kGenerated) return 0;

    // wx reports a file it cannot decode through its own log.
    wxImage image;
    image.LoadFile(wxString(path.c_str(), *wxConvFileName), type);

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
    const std::string lower = lowerCase(path);
    wxBitmapType type;
    if (endsWith(lower, ".jpg") || endsWith(lower, ".jpeg")) {
        type = wxBITMAP_TYPE_JPEG;
    } else if (endsWith(lower, ".png")) {
        type = wxBITMAP_TYPE_PNG;
    } else if (endsWith(lower, ".bmp")) {
        type = wxBITMAP_TYPE_BMP;
    } else if (endsWith(lower, ".tga")) {
        type = wxBITMAP_TYPE_TGA;
    } else {
        return false;
    }
    registerImageHandlers();
    if (!wxImage::FindHandler(type)) {
        if (type == wxBITMAP_TYPE_BMP) wxImage::AddHandler(new wxBMPHandler);
        if (type == wxBITMAP_TYPE_TGA) wxImage::AddHandler(new wxTGAHandler);
    }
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
