/*
 * Reads a COLLADA document into a SceneModel by passing over one XmlReader several times, each
 * pass taking its own kind of content. The first pass collects settings, material bindings,
 * controllers and animations from the whole document, because the geometry passes need what the
 * scenes write further down. Geometry is read twice, once to count and reserve room and once to
 * fill it. Two models and their name tables are swapped as a pair while building, so a load that
 * fails midway can bring back the earlier model. Node instances, skins, morphs and animations may
 * point to things written later, so they are resolved after the reader is closed.
 */
#include "collada/ColladaLoader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <new>
#include <set>
#include <unordered_set>

#include "base/ErrorLog.h"
#include "base/LoadFailure.h"
#include "base/NumberText.h"
#include "collada/DocumentImages.h"
#include "collada/PrimitiveReader.h"
#include "collada/TransformStack.h"
#include "collada/XmlReader.h"

namespace {

// Counts a trailing partial group as a whole one: 7 numbers in threes give (7 + 3 - 1) / 3 = 3
// groups. It expects a from zero up and b above zero.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return (a + b - 1) / b;
}

// An announced array count, bounded likewise by the numbers present.
std::int64_t elementsOf(int count, int numbers, int groupSize)
{
    // An announced count is rounded down and the numbers present are rounded up, and the smaller
    // wins. With groups of 3, a count of 300 over 7 numbers gives min(100, 3) = 3; a negative
    // count gives 0.
    return std::min<std::int64_t>(std::max(count, 0) / groupSize, ceilDiv(numbers, groupSize));
}

}  // namespace

// Both models exist from the start, so beginning a load needs a swap and a reset but no new model.
ColladaLoader::ColladaLoader(ErrorLog& log)
    : log_(log),
      reader_(std::make_unique<XmlReader>()),
      model_(std::make_unique<SceneModel>(log)),
      previous_(std::make_unique<SceneModel>(log))
{
}

// Defined here, where XmlReader is a complete type, as unique_ptr needs in order to delete it.
ColladaLoader::~ColladaLoader() = default;

// --- Helpers ---

bool ColladaLoader::isElement(std::string_view name, bool open) const
{
    return reader_->tagName() == name && reader_->isOpen() == open;
}

std::string ColladaLoader::attributeText(std::string_view name) const
{
    // A missing attribute and an empty one both give empty text; callers that must tell them apart
    // ask the reader directly. The cut to kMaxWorkText falls on ids where they are stored as well
    // as where they are looked up, so overlong ones still compare alike.
    const char* value = reader_->attribute(name);
    return value ? std::string(value).substr(0, kMaxWorkText) : std::string();
}

int ColladaLoader::attributeInt(std::string_view name) const
{
    // A missing attribute reads as 0. Where absence must differ from a written 0, as for an
    // accessor's count or an input's set, gatherSource asks the reader itself and passes -1.
    const char* value = reader_->attribute(name);
    return value ? numtext::toInt(value) : 0;
}

// The three tables belong to one model: two hold its material and shape indices and the slots are
// keyed by shape address. They must be cleared and swapped together with that model.
void ColladaLoader::Names::clear()
{
    entryEffects.clear();
    shapeIds.clear();
    slots.clear();
}

const std::string& ColladaLoader::effectReference(int entry) const
{
    // The function returns a reference, so an entry out of range needs an empty string that
    // outlives the call.
    static const std::string none;
    return entry >= 0 && static_cast<std::size_t>(entry) < names_.entryEffects.size()
               ? names_.entryEffects[static_cast<std::size_t>(entry)]
               : none;
}

int ColladaLoader::materialSlot(const SceneShape& shape, const std::string& symbol) const
{
    // Looks up without adding, unlike slotFor: a shape with no slots and a symbol the shape never
    // used both give -1.
    auto slots = names_.slots.find(&shape);
    if (slots == names_.slots.end()) return -1;
    auto found = slots->second.find(symbol);
    return found == slots->second.end() ? -1 : found->second;
}

int ColladaLoader::slotFor(const SceneShape& shape, const std::string& symbol)
{
    // A new symbol is numbered by how many the shape has already, and emplace leaves a known
    // symbol as it was. The symbols red, blue, red give slots 0, 1, 0.
    auto& slots = names_.slots[&shape];
    return slots.emplace(symbol, static_cast<int>(slots.size())).first->second;
}

void ColladaLoader::addMaterialEntry(const std::string& effectReference, double r, double g, double b,
                                     const std::string& textureName)
{
    SceneMaterial material;
    material.red = static_cast<float>(r);
    material.green = static_cast<float>(g);
    material.blue = static_cast<float>(b);
    material.textureName = textureName;
    // The reference is listed only when the model took the material. This keeps a position in
    // entryEffects equal to the model's material index, which effectReference and readMaterials
    // rely on.
    if (model_->addMaterial(material, effectReference)) names_.entryEffects.push_back(effectReference);
}

int ColladaLoader::shapeIndex(std::string_view id) const
{
    auto found = names_.shapeIds.find(std::string(id));
    return found == names_.shapeIds.end() ? -1 : found->second;
}

SceneShape* ColladaLoader::shapeById(std::string_view id) const
{
    const int index = shapeIndex(id);
    return index < 0 ? nullptr : model_->shapeAt(index);
}

SceneShape* ColladaLoader::shapeByUrl(const std::string& reference) const
{
    return shapeById(collada::referenceId(reference));
}

SceneNode* ColladaLoader::findInstanceTarget(const std::string& name)
{
    // Top library nodes are tried first, so one of them wins over a nested node with the same id
    // even if the nested one was written earlier. The index of all ids is built only when this
    // search fails.
    for (int i = 0; i < model_->libraryNodeCount(); ++i) {
        SceneNode* node = model_->libraryNodeAt(i);
        if (node && node->name() == name) return node;
    }
    makeNodeIds();
    auto found = nodeIds_.find(name);
    return found == nodeIds_.end() ? nullptr : found->second;
}

void ColladaLoader::makeNodeIds()
{
    // The index is built at most once per load, on the first lookup that needs it. It holds plain
    // node pointers, so loadDocument resets the flag once a new tree has been read.
    if (!nodeIdsMade_) {
        // Every node the document wrote, library first, each tree in document
        // order; the first of an id holds.
        nodeIds_.clear();
        // An explicit stack takes the place of recursion, so deep nesting in a document costs heap
        // and not call stack.
        std::vector<SceneNode*> pending;
        for (int list = 0; list < 2; ++list) {
            const int count = list == 0 ? model_->libraryNodeCount() : model_->rootNodeCount();
            for (int t = 0; t < count; ++t) {
                SceneNode* top = list == 0 ? model_->libraryNodeAt(t) : model_->rootNodeAt(t);
                if (!top) continue;
                pending.push_back(top);
                while (!pending.empty()) {
                    SceneNode* node = pending.back();
                    pending.pop_back();
                    // An instance node carries the name of the node it refers to, so entering it
                    // would let a reference pass for its target. emplace keeps the first node of a
                    // repeated id.
                    if (!node->isInstance() && !node->name().empty()) nodeIds_.emplace(node->name(), node);
                    // Children are pushed last to first so that they pop first to last: for
                    // children A and B, the whole subtree of A is visited before B.
                    for (int i = node->childCount() - 1; i >= 0; --i)
                        if (SceneNode* child = node->childAt(i)) pending.push_back(child);
                }
            }
        }
        nodeIdsMade_ = true;
    }
}

void ColladaLoader::stripHash(std::string& text)
{
    // Takes off one leading hash and leaves text without one unchanged, so plain ids can be passed
    // too.
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
}

template <typename Handler>
void ColladaLoader::scanLibrary(std::string_view library, Handler handle)
{
    // The rewind makes a pass independent of where the one before it stopped. The scan goes on
    // after a library ends, so several libraries of the same name are read. The handler is called
    // for opening and closing tags alike and may move the reader on itself; the scan resumes from
    // where it left it.
    reader_->rewind();
    while (reader_->nextElement()) {
        if (!isElement(library, true)) continue;
        while (reader_->nextElement() && !isElement(library, false)) handle();
    }
}

// --- Loading ---

SceneModel* ColladaLoader::load(const std::string& path, DocumentImages* images, ColladaRefusal* refusal)
{
    // The image store may be null: image files are then not loaded and texture names resolve to
    // kNoTexture.
    images_ = images;
    ColladaRefusal why;
    SceneModel* loaded = nullptr;
    // Only running out of memory is turned into a refusal here. loaded is still null at that
    // point, and building_ tells whether the models have been swapped and must be swapped back.
    try {
        loaded = loadDocument(path, why);
    } catch (const std::bad_alloc&) {
        // What was read so far goes, with the memory it held; the model
        // first, so that closing the reader has memory to work with.
        if (building_) restorePrevious();
        numbers_.release();
        meshes_.clear();
        animations_.clear();
        nodeSids_.clear();
        reader_->close();
        why = {ColladaRefusal::Kind::OutOfMemory, kOutOfMemoryReason};
    }
    // Written on success as well, with the untouched default, so a caller's refusal from an
    // earlier load does not linger.
    if (refusal) *refusal = why;
    return loaded;
}

void ColladaLoader::beginModel(const std::string& path)
{
    // The current model becomes the previous one and the spare is emptied and filled. The names go
    // along because their indices and shape pointers mean something only for their own model.
    std::swap(model_, previous_);
    std::swap(names_, previousNames_);
    // Set straight after the swaps and before anything that may allocate, so that a failure in
    // setName already leads to restorePrevious.
    building_ = true;
    model_->reset();
    names_.clear();
    model_->setName(path);
}

void ColladaLoader::restorePrevious()
{
    // The half-read model is emptied before the swap, while model_ still names it; after the swap
    // the same call would empty the model being brought back.
    model_->reset();
    names_.clear();
    std::swap(model_, previous_);
    std::swap(names_, previousNames_);
    building_ = false;
}

SceneModel* ColladaLoader::loadDocument(const std::string& path, ColladaRefusal& refusal)
{
    // This refusal empties the current model and its names, while the refusals after it that come
    // before beginModel leave them as they are.
    if (path.size() > kMaxPath) {
        model_->reset();
        names_.clear();
        refusal = {ColladaRefusal::Kind::PathTooLong, "the file name is longer than 255 characters"};
        return nullptr;
    }

    ErrorLog& log = log_;
    log.writeLine(1, "\n\nLoading collada file: " + path);
    log.reset();
    path_ = path;

    if (!reader_->open(path)) {
        log.writeReport();
        refusal = {ColladaRefusal::Kind::CannotOpen, kCannotOpenReason};
        return nullptr;
    }
    if (documentCheck_) {
        // Nothing is touched before the file is known to be a document: the
        // one on screen stays as it is.
        const XmlProblem problem = reader_->checkDocument("COLLADA");
        // A file that changed during the check is refused as changed whatever the check found, and
        // the problem is then not logged, since it may not be true of the file as it now stands.
        const bool changed = reader_->changed();  // what was checked is not the file
        if (changed || !problem.readable()) {
            reader_->close();
            if (!changed) log.addError(2, problem.reason, path_);
            log.writeReport();
            refusal = changed ? ColladaRefusal{ColladaRefusal::Kind::Changed, kFileChangedReason}
                              : ColladaRefusal{ColladaRefusal::Kind::Unreadable, problem.reason};
            return nullptr;
        }
    }

    // From here on the spare model is being filled, so leaving without a result has to go through
    // restorePrevious.
    beginModel(path);
    // Every pass below starts with a rewind: settings, images, effects,
    // materials, geometry counts and data, library nodes, visual scenes.
    reader_->reportProgress(8);
    binding_.reset();
    controllers_.reset();
    // A load cut short by lack of memory can leave entries here, keyed by instances of a model
    // that has since been emptied. openDeformer_ points into this map, so the two are cleared
    // together.
    pendingDeformers_.clear();
    openDeformer_ = nullptr;
    deformerLimitReported_ = false;
    deformerReports_.clear();
    meshes_.clear();
    openInstance_ = OpenInstance{};
    animations_.clear();
    nodeSids_.clear();
    // Must run before the other passes: bind and texCoordSet in readGeometries use the material
    // bindings and vertex inputs gathered here, and readNode resolves its controllers from them.
    readDocumentSettings();
    readImages();
    readEffects();
    readMaterials();
    // Needs the images loaded and the materials made, so it follows those passes.
    model_->resolveTextures([this](const std::string& name) {
        return images_ ? images_->find(name) : SceneMaterial::kNoTexture;
    });
    // Makes the shapes, reserves their room and records in meshes_ how each geometry is to be
    // read; readGeometries finds its shapes by the ids entered here.
    countGeometries();
    readGeometries();
    model_->checkShapeIndices();
    readLibraryNodes();
    readVisualScenes();
    reader_->close();
    numbers_.clear();  // its pieces viewed the document's text
    meshes_.clear();
    if (reader_->changed()) {
        // Read past the file's new end: what was read is not the document.
        restorePrevious();
        log.writeReport();
        refusal = {ColladaRefusal::Kind::Changed, kFileChangedReason};
        return nullptr;
    }

    // The nodes indexed by an earlier load are gone, so the first lookup below must build the
    // index anew from this model.
    nodeIdsMade_ = false;
    model_->resolveInstances([this](const std::string& name) { return findInstanceTarget(name); });
    resolveDeformers();
    resolveAnimations();  // after the morphs it may address are made
    // The last lookups by id are done, and the index would otherwise keep pointers into a model
    // that a later load empties.
    nodeIds_.clear();
    model_->poseDeformers();
    // Logged but not refused: a document of lines alone, or an empty one, still becomes the
    // current model.
    if (model_->totalTriangles() == 0) log.addError(2, "No triangles found", path_);
    log.writeReport();
    // The document read replaces the one on screen, whose memory goes now.
    previous_->reset();
    previousNames_.clear();
    // Stays set until now so that running out of memory while resolving or posing still brings
    // back the earlier model.
    building_ = false;
    return model_.get();
}

void ColladaLoader::readDocumentSettings()
{
    // Only the first up_axis and the first unit count. A first unit without a usable meter
    // attribute still uses up the turn, and the model keeps the unit it had.
    bool upAxisRead = false;
    bool unitRead = false;
    bool held = false;  // the current element is still to be handled
    reader_->rewind();
    while (held || reader_->nextElement()) {
        held = false;
        // The animations are asked first, and what they take is kept from the branches below, so a
        // source or float_array of an animation is not mistaken for one of a controller.
        if (animations_.take(*reader_, numbers_)) continue;
        if (isElement("instance_material", true)) {
            if (reader_->attribute("symbol") && reader_->attribute("target"))
                binding_.addInstanceMaterial(attributeText("symbol"), attributeText("target"));
        } else if (isElement("bind_vertex_input", true)) {
            if (attributeText("input_semantic") == "TEXCOORD" && reader_->attribute("semantic"))
                binding_.addVertexInput(attributeText("semantic"), attributeInt("input_set"));
        } else if (isElement("controller", true)) {
            controllers_.begin(attributeText("id"));
        } else if (isElement("controller", false)) {
            controllers_.end();
        } else if (isElement("skin", true) || isElement("morph", true)) {
            if (reader_->attribute("source")) controllers_.source(attributeText("source"));
            if (isElement("skin", true)) controllers_.skin();
            else controllers_.morph(attributeText("method"));
        } else if (controllers_.open() && reader_->tagName() == "source") {
            // Meshes have source elements too; the test for an open controller keeps those out of
            // the controllers.
            if (reader_->isOpen()) controllers_.beginSource(attributeText("id"));
            else controllers_.endSource();
        } else if (controllers_.open() && (isElement("Name_array", true) || isElement("IDREF_array", true))) {
            const bool ids = isElement("IDREF_array", true);
            controllers_.names(reader_->arrayText(), ids);
        } else if (controllers_.open() && isElement("float_array", true)) {
            controllers_.numbers(reader_->arrayText());
        } else if (controllers_.open() && (reader_->tagName() == "joints" || reader_->tagName() == "vertex_weights" ||
                                           reader_->tagName() == "targets")) {
            // A closing tag passes an empty name in place of the block's own, so the inputs that
            // follow are not counted to a block that has ended.
            controllers_.beginBlock(reader_->isOpen() ? reader_->tagName() : std::string_view());
        } else if (controllers_.open() && isElement("input", true)) {
            controllers_.input(attributeText("semantic"), attributeText("source"), attributeInt("offset"));
        } else if (controllers_.open() && isElement("vcount", true)) {
            controllers_.vcount(reader_->arrayText());
        } else if (controllers_.open() && isElement("v", true)) {
            controllers_.v(reader_->arrayText());
        } else if (isElement("bind_shape_matrix", true)) {
            // Even when a matrix is cut short, matrix_ is fully set, with zeros in the rows not
            // reached. The element that cut it short is then handled in the next round without
            // moving the reader.
            held = readMatrix();
            controllers_.bindShapeMatrix(matrix_);
        } else if (isElement("up_axis", true) && !upAxisRead) {
            splitNumbers(reader_->textView());  // the word, without its blanks
            model_->setYUp(number(0) == "Y_UP");
            upAxisRead = true;
        } else if (isElement("unit", true) && !unitRead) {
            if (const char* meter = reader_->attribute("meter")) {
                const double meters = numtext::toDouble(meter);
                // The first comparison turns away zero, negative values and NaN, the second
                // infinity.
                if (meters > 0.0 && meters < HUGE_VAL) model_->setUnitMeter(meters);
            }
            unitRead = true;
        }
    }
}

void ColladaLoader::readImages()
{
    scanLibrary("library_images", [&] {
        if (!isElement("image", true)) return;
        elementId_ = attributeText("id");
        // The id is entered whether or not there is an image store, so effects can still resolve
        // to the image's name.
        binding_.addImage(elementId_);
        // Only an init_from that is the very next element after the image tag is loaded. The id
        // had to be read before this step, because attributes belong to the current element.
        if (!reader_->nextElement()) return;
        if (isElement("init_from", true) && images_) collada::loadImage(*images_, elementId_, reader_->text(), log_);
    });
}

void ColladaLoader::readNewParam()
{
    // Read first, since the loop below moves off the newparam tag that carries it.
    const std::string sid = attributeText("sid");
    while (reader_->nextElement() && !isElement("newparam", false)) {
        if (isElement("init_from", true)) {
            // Splitting and taking the first piece drops the blanks and line breaks around the id.
            splitNumbers(reader_->textView());
            binding_.addSurface(sid, std::string(number(0)));
        } else if (isElement("source", true)) {
            splitNumbers(reader_->textView());
            binding_.addSampler(sid, std::string(number(0)));
        } else if (isElement("instance_image", true)) {
            // An instance_image names its image directly, so it is entered as a surface under this
            // parameter's sid. The hash goes because image ids were entered without one.
            std::string url = attributeText("url");
            stripHash(url);
            binding_.addSurface(sid, url);
        }
    }
}

void ColladaLoader::readEffects()
{
    reader_->rewind();
    // Made before any effect so that it gets index 0, the entry readGeometries falls back on for a
    // primitive without a material.
    addMaterialEntry("default", 0.7, 0.7, 0.7, "");
    while (reader_->nextElement()) {
        if (!isElement("library_effects", true)) continue;
        while (reader_->nextElement() && !isElement("library_effects", false)) {
            if (!isElement("effect", true)) continue;
            elementId_ = attributeText("id");
            binding_.beginEffect();
            bool diffuseFound = false;
            while (reader_->nextElement() && !isElement("effect", false)) {
                if (isElement("newparam", true)) {
                    readNewParam();
                    continue;
                }
                // Of an effect's shading values only diffuse is used; the other elements are
                // passed over one by one until the effect ends.
                if (!isElement("diffuse", true)) continue;
                if (!reader_->nextElement()) break;
                if (reader_->tagName() == "color") {
                    splitNumbers(reader_->textView());
                    // The reference is built in the work text itself.
                    elementId_ = ("#" + elementId_).substr(0, kMaxWorkText);
                    // The first three numbers are the colour and a fourth is not used: "0.8 0.2
                    // 0.1 1" gives red 0.8, green 0.2, blue 0.1.
                    addMaterialEntry(elementId_, numberAsDouble(0), numberAsDouble(1), numberAsDouble(2), "");
                    diffuseFound = true;
                } else if (reader_->tagName() == "texture") {
                    // The texture attribute usually names a sampler parameter, which leads over a
                    // surface to an image. Parameters are looked up as read so far, and
                    // readNewParam has entered those written before this point in the effect.
                    const std::string texture = binding_.diffuseTexture(attributeText("texture"));
                    elementId_ = ("#" + elementId_).substr(0, kMaxWorkText);
                    addMaterialEntry(elementId_, 1.0, 1.0, 1.0, texture);
                    // Kept under the same reference as the material entry, so that readGeometries
                    // can go from an entry through effectReference to the texture coordinate set
                    // its corners should use.
                    binding_.addEffectTexCoord(elementId_, attributeText("texcoord"));
                    diffuseFound = true;
                }
            }
            if (!diffuseFound) {
                log_.addError(3, "Textures are unsupported. Default material used.", elementId_);
                addMaterialEntry(elementId_, 0.5, 0.5, 0.5, "");
            }
        }
    }
}

void ColladaLoader::readMaterials()
{
    scanLibrary("library_materials", [&] {
        if (!isElement("material", true)) return;
        // The name and the id are taken before the reader moves on to instance_effect, which has
        // attributes of its own.
        materialName_ = attributeText("name");
        const std::string id = attributeText("id");
        if (!reader_->nextElement()) return;
        if (!isElement("instance_effect", true)) return;
        const std::string url = attributeText("url");
        // The first entry made from the effect takes the material's name.
        const auto& effects = names_.entryEffects;
        // The url is compared as written, hash included, because readEffects stored its references
        // in that form and cut them to the same length.
        const auto entry = std::find(effects.begin(), effects.end(), url);
        if (entry != effects.end()) model_->setMaterialName(static_cast<int>(entry - effects.begin()), materialName_);
        // Recorded even when no entry was made from the effect; in that case only the naming is
        // left out.
        binding_.addMaterial(id, url);
    });
}

bool ColladaLoader::gatherSource(collada::MeshSources& mesh)
{
    // Returns true when the element described mesh data and was used up, and false when the caller
    // should go on and test it as a primitive.
    const std::string_view tag = reader_->tagName();
    const bool open = reader_->isOpen();
    if (tag == "source") {
        if (open) mesh.beginSource(attributeText("id"));
        else mesh.endSource();
    } else if (tag == "vertices") {
        if (open) mesh.beginVertices(attributeText("id"));
        else mesh.endVertices();
    } else if (tag == "accessor" && open && mesh.inSource()) {
        // A missing count is passed as -1, so that it stays distinct from an accessor that
        // announces 0 elements.
        const char* count = reader_->attribute("count");
        const char* offset = reader_->attribute("offset");
        mesh.accessor(count ? numtext::toInt(count) : -1, attributeInt("stride"), offset ? numtext::toInt(offset) : 0);
    } else if (tag == "param" && open && mesh.inSource()) {
        // In COLLADA a param without a name marks a number to be skipped, so the unnamed ones are
        // passed on too; leaving them out would shift the components after them.
        mesh.param(reader_->attribute("name") != nullptr);
    } else if (tag == "input" && mesh.inVertices()) {
        // Only inputs inside vertices are taken here. A missing set becomes -1, since 0 is a set a
        // document can name.
        const char* set = reader_->attribute("set");
        mesh.input({attributeText("semantic"), std::string(collada::referenceId(attributeText("source"))),
                    attributeInt("offset"), set ? numtext::toInt(set) : -1});
    } else {
        return false;
    }
    return true;
}

void ColladaLoader::countGeometries()
{
    // The same reader class serves both geometry passes. In this one it gets no sink, so it only
    // counts, and it reports to mesh, which is one object cleared for each geometry, so the
    // pointer given below stays valid.
    collada::PrimitiveReader primitives(*reader_, numbers_);
    collada::MeshSources mesh;
    primitives.gatherInto(&mesh);
    reader_->rewind();
    while (reader_->nextElement()) {
        if (!isElement("geometry", true)) continue;
        geometryId_ = attributeText("id");
        mesh.clear();
        int arrays = 0;
        // Used only for a geometry that is not read by its sources. Its first three float arrays
        // are then positions, normals and texture coordinates, in that order.
        std::int64_t capacity[3] = {0, 0, 0};
        std::int64_t triangles = 0;
        std::int64_t lines = 0;
        bool hasTriangles = false;
        bool hasLines = false;
        while (reader_->nextElement() && !isElement("geometry", false)) {
            if (isElement("float_array", true)) {
                lastArrayId_ = attributeText("id");
                int count = attributeInt("count");
                // Both the announced count and the numbers really present are kept, so that a
                // document cannot reserve room for far more than it holds.
                int numbers = countNumbers(reader_->arrayText());
                mesh.floatArray(lastArrayId_, count, numbers);
                if (arrays < 3) {
                    // The third array holds pairs and the first two hold triples: 8 numbers
                    // announced and present make 4 texture coordinates.
                    capacity[arrays] = elementsOf(count, numbers, arrays == 2 ? 2 : 3);
                    ++arrays;
                }
                continue;
            }
            if (gatherSource(mesh)) continue;
            const collada::PrimitiveKind kind = collada::primitiveKind(reader_->tagName());
            if (kind == collada::PrimitiveKind::None || !reader_->isOpen()) continue;
            if (collada::isLines(kind)) {
                // The null sink makes this a pure count; readGeometries reads the same element
                // again with a sink that stores the segments.
                lines += primitives.readLines(kind, attributeInt("count"), nullptr).segments;
                hasLines = true;
                continue;
            }
            triangles += primitives.read(kind, attributeInt("count"), nullptr).triangles;
            hasTriangles = true;
        }
        // A geometry without triangles or lines gets no shape and no entry in shapeIds, so
        // readGeometries skips it and an instance of it finds nothing.
        if (!hasTriangles && !hasLines) continue;
        SceneShape* shape = model_->newShape();
        if (!shape) continue;
        shape->setId(geometryId_);
        // The index is that of the shape just added. emplace leaves the first entry in place when
        // an id is repeated.
        names_.shapeIds.emplace(geometryId_, model_->shapeCount() - 1);
        // Planned only now, at the end of the geometry, when the sources, the vertices and the
        // inputs of its primitives have been gathered.
        mesh.plan();
        if (mesh.bySources()) {
            // Each source's numbers kept once; every role reads them through
            // a view.
            for (const collada::StoredSource& kept : mesh.storedSources()) shape->addSource(kept.numbers, kept.normalsOnly);
            for (const collada::SourceUse& use : mesh.uses()) {
                const collada::MeshSource* source = mesh.source(use.source);
                // Texture coordinates are read as 2 components and the other roles as 3, which
                // also sets the default stride and the components picked from each element.
                const int width = use.role == collada::Role::TexCoord ? 2 : 3;
                SceneShape::SourceView view;
                // Refers to the stored copy and not to the source itself, so several uses can
                // share one set of numbers while keeping their own start, stride and components.
                view.source = mesh.storedOfSource(use.source);
                view.count = use.count;
                view.start = source->start();
                view.stride = source->stride(width);
                view.at = source->components(width);
                // The cast goes by value, so collada::Role and SceneShape::Role must number their
                // roles alike; a change to one needs the same change to the other.
                shape->addSourceView(static_cast<SceneShape::Role>(use.role), view);
            }
            // An entry under the shape's index tells readGeometries to fill this shape by sources;
            // a shape without an entry is filled by the order of its float arrays.
            meshes_[model_->shapeCount() - 1] = std::move(mesh);  // cleared at the next geometry
        } else {
            shape->addVertexCapacity(capacity[0]);
            shape->addNormalCapacity(capacity[1]);
            shape->addTexCoordCapacity(capacity[2]);
        }
        shape->addTriangleCapacity(triangles);
        model_->addTriangles(triangles);
        shape->addLineCapacity(lines);
        model_->addLines(lines);
    }
    // Comes after the last geometry, when the capacities of all shapes are known, and before
    // readGeometries adds the first number.
    model_->allocateShapes();
}

void ColladaLoader::readGeometries()
{
    collada::PrimitiveReader primitives(*reader_, numbers_);
    reader_->rewind();
    while (reader_->nextElement()) {
        if (!isElement("geometry", true)) continue;
        // Geometries that the counting pass gave no shape are left out here, so nothing is written
        // without reserved room.
        const int index = shapeIndex(attributeText("id"));
        if (index < 0) continue;
        currentShape_ = model_->shapeAt(index);
        auto planned = meshes_.find(index);
        const collada::MeshSources* mesh = planned == meshes_.end() ? nullptr : &planned->second;
        // Set anew for each geometry, since a null mesh also has to replace the plan of the
        // geometry before it.
        primitives.readBy(mesh);
        int arrays = 0;
        int ordinal = 0;  // of the float arrays, as the counting pass numbered them
        while (reader_->nextElement() && !isElement("geometry", false)) {
            if (isElement("float_array", true) && mesh) {
                lastArrayId_ = attributeText("id");
                // The ordinal goes up for each float array, kept or not, because storedOfArray
                // knows arrays by their position in the geometry and not by id.
                readSourceArray(*mesh, ordinal++, reader_->arrayText());
                continue;
            }
            if (isElement("float_array", true)) {
                lastArrayId_ = attributeText("id");
                const std::int64_t m = numbers_.splitDoubles(reader_->arrayText());
                ++arrays;
                if (arrays == 1) {
                    // A short last group still makes a vertex: 7 numbers give 3 vertices, the last
                    // of which starts at number 6.
                    for (std::int64_t i = 0; i < ceilDiv(m, 3); ++i)
                        currentShape_->addVertex(numberAsDouble(3 * i), numberAsDouble(3 * i + 1), numberAsDouble(3 * i + 2));
                } else if (arrays == 2) {
                    const double s = SceneShape::kDocumentNormalScale;
                    for (std::int64_t i = 0; i < ceilDiv(m, 3); ++i)
                        currentShape_->addNormal(numberAsDouble(3 * i) * s, numberAsDouble(3 * i + 1) * s,
                                                 numberAsDouble(3 * i + 2) * s);
                } else if (arrays == 3) {
                    for (std::int64_t i = 0; i < ceilDiv(m, 2); ++i)
                        currentShape_->addTexCoord(numberAsDouble(2 * i), numberAsDouble(2 * i + 1));
                }
                continue;
            }
            const collada::PrimitiveKind kind = collada::primitiveKind(reader_->tagName());
            if (kind == collada::PrimitiveKind::None || !reader_->isOpen()) continue;
            // Entry 0 is the one readEffects makes first, the default material.
            int material = 0;
            int slot = 0;
            if (reader_->attribute("material")) {
                materialName_ = attributeText("material");
                material = binding_.bind(*model_, names_.entryEffects, materialName_, log_);
                // The slot stands for the symbol within this shape, while material is the entry it
                // is bound to by default. Keeping both lets endShapeInstance rebind the runs of a
                // symbol for one placement without touching the shape.
                slot = slotFor(*currentShape_, materialName_);
            } else {
                log_.addError(2, "Triangles with no material", lastArrayId_);
                // The empty symbol gets a slot of its own, so these runs do not share a number
                // with runs that name a material.
                slot = slotFor(*currentShape_, "");
            }
            if (collada::isLines(kind)) {
                // The run is opened before the segments are read, so that those the sink adds fall
                // under this slot and material.
                currentShape_->beginLineRun(slot, material);
                const collada::PrimitiveReader::SegmentSink segments = [&](int a, int b) {
                    currentShape_->addLineSegment(a, b);
                };
                if (!primitives.readLines(kind, attributeInt("count"), &segments).foundP)
                    log_.addError(2, "Triangles <p> not found", materialName_);
                continue;
            }
            currentShape_->beginRun(slot, material);
            // Must be set before read, which picks the texture coordinates of each corner by it;
            // left out, the set of the primitive before would still apply.
            primitives.setTexCoordSet(binding_.texCoordSet(effectReference(material)));
            const collada::PrimitiveReader::CornerSink sink = [&](const collada::PrimitiveCorner& c) {
                currentShape_->addCorner(c.position, c.normal, c.texCoord, material, c.color);
            };
            if (!primitives.read(kind, attributeInt("count"), &sink).foundP)
                log_.addError(2, "Triangles <p> not found", materialName_);
        }
    }
    currentShape_ = nullptr;
}

void ColladaLoader::readSourceArray(const collada::MeshSources& mesh, int ordinal, std::string_view text)
{
    // The array is read once, into the one source that holds it, however
    // many roles read that source and whatever other arrays share its id.
    const int kept = mesh.storedOfArray(ordinal);
    // A negative index means that the plan keeps no copy of this array, so its text need not even
    // be split.
    if (kept < 0) return;
    const std::int64_t numbers = mesh.storedSources()[static_cast<std::size_t>(kept)].numbers;
    numbers_.splitDoubles(text);
    // The loop runs to the planned amount and not to what the split found, so the shape receives
    // exactly as many numbers as addSource announced for it.
    for (std::int64_t i = 0; i < numbers; ++i) currentShape_->addSourceNumber(kept, numberAsDouble(i));
}

void ColladaLoader::readLibraryNodes()
{
    scanLibrary("library_nodes", [&] {
        // Sees top nodes only, because readNode reads on to the closing tag of the node and takes
        // nested ones with it.
        if (!isElement("node", true)) return;
        nodeId_ = attributeText("id");
        auto node = std::make_unique<SceneNode>(nodeId_, log_);
        node->setSid(attributeText("sid"));
        // Taken before the model is offered the node, which may empty the unique_ptr. If the model
        // refuses it, the local pointer still owns the node until readNode is done, so raw is
        // valid either way.
        SceneNode* raw = node.get();
        noteSid(*raw);
        model_->addLibraryNode(node);
        readNode(*raw);  // a refused node is still read through, then dropped
    });
}

void ColladaLoader::readVisualScenes()
{
    scanLibrary("library_visual_scenes", [&] {
        if (!isElement("node", true)) return;
        nodeId_ = attributeText("id");
        auto node = std::make_unique<SceneNode>(nodeId_, log_);
        node->setSid(attributeText("sid"));
        SceneNode* raw = node.get();
        // Has to come before readNode, while the reader still stands on the node's own tag.
        noteSid(*raw);
        model_->addRootNode(node);
        readNode(*raw);
    });
}

void ColladaLoader::readNode(SceneNode& top)
{
    // Nodes whose closing tag is still to come, innermost last. Children the
    // parent refused are kept here until the node is read through.
    collada::TransformStack open;
    open.push(top);
    std::vector<std::unique_ptr<SceneNode>> refused;
    bool held = false;  // the current element is still to be handled
    // Ends when the top node's closing tag has emptied the stack, or when the document runs out.
    // Nesting is kept on this stack and not by recursion.
    while (!open.empty() && (held || reader_->nextElement())) {
        held = false;
        SceneNode& node = open.top();
        if (isElement("node", false)) {
            endShapeInstance();
            open.pop();
        } else if (isElement("instance_geometry", true)) {
            beginShapeInstance(node, shapeByUrl(attributeText("url")), nullptr);
        } else if (isElement("instance_controller", true)) {
            // The callback lets the controllers ask whether an id is a geometry that has a shape.
            const collada::Controllers::Resolved controller = controllers_.resolve(
                attributeText("url"), [&](const std::string& id) { return shapeByUrl(id) != nullptr; });
            // The problem is tested first, so firstReport is not asked about a controller that
            // resolved well. A controller placed many times is reported once.
            if (controller.problem != collada::Controllers::Problem::None &&
                controllers_.firstReport(controller.controllerId))
                log_.addError(2, collada::Controllers::message(controller.problem),
                                              controller.controllerId);
            SceneShape* shape = controller.geometryId.empty() ? nullptr : shapeByUrl(controller.geometryId);
            beginShapeInstance(node, shape, &controller);
        } else if (isElement("skeleton", true)) {
            // A skeleton matters only to a placement that really deforms; in other cases
            // openDeformer_ is null and the element is passed over.
            if (openDeformer_) {
                splitNumbers(reader_->textView());  // the reference, without its blanks
                openDeformer_->skeletons.emplace_back(collada::referenceId(number(0)));
            }
        } else if (isElement("instance_material", true)) {
            // Symbols are gathered here and evaluated when the instance ends. emplace keeps the
            // first binding of a symbol.
            if (openInstance_.instance && reader_->attribute("symbol") && reader_->attribute("target"))
                openInstance_.symbols.emplace(attributeText("symbol"),
                                              std::string(collada::referenceId(attributeText("target"))));
        } else if (isElement("instance_geometry", false) || isElement("instance_controller", false)) {
            endShapeInstance();
        } else if (isElement("instance_node", true)) {
            std::string name = attributeText("url");
            stripHash(name);
            // Holds only the id of its target, which may stand later in the document;
            // resolveInstances looks it up once the whole tree is read.
            auto child = std::make_unique<SceneNode>(name, log_);
            child->setInstance(true);
            node.addChild(child);
        } else if (isElement("node", true)) {
            endShapeInstance();
            nodeId_ = attributeText("id");
            auto child = std::make_unique<SceneNode>(nodeId_, log_);
            child->setSid(attributeText("sid"));
            SceneNode* raw = child.get();
            noteSid(*raw);
            // When the parent refuses the child, this list becomes its owner. Without it the node
            // would be deleted at the end of this block while the stack still uses it.
            if (!node.addChild(child)) refused.push_back(std::move(child));
            open.push(*raw);
        } else if (reader_->isOpen()) {
            // Any other opening element is tried as a transform of the innermost open node. A true
            // result means that a matrix ended on an element that has yet to be handled.
            held = readTransform(open);
        }
    }
    // Completes an instance still open when the document ends before its closing tag.
    endShapeInstance();
}

void ColladaLoader::noteSid(const SceneNode& node)
{
    // The node's own sid text is empty both for a missing and for an empty attribute; this map
    // keeps them apart. The erase matters because a new node can get the address of one already
    // deleted, whose entry must not pass to it.
    if (reader_->attribute("sid")) nodeSids_[&node] = attributeText("sid");
    else nodeSids_.erase(&node);
}

void ColladaLoader::resolveAnimations()
{
    collada::AnimationLibrary::Lookup lookup;
    lookup.nodeById = [this](const std::string& id) { return findInstanceTarget(id); };
    lookup.sidOf = [this](const SceneNode& node) -> const std::string* {
        auto found = nodeSids_.find(&node);
        return found == nodeSids_.end() ? nullptr : &found->second;
    };
    // A document holds fewer numbers than bytes of its own; channels that
    // share their keys may keep more, up to the work budget.
    std::error_code error;
    // If the size cannot be had, fileNumbers is 0 and the model's budget alone decides. The size
    // is capped before the cast so that it cannot turn negative.
    const std::uintmax_t bytes = std::filesystem::file_size(path_, error);
    const std::int64_t fileNumbers =
        error ? 0 : static_cast<std::int64_t>(std::min<std::uintmax_t>(bytes, INT64_MAX));
    animations_.resolve(*model_, lookup, std::max(model_->instanceBudget(), fileNumbers), log_, path_);
    animations_.clear();
    nodeSids_.clear();
}

void ColladaLoader::beginShapeInstance(SceneNode& node, SceneShape* shape,
                                       const collada::Controllers::Resolved* controller)
{
    // There is room for one open instance only, so the one before is finished first.
    endShapeInstance();
    // A self-closing tag has no bindings or skeletons to follow, so such an instance is not kept
    // open.
    const bool withContent = !reader_->isSelfClosing();
    const bool transformed = controller && controller->transformed;
    // The order of the tests matters: takeDeformerWork draws on the model's budget, so it is asked
    // last, when there is a shape and a skin or morph to apply.
    const bool deforms = shape && controller && (!controller->skinId.empty() || !controller->morphId.empty()) &&
                         takeDeformerWork(*shape, *controller);
    ShapeInstance* instance = nullptr;
    // A plain placement, with no transform, content or deformer, needs no record and goes to the
    // node with a null instance.
    if (shape && (transformed || withContent || deforms)) {
        instance = model_->newShapeInstance();
        instance->transformed = transformed;
        if (transformed) instance->transform = controller->transform;
    }
    if (deforms) {
        // The entry draws a copy the deformers write; its bindings are the
        // shape's, by the shape's own slots.
        instance->deformed = model_->newDeformedShape(*shape);
        PendingDeformer& pending = pendingDeformers_[instance];
        pending.base = shape;
        // Copied, because the controller passed in is a local of readNode, while the entry is used
        // only after the whole document is read.
        pending.controller = *controller;
        openDeformer_ = &pending;
    }
    node.addShape(deforms ? instance->deformed : shape, instance);
    if (instance && withContent) {
        // The document's shape and not the deformed copy: slotFor numbered the symbols under that
        // address, so a lookup by the copy would find none.
        openInstance_.shape = shape;
        openInstance_.instance = instance;
    }
}

void ColladaLoader::endShapeInstance()
{
    // Harmless to call when nothing is open, which lets node tags, instance tags and the end of
    // the document all call it without asking.
    openDeformer_ = nullptr;
    if (!openInstance_.instance) return;
    // Only the symbols that draw otherwise than the shape's runs do: one
    // pair each, whatever the number of runs.
    const SceneShape& shape = *openInstance_.shape;
    std::vector<RunBinding::Entry> rebound;
    for (const auto& [symbol, materialId] : openInstance_.symbols) {
        const int number = materialSlot(shape, symbol);
        // The shape has no run with this symbol, so the binding would change nothing.
        if (number < 0) continue;
        const int entry = binding_.entryOfMaterialId(names_.entryEffects, materialId);
        // If symbol red is slot 1 and the shape draws it with entry 3, an instance that binds it
        // to entry 5 stores the pair {1, 5}; one that binds it to entry 3 again stores nothing.
        if (entry < 0 || entry == shape.slotMaterial(number)) continue;
        rebound.push_back({number, entry});
    }
    openInstance_.instance->runMaterials.assign(std::move(rebound));
    openInstance_ = OpenInstance{};
}

bool ColladaLoader::readTransform(collada::TransformStack& open)
{
    using collada::TransformKind;
    const TransformKind kind = collada::transformKind(reader_->tagName());
    if (kind == TransformKind::None) return false;
    if (kind == TransformKind::Unsupported) {
        if (open.firstUnsupported()) log_.addError(3, "Transform unsupported", open.top().name());
        return false;
    }
    NodeTransform element;
    // Read before the numbers, because readMatrix may move the reader off the tag that carries the
    // sid.
    element.name = attributeText("sid");
    if (kind == TransformKind::Matrix) {
        const bool held = readMatrix();
        element.kind = NodeTransform::Kind::Matrix;
        element.matrix = collada::fromRowOrder(matrix_.data());
        // Composed before it is recorded, since recording moves the element away.
        open.compose(element.matrix);
        open.record(std::move(element));
        return held;
    }
    // Translate, rotate and scale have their numbers on the tag's line; one
    // without all of them changes nothing.
    const int needed = kind == TransformKind::Rotate ? 4 : 3;
    // A rotation written as "0 0 1" has three of its four numbers and is ignored as a whole, not
    // completed with a guessed angle.
    if (splitNumbers(reader_->textView()) < needed) return false;
    const double a = numberAsDouble(0), b = numberAsDouble(1), c = numberAsDouble(2);
    element.values = {a, b, c, kind == TransformKind::Rotate ? numberAsDouble(3) : 0.0};
    if (kind == TransformKind::Translate) {
        element.kind = NodeTransform::Kind::Translate;
        element.matrix = collada::translation(a, b, c);
    } else if (kind == TransformKind::Scale) {
        element.kind = NodeTransform::Kind::Scale;
        element.matrix = collada::scaling(a, b, c);
    } else {
        // The first three numbers are the axis and the fourth is the angle, in degrees as COLLADA
        // writes it: "0 0 1 90" is a quarter turn about z.
        element.kind = NodeTransform::Kind::Rotate;
        element.matrix = collada::rotation(a, b, c, element.values[3]);
    }
    open.compose(element.matrix);
    open.record(std::move(element));
    return false;
}

bool ColladaLoader::readMatrix()
{
    // Clears what an earlier matrix left, so rows that a short one never reaches are zero.
    matrix_.fill(0.0);
    if (splitNumbers(reader_->textView()) > 0) {
        // All sixteen numbers on the tag's own line.
        for (int i = 0; i < 16; ++i) matrix_[i] = numberAsDouble(i);
        return false;
    }
    // The text lines that follow, up to the end tag: each gives as many
    // rows as it holds fours of numbers, at least one (a short row is filled
    // with zeros), so that one row a line and all sixteen on the next line
    // read alike. A tag ends a short matrix early; any other than its own
    // end tag is left to the caller.
    const std::string name(reader_->tagName());
    for (int row = 0; row < 4;) {
        if (!reader_->nextElement()) return false;
        // The reader hands out lines of text as elements named "value"; any other name is a tag.
        // The result is true when that tag is not this element's end and the caller has to handle
        // it.
        if (reader_->tagName() != "value") return !isElement(name, false);
        const int count = splitNumbers(reader_->textView());
        // A line of 16 numbers gives 4 rows, one of 8 gives 2, and one of 3 still gives 1. The
        // bound 4 - row keeps the writes inside the matrix when a line holds more than is left.
        const int rows = std::max(1, std::min(count / 4, 4 - row));
        for (int r = 0; r < rows; ++r, ++row)
            for (int column = 0; column < 4; ++column) matrix_[4 * row + column] = numberAsDouble(4 * r + column);
    }
    return false;
}

// --- Skins and morphs ---

bool ColladaLoader::takeDeformerWork(const SceneShape& shape, const collada::Controllers::Resolved& controller)
{
    const std::int64_t vertices = shape.vertexCount();
    // Estimates the work of posing the shape once: 100 vertices and 300 corners make 200 units, a
    // skin with 250 written influences adds 250, and a morph with 2 targets adds 2 * 100, for 650
    // in all.
    std::int64_t units = vertices + shape.cornerCount() / 3;
    bool moves = false;  // a skin with influences or a morph with targets
    if (!controller.skinId.empty()) {
        if (const collada::Controllers::Skin* skin = controllers_.skinAt(controller.skinId)) {
            units += skin->influencesWritten;
            moves = !skin->influences.empty();
            // Nothing sound is left: the bind shape, as without weights.
            if (!moves && (skin->countMismatch || skin->indexOutOfRange) && deformerReports_.insert(controller.skinId).second)
                log_.addError(2, skin->countMismatch ? "Skin vcount does not match v" : "Skin index out of range",
                              controller.skinId);
        }
    }
    if (!controller.morphId.empty())
        if (const collada::Controllers::Morph* morph = controllers_.morphAt(controller.morphId)) {
            units += static_cast<std::int64_t>(morph->targets.size()) * vertices;
            moves = moves || !morph->targets.empty();
        }
    // A controller that moves nothing takes no budget, and the shape is then placed without a
    // deformed copy.
    if (!moves) return false;
    if (model_->takeDeformerWork(units)) return true;
    // One message per load is enough, however many placements are turned down.
    if (!deformerLimitReported_) log_.addError(2, "Deformer limit reached", controller.controllerId);
    deformerLimitReported_ = true;
    return false;
}

std::vector<const SceneNode*> ColladaLoader::findJoints(const collada::Controllers::Skin& skin,
                                                        const std::vector<std::string>& skeletons)
{
    // Has to precede the first use of byId, which reads the index without building it.
    makeNodeIds();
    const auto byId = [this](const std::string& id) -> const SceneNode* {
        const auto found = nodeIds_.find(id);
        return found == nodeIds_.end() ? nullptr : found->second;
    };
    std::vector<const SceneNode*> joints;
    // The result runs parallel to skin.joints, with null for a joint not found, because influences
    // refer to joints by position.
    joints.reserve(skin.joints.size());
    if (skin.jointsAreIds) {
        for (const std::string& name : skin.joints) joints.push_back(byId(name));
        return joints;
    }
    // The sids of the skeletons' subtrees (the whole visual scene without
    // one), the first of each in document order; a name no sid has is
    // taken as a node id.
    std::vector<const SceneNode*> roots;
    for (const std::string& id : skeletons)
        if (const SceneNode* root = byId(id)) roots.push_back(root);
    // Applies when no skeleton was given and also when none of the given ids was found.
    if (roots.empty())
        for (int i = 0; i < model_->rootNodeCount(); ++i)
            if (const SceneNode* root = model_->rootNodeAt(i)) roots.push_back(root);
    std::unordered_map<std::string, const SceneNode*> sids;
    std::vector<const SceneNode*> pending;
    for (const SceneNode* root : roots) {
        pending.push_back(root);
        while (!pending.empty()) {
            const SceneNode* node = pending.back();
            pending.pop_back();
            if (!node->isInstance() && !node->sid().empty()) sids.emplace(node->sid(), node);
            for (int i = node->childCount() - 1; i >= 0; --i)
                if (const SceneNode* child = node->childAt(i)) pending.push_back(child);
        }
    }
    // A sid inside the chosen subtrees wins over a node id of the same text elsewhere in the
    // document.
    for (const std::string& name : skin.joints) {
        const auto found = sids.find(name);
        joints.push_back(found != sids.end() ? found->second : byId(name));
    }
    return joints;
}

void ColladaLoader::resolveDeformers()
{
    if (pendingDeformers_.empty()) return;
    // Shares its set of ids with takeDeformerWork, so a skin or morph is reported once per load,
    // whichever step finds the problem first.
    const auto report = [&](const std::string& controllerId, const char* message) {
        if (deformerReports_.insert(controllerId).second) log_.addError(2, message, controllerId);
    };
    std::map<std::string, SceneMorph*> morphs;  // one for each controller: its weights are the document's
    std::unordered_set<const ShapeInstance*> done;
    std::vector<SceneNode*> nodes;
    for (int list = 0; list < 2; ++list) {
        const int count = list == 0 ? model_->rootNodeCount() : model_->libraryNodeCount();
        for (int t = 0; t < count; ++t)
            if (SceneNode* top = list == 0 ? model_->rootNodeAt(t) : model_->libraryNodeAt(t)) nodes.push_back(top);
    }
    while (!nodes.empty()) {
        SceneNode* node = nodes.back();
        nodes.pop_back();
        for (int c = node->childCount() - 1; c >= 0; --c)
            if (SceneNode* child = node->childAt(c)) nodes.push_back(child);
        for (int e = 0; e < node->shapeCount(); ++e) {
            const ShapeInstance* placed = node->shapeInstanceAt(e);
            // An entry met a second time on the walk is left as it was made, so it does not get a
            // second skin or a second deformer.
            if (!placed || !placed->deformed || !done.insert(placed).second) continue;
            const auto found = pendingDeformers_.find(placed);
            if (found == pendingDeformers_.end()) continue;
            PendingDeformer& pending = found->second;
            ShapeInstance& instance = *const_cast<ShapeInstance*>(placed);  // the model's own record
            const SceneShape& base = *pending.base;
            const collada::Controllers::Resolved& controller = pending.controller;
            if (!controller.skinId.empty()) {
                if (const collada::Controllers::Skin* skin = controllers_.skinAt(controller.skinId)) {
                    // Each placement gets a skin of its own, since its skeletons decide which
                    // nodes the joint names mean.
                    SceneSkin* posed = model_->newSkin();
                    if (controller.transformed) posed->bindShape = controller.transform;
                    posed->joints = findJoints(*skin, pending.skeletons);
                    posed->inverseBindMatrices = skin->inverseBindMatrices;
                    // A vertex moved by a joint not found keeps the bind shape.
                    bool missing = false;
                    for (const SceneNode* joint : posed->joints) missing = missing || !joint;
                    if (!skin->vertexFirst.empty()) {
                        posed->influences.reserve(skin->influences.size());
                        posed->vertexFirst.reserve(skin->vertexFirst.size());
                        // vertexFirst has one entry more than there are vertices, and vertex v
                        // owns the influences from entry v up to entry v + 1. With {0, 2, 5, 6},
                        // if vertex 1 uses a joint not found, its three influences are dropped and
                        // the new list is {0, 2, 2, 3}: vertex 1 has none and the others keep
                        // theirs.
                        for (std::size_t v = 0; v + 1 < skin->vertexFirst.size(); ++v) {
                            posed->vertexFirst.push_back(static_cast<std::int64_t>(posed->influences.size()));
                            const auto first = skin->influences.begin() + skin->vertexFirst[v];
                            const auto end = skin->influences.begin() + skin->vertexFirst[v + 1];
                            const bool sound = std::all_of(first, end, [&](const SceneSkin::Influence& i) {
                                // An index below 0 stands for no joint, so it does not count as
                                // missing.
                                return i.joint < 0 || posed->joints[static_cast<std::size_t>(i.joint)];
                            });
                            if (sound) posed->influences.insert(posed->influences.end(), first, end);
                        }
                        posed->vertexFirst.push_back(static_cast<std::int64_t>(posed->influences.size()));
                    }
                    // The list's extra closing entry is taken off before it is compared with the
                    // number of vertices.
                    const bool countsDiffer = !skin->vertexFirst.empty() &&
                                              static_cast<std::int64_t>(skin->vertexFirst.size()) - 1 != base.vertexCount();
                    // At most one message per skin, with a wrong count ahead of a bad index and
                    // that ahead of a missing joint.
                    if (skin->countMismatch || countsDiffer) report(controller.skinId, "Skin vcount does not match v");
                    else if (skin->indexOutOfRange) report(controller.skinId, "Skin index out of range");
                    else if (missing) report(controller.skinId, "Skin joint not found");
                    instance.skin = posed;
                }
            }
            if (!controller.morphId.empty()) {
                if (const collada::Controllers::Morph* morph = controllers_.morphAt(controller.morphId)) {
                    // A reference into the map, so that the morph made below is found again by
                    // later placements with the same controller.
                    SceneMorph*& made = morphs[controller.morphId];
                    if (!made) {
                        made = model_->newMorph();
                        made->method = morph->method;
                        made->weightsId = morph->weightsId;
                        made->weights = morph->weights;
                        for (const std::string& id : morph->targets) {
                            const SceneShape* target = shapeById(id);
                            // A target with another number of vertices cannot be matched vertex by
                            // vertex. Null takes its place in the list, so that the targets after
                            // it stay in line with their weights.
                            if (!target || target->vertexCount() != base.vertexCount()) {
                                report(controller.morphId, "Morph target not usable");
                                target = nullptr;
                            }
                            made->targets.push_back(target);
                        }
                    }
                    instance.morph = made;
                }
            }
            // Called when the skin and the morph of the instance are both set, so the model gets
            // the finished record.
            model_->addDeformer(instance, base);
        }
    }
    // The entries point at instances and shapes of this model and have served their purpose.
    pendingDeformers_.clear();
}
