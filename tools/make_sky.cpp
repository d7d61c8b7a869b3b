// Writes the six sky box images front.rgb, left.rgb, right.rgb, back.rgb,
// top.rgb and bottom.rgb as run-length-encoded SGI files (most significant
// byte first, 3 channels, 256 x 256) into the directory given as the only
// argument, "data/sky" by default.
//
// Every texel is coloured from its direction as seen from the centre of the
// box, so the faces meet without seams: a sky that deepens from a hazy
// horizon to blue overhead, with soft clouds on a plane above, and darker
// fields of green and brown below the horizon. Each face is laid out as the
// sky box draws it (texture (0,0) at the face's first corner, SGI rows from
// the bottom up), so the horizon runs across the middle of the side faces,
// at the eye's height. Output is deterministic.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 256;

struct Vec3 {
    double x, y, z;
};

struct Color {
    double r, g, b;
};

Color mix(const Color& a, const Color& b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double clamp01(double v)
{
    return std::min(1.0, std::max(0.0, v));
}

double smoothstep(double edge0, double edge1, double v)
{
    double t = clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

// Value noise on an integer lattice, hashed so that the output never depends
// on the C library's random numbers.
double lattice(int x, int y, std::uint32_t seed)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xffffff) / double(0xffffff);
}

double valueNoise(double x, double y, std::uint32_t seed)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3.0 - 2.0 * tx);
    ty = ty * ty * (3.0 - 2.0 * ty);
    const double a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    const double c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Fractal sum of octaves, about 0..1.
double fbm(double x, double y, std::uint32_t seed, int octaves)
{
    double sum = 0.0, amplitude = 0.5, norm = 0.0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * valueNoise(x, y, seed + i);
        norm += amplitude;
        amplitude *= 0.5;
        x *= 2.03;
        y *= 2.03;
    }
    return sum / norm;
}

const Color kHorizonHaze{214, 226, 238};
const Color kZenith{38, 92, 186};
const Color kGroundHaze{168, 178, 176};

// `cloudy` tells whether a cloud covers the texel.
Color skyColor(const Vec3& d, bool& cloudy)
{
    const double e = d.y;  // sine of the elevation
    Color sky = mix(kHorizonHaze, kZenith, std::pow(clamp01(e), 0.55));
    if (e <= 0.02) return sky;

    // Clouds on a plane above the eye, thinning into the haze near the horizon.
    const double u = d.x / e * 0.9, v = d.z / e * 0.9;
    const double n = fbm(u + 7.3, v - 2.1, 11, 4);
    const double density = smoothstep(0.52, 0.72, n) * smoothstep(0.06, 0.3, e);
    cloudy = density > 0.02;
    const double shade = smoothstep(0.6, 0.85, fbm(u * 1.7 + 3.0, v * 1.7, 29, 2));
    const Color cloud = mix(Color{250, 250, 252}, Color{206, 212, 224}, shade);
    return mix(sky, cloud, density * 0.9);
}

Color groundColor(const Vec3& d)
{
    const double depth = -d.y;  // sine of the angle below the horizon
    const double u = d.x / std::max(depth, 1e-3) * 1.6;
    const double v = d.z / std::max(depth, 1e-3) * 1.6;
    // Far fields blur into their mean instead of aliasing near the horizon.
    const double field = 0.5 + (fbm(u, v, 101, 3) - 0.5) * smoothstep(0.02, 0.3, depth);
    Color ground = mix(Color{52, 84, 40}, Color{92, 104, 52}, smoothstep(0.35, 0.6, field));
    ground = mix(ground, Color{104, 82, 58}, smoothstep(0.62, 0.75, field));
    // Haze towards the horizon, clear looking down.
    return mix(ground, kGroundHaze, std::exp(-depth * 9.0));
}

// The colour seen towards p from the centre of the box; `detailed` is set
// where the picture varies from texel to texel (ground and clouds).
Color colorOf(const Vec3& p, bool& detailed)
{
    const double length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    const Vec3 d{p.x / length, p.y / length, p.z / length};
    detailed = d.y < 0.0;
    return d.y >= 0.0 ? skyColor(d, detailed) : groundColor(d);
}

// One face: where texture (0,0) lies and the steps to s = 1 and t = 1, in
// world units, as the sky box draws it (translation plus corners).
struct Face {
    const char* file;
    Vec3 origin, sAxis, tAxis;
};

const Face kFaces[6] = {
    {"front.rgb", {-5000, -5000, -5000}, {10000, 0, 0}, {0, 10000, 0}},
    {"left.rgb", {-5000, -5000, 5000}, {0, 0, -10000}, {0, 10000, 0}},
    {"right.rgb", {5000, -5000, -5000}, {0, 0, 10000}, {0, 10000, 0}},
    {"back.rgb", {5000, -5000, 5000}, {-10000, 0, 0}, {0, 10000, 0}},
    {"top.rgb", {-5000, 5000, -5000}, {10000, 0, 0}, {0, 0, 10000}},
    {"bottom.rgb", {-5000, -5000, 5000}, {10000, 0, 0}, {0, 0, -10000}},
};

// Coarser steps give the encoder runs: 2 in the clear sky, where banding
// would show in the smooth gradient, 4 on the busier ground and clouds.
unsigned char quantize(double value, int step)
{
    const int v = static_cast<int>(std::lround(std::min(255.0, std::max(0.0, value))));
    return static_cast<unsigned char>(v - v % step);
}

// Channel planes of one face, rows from the bottom (t = 0) up.
std::array<std::vector<unsigned char>, 3> renderFace(const Face& face)
{
    std::array<std::vector<unsigned char>, 3> planes;
    for (auto& plane : planes) plane.resize(kSize * kSize);
    for (int row = 0; row < kSize; ++row) {
        const double t = (row + 0.5) / kSize;
        for (int col = 0; col < kSize; ++col) {
            const double s = (col + 0.5) / kSize;
            const Vec3 p{face.origin.x + s * face.sAxis.x + t * face.tAxis.x,
                         face.origin.y + s * face.sAxis.y + t * face.tAxis.y,
                         face.origin.z + s * face.sAxis.z + t * face.tAxis.z};
            bool detailed = false;
            const Color c = colorOf(p, detailed);
            const int step = detailed ? 4 : 2;
            planes[0][row * kSize + col] = quantize(c.r, step);
            planes[1][row * kSize + col] = quantize(c.g, step);
            planes[2][row * kSize + col] = quantize(c.b, step);
        }
    }
    return planes;
}

// SGI run-length coding of one row: repeat runs for three or more equal bytes,
// literal runs otherwise, each at most 127 long, then a terminating 0.
std::vector<unsigned char> encodeRow(const unsigned char* in, int width)
{
    std::vector<unsigned char> out;
    int at = 0;
    while (at < width) {
        int run = 1;
        while (at + run < width && run < 127 && in[at + run] == in[at]) ++run;
        if (run >= 3) {
            out.push_back(static_cast<unsigned char>(run));
            out.push_back(in[at]);
            at += run;
            continue;
        }
        int literal = 0;
        while (at + literal < width && literal < 127) {
            const int i = at + literal;
            if (i + 2 < width && in[i] == in[i + 1] && in[i] == in[i + 2]) break;
            ++literal;
        }
        out.push_back(static_cast<unsigned char>(0x80 | literal));
        out.insert(out.end(), in + at, in + at + literal);
        at += literal;
    }
    out.push_back(0);
    return out;
}

void put16(std::vector<unsigned char>& out, std::size_t at, unsigned value)
{
    out[at] = static_cast<unsigned char>(value >> 8);
    out[at + 1] = static_cast<unsigned char>(value);
}

void put32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

std::vector<unsigned char> encodeSgi(const std::array<std::vector<unsigned char>, 3>& planes,
                                     const char* name)
{
    const std::size_t rows = std::size_t(kSize) * 3;
    std::vector<unsigned char> file(512 + rows * 8, 0);
    put16(file, 0, 0x01DA);  // magic
    put16(file, 2, 0x0101);  // run-length, 1 byte per channel
    put16(file, 4, 3);       // dimension
    put16(file, 6, kSize);
    put16(file, 8, kSize);
    put16(file, 10, 3);
    put32(file, 12, 0);    // minimum pixel value
    put32(file, 16, 255);  // maximum pixel value
    std::snprintf(reinterpret_cast<char*>(&file[24]), 80, "%s", name);
    for (int channel = 0; channel < 3; ++channel) {
        for (int row = 0; row < kSize; ++row) {
            const std::vector<unsigned char> data =
                encodeRow(&planes[channel][std::size_t(row) * kSize], kSize);
            const std::size_t n = std::size_t(row) + std::size_t(channel) * kSize;
            put32(file, 512 + n * 4, static_cast<std::uint32_t>(file.size()));
            put32(file, 512 + rows * 4 + n * 4, static_cast<std::uint32_t>(data.size()));
            file.insert(file.end(), data.begin(), data.end());
        }
    }
    return file;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string directory = argc > 1 ? argv[1] : "data/sky";
    for (const Face& face : kFaces) {
        const std::vector<unsigned char> file = encodeSgi(renderFace(face), face.file);
        const std::string path = directory + "/" + face.file;
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size()) {
            std::fprintf(stderr, "make_sky: cannot write %s\n", path.c_str());
            if (out) std::fclose(out);
            return 1;
        }
        std::fclose(out);
        std::printf("%s: %zu bytes\n", path.c_str(), file.size());
    }
    return 0;
}
