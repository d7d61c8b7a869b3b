// A regular file mapped read-only, safe against the file shrinking while it
// is mapped (an exporter saving over it). Touching a page past the file's
// new end would raise SIGBUS; a process-wide handler instead puts zero pages
// in place of the rest of the mapping and marks it changed, so a reader goes
// on over zero bytes and asks changed() at the end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps `size` bytes of the open descriptor (which may be closed
    // afterwards); `populate` fills the page tables at once. False (nothing
    // mapped) when it cannot be mapped or too many mappings are guarded.
    bool map(int fd, std::size_t size, bool populate);
    void unmap();
    const char* data() const { return static_cast<const char*>(base_); }
    std::size_t size() const { return size_; }
    bool mapped() const { return base_ != nullptr; }
    // True once a page of the mapping was found gone from the file: what
    // was read from there on is zero bytes, not the file. Kept after unmap,
    // until the next map.
    bool changed() const;
    // Hands the pages of [offset, offset + length) back to the system; they
    // are read from the file again when touched.
    void release(std::size_t offset, std::size_t length);
    // The pages will be read in order (read-ahead grows).
    void adviseSequential();

private:
    void* base_ = nullptr;
    std::size_t size_ = 0;
    int slot_ = -1;
    bool changedWhenUnmapped_ = false;
};

// The whole regular file at `path` in `bytes`: mapped into `mapping` (read
// in order) when it can be, else read into `owned`, its size a hint only.
// False, with `bytes` empty, when it cannot be opened or read.
bool readWholeFile(const std::string& path, MappedFile& mapping, std::string& owned, std::string_view& bytes);
