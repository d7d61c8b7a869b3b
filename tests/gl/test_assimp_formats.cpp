// Formats read through assimp (DirectX X, ASE, AC3D here, in their text
// forms), opened as the window opens them: into the document's place,
// framed, drawn with their materials, vertex colours, textures and lines,
// their nodes placed; files assimp cannot read refused with its reason while
// the model on screen stays; every index of an imported scene checked.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "DrawingEngine.h"
#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "assimp/AssimpReader.h"
#include "base/ErrorLog.h"
#include "core/FileOpener.h"
#include "core/Viewer.h"
#include "navigation/Navigator.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace {

using Rgb = std::array<int, 3>;

// The cube of edge 2 about the origin: its 8 corners and its 6 faces as
// quads wound outwards (counter-clockwise seen from outside, y up).
const int kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                            {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
const int kQuads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

std::string number(int n) { return std::to_string(n) + ".0"; }

// A DirectX text file: the cube in a red material under two frames, the
// outer moving it 3 along x, the inner doubling it; with `colours` every
// vertex green in a white material (vertex colours tint the material's). `badIndex` makes the last corner of the first face name
// vertex 9 of 8.
std::string xCube(bool colours, bool badIndex = false)
{
    std::string text = "xof 0303txt 0032\nFrame Outer {\n FrameTransformMatrix {\n"
                       "  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,3.0,0.0,0.0,1.0;;\n }\n"
                       " Frame Inner {\n  FrameTransformMatrix {\n"
                       "   2.0,0.0,0.0,0.0,0.0,2.0,0.0,0.0,0.0,0.0,2.0,0.0,0.0,0.0,0.0,1.0;;\n  }\n"
                       "  Mesh cube {\n   8;\n";
    for (int i = 0; i < 8; ++i)
        text += "   " + number(kCorners[i][0]) + ";" + number(kCorners[i][1]) + ";" + number(kCorners[i][2]) +
                (i < 7 ? ";,\n" : ";;\n");
    text += "   6;\n";
    for (int f = 0; f < 6; ++f) {
        const int last = badIndex && f == 0 ? 9 : kQuads[f][3];
        text += "   4;" + std::to_string(kQuads[f][0]) + "," + std::to_string(kQuads[f][1]) + "," +
                std::to_string(kQuads[f][2]) + "," + std::to_string(last) + (f < 5 ? ";,\n" : ";;\n");
    }
    text += "   MeshMaterialList {\n    1;\n    6;\n    0,0,0,0,0,0;;\n    Material {\n     1.0;" +
            std::string(colours ? "1.0;1.0" : "0.0;0.0") + ";1.0;;\n"
            "     10.0;\n     0.0;0.0;0.0;;\n     0.0;0.0;0.0;;\n    }\n   }\n";
    if (colours) {
        text += "   MeshVertexColors {\n    8;\n";
        for (int i = 0; i < 8; ++i) text += "    " + std::to_string(i) + ";0.1;0.9;0.1;1.0;" + (i < 7 ? ",\n" : ";\n");
        text += "   }\n";
    }
    return text + "  }\n }\n}\n";
}

// A 3ds max ASCII export: the cube in triangles, one blue two-sided
// material.
std::string aseCube()
{
    std::string text = "*3DSMAX_ASCIIEXPORT 200\n*MATERIAL_LIST {\n *MATERIAL_COUNT 1\n *MATERIAL 0 {\n"
                       "  *MATERIAL_NAME \"blue\"\n  *MATERIAL_CLASS \"Standard\"\n  *MATERIAL_AMBIENT 0 0 0\n"
                       "  *MATERIAL_DIFFUSE 0.1 0.1 0.9\n  *MATERIAL_SPECULAR 0 0 0\n  *MATERIAL_TWOSIDED\n }\n}\n"
                       "*GEOMOBJECT {\n *NODE_NAME \"cube\"\n *NODE_TM {\n  *NODE_NAME \"cube\"\n"
                       "  *TM_ROW0 1 0 0\n  *TM_ROW1 0 1 0\n  *TM_ROW2 0 0 1\n  *TM_ROW3 0 0 0\n }\n"
                       " *MESH {\n  *TIMEVALUE 0\n  *MESH_NUMVERTEX 8\n  *MESH_NUMFACES 12\n  *MESH_VERTEX_LIST {\n";
    for (int i = 0; i < 8; ++i)
        text += "   *MESH_VERTEX " + std::to_string(i) + " " + std::to_string(kCorners[i][0]) + " " +
                std::to_string(kCorners[i][1]) + " " + std::to_string(kCorners[i][2]) + "\n";
    text += "  }\n  *MESH_FACE_LIST {\n";
    int face = 0;
    for (const auto& q : kQuads)
        for (const auto& t : {std::array<int, 3>{q[0], q[1], q[2]}, std::array<int, 3>{q[0], q[2], q[3]}})
            text += "   *MESH_FACE " + std::to_string(face++) + ": A: " + std::to_string(t[0]) +
                    " B: " + std::to_string(t[1]) + " C: " + std::to_string(t[2]) +
                    " AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID 0\n";
    return text + "  }\n }\n *MATERIAL_REF 0\n}\n";
}

// An AC3D file: the cube textured with `picture` (texture coordinates on
// every face) and a green line below it.
std::string acCube(const std::string& picture)
{
    std::string text = "AC3Db\n"
                       "MATERIAL \"white\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0 0 0  shi 10  trans 0\n"
                       "MATERIAL \"green\" rgb 0 1 0  amb 0.2 0.2 0.2  emis 0 0 0  spec 0 0 0  shi 10  trans 0\n"
                       "OBJECT world\nkids 2\nOBJECT poly\nname \"cube\"\ntexture \"" +
                       picture + "\"\nnumvert 8\n";
    for (const auto& c : kCorners)
        text += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
    text += "numsurf 6\n";
    const int uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& q : kQuads) {
        text += "SURF 0x10\nmat 0\nrefs 4\n";
        for (int k = 0; k < 4; ++k)
            text += std::to_string(q[k]) + " " + std::to_string(uv[k][0]) + " " + std::to_string(uv[k][1]) + "\n";
    }
    return text + "kids 0\nOBJECT poly\nname \"edge\"\nnumvert 2\n-2 -2 2\n2 -2 2\nnumsurf 1\nSURF 0x2\nmat 1\n"
                  "refs 2\n0 0 0\n1 0 0\nkids 0\n";
}

// A 4 x 4 uncompressed true-colour TGA of one colour.
std::string tgaOf(unsigned char r, unsigned char g, unsigned char b)
{
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = 4;
    bytes[14] = 4;
    bytes[16] = 24;
    for (int i = 0; i < 16; ++i) bytes += std::string{static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
    return bytes;
}

Renderer& renderer() { return test::drawingEngine().renderer; }

// The framed model's pixel at the middle of the surface.
Rgb framedCentre()
{
    Viewpoint& eye = *Viewer::instance().navigator()->getViewpoint();
    eye.setPosition(0, 30, 100);
    eye.setHeading(0);
    eye.setPitch(0);
    EXPECT_TRUE(renderer().frameLoadedModels(1.0));
    renderer().drawFrame();
    glFinish();
    return test::drawingEngine().surface.pixel(128, 128);
}

enum class Look { Grey, Red, Green, Blue, Pink };

bool looks(const Rgb& c, Look look)
{
    switch (look) {
    case Look::Grey: return std::abs(c[0] - c[1]) < 8 && std::abs(c[1] - c[2]) < 8 && c[0] > 40 && c[0] < 220;
    case Look::Red: return c[0] > c[1] + 60 && c[0] > c[2] + 60;
    case Look::Green: return c[1] > c[0] + 60 && c[1] > c[2] + 60;
    case Look::Blue: return c[2] > c[0] + 60 && c[2] > c[1] + 60;
    case Look::Pink: return c[0] > c[1] + 60 && c[2] > c[1] + 60;
    }
    return false;
}

// The box of every vertex where the walk places it, in document units (the
// base transform's scale taken off).
std::array<double, 6> placedBox(const SceneModel& model)
{
    std::array<double, 6> box{1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
    model.forEachPlacedEntry([&](const PlacedEntry& entry) {
        if (!entry.shape) return;
        const SceneNode::Matrix& m = *entry.world;
        for (int i = 0; i < entry.shape->vertexCount(); ++i) {
            const auto v = entry.shape->vertex(i);
            for (int k = 0; k < 3; ++k) {
                const double w = (m[k] * v[0] + m[4 + k] * v[1] + m[8 + k] * v[2] + m[12 + k]) / SceneModel::kBaseScale;
                box[k] = std::min(box[k], w);
                box[3 + k] = std::max(box[3 + k], w);
            }
        }
    });
    return box;
}

TEST(AssimpFormats, EachFileOpensIntoTheDocumentPlaceFramedWithItsMaterials)
{
    LoadedModels& models = renderer().models();
    test::writeFile("pink.tga", tgaOf(230, 40, 200));
    const struct {
        const char* name;
        std::string bytes;
        int shapes;
        int lines;
        Look look;
        bool twoSided;
        bool vertexColours;
        bool texCoords;
        bool textured;
        const char* entry;  // the one log entry, if any
        std::array<double, 6> box;
    } cases[] = {
        // DirectX is left-handed: assimp mirrors z (and turns the winding).
        {"red.x", xCube(false), 1, 0, Look::Red, false, false, false, false, "", {1, -2, -2, 5, 2, 2}},
        {"colours.X", xCube(true), 1, 0, Look::Green, false, true, false, false, "", {1, -2, -2, 5, 2, 2}},
        // ASE is z up: assimp turns it y up.
        {"cube.ase", aseCube(), 1, 0, Look::Blue, true, false, false, false, "", {-1, -1, -1, 1, 1, 1}},
        {"cube.ac", acCube("pink.tga"), 2, 1, Look::Pink, false, false, true, true, "", {-2, -2, -1, 2, 1, 2}},
        {"lost.ac", acCube("gone/lost.tga"), 2, 1, Look::Grey, false, false, true, false, "Texture file not found",
         {-2, -2, -1, 2, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(c.name, c.bytes);
        ASSERT_EQ(fileKindForPath(c.name), FileKind::Document);
        test::MessageRecorder boxes;
        OpenOutcome outcome;
        test::captureOutput([&] { outcome = openFile({fileKindForPath(c.name), c.name}); });
        ASSERT_TRUE(outcome.loaded()) << outcome.error;
        EXPECT_EQ(outcome.load.triangles, 12);
        // A load with log entries says so in its one warning box.
        EXPECT_EQ(boxes.messages().size(), c.entry[0] ? 1u : 0u);
        const std::vector<std::string> entries = test::errorEntries();
        ASSERT_EQ(entries.size(), c.entry[0] ? 1u : 0u);
        if (c.entry[0]) {
            EXPECT_NE(entries[0].find(c.entry), std::string::npos) << entries[0];
        }
        ASSERT_TRUE(models.documentLoaded());
        const SceneModel& model = *models.sceneModel();
        EXPECT_EQ(model.name(), c.name);
        EXPECT_EQ(model.totalTriangles(), 12);
        EXPECT_EQ(model.totalLines(), c.lines);
        EXPECT_EQ(models.documentTriangles(), 12);
        ASSERT_EQ(model.shapeCount(), c.shapes);
        const SceneShape& shape = *model.shapeAt(0);
        ASSERT_EQ(shape.cornerCount(), 36);
        const SceneMaterial& material = model.materialAt(shape.corner(0).material);
        EXPECT_EQ(material.twoSided, c.twoSided);
        EXPECT_EQ(material.texture != SceneMaterial::kNoTexture, c.textured);
        EXPECT_EQ(shape.cornerColor(0) != SceneShape::kAbsent, c.vertexColours);
        EXPECT_EQ(shape.texCoordCount() > 0, c.texCoords);
        const std::array<double, 6> box = placedBox(model);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], c.box[k], 1e-4) << "box value " << k;
        const Rgb centre = framedCentre();
        EXPECT_TRUE(looks(centre, c.look)) << centre[0] << " " << centre[1] << " " << centre[2];
    }
}

TEST(AssimpFormats, FilesAssimpCannotReadAreRefusedWithItsReasonAndTheModelOnScreenStays)
{
    LoadedModels& models = renderer().models();
    test::writeFile("keep.ase", aseCube());
    ASSERT_TRUE(openFile({FileKind::Document, "keep.ase"}).loaded());
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;  // after "cannot be read: "
    } cases[] = {
        {"cut.x", "xof 0303txt 0032\nMesh {\n 3;\n", "Cannot parse string"},
        {"noise.3ds", "not a 3ds file at all, only words", "Chunk is too large"},
        {"empty.fbx", "", "unexpected end of file"},
        {"words.dxf", "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n10\nnot a number\n", "\"not a number\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(c.name, c.bytes);
        test::MessageRecorder boxes;
        OpenOutcome outcome;
        test::captureOutput([&] { outcome = openFile({fileKindForPath(c.name), c.name}); });
        ASSERT_TRUE(outcome.attempted);
        EXPECT_EQ(outcome.load.kind, LoadOutcome::Kind::Refused);
        EXPECT_EQ(outcome.load.reason.rfind("cannot be read: ", 0), 0u) << outcome.load.reason;
        EXPECT_NE(outcome.load.reason.find(c.reason), std::string::npos) << outcome.load.reason;
        EXPECT_LE(outcome.load.reason.size(), 16 + ErrorLog::kMaxText);
        EXPECT_EQ(outcome.error, std::string(c.name) + ": " + outcome.load.reason);
        ASSERT_EQ(boxes.messages().size(), 1u);
        // The box says "cannot be read" once, then assimp's reason.
        EXPECT_EQ(boxes.messages()[0].text,
                  std::string(c.name) + " cannot be read:\n" + outcome.load.reason.substr(16));
        ASSERT_TRUE(models.documentLoaded());
        EXPECT_EQ(models.sceneModel()->name(), "keep.ase");
        EXPECT_EQ(models.sceneModel()->totalTriangles(), 12);
    }
    // A file that is not there fails as every reader's does.
    OpenOutcome gone;
    test::captureOutput([&] { gone = openFile({FileKind::Document, "gone.3ds"}, false); });
    EXPECT_EQ(gone.load.kind, LoadOutcome::Kind::Failed);
    EXPECT_EQ(gone.error, "gone.3ds: the file cannot be opened");
    EXPECT_EQ(models.sceneModel()->name(), "keep.ase");
}

// A face of the file naming a vertex it does not have: assimp keeps the
// face's other corners, and nothing is read out of place.
TEST(AssimpFormats, AFaceNamingAMissingVertexLosesThatCorner)
{
    test::writeFile("range.x", xCube(false, true));
    OpenOutcome outcome;
    test::captureOutput([&] { outcome = openFile({FileKind::Document, "range.x"}); });
    ASSERT_TRUE(outcome.loaded()) << outcome.error;
    EXPECT_EQ(outcome.load.triangles, 11);
    const SceneShape& shape = *renderer().models().sceneModel()->shapeAt(0);
    ASSERT_EQ(shape.cornerCount(), 33);
    for (int i = 0; i < shape.cornerCount(); ++i) {
        ASSERT_LT(shape.corner(i).position, shape.vertexCount());
        const auto v = shape.vertex(shape.corner(i).position);
        EXPECT_FLOAT_EQ(std::abs(v[0]) + std::abs(v[1]) + std::abs(v[2]), 3.0f) << i;
    }
}

// Every prefix of every file either loads (no more than the whole file's
// triangles) or is refused with assimp's reason; the sanitizer build
// catches a step out of place in what the reader does with it.
TEST(AssimpFormats, EveryPrefixLoadsOrIsRefusedWithAReason)
{
    ErrorLog& log = test::ownLog();
    SceneModel model(log);
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {{"prefix.x", xCube(true)}, {"prefix.ase", aseCube()}, {"prefix.ac", acCube("pink.tga")}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        int loaded = 0;
        for (std::size_t n = 0; n < f.bytes.size(); ++n) {
            test::writeFile(f.name, f.bytes.substr(0, n));
            const LoadOutcome outcome = readWithAssimp(f.name, model, log);
            if (outcome.isLoaded()) {
                ++loaded;
                EXPECT_LE(outcome.triangles, 12) << n;
                for (int i = 0; i < model.shapeCount(); ++i)
                    EXPECT_FALSE(model.shapeAt(i)->hasIndexOutOfRange(model.materials())) << n;
            } else {
                EXPECT_EQ(outcome.kind, LoadOutcome::Kind::Refused) << n;
                EXPECT_EQ(outcome.reason.rfind("cannot be read: ", 0), 0u) << n << " " << outcome.reason;
                EXPECT_EQ(model.shapeCount(), 0) << n;
            }
        }
        EXPECT_LT(loaded, static_cast<int>(f.bytes.size()));
        EXPECT_EQ(readWithAssimp(test::writeFile(f.name, f.bytes), model, log).triangles, 12);
    }
}

// Scenes made here as an importer could hand them over: every index is
// checked before it is used.
TEST(AssimpFormats, EveryIndexOfAnImportedSceneIsChecked)
{
    enum class Flaw { None, FaceIndex, NotFinite };
    const struct {
        const char* name;
        Flaw flaw;
        const char* reason;  // empty: loads
    } cases[] = {
        {"a stray material and mesh index", Flaw::None, ""},
        {"a face past the vertices", Flaw::FaceIndex, "tri: face 2 names vertex 9 of 3"},
        {"a position that is no number", Flaw::NotFinite, "tri: vertex 1 is not a finite position"},
    };
    ErrorLog& log = test::ownLog();
    SceneModel model(log);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        aiScene scene;
        scene.mNumMaterials = 1;
        scene.mMaterials = new aiMaterial*[1]{new aiMaterial()};
        auto* mesh = new aiMesh();
        mesh->mName = aiString(std::string("tri"));
        mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        mesh->mNumVertices = 3;
        mesh->mVertices = new aiVector3D[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        if (c.flaw == Flaw::NotFinite) mesh->mVertices[1].y = std::numeric_limits<ai_real>::quiet_NaN();
        mesh->mMaterialIndex = 7;  // of 1
        mesh->mNumFaces = c.flaw == Flaw::FaceIndex ? 2 : 1;
        mesh->mFaces = new aiFace[mesh->mNumFaces];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            mesh->mFaces[f].mNumIndices = 3;
            mesh->mFaces[f].mIndices = new unsigned[3]{0, 1, f == 1 ? 9u : 2u};
        }
        scene.mNumMeshes = 1;
        scene.mMeshes = new aiMesh*[1]{mesh};
        scene.mRootNode = new aiNode("root");
        scene.mRootNode->mNumMeshes = 2;
        scene.mRootNode->mMeshes = new unsigned[2]{0, 5};  // mesh 5 of 1
        model.reset();
        model.setName("made");
        const LoadOutcome outcome = readAssimpScene(scene, "made", model, log);
        if (c.reason[0]) {
            EXPECT_EQ(outcome.kind, LoadOutcome::Kind::Refused);
            EXPECT_EQ(outcome.reason, c.reason);
            continue;
        }
        ASSERT_TRUE(outcome.isLoaded()) << outcome.reason;
        EXPECT_EQ(outcome.triangles, 1);
        ASSERT_EQ(model.rootNodeCount(), 1);
        EXPECT_EQ(model.rootNodeAt(0)->shapeCount(), 1);
        ASSERT_EQ(model.shapeCount(), 1);
        EXPECT_EQ(model.shapeAt(0)->corner(0).material, 0);
        EXPECT_FALSE(model.shapeAt(0)->hasIndexOutOfRange(model.materials()));
    }
}

// One mesh of 1000 triangles placed by 2000 nodes asks for twice the
// smallest work budget: the walks stop where it ends, with the one entry.
TEST(AssimpFormats, AMeshPlacedByManyNodesIsDrawnWithinTheWorkBudget)
{
    ErrorLog& log = test::ownLog();
    log.reset();
    SceneModel model(log);
    aiScene scene;
    scene.mNumMaterials = 1;
    scene.mMaterials = new aiMaterial*[1]{new aiMaterial()};
    auto* mesh = new aiMesh();
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    // Small triangles in a row: the area they cover costs next to nothing.
    mesh->mNumVertices = 3000;
    mesh->mVertices = new aiVector3D[3000];
    mesh->mNumFaces = 1000;
    mesh->mFaces = new aiFace[1000];
    for (unsigned f = 0; f < 1000; ++f) {
        const auto x = static_cast<ai_real>(f);
        mesh->mVertices[3 * f] = {x, 0, 0};
        mesh->mVertices[3 * f + 1] = {x + ai_real(0.01), 0, 0};
        mesh->mVertices[3 * f + 2] = {x, ai_real(0.01), 0};
        mesh->mFaces[f].mNumIndices = 3;
        mesh->mFaces[f].mIndices = new unsigned[3]{3 * f, 3 * f + 1, 3 * f + 2};
    }
    scene.mNumMeshes = 1;
    scene.mMeshes = new aiMesh*[1]{mesh};
    scene.mRootNode = new aiNode("root");
    const unsigned nodes = 2000;
    scene.mRootNode->mNumChildren = nodes;
    scene.mRootNode->mChildren = new aiNode*[nodes];
    for (unsigned i = 0; i < nodes; ++i) {
        aiNode* node = new aiNode("copy " + std::to_string(i));
        node->mParent = scene.mRootNode;
        node->mNumMeshes = 1;
        node->mMeshes = new unsigned[1]{0};
        node->mTransformation.b4 = static_cast<ai_real>(i);  // rows side by side along y
        scene.mRootNode->mChildren[i] = node;
    }
    model.reset();
    model.setName("copies");
    const LoadOutcome outcome = readAssimpScene(scene, "copies", model, log);
    log.writeReport();
    ASSERT_TRUE(outcome.isLoaded()) << outcome.reason;
    EXPECT_EQ(outcome.triangles, 1000);
    EXPECT_EQ(model.instanceBudget(), SceneModel::kMinInstanceBudget);
    EXPECT_GT(model.drawnTriangles(), 0);
    EXPECT_LT(model.drawnTriangles(), SceneModel::kMinInstanceBudget);
    const std::vector<std::string> entries = test::errorEntries(log);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].find("Instance limit reached"), std::string::npos) << entries[0];
}

}  // namespace
