/*
 * Scans the model text in pieces and logs its nesting. run opens both files and calls scanLine
 * until it returns false; scanLine has fill top up buffer_, cuts one piece off at readPos_ and
 * acts on the first word of that piece. depth_ and elements_ carry the nesting and the count from
 * piece to piece. closeFiles runs on each way out once the model file is open, and again from the
 * destructor.
 */
#include "pdms/PdmsReader.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "base/TextFile.h"
#include "platform/Platform.h"

namespace {

constexpr char kLogFileName[] = "pdmsLog.txt";

// Plain comparisons do not depend on the locale, and a negative char is simply not blank.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

PdmsReader::PdmsReader() = default;

PdmsReader::~PdmsReader()
{
    closeFiles();
}

int PdmsReader::run(const std::string& path)
{
    elements_ = 0;
    file_ = openRegularStream(path);
    if (!file_) {
        platform::showMessage("Not a valid pdms model file!", "Error");
        return 0;
    }
    logFile_ = std::fopen(kLogFileName, "w");
    if (!logFile_) {
        closeFiles();
        platform::showMessage("Cannot open pdms log file!", "Error");
        return 0;
    }
    struct stat info;
    // A size that cannot be had counts as 0; fill then reports the bytes read as the total.
    total_ = fstat(fileno(file_), &info) == 0 && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    done_ = 0;
    buffer_.clear();
    readPos_ = 0;
    pendingCr_ = false;
    atEnd_ = false;
    while (scanLine()) {
    }
    closeFiles();
    // Swapping with an empty string lets the memory go, where clear() would normally keep the
    // capacity.
    std::string().swap(buffer_);
    return 1;
}

void PdmsReader::closeFiles()
{
    // The pointers are null after closing, so a second call does nothing.
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (logFile_) std::fclose(logFile_);
    logFile_ = nullptr;
}

void PdmsReader::fill()
{
    // A piece needs at most kMaxPieceLength bytes ahead of the cursor.
    while (!atEnd_ && buffer_.size() - readPos_ < kMaxPieceLength) {
        // The scanned part is dropped first; less than one piece remains, so the erase moves
        // little.
        buffer_.erase(0, readPos_);
        readPos_ = 0;
        char chunk[65536];
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file_);
        if (got == 0) {
            atEnd_ = true;
            // No LF can follow any more, so the held CR is kept as a character of its own.
            if (pendingCr_) buffer_.push_back('\r');
            pendingCr_ = false;
            break;
        }
        done_ += got;
        platform::reportProgress(done_, std::max(done_, total_));
        // As a text-mode read: CR LF becomes LF, also across two chunks.
        for (std::size_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            if (pendingCr_) {
                pendingCr_ = false;
                if (c != '\n') buffer_.push_back('\r');
            }
            if (c == '\r') {
                pendingCr_ = true;
                continue;
            }
            buffer_.push_back(c);
        }
    }
}

bool PdmsReader::scanLine()
{
    fill();
    if (readPos_ >= buffer_.size()) return false;
    std::size_t end = readPos_;
    while (end < buffer_.size() && end - readPos_ < kMaxPieceLength) {
        if (buffer_[end++] == '\n') break;
    }
    line_.assign(buffer_, readPos_, end - readPos_);
    readPos_ = end;

    std::size_t start = 0;
    while (start < line_.size() && isBlank(line_[start])) ++start;
    std::size_t wordEnd = start;
    while (wordEnd < line_.size() && !isBlank(line_[wordEnd])) ++wordEnd;
    // Only the word's first four characters count: CNTBX is a begin.
    if (wordEnd - start < 4) return true;
    const char* word = line_.c_str() + start;
    // The depth rises before BEGIN is written and falls after END, so both lines of a container
    // get the same indent: three dashes at depth 2.
    if (std::strncmp(word, "CNTB", 4) == 0) {
        ++depth_;
        ++elements_;
        writeIndent(depth_);
        std::fputs("BEGIN\n", logFile_);
    } else if (std::strncmp(word, "CNTE", 4) == 0) {
        writeIndent(depth_);
        std::fputs("END\n", logFile_);
        --depth_;
    } else if (std::strncmp(word, "PRIM", 4) == 0) {
        writeIndent(depth_);
        ++elements_;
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
