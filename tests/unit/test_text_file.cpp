// Whole-file reading: CR LF pairs become LF, and the bytes read are reported
// as progress through the platform seam.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/TextFile.h"
#include "platform/Platform.h"

namespace {

TEST(TextFile, ReportsBytesReadUpToTheWholeFile)
{
    std::string content;
    for (int i = 0; content.size() < 200000; ++i) content += "line " + std::to_string(i) + "\r\n";
    {
        std::ofstream out("progress.txt", std::ios::binary);
        out << content;
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    platform::setProgressHandler([&](std::uint64_t done, std::uint64_t total) { calls.emplace_back(done, total); });
    std::string text;
    const bool read = readTextFile("progress.txt", text);
    platform::setProgressHandler(nullptr);

    ASSERT_TRUE(read);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    std::size_t lines = 0;
    for (char c : content) lines += c == '\n';
    EXPECT_EQ(text.size(), content.size() - lines);
    ASSERT_GE(calls.size(), 3u);  // 64 KiB at a time
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].second, content.size());
        if (i > 0) {
            EXPECT_GT(calls[i].first, calls[i - 1].first);
        }
    }
    EXPECT_EQ(calls.back().first, content.size());

    // Without a handler nothing is reported and reading is unchanged.
    std::string again;
    ASSERT_TRUE(readTextFile("progress.txt", again));
    EXPECT_EQ(again, text);
}

}  // namespace
