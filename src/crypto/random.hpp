// Fresh random bytes from the kernel for salts and nonces.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "common/result.hpp"

namespace tolvenar::crypto {

// Fills `out` entirely, or answers an error text; never a partial fill.
Status fill_random(std::span<std::uint8_t> out);

// Test seam: while an instance lives, fill_random on the same thread draws
// from `source` instead of the kernel (known-answer tests need fixed salts
// and nonces). The product never creates one.
class ScopedRandomSource {
  public:
    using Source = std::function<Status(std::span<std::uint8_t>)>;
    explicit ScopedRandomSource(Source source);
    ~ScopedRandomSource();
    ScopedRandomSource(const ScopedRandomSource&) = delete;
    ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

  private:
    Source source_;
    ScopedRandomSource* previous_;
    friend Status fill_random(std::span<std::uint8_t> out);
};

}  // namespace tolvenar::crypto
