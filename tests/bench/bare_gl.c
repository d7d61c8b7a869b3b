/* The least a program must do to show an OBJ model in a window, as the
 * limit the window benchmark (bench_window.sh) holds the viewers to:
 *   bare_gl [--list] MODEL.obj
 * reads the model's triangles and its MTL colours (Kd), puts them once into
 * vertex buffer objects (each distinct pair of position and normal once,
 * and the triangles as indices, those of each material together) and draws
 * them every frame, as fast as it can,
 * into an 800 x 600 window at the top left of the screen (plain Xlib and
 * GLX) with the fixed-function state the viewer draws with: one light fixed
 * to the eye, linear white fog, back faces culled, depth test, colour
 * material. The view frames the model's bounding sphere from 30 degrees
 * above, as the viewer's framing does; a left drag orbits about the model's
 * centre. With --list the draw calls are recorded once in a display list,
 * called every frame instead.
 * Ends on Escape, on the window's close and on SIGTERM. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The window, the viewport, the frustum's aspect and the framing distance are all computed from
   this pair, so a change here carries through to each of them. */
#define WIDTH 800
#define HEIGHT 600
/* Sizes three parallel tables: materials, firsts and counts share one material number as their
   index. */
#define MAX_MATERIALS 256

/* A growable array that starts zeroed and owns its block. Since count is in floats, a position or
   normal takes 3 and an interleaved vertex 6, and readers divide by that to get an element number. */
typedef struct {
    float* data;
    size_t count, capacity; /* in floats */
} FloatArray;

/* Appends n floats and returns 0 when memory runs out, leaving the array as it was. Growth may
   move the block, so pointers into data don't survive a push, and values must not point into the
   same array. */
static int push(FloatArray* a, const float* values, size_t n)
{
    /* Capacity doubles from 4096 until the new floats fit. With 6 floats a vertex, 682 vertices
       fill 4092, and the next one needs 4098, so the block grows to 8192. */
    if (a->count + n > a->capacity) {
        size_t capacity = a->capacity ? a->capacity : 4096;
        while (capacity < a->count + n) capacity *= 2;
        /* The result goes to a local first because realloc leaves the old block allocated when it
           fails, and a->data must still point to it. */
        float* data = realloc(a->data, capacity * sizeof(float));
        if (!data) return 0;
        a->data = data;
        a->capacity = capacity;
    }
    memcpy(a->data + a->count, values, n * sizeof(float));
    a->count += n;
    return 1;
}

typedef struct {
    uint32_t* data;
    size_t count, capacity;
} IndexArray;

static int pushIndex(IndexArray* a, uint32_t value)
{
    if (a->count == a->capacity) {
        size_t capacity = a->capacity ? 2 * a->capacity : 4096;
        uint32_t* data = realloc(a->data, capacity * sizeof(uint32_t));
        if (!data) return 0;
        a->data = data;
        a->capacity = capacity;
    }
    a->data[a->count++] = value;
    return 1;
}

/* One draw batch: its indices end up as a contiguous run in the element buffer, drawn with a
   single colour and a single call. */
typedef struct {
    char name[128];
    float colour[3];
    IndexArray indices; /* three a triangle, into `vertices` */
} Material;

/* x y z nx ny nz a vertex: each pair of an OBJ position and normal once. */
static FloatArray vertices;

/* Open addressing from (position, normal) index pairs to vertices; keys are
 * the pair plus one, so that 0 is a free slot. */
static uint64_t* slotKeys;
/* Meaningful only where slotKeys holds a nonzero key at the same place, which is why it can be
   allocated without clearing. */
static uint32_t* slotValues;
static size_t slotCount, slotsUsed;

/* Returns the slot that holds the key, or the free slot where it belongs. The mask works as a
   modulo only because slotCount is a power of two, and the probe ends only because the caller
   keeps free slots in the table. */
static size_t slotFor(uint64_t key)
{
    size_t i = (size_t)((key * 0x9E3779B97F4A7C15ULL) >> 20) & (slotCount - 1);
    while (slotKeys[i] && slotKeys[i] != key) i = (i + 1) & (slotCount - 1);
    return i;
}

/* Doubles the table, or creates it with 65536 slots on the first call. Returns 0 when either
   allocation fails, after which the table is unusable; the caller then ends the program. */
static int growSlots(void)
{
    uint64_t* oldKeys = slotKeys;
    uint32_t* oldValues = slotValues;
    const size_t oldCount = slotCount;
    slotCount = slotCount ? 2 * slotCount : (1u << 16);
    /* The keys must start at zero, since zero marks a free slot. */
    slotKeys = calloc(slotCount, sizeof(uint64_t));
    slotValues = malloc(slotCount * sizeof(uint32_t));
    if (!slotKeys || !slotValues) return 0;
    for (size_t i = 0; i < oldCount; ++i) {
        if (!oldKeys[i]) continue;
        /* A key's place depends on slotCount, so entries are probed afresh in the new table
           instead of being copied across by position. */
        const size_t j = slotFor(oldKeys[i]);
        slotKeys[j] = oldKeys[i];
        slotValues[j] = oldValues[i];
    }
    free(oldKeys);
    free(oldValues);
    return 1;
}

static void outOfMemory(void)
{
    fprintf(stderr, "bare_gl: out of memory\n");
    exit(1);
}

/* The vertex of a corner: shared when the pair (vi, ni) came before; a
 * corner without a normal (ni < 0) gets a vertex of its own. */
static uint32_t vertexFor(long vi, long ni, const float* p, const float* n)
{
    size_t slot = 0;
    uint64_t key = 0;
    if (ni >= 0) {
        /* Keeps the table at most half full: 65536 slots take 32768 entries, and the next
           insertion doubles them first. It must come before slotFor, because growing moves the
           entries and would make a slot found earlier point to the wrong place. */
        if (2 * (slotsUsed + 1) > slotCount && !growSlots()) outOfMemory();
        /* Position in the high half, normal in the low half, plus one. The pair (2, 5) gives
           0x200000006, and (0, 0) gives 1 rather than the free mark 0. */
        key = (((uint64_t)vi << 32) | (uint64_t)(uint32_t)ni) + 1;
        slot = slotFor(key);
        if (slotKeys[slot]) return slotValues[slot];
    }
    const float vertex[6] = {p[0], p[1], p[2], n[0], n[1], n[2]};
    /* Taken before the push, so it is the number the new vertex is about to get: 18 floats stored
       means vertices 0 to 2 exist and this one is 3. */
    const uint32_t index = (uint32_t)(vertices.count / 6);
    if (!push(&vertices, vertex, 6)) outOfMemory();
    if (ni >= 0) {
        slotKeys[slot] = key;
        slotValues[slot] = index;
        ++slotsUsed;
    }
    return index;
}

static Material materials[MAX_MATERIALS];
static int materialCount;

/* Returns the file's bytes in a block the caller must free, or NULL when it can't be opened,
   measured or read in full; the size is set only on success. */
static char* readWhole(const char* path, size_t* size)
{
    FILE* file = fopen(path, "rb");
    if (!file) return NULL;
    fseek(file, 0, SEEK_END);
    long length = ftell(file);
    fseek(file, 0, SEEK_SET);
    /* One byte more than the file, for the terminator that lets the parsers use strchr, strtof and
       strtol on the text. */
    char* text = length >= 0 ? malloc((size_t)length + 1) : NULL;
    if (text && fread(text, 1, (size_t)length, file) != (size_t)length) {
        free(text);
        text = NULL;
    }
    fclose(file);
    if (text) {
        text[length] = '\0';
        *size = (size_t)length;
    }
    return text;
}

/* The first word after the keyword, at most `room` - 1 characters. */
static void wordAfter(const char* line, char* out, size_t room)
{
    while (*line == ' ' || *line == '\t') ++line;
    size_t n = 0;
    while (line[n] && line[n] != '\n' && line[n] != '\r' && n + 1 < room) ++n;
    while (n && (line[n - 1] == ' ' || line[n - 1] == '\t')) --n;
    /* Blanks inside the name survive and only those at its ends are dropped. The copy stops at
       room - 1 characters, so the terminator written next always fits. */
    memcpy(out, line, n);
    out[n] = '\0';
}

/* Looks a name up and adds it in light grey when it is new, so usemtl and newmtl may come in
   either order. Once the table is full, an unknown name gets 0, which is "(default)" because
   readObj registers that one first. */
static int findMaterial(const char* name)
{
    for (int i = 0; i < materialCount; ++i)
        if (strcmp(materials[i].name, name) == 0) return i;
    if (materialCount == MAX_MATERIALS) return 0;
    Material* m = &materials[materialCount];
    /* Callers pass words already cut to 127 characters, the most this field holds, so a long name
       is stored and compared in the same shortened form. */
    snprintf(m->name, sizeof m->name, "%s", name);
    m->colour[0] = m->colour[1] = m->colour[2] = 0.8f;
    return materialCount++;
}

/* Sets the colours of the materials a library names, entering new names in the table. An
   unreadable library is reported and skipped, and the model is then drawn with the colours known
   so far. */
static void readMtl(const char* objPath, const char* name)
{
    char path[4096];
    const char* slash = strrchr(objPath, '/');
    /* The library's name is taken relative to the OBJ file's folder. For "models/a.obj" the slash
       is at 6, so the first 7 characters, "models/", go in front; without a slash nothing does. */
    int folder = slash ? (int)(slash - objPath + 1) : 0;
    snprintf(path, sizeof path, "%.*s%s", folder, objPath, name);
    size_t size = 0;
    char* text = readWhole(path, &size);
    if (!text) {
        fprintf(stderr, "bare_gl: can't read %s\n", path);
        return;
    }
    /* A Kd line before the first newmtl belongs to no material and is ignored. */
    int current = -1;
    for (char* line = text; line && *line; line = strchr(line, '\n') ? strchr(line, '\n') + 1 : NULL) {
        while (*line == ' ' || *line == '\t') ++line;
        if (strncmp(line, "newmtl", 6) == 0 && (line[6] == ' ' || line[6] == '\t')) {
            char word[128];
            wordAfter(line + 6, word, sizeof word);
            current = findMaterial(word);
        } else if (current >= 0 && line[0] == 'K' && line[1] == 'd' && (line[2] == ' ' || line[2] == '\t')) {
            char* end = line + 2;
            for (int k = 0; k < 3; ++k) materials[current].colour[k] = strtof(end, &end);
        }
    }
    free(text);
}

/* An index of a face corner: 1-based, or negative from the end; -1 when it
 * names nothing read so far. */
static long resolve(long index, size_t count)
{
    /* With 10 elements read, 3 gives 2, -1 gives 9 and -10 gives 0, while 0, 11 and -11 give -1.
       Because count is what has been read up to this line, negative indices are relative to the
       face's own place in the file. */
    if (index > 0 && (size_t)index <= count) return index - 1;
    if (index < 0 && index >= -(long)count) return (long)count + index;
    return -1;
}

/* Starts inside out so that the first corner sets both ends. It holds finite values only after a
   triangle was added, which main makes sure of by stopping when readObj returns 0. */
static double boxMin[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, boxMax[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
static size_t triangleCount;

/* Adds the three corners to the material's batch and stretches the bounding box. Entries of n may
   be null: those corners take the facet's normal, while the others keep their own. */
static void addTriangle(int material, const long vi[3], const long ni[3], const float* p[3], const float* n[3])
{
    float facet[3] = {0, 0, 1};
    if (!n[0] || !n[1] || !n[2]) {
        const float u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        /* The cross product of two edges, pointing to the side from which the corners run
           counter-clockwise. For (0,0,0), (1,0,0), (0,1,0) the edges are (1,0,0) and (0,1,0), and
           the result is (0,0,1). */
        facet[0] = u[1] * v[2] - u[2] * v[1];
        facet[1] = u[2] * v[0] - u[0] * v[2];
        facet[2] = u[0] * v[1] - u[1] * v[0];
        const float length = sqrtf(facet[0] * facet[0] + facet[1] * facet[1] + facet[2] * facet[2]);
        /* A triangle without area has a zero cross product and keeps it, which avoids a division
           by zero. */
        if (length > 0)
            for (int k = 0; k < 3; ++k) facet[k] /= length;
    }
    for (int c = 0; c < 3; ++c) {
        /* Passing -1 keeps a facet normal out of the sharing table: it has no index in the file
           that could serve as a key. */
        const uint32_t vertex = n[c] ? vertexFor(vi[c], ni[c], p[c], n[c]) : vertexFor(vi[c], -1, p[c], facet);
        if (!pushIndex(&materials[material].indices, vertex)) outOfMemory();
        for (int k = 0; k < 3; ++k) {
            /* Only corners of drawn triangles count here, so positions that no face uses don't
               affect the framing. */
            if (p[c][k] < boxMin[k]) boxMin[k] = p[c][k];
            if (p[c][k] > boxMax[k]) boxMax[k] = p[c][k];
        }
    }
    ++triangleCount;
}

/* Parses the text line by line in one pass, so a face can refer only to what stands above it.
   Returns 1 when at least one triangle was added. */
static int readObj(const char* path)
{
    size_t size = 0;
    char* text = readWhole(path, &size);
    if (!text) {
        fprintf(stderr, "bare_gl: can't read %s\n", path);
        return 0;
    }
    FloatArray positions = {0}, normals = {0};
    int current = findMaterial("(default)");
    char* line = text;
    while (line && *line) {
        char* next = strchr(line, '\n');
        /* Cutting the line here keeps strtof and strtol from running on into the next one, as they
           skip newlines like other white space. A missing coordinate therefore reads as 0. */
        if (next) *next++ = '\0';
        while (*line == ' ' || *line == '\t') ++line;
        if (line[0] == 'v' && (line[1] == ' ' || line[1] == '\t')) {
            char* end = line + 1;
            float p[3];
            for (int k = 0; k < 3; ++k) p[k] = strtof(end, &end);
            push(&positions, p, 3);
        } else if (line[0] == 'v' && line[1] == 'n' && (line[2] == ' ' || line[2] == '\t')) {
            char* end = line + 2;
            float n[3];
            for (int k = 0; k < 3; ++k) n[k] = strtof(end, &end);
            push(&normals, n, 3);
        } else if (line[0] == 'f' && (line[1] == ' ' || line[1] == '\t')) {
            /* A polygon as a fan about its first corner. */
            const float* p[3] = {0};
            const float* n[3] = {0};
            long pi[3] = {0}, qi[3] = {0};
            int corners = 0, bad = 0;
            char* cursor = line + 1;
            for (;;) {
                while (*cursor == ' ' || *cursor == '\t' || *cursor == '\r') ++cursor;
                if (!*cursor) break;
                char* end;
                long vi = resolve(strtol(cursor, &end, 10), positions.count / 3);
                /* Something that isn't a number, such as a trailing remark, ends the corner list. */
                if (end == cursor) break;
                cursor = end;
                long ni = -1;
                /* In "7/2/5" the 2 is read and dropped. In "7//5" the middle strtol converts
                   nothing and leaves the cursor on the second slash, so the 5 is still taken as
                   the normal. "7" and "7/2" leave ni at -1. */
                if (*cursor == '/') {
                    ++cursor;
                    strtol(cursor, &end, 10); /* texture coordinates: not drawn */
                    cursor = end;
                    if (*cursor == '/') {
                        ++cursor;
                        ni = resolve(strtol(cursor, &end, 10), normals.count / 3);
                        cursor = end;
                    }
                }
                while (*cursor && *cursor != ' ' && *cursor != '\t' && *cursor != '\r') ++cursor;
                /* A corner that names no known position stops the rest of the polygon; triangles
                   already added from its earlier corners stay. */
                if (vi < 0) {
                    bad = 1;
                    continue;
                }
                /* These pointers lead into arrays that may move when they grow. They are good for
                   this line only, which is enough because a face line adds nothing to positions or
                   normals. */
                const float* position = positions.data + 3 * vi;
                const float* normal = ni >= 0 ? normals.data + 3 * ni : NULL;
                if (corners < 3) {
                    p[corners] = position;
                    n[corners] = normal;
                    pi[corners] = vi;
                    qi[corners] = ni;
                } else {
                    /* The first corner stays and the last one becomes the middle one, so a, b, c,
                       d, e gives (a,b,c), (a,c,d), (a,d,e), all with the polygon's own winding,
                       which back-face culling depends on. */
                    p[1] = p[2];
                    n[1] = n[2];
                    pi[1] = pi[2];
                    qi[1] = qi[2];
                    p[2] = position;
                    n[2] = normal;
                    pi[2] = vi;
                    qi[2] = ni;
                }
                if (++corners >= 3 && !bad) addTriangle(current, pi, qi, p, n);
            }
        } else if (strncmp(line, "usemtl", 6) == 0 && (line[6] == ' ' || line[6] == '\t')) {
            char word[128];
            wordAfter(line + 6, word, sizeof word);
            current = findMaterial(word);
        } else if (strncmp(line, "mtllib", 6) == 0 && (line[6] == ' ' || line[6] == '\t')) {
            char word[1024];
            wordAfter(line + 6, word, sizeof word);
            readMtl(path, word);
        }
        line = next;
    }
    free(positions.data);
    free(normals.data);
    free(text);
    return triangleCount > 0;
}

/* Filled in by main once the context is current, and needed before upload runs. */
static PFNGLGENBUFFERSPROC genBuffers;
static PFNGLBINDBUFFERPROC bindBuffer;
static PFNGLBUFFERDATAPROC bufferData;
static PFNGLBUFFERSUBDATAPROC bufferSubData;

/* Where each material's run starts in the shared element buffer. Counts of 300, 0 and 150 give
   firsts of 0, 300 and 300; drawModel multiplies by 4 to get bytes. */
static size_t firsts[MAX_MATERIALS]; /* in indices */
static GLsizei counts[MAX_MATERIALS];

/* The vertices in one buffer, every material's indices one after another
 * in another. */
static void upload(void)
{
    GLuint buffers[2] = {0, 0};
    genBuffers(2, buffers);
    bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    bufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.count * sizeof(float)), vertices.data, GL_STATIC_DRAW);
    /* glBufferData has copied the vertices by the time it returns, so the program's own copy and
       the sharing table can go. No vertex can be added after this. */
    free(vertices.data);
    vertices.data = NULL;
    free(slotKeys);
    free(slotValues);
    slotKeys = NULL;
    slotValues = NULL;
    size_t total = 0;
    for (int m = 0; m < materialCount; ++m) total += materials[m].indices.count;
    bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    /* A null pointer only reserves the space; the loop below fills it one material at a time,
       without first joining all the indices in a second block of memory. */
    bufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(total * sizeof(uint32_t)), NULL, GL_STATIC_DRAW);
    size_t offset = 0;
    for (int m = 0; m < materialCount; ++m) {
        IndexArray* c = &materials[m].indices;
        firsts[m] = offset;
        counts[m] = (GLsizei)c->count;
        if (c->count)
            bufferSubData(GL_ELEMENT_ARRAY_BUFFER, (GLintptr)(offset * sizeof(uint32_t)),
                          (GLsizeiptr)(c->count * sizeof(uint32_t)), c->data);
        offset += c->count;
        free(c->data);
        c->data = NULL;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    /* With a buffer bound to GL_ARRAY_BUFFER the last argument is an offset into it: a vertex
       takes 24 bytes, its position at 0 and its normal at 12. Both buffers stay bound, and
       drawModel relies on that. */
    glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), (const void*)0);
    glNormalPointer(GL_FLOAT, 6 * sizeof(float), (const void*)(3 * sizeof(float)));
}

static void drawModel(void)
{
    for (int m = 0; m < materialCount; ++m) {
        /* Covers materials that no face uses, such as "(default)" in a file that names a material
           before its first face. */
        if (!counts[m]) continue;
        glColor3fv(materials[m].colour);
        glDrawElements(GL_TRIANGLES, counts[m], GL_UNSIGNED_INT, (const void*)(firsts[m] * sizeof(uint32_t)));
    }
}

/* Sets the state that stays the same for all frames. It leaves the modelview matrix selected,
   which the frame loop's glLoadIdentity and transforms count on. */
static void setupState(void)
{
    glViewport(0, 0, WIDTH, HEIGHT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double nearPlane = 0.2, farPlane = 22000.0;
    /* Half of a 45 degree vertical view: top is 0.2 x tan(22.5°), about 0.083, and right is 4/3 of
       that, about 0.110. */
    const double top = nearPlane * tan(22.5 * M_PI / 180.0), right = top * WIDTH / HEIGHT;
    glFrustum(-right, right, -top, top, nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    const GLfloat diffuse[4] = {1, 1, 1, 1};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    /* Makes glColor set the ambient and diffuse material; with lighting on, the colours from
       drawModel would otherwise have no effect. */
    glEnable(GL_COLOR_MATERIAL);
    /* Normals from the file go into the buffer at whatever length they have, and lighting needs
       unit ones. */
    glEnable(GL_NORMALIZE);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    const GLfloat fog[4] = {1, 1, 1, 1};
    glFogfv(GL_FOG_COLOR, fog);
    glFogf(GL_FOG_START, 0.0f);
    /* The white share grows linearly with distance: a tenth at 4000 and 55 percent at the far
       plane's 22000, so fog never hides the model completely. */
    glFogf(GL_FOG_END, 40000.0f);
    glClearColor(0.9f, 0.9f, 0.9f, 1.0f);
}

int main(int argc, char** argv)
{
    int useList = 0;
    const char* path = NULL;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--list") == 0)
            useList = 1;
        else if (!path)
            path = argv[i];
        else
            path = NULL, i = argc;
    }
    if (!path) {
        fprintf(stderr, "usage: bare_gl [--list] MODEL.obj\n");
        return 2;
    }
    /* Done before the display is opened, so a bad path or an empty model is reported without a
       window appearing. */
    if (!readObj(path)) {
        fprintf(stderr, "bare_gl: no triangles in %s\n", path);
        return 1;
    }

    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "bare_gl: no display\n");
        return 1;
    }
    /* GLX_RGBA and GLX_DOUBLEBUFFER stand alone, the others are followed by their value, and None
       ends the list. The sizes are minimums. */
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 24, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (!visual) {
        fprintf(stderr, "bare_gl: no double-buffered visual with a depth buffer\n");
        return 1;
    }
    Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes set;
    /* The visual may differ from the root window's, so the window needs a colormap made for it,
       and an explicit border pixel too, or XCreateWindow can fail with BadMatch. */
    set.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    set.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | StructureNotifyMask;
    set.border_pixel = 0;
    Window window = XCreateWindow(display, root, 0, 0, WIDTH, HEIGHT, 0, visual->depth, InputOutput, visual->visual,
                                  CWColormap | CWEventMask | CWBorderPixel, &set);
    XStoreName(display, window, "bare GL");
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    /* Asks the window manager to send a ClientMessage on close, which the event loop turns into a
       normal exit, instead of cutting the connection. */
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XMapWindow(display, window);
    GLXContext context = glXCreateContext(display, visual, NULL, True);
    if (!context || !glXMakeCurrent(display, window, context)) {
        fprintf(stderr, "bare_gl: no GL context\n");
        return 1;
    }
    genBuffers = (PFNGLGENBUFFERSPROC)glXGetProcAddressARB((const GLubyte*)"glGenBuffers");
    bindBuffer = (PFNGLBINDBUFFERPROC)glXGetProcAddressARB((const GLubyte*)"glBindBuffer");
    bufferData = (PFNGLBUFFERDATAPROC)glXGetProcAddressARB((const GLubyte*)"glBufferData");
    bufferSubData = (PFNGLBUFFERSUBDATAPROC)glXGetProcAddressARB((const GLubyte*)"glBufferSubData");
    if (!genBuffers || !bindBuffer || !bufferData || !bufferSubData) {
        fprintf(stderr, "bare_gl: no vertex buffer objects\n");
        return 1;
    }
    setupState();
    upload();
    GLuint list = 0;
    /* Compiled after upload because glDrawElements reads the buffers while the list is being
       recorded; the list then holds the geometry and colours itself. */
    if (useList) {
        list = glGenLists(1);
        glNewList(list, GL_COMPILE);
        drawModel();
        glEndList();
    }

    const double centre[3] = {(boxMin[0] + boxMax[0]) / 2, (boxMin[1] + boxMax[1]) / 2, (boxMin[2] + boxMax[2]) / 2};
    const double dx = boxMax[0] - boxMin[0], dy = boxMax[1] - boxMin[1], dz = boxMax[2] - boxMin[2];
    const double radius = sqrt(dx * dx + dy * dy + dz * dz) / 2;
    /* The narrower of the two half-angles of the view bounds the sphere. */
    const double halfY = 22.5 * M_PI / 180.0, halfX = atan(tan(halfY) * WIDTH / HEIGHT);
    /* A sphere of radius r just touches the view's edge planes at r / sin(half-angle), and 1.1
       adds a margin. At 800 x 600 the vertical 22.5° is narrower than the horizontal 28.9°, so a
       radius of 10 gives about 28.7. A model shrunk to a point is framed as if its radius were 1. */
    const double distance = (radius > 0 ? radius : 1.0) * 1.1 / sin(halfX < halfY ? halfX : halfY);
    double yaw = 0.0, pitch = 30.0;
    int dragging = 0, lastX = 0, lastY = 0;
    printf("%s: %zu triangles in %d materials%s\n", path, triangleCount, materialCount,
           useList ? ", one display list" : "");
    fflush(stdout);

    for (;;) {
        /* All waiting events are handled before a frame is drawn, so a burst of mouse moves costs
           one redraw; with none waiting, the next frame starts at once. */
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ButtonPress && event.xbutton.button == Button1) {
                dragging = 1;
                lastX = event.xbutton.x;
                lastY = event.xbutton.y;
            } else if (event.type == ButtonRelease && event.xbutton.button == Button1) {
                dragging = 0;
            } else if (event.type == MotionNotify && dragging) {
                /* Half a degree per pixel, so a drag of 100 pixels turns the model by 50 degrees.
                   Moves also arrive with no button held, hence the dragging flag. */
                yaw += 0.5 * (event.xmotion.x - lastX);
                pitch += 0.5 * (event.xmotion.y - lastY);
                /* Stopping short of 90 degrees keeps the view from tipping over the pole, where
                   left and right would swap. */
                if (pitch > 89.0) pitch = 89.0;
                if (pitch < -89.0) pitch = -89.0;
                lastX = event.xmotion.x;
                lastY = event.xmotion.y;
            } else if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_Escape) {
                return 0;
            } else if (event.type == ClientMessage && (Atom)event.xclient.data.l[0] == deleteWindow) {
                return 0;
            }
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        const GLfloat light[4] = {0.0f, 200.0f, 200.0f, 1.0f};
        /* GL transforms the position by the current modelview matrix, so it must be set while that
           is still the identity; after the rotations the light would turn with the model. */
        glLightfv(GL_LIGHT0, GL_POSITION, light);
        /* The calls act on the model in reverse order: its centre moves to the origin, it turns by
           yaw and then pitch, and last it is pushed away from the eye. A positive pitch tips its
           top towards the viewer, giving the view from above. */
        glTranslated(0.0, 0.0, -distance);
        glRotated(pitch, 1.0, 0.0, 0.0);
        glRotated(yaw, 0.0, 1.0, 0.0);
        glTranslated(-centre[0], -centre[1], -centre[2]);
        if (useList)
            glCallList(list);
        else
            drawModel();
        glXSwapBuffers(display, window);
    }
}
