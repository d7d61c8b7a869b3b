// The GL side of the viewer: the rendering context on the canvas surface, the
// fixed GL state, the frame drawing with its surroundings (white sphere,
// ground, fog, sky box) and of what is loaded (LoadedModels, kept beside
// it), and the texture table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/LoadOutcome.h"
#include "base/ZeroedArray.h"
#include "platform/Platform.h"
#include "render/LoadedModels.h"

#include "navigation/Framing.h"

struct ObjModel;
class ColladaLoader;
class ErrorLog;
class ShapeListCache;
class SceneModel;
class TextureTable;
class SkyBox;
class Viewpoint;
class Octree;
class Frustum;
class ScriptRunner;
class MovingDrawing;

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
    // The ints the visible index list holds at the least; for a tree whose
    // leaves hold more (triangles straddling cells are held by each), the
    // octree slot's drawing makes it as long as they are.
    static constexpr int kVisibleIndexCapacity = 1500000;
    static constexpr unsigned kNoTexture = 255;

    // Every source must be given; the log takes what the loads write.
    Renderer(const RendererSources& sources, ErrorLog& log);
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
    void setFullDetail(bool on) { fullDetail_ = on; }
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

    SceneModel* sceneModel() { return models_->sceneModel(); }
    ColladaLoader* colladaLoader() { return models_->colladaLoader(); }
    int triangleCount() const { return models_->triangleCount(); }
    int frameNumber() const { return frameNumber_; }
    // The triangles the last frame drew, every model slot and the document
    // together (the surroundings not counted).
    std::int64_t trianglesInView() const { return trianglesInView_; }
    // True when the octree's size classes left out more than half of the
    // triangles of the leaves the last frame gathered.
    bool farDetailHidden() const { return farDetailHidden_; }
    int* visibleIndices() { return visibleIndices_.data(); }
    // The ints visibleIndices() holds, a multiple of 3.
    int visibleIndexCapacity() const { return static_cast<int>(visibleIndices_.size()); }
    double octreeLeafSize() const { return models_->octreeLeafSize(); }
    void setOctreeLeafSize(float size) { models_->setOctreeLeafSize(size); }

    // --- Simplified copies drawn while the view moves (RendererMoving.cpp) ---
    MovingDrawing& movingDrawing() { return *moving_; }
    // Whether the view changes by itself this frame (flight, a script
    // playing), told before drawFrame.
    void setAnimating(bool on) { animating_ = on; }
    // True when the last frame drew a copy: frames must go on until one
    // draws in full again.
    bool wantsFullFrame() const;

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

    // --- What is loaded (LoadedModels), and its drawing (RendererModels.cpp,
    // RendererOctree.cpp) ---
    LoadedModels& models() { return *models_; }
    const LoadedModels& models() const { return *models_; }
    // The loads as the commands run them; models() gives their outcomes.
    // Optimized path: fills the octree; shows "Not a valid model file!" on
    // failure.
    void loadModel(const std::string& path) { models_->loadOctree(path); }
    ObjModel* readOctreeModel(const std::string& path);
    void releaseOctreeModel() { models_->releaseOctree(); }
    ObjModel* loadPlainModel(const std::string& path);
    ObjModel* loadActorModel(const std::string& path);
    ObjModel* loadVehicleModel(const std::string& path);
    void clearModels() { models_->clearObjModels(); }
    ObjModel* octreeModel() { return models_->octree(); }
    ObjModel* plainModel() { return models_->plain(); }
    ObjModel* actorModel() { return models_->actor(); }
    ObjModel* vehicleModel() { return models_->vehicle(); }
    void drawOctreeModel();
    void drawPlainModel();
    void drawActor();
    void drawVehicle();

    // The document load of LoadedModels in this view: frames draw the
    // surroundings only while it reads, and a new document starts from
    // the unzoomed view.
    LoadOutcome openDocument(const std::string& path);
    // true when the document was read (possibly with errors in the log).
    bool loadColladaDocument(const std::string& path) { return openDocument(path).isLoaded(); }
    bool colladaLoaded() const { return models_->documentLoaded(); }
    // Draws the loaded document inside the zoom scaling.
    void drawColladaDocument();
    // 1 when scanned; `elements`, when given, takes the containers and
    // primitives the scan logged.
    int loadPdmsFile(const std::string& path, long long* elements = nullptr)
    {
        return models_->scanPdms(path, elements).isLoaded() ? 1 : 0;
    }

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

    platform::GlSurface* deviceContext_ = nullptr;
    RendererSources sources_;
    float fogColor_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float fogEnd_ = 40000.0f;
    int frameNumber_ = 0;
    bool wireframe_ = false;
    bool showOctreeBoxes_ = false;
    bool groundMode_ = false;
    bool fullDetail_ = false;
    std::int64_t trianglesInView_ = 0;
    bool farDetailHidden_ = false;
    ZeroedVector<int> visibleIndices_;  // zero pages until the octree writes them
    double zoom_ = 1.0;
    double normalScale_ = 1.0;
    std::unique_ptr<TextureTable> textures_;
    std::unique_ptr<LoadedModels> models_;
    std::unique_ptr<SkyBox> skyBox_;
    std::unique_ptr<ShapeListCache> shapeLists_;
    std::string dataFolder_ = "data";
    bool loading_ = false;
    bool captureRequested_ = false;
    std::vector<unsigned char> capture_;
    int captureWidth_ = 0;
    int captureHeight_ = 0;

    void readCapture();

    std::unique_ptr<MovingDrawing> moving_;
    bool animating_ = false;
    // The octree's hint as the last frame left it: a frame drawing the
    // octree slot's copy keeps it.
    bool farDetailBefore_ = false;
    // Starts the frame's choice of copies; draws the slot's copy in place
    // of the slot when the frame draws copies (true), counting its triangles.
    void beginMovingFrame();
    bool drawMovingCopy(int slot);
};

// Chooses and sets the pixel format; shows "ChoosePixelFormat failed" or
// "SetPixelFormat failed" (caption "Error", no owner) and returns false.
bool setupPixelFormat(platform::GlSurface* surface);
