#include <gtest/gtest.h>

#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <wx/image.h>

#include "OsMesaSurface.h"
#include "PictureFiles.h"
#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "obj/ObjModel.h"
#include "render/ObjModelTextures.h"
#include "render/SkyBox.h"
#include "render/TextureTable.h"

namespace {

unsigned char red(int x, int y) { return static_cast<unsigned char>(x * 7 + y); }
unsigned char green(int x, int y) { return static_cast<unsigned char>(y * 13 + x); }
unsigned char blue(int x, int y) { return static_cast<unsigned char>((x + y) * 5); }

// The test picture, x from the left, y from the top.
wxImage testImage(int width, int height)
{
    wxImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.SetRGB(x, y, red(x, y), green(x, y), blue(x, y));
    return image;
}

// The test picture as a texture holds it: RGB, rows from the bottom.
std::vector<unsigned char> expectedTexels(int width, int height)
{
    std::vector<unsigned char> texels;
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            const int y = height - 1 - row;
            texels.insert(texels.end(), {red(x, y), green(x, y), blue(x, y)});
        }
    return texels;
}

const wxBitmapType kReadTypes[] = {wxBITMAP_TYPE_JPEG, wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_TGA,
                                   wxBITMAP_TYPE_TIFF};

void addImageHandler(wxBitmapType type)
{
    if (wxImage::FindHandler(type)) return;
    switch (type) {
    case wxBITMAP_TYPE_JPEG: wxImage::AddHandler(new wxJPEGHandler); break;
    case wxBITMAP_TYPE_PNG: wxImage::AddHandler(new wxPNGHandler); break;
    case wxBITMAP_TYPE_BMP: wxImage::AddHandler(new wxBMPHandler); break;
    case wxBITMAP_TYPE_TGA: wxImage::AddHandler(new wxTGAHandler); break;
#if wxUSE_LIBTIFF
    case wxBITMAP_TYPE_TIFF: wxImage::AddHandler(new wxTIFFHandler); break;
#endif
    default: FAIL() << "no handler for type " << type;
    }
}

// Drops the handlers the test added for writing, so that the reader under
// test has to add the ones it needs itself.
void forgetImageHandlers()
{
    for (wxBitmapType type : kReadTypes)
        if (wxImageHandler* handler = wxImage::FindHandler(type)) wxImage::RemoveHandler(handler->GetName());
}

// Writes a test picture into tex/.
void saveImage(const std::string& file, wxImage image, wxBitmapType type)
{
    addImageHandler(type);
    std::filesystem::create_directories("tex");
    ASSERT_TRUE(image.SaveFile("tex/" + file, type));
}

void makeImage(const std::string& file, int width, int height, wxBitmapType type)
{
    saveImage(file, testImage(width, height), type);
}

// An uncompressed true-colour TGA of the test picture as most tools write
// it: 18 header bytes, then BGR (or BGRA) pixels, rows from the bottom.
// With `alpha` every pixel has an alpha byte of its own.
std::string handMadeTga(int width, int height, bool alpha)
{
    std::string file(18, '\0');
    file[2] = 2;  // uncompressed true colour
    file[12] = static_cast<char>(width & 0xff);
    file[13] = static_cast<char>(width >> 8);
    file[14] = static_cast<char>(height & 0xff);
    file[15] = static_cast<char>(height >> 8);
    file[16] = static_cast<char>(alpha ? 32 : 24);
    file[17] = static_cast<char>(alpha ? 8 : 0);  // alpha bits; origin bottom left
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            const int y = height - 1 - row;
            file += static_cast<char>(blue(x, y));
            file += static_cast<char>(green(x, y));
            file += static_cast<char>(red(x, y));
            if (alpha) file += static_cast<char>(40 * x + 10 * y);
        }
    return file;
}

struct Level {
    int width, height;
};

Level levelSize(unsigned glName)
{
    glBindTexture(GL_TEXTURE_2D, glName);
    Level level{-1, -1};
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &level.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &level.height);
    return level;
}

// A verbatim SGI file (3 channels, most significant byte first) of one colour.
std::string uniformSgi(int width, int height, const std::array<unsigned char, 3>& rgb)
{
    std::string file(512, '\0');
    const unsigned words[] = {0x01DA, 0x0001, 3, unsigned(width), unsigned(height), 3};
    for (int i = 0; i < 6; ++i) {
        file[2 * i] = static_cast<char>(words[i] >> 8);
        file[2 * i + 1] = static_cast<char>(words[i] & 0xff);
    }
    for (unsigned char value : rgb) file.append(std::size_t(width) * height, static_cast<char>(value));
    return file;
}

// A verbatim SGI file of varied pixels: channel c of pixel (x, y), y from
// the bottom, is pixelValue(c, x, y).
unsigned char pixelValue(int c, int x, int y) { return static_cast<unsigned char>(60 * c + 9 * x + 31 * y + 1); }

std::string variedSgi(int width, int height)
{
    std::string file = uniformSgi(width, height, {0, 0, 0});
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                file[512 + (std::size_t(c) * height + y) * width + x] = static_cast<char>(pixelValue(c, x, y));
    return file;
}

// Level 0 of the texture as RGB bytes, rows from the bottom.
std::vector<unsigned char> levelTexels(unsigned glName)
{
    const Level level = levelSize(glName);
    std::vector<unsigned char> texels(std::size_t(std::max(level.width, 0)) * std::max(level.height, 0) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!texels.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    return texels;
}

// Runs `body` with `directory` as the working directory.
template <typename Body>
void inDirectory(const std::string& directory, Body body)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    body();
    std::filesystem::current_path(before);
}

class Textures : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.generateNames();
        table.setDirectory("tex");
    }

    test::OsMesaSurface surface;  // a context of its own: names start afresh
    TextureTable table{test::ownLog()};
};

}  // namespace

TEST_F(Textures, UploadsTheFullPictureBottomRowFirst)
{
    struct Case {
        const char* file;
        int width, height;
    } cases[] = {{"wide.png", 256, 256}, {"odd.png", 257, 3}, {"four.png", 4, 2},
                 {"three.png", 3, 5}, {"one.png", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        makeImage(c.file, c.width, c.height, wxBITMAP_TYPE_PNG);
        ASSERT_EQ(table.load(c.file, c.file), 1);
        const unsigned name = table.find(c.file);
        const Level level = levelSize(name);
        EXPECT_EQ(level.width, c.width);
        EXPECT_EQ(level.height, c.height);

        std::vector<unsigned char> texels(std::size_t(c.width) * c.height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        std::vector<unsigned char> expected;
        for (int row = 0; row < c.height; ++row)
            for (int x = 0; x < c.width; ++x) {
                const int y = c.height - 1 - row;  // GL rows run from the bottom
                expected.insert(expected.end(), {red(x, y), green(x, y), blue(x, y)});
            }
        EXPECT_EQ(texels, expected);
    }
}

TEST_F(Textures, ChoosesTheReaderByContentThenByName)
{
    makeImage("IMAGE.JPG", 8, 6, wxBITMAP_TYPE_JPEG);
    makeImage("image.jpeg", 8, 6, wxBITMAP_TYPE_JPEG);
    makeImage("picture.png.bak", 5, 3, wxBITMAP_TYPE_PNG);
    makeImage("noextension", 5, 3, wxBITMAP_TYPE_PNG);
    makeImage("png-inside.jpg", 3, 4, wxBITMAP_TYPE_PNG);
    makeImage("jpeg-inside.png", 7, 4, wxBITMAP_TYPE_JPEG);
    makeImage("saved.tga", 6, 4, wxBITMAP_TYPE_TGA);
    makeImage("SAVED.TGA", 4, 6, wxBITMAP_TYPE_TGA);
    makeImage("picture.bmp", 5, 4, wxBITMAP_TYPE_BMP);
    wxImage palette = testImage(4, 3);
    palette.SetOption(wxIMAGE_OPTION_PNG_FORMAT, wxPNG_TYPE_PALETTE);
    saveImage("palette.png", palette, wxBITMAP_TYPE_PNG);
#if wxUSE_LIBTIFF
    makeImage("PICTURE.TIFF", 5, 3, wxBITMAP_TYPE_TIFF);
#endif
    test::writeFile("tex/bottom-up.tga", handMadeTga(5, 3, false));
    test::writeFile("tex/alpha.tga", handMadeTga(4, 3, true));
    for (const char* text : {"notes.tga", "notes.TIF", "notes.jpe", "notes.BMP", "notes.jpeg", "notes.txt",
                             "notes.tga.txt"})
        test::writeFile(std::string("tex/") + text, "not a picture");
    forgetImageHandlers();

    struct Case {
        const char* file;
        int loaded;
        int width, height;  // of the texture; 1 x 1 (a grey texel) when it has no picture
        bool lossless;      // its texels are the picture's
    } cases[] = {
        {"IMAGE.JPG", 1, 8, 6, false},
        {"picture.png.bak", 1, 5, 3, true},  // ".png" anywhere in the path
        // By content, whatever the name says (before, "image.jpeg" and
        // "noextension" made no record and "jpeg-inside.png" no image).
        {"image.jpeg", 1, 8, 6, false},
        {"noextension", 1, 5, 3, true},
        {"png-inside.jpg", 1, 3, 4, true},
        {"jpeg-inside.png", 1, 7, 4, false},
        {"picture.bmp", 1, 5, 4, true},
#if wxUSE_LIBTIFF
        {"PICTURE.TIFF", 1, 5, 3, true},
#endif
        // TGA by name only, in any case.
        {"saved.tga", 1, 6, 4, true},
        {"SAVED.TGA", 1, 4, 6, true},
        {"bottom-up.tga", 1, 5, 3, true},
        {"alpha.tga", 1, 4, 3, true},  // uploaded as RGB, alpha dropped
        {"palette.png", 1, 4, 3, true},
        // A known ending on a file that is no picture: a record with the
        // grey texel, as for a broken ".png".
        {"notes.tga", 1, 1, 1, false},
        {"notes.TIF", 1, 1, 1, false},
        {"notes.jpe", 1, 1, 1, false},
        {"notes.BMP", 1, 1, 1, false},
        {"notes.jpeg", 1, 1, 1, false},
        {"notes.txt", 0, 0, 0, false},
        {"notes.tga.txt", 0, 0, 0, false},  // the ending counts, not a part inside
        {"missing.png", 0, 0, 0, false},    // cannot be opened
        {"missing.tga", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const int before = table.count();
        EXPECT_EQ(table.load(c.file, c.file), c.loaded);
        EXPECT_EQ(table.count(), before + c.loaded);
        if (!c.loaded) {
            EXPECT_EQ(table.find(c.file), 255u);
            continue;
        }
        const unsigned name = table.find(c.file);
        const Level level = levelSize(name);
        EXPECT_EQ(level.width, c.width);
        EXPECT_EQ(level.height, c.height);
        if (c.lossless) {
            EXPECT_EQ(levelTexels(name), expectedTexels(c.width, c.height));
        }
    }
}

// OBJ colour maps choose their reader the same way; wx says nothing, the
// caller reports a map that cannot be read.
TEST_F(Textures, UploadFileChoosesTheReaderTheSameWay)
{
    makeImage("mapfile", 4, 2, wxBITMAP_TYPE_PNG);
    makeImage("map-jpeg.png", 6, 2, wxBITMAP_TYPE_JPEG);
    makeImage("MAP.BMP", 3, 3, wxBITMAP_TYPE_BMP);
    test::writeFile("tex/MAP.TGA", handMadeTga(3, 2, false));
    test::writeFile("tex/notes.tga", "not a picture");
    test::writeFile("tex/notes.txt", "not a picture");
    forgetImageHandlers();

    struct Case {
        const char* path;
        bool uploaded;
        int width, height;
        bool lossless;
    } cases[] = {
        {"tex/MAP.TGA", true, 3, 2, true},
        {"tex/mapfile", true, 4, 2, true},
        {"tex/map-jpeg.png", true, 6, 2, false},
        {"tex/MAP.BMP", true, 3, 3, true},
        {"tex/notes.tga", false, 0, 0, false},  // cannot be decoded
        {"tex/notes.txt", false, 0, 0, false},  // no known kind
        {"tex/absent.tga", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const unsigned name = TextureTable::generateName();
        ASSERT_NE(name, 0u);
        bool uploaded = false;
        const test::Output output = test::captureOutput([&] { uploaded = TextureTable::uploadFile(c.path, name); });
        EXPECT_EQ(uploaded, c.uploaded);
        EXPECT_EQ(output.err, "");
        const Level level = levelSize(name);
        EXPECT_EQ(level.width, c.width);
        EXPECT_EQ(level.height, c.height);
        if (c.lossless) {
            EXPECT_EQ(levelTexels(name), expectedTexels(c.width, c.height));
        }
        glDeleteTextures(1, &name);
    }
}

TEST_F(Textures, UndecodableFileGivesARecordWithAGreyTexel)
{
    makeImage("good.png", 4, 4, wxBITMAP_TYPE_PNG);
    test::writeFile("tex/broken.png", "not a picture");
    ASSERT_EQ(table.load("first", "good.png"), 1);
    const unsigned reused = table.find("first");
    ASSERT_EQ(levelSize(reused).width, 4);

    // After a release the same GL name is handed out again: its old image
    // must not survive under the new record.
    table.release();
    EXPECT_EQ(table.load("second", "broken.png"), 1);
    EXPECT_EQ(table.find("second"), reused);
    EXPECT_EQ(levelSize(reused).width, 1);
    EXPECT_EQ(levelSize(reused).height, 1);
    EXPECT_EQ(levelTexels(reused), (std::vector<unsigned char>{128, 128, 128}));
}

TEST_F(Textures, FindsByExactNameUntilReleased)
{
    makeImage("a.png", 2, 2, wxBITMAP_TYPE_PNG);
    makeImage("b.png", 2, 2, wxBITMAP_TYPE_PNG);
    ASSERT_EQ(table.load("stone", "a.png"), 1);
    ASSERT_EQ(table.load("grass", "b.png"), 1);
    ASSERT_EQ(table.load("stone", "a.png"), 1);
    ASSERT_EQ(table.load("", "a.png"), 1);  // an image without an id
    EXPECT_EQ(table.count(), 14);
    EXPECT_EQ(table.find("stone"), table.id(10));  // the first record of the name
    EXPECT_EQ(table.find("grass"), table.id(11));
    EXPECT_EQ(table.find("Stone"), 255u);
    EXPECT_EQ(table.find("ston"), 255u);
    EXPECT_EQ(table.find(""), 255u);  // an empty name never means a texture

    table.release();
    EXPECT_EQ(table.count(), 10);
    for (const char* name : {"stone", "grass"}) EXPECT_EQ(table.find(name), 255u) << name;
}

TEST_F(Textures, FillsEntriesUpTo299AndNeverHandsOut255)
{
    std::set<unsigned> names;
    for (int i = 0; i < TextureTable::kGenerated; ++i) {
        EXPECT_NE(table.id(i), 0u) << i;
        EXPECT_NE(table.id(i), 255u) << i;
        names.insert(table.id(i));
    }
    EXPECT_EQ(names.size(), 300u);
    EXPECT_EQ(table.id(300), 0u);  // entries 300..309 are never generated

    // A file of its own for each record, so each takes a texture of its own.
    makeImage("tiny.png", 1, 1, wxBITMAP_TYPE_PNG);
    const std::string tiny = test::readFile("tex/tiny.png");
    for (int i = 10; i < 300; ++i) {
        const std::string file = "tiny" + std::to_string(i) + ".png";
        test::writeFile("tex/" + file, tiny);
        ASSERT_EQ(table.load("t" + std::to_string(i), file), 1) << i;
    }
    EXPECT_EQ(table.load("one too many", "tiny.png"), 0);
    EXPECT_EQ(table.count(), 300);
    EXPECT_EQ(table.find("t299"), table.id(299));
    EXPECT_EQ(table.find("one too many"), 255u);
}

// One picture named six ways (the same spelling twice, "./", a folder and
// "..", the folder from outside, a symbolic link) is read and uploaded once:
// every record gets its GL name. Another file is read on its own, and the
// next document reads the picture again.
TEST_F(Textures, APictureIsReadOncePerDocumentHoweverItIsNamed)
{
    makeImage("six.png", 5, 3, wxBITMAP_TYPE_PNG);
    makeImage("other.png", 2, 2, wxBITMAP_TYPE_PNG);
    std::filesystem::create_directories("tex/sub");
    std::filesystem::remove("tex/alias.png");
    std::filesystem::create_symlink("six.png", "tex/alias.png");
    const char* spellings[] = {"six.png", "six.png", "./six.png", "sub/../six.png", "../tex/six.png", "alias.png"};
    const int before = table.decodeCount();
    for (int i = 0; i < 6; ++i) ASSERT_EQ(table.load("view" + std::to_string(i), spellings[i]), 1) << spellings[i];
    EXPECT_EQ(table.decodeCount(), before + 1);
    EXPECT_EQ(table.count(), 16);  // six records
    const unsigned name = table.find("view0");
    for (int i = 1; i < 6; ++i) EXPECT_EQ(table.find("view" + std::to_string(i)), name) << spellings[i];
    EXPECT_EQ(levelTexels(name), expectedTexels(5, 3));
    ASSERT_EQ(table.load("other", "other.png"), 1);
    EXPECT_EQ(table.decodeCount(), before + 2);
    EXPECT_NE(table.find("other"), name);

    table.stageDocument();
    ASSERT_EQ(table.load("again", "./six.png"), 1);
    EXPECT_EQ(table.decodeCount(), before + 3);
    table.commitDocument();
    EXPECT_EQ(levelTexels(table.find("again")), expectedTexels(5, 3));
}

// Asked to keep it, a picture's alpha goes up with it (RGBA) and the table
// says so; a picture without alpha, or loaded without asking, is RGB (its
// alpha reads 255). A file read both ways is two textures; a GL name that
// once held an RGBA picture and then an RGB one no longer has alpha.
TEST_F(Textures, PicturesKeepTheirAlphaOnlyWhenAsked)
{
    const std::string cut = test::pngOfPixels(2, 1, 4, {255, 0, 0, 40, 0, 0, 255, 220});
    std::filesystem::create_directories("tex");
    test::writeFile("tex/cut.png", cut);
    test::writeFile("tex/plain.png", test::pngOfPixels(2, 1, 3, {255, 0, 0, 0, 0, 255}));
    test::writeFile("tex/cut.tga", handMadeTga(2, 1, true));
    const auto alphaOf = [](unsigned glName) {
        std::vector<unsigned char> texels(2 * 4);
        glBindTexture(GL_TEXTURE_2D, glName);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        return std::vector<int>{texels[3], texels[7]};
    };
    const std::vector<int> opaque{255, 255};
    const struct {
        const char* name;
        const char* file;  // in tex/, or "" for the PNG with alpha in memory
        bool keep;
        std::vector<int> alpha;
    } cases[] = {
        {"png, not asked", "cut.png", false, opaque},
        {"png, kept", "cut.png", true, {40, 220}},
        {"png, kept again", "./cut.png", true, {40, 220}},
        {"rgb png, kept", "plain.png", true, opaque},
        {"tga, kept", "cut.tga", true, {0, 40}},
        {"tga, not asked", "cut.tga", false, opaque},
        {"in memory, kept", "", true, {40, 220}},
        {"in memory, not asked", "", false, opaque},
    };
    const int before = table.decodeCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int made = *c.file ? table.load(c.name, c.file, c.keep)
                                 : table.loadBytes(c.name, reinterpret_cast<const unsigned char*>(cut.data()),
                                                   cut.size(), "x.png", c.keep);
        ASSERT_EQ(made, 1);
        const unsigned name = table.find(c.name);
        EXPECT_EQ(table.hasAlpha(name), c.alpha != opaque);
        EXPECT_EQ(alphaOf(name), c.alpha);
    }
    EXPECT_EQ(table.decodeCount(), before + 7) << "the second kept read of cut.png shares the first";
    EXPECT_NE(table.find("png, not asked"), table.find("png, kept"));
    EXPECT_EQ(table.find("png, kept again"), table.find("png, kept"));

    const unsigned held = table.find("png, kept");
    table.release();
    ASSERT_EQ(table.load("first", "plain.png"), 1);
    ASSERT_EQ(table.load("second", "cut.png"), 1);
    ASSERT_EQ(table.find("second"), held);
    EXPECT_FALSE(table.hasAlpha(held));
    EXPECT_EQ(alphaOf(held), opaque);
}

// Past the table's texel cap, a picture and every one after it get the grey
// texel, with one entry in the log; pictures already read keep theirs.
TEST(TextureBudget, PicturesBeyondTheDocumentsTexelsAreLeftGreyWithOneEntry)
{
    test::OsMesaSurface surface;
    ErrorLog log("texture_budget_log.txt");
    TextureTable table(log, 100);
    table.generateNames();
    table.setDirectory("tex");
    makeImage("eight.png", 8, 8, wxBITMAP_TYPE_PNG);
    makeImage("seven.png", 7, 7, wxBITMAP_TYPE_PNG);
    makeImage("two.png", 2, 2, wxBITMAP_TYPE_PNG);
    ASSERT_EQ(table.load("eight", "eight.png"), 1);
    ASSERT_EQ(table.load("seven", "seven.png"), 1);
    ASSERT_EQ(table.load("two", "two.png"), 1);
    ASSERT_EQ(table.load("eight again", "eight.png"), 1);
    EXPECT_EQ(levelSize(table.find("eight")).width, 8);
    EXPECT_EQ(table.find("eight again"), table.find("eight"));
    for (const char* name : {"seven", "two"})
        EXPECT_EQ(levelTexels(table.find(name)), (std::vector<unsigned char>{128, 128, 128})) << name;
    EXPECT_EQ(test::errorEntries(log),
              (std::vector<std::string>{
                  "3 Texture memory of the document used up, this and later textures left grey seven"}));
    // The next document starts afresh.
    table.release();
    ASSERT_EQ(table.load("two", "two.png"), 1);
    EXPECT_EQ(levelSize(table.find("two")).width, 2);
}

// The BMP whose run-length data overran the toolkit's pixel buffer reaches
// the texture path under any name (its kind comes from its first bytes):
// it leaves a grey texel and one line with the reason.
TEST_F(Textures, AnOverrunningBmpNamedAsAPngIsRefusedWithItsReason)
{
    std::string file = "BM";
    file.resize(54 + 1024, '\0');
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(v >> (8 * i));
    };
    put32(10, 54 + 1024);
    put32(14, 40);
    put32(18, 16);  // 16 x 16, 8 bits, RLE8
    put32(22, 16);
    file[26] = 1;
    file[28] = 8;
    file[30] = 1;
    file += std::string("\0\xff", 2);  // a literal run of 255 indices
    file += std::string(255, '\x07');
    file += std::string("\0\0\1", 3);
    test::writeFile("tex/crash.png", file);
    test::Output output;
    output = test::captureOutput([&] { EXPECT_EQ(table.load("crash", "crash.png"), 1); });
    EXPECT_EQ(output.err, "Texture tex/crash.png: a literal run goes past the end of its row, not read\n");
    EXPECT_EQ(levelTexels(table.find("crash")), (std::vector<unsigned char>{128, 128, 128}));
    const unsigned name = TextureTable::generateName();
    EXPECT_FALSE(TextureTable::uploadFile("tex/crash.png", name));
    glDeleteTextures(1, &name);
}

// An OBJ model's colour maps: one file under six spellings is read once and
// its GL name shared; a second file is read on its own.
TEST(ObjModelMaps, AMapFileIsReadOnceHoweverTheMaterialsSpellIt)
{
    test::OsMesaSurface surface;
    makeImage("map.png", 3, 2, wxBITMAP_TYPE_PNG);
    makeImage("second.png", 2, 2, wxBITMAP_TYPE_PNG);
    std::filesystem::create_directories("tex/sub");
    std::filesystem::remove("tex/map-link.png");
    std::filesystem::create_symlink("map.png", "tex/map-link.png");
    const std::string absolute = std::filesystem::absolute("tex/map.png").string();
    test::ModelPtr model(new ObjModel());
    model->path = "maps.obj";
    model->texCoords.resize(4);  // texture coordinates make the maps matter
    for (const std::string& map : {std::string("tex/map.png"), std::string("./tex/map.png"),
                                   std::string("tex/sub/../map.png"), absolute, std::string("tex//map.png"),
                                   std::string("tex/map-link.png"), std::string("tex/second.png")}) {
        ObjMaterial material;
        material.diffuseMap = map;
        model->materials.push_back(material);
    }
    EXPECT_EQ(loadModelTextures(model.get()), 2);
    ASSERT_EQ(model->materialTextures.size(), 7u);
    for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(model->materialTextures[i], model->materialTextures[0]) << i;
    EXPECT_NE(model->materialTextures[6], model->materialTextures[0]);
    EXPECT_EQ(levelTexels(model->materialTextures[0]), expectedTexels(3, 2));
    releaseModelTextures(model.get());
    EXPECT_TRUE(model->materialTextures.empty());
}

// Textures outside the table (OBJ colour maps) in a context where the table
// has not reserved 255: generateName still never hands it out.
TEST(TextureNames, NamesOutsideTheTableSkip255)
{
    test::OsMesaSurface surface;
    std::vector<unsigned> names;
    for (int i = 0; i < 300; ++i) names.push_back(TextureTable::generateName());
    EXPECT_EQ(std::count(names.begin(), names.end(), 255u), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), 0u), 0);
    EXPECT_EQ(std::set<unsigned>(names.begin(), names.end()).size(), names.size());
    for (unsigned name : names) glDeleteTextures(1, &name);
    // Deleted names come back, 255 still not.
    EXPECT_NE(TextureTable::generateName(), 255u);
}

TEST_F(Textures, SkyBoxUploadsOddWidthsAndLeavesBadFacesEmpty)
{
    std::filesystem::create_directories("sky-case/data/sky");
    // 5 pixels of 3 bytes: rows are not 4-byte aligned.
    test::writeFile("sky-case/data/sky/front.rgb", uniformSgi(5, 3, {10, 20, 30}));
    std::string invalid = uniformSgi(5, 3, {10, 20, 30});
    invalid[0] = 0x02;
    test::writeFile("sky-case/data/sky/left.rgb", invalid);

    test::MessageRecorder recorder;
    SkyBox sky;
    inDirectory("sky-case", [&] { sky.load(table); });

    std::vector<std::string> texts;
    for (const auto& message : recorder.messages()) texts.push_back(message.text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Invalid rgb file.",
                         "Failed to open image file data/sky/right.rgb.\n",
                         "Failed to open image file data/sky/back.rgb.\n",
                         "Failed to open image file data/sky/top.rgb.\n",
                         "Failed to open image file data/sky/bottom.rgb.\n",
                     }));

    const Level front = levelSize(table.id(0));
    ASSERT_GT(front.width, 0);
    std::vector<unsigned char> texels(std::size_t(front.width) * front.height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    for (std::size_t i = 0; i < texels.size(); i += 3)
        ASSERT_EQ((std::array<int, 3>{texels[i], texels[i + 1], texels[i + 2]}),
                  (std::array<int, 3>{10, 20, 30})) << "texel " << i / 3;
    for (int face = 1; face < 6; ++face) EXPECT_EQ(levelSize(table.id(face)).width, 0) << face;
}

TEST_F(Textures, SkyBoxUploadsPowerOfTwoPicturesTexelForTexel)
{
    std::filesystem::create_directories("sky-exact/data/sky");
    const char* faces[] = {"front", "left", "right", "back", "top", "bottom"};
    const int sizes[6][2] = {{4, 2}, {1, 8}, {16, 16}, {2, 1}, {8, 4}, {1, 1}};
    for (int i = 0; i < 6; ++i)
        test::writeFile(std::string("sky-exact/data/sky/") + faces[i] + ".rgb", variedSgi(sizes[i][0], sizes[i][1]));

    test::MessageRecorder recorder;
    SkyBox sky;
    inDirectory("sky-exact", [&] { sky.load(table); });
    EXPECT_TRUE(recorder.messages().empty());
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(faces[i]);
        const int width = sizes[i][0], height = sizes[i][1];
        std::vector<unsigned char> expected;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                expected.insert(expected.end(), {pixelValue(0, x, y), pixelValue(1, x, y), pixelValue(2, x, y)});
        EXPECT_EQ(levelTexels(table.id(i)), expected);
    }
}

// A prefetched sky gives the same faces and the same boxes, in the same
// order, shown by the load rather than by the worker thread.
TEST(SkyPrefetch, LoadShowsTheReadsMessagesAndTheSameFaces)
{
    std::filesystem::create_directories("sky-prefetch/data/sky");
    test::writeFile("sky-prefetch/data/sky/front.rgb", variedSgi(5, 3));
    test::writeFile("sky-prefetch/data/sky/right.rgb", variedSgi(4, 4));
    std::string invalid = variedSgi(4, 4);
    invalid[0] = 0x02;
    test::writeFile("sky-prefetch/data/sky/top.rgb", invalid);

    struct Result {
        std::vector<std::string> texts;
        std::vector<std::vector<unsigned char>> faces;
    };
    auto loadSky = [](bool prefetch) {
        test::OsMesaSurface surface;
        TextureTable table(test::ownLog());
        table.generateNames();
        test::MessageRecorder recorder;
        Result result;
        inDirectory("sky-prefetch", [&] {
            if (prefetch) SkyBox::prefetch("data");
            SkyBox sky;
            sky.load(table, "data");
        });
        for (const auto& message : recorder.messages())
            result.texts.push_back(message.caption + ": " + message.text);
        for (int i = 0; i < 6; ++i) result.faces.push_back(levelTexels(table.id(i)));
        return result;
    };
    const Result read = loadSky(false);
    const Result prefetched = loadSky(true);
    EXPECT_EQ(read.texts, (std::vector<std::string>{
                              "Error: Failed to open image file data/sky/left.rgb.\n",
                              "Error: Failed to open image file data/sky/back.rgb.\n",
                              "Error: Invalid rgb file.",
                              "Error: Failed to open image file data/sky/bottom.rgb.\n",
                          }));
    EXPECT_EQ(prefetched.texts, read.texts);
    EXPECT_EQ(prefetched.faces, read.faces);
    EXPECT_FALSE(read.faces[0].empty());
    EXPECT_FALSE(read.faces[2].empty());
}
