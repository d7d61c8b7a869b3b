// The table of GL texture names: entries 0..5 hold the sky box faces,
// document textures go from entry 10 up to entry 299. The GL name 255 means
// "no texture" to every caller and is never handed out.
//
// Both readers below tell a picture's kind the same way (imageKindOf: by the
// file's first bytes, else by the ending of its name in any case) and decode
// it with the bounded decoders of image/ (ImageDecoder.h). Every picture is
// uploaded as RGB, whatever alpha channel or palette the file had, unless
// its load asks to keep the alpha: then a picture with alpha is RGBA.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "collada/DocumentImages.h"
#include "image/DecodedImage.h"

class ErrorLog;

// A picture file's bytes, mapped or read (TextureTable.cpp).
class TexturePictureFile;

class TextureTable : public DocumentImages {
public:
    static constexpr int kTableSize = 310;
    static constexpr int kGenerated = 300;
    static constexpr int kFirstDocumentTexture = 10;
    static constexpr unsigned kNoTexture = 255;
    // The texels the pictures of one document (or of one OBJ model's colour
    // maps) may hold together: 256 Mi, four pictures at the side limit, or
    // 1 GiB as GL drivers keep RGB (4 bytes a texel). No real document
    // comes near; each decoded picture is freed right after its upload, so
    // a load holds at most this in GL plus one picture.
    static constexpr std::uint64_t kMaxDocumentTexels = std::uint64_t(256) << 20;

    // `maxDocumentTexels`: what one document's pictures may hold together.
    // The log takes the entry of a document whose pictures pass it.
    explicit TextureTable(ErrorLog& log, std::uint64_t maxDocumentTexels = kMaxDocumentTexels);
    ~TextureTable() override;

    // Generates the GL names of entries 0..299; context current. An entry
    // that receives the name 255 gets a further name in its place.
    void generateNames();
    // GL name of entry `index`, 0 outside the table.
    unsigned id(int index) const;

    // The directory of the current COLLADA file; "/" is appended.
    void setDirectory(const std::string& directory);
    const std::string& directory() const override { return directory_; }

    // Reads directory + file, of the kind its content or name tells, and
    // uploads it, full width, into the next document entry under `name`.
    // Returns 1 when a record was made, also when the file could not be
    // decoded or its size was refused (its texture then has a grey texel; a
    // line on the standard error says why); a file of no
    // known kind still makes such a record when its lower-case path contains
    // ".jpg" or ".png". Returns 0 when the file cannot be opened, is of no
    // known kind and has neither in its path, or the table is full.
    // A file that an earlier record of the same document read (under any
    // spelling of its path: the key is its canonical path) is not read
    // again: the record gets that record's GL name. Once the document's
    // pictures hold the table's texel cap (kMaxDocumentTexels unless the
    // table was made with another), the next picture and all after it get
    // a grey texel, with one entry in the error log. `keepAlpha` keeps a
    // PNG's alpha channel or tRNS chunk and a 32-bit TGA's alpha (RGBA);
    // a file read both with and without it is read once each way.
    int load(const std::string& name, const std::string& file, bool keepAlpha = false) override;
    // A picture held in memory, as load() reads a file (kind from its first
    // bytes or from `nameHint`'s ending), without the sharing by path:
    // 0 when its kind is unknown or the table is full.
    int loadBytes(const std::string& name, const unsigned char* data, std::size_t size,
                  const std::string& nameHint, bool keepAlpha = false) override;
    // True when GL name `texture` of this table holds an RGBA picture.
    bool hasAlpha(unsigned texture) const override { return alphaNames_.count(texture) > 0; }
    // GL name of the first record called exactly `name`, or 255.
    unsigned find(const std::string& name) const override;
    // Forgets every record; the GL names stay generated for later loads.
    void release();

    // A document's load beside the document on screen: records made after
    // stageDocument() go after the current ones, which find() no longer
    // sees but which keep their GL names and pictures. commitDocument()
    // then forgets the earlier records and moves the new ones, each with its
    // GL name, to the front; rollbackDocument() forgets the new ones. When
    // the table fills up during a staged load, the earlier records are
    // given up for the new ones (earlierLost() tells): a document gets the
    // whole table, as after release().
    void stageDocument();
    void commitDocument();
    void rollbackDocument();
    bool earlierLost() const { return earlierLost_; }
    // The next free record index; 10 when no document texture is loaded.
    int count() const { return count_; }
    // The picture files this table has read and uploaded since it was made
    // (a grey texel counts for one it could not decode or had no room for).
    int decodeCount() const { return decodes_; }


    // Texture objects outside the table (the colour maps of OBJ models),
    // owned by whoever asked for them. Context current.
    // A new GL texture name, never 255 (that one stays generated and unused
    // when GL hands it out); 0 without a context.
    static unsigned generateName();
    // Reads the image file, of the kind its content or name tells, and
    // uploads it into the GL texture `glName` as load() does. Returns false,
    // having uploaded nothing, when the file cannot be opened, is of no known
    // kind, cannot be decoded, or (given `texelsLeft`) holds more texels than
    // are left, which are taken off on success; quiet, the caller reports.
    static bool uploadFile(const std::string& path, unsigned glName, std::uint64_t* texelsLeft = nullptr);
    // What uploadFile decodes, without GL: the picture's size when it was
    // decoded, sides at most `maxSide`; false as for uploadFile, with the
    // decoder's or the refusal's line on the standard error.
    static bool decodeFile(const std::string& path, int maxSide, int& width, int& height);

    // No picture with a longer side is decoded, whatever GL could take;
    // nor one whose header claims more pixels than its file's bytes can
    // describe (see ImageHeader.h), nor one beyond the decoders' limits
    // (ImageLimits). Such a picture is refused as one that cannot be
    // decoded, with one line on the standard error.
    static constexpr int kMaxTextureSide = 8192;

private:
    struct TextureRecord {
        unsigned glName = 0;
        std::string name;
    };

    std::array<unsigned, kTableSize> ids_{};
    std::array<TextureRecord, kTableSize> records_{};
    int count_ = kFirstDocumentTexture;
    int stagedFrom_ = kFirstDocumentTexture;  // the first record find() sees
    bool earlierLost_ = false;
    std::string directory_;
    // The current document's pictures: canonical path -> GL name, and the
    // texels they hold.
    std::map<std::string, unsigned> byPath_;
    ErrorLog& log_;
    std::uint64_t maxDocumentTexels_;
    std::uint64_t documentTexels_ = 0;
    bool texelsSpent_ = false;
    int decodes_ = 0;
    // The GL names whose last upload was RGBA.
    std::set<unsigned> alphaNames_;

    // Notes whether GL name `glName` now holds an RGBA picture.
    void keepAlphaOf(unsigned glName, bool alpha);
    // True when the table has a free record, the staged document's earlier
    // records given up for it where there is none.
    bool makeRoom();
    // Decodes the picture (grey once the document's texels are spent, with
    // one entry naming `name`) into the record's GL name.
    void decodeInto(const TextureRecord& record, const std::string& name, const std::string& path, ImageKind kind,
                    const TexturePictureFile& picture, bool keepAlpha);

    // Forgets the current document's pictures (not its records).
    void forgetPictures();

    // Moves the records from stagedFrom_ on to the front, swapping GL names
    // with the entries they take, and forgets the rest.
    void keepStagedOnly();
};
