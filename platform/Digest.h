#pragma once
// SHA-256 from the system's maintained code (libcrypto on Linux, CNG on
// Windows), fed a block at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qov {

using TDigest = std::array<unsigned char, 32>;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, size_t count);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    // The digest of everything given; the object is then ready for a new one.
    TDigest Final();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The digest of `bytes` at once.
TDigest Sha256Of(std::string_view bytes);
// Lower-case hexadecimal, for messages and JSON.
std::string DigestHex(const TDigest& digest);

}  // namespace qov
