// Whether a text can be read as an XML document with a given root element,
// decided in one scan before any reading: that it is not empty, is text, has
// its tags closed and nested (every end tag ends the element open last),
// ends with its root element closed and has the expected root. What it does
// not look at: attribute syntax, character and entity references, the
// encoding, and control characters after the first 4 KiB. The line reader
// reads whatever passes; it would read the rest too, into nothing useful.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct XmlProblem {
    enum class Kind {
        None,       // a document with the expected root
        Empty,      // no bytes, or white space alone
        NotText,    // a control byte in the first 4 KiB: binary data
        NotXml,     // text that does not begin with a tag
        Malformed,  // a tag out of place, unclosed or ending the wrong element
        CutShort,   // the text ends inside a tag or markup, or with elements open
        WrongRoot,  // well-formed so far, but no root element or another one
    };
    Kind kind = Kind::None;
    // Where it was found: offset in the text and its line and column (from
    // 1; the column counts characters of UTF-8). Line and column are 0 where
    // there is no place to name (an empty text, a text without an element).
    std::size_t offset = 0;
    long line = 0;
    long column = 0;
    // In a user's words, without the file's name; at most a few hundred
    // characters, printable ASCII only. Empty for None.
    std::string reason;

    bool readable() const { return kind == Kind::None; }
};

// Checks `text` as a whole document whose root element is named `root`
// (the part after a namespace prefix is compared). Reads nothing outside
// the text; needs memory for one offset per open element.
XmlProblem checkXmlDocument(std::string_view text, std::string_view root);
