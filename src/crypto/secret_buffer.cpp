/*
 * Keeps secret bytes in a raw new[] allocation and zeroes its full capacity with OPENSSL_cleanse
 * before every release, whether by destruction, move assignment or clear. size_ is the visible
 * length and capacity_ the allocated one. Only shrink_to makes them differ, so wiping by capacity_
 * also covers bytes hidden by a shrink.
 */
#include "crypto/secret_buffer.hpp"

#include <openssl/crypto.h>

#include <cstring>
#include <utility>

#include "crypto/memory_hint.hpp"

namespace tolvenar::crypto {

void wipe(void* data, std::size_t size) {
    if (data != nullptr && size != 0) {
        OPENSSL_cleanse(data, size);
    }
}

SecretBuffer::SecretBuffer(std::size_t size)
    : data_(size == 0 ? nullptr : new std::uint8_t[size]), size_(size), capacity_(size) {
    // A zero-size buffer holds nullptr, which both advise_large_buffer and wipe skip.
    advise_large_buffer(data_, capacity_);
}

SecretBuffer::~SecretBuffer() {
    clear();
}

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
    // Self-move is skipped; otherwise clear would free the very data about to be taken.
    if (this != &other) {
        clear();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

SecretBuffer SecretBuffer::copy_of(std::string_view text) {
    SecretBuffer buffer(text.size());
    if (!text.empty()) {
        std::memcpy(buffer.data_, text.data(), text.size());
    }
    return buffer;
}

SecretBuffer SecretBuffer::copy_of(std::span<const std::uint8_t> bytes) {
    SecretBuffer buffer(bytes.size());
    if (!bytes.empty()) {
        std::memcpy(buffer.data_, bytes.data(), bytes.size());
    }
    return buffer;
}

std::string_view SecretBuffer::text() const {
    return {reinterpret_cast<const char*>(data_), size_};
}

void SecretBuffer::shrink_to(std::size_t size) {
    if (size < size_) {
        // Zeroes bytes from the new size up to the old one. A size at or above size_ changes
        // nothing.
        wipe(data_ + size, size_ - size);
        size_ = size;
    }
}

void SecretBuffer::clear() {
    wipe(data_, capacity_);
    delete[] data_;
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

}  // namespace tolvenar::crypto
