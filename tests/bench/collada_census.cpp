// Loads COLLADA documents offscreen, one after the other, and prints for each
// the triangles loaded and drawn and the error entries of its load, one line
// per document (tab-separated: file, triangles loaded (each geometry once),
// triangles drawn (each instance of a geometry counted), entries, up axis and
// unit, the entries grouped as "level message name-count"). With --shots DIR it also
// draws one frame per document, the eye placed in front of the document's
// bounding box, and writes DIR/NAME.ppm.
//
//   collada_census [--shots DIR] FILE.dae...
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Bench.h"
#include "OsMesaSurface.h"
#include "TestSupport.h"
#include "base/ErrorLog.h"
#include "core/Viewer.h"
#include "navigation/Entity.h"
#include "navigation/Navigator.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

namespace {

// Starts inverted, low at +infinity and high at -infinity, so the first point added sets both
// bounds, and low above high means that no point has been taken yet.
struct Box {
    std::array<double, 3> low{HUGE_VAL, HUGE_VAL, HUGE_VAL};
    std::array<double, 3> high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    bool empty() const { return low[0] > high[0]; }
    void add(double x, double y, double z)
    {
        const double p[3] = {x, y, z};
        // All three coordinates are tested before either bound changes, so a point such as (1,
        // NaN, 3) is dropped whole instead of widening x alone.
        for (int i = 0; i < 3; ++i) {
            if (!std::isfinite(p[i])) return;
        }
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], p[i]);
            high[i] = std::max(high[i], p[i]);
        }
    }
};

// The drawn positions of the node's subtree under `m`, into the box.
void addNode(const SceneNode& node, const SceneNode::Matrix& parent, Box& box, int depth)
{
    // Instances can lead back to a node already on the path; the depth limit ends such a cycle,
    // and nodes deeper than 64 add nothing to the box.
    if (depth > 64) return;
    const SceneNode::Matrix nodeMatrix = multiplyMatrices(parent, node.localTransform());
    for (int s = 0; s < node.shapeCount(); ++s) {
        const SceneShape* shape = node.shapeAt(s);
        if (!shape) continue;
        const ShapeInstance* instance = node.shapeInstanceAt(s);
        // The instance's own transform acts on the vertex first and the node's matrix after it;
        // swapping the factors would misplace shapes under turned or scaled nodes.
        const SceneNode::Matrix m =
            instance && instance->transformed ? multiplyMatrices(nodeMatrix, instance->transform) : nodeMatrix;
        // Going by corners instead of the vertex list keeps vertices that no triangle uses from
        // enlarging the box.
        for (int c = 0; c < shape->cornerCount(); ++c) {
            const int i = shape->corner(c).position;
            if (i < 0 || i >= shape->vertexCount()) continue;
            const auto& v = shape->vertex(i);
            box.add(m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12], m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13],
                    m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14]);
        }
    }
    for (int c = 0; c < node.childCount(); ++c) {
        const SceneNode* child = node.childAt(c);
        if (!child) continue;
        // An instance's target is walked under the instance's matrix, so one target placed twice
        // adds two sets of positions.
        if (child->isInstance()) {
            if (child->instanceTarget()) addNode(*child->instanceTarget(), nodeMatrix, box, depth + 1);
        } else {
            addNode(*child, nodeMatrix, box, depth + 1);
        }
    }
}

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string shots;
    std::vector<std::string> files;
    // A trailing --shots with no folder after it fails the first test and is taken as a file name.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shots") == 0 && i + 1 < argc) shots = argv[++i];
        else files.push_back(argv[i]);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s [--shots DIR] FILE.dae...\n", argv[0]);
        return 2;
    }

    test::MessageRecorder messages;
    test::OsMesaSurface surface(640, 480);
    Renderer& renderer = bench::offscreenEngine(surface);

    for (const std::string& path : files) {
        const std::size_t slash = path.rfind('/');
        // Set again before each load, so that a document's textures are sought in its own folder:
        // "a/b.dae" gives "a", a bare "b.dae" gives ".".
        renderer.setTextureDirectory(slash == std::string::npos ? "." : path.substr(0, slash));
        if (!renderer.loadColladaDocument(path)) {
            std::printf("%s\tnot loaded\n", path.c_str());
            continue;
        }
        SceneModel& model = *renderer.sceneModel();
        ErrorLog& log = Viewer::instance().log();
        std::map<std::string, int> grouped;
        for (int i = 0; i < log.entryCount(); ++i) {
            const ErrorEntry& e = log.entry(i);
            // The name joins the key only for level 3 or a message starting with "Max". Other
            // entries that differ in name alone share a count, so two of them print as "x2".
            ++grouped[std::to_string(e.level) + " " + e.message + (e.level == 3 || e.message.find("Max") == 0
                                                                        ? " " + e.name
                                                                        : std::string())];
        }
        std::string entries;
        for (const auto& [text, count] : grouped) entries += (entries.empty() ? "" : "; ") + text + " x" + std::to_string(count);
        // Element 5 is the share of y that stays in y. It is exactly 0 when the base transform
        // turns y fully into z; a rounded near-zero would read as Y_UP.
        const bool yUp = model.baseTransform()[5] != 0.0;
        std::printf("%s\t%d\t%lld\t%d\t%s unit %g\t%s\n", path.c_str(), model.totalTriangles(),
                    static_cast<long long>(model.drawnTriangles()), log.entryCount(), yUp ? "Y_UP" : "Z_UP",
                    model.unitMeter(), entries.c_str());

        if (shots.empty()) continue;
        Box box;
        for (int i = 0; i < model.rootNodeCount(); ++i)
            if (model.rootNodeAt(i)) addNode(*model.rootNodeAt(i), model.baseTransform(), box, 0);
        Viewpoint& eye = *Viewer::instance().navigator()->getViewpoint();
        // With no finite drawn position the eye and zoom stay as they are, and the frame is still
        // drawn and written.
        if (!box.empty()) {
            double radius = 0.0;
            std::array<double, 3> centre{};
            for (int i = 0; i < 3; ++i) {
                centre[i] = 0.5 * (box.low[i] + box.high[i]);
                radius = std::max(radius, 0.5 * (box.high[i] - box.low[i]));
            }
            // Half the longest side times 1.8 also covers a cube's corners, which lie 1.73
            // half-sides from the centre. The floor gives a single point a radius that zooming can
            // raise to 1.
            radius = std::max(radius * 1.8, 1e-6);
            // The viewer's own zoom brings the document to a size the
            // projection's near and far planes hold.
            double zoom = 1.0;
            // The local factor must follow the renderer's zoom step for step: a radius of 0.02
            // takes two steps, giving zoom 100 and radius 2.
            while (radius * zoom < 1.0) {
                renderer.zoomIn();
                zoom *= 10.0;
            }
            while (radius * zoom > 2000.0) {
                renderer.zoomOut();
                zoom *= 0.1;
            }
            radius *= zoom;
            for (double& c : centre) c *= zoom;
            // Seen from the front (+z), a little from above.
            const double distance = radius / std::tan(22.5 * 3.14159265358979 / 180.0);
            const double down = 20.0 * 3.14159265358979 / 180.0;
            // Raising the eye by the sine and moving it back by the cosine keeps it at the full
            // distance, about 2.41 radii, and the pitch of -20 then points it at the centre.
            eye.setPosition(centre[0], centre[1] + distance * std::sin(down), centre[2] + distance * std::cos(down));
            eye.setHeading(0.0);
            eye.setPitch(-20.0);
            // The box is printed in unzoomed units, the distance in zoomed ones.
            std::fprintf(stderr, "%s: box (%g %g %g)-(%g %g %g), eye at distance %g\n", baseName(path).c_str(),
                         box.low[0], box.low[1], box.low[2], box.high[0], box.high[1], box.high[2], distance);
        }
        renderer.drawFrame();
        // Drawing must be finished before the surface's pixels are written out.
        glFinish();
        const std::string out = shots + "/" + baseName(path) + ".ppm";
        surface.writePpm(out.c_str());
    }
    return 0;
}
