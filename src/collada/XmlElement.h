// One element of the line-oriented XML reader: the tag name, whether it is a
// closing or a self-closing tag, up to ten attributes and the text that
// follows the tag on its line. The name and the text are views into the
// reader's line buffer and stay valid until the reader reads its next line.
#pragma once

#include <array>
#include <string>
#include <string_view>

class XmlElement {
public:
    // Attributes beyond this many are ignored.
    static constexpr int kAttributeSlots = 10;
    // Attribute names and values longer than this are cut to it.
    static constexpr std::size_t kMaxAttributeText = 255;

    XmlElement();
    virtual ~XmlElement();

    // Makes the element from a tag text and the element text (null: none).
    // The name is the first space-separated word; a leading '/' makes a
    // closing tag, which has no attributes. The rest of an open tag holds
    // attributes name=value separated by blanks (spaces, tabs, line breaks),
    // blanks allowed around the '='. A value in double or single quotes is
    // read whole up to its closing quote (without one, to the end of the tag
    // text); an unquoted value ends at a blank, '=' or '"'. Words without
    // '=', empty names and empty values give no attribute.
    void parse(std::string_view tagText, char* text);
    // The element of a line without tags: "value", open, no attributes, the
    // text (null: none). What parse("value", text) makes, without the
    // parsing.
    void makeValue(char* text)
    {
        static constexpr char kValue[] = "value";
        name_ = std::string_view(kValue, 5);
        open_ = true;
        selfClosing_ = false;
        attributeCount_ = 0;
        text_ = text;
    }

    std::string_view name() const { return name_; }
    bool isOpen() const { return open_; }
    // True for an open tag whose text ends with '/' (trailing blanks aside),
    // as in <p/> or <input source="#v"/>. The '/' of a bare <p/> stays in
    // its name.
    bool selfClosing() const { return selfClosing_; }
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
    bool selfClosing_ = false;
    char* text_ = nullptr;
    std::array<Slot, kAttributeSlots> slots_;
    int attributeCount_ = 0;
};
