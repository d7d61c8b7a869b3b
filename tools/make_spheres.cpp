// Writes a cluster of 100 displaced spheres of equal triangle counts, for
// window benchmarks beside the terrain: a 5 x 5 x 4 lattice (four layers,
// jittered) about 300 units across along every axis, centred at the origin,
// so that it looks alike from every side and every program frames it the
// same way whichever direction it looks from. Each sphere is a latitude and
// longitude mesh whose radius is pushed in and out by a few waves; the
// corners carry positions and normals (no texture coordinates), the
// triangles run counter-clockwise seen from outside, and the spheres take
// four colour materials in turn.
//
//   make_spheres TRIANGLES OUTPUT.obj   an OBJ file and its MTL library
//                                       (beside it, OUTPUT.mtl)
//   make_spheres TRIANGLES OUTPUT.dae   a COLLADA document of the same
//                                       triangles: Z up, in hundredths of a
//                                       unit, one geometry and placed node a
//                                       sphere, materials bound by symbol
//
//   make_spheres TRIANGLES OUTPUT --blank
//                                       the same kind of file with the same
//                                       bounding box and nothing to see: two
//                                       tiny triangles facing opposite ways in
//                                       two of its corners, so that a program
//                                       frames it as it frames the model and
//                                       shows what it shows without one
//
// TRIANGLES must be a multiple of 200 (an even count a sphere), at least
// 600. The document is laid out as the viewer's loader reads it (one element
// a line, numbers on their tag's line, matrices as four rows).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kSpheres = 100;
constexpr int kColumns = 5;  // spheres along x and z; four layers in y
constexpr int kLayers = 4;
constexpr double kSpacing = 60.0;             // between centres along x and z
constexpr double kLayerSpacing = 80.0;        // between layers: the same extent
constexpr double kDocumentScale = 100.0;      // document units a viewer unit
constexpr double kPi = 3.14159265358979323846;

struct Vec {
    double x, y, z;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec unit(Vec a)
{
    const double length = std::sqrt(dot(a, a));
    return length > 0 ? a * (1.0 / length) : Vec{0, 1, 0};
}

struct Material {
    const char* name;
    double r, g, b;
};

const Material kMaterials[4] = {
    {"Coral", 0.85, 0.35, 0.3}, {"Jade", 0.25, 0.65, 0.4}, {"Slate", 0.35, 0.45, 0.7}, {"Sand", 0.85, 0.75, 0.45}};

// One sphere: centre, radius and the phases of its waves.
struct Sphere {
    Vec centre;
    double radius;
    double phase[3];
};

// The surface point in direction d (a unit vector): the radius grows and
// shrinks by up to 18% along three waves; smooth through the poles.
Vec surface(const Sphere& s, Vec d)
{
    const Vec a1{0.36, 0.48, 0.8}, a2{-0.6, 0.8, 0.0}, a3{0.8, 0.36, -0.48};
    const double bump = 0.08 * std::sin(9.0 * dot(d, a1) + s.phase[0]) +
                        0.06 * std::sin(13.0 * dot(d, a2) + s.phase[1]) +
                        0.04 * std::sin(17.0 * dot(d, a3) + s.phase[2]);
    return s.centre + d * (s.radius * (1.0 + bump));
}

// The outward normal of the displaced surface at direction d, from central
// differences along two tangents.
Vec surfaceNormal(const Sphere& s, Vec d)
{
    const Vec helper = std::fabs(d.y) < 0.9 ? Vec{0, 1, 0} : Vec{1, 0, 0};
    const Vec t1 = unit(cross(helper, d));
    const Vec t2 = cross(d, t1);
    const double e = 1e-4;
    const Vec du = surface(s, unit(d + t1 * e)) - surface(s, unit(d - t1 * e));
    const Vec dv = surface(s, unit(d + t2 * e)) - surface(s, unit(d - t2 * e));
    Vec n = unit(cross(du, dv));
    if (dot(n, d) < 0) n = n * -1.0;
    return n;
}

// The mesh of one sphere: `bands` latitude bands of `slices` cells; the
// first and last bands are fans about the poles. Vertex 0 is the top pole,
// then (bands - 1) rings of `slices` vertices from the top, then the bottom
// pole. Triangles: 2 * slices * (bands - 1).
struct Mesh {
    std::vector<Vec> positions, normals;
    std::vector<int> corners;  // three a triangle, counter-clockwise outside
};

Mesh sphereMesh(const Sphere& s, int slices, int bands)
{
    Mesh mesh;
    auto addVertex = [&](Vec d) {
        mesh.positions.push_back(surface(s, d));
        mesh.normals.push_back(surfaceNormal(s, d));
    };
    addVertex({0, 1, 0});
    for (int band = 1; band < bands; ++band) {
        const double polar = kPi * band / bands;
        for (int slice = 0; slice < slices; ++slice) {
            const double azimuth = 2.0 * kPi * slice / slices;
            addVertex({std::sin(polar) * std::cos(azimuth), std::cos(polar), -std::sin(polar) * std::sin(azimuth)});
        }
    }
    addVertex({0, -1, 0});
    const int bottom = 1 + (bands - 1) * slices;
    auto ring = [&](int band, int slice) { return 1 + (band - 1) * slices + slice % slices; };
    // Azimuth grows counter-clockwise seen from above (x toward -z), so
    // seen from outside a cell runs: upper-left, lower-left, lower-right.
    for (int slice = 0; slice < slices; ++slice) {
        mesh.corners.insert(mesh.corners.end(), {0, ring(1, slice), ring(1, slice + 1)});
        mesh.corners.insert(mesh.corners.end(), {ring(bands - 1, slice), bottom, ring(bands - 1, slice + 1)});
    }
    for (int band = 1; band + 1 < bands; ++band) {
        for (int slice = 0; slice < slices; ++slice) {
            const int a = ring(band, slice), b = ring(band, slice + 1);
            const int c = ring(band + 1, slice), d = ring(band + 1, slice + 1);
            mesh.corners.insert(mesh.corners.end(), {a, c, d});
            mesh.corners.insert(mesh.corners.end(), {a, d, b});
        }
    }
    return mesh;
}

std::vector<Sphere> cluster()
{
    std::vector<Sphere> spheres;
    for (int i = 0; i < kSpheres; ++i) {
        const int column = i % kColumns, row = (i / kColumns) % kColumns, layer = i / (kColumns * kColumns);
        // Fixed jitter from the index: the same cluster every time.
        const double jx = 6.0 * std::sin(i * 1.7), jy = 6.0 * std::sin(i * 2.3 + 1.0), jz = 6.0 * std::sin(i * 3.1 + 2.0);
        Sphere s;
        s.centre = {(column - 2) * kSpacing + jx, (layer - 1.5) * kLayerSpacing + jy, (row - 2) * kSpacing + jz};
        s.radius = 20.0 + 6.0 * (0.5 + 0.5 * std::sin(i * 0.9));
        s.phase[0] = i * 0.7;
        s.phase[1] = i * 1.3;
        s.phase[2] = i * 2.9;
        spheres.push_back(s);
    }
    return spheres;
}

// Slices and bands for `triangles` a sphere (even): slices * (bands - 1) =
// triangles / 2 with about twice as many slices as bands, so cells are
// near square.
void sphereGrid(long triangles, int& slices, int& bands)
{
    const long half = triangles / 2;
    long rows = 1;
    for (long d = 1; d * d * 2 <= half; ++d)
        if (half % d == 0) rows = d;
    bands = static_cast<int>(rows + 1);
    slices = static_cast<int>(half / rows);
}

std::string pathBeside(const std::string& path, const std::string& extension)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.rfind('.');
    const std::size_t cut = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path.size() : dot;
    return path.substr(0, cut) + extension;
}

bool writeObj(const std::string& objPath, const std::vector<Sphere>& spheres, int slices, int bands)
{
    const std::string mtlPath = pathBeside(objPath, ".mtl");
    const std::size_t slash = mtlPath.find_last_of('/');
    const std::string mtlName = mtlPath.substr(slash == std::string::npos ? 0 : slash + 1);
    std::FILE* mtl = std::fopen(mtlPath.c_str(), "w");
    if (!mtl) {
        std::perror(mtlPath.c_str());
        return false;
    }
    for (const Material& m : kMaterials)
        std::fprintf(mtl, "newmtl %s\nKa 0.2 0.2 0.2\nKd %.2f %.2f %.2f\nKs 0.1 0.1 0.1\nNs 60\n\n", m.name, m.r, m.g,
                     m.b);
    bool ok = std::fclose(mtl) == 0;
    std::FILE* obj = std::fopen(objPath.c_str(), "w");
    if (!obj) {
        std::perror(objPath.c_str());
        return false;
    }
    const long perSphere = 2L * slices * (bands - 1);
    std::fprintf(obj, "# %d displaced spheres of %ld triangles\nmtllib %s\n", kSpheres, perSphere, mtlName.c_str());
    // Spheres in material order: one run of faces a material.
    long base = 1;
    for (int m = 0; m < 4; ++m) {
        std::fprintf(obj, "usemtl %s\n", kMaterials[m].name);
        for (int i = m; i < kSpheres; i += 4) {
            const Mesh mesh = sphereMesh(spheres[static_cast<std::size_t>(i)], slices, bands);
            std::fprintf(obj, "g sphere%d\n", i);
            for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
                const Vec p = mesh.positions[v], n = mesh.normals[v];
                std::fprintf(obj, "v %.4f %.4f %.4f\nvn %.4f %.4f %.4f\n", p.x, p.y, p.z, n.x, n.y, n.z);
            }
            for (std::size_t c = 0; c + 2 < mesh.corners.size(); c += 3) {
                const long a = base + mesh.corners[c], b = base + mesh.corners[c + 1], d = base + mesh.corners[c + 2];
                std::fprintf(obj, "f %ld//%ld %ld//%ld %ld//%ld\n", a, a, b, b, d, d);
            }
            base += static_cast<long>(mesh.positions.size());
        }
    }
    ok = std::fclose(obj) == 0 && ok;
    if (ok) std::printf("%s: %ld triangles, %ld vertices; %s\n", objPath.c_str(), perSphere * kSpheres, base - 1,
                        mtlPath.c_str());
    return ok;
}

// A viewer point (y up) as a document point (z up, hundredths): the loader
// maps (x, y, z) back to (x, z, -y) / 100.
void documentPoint(std::FILE* out, Vec p, double scale)
{
    std::fprintf(out, "%.6g %.6g %.6g", p.x * scale, -p.z * scale, p.y * scale);
}

bool writeDae(const std::string& path, const std::vector<Sphere>& spheres, int slices, int bands)
{
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::perror(path.c_str());
        return false;
    }
    std::fprintf(out, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
                      "  <asset>\n    <unit name=\"centimeter\" meter=\"0.01\"/>\n    <up_axis>Z_UP</up_axis>\n"
                      "  </asset>\n  <library_effects>\n");
    for (const Material& m : kMaterials)
        std::fprintf(out, "    <effect id=\"%s-fx\">\n      <profile_COMMON>\n        <technique sid=\"common\">\n"
                          "          <lambert>\n            <diffuse>\n              <color>%g %g %g 1</color>\n"
                          "            </diffuse>\n          </lambert>\n        </technique>\n      </profile_COMMON>\n"
                          "    </effect>\n",
                     m.name, m.r, m.g, m.b);
    std::fprintf(out, "  </library_effects>\n  <library_materials>\n");
    for (const Material& m : kMaterials)
        std::fprintf(out, "    <material id=\"%s-material\" name=\"%s\">\n      <instance_effect url=\"#%s-fx\"/>\n"
                          "    </material>\n",
                     m.name, m.name, m.name);
    std::fprintf(out, "  </library_materials>\n  <library_geometries>\n");
    const long perSphere = 2L * slices * (bands - 1);
    for (int i = 0; i < kSpheres; ++i) {
        // Each geometry about its own centre; the node places it.
        Sphere local = spheres[static_cast<std::size_t>(i)];
        local.centre = {0, 0, 0};
        const Mesh mesh = sphereMesh(local, slices, bands);
        const int count = static_cast<int>(mesh.positions.size());
        std::fprintf(out, "    <geometry id=\"sphere%d-mesh\" name=\"sphere%d\">\n      <mesh>\n", i, i);
        const char* kinds[2] = {"positions", "normals"};
        for (int kind = 0; kind < 2; ++kind) {
            std::fprintf(out, "        <source id=\"sphere%d-%s\">\n          <float_array id=\"sphere%d-%s-array\" count=\"%d\">",
                         i, kinds[kind], i, kinds[kind], count * 3);
            const std::vector<Vec>& values = kind == 0 ? mesh.positions : mesh.normals;
            for (int v = 0; v < count; ++v) {
                if (v) std::fputc(' ', out);
                documentPoint(out, values[static_cast<std::size_t>(v)], kind == 0 ? kDocumentScale : 1.0);
            }
            std::fprintf(out, "</float_array>\n          <technique_common>\n"
                              "            <accessor source=\"#sphere%d-%s-array\" count=\"%d\" stride=\"3\">\n"
                              "              <param name=\"X\" type=\"float\"/>\n"
                              "              <param name=\"Y\" type=\"float\"/>\n"
                              "              <param name=\"Z\" type=\"float\"/>\n"
                              "            </accessor>\n          </technique_common>\n        </source>\n",
                         i, kinds[kind], count);
        }
        std::fprintf(out, "        <vertices id=\"sphere%d-vertices\">\n"
                          "          <input semantic=\"POSITION\" source=\"#sphere%d-positions\"/>\n"
                          "        </vertices>\n",
                     i, i);
        std::fprintf(out, "        <triangles material=\"%s\" count=\"%ld\">\n"
                          "          <input semantic=\"VERTEX\" source=\"#sphere%d-vertices\" offset=\"0\"/>\n"
                          "          <input semantic=\"NORMAL\" source=\"#sphere%d-normals\" offset=\"1\"/>\n"
                          "          <p>",
                     kMaterials[i % 4].name, perSphere, i, i);
        for (std::size_t c = 0; c < mesh.corners.size(); ++c)
            std::fprintf(out, c ? " %d %d" : "%d %d", mesh.corners[c], mesh.corners[c]);
        std::fprintf(out, "</p>\n        </triangles>\n      </mesh>\n    </geometry>\n");
    }
    std::fprintf(out, "  </library_geometries>\n  <library_visual_scenes>\n    <visual_scene id=\"spheres\">\n");
    for (int i = 0; i < kSpheres; ++i) {
        const Vec c = spheres[static_cast<std::size_t>(i)].centre * kDocumentScale;
        const char* material = kMaterials[i % 4].name;
        std::fprintf(out, "      <node id=\"sphere%d\" name=\"sphere%d\">\n        <matrix sid=\"transform\">\n"
                          "          1 0 0 %.6g\n          0 1 0 %.6g\n          0 0 1 %.6g\n          0 0 0 1\n"
                          "        </matrix>\n        <instance_geometry url=\"#sphere%d-mesh\">\n"
                          "          <bind_material>\n            <technique_common>\n"
                          "              <instance_material symbol=\"%s\" target=\"#%s-material\"/>\n"
                          "            </technique_common>\n          </bind_material>\n"
                          "        </instance_geometry>\n      </node>\n",
                     i, i, c.x, -c.z, c.y, i, material, material);
    }
    std::fprintf(out, "    </visual_scene>\n  </library_visual_scenes>\n"
                      "  <scene>\n    <instance_visual_scene url=\"#spheres\"/>\n  </scene>\n</COLLADA>\n");
    const bool ok = std::fclose(out) == 0;
    if (!ok) std::perror(path.c_str());
    if (ok) std::printf("%s: %ld triangles in %d geometries\n", path.c_str(), perSphere * kSpheres, kSpheres);
    return ok;
}

struct Box {
    Vec min{HUGE_VAL, HUGE_VAL, HUGE_VAL}, max{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
};

Box clusterBox(const std::vector<Sphere>& spheres, int slices, int bands)
{
    Box box;
    for (const Sphere& s : spheres) {
        for (const Vec& p : sphereMesh(s, slices, bands).positions) {
            box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
            box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
        }
    }
    return box;
}

// The blank's six corners: a triangle in the box's lowest corner facing +z
// and one in its highest facing -z, each a thousandth of the box across and
// inside it.
std::vector<Vec> blankCorners(const Box& box)
{
    const Vec size = box.max - box.min;
    const double e = 0.001 * std::sqrt(dot(size, size));
    return {box.min, box.min + Vec{e, 0, 0}, box.min + Vec{0, e, 0},
            box.max, box.max - Vec{0, e, 0}, box.max - Vec{e, 0, 0}};
}

bool writeBlankObj(const std::string& objPath, const Box& box)
{
    const std::string mtlPath = pathBeside(objPath, ".mtl");
    const std::size_t slash = mtlPath.find_last_of('/');
    std::FILE* mtl = std::fopen(mtlPath.c_str(), "w");
    std::FILE* obj = std::fopen(objPath.c_str(), "w");
    if (!mtl || !obj) {
        std::perror(objPath.c_str());
        return false;
    }
    const Material& m = kMaterials[0];
    std::fprintf(mtl, "newmtl %s\nKa 0.2 0.2 0.2\nKd %.2f %.2f %.2f\nKs 0.1 0.1 0.1\nNs 60\n\n", m.name, m.r, m.g, m.b);
    std::fprintf(obj, "# the bounding box of the sphere cluster, nothing to see\nmtllib %s\nusemtl %s\n",
                 mtlPath.substr(slash == std::string::npos ? 0 : slash + 1).c_str(), m.name);
    for (const Vec& p : blankCorners(box)) std::fprintf(obj, "v %.4f %.4f %.4f\n", p.x, p.y, p.z);
    std::fprintf(obj, "vn 0 0 1\nvn 0 0 -1\nf 1//1 2//1 3//1\nf 4//2 5//2 6//2\n");
    const bool ok = std::fclose(mtl) == 0 && std::fclose(obj) == 0;
    if (!ok) std::perror(objPath.c_str());
    return ok;
}

bool writeBlankDae(const std::string& path, const Box& box)
{
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::perror(path.c_str());
        return false;
    }
    const Material& m = kMaterials[0];
    std::fprintf(out, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
                      "  <asset>\n    <unit name=\"centimeter\" meter=\"0.01\"/>\n    <up_axis>Z_UP</up_axis>\n"
                      "  </asset>\n  <library_effects>\n"
                      "    <effect id=\"%s-fx\">\n      <profile_COMMON>\n        <technique sid=\"common\">\n"
                      "          <lambert>\n            <diffuse>\n              <color>%g %g %g 1</color>\n"
                      "            </diffuse>\n          </lambert>\n        </technique>\n      </profile_COMMON>\n"
                      "    </effect>\n  </library_effects>\n  <library_materials>\n"
                      "    <material id=\"%s-material\" name=\"%s\">\n      <instance_effect url=\"#%s-fx\"/>\n"
                      "    </material>\n  </library_materials>\n  <library_geometries>\n"
                      "    <geometry id=\"blank-mesh\" name=\"blank\">\n      <mesh>\n"
                      "        <source id=\"blank-positions\">\n          <float_array id=\"blank-positions-array\" count=\"18\">",
                 m.name, m.r, m.g, m.b, m.name, m.name, m.name);
    bool first = true;
    for (const Vec& p : blankCorners(box)) {
        if (!first) std::fputc(' ', out);
        first = false;
        documentPoint(out, p, kDocumentScale);
    }
    // Normals +z and -z of the viewer, as document vectors.
    std::fprintf(out, "</float_array>\n          <technique_common>\n"
                      "            <accessor source=\"#blank-positions-array\" count=\"6\" stride=\"3\">\n"
                      "              <param name=\"X\" type=\"float\"/>\n"
                      "              <param name=\"Y\" type=\"float\"/>\n"
                      "              <param name=\"Z\" type=\"float\"/>\n"
                      "            </accessor>\n          </technique_common>\n        </source>\n"
                      "        <source id=\"blank-normals\">\n          <float_array id=\"blank-normals-array\" count=\"6\">");
    documentPoint(out, {0, 0, 1}, 1.0);
    std::fputc(' ', out);
    documentPoint(out, {0, 0, -1}, 1.0);
    std::fprintf(out, "</float_array>\n          <technique_common>\n"
                      "            <accessor source=\"#blank-normals-array\" count=\"2\" stride=\"3\">\n"
                      "              <param name=\"X\" type=\"float\"/>\n"
                      "              <param name=\"Y\" type=\"float\"/>\n"
                      "              <param name=\"Z\" type=\"float\"/>\n"
                      "            </accessor>\n          </technique_common>\n        </source>\n"
                      "        <vertices id=\"blank-vertices\">\n"
                      "          <input semantic=\"POSITION\" source=\"#blank-positions\"/>\n"
                      "        </vertices>\n"
                      "        <triangles material=\"%s\" count=\"2\">\n"
                      "          <input semantic=\"VERTEX\" source=\"#blank-vertices\" offset=\"0\"/>\n"
                      "          <input semantic=\"NORMAL\" source=\"#blank-normals\" offset=\"1\"/>\n"
                      "          <p>0 0 1 0 2 0 3 1 4 1 5 1</p>\n        </triangles>\n      </mesh>\n    </geometry>\n"
                      "  </library_geometries>\n  <library_visual_scenes>\n    <visual_scene id=\"spheres\">\n"
                      "      <node id=\"blank\" name=\"blank\">\n        <matrix sid=\"transform\">\n"
                      "          1 0 0 0\n          0 1 0 0\n          0 0 1 0\n          0 0 0 1\n"
                      "        </matrix>\n        <instance_geometry url=\"#blank-mesh\">\n"
                      "          <bind_material>\n            <technique_common>\n"
                      "              <instance_material symbol=\"%s\" target=\"#%s-material\"/>\n"
                      "            </technique_common>\n          </bind_material>\n"
                      "        </instance_geometry>\n      </node>\n    </visual_scene>\n  </library_visual_scenes>\n"
                      "  <scene>\n    <instance_visual_scene url=\"#spheres\"/>\n  </scene>\n</COLLADA>\n",
                 m.name, m.name, m.name);
    const bool ok = std::fclose(out) == 0;
    if (!ok) std::perror(path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool blank = argc == 4 && std::string(argv[3]) == "--blank";
    if (argc != 3 && !blank) {
        std::fprintf(stderr, "usage: %s TRIANGLES OUTPUT.obj|OUTPUT.dae [--blank]\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const long triangles = std::strtol(argv[1], &end, 10);
    if (!end || *end || triangles < 600 || triangles % 200 != 0 || triangles > 2000000000L) {
        std::fprintf(stderr, "make_spheres: TRIANGLES must be a multiple of 200, at least 600\n");
        return 2;
    }
    const std::string path = argv[2];
    std::string extension = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".obj" && extension != ".dae") {
        std::fprintf(stderr, "make_spheres: OUTPUT must end in .obj or .dae\n");
        return 2;
    }
    int slices = 0, bands = 0;
    sphereGrid(triangles / kSpheres, slices, bands);
    const std::vector<Sphere> spheres = cluster();
    bool ok;
    if (blank) {
        const Box box = clusterBox(spheres, slices, bands);
        ok = extension == ".obj" ? writeBlankObj(path, box) : writeBlankDae(path, box);
    } else {
        ok = extension == ".obj" ? writeObj(path, spheres, slices, bands) : writeDae(path, spheres, slices, bands);
    }
    return ok ? 0 : 1;
}
