/*
 * Sets up the GL context and fixed state, then draws frames: surroundings first, then the loaded
 * models or their simplified copies, then the actor and vehicle. createContext has to succeed
 * before setupGlState, and that has to run before the first drawFrame. Within a frame, the
 * moving-copy choice is made at the start, the slots consult it, and the outcome and time go back
 * to it after the swap.
 */
#include "render/Renderer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "navigation/Entity.h"
#include "render/MovingDrawing.h"
#include "render/ShapeListCache.h"
#include "render/SkyBox.h"
#include "render/TextureTable.h"
#include "scene/SceneModel.h"
#include "visibility/Frustum.h"
#include "visibility/Octree.h"

bool setupPixelFormat(platform::GlSurface* surface)
{
    if (!surface || !surface->choosePixelFormat()) {
        platform::showMessage("ChoosePixelFormat failed", "Error",
                              platform::MessageIcon::Error, platform::MessageOwner::None);
        return false;
    }
    if (!surface->setPixelFormat()) {
        platform::showMessage("SetPixelFormat failed", "Error",
                              platform::MessageIcon::Error, platform::MessageOwner::None);
        return false;
    }
    return true;
}

// models_ is built on *textures_, so textures_ must stay declared before it in the class: members
// are initialised in declaration order and destroyed in reverse.
Renderer::Renderer(const RendererSources& sources, ErrorLog& log)
    : sources_(sources),
      visibleIndices_(kVisibleIndexCapacity),
      textures_(std::make_unique<TextureTable>(log)),
      models_(std::make_unique<LoadedModels>(log, *textures_, *sources.octree)),
      skyBox_(std::make_unique<SkyBox>()),
      shapeLists_(std::make_unique<ShapeListCache>()),
      moving_(std::make_unique<MovingDrawing>())
{
}

// Defined here, where the types held by unique_ptr and only forward-declared in the header are
// complete.
Renderer::~Renderer() = default;

int Renderer::createContext(platform::GlSurface* surface)
{
    deviceContext_ = surface;
    // The pixel format must be set on the surface before a context is created for it.
    if (!setupPixelFormat(surface)) return 0;
    if (!surface->createContext()) return 0;
    surface->makeCurrent();
    return 1;
}

void Renderer::setupLights()
{
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glEnable(GL_LIGHT0);
    const GLfloat diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
}

void Renderer::setupGlState()
{
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_TEXTURE_2D);
    setupLights();
    // Names come before the sky box, whose faces are the table's entries 0 to 5.
    textures_->generateNames();
    loadSkyBox();
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogfv(GL_FOG_COLOR, fogColor_);
    glHint(GL_FOG_HINT, GL_DONT_CARE);
    glFogf(GL_FOG_START, 0.0f);
    // A starting value; drawSurroundings sets the fog's colour and end again in each frame.
    glFogf(GL_FOG_END, 40000.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
}

void Renderer::drawFrame()
{
    const platform::Tick start = platform::tick();
    beginMovingFrame();
    glClearColor(0.9f, 0.9f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // Placed before the view transform: the light stays fixed to the eye.
    const GLfloat lightPosition[4] = {0.0f, 200.0f, 200.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);

    // GL applies the last call to a vertex first: the world is moved so that the eye is the
    // origin, then turned by heading, pitch, roll and the view's yaw offset. With the eye at (0,
    // 10, 0), a point at (0, 10, -5) reaches the rotations as (0, 0, -5).
    glRotated(sources_.eye->getViewYawOffset(), 0.0, 1.0, 0.0);
    glRotated(sources_.eye->getRoll(), 0.0, 0.0, 1.0);
    glRotated(sources_.eye->getPitch() + sources_.eye->getViewPitchOffset(), -1.0, 0.0, 0.0);
    glRotated(sources_.eye->getHeading(), 0.0, 1.0, 0.0);
    glTranslated(-sources_.eye->getX(), -sources_.eye->getY(), -sources_.eye->getZ());

    glPolygonMode(GL_FRONT_AND_BACK, wireframe_ ? GL_LINE : GL_FILL);

    sources_.frustum->extract();
    sources_.octree->resetFrameCounters();
    ++frameNumber_;

    drawSurroundings();

    // Reset before the slots add their counts; during a load it stays 0.
    trianglesInView_ = 0;
    farDetailHidden_ = false;
    bool drewCopy = false;
    if (!loading_) {
        glPushMatrix();
        glScaled(zoom_, zoom_, zoom_);
        // Each slot's simplified copy while the view moves, else the slot.
        const auto copyOf = [&](MovingDrawing::Slot slot) {
            // True means the copy was drawn and the slot's full drawing below is skipped. The
            // choice is per slot: a model whose copy is not built yet is drawn in full beside
            // another's copy, and the frame still counts as a copy frame.
            const bool drawn = drawMovingCopy(slot);
            drewCopy = drewCopy || drawn;
            return drawn;
        };
        if (models_->documentLoaded() && !copyOf(MovingDrawing::Document)) drawColladaDocument();
        if (models_->octree() && !copyOf(MovingDrawing::OctreeSlot)) drawOctreeModel();
        if (models_->plain() && !copyOf(MovingDrawing::Plain)) drawPlainModel();
        // Ends the zoom scaling, which the actor and vehicle do not take part in.
        glPopMatrix();

        if (models_->actor()) drawActor();
        if (models_->vehicle()) drawVehicle();
    }

    glFlush();
    // Read before the swap, after which the back buffer's contents are undefined.
    if (captureRequested_) readCapture();
    if (deviceContext_) deviceContext_->swapBuffers();
    // Timed after the swap but before update, so taking a copy of a large model does not make the
    // frame look slow.
    moving_->endFrame(drewCopy, platform::tick() - start);
    // What was drawn in full is shown: the copies of large models are made
    // from it in the background.
    if (!loading_) moving_->update(*models_, *sources_.octree);
}

void Renderer::drawSurroundings()
{
    glColor3f(1.0f, 1.0f, 1.0f);
    drawSolidSphere(15000.0);

    // Below the ground the fog turns blue and closes in. It is linear from 0, so at distance 75
    // things are half fogged with an end of 150, and hardly at all with 40000. An eye at exactly 0
    // gets the white fog.
    if (groundMode_ && sources_.eye->getY() < 0.0f) {
        fogColor_[0] = 0.2f;
        fogColor_[1] = 0.4f;
        fogColor_[2] = 0.8f;
        fogEnd_ = 150.0f;
    } else {
        fogColor_[0] = fogColor_[1] = fogColor_[2] = 1.0f;
        fogEnd_ = 40000.0f;
    }
    glFogfv(GL_FOG_COLOR, fogColor_);
    glFogf(GL_FOG_END, fogEnd_);

    if (groundMode_) drawGround();
    drawSkyBox();
}

void Renderer::drawGround()
{
    glBindTexture(GL_TEXTURE_2D, 0);  // the ground has no texture of its own
    glBegin(GL_QUADS);
    // The corners run counterclockwise seen from above, so with back faces culled the ground does
    // not show from below.
    glVertex3f(-10000.0f, 0.0f, 10000.0f);
    glVertex3f(10000.0f, 0.0f, 10000.0f);
    glVertex3f(10000.0f, 0.0f, -10000.0f);
    glVertex3f(-10000.0f, 0.0f, -10000.0f);
    glEnd();
}

LoadOutcome Renderer::openDocument(const std::string& path)
{
    // The callbacks let the load switch this view's loading state and reset its zoom and normal
    // scale without knowing the renderer.
    return models_->loadDocument(path, {[this](bool loading) { loading_ = loading; },
                                        [this] {
                                            resetZoom();
                                            resetNormalScale();
                                        }});
}

void Renderer::drawColladaDocument()
{
    models_->sceneModel()->drawRecorded(zoom_, normalScale_);
    // Adds the document's whole count, whatever part of it is in view.
    trianglesInView_ += models_->documentTriangles();
}

// Records a sphere once per radius and replays it afterwards. Must not be called while another
// display list is being recorded, since GL does not allow glNewList to nest.
void Renderer::drawSolidSphere(double radius)
{
    ShapeListCache& cache = *shapeLists_;
    const double key[1] = {radius};
    if (unsigned list = cache.find(ShapeListCache::SolidSphere, key, 1)) {
        glCallList(list);
        return;
    }
    GLuint list = glGenLists(1);
    if (list == 0) return;  // no context
    cache.add(ShapeListCache::SolidSphere, list, key, 1);
    // Compiling and executing together draws the sphere on this first call too. The list holds the
    // GL commands gluSphere issues, so the quadric can be deleted.
    glNewList(list, GL_COMPILE_AND_EXECUTE);
    GLUquadric* quadric = gluNewQuadric();
    gluQuadricDrawStyle(quadric, GLU_FILL);
    gluQuadricNormals(quadric, GLU_SMOOTH);
    gluSphere(quadric, radius, 16, 16);
    gluDeleteQuadric(quadric);
    glEndList();
}
