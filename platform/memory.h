// Zero-filled blocks for the library and the readers, and page-aligned ones left as the
// allocator gives them for buffers a read fills before anything looks at them. A failure
// is reported once, here, with the size and code; the caller then returns 8 (not enough
// memory).
#pragma once

#include <cstddef>

namespace platform {

void* AllocBlock(std::size_t size);
void FreeBlock(void* block);

// An AllocBlock block released when it goes out of scope.
class Block {
public:
    explicit Block(std::size_t size) : data_(static_cast<unsigned char*>(AllocBlock(size))), size_(data_ ? size : 0) {}
    ~Block() { FreeBlock(data_); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    bool ok() const { return data_ != nullptr; }
    unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    unsigned char* data_;
    std::size_t size_;
};

// A page-aligned buffer whose bytes are not set: the kernel copies into and out of a
// page boundary several times faster than at the offset a heap block lands on, and
// zeroing what a read overwrites costs as much as the read. Released when it goes out
// of scope.
class PageBuffer {
public:
    explicit PageBuffer(std::size_t size);
    ~PageBuffer();
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    bool ok() const { return data_ != nullptr; }
    unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace platform
