// A glTF document (.gltf JSON or .glb binary, told by its first bytes) as
// tinygltf parses it from the bytes in memory. Buffers are read from data
// URIs, the binary chunk or files beside the document; a uri that names a
// URL (scheme://) is never fetched. Embedded pictures (data URIs, buffer
// views) are kept as their undecoded bytes in Image::image; pictures in
// files keep their uri for the caller to read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gltf/TinyGltf.h"

struct GltfFile {
    tinygltf::Model model;
    // The uris that are URLs, as the document gives them, each once.
    std::vector<std::string> urls;
    // tinygltf's warnings, one a line.
    std::string warnings;
};

// True when the bytes begin as a .glb does ("glTF").
bool isGltfBinary(std::string_view bytes);

// Parses the document; `directory` (ending in "/") is the folder its file
// uris are relative to. False with tinygltf's reason (its first line) when
// it cannot be parsed or a buffer cannot be read.
bool parseGltf(std::string_view bytes, const std::string& directory, GltfFile& file, std::string& why);

// True when the uri names a URL: a scheme (a letter, then letters, digits,
// '+', '-' or '.') followed by "://".
bool gltfUriIsUrl(const std::string& uri);

// The uri with its %XX escapes decoded.
std::string gltfPercentDecoded(const std::string& uri);
