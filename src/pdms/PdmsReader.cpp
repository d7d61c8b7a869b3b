#include "pdms/PdmsReader.h"

#include <cstring>

#include "core/TextFile.h"
#include "platform/Platform.h"

namespace {

constexpr char kLogFileName[] = "pdmsLog.txt";

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

PdmsReader::PdmsReader() = default;
PdmsReader::~PdmsReader() = default;

int PdmsReader::run(const std::string& path)
{
    if (!readTextFile(path, text_)) {
        platform::showMessage("Not a valid pdms model file!", "Error");
        return 0;
    }
    logFile_ = std::fopen(kLogFileName, "w");
    if (!logFile_) {
        text_.clear();
        platform::showMessage("Cannot open pdms log file!", "Error");
        return 0;
    }
    readPos_ = 0;
    while (scanLine()) {
    }
    std::fclose(logFile_);
    logFile_ = nullptr;
    text_.clear();
    return 1;
}

bool PdmsReader::scanLine()
{
    if (readPos_ >= text_.size()) return false;
    std::size_t end = readPos_;
    while (end < text_.size() && end - readPos_ < kMaxPieceLength) {
        if (text_[end++] == '\n') break;
    }
    line_.assign(text_, readPos_, end - readPos_);
    readPos_ = end;

    std::size_t start = 0;
    while (start < line_.size() && isBlank(line_[start])) ++start;
    std::size_t wordEnd = start;
    while (wordEnd < line_.size() && !isBlank(line_[wordEnd])) ++wordEnd;
    // Only the word's first four characters count: CNTBX is a begin.
    if (wordEnd - start < 4) return true;
    const char* word = line_.c_str() + start;
    if (std::strncmp(word, "CNTB", 4) == 0) {
        ++depth_;
        writeIndent(depth_);
        std::fputs("BEGIN\n", logFile_);
    } else if (std::strncmp(word, "CNTE", 4) == 0) {
        writeIndent(depth_);
        std::fputs("END\n", logFile_);
        --depth_;
    } else if (std::strncmp(word, "PRIM", 4) == 0) {
        writeIndent(depth_);
        std::fputs("***PRIMITIVE***\n", logFile_);
    }
    return true;
}

void PdmsReader::writeIndent(int depth)
{
    if (depth < 1 || depth > 10) return;
    std::fputc('\n', logFile_);
    for (int i = 0; i < 3 * (depth - 1); ++i) std::fputc('-', logFile_);
}
