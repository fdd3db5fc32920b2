// The one home for secrets: a move-only byte buffer that overwrites its whole
// allocation with zeros when it is released or replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tolvenar::crypto {

class SecretBuffer {
  public:
    SecretBuffer() = default;
    // Room for `size` bytes, to be written before they are read.
    explicit SecretBuffer(std::size_t size);
    ~SecretBuffer();

    SecretBuffer(SecretBuffer&& other) noexcept;
    SecretBuffer& operator=(SecretBuffer&& other) noexcept;
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;

    static SecretBuffer copy_of(std::string_view text);
    static SecretBuffer copy_of(std::span<const std::uint8_t> bytes);

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Views only: whoever needs a copy of the secret makes it deliberately.
    std::span<std::uint8_t> bytes() { return {data_, size_}; }
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    std::string_view text() const;

    // Shortens the visible contents; the cut-off bytes are zeroed at once and
    // the allocation stays, so it is wiped whole on release.
    void shrink_to(std::size_t size);

    // Zeroes the whole allocation and frees it.
    void clear();

  private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Overwrites memory with zeros in a way the optimiser may not remove.
void wipe(void* data, std::size_t size);

}  // namespace tolvenar::crypto
