#include "scene/SceneDeformers.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "scene/SceneModel.h"

namespace {

using Vec3 = std::array<float, 3>;

// Vertices a thread is given at least: fewer do not pay for starting it.
constexpr int kVerticesPerThread = 16384;
constexpr int kMaxThreads = 8;

// The inverse of an affine matrix (last row 0 0 0 1); the identity for one
// that cannot be inverted.
SceneMatrix affineInverse(const SceneMatrix& m)
{
    const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], k = m[10];
    const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    SceneMatrix r{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (det == 0.0 || !std::isfinite(det)) return r;
    const double s = 1.0 / det;
    // Row-major inverse of the 3x3 part, written in column order.
    const double i00 = (e * k - f * h) * s, i01 = (c * h - b * k) * s, i02 = (b * f - c * e) * s;
    const double i10 = (f * g - d * k) * s, i11 = (a * k - c * g) * s, i12 = (c * d - a * f) * s;
    const double i20 = (d * h - e * g) * s, i21 = (b * g - a * h) * s, i22 = (a * e - b * d) * s;
    r[0] = i00, r[4] = i01, r[8] = i02;
    r[1] = i10, r[5] = i11, r[9] = i12;
    r[2] = i20, r[6] = i21, r[10] = i22;
    const double tx = m[12], ty = m[13], tz = m[14];
    r[12] = -(i00 * tx + i01 * ty + i02 * tz);
    r[13] = -(i10 * tx + i11 * ty + i12 * tz);
    r[14] = -(i20 * tx + i21 * ty + i22 * tz);
    return r;
}

double determinant3(const SceneMatrix& m)
{
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
           m[8] * (m[1] * m[6] - m[5] * m[2]);
}

// The matrix as the vertex pass reads it: rows of x y z w (12 floats), and
// the inverse transpose of its 3x3 part for normals, row-major (9 floats;
// the cofactors, whose scale the normalising takes away, signed by the
// determinant).
void packMatrix(const SceneMatrix& m, float* rows, float* normalRows)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) rows[4 * r + c] = static_cast<float>(m[4 * c + r]);
    const auto at = [&m](int r, int c) { return m[4 * c + r]; };
    const double sign = determinant3(m) < 0.0 ? -1.0 : 1.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            normalRows[3 * r + c] = static_cast<float>(sign * (at(r1, c1) * at(r2, c2) - at(r1, c2) * at(r2, c1)));
        }
}

// The vector at the document's normal scale, or zero.
inline Vec3 unitAtNormalScale(float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0f) || !std::isfinite(length)) return {0.0f, 0.0f, 0.0f};
    const float f = static_cast<float>(SceneShape::kDocumentNormalScale) / length;
    return {x * f, y * f, z * f};
}

// Calls work(first, end) for parts of [0, n) on up to `threads` threads.
template <typename Work>
void split(int n, int threads, const Work& work)
{
    if (threads <= 1 || n < 2 * kVerticesPerThread) {
        work(0, n);
        return;
    }
    std::vector<std::thread> started;
    const int part = (n + threads - 1) / threads;
    for (int t = 1; t < threads; ++t) {
        const int first = t * part;
        const int end = std::min(n, first + part);
        if (first >= end) continue;
        try {
            started.emplace_back([&work, first, end] { work(first, end); });
        } catch (const std::system_error&) {
            work(first, end);  // no thread to be had: this one does the part
        }
    }
    work(0, std::min(n, part));
    for (std::thread& thread : started) thread.join();
}

// The weighted sum of the N-number joint matrices in `table` that
// influences[from, to) name, into m; the bind shape's own (at index `bind`,
// also what a joint of -1 names) for a vertex without influences.
template <int N>
void blendMatrices(float (&m)[N], const float* table, int bind, const SceneSkin::Influence* influences,
                   std::int64_t from, std::int64_t to)
{
    if (from == to) {
        std::copy(table + N * bind, table + N * bind + N, m);
        return;
    }
    std::fill(m, m + N, 0.0f);
    for (std::int64_t i = from; i < to; ++i) {
        const int joint = influences[i].joint < 0 ? bind : influences[i].joint;
        const float w = influences[i].weight;
        const float* k = table + N * joint;
        for (int c = 0; c < N; ++c) m[c] += w * k[c];
    }
}

}  // namespace

struct SceneDeformers::Deformer {
    ShapeInstance* instance = nullptr;
    SceneShape* posed = nullptr;
    const SceneSkin* skin = nullptr;
    const SceneMorph* morph = nullptr;
    std::vector<Vec3> restPositions;
    std::vector<Vec3> restNormals;
    // The vertex whose influences move each normal (the first corner's that
    // names both); -1: none does, the bind shape alone.
    std::vector<int> normalVertex;
    struct Target {
        int weight;  // index into the morph's weights
        std::vector<Vec3> positions;
        std::vector<Vec3> normals;  // empty when the counts differ from the base's
    };
    std::vector<Target> targets;
    std::vector<Vec3> morphedPositions;
    std::vector<Vec3> morphedNormals;
    std::vector<int> jointSlots;  // each joint's slot in the gathered worlds, -1 for none
    int dominant = -1;            // the joint with the most weight, -1 for none
    // 12 floats per joint and the bind shape's last; 9 for normals likewise.
    std::vector<float> matrices;
    std::vector<float> normalMatrices;
    std::vector<float> lastKey;  // what the last pose was made from
    bool posedOnce = false;
};

SceneDeformers::SceneDeformers() = default;
SceneDeformers::~SceneDeformers() = default;

void SceneDeformers::clear()
{
    deformers_.clear();
    slotsMade_ = false;
}

void SceneDeformers::add(ShapeInstance& instance, const SceneShape& base)
{
    if (!instance.deformed) return;
    slotsMade_ = false;
    auto d = std::make_unique<Deformer>();
    d->instance = &instance;
    d->posed = instance.deformed;
    d->skin = instance.skin;
    d->morph = instance.morph;
    const int vertices = d->posed->vertexCount();
    const int normals = d->posed->normalCount();
    d->restPositions.assign(d->posed->deformedPositions(), d->posed->deformedPositions() + vertices);
    d->restNormals.assign(d->posed->deformedNormals(), d->posed->deformedNormals() + normals);
    d->normalVertex.assign(static_cast<std::size_t>(normals), -1);
    for (int c = 0; c < base.cornerCount(); ++c) {
        const SceneShape::Corner& corner = base.corner(c);
        if (corner.normal < 0 || corner.normal >= normals || corner.position < 0 || corner.position >= vertices)
            continue;
        int& follows = d->normalVertex[static_cast<std::size_t>(corner.normal)];
        if (follows < 0) follows = corner.position;
    }
    if (d->morph) {
        for (std::size_t t = 0; t < d->morph->targets.size(); ++t) {
            const SceneShape* target = d->morph->targets[t];
            if (!target || target->vertexCount() != vertices) continue;
            Deformer::Target kept;
            kept.weight = static_cast<int>(t);
            kept.positions.reserve(static_cast<std::size_t>(vertices));
            for (int i = 0; i < vertices; ++i) kept.positions.push_back(target->vertex(i));
            if (target->normalCount() == normals) {
                kept.normals.reserve(static_cast<std::size_t>(normals));
                for (int i = 0; i < normals; ++i) kept.normals.push_back(target->normal(i));
            }
            d->targets.push_back(std::move(kept));
        }
        d->morphedPositions = d->restPositions;
        d->morphedNormals = d->restNormals;
    }
    if (d->skin) {
        // A skin whose indices name nothing it holds is not read at all.
        const SceneSkin& skin = *d->skin;
        bool sound = skin.inverseBindMatrices.size() >= skin.joints.size();
        for (std::size_t v = 0; sound && v + 1 < skin.vertexFirst.size(); ++v)
            sound = skin.vertexFirst[v] >= 0 && skin.vertexFirst[v] <= skin.vertexFirst[v + 1] &&
                    skin.vertexFirst[v + 1] <= static_cast<std::int64_t>(skin.influences.size());
        for (std::size_t i = 0; sound && i < skin.influences.size(); ++i)
            sound = skin.influences[i].joint >= -1 &&
                    skin.influences[i].joint < static_cast<int>(skin.joints.size());
        if (!sound) d->skin = nullptr;
    }
    if (d->skin) {
        const std::size_t joints = d->skin->joints.size();
        std::vector<double> weights(joints, 0.0);
        for (const SceneSkin::Influence& influence : d->skin->influences)
            if (influence.joint >= 0 && static_cast<std::size_t>(influence.joint) < joints)
                weights[static_cast<std::size_t>(influence.joint)] += influence.weight;
        for (std::size_t j = 0; j < joints; ++j)
            if (weights[j] > 0.0 && (d->dominant < 0 || weights[j] > weights[static_cast<std::size_t>(d->dominant)]))
                d->dominant = static_cast<int>(j);
        d->matrices.assign(12 * (joints + 1), 0.0f);
        d->normalMatrices.assign(9 * (joints + 1), 0.0f);
    }
    deformers_.push_back(std::move(d));
}

void SceneDeformers::pose(const SceneModel& model)
{
    if (deformers_.empty()) return;
    // The worlds of the joints and instances, where the walk first places them.
    if (!slotsMade_) {
        nodeSlots_.clear();
        instanceSlots_.clear();
        for (std::size_t i = 0; i < deformers_.size(); ++i) {
            Deformer& d = *deformers_[i];
            instanceSlots_.emplace(d.instance, static_cast<int>(i));
            d.jointSlots.clear();
            if (!d.skin) continue;
            for (const SceneNode* joint : d.skin->joints)
                d.jointSlots.push_back(
                    joint ? nodeSlots_.emplace(joint, static_cast<int>(nodeSlots_.size())).first->second : -1);
        }
        slotsMade_ = true;
    }
    const auto& nodeSlots = nodeSlots_;
    const auto& instanceSlots = instanceSlots_;
    struct Gather : SceneVisitor {
        const std::unordered_map<const SceneNode*, int>& nodeSlots;
        const std::unordered_map<const ShapeInstance*, int>& instanceSlots;
        std::vector<SceneMatrix> nodeWorlds;
        std::vector<char> nodeFound;
        std::vector<SceneMatrix> instanceWorlds;
        std::vector<char> instanceFound;

        Gather(const std::unordered_map<const SceneNode*, int>& nodes,
               const std::unordered_map<const ShapeInstance*, int>& instances)
            : nodeSlots(nodes), instanceSlots(instances), nodeWorlds(nodes.size()), nodeFound(nodes.size(), 0),
              instanceWorlds(instances.size()), instanceFound(instances.size(), 0)
        {
        }
        void enter(const Placement& place, std::size_t entries)
        {
            const auto node = nodeSlots.find(place.node);
            if (node != nodeSlots.end() && !nodeFound[static_cast<std::size_t>(node->second)]) {
                nodeWorlds[static_cast<std::size_t>(node->second)] = *place.world;
                nodeFound[static_cast<std::size_t>(node->second)] = 1;
            }
            for (std::size_t i = 0; i < entries; ++i) {
                const ShapeInstance* instance = place.node->shapeInstanceAt(static_cast<int>(i));
                if (!instance) continue;
                const auto found = instanceSlots.find(instance);
                if (found == instanceSlots.end() || instanceFound[static_cast<std::size_t>(found->second)]) continue;
                instanceWorlds[static_cast<std::size_t>(found->second)] = *place.world;
                instanceFound[static_cast<std::size_t>(found->second)] = 1;
            }
        }
    } gather(nodeSlots, instanceSlots);
    model.walk(gather);

    std::vector<const SceneMatrix*> joints;
    for (std::size_t i = 0; i < deformers_.size(); ++i) {
        if (!gather.instanceFound[i]) continue;  // not drawn: left as it is
        Deformer& d = *deformers_[i];
        joints.clear();
        for (int slot : d.jointSlots)
            joints.push_back(slot >= 0 && gather.nodeFound[static_cast<std::size_t>(slot)]
                                 ? &gather.nodeWorlds[static_cast<std::size_t>(slot)]
                                 : nullptr);
        poseOne(d, &gather.instanceWorlds[i], joints);
    }
}

void SceneDeformers::poseOne(Deformer& d, const SceneMatrix* world, const std::vector<const SceneMatrix*>& joints)
{
    const int vertices = static_cast<int>(d.restPositions.size());
    const int normals = static_cast<int>(d.restNormals.size());
    const std::size_t jointCount = joints.size();
    bool mirrors = false;
    if (d.skin) {
        // Each joint's matrix once: into the frame the entry draws in, the
        // instance node's under the instance's own transform.
        const SceneMatrix toNode = d.instance->transformed
                                       ? multiplyMatrices(affineInverse(d.instance->transform), affineInverse(*world))
                                       : affineInverse(*world);
        const SceneMatrix& bindShape = d.skin->bindShape;
        const SceneMatrix rest = d.instance->transformed
                                     ? multiplyMatrices(affineInverse(d.instance->transform), bindShape)
                                     : bindShape;
        for (std::size_t j = 0; j <= jointCount; ++j) {
            SceneMatrix k = rest;
            if (j < jointCount && joints[j] && j < d.skin->inverseBindMatrices.size())
                k = multiplyMatrices(multiplyMatrices(toNode, *joints[j]),
                                     multiplyMatrices(d.skin->inverseBindMatrices[j], bindShape));
            packMatrix(k, &d.matrices[12 * j], &d.normalMatrices[9 * j]);
            if (static_cast<int>(j) == (d.dominant < 0 ? static_cast<int>(jointCount) : d.dominant))
                mirrors = determinant3(k) < 0.0;
        }
    }
    // Nothing moved since the last pose: the arrays are still right.
    std::vector<float> key(d.matrices);
    if (d.morph) key.insert(key.end(), d.morph->weights.begin(), d.morph->weights.end());
    if (d.posedOnce && key == d.lastKey) return;
    d.lastKey.swap(key);
    d.posedOnce = true;

    const int threads =
        threads_ > 0 ? threads_
                     : std::max(1, std::min<int>({kMaxThreads, static_cast<int>(std::thread::hardware_concurrency()),
                                                  std::max(vertices, normals) / kVerticesPerThread}));
    Vec3* outPositions = d.posed->deformedPositions();
    Vec3* outNormals = d.posed->deformedNormals();
    const Vec3* inPositions = d.restPositions.data();
    const Vec3* inNormals = d.restNormals.data();
    if (d.morph) {
        // The blend, into the skin's input (or, without one, the output).
        // Whole targets take their weights from the base; offsets add to it.
        const bool offsets = d.morph->method == SceneMorph::Method::Relative;
        float restWeight = 1.0f;
        std::vector<float> weights;
        for (const Deformer::Target& target : d.targets) {
            const std::size_t w = static_cast<std::size_t>(target.weight);
            weights.push_back(w < d.morph->weights.size() ? d.morph->weights[w] : 0.0f);
            if (!offsets) restWeight -= weights.back();
        }
        Vec3* blendPositions = d.skin ? d.morphedPositions.data() : outPositions;
        Vec3* blendNormals = d.skin ? d.morphedNormals.data() : outNormals;
        const auto blend = [&](const Vec3* rest, Vec3* out, bool normal, int first, int end) {
            for (int v = first; v < end; ++v) {
                float x = rest[v][0] * restWeight, y = rest[v][1] * restWeight, z = rest[v][2] * restWeight;
                for (std::size_t t = 0; t < d.targets.size(); ++t) {
                    const std::vector<Vec3>& from = normal ? d.targets[t].normals : d.targets[t].positions;
                    if (from.empty() && offsets) continue;
                    const Vec3& p = from.empty() ? rest[v] : from[static_cast<std::size_t>(v)];
                    x += weights[t] * p[0];
                    y += weights[t] * p[1];
                    z += weights[t] * p[2];
                }
                out[v] = normal ? unitAtNormalScale(x, y, z) : Vec3{x, y, z};
            }
        };
        split(vertices, threads, [&](int first, int end) { blend(inPositions, blendPositions, false, first, end); });
        split(normals, threads, [&](int first, int end) { blend(inNormals, blendNormals, true, first, end); });
        inPositions = blendPositions;
        inNormals = blendNormals;
    }
    if (d.skin) {
        const std::vector<std::int64_t>& firsts = d.skin->vertexFirst;
        const SceneSkin::Influence* influences = d.skin->influences.data();
        const int skinned = std::min<int>(vertices, static_cast<int>(std::max<std::size_t>(firsts.size(), 1) - 1));
        const float* matrices = d.matrices.data();
        const float* normalMatrices = d.normalMatrices.data();
        const int bind = static_cast<int>(jointCount);
        split(vertices, threads, [&](int first, int end) {
            for (int v = first; v < end; ++v) {
                float m[12];
                const std::int64_t from = v < skinned ? firsts[static_cast<std::size_t>(v)] : 0;
                const std::int64_t to = v < skinned ? firsts[static_cast<std::size_t>(v) + 1] : 0;
                blendMatrices(m, matrices, bind, influences, from, to);
                const Vec3 p = inPositions[v];
                outPositions[v] = {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3],
                                   m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
                                   m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
            }
        });
        const int* follows = d.normalVertex.data();
        split(normals, threads, [&](int first, int end) {
            for (int n = first; n < end; ++n) {
                float m[9];
                const int v = follows[n];
                const std::int64_t from = v >= 0 && v < skinned ? firsts[static_cast<std::size_t>(v)] : 0;
                const std::int64_t to = v >= 0 && v < skinned ? firsts[static_cast<std::size_t>(v) + 1] : 0;
                blendMatrices(m, normalMatrices, bind, influences, from, to);
                const Vec3 q = inNormals[n];
                outNormals[n] = unitAtNormalScale(m[0] * q[0] + m[1] * q[1] + m[2] * q[2],
                                                  m[3] * q[0] + m[4] * q[1] + m[5] * q[2],
                                                  m[6] * q[0] + m[7] * q[1] + m[8] * q[2]);
            }
        });
        d.instance->deformMirrors = mirrors;
    }
    d.posed->deformed();
}
