#include "platform/Digest.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace qov {

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    void Start()
    {
        if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 could not be started");
    }
};

Sha256::Sha256() : state_(new State)
{
    state_->context = EVP_MD_CTX_new();
    if (!state_->context)
        throw std::bad_alloc();
    state_->Start();
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(state_->context);
}

void Sha256::Update(const void* data, size_t count)
{
    if (count > 0 && EVP_DigestUpdate(state_->context, data, count) != 1)
        throw std::runtime_error("SHA-256 failed");
}

TDigest Sha256::Final()
{
    TDigest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 || length != digest.size())
        throw std::runtime_error("SHA-256 failed");
    state_->Start();
    return digest;
}

}  // namespace qov
