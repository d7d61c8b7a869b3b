#include "render/SkyBox.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <future>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/Platform.h"
#include "render/SgiImage.h"
#include "render/TextureTable.h"

namespace {

struct Face {
    const char* file;  // the image's name in the sky folder
    float translation[3];
    float corners[4][3];  // texture coordinates (0,0), (1,0), (1,1), (0,1)
};

// front, left, right, back, top, bottom: table entries 0..5. Every face is
// turned toward the inside of the box so that it survives back-face culling.
const Face kFaces[6] = {
    {"front", {-5000, -5000, -5000},
     {{0, 0, 0}, {10000, 0, 0}, {10000, 10000, 0}, {0, 10000, 0}}},
    {"left", {-5000, -5000, 5000},
     {{0, 0, 0}, {0, 0, -10000}, {0, 10000, -10000}, {0, 10000, 0}}},
    {"right", {5000, -5000, 5000},
     {{0, 0, -10000}, {0, 0, 0}, {0, 10000, 0}, {0, 10000, -10000}}},
    {"back", {-5000, -5000, 5000},
     {{10000, 0, 0}, {0, 0, 0}, {0, 10000, 0}, {10000, 10000, 0}}},
    {"top", {-5000, 5000, 5000},
     {{0, 0, -10000}, {10000, 0, -10000}, {10000, 0, 0}, {0, 0, 0}}},
    {"bottom", {-5000, -5000, 5000},
     {{0, 0, 0}, {10000, 0, 0}, {10000, 0, -10000}, {0, 0, -10000}}},
};

const float kTexCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// One face's picture (null when unreadable) with the messages its read
// showed, when it was read on a worker thread.
struct FaceImage {
    std::unique_ptr<RgbImage> image;
    std::vector<platform::Message> messages;
};
using FaceImages = std::array<FaceImage, 6>;

std::string facePath(const std::string& folder, int face)
{
    return folder + "/sky/" + kFaces[face].file + ".rgb";
}

// The prefetch under way, if any: its folder and its result.
struct Prefetch {
    std::string folder;
    std::future<FaceImages> images;
};

Prefetch& pendingPrefetch()
{
    static Prefetch prefetch;
    return prefetch;
}

bool powerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

void upload(const RgbImage& image)
{
    // Rows are packed 3 * width bytes apart: with the default alignment
    // of 4 GL would step past the end of a picture of odd width.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (powerOfTwo(image.width) && powerOfTwo(image.height) && image.width <= maxSize &&
        image.height <= maxSize) {
        // The faces are sampled with GL_NEAREST, from level 0 only: a picture
        // GLU would take as it is needs no smaller levels.
        glTexImage2D(GL_TEXTURE_2D, 0, 3, image.width, image.height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     image.data.data());
    } else {
        // GLU scales the picture to a power of two first.
        gluBuild2DMipmaps(GL_TEXTURE_2D, 3, image.width, image.height, GL_RGB, GL_UNSIGNED_BYTE,
                          image.data.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

}  // namespace

void SkyBox::prefetch(const std::string& folder)
{
    Prefetch& pending = pendingPrefetch();
    if (pending.images.valid()) return;  // one at a time
    try {
        pending.images = std::async(std::launch::async, [folder] {
            FaceImages faces;
            for (int i = 0; i < 6; ++i) {
                platform::MessageCapture capture;
                faces[i].image = loadRgbImage(facePath(folder, i));
                faces[i].messages = capture.take();
            }
            return faces;
        });
        pending.folder = folder;
    } catch (const std::system_error&) {
        // No thread to be had: load() reads the images itself.
    }
}

void SkyBox::load(const TextureTable& table, const std::string& folder)
{
    Prefetch& pending = pendingPrefetch();
    FaceImages prefetched;
    const bool fromPrefetch = pending.images.valid() && pending.folder == folder;
    if (fromPrefetch) prefetched = pending.images.get();
    for (int i = 0; i < 6; ++i) {
        // A missing or invalid image has been reported by the reader; the
        // face then stays without an image.
        std::unique_ptr<RgbImage> image;
        if (fromPrefetch) {
            for (const platform::Message& message : prefetched[i].messages)
                platform::showMessage(message.text, message.caption, message.icon, message.owner);
            image = std::move(prefetched[i].image);
        } else {
            image = loadRgbImage(facePath(folder, i));
        }
        if (!image) continue;
        glBindTexture(GL_TEXTURE_2D, table.id(i));
        upload(*image);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void SkyBox::draw(const TextureTable& table) const
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    for (int i = 0; i < 6; ++i) {
        const Face& face = kFaces[i];
        glBindTexture(GL_TEXTURE_2D, table.id(i));
        glPushMatrix();
        glTranslatef(face.translation[0], face.translation[1], face.translation[2]);
        glBegin(GL_QUADS);
        for (int c = 0; c < 4; ++c) {
            glTexCoord2fv(kTexCoords[c]);
            glVertex3fv(face.corners[c]);
        }
        glEnd();
        glPopMatrix();
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Leave no sky image bound: what is drawn next without a texture of its
    // own (the white sphere of the next frame) must not pick up a sky texel.
    glBindTexture(GL_TEXTURE_2D, 0);
}
