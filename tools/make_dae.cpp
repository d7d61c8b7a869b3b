// Writes a COLLADA document of any number of triangles in the layout the
// viewer's loader reads (one element per line, tag lines indented, numbers on
// their tag's line, matrices as four rows): a rolling terrain cut into square
// tiles of at most 20,000 triangles, one geometry and one placed node per
// tile, with bands of a few colour materials and, optionally, a textured one.
// The terrain covers about 300 x 300 viewer units around the origin.
//
//   make_dae OUTPUT.dae TRIANGLES [TEXTURE_FILE]
//   make_dae OUTPUT.dae TRIANGLES --blank
//
// TEXTURE_FILE is written as the image's init_from text, relative to the
// document's folder. With --blank the document holds, instead of the
// terrain, two tiny triangles facing opposite ways in two corners of the
// terrain's bounding box: a document that a program frames as it frames the
// terrain, with nothing to see.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Streams one COLLADA document to an open file, strictly in document order, so the order of the
// calls is the order of the elements. main turns the triangle count into a square grid of tiles
// and a cell size, writes effects and materials, has writeTile write the geometries, then places
// them with one node each from the origins it kept. Heights, normals and texture coordinates are
// functions of the position in the whole terrain, which is why neighbouring tiles meet without a
// seam. With --blank, main walks the same grid only to find its bounding box and hands that to
// writeBlank, which finishes the document.
constexpr int kTileCells = 100;  // cells per tile side: 20,000 triangles
// A full tile has 100 rows and so 10 bands. With four materials the bands go 0 1 2 3 0 1 2 3 0 1,
// so the first two materials get three bands each and the last two get two.
constexpr int kBandRows = 10;    // rows of cells per material band
// The extent stays fixed while the cell size follows from the triangle count, so more triangles
// give a finer grid, not a larger terrain. The grid starts at -15000 on both axes.
constexpr double kTerrainSize = 30000.0;  // document units

// The name is also the stem of the ids: "-fx" is added for the effect and "-material" for the
// material. It goes into the XML as it stands, so it must hold only characters that an id allows.
struct Material {
    const char* name;
    double r, g, b;
};

// The order here is the order in which the bands take their materials. The first entry also
// colours the blank document.
const Material kColours[] = {
    {"Meadow", 0.35, 0.6, 0.25}, {"Field", 0.75, 0.68, 0.35}, {"Rock", 0.5, 0.48, 0.45}, {"Soil", 0.45, 0.32, 0.2}};
constexpr int kColourCount = 4;

// Stays within 550 units of zero (400 + 150). It takes positions in the whole terrain, never
// tile-local ones. Two tiles that share an edge pass the same positions along it and so get the
// same heights.
double height(double x, double y)
{
    return 400.0 * std::sin(x / 2300.0) * std::cos(y / 1900.0) + 150.0 * std::sin((x + y) / 700.0);
}

// Takes the slopes by central differences, one unit to each side, and normalises (-dx, -dy, 1),
// the upward normal of the surface z = height(x, y). The 1 under the root keeps the length from
// reaching zero, and n[2] is always positive.
void normalAt(double x, double y, double n[3])
{
    const double e = 1.0;
    const double dx = (height(x + e, y) - height(x - e, y)) / (2 * e);
    const double dy = (height(x, y + e) - height(x, y - e)) / (2 * e);
    const double length = std::sqrt(dx * dx + dy * dy + 1.0);
    n[0] = -dx / length;
    n[1] = -dy / length;
    n[2] = 1.0 / length;
}

// Six significant digits keep the text short: 12345.67 is written as 12345.7. writeTile's x and y
// count from the tile's own corner, so they are smaller and lose less than terrain positions
// would.
void number(std::FILE* out, double v)
{
    std::fprintf(out, "%.6g", v);
}

// Writes one geometry: three sources over a shared vertex grid, then the triangles grouped by
// material. Expects 1 to 20,000 triangles, and names in materialNames for every index below
// materialCount. The x and y written are local to the tile, so the node in main must move it by
// the same originX and originY.
void writeTile(std::FILE* out, int tile, long triangles, double cell, double originX, double originY,
               int materialCount, const std::vector<std::string>& materialNames)
{
    const int columns = kTileCells;
    // Two triangles to a cell, rounded up. With an odd count the last cell gets only its first
    // triangle.
    const long cellsNeeded = (triangles + 1) / 2;
    // Rounded up to whole rows: 201 triangles need 101 cells and so 2 rows. The vertex grid covers
    // the last row completely even where no triangle uses it, which keeps the index arithmetic
    // below regular.
    const int rows = static_cast<int>((cellsNeeded + columns - 1) / columns);
    const int vertexColumns = columns + 1;
    const int vertexRows = rows + 1;
    const std::string id = "tile" + std::to_string(tile);

    std::fprintf(out, "    <geometry id=\"%s-mesh\" name=\"%s\">\n      <mesh>\n", id.c_str(), id.c_str());
    // 101 * 101 = 10201 vertices for a full tile. All three sources have this many elements, in
    // the same row by row order, so one index serves them all.
    const int count = vertexColumns * vertexRows;
    const char* kinds[] = {"positions", "normals", "uvs"};
    for (int kind = 0; kind < 3; ++kind) {
        // Texture coordinates have two numbers, the others three. The array's count and the
        // accessor's stride both come from this value, so they agree: a full tile has 30603
        // position numbers and 20402 texture numbers.
        const int stride = kind == 2 ? 2 : 3;
        std::fprintf(out, "        <source id=\"%s-%s\">\n          <float_array id=\"%s-%s-array\" count=\"%d\">",
                     id.c_str(), kinds[kind], id.c_str(), kinds[kind], count * stride);
        for (int r = 0; r < vertexRows; ++r) {
            for (int c = 0; c < vertexColumns; ++c) {
                const double lx = c * cell;
                const double ly = r * cell;
                const double wx = originX + lx;
                const double wy = originY + ly;
                // A separator goes before every vertex but the first, so the list neither starts
                // nor ends with a space.
                if (r || c) std::fputc(' ', out);
                if (kind == 0) {
                    number(out, lx);
                    std::fputc(' ', out);
                    number(out, ly);
                    std::fputc(' ', out);
                    // The height is absolute while x and y are local, which is why the node's
                    // matrix moves the tile in x and y only.
                    number(out, height(wx, wy));
                } else if (kind == 1) {
                    double n[3];
                    normalAt(wx, wy, n);
                    number(out, n[0]);
                    std::fputc(' ', out);
                    number(out, n[1]);
                    std::fputc(' ', out);
                    number(out, n[2]);
                } else {
                    // Texture coordinates grow by 1 every 1000 document units. They come from the
                    // terrain position, so a texture runs on across tile borders instead of
                    // starting again in each tile.
                    number(out, wx / 1000.0);
                    std::fputc(' ', out);
                    number(out, wy / 1000.0);
                }
            }
        }
        std::fprintf(out, "</float_array>\n          <technique_common>\n"
                          "            <accessor source=\"#%s-%s-array\" count=\"%d\" stride=\"%d\"/>\n"
                          "          </technique_common>\n        </source>\n",
                     id.c_str(), kinds[kind], count, stride);
    }
    std::fprintf(out, "        <vertices id=\"%s-vertices\">\n"
                      "          <input semantic=\"POSITION\" source=\"#%s-positions\"/>\n        </vertices>\n",
                 id.c_str(), id.c_str());

    // One triangles element per material, holding that material's bands.
    for (int m = 0; m < materialCount; ++m) {
        // The count attribute precedes the indices in the text, so the triangles are counted in a
        // pass of their own. Its band formula must stay equal to the one in the writing loop, or
        // count and list would disagree.
        long inBand = 0;
        // From triangle to cell, to row, to band, to material. Triangle 4500 is in cell 2250, row
        // 22, band 2, and so has material 2 of four.
        for (long t = 0; t < triangles; ++t)
            if ((t / 2 / columns / kBandRows) % materialCount == m) ++inBand;
        // A short tile may not reach every band: 100 triangles fill 50 cells of row 0, so only the
        // first material gets an element.
        if (inBand == 0) continue;
        std::fprintf(out, "        <triangles material=\"%s\" count=\"%ld\">\n", materialNames[m].c_str(), inBand);
        std::fprintf(out, "          <input semantic=\"VERTEX\" source=\"#%s-vertices\" offset=\"0\"/>\n"
                          "          <input semantic=\"NORMAL\" source=\"#%s-normals\" offset=\"1\"/>\n"
                          "          <input semantic=\"TEXCOORD\" source=\"#%s-uvs\" offset=\"2\" set=\"0\"/>\n"
                          "          <p>",
                     id.c_str(), id.c_str(), id.c_str());
        // A flag rather than a test for t == 0, because the first triangle of a later material has
        // a higher number.
        bool first = true;
        for (long t = 0; t < triangles; ++t) {
            if ((t / 2 / columns / kBandRows) % materialCount != m) continue;
            const long cellIndex = t / 2;
            const int r = static_cast<int>(cellIndex / columns);
            const int c = static_cast<int>(cellIndex % columns);
            // The corners of the cell in the vertex grid, which has one more column than the
            // cells. Cell 101 is row 1, column 1, so a = 1 * 101 + 1 = 102, b = 103, d = 203 and e
            // = 204.
            const int a = r * vertexColumns + c;
            const int b = a + 1;
            const int d = a + vertexColumns;
            const int e = d + 1;
            // Both triangles share the diagonal from a to e and run counterclockwise seen from
            // above, so their front faces agree with the upward normals. Even triangle numbers
            // take the first, odd ones the second.
            const int corners[2][3] = {{a, b, e}, {a, e, d}};
            for (int k : corners[t % 2]) {
                // The same index three times, for offsets 0, 1 and 2: position, normal and texture
                // coordinate of one vertex.
                std::fprintf(out, first ? "%d %d %d" : " %d %d %d", k, k, k);
                first = false;
            }
        }
        std::fprintf(out, "</p>\n        </triangles>\n");
    }
    std::fprintf(out, "      </mesh>\n    </geometry>\n");
}

// The blank document: one geometry of two triangles a thousandth of the
// box across, in its lowest corner facing up the z axis and in its highest
// facing down, placed by an identity node.
void writeBlank(std::FILE* out, const double low[3], const double high[3])
{
    // For a box of 30000 x 30000 x 1100 units the diagonal is about 42441, so e is about 42 units.
    // That is large enough to survive the six digits that number writes.
    const double e = 0.001 * std::sqrt((high[0] - low[0]) * (high[0] - low[0]) + (high[1] - low[1]) * (high[1] - low[1]) +
                                       (high[2] - low[2]) * (high[2] - low[2]));
    // The first three corners step along x, then y, which winds towards +z; the last three step
    // back along y, then x, which winds towards -z. No corner leaves the box, and one lies exactly
    // on each of low and high, so the bounds come out the same as the terrain's.
    const double corners[6][3] = {{low[0], low[1], low[2]},      {low[0] + e, low[1], low[2]},
                                  {low[0], low[1] + e, low[2]},  {high[0], high[1], high[2]},
                                  {high[0], high[1] - e, high[2]}, {high[0] - e, high[1], high[2]}};
    const Material& m = kColours[0];
    // Continues after the asset element that main has written and closes the root element itself.
    // The p list pairs a position with a normal: corners 0 to 2 use normal 0, facing up, and
    // corners 3 to 5 use normal 1, facing down. The arguments must follow the order of the format
    // across all the joined strings.
    std::fprintf(out, "  <library_effects>\n    <effect id=\"%s-fx\">\n      <profile_COMMON>\n"
                      "        <technique sid=\"common\">\n          <lambert>\n            <diffuse>\n"
                      "              <color>%g %g %g 1</color>\n            </diffuse>\n          </lambert>\n"
                      "        </technique>\n      </profile_COMMON>\n    </effect>\n  </library_effects>\n"
                      "  <library_materials>\n    <material id=\"%s-material\" name=\"%s\">\n"
                      "      <instance_effect url=\"#%s-fx\"/>\n    </material>\n  </library_materials>\n"
                      "  <library_geometries>\n    <geometry id=\"blank-mesh\" name=\"blank\">\n      <mesh>\n"
                      "        <source id=\"blank-positions\">\n"
                      "          <float_array id=\"blank-positions-array\" count=\"18\">",
                 m.name, m.r, m.g, m.b, m.name, m.name, m.name);
    for (int c = 0; c < 6; ++c) {
        for (int k = 0; k < 3; ++k) {
            if (c || k) std::fputc(' ', out);
            number(out, corners[c][k]);
        }
    }
    std::fprintf(out, "</float_array>\n          <technique_common>\n"
                      "            <accessor source=\"#blank-positions-array\" count=\"6\" stride=\"3\"/>\n"
                      "          </technique_common>\n        </source>\n"
                      "        <source id=\"blank-normals\">\n"
                      "          <float_array id=\"blank-normals-array\" count=\"6\">0 0 1 0 0 -1</float_array>\n"
                      "          <technique_common>\n"
                      "            <accessor source=\"#blank-normals-array\" count=\"2\" stride=\"3\"/>\n"
                      "          </technique_common>\n        </source>\n"
                      "        <vertices id=\"blank-vertices\">\n"
                      "          <input semantic=\"POSITION\" source=\"#blank-positions\"/>\n        </vertices>\n"
                      "        <triangles material=\"%s\" count=\"2\">\n"
                      "          <input semantic=\"VERTEX\" source=\"#blank-vertices\" offset=\"0\"/>\n"
                      "          <input semantic=\"NORMAL\" source=\"#blank-normals\" offset=\"1\"/>\n"
                      "          <p>0 0 1 0 2 0 3 1 4 1 5 1</p>\n        </triangles>\n      </mesh>\n    </geometry>\n"
                      "  </library_geometries>\n  <library_visual_scenes>\n    <visual_scene id=\"terrain\">\n"
                      "      <node id=\"blank\" name=\"blank\">\n        <matrix sid=\"transform\">\n"
                      "          1 0 0 0\n          0 1 0 0\n          0 0 1 0\n          0 0 0 1\n"
                      "        </matrix>\n        <instance_geometry url=\"#blank-mesh\"/>\n      </node>\n"
                      "    </visual_scene>\n  </library_visual_scenes>\n"
                      "  <scene>\n    <instance_visual_scene url=\"#terrain\"/>\n  </scene>\n</COLLADA>\n",
                 m.name);
}

}  // namespace

// Returns 2 for bad arguments, 1 when the file can't be opened or closed without error, and 0
// otherwise. The arguments are checked before the file is opened, so a wrong call leaves an
// existing file as it was.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.dae TRIANGLES [TEXTURE_FILE]\n", argv[0]);
        return 2;
    }
    // atol gives 0 for text that doesn't start with a number, so such text fails the check below
    // too.
    const long total = std::atol(argv[2]);
    if (total < 1) {
        std::fprintf(stderr, "TRIANGLES must be at least 1\n");
        return 2;
    }
    const bool blank = argc > 3 && std::string(argv[3]) == "--blank";
    const std::string texture = argc > 3 && !blank ? argv[3] : "";
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }

    const long perTile = 2L * kTileCells * kTileCells;
    // Rounded up, so 20,001 triangles take two tiles.
    const long tiles = (total + perTile - 1) / perTile;
    // The smallest square grid that holds all tiles: 5 tiles give 3 per side and a cell of 30000 /
    // 300 = 100 units. Tiles fill the grid row by row, so the last places can stay empty.
    const int tilesPerSide = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(tiles))));
    const double cell = kTerrainSize / (tilesPerSide * kTileCells);

    if (blank) {
        // The box of the tiles' vertices as writeTile lays them out.
        double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        long left = total;
        // Repeats the tile split, origins and row rounding of the normal path. A change to the
        // layout there must be made here too, or the two documents would no longer have the same
        // box.
        for (long tile = 0; tile < tiles; ++tile) {
            const long count = std::min(left, perTile);
            left -= count;
            const double x0 = -kTerrainSize / 2 + (tile % tilesPerSide) * kTileCells * cell;
            const double y0 = -kTerrainSize / 2 + (tile / tilesPerSide) * kTileCells * cell;
            const long rows = ((count + 1) / 2 + kTileCells - 1) / kTileCells;
            // Up to and including rows, because the vertices have one row more than the cells. The
            // same holds for the columns.
            for (long r = 0; r <= rows; ++r) {
                for (int c = 0; c <= kTileCells; ++c) {
                    const double p[3] = {x0 + c * cell, y0 + r * cell, height(x0 + c * cell, y0 + r * cell)};
                    for (int k = 0; k < 3; ++k) {
                        low[k] = std::min(low[k], p[k]);
                        high[k] = std::max(high[k], p[k]);
                    }
                }
            }
        }
        std::fprintf(out, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
                          "  <asset>\n    <up_axis>Z_UP</up_axis>\n  </asset>\n");
        writeBlank(out, low, high);
        // fclose writes out what is still buffered, so a full disk may only show here.
        const bool ok = std::fclose(out) == 0;
        if (!ok) std::perror(argv[1]);
        return ok ? 0 : 1;
    }

    std::vector<std::string> names;
    for (const Material& m : kColours) names.push_back(m.name);
    // In front, so that the textured material takes band 0, which every tile has. There are then
    // five materials, and a full tile gives each of them two bands.
    if (!texture.empty()) names.insert(names.begin(), "Textured");
    const int materialCount = static_cast<int>(names.size());

    std::fprintf(out, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
                      "  <asset>\n    <up_axis>Z_UP</up_axis>\n  </asset>\n");
    if (!texture.empty())
        std::fprintf(out, "  <library_images>\n    <image id=\"terrain-image\">\n      <init_from>%s</init_from>\n"
                          "    </image>\n  </library_images>\n",
                     texture.c_str());

    std::fprintf(out, "  <library_effects>\n");
    if (!texture.empty())
        std::fprintf(out, "    <effect id=\"Textured-fx\">\n      <profile_COMMON>\n        <technique sid=\"common\">\n"
                          "          <lambert>\n            <diffuse>\n"
                          "              <texture texture=\"terrain-image-sampler\" texcoord=\"UV\"/>\n"
                          "            </diffuse>\n          </lambert>\n        </technique>\n      </profile_COMMON>\n"
                          "    </effect>\n");
    // The ids written here must match the url of the materials below, which add the same "-fx" to
    // the same names.
    for (const Material& m : kColours)
        std::fprintf(out, "    <effect id=\"%s-fx\">\n      <profile_COMMON>\n        <technique sid=\"common\">\n"
                          "          <lambert>\n            <diffuse>\n              <color>%g %g %g 1</color>\n"
                          "            </diffuse>\n          </lambert>\n        </technique>\n      </profile_COMMON>\n"
                          "    </effect>\n",
                     m.name, m.r, m.g, m.b);
    std::fprintf(out, "  </library_effects>\n  <library_materials>\n");
    for (const std::string& name : names)
        std::fprintf(out, "    <material id=\"%s-material\" name=\"%s\">\n      <instance_effect url=\"#%s-fx\"/>\n"
                          "    </material>\n",
                     name.c_str(), name.c_str(), name.c_str());
    std::fprintf(out, "  </library_materials>\n  <library_geometries>\n");

    // Kept for the nodes, which come after all the geometries in the document but need each tile's
    // origin.
    std::vector<double> originX, originY;
    long left = total;
    for (long tile = 0; tile < tiles; ++tile) {
        // Every tile but the last is full: 45,000 triangles are split into 20,000, 20,000 and
        // 5,000.
        const long count = std::min(left, perTile);
        left -= count;
        // The remainder is the column and the quotient the row. With 3 tiles per side and cells of
        // 100 units, tile 4 is in column 1, row 1, and starts at x = y = -5000.
        const double x = -kTerrainSize / 2 + (tile % tilesPerSide) * kTileCells * cell;
        const double y = -kTerrainSize / 2 + (tile / tilesPerSide) * kTileCells * cell;
        originX.push_back(x);
        originY.push_back(y);
        writeTile(out, static_cast<int>(tile), count, cell, x, y, materialCount, names);
    }
    std::fprintf(out, "  </library_geometries>\n  <library_visual_scenes>\n    <visual_scene id=\"terrain\">\n");
    for (long tile = 0; tile < tiles; ++tile) {
        // The matrix is written row by row, so the translation stands at the end of the first two
        // rows. It is zero in z because the vertices already hold their full height.
        std::fprintf(out, "      <node id=\"tile%ld\" name=\"tile%ld\">\n        <matrix sid=\"transform\">\n"
                          "          1 0 0 %.6g\n          0 1 0 %.6g\n          0 0 1 0\n          0 0 0 1\n"
                          "        </matrix>\n        <instance_geometry url=\"#tile%ld-mesh\"/>\n      </node>\n",
                     tile, tile, originX[tile], originY[tile], tile);
    }
    std::fprintf(out, "    </visual_scene>\n  </library_visual_scenes>\n"
                      "  <scene>\n    <instance_visual_scene url=\"#terrain\"/>\n  </scene>\n</COLLADA>\n");
    const bool ok = std::fclose(out) == 0;
    if (!ok) std::perror(argv[1]);
    return ok ? 0 : 1;
}
