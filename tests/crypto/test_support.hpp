// Helpers shared by the crypto and vault tests.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "crypto/random.hpp"

namespace tolvenar::testing {

// Reads two characters at a time, so a trailing odd character is dropped: "0a1" gives {0x0a}. A
// pair that does not begin with a hex digit makes std::stoi throw.
inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t index = 0; index + 1 < hex.size(); index += 2) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(index, 2)), nullptr, 16)));
    }
    return bytes;
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The span points into text's storage and must not outlive it.
inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One known-answer case; password and plaintext hold raw bytes decoded from hex, not necessarily
// valid UTF-8.
struct Vector {
    std::string name;
    std::string password;
    std::string plaintext;
    std::vector<std::uint8_t> salt;
    std::vector<std::uint8_t> nonce;
    std::vector<std::uint8_t> vault_file;
    std::string sealed_secret_text;
};

// Any missing key makes at() throw, and a path that cannot be opened leaves the parser an empty
// stream, so a broken file fails loudly rather than giving zero cases.
inline std::vector<Vector> load_vectors(const char* path) {
    std::ifstream stream(path);
    const auto document = nlohmann::json::parse(stream);
    std::vector<Vector> vectors;
    for (const auto& entry : document.at("cases")) {
        vectors.push_back({entry.at("name").get<std::string>(),
                           text_of(from_hex(entry.at("password_utf8_hex").get<std::string>())),
                           text_of(from_hex(entry.at("plaintext_utf8_hex").get<std::string>())),
                           from_hex(entry.at("salt_hex").get<std::string>()),
                           from_hex(entry.at("nonce_hex").get<std::string>()),
                           from_hex(entry.at("vault_file_hex").get<std::string>()),
                           entry.at("sealed_secret_text").get<std::string>()});
    }
    return vectors;
}

// The known-answer cases, read once per test program.
inline const std::vector<Vector>& known_vectors() {
    // A function-local static: the file at TOLVENAR_VECTORS_FILE is parsed on first use, once, and
    // shared by every test.
    static const std::vector<Vector> loaded = load_vectors(TOLVENAR_VECTORS_FILE);
    return loaded;
}

// Hands out the given byte strings in order and records every draw's size.
class FixedRandom {
  public:
    // guard_ is declared last, so it is built after draws_ and sizes_ and destroyed before them;
    // its lambda calls next through this.
    explicit FixedRandom(std::deque<std::vector<std::uint8_t>> draws)
        : draws_(std::move(draws)),
          guard_([this](std::span<std::uint8_t> out) { return next(out); }) {}

    const std::vector<std::size_t>& sizes() const { return sizes_; }

  private:
    // The size is recorded before the check, so a refused draw still shows in sizes(). A request
    // fails when nothing is left or the next string's length differs, and the string is then kept,
    // not consumed.
    Status next(std::span<std::uint8_t> out) {
        sizes_.push_back(out.size());
        if (draws_.empty() || draws_.front().size() != out.size()) {
            return make_error("test random source exhausted");
        }
        std::copy(draws_.front().begin(), draws_.front().end(), out.begin());
        draws_.pop_front();
        return Done{};
    }

    std::deque<std::vector<std::uint8_t>> draws_;
    std::vector<std::size_t> sizes_;
    crypto::ScopedRandomSource guard_;
};

// A huge, never-touched read-only mapping: lets a length check be tested
// without the memory behind it. Empty when the system refuses the mapping.
class HugeMapping {
  public:
    explicit HugeMapping(std::size_t size) : size_(size) {
        // PROT_READ with MAP_NORESERVE asks for address space without committing memory; anonymous
        // pages read as zero if ever touched.
        void* address =
            ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data_ = address == MAP_FAILED ? nullptr : static_cast<const char*>(address);
    }
    ~HugeMapping() {
        // Only a mapping that succeeded is unmapped.
        if (data_ != nullptr) {
            ::munmap(const_cast<char*>(data_), size_);
        }
    }
    HugeMapping(const HugeMapping&) = delete;
    HugeMapping& operator=(const HugeMapping&) = delete;
    bool available() const { return data_ != nullptr; }
    // On a failed mapping this views a null pointer, so callers check available() first, as the
    // tests do.
    std::string_view text() const { return {data_, size_}; }

  private:
    std::size_t size_;
    const char* data_;
};

}  // namespace tolvenar::testing
