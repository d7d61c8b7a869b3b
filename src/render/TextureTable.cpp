// STUB: replaced by the texture table implementation.
#include "render/TextureTable.h"

TextureTable::TextureTable() = default;
TextureTable::~TextureTable() = default;
void TextureTable::generateNames() {}
unsigned TextureTable::id(int index) const { return index >= 0 && index < kTableSize ? ids_[index] : 0; }
void TextureTable::setDirectory(const std::string& directory) { directory_ = directory + "/"; }
int TextureTable::load(const std::string&, const std::string&) { return 0; }
unsigned TextureTable::find(const std::string&) const { return 255; }
void TextureTable::release() { count_ = kFirstDocumentTexture; }
