// The document text and its memory: reading a file (mapped, or converted
// from UTF-16 into memory of its own), replacing the text, releasing it, and
// going back to its start.
#include "collada/XmlLayout.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "base/TextFile.h"

namespace {

void appendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Converts the rest of a UTF-16 file to UTF-8 chunk by chunk, so that only
// the converted text is held. Unpaired surrogates become U+FFFD; an odd last
// byte is dropped.
// `carry` is a byte already read past the byte-order mark, or -1.
void readUtf16(std::FILE* file, bool bigEndian, int carry, std::string& out)
{
    unsigned char chunk[65536];
    unsigned long pendingHigh = 0;
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        std::size_t i = 0;
        while (true) {
            unsigned a, b;
            if (carry >= 0) {
                if (i >= got) break;
                a = static_cast<unsigned>(carry);
                b = chunk[i++];
                carry = -1;
            } else {
                if (i >= got) break;
                if (i + 1 >= got) {
                    carry = chunk[i++];
                    break;
                }
                a = chunk[i];
                b = chunk[i + 1];
                i += 2;
            }
            const unsigned long unit = bigEndian ? (a << 8 | b) : (b << 8 | a);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (pendingHigh) appendUtf8(out, 0xFFFD);
                pendingHigh = unit;
                continue;
            }
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                if (pendingHigh) appendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
                else appendUtf8(out, 0xFFFD);
                pendingHigh = 0;
                continue;
            }
            if (pendingHigh) appendUtf8(out, 0xFFFD);
            pendingHigh = 0;
            appendUtf8(out, unit);
        }
    }
    if (pendingHigh) appendUtf8(out, 0xFFFD);
}

}  // namespace

XmlLayout::XmlLayout() = default;

XmlLayout::~XmlLayout()
{
    clear();
}

bool XmlLayout::load(const std::string& path)
{
    clear();
    std::FILE* file = openRegularStream(path);
    if (!file) return false;

    struct stat info;
    const bool statted = fstat(fileno(file), &info) == 0;
    const std::size_t fileSize = statted && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    unsigned char head[3] = {0, 0, 0};
    const std::size_t headSize = std::fread(head, 1, sizeof head, file);
    const bool utf16 =
        headSize >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF));
    const bool utf8Mark = headSize == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
    if (utf16) {
        const bool bigEndian = head[0] == 0xFE;
        owned_.reserve(fileSize / 2);
        readUtf16(file, bigEndian, headSize == 3 ? head[2] : -1, owned_);
        text_ = owned_;
    } else if (fileSize > 0 && mapping_.map(fileno(file), fileSize, true)) {
        // Every pass reads the whole text: mapping it with its page tables
        // filled costs far less than copying it into fresh memory.
        text_ = std::string_view(mapping_.data(), fileSize);
        if (utf8Mark) text_.remove_prefix(3);
    } else {
        owned_.reserve(fileSize);
        if (!utf8Mark) owned_.append(reinterpret_cast<const char*>(head), headSize);
        char chunk[65536];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) owned_.append(chunk, got);
        text_ = owned_;
    }
    std::fclose(file);
    rewind();
    return true;
}

void XmlLayout::setText(std::string text)
{
    clear();
    owned_ = std::move(text);
    text_ = owned_;
    rewind();
}

void XmlLayout::clear()
{
    mapping_.unmap();
    std::string().swap(owned_);
    text_ = std::string_view();
    std::vector<KnownLine>().swap(knownLines_);
    linesComposed_ = 0;
    rewind();
}

void XmlLayout::rewind()
{
    pos_ = 0;
    lineDone_ = true;
    knownCursor_ = 0;
}

void XmlLayout::setEnabled(bool enabled)
{
    if (enabled != enabled_) knownLines_.clear();
    enabled_ = enabled;
}
