// The table of GL texture names: entries 0..5 hold the sky box faces,
// document textures (PNG and JPEG read through wxImage) go from entry 10 up
// to entry 299. The GL name 255 means "no texture" to every caller and is
// never handed out.
#pragma once

#include <array>
#include <string>

class TextureTable {
public:
    static constexpr int kTableSize = 310;
    static constexpr int kGenerated = 300;
    static constexpr int kFirstDocumentTexture = 10;
    static constexpr unsigned kNoTexture = 255;

    TextureTable();
    ~TextureTable();

    // Generates the GL names of entries 0..299; context current. An entry
    // that receives the name 255 gets a further name in its place.
    void generateNames();
    // GL name of entry `index`, 0 outside the table.
    unsigned id(int index) const;

    // The directory of the current COLLADA file; "/" is appended.
    void setDirectory(const std::string& directory);
    const std::string& directory() const { return directory_; }

    // Reads directory + file as JPEG (lower-case path contains ".jpg") or PNG
    // (".png") and uploads it, full width, into the next document entry under
    // `name`. Returns 1 when a record was made (also when wxImage could not
    // decode the file: its texture then has no image), 0 when the file cannot
    // be opened, has neither extension, or the table is full.
    int load(const std::string& name, const std::string& file);
    // GL name of the first record called exactly `name`, or 255.
    unsigned find(const std::string& name) const;
    // Forgets every record; the GL names stay generated for later loads.
    void release();
    // The next free record index; 10 when no document texture is loaded.
    int count() const { return count_; }

    // Texture objects outside the table (the colour maps of OBJ models),
    // owned by whoever asked for them. Context current.
    // A new GL texture name, never 255 (that one stays generated and unused
    // when GL hands it out); 0 without a context.
    static unsigned generateName();
    // Reads the image file through wxImage, as JPEG (lower-case path ending
    // in ".jpg" or ".jpeg"), PNG (".png"), BMP (".bmp") or TGA (".tga"), and
    // uploads it into the GL texture `glName` as load() does. Returns false,
    // having uploaded nothing, when the file cannot be opened, has another
    // extension or cannot be decoded; wx's own messages are kept quiet, the
    // caller reports.
    static bool uploadFile(const std::string& path, unsigned glName);

private:
    struct TextureRecord {
        unsigned glName = 0;
        std::string name;
    };

    std::array<unsigned, kTableSize> ids_{};
    std::array<TextureRecord, kTableSize> records_{};
    int count_ = kFirstDocumentTexture;
    std::string directory_;
};
