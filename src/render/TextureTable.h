// The table of GL texture names: entries 0..5 hold the sky box faces,
// document textures (PNG and JPEG through wxImage) go from entry 10 up.
#pragma once

#include <array>
#include <string>

class TextureTable {
public:
    static constexpr int kTableSize = 310;
    static constexpr int kGenerated = 300;
    static constexpr int kFirstDocumentTexture = 10;

    TextureTable();
    ~TextureTable();

    // Generates the GL names of entries 0..299; context current.
    void generateNames();
    unsigned id(int index) const;

    void setDirectory(const std::string& directory);
    const std::string& directory() const { return directory_; }

    int load(const std::string& name, const std::string& file);
    unsigned find(const std::string& name) const;
    void release();
    int count() const { return count_; }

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
