// Writes COLLADA documents that aim at the COLLADA path's costs in time and
// memory, for measuring them (wrap bench_load in /usr/bin/time -v):
//
//   make_hostile_dae OUTPUT.dae corners N     N corners of one position, each its own normal
//   make_hostile_dae OUTPUT.dae inputs N      N sources in one vertices element, named by N VERTEX inputs
//   make_hostile_dae OUTPUT.dae polygons I L  a polygons element of I inputs and L "p" lists
//   make_hostile_dae OUTPUT.dae arrays N      N sources whose float arrays share one id
//   make_hostile_dae OUTPUT.dae lines N       N lines that hold a '<' alone
//   make_hostile_dae OUTPUT.dae mixed N       N lines of one character each, '<', '>', 'a' or ' ' at random
//   make_hostile_dae OUTPUT.dae bindings R I  a shape of R runs placed I times, each rebinding its symbol
//   make_hostile_dae OUTPUT.dae facets MB     about MB megabytes of corners without normals
//   make_hostile_dae OUTPUT.dae stride1 MB    about MB megabytes of stride-1 sources named by four semantics
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Writes test documents that stay simple in form but repeat one costly feature as often as the
// arguments ask. main picks a writer by the kind's name. Most writers call header, which leaves a
// mesh open with the materials "red" and "blue" defined, then add sources, a vertices element and
// primitives, and end with footer, so the calls must follow document order. bindings writes an
// ending of its own, and lines and mixedLines write bare lines with no document around them.
void header(std::FILE* out)
{
    std::fputs("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
               "  <library_effects>\n"
               "    <effect id=\"red-fx\">\n      <profile_COMMON>\n        <technique sid=\"common\">\n"
               "          <lambert>\n            <diffuse>\n              <color>0.8 0.1 0.1 1</color>\n"
               "            </diffuse>\n          </lambert>\n        </technique>\n      </profile_COMMON>\n"
               "    </effect>\n"
               "    <effect id=\"blue-fx\">\n      <profile_COMMON>\n        <technique sid=\"common\">\n"
               "          <lambert>\n            <diffuse>\n              <color>0.1 0.1 0.8 1</color>\n"
               "            </diffuse>\n          </lambert>\n        </technique>\n      </profile_COMMON>\n"
               "    </effect>\n"
               "  </library_effects>\n  <library_materials>\n"
               "    <material id=\"red\" name=\"red\">\n      <instance_effect url=\"#red-fx\"/>\n    </material>\n"
               "    <material id=\"blue\" name=\"blue\">\n      <instance_effect url=\"#blue-fx\"/>\n    </material>\n"
               "  </library_materials>\n  <library_geometries>\n"
               "    <geometry id=\"g\">\n      <mesh>\n",
               out);
}

// The end of the geometry and a scene that places it `instances` times.
void footer(std::FILE* out, long instances = 1)
{
    std::fputs("      </mesh>\n    </geometry>\n  </library_geometries>\n"
               "  <library_visual_scenes>\n    <visual_scene id=\"scene\">\n      <node id=\"top\">\n",
               out);
    for (long i = 0; i < instances; ++i) std::fputs("        <instance_geometry url=\"#g\"/>\n", out);
    std::fputs("      </node>\n    </visual_scene>\n  </library_visual_scenes>\n"
               "  <scene>\n    <instance_visual_scene url=\"#scene\"/>\n  </scene>\n</COLLADA>\n",
               out);
}

// A source of `elements` elements of `stride` numbers, the k-th number k % 7.
void source(std::FILE* out, const std::string& id, const std::string& arrayId, long elements, int stride)
{
    // The array has an id apart from the source's so that several sources can give their arrays
    // the same one, as arrays() does. Three elements of stride 3 hold 0 1 2 3 4 5 6 0 1, that is
    // the points (0,1,2), (3,4,5) and (6,0,1).
    std::fprintf(out, "        <source id=\"%s\">\n          <float_array id=\"%s\" count=\"%ld\">", id.c_str(),
                 arrayId.c_str(), elements * stride);
    for (long i = 0; i < elements * stride; ++i) std::fprintf(out, i ? " %ld" : "%ld", i % 7);
    std::fprintf(out, "</float_array>\n          <technique_common>\n"
                      "            <accessor source=\"#%s\" count=\"%ld\" stride=\"%d\">\n",
                 arrayId.c_str(), elements, stride);
    // The names X, Y, Z and W start over after four, so any stride stays within the string.
    for (int k = 0; k < stride; ++k) std::fprintf(out, "              <param name=\"%c\" type=\"float\"/>\n", "XYZW"[k % 4]);
    std::fputs("            </accessor>\n          </technique_common>\n        </source>\n", out);
}

// The id is always "v", which the VERTEX inputs of the writers refer to, so a mesh may hold only
// one. The argument is a source's id without the '#'.
void vertices(std::FILE* out, const char* positions)
{
    std::fprintf(out,
                 "        <vertices id=\"v\">\n          <input semantic=\"POSITION\" source=\"#%s\"/>\n"
                 "        </vertices>\n",
                 positions);
}

// N should be a multiple of three: the triangle count is n / 3, while the list holds n corners.
void corners(std::FILE* out, long n)
{
    header(out);
    // A single position, (0, 1, 2), that every corner shares.
    source(out, "p", "p-array", 1, 3);
    std::fprintf(out, "        <source id=\"n\">\n          <float_array id=\"n-array\" count=\"%ld\">", 3 * n);
    // The normals (i, 1, 0) differ in direction and not just in length, so normalising them
    // doesn't make them equal: (2, 1, 0) and (3, 1, 0) stay apart.
    for (long i = 0; i < n; ++i) std::fprintf(out, i ? " %ld 1 0" : "%ld 1 0", i);
    std::fprintf(out, "</float_array>\n          <technique_common>\n"
                      "            <accessor source=\"#n-array\" count=\"%ld\" stride=\"3\"/>\n"
                      "          </technique_common>\n        </source>\n",
                 n);
    vertices(out, "p");
    std::fprintf(out, "        <triangles material=\"red\" count=\"%ld\">\n"
                      "          <input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>\n"
                      "          <input semantic=\"NORMAL\" source=\"#n\" offset=\"1\"/>\n          <p>",
                 n / 3);
    // Each corner is a pair of position 0 and its own normal. A reader that gathers corners by
    // position gets all n in one group, and comparing each with the others there takes time that
    // grows with the square of n.
    for (long i = 0; i < n; ++i) std::fprintf(out, i ? " 0 %ld" : "0 %ld", i);
    std::fputs("</p>\n        </triangles>\n", out);
    footer(out);
}

// The text grows with n, but n VERTEX inputs each stand for the n inputs of "v". A reader that
// expands them gets n * n pairs: a million for n = 1000.
void inputs(std::FILE* out, long n)
{
    header(out);
    // One element to each source, so 0 is the only valid index and the triangle below uses nothing
    // else.
    for (long i = 0; i < n; ++i) source(out, "s" + std::to_string(i), "a" + std::to_string(i), 1, 3);
    const char* kinds[] = {"POSITION", "NORMAL", "TEXCOORD", "COLOR"};
    std::fputs("        <vertices id=\"v\">\n", out);
    // The four semantics take turns, starting with POSITION, so there is a position input for
    // every n from 1 up.
    for (long i = 0; i < n; ++i)
        std::fprintf(out, "          <input semantic=\"%s\" source=\"#s%ld\"/>\n", kinds[i % 4], i);
    std::fputs("        </vertices>\n        <triangles material=\"red\" count=\"1\">\n", out);
    for (long i = 0; i < n; ++i) std::fputs("          <input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>\n", out);
    std::fputs("          <p>0 0 0</p>\n        </triangles>\n", out);
    footer(out);
}

// The document grows with the sum of both arguments, the work of a reader that goes through all
// inputs for every list with their product: 1000 inputs and 1000 lists make a million steps.
void polygons(std::FILE* out, long inputCount, long lists)
{
    header(out);
    source(out, "p", "p-array", 3, 3);
    source(out, "n", "n-array", 1, 3);
    vertices(out, "p");
    std::fprintf(out, "        <polygons material=\"red\" count=\"%ld\">\n"
                      "          <input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>\n",
                 lists);
    // Starts at 1 because the VERTEX input above is the first. All inputs have offset 0, so a
    // corner stays one number however many inputs there are.
    for (long i = 1; i < inputCount; ++i)
        std::fputs("          <input semantic=\"NORMAL\" source=\"#n\" offset=\"0\"/>\n", out);
    for (long i = 0; i < lists; ++i) std::fputs("          <p>0 1 2</p>\n", out);
    std::fputs("        </polygons>\n", out);
    footer(out);
}

// Every source has 150 numbers of its own under the array id "shared", and each accessor refers to
// that id. Looking it up therefore meets n arrays, where a document normally has one. All n
// sources are then named as positions of "v".
void arrays(std::FILE* out, long n)
{
    header(out);
    for (long i = 0; i < n; ++i) source(out, "s" + std::to_string(i), "shared", 50, 3);
    std::fputs("        <vertices id=\"v\">\n", out);
    for (long i = 0; i < n; ++i) std::fprintf(out, "          <input semantic=\"POSITION\" source=\"#s%ld\"/>\n", i);
    std::fputs("        </vertices>\n        <triangles material=\"red\" count=\"1\">\n"
               "          <input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>\n          <p>0 1 2</p>\n"
               "        </triangles>\n",
               out);
    footer(out);
}

// Each line is two bytes, '<' and a newline, so the output is 2 * n bytes.
void lines(std::FILE* out, long n)
{
    static char block[1 << 16];
    // Filled once and written again and again: 65536 bytes hold 32768 lines.
    for (std::size_t i = 0; i < sizeof block; i += 2) {
        block[i] = '<';
        block[i + 1] = '\n';
    }
    for (long left = n; left > 0;) {
        // Counts lines, not bytes, as the item size of 2 in fwrite does. For n = 40000 the passes
        // write 32768 and then 7232 lines.
        const long now = left < long(sizeof block / 2) ? left : long(sizeof block / 2);
        std::fwrite(block, 2, static_cast<std::size_t>(now), out);
        left -= now;
    }
}

// The same characters every time: a fixed seed of a 64-bit linear
// congruential generator, two bits of its high half a line.
void mixedLines(std::FILE* out, long n)
{
    // Exactly four characters, so two random bits pick one with no value left over. Each has the
    // same chance.
    static const char kChars[4] = {'<', '>', 'a', ' '};
    static char block[1 << 16];
    // Set once, outside the loop, so the sequence runs on from block to block instead of repeating
    // every 32768 lines.
    unsigned long long state = 0x2545F4914F6CDD1DULL;
    for (long left = n; left > 0;) {
        const long now = left < long(sizeof block / 2) ? left : long(sizeof block / 2);
        for (long i = 0; i < now; ++i) {
            // The multiplication wraps at 64 bits, which is well defined for unsigned types and is
            // the generator's modulus.
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            // Takes the top two bits, because the lowest bits of such a generator repeat after
            // very few steps.
            block[2 * i] = kChars[(state >> 62) & 3];
            block[2 * i + 1] = '\n';
        }
        std::fwrite(block, 2, static_cast<std::size_t>(now), out);
        left -= now;
    }
}

// The runs are written once and the instances once, but the scene holds their product: 100 runs
// placed 1000 times are 100,000 placed runs.
void bindings(std::FILE* out, long runs, long instances)
{
    header(out);
    source(out, "p", "p-array", 3, 3);
    vertices(out, "p");
    // "paint" is no material in the library, only a symbol. It gets its material from the
    // bind_material of each instance.
    for (long r = 0; r < runs; ++r)
        std::fputs("        <triangles material=\"paint\" count=\"1\">\n"
                   "          <input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>\n          <p>0 1 2</p>\n"
                   "        </triangles>\n",
                   out);
    // Takes the place of footer, whose instances carry no bind_material.
    std::fputs("      </mesh>\n    </geometry>\n  </library_geometries>\n"
               "  <library_visual_scenes>\n    <visual_scene id=\"scene\">\n      <node id=\"top\">\n",
               out);
    // Even instances bind blue and odd ones red, both defined by header, so neighbouring instances
    // never share a binding.
    for (long i = 0; i < instances; ++i)
        std::fprintf(out, "        <node id=\"n%ld\">\n          <instance_geometry url=\"#g\">\n"
                          "            <bind_material>\n              <technique_common>\n"
                          "                <instance_material symbol=\"paint\" target=\"#%s\"/>\n"
                          "              </technique_common>\n            </bind_material>\n"
                          "          </instance_geometry>\n        </node>\n",
                     i, i % 2 ? "red" : "blue");
    std::fputs("      </node>\n    </visual_scene>\n  </library_visual_scenes>\n"
               "  <scene>\n    <instance_visual_scene url=\"#scene\"/>\n  </scene>\n</COLLADA>\n",
               out);
}

// Index lists of `numbers` numbers cycling through "0 1 2", 2 bytes each, in
// lists of at most a million numbers (what one list can give).
void indexLists(std::FILE* out, long numbers, const char* inputLines)
{
    // A multiple of three, so a full list holds 333,333 whole triangles and the next one starts at
    // index 0 again.
    const long perList = 999999;
    for (long done = 0; done < numbers; done += perList) {
        // The last list gets the rest: 1,500,000 numbers make lists of 999,999 and 500,001. The
        // text in inputLines goes in front of the p element as it is and must end in a newline.
        const long now = numbers - done < perList ? numbers - done : perList;
        std::fprintf(out, "        <triangles material=\"red\" count=\"%ld\">\n%s          <p>", now / 3, inputLines);
        // Only the first number goes without a space. After it the remainder of i by three picks
        // the index.
        for (long i = 0; i < now; ++i) std::fputs(i == 0 ? "0" : i % 3 == 1 ? " 1" : i % 3 == 2 ? " 2" : " 0", out);
        std::fputs("</p>\n        </triangles>\n", out);
    }
}

// An index and its space take two bytes, so a megabyte is 500,000 numbers. With three positions in
// all, nearly the whole document is indices. No NORMAL input is given, so a reader that needs
// normals has to work them out itself.
void facets(std::FILE* out, long megabytes)
{
    header(out);
    source(out, "p", "p-array", 3, 3);
    vertices(out, "p");
    indexLists(out, megabytes * 500000, "          <input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>\n");
    footer(out);
}

// An element of stride 1 takes two bytes of text. A reader that widens it to three 4-byte floats
// needs 12 bytes, and again for each semantic it keeps apart.
void strideOne(std::FILE* out, long megabytes)
{
    header(out);
    // Each source takes about two megabytes, so 5 gives two sources. Below 2 there is still one,
    // and the document is then larger than asked for.
    const long sources = megabytes / 2 > 0 ? megabytes / 2 : 1;  // a million numbers each
    for (long s = 0; s < sources; ++s) {
        const std::string id = "s" + std::to_string(s);
        std::fprintf(out, "        <source id=\"%s\">\n          <float_array id=\"%s-array\" count=\"999999\">",
                     id.c_str(), id.c_str());
        for (long i = 0; i < 999999; ++i) std::fputs(i ? " 1" : "1", out);
        std::fprintf(out, "</float_array>\n          <technique_common>\n"
                          "            <accessor source=\"#%s-array\" count=\"999999\" stride=\"1\">\n"
                          "              <param name=\"X\" type=\"float\"/>\n            </accessor>\n"
                          "          </technique_common>\n        </source>\n",
                     id.c_str());
    }
    std::fputs("        <vertices id=\"v\">\n", out);
    // All sources become positions of "v"; the loop below names each one three more times, as
    // normal, texture coordinate and colour.
    for (long s = 0; s < sources; ++s) std::fprintf(out, "          <input semantic=\"POSITION\" source=\"#s%ld\"/>\n", s);
    std::fputs("        </vertices>\n        <triangles material=\"red\" count=\"1\">\n"
               "          <input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>\n",
               out);
    const char* kinds[] = {"NORMAL", "TEXCOORD", "COLOR"};
    // All at offset 0, like the VERTEX input, so the three indices at the end serve every input.
    // The single triangle needs only the first three elements of each source.
    for (long s = 0; s < sources; ++s)
        for (const char* kind : kinds)
            std::fprintf(out, "          <input semantic=\"%s\" source=\"#s%ld\" offset=\"0\"/>\n", kind, s);
    std::fputs("          <p>0 1 2</p>\n        </triangles>\n", out);
    footer(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_hostile_dae OUTPUT.dae corners|inputs|polygons|arrays|lines|mixed|"
                             "bindings|facets|stride1 N [M]\n");
        return 2;
    }
    const std::string kind = argv[2];
    const long n = std::atol(argv[3]);
    // Only polygons and bindings use the second number. Left out, it is 0, and they write no lists
    // or no instances.
    const long m = argc > 4 ? std::atol(argv[4]) : 0;
    // Binary mode keeps a newline at one byte on every platform, which the two-byte lines rely on.
    // The file is opened, and so emptied, before the kind is looked at.
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    if (kind == "corners") corners(out, n);
    else if (kind == "inputs") inputs(out, n);
    else if (kind == "polygons") polygons(out, n, m);
    else if (kind == "arrays") arrays(out, n);
    else if (kind == "lines") lines(out, n);
    else if (kind == "mixed") mixedLines(out, n);
    else if (kind == "bindings") bindings(out, n, m);
    else if (kind == "facets") facets(out, n);
    else if (kind == "stride1") strideOne(out, n);
    else {
        std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
        std::fclose(out);
        return 2;
    }
    // fclose writes out what is still buffered, so its result decides the exit code: 1 when that
    // fails, as when the file can't be opened. Wrong arguments give 2.
    return std::fclose(out) == 0 ? 0 : 1;
}
