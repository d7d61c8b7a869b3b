// OBJ models in the renderer's slots: colour maps drawn as textures, and
// lighting that does not change with the zoom. Drawn offscreen.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/image.h>

#include "DrawingEngine.h"
#include "TestSupport.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "navigation/Navigator.h"
#include "obj/ObjModel.h"
#include "render/Renderer.h"
#include "scripting/ScriptRunner.h"

namespace {

using Rgb = std::array<int, 3>;
using Image = std::vector<std::uint8_t>;

test::DrawingEngine& scene()
{
    return test::drawingEngine();
}

Image frame() { return test::drawnFrame(); }

std::string rgbText(const Rgb& c)
{
    return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
}

// Light reaching a surface facing the eye at depth z (eye at the origin,
// looking down -z): the global ambient 0.2 plus the eye-fixed light at
// (0, 200, 200), then the white linear fog that ends at 40000.
Rgb lit(const std::array<double, 3>& colour, double z)
{
    const double light = 0.2 + (200.0 - z) / std::sqrt(200.0 * 200.0 + (200.0 - z) * (200.0 - z));
    const double fog = (40000.0 + z) / 40000.0;
    Rgb out;
    for (int c = 0; c < 3; ++c) out[c] = static_cast<int>((colour[c] * light * fog + (1.0 - fog)) * 255 + 0.5);
    return out;
}

// A 2 x 2 picture: red, green on the top row, blue, yellow below.
const Rgb kTopLeft{200, 40, 40}, kTopRight{40, 200, 40}, kBottomLeft{40, 40, 200}, kBottomRight{200, 200, 40};

void writeQuadrants(const std::string& path)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage image(2, 2);
    const Rgb texels[2][2] = {{kTopLeft, kTopRight}, {kBottomLeft, kBottomRight}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) image.SetRGB(x, y, texels[y][x][0], texels[y][x][1], texels[y][x][2]);
    ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
}

// A 2 x 2 square at z = -5 facing the eye, texture corners (0, 0) bottom
// left to (1, 1) top right, in material "painted" of the library
// maps/square.mtl (the file is meant for the working directory).
const std::string kTexturedSquare =
    "mtllib maps/square.mtl\nv -1 -1 -5\nv 1 -1 -5\nv 1 1 -5\nv -1 1 -5\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl painted\nf 1/1 2/2 3/3 4/4\n";

// Samples the four quadrants of the square (it spans about 62 pixels either
// side of the centre of the 256 x 256 view).
std::array<Rgb, 4> quadrants()
{
    const test::OsMesaSurface& s = scene().surface;
    return {s.pixel(128 - 31, 128 + 31), s.pixel(128 + 31, 128 + 31), s.pixel(128 - 31, 128 - 31),
            s.pixel(128 + 31, 128 - 31)};
}

class ObjMaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories("maps/tex");
        writeQuadrants("maps/tex/quadrants.png");
        scene().renderer.clearModels();
        scene().renderer.resetZoom();
        test::placeEyeAtOrigin();
    }
    void TearDown() override { scene().renderer.clearModels(); }
};

TEST_F(ObjMaps, ColourMapIsDrawnLitInEverySlotAndReleasedWithIt)
{
    Renderer& r = scene().renderer;
    test::writeFile("maps/square.mtl", "newmtl painted\nKd 0.2 0.4 0.8\nmap_Kd -s 1 1 1 -clamp on tex\\quadrants.png\n");
    const std::string path = test::writeFile("textured.obj", kTexturedSquare);
    const std::array<Rgb, 4> expected = {lit({kTopLeft[0] / 255.0, kTopLeft[1] / 255.0, kTopLeft[2] / 255.0}, -5),
                                         lit({kTopRight[0] / 255.0, kTopRight[1] / 255.0, kTopRight[2] / 255.0}, -5),
                                         lit({kBottomLeft[0] / 255.0, kBottomLeft[1] / 255.0, kBottomLeft[2] / 255.0}, -5),
                                         lit({kBottomRight[0] / 255.0, kBottomRight[1] / 255.0, kBottomRight[2] / 255.0}, -5)};
    const Image empty = frame();

    struct Slot {
        const char* name;
        ObjModel* (*load)(Renderer&, const std::string&);
    };
    const Slot slots[] = {
        {"plain", [](Renderer& r, const std::string& p) { return r.loadPlainModel(p); }},
        {"actor", [](Renderer& r, const std::string& p) { return r.loadActorModel(p); }},
        {"vehicle", [](Renderer& r, const std::string& p) { return r.loadVehicleModel(p); }},
        {"octree",
         [](Renderer& r, const std::string& p) {
             r.loadModel(p);
             return r.octreeModel();
         }},
    };
    ScriptedObject* actor = Viewer::instance().scriptRunner()->getObject();
    actor->setPosition(0, 0, 0);
    actor->setHeading(0);
    actor->setPitch(0);
    for (const Slot& slot : slots) {
        SCOPED_TRACE(slot.name);
        test::Output output;
        ObjModel* model = nullptr;
        output = test::captureOutput([&] { model = slot.load(r, path); });
        ASSERT_TRUE(model);
        EXPECT_EQ(output.err, "");
        ASSERT_EQ(model->materialTextures.size(), model->materials.size());
        const unsigned texture = model->materialTextures[1];
        ASSERT_NE(texture, 0u);
        EXPECT_NE(texture, Renderer::kNoTexture);
        EXPECT_TRUE(glIsTexture(texture));
        // In the OBJ slots a model with maps is recorded into a display list
        // at load.
        const bool octree = std::string(slot.name) == "octree";
        const unsigned list = model->displayList;
        EXPECT_EQ(list != 0 && glIsList(list), !octree);

        glBindTexture(GL_TEXTURE_2D, scene().renderer.textureId(0));
        frame();
        const std::array<Rgb, 4> seen = quadrants();
        for (int q = 0; q < 4; ++q)
            EXPECT_TRUE(test::near(seen[q], expected[q], 4)) << q << ": " << rgbText(seen[q]) << " vs " << rgbText(expected[q]);
        // Texturing and the binding are as the frame left them before.
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_NE(static_cast<unsigned>(bound), texture);

        r.clearModels();
        EXPECT_FALSE(glIsTexture(texture));
        EXPECT_FALSE(glIsList(list));
        EXPECT_TRUE(frame() == empty);
    }

    // Replacing the slot releases the first model's texture, too.
    ObjModel* first = r.loadPlainModel(path);
    ASSERT_TRUE(first);
    const unsigned firstTexture = first->materialTextures.at(1);
    ASSERT_TRUE(r.loadPlainModel(path));
    EXPECT_FALSE(glIsTexture(firstTexture) && firstTexture != r.plainModel()->materialTextures.at(1));
}

TEST_F(ObjMaps, OneFileIsLoadedOncePerModel)
{
    test::writeFile("maps/square.mtl", "newmtl painted\nmap_Kd tex/quadrants.png\nnewmtl again\nmap_Kd tex/quadrants.png\n");
    ObjModel* model =
        scene().renderer.loadPlainModel(test::writeFile("twice.obj", kTexturedSquare + "usemtl again\nf 1/1 3/3 4/4\n"));
    ASSERT_TRUE(model);
    ASSERT_EQ(model->materialTextures.size(), 3u);
    EXPECT_EQ(model->materialTextures[0], 0u);
    EXPECT_NE(model->materialTextures[1], 0u);
    EXPECT_EQ(model->materialTextures[1], model->materialTextures[2]);
}

// A map that cannot be read, a map on a model without texture coordinates:
// the model draws exactly as it does without the map line.
TEST_F(ObjMaps, UnusableMapsLeaveTheDiffuseColour)
{
    Renderer& r = scene().renderer;
    const std::string plainMtl = "newmtl painted\nKd 0.2 0.4 0.8\nnewmtl other\nKd 0.2 0.4 0.8\n";
    test::writeFile("maps/square.mtl", plainMtl);
    const std::string untexturedSquare =
        "mtllib maps/square.mtl\nv -1 -1 -5\nv 1 -1 -5\nv 1 1 -5\nv -1 1 -5\nusemtl painted\nf 1 2 3 4\n";
    ASSERT_TRUE(r.loadPlainModel(test::writeFile("reference.obj", kTexturedSquare + "usemtl other\nf 1/1 3/3 4/4\n")));
    const Image reference = frame();
    const Rgb centre = scene().surface.pixel(128, 128);
    EXPECT_TRUE(test::near(centre, lit({0.2, 0.4, 0.8}, -5), 4)) << rgbText(centre);
    ASSERT_TRUE(r.loadPlainModel(test::writeFile("reference2.obj", untexturedSquare)));
    const Image referenceWithoutTexCoords = frame();

    struct Case {
        const char* name;
        std::string mapLines;  // after each of the two materials
        std::string obj;
        std::string err;
        const Image* expected;
    };
    const std::vector<Case> cases = {
        {"missing file, named once for two materials", "map_Kd tex/absent.png\n",
         kTexturedSquare + "usemtl other\nf 1/1 3/3 4/4\n",
         "Can't read colour map \"maps/tex/absent.png\" of \"case.obj\": its diffuse colour is used.\n", &reference},
        {"not a picture", "map_Kd ../maps/square.mtl\n", kTexturedSquare + "usemtl other\nf 1/1 3/3 4/4\n",
         "Can't read colour map \"maps/../maps/square.mtl\" of \"case.obj\": its diffuse colour is used.\n",
         &reference},
        {"undecodable png", "map_Kd broken.png\n", kTexturedSquare + "usemtl other\nf 1/1 3/3 4/4\n",
         "Can't read colour map \"maps/broken.png\" of \"case.obj\": its diffuse colour is used.\n", &reference},
        {"no texture coordinates: the map is not even read", "map_Kd tex/absent.png\n", untexturedSquare, "",
         &referenceWithoutTexCoords},
    };
    test::writeFile("maps/broken.png", "\x89PNG\r\n\x1a\nnot really");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile("maps/square.mtl",
                        "newmtl painted\nKd 0.2 0.4 0.8\n" + c.mapLines + "newmtl other\nKd 0.2 0.4 0.8\n" + c.mapLines);
        const std::string path = test::writeFile("case.obj", c.obj);
        ObjModel* model = nullptr;
        const test::Output output = test::captureOutput([&] { model = r.loadPlainModel(path); });
        ASSERT_TRUE(model);
        EXPECT_EQ(output.err, c.err);
        EXPECT_TRUE(model->materialTextures.empty());
        EXPECT_TRUE(frame() == *c.expected);
    }
}

// The zoom scales the model and, in GL, its normals: the OBJ slots must look
// equally bright at x10 and x0.1 as at x1. The square is seen at the same
// size, only its depth (and so the light's angle) changes.
TEST_F(ObjMaps, ZoomDoesNotChangeBrightness)
{
    Renderer& r = scene().renderer;
    test::writeFile("maps/square.mtl", "newmtl painted\nKd 0.2 0.4 0.8\n");
    const std::string path =
        test::writeFile("maps/zoom.obj", "mtllib square.mtl\nv -1 -1 -5\nv 1 -1 -5\nv 1 1 -5\nv -1 1 -5\n"
                                         "usemtl painted\nf 1 2 3 4\n");
    struct Slot {
        const char* name;
        void (*load)(Renderer&, const std::string&);
    };
    const Slot slots[] = {
        {"plain", [](Renderer& r, const std::string& p) { r.loadPlainModel(p); }},
        {"octree", [](Renderer& r, const std::string& p) { r.loadModel(p); }},
    };
    for (const Slot& slot : slots) {
        SCOPED_TRACE(slot.name);
        r.clearModels();
        slot.load(r, path);
        for (double zoom : {1.0, 10.0, 0.1}) {
            SCOPED_TRACE(zoom);
            r.resetZoom();
            if (zoom > 1) r.zoomIn();
            if (zoom < 1) r.zoomOut();
            frame();
            const Rgb centre = scene().surface.pixel(128, 128);
            const Rgb expected = lit({0.2, 0.4, 0.8}, -5 * zoom);
            EXPECT_TRUE(test::near(centre, expected, 4)) << rgbText(centre) << " vs " << rgbText(expected);
            EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));  // left as the document's drawing expects
        }
    }
    r.resetZoom();
}

}  // namespace
