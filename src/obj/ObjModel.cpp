#include "obj/ObjModel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "base/TextFile.h"
#include "obj/ObjSource.h"

namespace {

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The text from the cursor to the end of its line, whatever its length.
std::string_view restOfLine(const ObjSource& source)
{
    // Leaves the cursor where it is, so the caller still has to skip the line. The view points
    // into the source's text and must not outlive it.
    const std::string_view text = source.text();
    const std::size_t start = std::min(source.position(), text.size());
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    return text.substr(start, end - start);
}

bool isNumber(std::string_view word)
{
    float value = 0.0f;
    // The whole word has to parse, so a file name that merely begins with digits is not taken for
    // a number.
    return !word.empty() && objParseFloat(word, value) == word.size();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// How many values a texture-map option takes: at least `min`, and further
// numbers up to `max`.
struct MapOption {
    const char* name;
    int min;
    int max;
};

constexpr std::string_view kNewMaterial = "newmtl";

constexpr MapOption kMapOptions[] = {
    {"-blendu", 1, 1}, {"-blendv", 1, 1}, {"-boost", 1, 1}, {"-mm", 2, 2},   {"-o", 1, 3},
    {"-s", 1, 3},      {"-t", 1, 3},      {"-texres", 1, 1}, {"-clamp", 1, 1}, {"-bm", 1, 1},
    {"-imfchan", 1, 1}, {"-cc", 1, 1},    {"-type", 1, 1},
};

void reportUnopenedLibrary(const std::string& fileName)
{
    std::fprintf(stderr, "glmReadMTL() failed: can't open material file \"%s\".\n", fileName.c_str());
}

void setDefaultMaterialOnly(ObjModel* model)
{
    model->materials.assign(1, ObjMaterial());
    // The name index describes the replaced list, so it is marked for rebuilding at the next
    // lookup.
    model->materialIndexMade = false;
    model->materials[0].name = "default";
    model->materialCount = 1;
}

// Three numbers into red, green and blue; a number that is not there leaves
// its channel as it was.
void readColour(ObjSource& source, float* colour)
{
    for (int i = 0; i < 3; ++i) source.readFloat(colour[i]);
}

}  // namespace

ObjModel::~ObjModel()
{
    // Unlinks the groups one at a time. Left to the chained unique_ptr members, destruction would
    // recurse once per group and could exhaust the stack on a long list.
    std::unique_ptr<ObjGroup> group = std::move(groups);
    while (group) group = std::move(group->next);
}

ObjGroup* glmGroupByName(ObjModel* model, const std::string& name)
{
    // The index holds every group made by glmNewGroup; a list built by hand
    // is searched instead.
    if (model->groupIndex.size() == model->groupCount) {
        auto found = model->groupIndex.find(name);
        return found == model->groupIndex.end() ? nullptr : found->second;
    }
    for (ObjGroup* group = model->groups.get(); group; group = group->next.get()) {
        if (group->name == name) return group;
    }
    return nullptr;
}

ObjGroup* glmNewGroup(ObjModel* model, const std::string& name)
{
    if (ObjGroup* group = glmGroupByName(model, name)) return group;
    auto group = std::make_unique<ObjGroup>();
    group->name = name;
    // New groups go to the front, so the list runs from newest to oldest. The old head must be
    // moved into next before the new group becomes the head.
    group->next = std::move(model->groups);
    model->groups = std::move(group);
    ++model->groupCount;
    // The index is extended only if it was complete before this group. Once a group is missing
    // from it the sizes stay unequal, and glmGroupByName keeps to the list search.
    if (model->groupIndex.size() + 1 == model->groupCount) model->groupIndex.emplace(name, model->groups.get());
    return model->groups.get();
}

std::uint32_t glmFindMaterial(ObjModel* model, const std::string& name)
{
    bool found = false;
    const std::uint32_t index = glmLookUpMaterial(model, name, found);
    if (!found) std::printf("glmFindMaterial():  can't find material \"%s\".\n", name.c_str());
    return index;
}

std::uint32_t glmLookUpMaterial(ObjModel* model, const std::string& name, bool& found)
{
    found = false;
    std::vector<std::uint32_t>& table = model->materialIndex;
    const std::vector<ObjMaterial>& materials = model->materials;
    if (!model->materialIndexMade) {
        std::size_t slots = 4;
        while (slots < materials.size() + materials.size() / 2) slots *= 2;
        std::vector<std::uint32_t>(slots, 0).swap(table);
        for (std::size_t i = 0; i < materials.size(); ++i) {
            std::size_t at = std::hash<std::string_view>()(materials[i].name.view()) & (slots - 1);
            // The first of a name holds: a later one is left out.
            while (table[at] != 0 && materials[table[at] - 1].name != materials[i].name) at = (at + 1) & (slots - 1);
            if (table[at] == 0) table[at] = static_cast<std::uint32_t>(i + 1);
        }
        model->materialIndexMade = true;
    }
    if (!table.empty()) {
        const std::size_t mask = table.size() - 1;
        for (std::size_t at = std::hash<std::string_view>()(name) & mask; table[at] != 0; at = (at + 1) & mask) {
            const std::uint32_t index = table[at] - 1;
            if (index < materials.size() && materials[index].name == name) {
                found = true;
                return index;
            }
        }
    }
    return 0;
}

std::string glmModelDirectory(const std::string& path)
{
    std::size_t cut = path.rfind('/');
    // A backslash counts only when the path has no slash. "models/car.obj" gives "models/", and a
    // bare file name gives an empty string, so names joined to it stay relative.
    if (cut == std::string::npos) cut = path.rfind('\\');
    if (cut == std::string::npos) return std::string();
    return path.substr(0, cut + 1);
}

namespace {

// The counting and data passes of the MTL reader over the library's text
// (empty when it could not be opened); `fileName` places its maps.
void parseLibrary(ObjModel* model, ObjSource& source, const std::string& fileName)
{
    const std::string libraryDirectory = glmModelDirectory(fileName);
    // Only newmtl makes a material: any other word that begins with 'n' is
    // passed over like an unknown keyword, so that a file of such lines
    // cannot ask for a material per line.
    std::size_t count = 1;
    std::string_view token;
    while (source.readToken(token)) {
        if (token == kNewMaterial) {
            source.readRestOfLine();
            ++count;
        } else {
            source.skipRestOfLine();
        }
    }
    source.rewind();

    model->materials.assign(count, ObjMaterial());
    model->materialIndexMade = false;
    model->materialCount = static_cast<std::uint32_t>(count);
    model->materials[0].name = "default";

    std::size_t m = 0;
    while (source.readToken(token)) {
        ObjMaterial& material = model->materials[m];
        switch (token[0]) {
        case 'n':
            if (token != kNewMaterial) {
                source.skipRestOfLine();
                break;
            }
            // Both passes see the same tokens, so m stays below count.
            m = std::min(m + 1, count - 1);
            model->materials[m].name = std::string(objFirstWord(source.readRestOfLine()));
            break;
        case 'K':
            if (token.size() > 1 && token[1] == 'a') {
                readColour(source, material.ambient);
            } else if (token.size() > 1 && token[1] == 'd') {
                readColour(source, material.diffuse);
            } else if (token.size() > 1 && token[1] == 's') {
                readColour(source, material.specular);
            } else {
                source.skipRestOfLine();
            }
            break;
        case 'N': {
            float value = 0.0f;
            if (source.readFloat(value)) material.shininess = static_cast<float>(value * 0.001 * 128);
            break;
        }
        default:
            if (equalsIgnoringCase(token, "map_Kd")) material.diffuseMap = glmDiffuseMapPath(restOfLine(source), libraryDirectory);
            source.skipRestOfLine();
            break;
        }
    }
}

}  // namespace

void glmReadMTL(ObjModel* model, const std::string& name)
{
    const std::string fileName = glmModelDirectory(model->path) + name;
    ObjSource source;
    // A failed load does not end the call: the parser then finds no tokens and leaves the default
    // material alone in the list.
    if (!source.loadFile(fileName)) reportUnopenedLibrary(fileName);
    parseLibrary(model, source, fileName);
}

void glmNameMTL(ObjModel* model, ObjLibraryMemo& memo, const std::string& name)
{
    const std::string fileName = glmModelDirectory(model->path) + name;
    // The result of the first check is kept per path, so a library named many times is tested
    // once, while a failure is reported at each naming.
    auto known = memo.opens.find(fileName);
    // A regular file that opens for reading: the rule ObjSource::loadFile reads by.
    if (known == memo.opens.end()) known = memo.opens.emplace(fileName, fileReadable(fileName)).first;
    if (!known->second) reportUnopenedLibrary(fileName);
    memo.last = fileName;
    memo.any = true;
}

void glmFinishMTL(ObjModel* model, ObjLibraryMemo& memo)
{
    if (!memo.any) return;
    // glmNameMTL stored this entry when it set last, so the lookup finds an existing one. If that
    // library could not be opened, an earlier readable one is not used in its place.
    if (!memo.opens[memo.last]) {
        setDefaultMaterialOnly(model);  // reported where it was named
        return;
    }
    ObjSource source;
    if (!source.loadFile(memo.last)) reportUnopenedLibrary(memo.last);  // gone since
    parseLibrary(model, source, memo.last);
}

std::string glmDiffuseMapPath(std::string_view text, const std::string& libraryDirectory)
{
    std::size_t pos = 0;
    // The next word from pos, without consuming it.
    auto peekWord = [&](std::size_t& end) {
        std::size_t start = pos;
        while (start < text.size() && isBlank(text[start])) ++start;
        end = start;
        while (end < text.size() && !isBlank(text[end])) ++end;
        return text.substr(start, end - start);
    };
    for (;;) {
        std::size_t end = 0;
        const std::string_view word = peekWord(end);
        // A lone dash or a negative number is not an option, so the file name starts there.
        if (word.size() < 2 || word[0] != '-' || isNumber(word)) break;
        pos = end;
        int min = 0, max = 3;  // an unknown option: its numbers, if any
        for (const MapOption& option : kMapOptions) {
            if (word == option.name) {
                min = option.min;
                max = option.max;
            }
        }
        for (int i = 0; i < max; ++i) {
            const std::string_view value = peekWord(end);
            // Up to min the words are taken unchecked, as for "-clamp on"; beyond that a word must
            // be a number. In "-s 2 wood.png" the 2 is taken and wood.png stays for the name.
            if (value.empty() || (i >= min && !isNumber(value))) break;
            pos = end;
        }
    }
    std::size_t first = pos, last = text.size();
    while (first < last && isBlank(text[first])) ++first;
    while (last > first && isBlank(text[last - 1])) --last;
    // The name is the whole remainder, so inner spaces survive. With the directory "maps/", the
    // text "-s 1 1 tex\wood.png" gives "maps/tex/wood.png".
    std::string name(text.substr(first, last - first));
    if (name.empty()) return name;
    std::replace(name.begin(), name.end(), '\\', '/');
    return name[0] == '/' ? name : libraryDirectory + name;
}

void glmFreeModel(ObjModel* model)
{
    // The model must have come from new. Group pointers obtained from it, including those in its
    // index, end with it.
    delete model;
}
