// A text of any bytes in 16 bytes: up to 15 of them stand in the object
// itself, a longer text in a block of its own on the heap. For records kept
// by the million (a material's name and map), where std::string takes 32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

class ShortText {
public:
    static constexpr std::size_t kInline = 15;

    ShortText() { setInline(std::string_view()); }
    ShortText(std::string_view text) { set(text); }
    ShortText(const std::string& text) { set(text); }
    ShortText(const char* text) { set(text); }
    ShortText(const ShortText& other) { set(other.view()); }
    ShortText(ShortText&& other) noexcept
    {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.setInline(std::string_view());
    }
    ~ShortText() { release(); }

    ShortText& operator=(const ShortText& other)
    {
        if (this != &other) assign(other.view());
        return *this;
    }
    ShortText& operator=(ShortText&& other) noexcept
    {
        if (this != &other) {
            release();
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            other.setInline(std::string_view());
        }
        return *this;
    }
    ShortText& operator=(std::string_view text) { return assign(text); }
    ShortText& operator=(const std::string& text) { return assign(text); }
    ShortText& operator=(const char* text) { return assign(text); }

    // Copies the text first: it may view this one.
    ShortText& assign(std::string_view text)
    {
        ShortText copy;
        copy.set(text);
        *this = std::move(copy);
        return *this;
    }

    std::size_t size() const { return isInline() ? kInline - bytes_[kInline] : heapSize(); }
    bool empty() const { return size() == 0; }
    // The bytes, followed by a NUL byte.
    const char* data() const { return isInline() ? bytes_ : heap(); }
    const char* c_str() const { return data(); }
    std::string_view view() const { return std::string_view(data(), size()); }
    operator std::string_view() const { return view(); }
    operator std::string() const { return std::string(view()); }
    std::string str() const { return std::string(view()); }

    friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(std::string_view a, const ShortText& b) { return a == b.view(); }
    friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
    friend bool operator==(const ShortText& a, const char* b) { return a.view() == std::string_view(b); }
    friend bool operator==(const ShortText& a, const std::string& b) { return a.view() == b; }
    friend bool operator!=(const ShortText& a, std::string_view b) { return !(a == b); }
    friend bool operator!=(const ShortText& a, const ShortText& b) { return !(a == b); }
    friend bool operator!=(const ShortText& a, const char* b) { return !(a == b); }
    friend bool operator!=(const ShortText& a, const std::string& b) { return !(a == b); }
    friend std::ostream& operator<<(std::ostream& out, const ShortText& text) { return out << text.view(); }

private:
    // Inline: the bytes, a NUL, and in the last byte kInline - size (so a
    // text of kInline bytes ends in the NUL that byte then is). On the heap:
    // the block's address, its size, and kHeap in the last byte.
    static constexpr char kHeap = static_cast<char>(0x7F);

    bool isInline() const { return bytes_[kInline] != kHeap; }
    const char* heap() const
    {
        const char* block;
        std::memcpy(&block, bytes_, sizeof block);
        return block;
    }
    std::size_t heapSize() const
    {
        std::uint64_t size = 0;
        for (int i = 6; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(bytes_[8 + i]);
        return static_cast<std::size_t>(size);
    }
    void setInline(std::string_view text)
    {
        if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
        std::memset(bytes_ + text.size(), 0, kInline - text.size());
        bytes_[kInline] = static_cast<char>(kInline - text.size());
    }
    // Over an empty or released text.
    void set(std::string_view text)
    {
        if (text.size() <= kInline) {
            setInline(text);
            return;
        }
        char* block = new char[text.size() + 1];
        std::memcpy(block, text.data(), text.size());
        block[text.size()] = '\0';
        std::memcpy(bytes_, &block, sizeof block);
        std::uint64_t size = text.size();
        for (int i = 0; i < 7; ++i, size >>= 8) bytes_[8 + i] = static_cast<char>(size & 0xFF);
        bytes_[kInline] = kHeap;
    }
    void release()
    {
        if (!isInline()) delete[] heap();
        setInline(std::string_view());
    }

    alignas(8) char bytes_[16];
};
