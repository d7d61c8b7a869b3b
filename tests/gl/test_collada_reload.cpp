// A document that fails to load after its images were read leaves the
// document on screen drawn with its own textures: the new images go beside
// the old ones in the shared texture table until the load has succeeded.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <unistd.h>

#include "DrawingEngine.h"
#include "TestSupport.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace {

// A document of one textured triangle: `images` images "<prefix>0".. of the
// file, the triangle's material textured by the first.
std::string texturedDocument(const std::string& prefix, int images, const std::string& file)
{
    std::string text = "<?xml version=\"1.0\"?>\n<COLLADA>\n  <library_images>\n";
    for (int i = 0; i < images; ++i)
        text += "    <image id=\"" + prefix + std::to_string(i) + "\">\n      <init_from>" + file +
                "</init_from>\n    </image>\n";
    return text + "  </library_images>\n  <library_effects>\n    <effect id=\"fx\">\n      <diffuse>\n"
                  "        <texture texture=\"" + prefix + "0-sampler\"/>\n      </diffuse>\n    </effect>\n"
                  "  </library_effects>\n  <library_materials>\n    <material name=\"M\">\n"
                  "      <instance_effect url=\"#fx\"/>\n    </material>\n  </library_materials>\n"
                  "  <library_geometries>\n    <geometry id=\"g\">\n"
                  "      <float_array id=\"p\" count=\"9\">0 0 0 100 0 0 0 0 100</float_array>\n"
                  "      <triangles material=\"M\" count=\"1\">\n        <p>0 1 2</p>\n      </triangles>\n"
                  "    </geometry>\n  </library_geometries>\n  <library_visual_scenes>\n"
                  "    <visual_scene id=\"s\">\n      <node id=\"n\">\n        <instance_geometry url=\"#g\"/>\n"
                  "      </node>\n    </visual_scene>\n  </library_visual_scenes>\n</COLLADA>\n";
}

int levelWidth(unsigned name)
{
    GLint width = -1;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    return width;
}

// Loads the file with the file cut to nothing at the start of the effects
// pass, after the images pass read its images: the load fails as a file
// that changed while it was read.
LoadOutcome loadCutAfterImages(Renderer& renderer, const std::string& path)
{
    int reports = 0;
    platform::setProgressHandler([&](std::uint64_t, std::uint64_t) {
        if (++reports == 3 && truncate(path.c_str(), 0) != 0) ADD_FAILURE() << "cannot cut " << path;
    });
    LoadOutcome outcome = renderer.openDocument(path);
    platform::setProgressHandler(nullptr);
    return outcome;
}

}  // namespace

TEST(ColladaReload, TheDocumentOnScreenKeepsItsTexturesThroughAFailedLoad)
{
    test::drawingEngine();
    Renderer& renderer = test::engine();
    test::MessageRecorder messages;
    renderer.setTextureDirectory(".");
    test::writeHalvesImage("halves.png");
    test::writeFile("junk.png", "not a picture");

    ASSERT_TRUE(renderer.loadColladaDocument(test::writeFile("first.dae", texturedDocument("pic", 1, "halves.png"))));
    const unsigned first = renderer.sceneModel()->materialAt(1).texture;
    ASSERT_NE(first, SceneMaterial::kNoTexture);
    ASSERT_EQ(levelWidth(first), 64);
    messages.clear();  // its summary

    // The second document's "pic" is another file, read into a texture of
    // its own: the first document's keeps its picture.
    const std::string second = texturedDocument("pic", 2, "junk.png");
    const std::string path = test::writeFile("second.dae", second);
    const LoadOutcome cut = loadCutAfterImages(renderer, path);
    EXPECT_EQ(cut.kind, LoadOutcome::Kind::Failed);
    EXPECT_EQ(cut.reason, "the file changed while it was read");
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text, path + " changed while it was read");
    EXPECT_TRUE(renderer.colladaLoaded());
    EXPECT_EQ(renderer.sceneModel()->name(), "first.dae");
    EXPECT_EQ(renderer.sceneModel()->materialAt(1).texture, first);
    EXPECT_EQ(levelWidth(first), 64);
    EXPECT_EQ(renderer.findTexture("pic0"), first);
    EXPECT_EQ(renderer.findTexture("pic1"), SceneMaterial::kNoTexture);

    // Loaded whole, the second document's textures take the front of the
    // table and the first's are forgotten.
    ASSERT_TRUE(renderer.loadColladaDocument(test::writeFile(path, second)));
    const unsigned replaced = renderer.sceneModel()->materialAt(1).texture;
    ASSERT_NE(replaced, SceneMaterial::kNoTexture);
    EXPECT_NE(replaced, first);
    EXPECT_NE(levelWidth(replaced), 64);
    EXPECT_EQ(renderer.findTexture("pic0"), replaced);
    EXPECT_EQ(renderer.textureId(10), replaced);
    EXPECT_EQ(renderer.findTexture("pic1"), replaced);  // the same file: one texture
}

TEST(ColladaReload, ANewDocumentThatNeedsTheWholeTableGetsIt)
{
    test::drawingEngine();
    Renderer& renderer = test::engine();
    test::MessageRecorder messages;
    renderer.setTextureDirectory(".");
    test::writeHalvesImage("halves.png");
    ASSERT_TRUE(renderer.loadColladaDocument(test::writeFile("many-a.dae", texturedDocument("a", 200, "halves.png"))));
    ASSERT_NE(renderer.findTexture("a199"), SceneMaterial::kNoTexture);

    // 200 more do not fit beside the first 200: the first document gives its
    // entries up, and when the load then fails nothing of it can be drawn.
    const std::string many = texturedDocument("b", 200, "halves.png");
    const std::string path = test::writeFile("many-b.dae", many);
    EXPECT_FALSE(loadCutAfterImages(renderer, path).isLoaded());
    EXPECT_FALSE(renderer.colladaLoaded());
    EXPECT_EQ(renderer.sceneModel()->rootNodeCount(), 0);
    EXPECT_EQ(renderer.findTexture("a0"), SceneMaterial::kNoTexture);

    ASSERT_TRUE(renderer.loadColladaDocument(test::writeFile("many-a.dae", texturedDocument("a", 200, "halves.png"))));
    ASSERT_TRUE(renderer.loadColladaDocument(test::writeFile(path, many)));
    EXPECT_NE(renderer.findTexture("b199"), SceneMaterial::kNoTexture);
    EXPECT_EQ(renderer.findTexture("a0"), SceneMaterial::kNoTexture);
    EXPECT_EQ(levelWidth(renderer.sceneModel()->materialAt(1).texture), 64);
}
