// The GL side of the viewer: the rendering context on the canvas surface, the
// fixed GL state, the frame drawing with its surroundings (white sphere,
// ground, fog, sky box), the model slots and the texture table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ZeroedArray.h"
#include "platform/Platform.h"

#include "navigation/Framing.h"

struct ObjModel;
class ColladaLoader;
class SceneModel;
class TextureTable;
class SkyBox;
class Viewpoint;
class Octree;
class Frustum;
class ScriptRunner;

// The engine objects a frame is drawn from, owned by whoever owns the
// renderer and outliving it: the eye, the octree of the optimized model with
// the frustum it is culled against, and the script runner whose object the
// actor model follows.
struct RendererSources {
    Viewpoint* eye = nullptr;
    Octree* octree = nullptr;
    Frustum* frustum = nullptr;
    ScriptRunner* scripts = nullptr;
};

class Renderer {
public:
    static constexpr int kVisibleIndexCapacity = 1500000;
    static constexpr unsigned kNoTexture = 255;

    // Every source must be given.
    explicit Renderer(const RendererSources& sources);
    virtual ~Renderer();

    // --- Life cycle (Renderer.cpp) ---
    // Pixel format, then the context made current. Returns 1 on success.
    int createContext(platform::GlSurface* surface);
    // One-time GL state: lights, depth, culling, texturing, sky box, fog,
    // client arrays. Runs at the canvas's first paint, context current.
    void setupGlState();
    // One frame, ending with a buffer swap.
    void drawFrame();

    // --- View settings ---
    void toggleWireframe() { wireframe_ = !wireframe_; }
    void toggleOctreeBoxes() { showOctreeBoxes_ = !showOctreeBoxes_; }
    void toggleGroundMode() { groundMode_ = !groundMode_; }
    // Every leaf the octree gathers gives all its size classes, however far.
    void toggleFullDetail() { fullDetail_ = !fullDetail_; }
    bool fullDetail() const { return fullDetail_; }
    void zoomIn() { zoom_ *= 10.0; }
    void zoomOut() { zoom_ *= 0.1; }
    void resetZoom() { zoom_ = 1.0; }
    void brighten() { normalScale_ *= 1.3; }
    void darken() { normalScale_ *= 0.7692307692307692; }
    void resetNormalScale() { normalScale_ = 1.0; }

    double zoom() const { return zoom_; }
    double normalScale() const { return normalScale_; }
    bool wireframe() const { return wireframe_; }
    bool groundMode() const { return groundMode_; }
    bool showOctreeBoxes() const { return showOctreeBoxes_; }
    const float* fogColor() const { return fogColor_; }
    float fogEnd() const { return fogEnd_; }

    SceneModel* sceneModel() { return sceneModel_; }
    ColladaLoader* colladaLoader() { return colladaLoader_.get(); }
    int triangleCount() const { return triangleCount_; }
    void setTriangleCount(int count) { triangleCount_ = count; }
    int frameNumber() const { return frameNumber_; }
    // The triangles the last frame drew, every model slot and the document
    // together (the surroundings not counted).
    std::int64_t trianglesInView() const { return trianglesInView_; }
    // True when the octree's size classes left out more than half of the
    // triangles of the leaves the last frame gathered.
    bool farDetailHidden() const { return farDetailHidden_; }
    int* visibleIndices() { return visibleIndices_.data(); }
    double octreeLeafSize() const { return octreeLeafSize_; }
    void setOctreeLeafSize(float size) { octreeLeafSize_ = static_cast<int>(size); }

    // --- Textures and sky box (RendererTextures.cpp) ---
    // The directory of the current COLLADA file; "/" is appended.
    void setTextureDirectory(const std::string& directory);
    const std::string& textureDirectory() const;
    // 1 when a texture record was made for the file (relative to the texture
    // directory) under the name; 0 otherwise.
    int loadTexture(const std::string& name, const std::string& file);
    // The GL texture name recorded under the name, or 255 (no texture).
    unsigned findTexture(const std::string& name) const;
    void releaseTextures();
    // GL texture name of table entry i (0..5 are the sky faces).
    unsigned textureId(int index) const;
    void loadSkyBox();
    void drawSkyBox();

    // --- OBJ model slots (RendererModels.cpp, RendererOctree.cpp) ---
    // Optimized path: fills the octree; shows "Not a valid model file!" on
    // failure. Every OBJ slot load sets lastLoadFailure() (the reader's
    // reason, or "no triangles read" for a model that holds none).
    void loadModel(const std::string& path);
    ObjModel* readOctreeModel(const std::string& path);
    void releaseOctreeModel();
    ObjModel* loadPlainModel(const std::string& path);
    ObjModel* loadActorModel(const std::string& path);
    ObjModel* loadVehicleModel(const std::string& path);
    void clearModels();
    ObjModel* octreeModel() { return octreeModel_; }
    ObjModel* plainModel() { return plainModel_; }
    ObjModel* actorModel() { return actorModel_; }
    ObjModel* vehicleModel() { return vehicleModel_; }
    void drawOctreeModel();
    void drawPlainModel();
    void drawActor();
    void drawVehicle();

    // --- Documents (RendererCollada.cpp, RendererPdms.cpp) ---
    // true when the document was read (possibly with errors in the log).
    bool loadColladaDocument(const std::string& path);
    bool colladaLoaded() const { return colladaLoaded_; }
    // Draws the loaded document inside the zoom scaling.
    void drawColladaDocument();
    // 1 when scanned; `elements`, when given, takes the containers and
    // primitives the scan logged.
    int loadPdmsFile(const std::string& path, long long* elements = nullptr);
    // Why the last load of any slot or of the document did not load, in a
    // user's words ("face 12 names vertex 40 of 8"); empty after a load that
    // loaded.
    const std::string& lastLoadFailure() const { return lastLoadFailure_; }

    // --- Data folder, framing, status, capture (RendererView.cpp) ---
    // The folder the sky images are read from ("data" unless set).
    void setDataFolder(const std::string& folder) { dataFolder_ = folder; }
    const std::string& dataFolder() const { return dataFolder_; }
    // The world-space box of what is drawn inside the zoom scaling: the
    // document under its base transform and node transforms, the plain and
    // the octree model; all times the zoom. Empty when nothing is loaded.
    BoundingBox loadedBounds() const;
    // Places the eye so that loadedBounds() is seen whole, for a view of the
    // canvas's aspect (width / height): from 30 degrees above, from the side
    // the eye is on, or from the side most of the triangles face where they
    // face one way (framingHeading).
    // A model too small for the near plane or too large for the far plane
    // is first zoomed by factors of ten. The orbit, when given, takes the
    // framed centre and distance. False (nothing moved) when nothing is loaded.
    bool frameLoadedModels(double aspect, ExamineOrbit* orbit = nullptr);
    // False when something is loaded and its bounding sphere lies wholly
    // outside the view, or looks less than `minPixels` across in a view
    // `heightPixels` high: the user may not find it without framing.
    bool loadedModelsVisible(double aspect, int heightPixels, double minPixels) const;
    // What is loaded, for the status bar: the document's and each OBJ
    // slot's file name with its triangle count; "" when nothing is.
    std::string loadedSummary() const;
    // While a load runs the frames draw the surroundings only: a message
    // box shown mid-load repaints without the half-read model.
    void setLoading(bool loading) { loading_ = loading; }
    bool loading() const { return loading_; }
    // The next drawFrame reads its picture (RGB, bottom row first) before
    // the swap; takeCapture hands it over once (empty before).
    void requestCapture() { captureRequested_ = true; }
    bool takeCapture(std::vector<unsigned char>& rgb, int& width, int& height);

private:
    void setupLights();
    void drawSurroundings();
    void drawGround();
    void drawSolidSphere(double radius);
    // Frees whatever the OBJ slot holds (display lists and arrays with it).
    void freeModel(ObjModel*& slot);
    // Prepares the drawing of the model just read into the slot; when
    // memory runs out, says so for the file and empties the slot (false).
    bool recordIn(ObjModel*& slot, const std::string& path);
    // Frees the slot and fills it with the plain reader's model, its drawing
    // prepared; a refused file is named in a box with the reason. Sets
    // lastLoadFailure_. False when the reader gave no model (the slot may
    // also be empty after true: preparing the drawing ran out of memory).
    bool readPlainInto(ObjModel*& slot, const std::string& path);

    platform::GlSurface* deviceContext_ = nullptr;
    ObjModel* octreeModel_ = nullptr;
    ObjModel* plainModel_ = nullptr;
    ObjModel* actorModel_ = nullptr;
    ObjModel* vehicleModel_ = nullptr;
    std::unique_ptr<ColladaLoader> colladaLoader_;
    SceneModel* sceneModel_ = nullptr;
    RendererSources sources_;
    float fogColor_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float fogEnd_ = 40000.0f;
    int triangleCount_ = 0;
    int frameNumber_ = 0;
    bool wireframe_ = false;
    bool showOctreeBoxes_ = false;
    bool groundMode_ = false;
    bool fullDetail_ = false;
    std::int64_t trianglesInView_ = 0;
    std::int64_t documentTriangles_ = 0;  // what one frame draws of the document
    bool farDetailHidden_ = false;
    ZeroedVector<int> visibleIndices_;  // zero pages until the octree writes them
    double zoom_ = 1.0;
    double normalScale_ = 1.0;
    int octreeLeafSize_ = 50;
    bool colladaLoaded_ = false;
    std::unique_ptr<TextureTable> textures_;
    std::unique_ptr<SkyBox> skyBox_;
    std::string dataFolder_ = "data";
    bool loading_ = false;
    std::string lastLoadFailure_;
    bool captureRequested_ = false;
    std::vector<unsigned char> capture_;
    int captureWidth_ = 0;
    int captureHeight_ = 0;

    void readCapture();
};

// Chooses and sets the pixel format; shows "ChoosePixelFormat failed" or
// "SetPixelFormat failed" (caption "Error", no owner) and returns false.
bool setupPixelFormat(platform::GlSurface* surface);
