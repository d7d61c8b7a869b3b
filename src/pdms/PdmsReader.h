// Scans a PDMS plant-design model file in its text form and writes the
// nesting of its records to "pdmsLog.txt": every container begin and end and
// every primitive becomes a line, indented by dashes for the container depth.
#pragma once

#include <cstdio>
#include <string>

class PdmsReader {
public:
    // A line is read in pieces of at most this many characters, each handled
    // as a line of its own.
    static constexpr std::size_t kMaxPieceLength = 254;

    PdmsReader();
    virtual ~PdmsReader();

    // 1 when the file was scanned and the log written; 0 (after a message box)
    // when the model file or the log cannot be opened. When the model file
    // fails, the log is not touched.
    int run(const std::string& path);

private:
    // Reads and handles one line; false when no further line can be read.
    bool scanLine();
    // Depth 1: a line break; 2 to 10: a line break and 3 x (depth - 1)
    // dashes; any other depth: nothing.
    void writeIndent(int depth);

    std::FILE* logFile_ = nullptr;
    std::string text_;
    std::size_t readPos_ = 0;
    std::string line_;
    int depth_ = 0;
};
