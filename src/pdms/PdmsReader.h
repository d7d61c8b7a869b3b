// Scans a PDMS plant-design model file in its text form and writes the
// nesting of its records to "pdmsLog.txt": every container begin and end and
// every primitive becomes a line, indented by dashes for the container depth.
#pragma once

#include <cstdint>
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
    // fails, the log is not touched. The file is read in chunks as it is
    // scanned, with progress reported per chunk, so only a chunk of it is
    // ever held.
    int run(const std::string& path);
    // The containers and primitives the last run logged.
    long long elementCount() const { return elements_; }

private:
    // Reads and handles one line; false when no further line can be read.
    bool scanLine();
    // Reads chunks until a whole piece lies ahead of the cursor or the file
    // ends.
    void fill();
    void closeFiles();
    // Depth 1: a line break; 2 to 10: a line break and 3 x (depth - 1)
    // dashes; any other depth: nothing.
    void writeIndent(int depth);

    std::FILE* logFile_ = nullptr;
    std::FILE* file_ = nullptr;
    std::uint64_t total_ = 0;  // the file's size, for progress
    std::uint64_t done_ = 0;   // bytes read from it
    std::string buffer_;       // read and not yet scanned (CR LF as LF)
    bool pendingCr_ = false;   // a CR ended the last chunk
    bool atEnd_ = false;
    std::size_t readPos_ = 0;
    std::string line_;
    int depth_ = 0;
    long long elements_ = 0;
};
