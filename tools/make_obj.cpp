// Writes a terrain grid of exactly N triangles as an OBJ file with its MTL
// library (four materials in bands across the grid), for load and frame-time
// measurements. The terrain is about 300 units across, centred at the origin,
// with positions, texture coordinates and normals on every corner.
//
// Usage: make_obj <triangles> <out.obj> [--blank]   (the library goes beside it)
// With --blank it writes, instead of the terrain, two tiny triangles facing
// opposite ways in two corners of the terrain's bounding box: a model that
// a program frames as it frames the terrain, with nothing to see.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double height(double x, double z)
{
    return 6.0 * std::sin(x * 0.05) * std::cos(z * 0.04) + 2.0 * std::sin(x * 0.23 + z * 0.17);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool blank = argc == 4 && std::string(argv[3]) == "--blank";
    if (argc != 3 && !blank) {
        std::fprintf(stderr, "usage: %s <triangles> <out.obj> [--blank]\n", argv[0]);
        return 2;
    }
    const long triangles = std::strtol(argv[1], nullptr, 10);
    if (triangles < 1) {
        std::fprintf(stderr, "make_obj: the triangle count must be positive\n");
        return 2;
    }
    const std::string objPath = argv[2];
    const std::size_t slash = objPath.find_last_of('/');
    const std::string base = objPath.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string mtlName = base.substr(0, base.rfind('.')) + ".mtl";
    const std::string mtlPath = objPath.substr(0, slash == std::string::npos ? 0 : slash + 1) + mtlName;

    // Cells of two triangles, as square a grid as the count allows; an odd
    // count gets one more triangle in an extra cell.
    const long cells = (triangles + 1) / 2;
    const long columns = static_cast<long>(std::ceil(std::sqrt(static_cast<double>(cells))));
    const long rows = (cells + columns - 1) / columns;
    const double size = 300.0;
    const double step = size / static_cast<double>(columns);

    std::FILE* mtl = std::fopen(mtlPath.c_str(), "w");
    std::FILE* obj = std::fopen(objPath.c_str(), "w");
    if (!mtl || !obj) {
        std::fprintf(stderr, "make_obj: can't write %s or %s\n", objPath.c_str(), mtlPath.c_str());
        return 1;
    }
    const char* names[4] = {"water", "grass", "rock", "snow"};
    const float colours[4][3] = {{0.1f, 0.3f, 0.7f}, {0.2f, 0.6f, 0.2f}, {0.5f, 0.45f, 0.4f}, {0.95f, 0.95f, 0.95f}};
    for (int m = 0; m < 4; ++m) {
        std::fprintf(mtl, "newmtl %s\nKa 0.2 0.2 0.2\nKd %.2f %.2f %.2f\nKs 0.1 0.1 0.1\nNs 100\n\n", names[m],
                     colours[m][0], colours[m][1], colours[m][2]);
    }
    std::fclose(mtl);

    if (blank) {
        double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (long r = 0; r <= rows; ++r) {
            for (long c = 0; c <= columns; ++c) {
                const double x = -size / 2 + c * step, z = -size / 2 + r * step;
                const double p[3] = {x, height(x, z), z};
                for (int k = 0; k < 3; ++k) {
                    low[k] = std::min(low[k], p[k]);
                    high[k] = std::max(high[k], p[k]);
                }
            }
        }
        const double e = 0.001 * std::sqrt((high[0] - low[0]) * (high[0] - low[0]) +
                                           (high[1] - low[1]) * (high[1] - low[1]) +
                                           (high[2] - low[2]) * (high[2] - low[2]));
        std::fprintf(obj, "# the bounding box of a terrain of %ld triangles, nothing to see\nmtllib %s\nusemtl %s\n",
                     triangles, mtlName.c_str(), names[0]);
        std::fprintf(obj, "v %.4f %.4f %.4f\nv %.4f %.4f %.4f\nv %.4f %.4f %.4f\n", low[0], low[1], low[2], low[0] + e,
                     low[1], low[2], low[0], low[1] + e, low[2]);
        std::fprintf(obj, "v %.4f %.4f %.4f\nv %.4f %.4f %.4f\nv %.4f %.4f %.4f\n", high[0], high[1], high[2], high[0],
                     high[1] - e, high[2], high[0] - e, high[1], high[2]);
        std::fprintf(obj, "vn 0 0 1\nvn 0 0 -1\nf 1//1 2//1 3//1\nf 4//2 5//2 6//2\n");
        std::fclose(obj);
        std::printf("%s: the bounding box of %ld triangles; %s\n", objPath.c_str(), triangles, mtlPath.c_str());
        return 0;
    }

    std::fprintf(obj, "# terrain of %ld triangles\nmtllib %s\n", triangles, mtlName.c_str());
    for (long r = 0; r <= rows; ++r) {
        for (long c = 0; c <= columns; ++c) {
            const double x = -size / 2 + c * step, z = -size / 2 + r * step;
            const double y = height(x, z);
            const double dx = (height(x + 0.1, z) - height(x - 0.1, z)) / 0.2;
            const double dz = (height(x, z + 0.1) - height(x, z - 0.1)) / 0.2;
            const double length = std::sqrt(dx * dx + 1.0 + dz * dz);
            std::fprintf(obj, "v %.4f %.4f %.4f\nvt %.5f %.5f\nvn %.4f %.4f %.4f\n", x, y, z,
                         static_cast<double>(c) / columns, static_cast<double>(r) / rows, -dx / length,
                         1.0 / length, -dz / length);
        }
    }
    long written = 0;
    int band = -1;
    for (long r = 0; r < rows && written < triangles; ++r) {
        const int rowBand = static_cast<int>(4 * r / rows);
        if (rowBand != band) {
            band = rowBand;
            std::fprintf(obj, "usemtl %s\n", names[band]);
        }
        for (long c = 0; c < columns && written < triangles; ++c) {
            // Corners of the cell, counter-clockwise seen from above.
            const long a = r * (columns + 1) + c + 1, b = a + 1, d = a + columns + 1, e = d + 1;
            std::fprintf(obj, "f %ld/%ld/%ld %ld/%ld/%ld %ld/%ld/%ld\n", a, a, a, d, d, d, e, e, e);
            if (++written < triangles) {
                std::fprintf(obj, "f %ld/%ld/%ld %ld/%ld/%ld %ld/%ld/%ld\n", a, a, a, e, e, e, b, b, b);
                ++written;
            }
        }
    }
    std::fclose(obj);
    std::printf("%s: %ld triangles, %ld vertices; %s\n", objPath.c_str(), written, (rows + 1) * (columns + 1),
                mtlPath.c_str());
    return 0;
}
