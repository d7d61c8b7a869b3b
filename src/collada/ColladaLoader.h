// Reads a COLLADA document (a subset of COLLADA 1.4 in the one-element-per-
// line layout of XmlReader) into the SceneModel, in eight scans of the file:
// document settings (up axis, unit, material symbols), images, effects,
// materials, geometry counts, geometry data, the node library and the visual
// scenes (the animations are read in the settings scan). Problems inside a document become entries of the error log and the
// load goes on with a fallback; a file that is no readable COLLADA document
// (empty, not XML, not well-formed, cut short, another root) is refused
// before the first scan, and the document loaded before stays.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "collada/AnimationLibrary.h"
#include "collada/Controllers.h"
#include "collada/MaterialBinding.h"
#include "collada/MeshSources.h"
#include "collada/NumberTable.h"
#include "scene/SceneModel.h"

class DocumentImages;
class ErrorLog;
class XmlReader;
namespace collada {
class TransformStack;
}

// Why a load read no document, for its caller to tell the user.
struct ColladaRefusal {
    enum class Kind {
        None,
        PathTooLong,  // more than 255 characters
        CannotOpen,   // no regular file that can be opened
        Unreadable,   // empty, not text, not XML, not well-formed, cut short or not COLLADA
        Changed,      // the file shrank while it was read
        OutOfMemory,
    };
    Kind kind = Kind::None;
    // In a user's words, without the file's name ("cut short (line 82,
    // column 10): ..."); empty when the document loaded.
    std::string reason;
};

class ColladaLoader {
public:
    static constexpr std::size_t kMaxPath = 255;
    static constexpr std::size_t kMaxWorkText = 255;
    static constexpr int kNumberSlots = collada::NumberTable::kSlots;
    static constexpr std::size_t kMaxNumberText = collada::NumberTable::kMaxText;

    // Writes the load's progress lines and errors report to `log`, which
    // must outlive the loader.
    explicit ColladaLoader(ErrorLog& log);
    virtual ~ColladaLoader();
    ColladaLoader(const ColladaLoader&) = delete;
    ColladaLoader& operator=(const ColladaLoader&) = delete;

    // Reads the document into a model of its own; its images go to `images`
    // (none are read without it), where its materials find them again, so
    // `images` must keep the previous document's images apart until the
    // caller knows the outcome. On success the model read becomes model(),
    // the previous document's model is emptied, and the model is returned.
    // Otherwise returns null and says why in `refusal` (when given), showing
    // nothing: when the path is longer than 255 characters (the model is
    // then emptied), the file cannot be opened, it is no readable COLLADA
    // document (see XmlCheck.h; one level-2 entry in the errors report
    // says why), it shrank while it was read or memory ran out. model() is
    // then the previous document, untouched.
    SceneModel* load(const std::string& path, DocumentImages* images = nullptr, ColladaRefusal* refusal = nullptr);
    SceneModel& model() { return *model_; }
    XmlReader& reader() { return *reader_; }

    // What the document's names became in model(): the effect reference
    // ("#" + effect id, or "default") each material entry was made from
    // (empty beyond the entries), and the material slot of a shape's runs
    // that named this material symbol (-1 when none did).
    const std::string& effectReference(int entry) const;
    int materialSlot(const SceneShape& shape, const std::string& symbol) const;

    // The check that refuses an unreadable document before it is read (on
    // by default). Off, every file that opens is read by the line rules,
    // whatever it holds; for fuzzing and truncation tests, which reach the
    // reading passes with any bytes.
    void setDocumentCheck(bool enabled) { documentCheck_ = enabled; }
    bool documentCheck() const { return documentCheck_; }

    // Cuts the text at runs of spaces into the number table and returns the
    // count; pieces beyond the 1,000,000th are ignored.
    int splitNumbers(std::string_view text) { return numbers_.split(text); }
    // The count splitNumbers returns for the text, leaving the table as it is.
    int countNumbers(std::string_view text) const { return numbers_.count(text); }
    // Piece i of the last split, cut to 29 characters; empty beyond the count.
    std::string_view number(int i) const { return numbers_.piece(i); }
    // atof / atoi of piece i; 0 for a missing piece.
    double numberAsDouble(std::int64_t i) const { return numbers_.asDouble(i); }
    int numberAsInt(std::int64_t i) const { return numbers_.asInt(i); }
    // Removes one leading '#'.
    static void stripHash(std::string& text);

private:
    SceneModel* loadDocument(const std::string& path, ColladaRefusal& refusal);
    // Makes the spare model the one the passes fill; the document on
    // screen waits in previous_.
    void beginModel(const std::string& path);
    // Gives the document on screen back to model() after a failed read.
    void restorePrevious();
    // Appends a material entry made from the effect.
    void addMaterialEntry(const std::string& effectReference, double r, double g, double b,
                          const std::string& textureName);
    // The shape of a geometry id, whole: the first one of that id; null
    // when none is. A reference is taken by its id after the '#'.
    SceneShape* shapeById(std::string_view id) const;
    int shapeIndex(std::string_view id) const;  // -1 when none
    SceneShape* shapeByUrl(const std::string& reference) const;
    // The slot of the shape's runs that name the symbol, numbered as the
    // symbols first appear.
    int slotFor(const SceneShape& shape, const std::string& symbol);
    // The node an instance placeholder of this name stands for: the first
    // library node of that name, else the first node of that id anywhere in
    // the node library or the visual scenes (placeholders aside); null when
    // there is none.
    SceneNode* findInstanceTarget(const std::string& name);
    // Every node of an id (nodeIds_), made at the first call of a load.
    void makeNodeIds();
    bool isElement(std::string_view name, bool open) const;
    // The attribute's value, or an empty text when the element has none.
    std::string attributeText(std::string_view name) const;
    // atoi of the attribute's value, or 0 when the element has none.
    int attributeInt(std::string_view name) const;

    // The first "up_axis" and "unit" of the document, every
    // "instance_material" and "bind_vertex_input", and the controllers.
    void readDocumentSettings();
    void readImages();
    void readEffects();
    void readMaterials();
    void countGeometries();
    void readGeometries();
    void readLibraryNodes();
    void readVisualScenes();
    // Reads the node's elements up to its closing tag, nested nodes included.
    void readNode(SceneNode& node);
    // Keeps the sid of the node whose open tag is current (forgets any
    // it had), for the animation targets that name it.
    void noteSid(const SceneNode& node);
    // The channels and clips of the animations read with the settings.
    void resolveAnimations();
    // A transform element of the innermost node: composed into its local
    // transform, or reported once when it cannot be. True when it stopped on
    // an element of its parent's (see readMatrix), still the current one.
    bool readTransform(collada::TransformStack& open);
    // The 16 numbers of a matrix element ("matrix", "bind_shape_matrix"), in
    // row order, into the matrix work area: on the tag's line, or on the
    // text lines after it. True when it stopped on a tag other than its end
    // tag, which the caller then handles as the current element.
    bool readMatrix();
    // The counting pass's part of a mesh's sources, "vertices" and
    // accessors; true when the element was one of them.
    bool gatherSource(collada::MeshSources& mesh);
    // The data pass's reading of the mesh's `ordinal`-th float array into
    // the source the plan keeps it for.
    void readSourceArray(const collada::MeshSources& mesh, int ordinal, std::string_view text);
    // An instance of a shape in a node (instance_geometry or
    // instance_controller), with its own material bindings when it has content.
    void beginShapeInstance(SceneNode& node, SceneShape* shape, const collada::Controllers::Resolved* controller);
    // The run materials of the open instance from its bindings.
    void endShapeInstance();
    // Whether an instance of the controller on the shape is deformed: its
    // skin has influences or its morph targets, and the model's deformer
    // work has room for it (then taken; "Deformer limit reached" once a
    // document when not). A skin without a sound influence is reported here.
    bool takeDeformerWork(const SceneShape& shape, const collada::Controllers::Resolved& controller);
    // Makes the skins and morphs of the deformed instances the scene still
    // holds, finding their joints, and hands them to the model to pose.
    void resolveDeformers();
    // The joints of a skin for an instance with these skeleton roots: the
    // node of each joint name (null when none is).
    std::vector<const SceneNode*> findJoints(const collada::Controllers::Skin& skin,
                                             const std::vector<std::string>& skeletons);
    // Reads a "newparam" of an effect up to its closing tag.
    void readNewParam();
    // Calls handle() for every element inside each "library" element.
    template <typename Handler>
    void scanLibrary(std::string_view library, Handler handle);

    ErrorLog& log_;
    std::unique_ptr<XmlReader> reader_;
    std::unique_ptr<SceneModel> model_;
    // The document last loaded while model_ is being filled; an empty
    // spare between loads.
    std::unique_ptr<SceneModel> previous_;
    // The document's names and references as they were resolved into a
    // model; swapped with it.
    struct Names {
        std::vector<std::string> entryEffects;  // by material entry
        std::unordered_map<std::string, int> shapeIds;  // shape index; the first of an id holds
        std::unordered_map<const SceneShape*, std::unordered_map<std::string, int>> slots;  // symbol -> slot
        void clear();
    };
    Names names_;
    Names previousNames_;
    // Every node of an id, while placeholders are bound (made at the first
    // lookup that no library node answers).
    std::unordered_map<std::string, SceneNode*> nodeIds_;
    bool nodeIdsMade_ = false;
    bool building_ = false;
    bool documentCheck_ = true;
    SceneShape* currentShape_ = nullptr;
    std::string path_;
    DocumentImages* images_ = nullptr;  // the current load's
    std::string materialName_;
    std::string elementId_;
    std::string nodeId_;
    std::string geometryId_;
    std::string lastArrayId_;
    collada::NumberTable numbers_;
    std::array<double, 16> matrix_{};
    collada::MaterialBinding binding_;
    collada::Controllers controllers_;
    collada::AnimationLibrary animations_;
    // The sids of the nodes read, while animation targets are resolved.
    std::unordered_map<const SceneNode*, std::string> nodeSids_;
    // The plans of the meshes read by their sources, by shape index.
    std::map<int, collada::MeshSources> meshes_;
    // The shape instance whose bindings are being read, and its symbols.
    struct OpenInstance {
        SceneShape* shape = nullptr;
        ShapeInstance* instance = nullptr;
        std::map<std::string, std::string> symbols;  // symbol -> material id
    };
    OpenInstance openInstance_;
    // The deformed instances read, until they are resolved after the scene.
    struct PendingDeformer {
        const SceneShape* base = nullptr;
        collada::Controllers::Resolved controller;
        std::vector<std::string> skeletons;  // node ids
    };
    std::unordered_map<const ShapeInstance*, PendingDeformer> pendingDeformers_;
    PendingDeformer* openDeformer_ = nullptr;  // of the open instance_controller
    bool deformerLimitReported_ = false;
    std::set<std::string> deformerReports_;  // skins and morphs with an entry
};
