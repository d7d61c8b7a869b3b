// Where a document's images go as the loader reads them, and where its
// materials find them again: in the viewer, the renderer's texture table.
#pragma once

#include <string>

class DocumentImages {
public:
    virtual ~DocumentImages() = default;
    // The folder the document's image paths are relative to, ending in "/".
    virtual const std::string& directory() const = 0;
    // Reads directory() + file as the texture called `name`; 1 when a
    // record was made, 0 otherwise.
    virtual int load(const std::string& name, const std::string& file) = 0;
    // The texture recorded under `name`, or 255 (no texture).
    virtual unsigned find(const std::string& name) const = 0;
};
