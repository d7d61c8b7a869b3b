// Reader of SGI images (.rgb): one byte per channel, verbatim or run-length
// encoded, written most or least significant byte first. The file is read
// with the system's file calls one row of one channel at a time; it is never
// loaded whole. Every size, offset and length in the file is checked against
// the file and the row buffers before it is used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A decoded picture: 3 bytes per pixel (red, green, blue), rows from the
// bottom row upward without gaps.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> data;
};

// An open SGI file with its header, row buffers and, for run-length files,
// the tables of row start offsets and row lengths (indexed by
// row + channel * ysize).
struct SgiImage {
    static constexpr int kHeaderOffset = 512;  // where the tables or pixels start

    SgiImage() = default;
    SgiImage(const SgiImage&) = delete;
    SgiImage& operator=(const SgiImage&) = delete;
    ~SgiImage();  // closes the file

    std::uint16_t magic = 0;
    std::uint16_t type = 0;  // high byte: 1 = run-length; low byte: bytes per channel
    std::uint16_t dimension = 0;
    std::uint16_t xsize = 0;
    std::uint16_t ysize = 0;
    std::uint16_t zsize = 0;

    int file = -1;
    std::uint64_t fileSize = 0;
    bool bigEndian = true;
    bool runLength = false;

    // Compressed input: room for the longest row read, at most 256 * xsize
    // bytes (the limit of a row's length).
    std::vector<unsigned char> compressed;
    // One decoded row per channel, xsize bytes each.
    std::vector<unsigned char> red, green, blue;
    std::vector<std::uint32_t> rowStart;
    std::vector<std::uint32_t> rowLength;
};

// The largest picture accepted (width * height); larger ones are refused as
// invalid rather than risking an allocation of many gigabytes.
constexpr std::uint64_t kMaxSgiPixels = 8192ull * 8192ull;

// Reads the whole picture, or returns null after a message box (caption
// "Error"): "Failed to open image file <path>.\n", "Invalid rgb file." or
// "Out of memory.". One or two channels are widened to grey RGB (channel 0);
// of four or more channels the first three are taken.
std::unique_ptr<RgbImage> loadRgbImage(const std::string& path);

// Opens the file and checks its header and tables; null after a message box.
std::unique_ptr<SgiImage> openSgiImage(const std::string& path);

// Fills `result` (whose width and height must be the image's x and y size)
// from the open image. Returns 1, or 0 after an "Invalid rgb file." box when
// a row cannot be read or decoded safely.
int readSgiRgb(SgiImage& image, RgbImage& result);

// Reads row `row` (0 = bottom) of `channel` into `buffer`, which must hold at
// least xsize bytes. Returns 1 when the row was read: xsize bytes, or, for a
// run-length row whose end mark comes early, what it holds followed by black.
// 0 for a row that lies outside the file or the buffers, or whose runs
// overflow the row or its data.
int readSgiRow(SgiImage& image, std::vector<unsigned char>& buffer, int row, int channel);

// Closes the file and releases the image with its buffers and tables.
void closeSgiImage(std::unique_ptr<SgiImage> image);
