#include "platform/Digest.h"

#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

namespace qov {

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    void Start()
    {
        // The hash object's memory is CNG's own (none given).
        if (!BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)))
            throw std::runtime_error("SHA-256 could not be started");
    }
};

Sha256::Sha256() : state_(new State)
{
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        throw std::runtime_error("SHA-256 is not available");
    try {
        state_->Start();
    } catch (...) {
        ::BCryptCloseAlgorithmProvider(state_->algorithm, 0);
        throw;
    }
}

Sha256::~Sha256()
{
    if (state_->hash)
        ::BCryptDestroyHash(state_->hash);
    ::BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

void Sha256::Update(const void* data, size_t count)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (count > 0) {
        const ULONG chunk = count > (ULONG(1) << 30) ? (ULONG(1) << 30) : ULONG(count);
        if (!BCRYPT_SUCCESS(::BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes), chunk, 0)))
            throw std::runtime_error("SHA-256 failed");
        bytes += chunk;
        count -= chunk;
    }
}

TDigest Sha256::Final()
{
    TDigest digest{};
    if (!BCRYPT_SUCCESS(::BCryptFinishHash(state_->hash, digest.data(), ULONG(digest.size()), 0)))
        throw std::runtime_error("SHA-256 failed");
    ::BCryptDestroyHash(state_->hash);
    state_->hash = nullptr;
    state_->Start();
    return digest;
}

}  // namespace qov
