// One element of the line-oriented XML reader: the tag name, whether it is a
// closing tag, up to three attributes and the text that follows the tag on
// its line. The name and the text are views into the reader's line buffer and
// stay valid until the reader reads its next line.
#pragma once

#include <array>
#include <string>
#include <string_view>

class XmlElement {
public:
    static constexpr int kAttributeSlots = 10;
    static constexpr int kParsedAttributes = 3;
    // Attribute names and values longer than this are cut to it.
    static constexpr std::size_t kMaxAttributeText = 255;

    XmlElement();
    virtual ~XmlElement();

    // Makes the element from a tag text and the element text (null: none).
    // The name is the first space-separated word; a leading '/' makes a
    // closing tag. The next three words are "name=value" attribute words.
    void parse(std::string_view tagText, char* text);

    std::string_view name() const { return name_; }
    bool isOpen() const { return open_; }
    // The element text, or null when there is none.
    char* text() const { return text_; }
    // Replaces the element text (null: none).
    void setText(char* text) { text_ = text; }
    // Value of the first attribute with exactly this name, or null.
    const char* attribute(std::string_view name) const;
    int attributeCount() const { return attributeCount_; }
    const std::string& attributeName(int index) const { return slots_.at(index).name; }
    const std::string& attributeValue(int index) const { return slots_.at(index).value; }

private:
    struct Slot {
        std::string name;
        std::string value;
    };

    std::string_view name_;
    bool open_ = true;
    char* text_ = nullptr;
    std::array<Slot, kAttributeSlots> slots_;
    int attributeCount_ = 0;
};
