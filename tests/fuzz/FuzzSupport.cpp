/*
 * Prepares the process a fuzz target runs in and writes each input out as a file. setUp has to run
 * before writeInput, because a relative name resolves in the folder setUp changed to.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "TestSupport.h"
#include "platform/Platform.h"

namespace fuzz {

void setUp()
{
    static bool done = false;
    if (done) return;
    done = true;
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/viewer-fuzz-XXXXXX";
    if (mkdtemp(folder.data()) && chdir(folder.c_str()) == 0) {
        // The engine's sky images are looked up relative to the working directory.
        if (symlink(test::sourcePath("data").c_str(), "data") != 0) std::perror("symlink data");
    }
    platform::setMessageHandler([](const platform::Message&) {});
    test::engine();
}

std::string writeInput(const std::uint8_t* data, std::size_t size, const std::string& name)
{
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) std::abort();
    // An empty input skips the write but still leaves an empty file in place of the previous one.
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return name;
}

}  // namespace fuzz
