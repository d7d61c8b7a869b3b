// Where a document's images go as the loader reads them, and where its
// materials find them again: in the viewer, the renderer's texture table.
#pragma once

#include <cstddef>
#include <string>

class DocumentImages {
public:
    virtual ~DocumentImages() = default;
    // The folder the document's image paths are relative to, ending in "/".
    virtual const std::string& directory() const = 0;
    // Reads directory() + file as the texture called `name`; 1 when a
    // record was made, 0 otherwise. With `keepAlpha`, a picture with alpha
    // keeps it in its texture (see hasAlpha); else every picture is RGB.
    virtual int load(const std::string& name, const std::string& file, bool keepAlpha = false) = 0;
    // Reads a picture held in memory (embedded in the document) as the
    // texture called `name`; `nameHint` tells its kind where its first
    // bytes do not. 1 when a record was made, 0 otherwise (and here, where
    // pictures are not kept).
    virtual int loadBytes(const std::string& name, const unsigned char* data, std::size_t size,
                          const std::string& nameHint, bool keepAlpha = false)
    {
        return 0;
    }
    // True when the texture `texture` (a name find() gave) holds a picture
    // with alpha, as a load with `keepAlpha` leaves it.
    virtual bool hasAlpha(unsigned texture) const { return false; }
    // The texture recorded under `name`, or 255 (no texture).
    virtual unsigned find(const std::string& name) const = 0;
};
