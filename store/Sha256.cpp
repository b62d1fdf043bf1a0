// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Sha256.h"

#include <openssl/evp.h>
#include <stdexcept>

// Holds the OpenSSL handles so that the header needs no OpenSSL types.
struct Sha256::Handles {
    EVP_MD *digest = nullptr;
    EVP_MD_CTX *context = nullptr;
};

Sha256::Sha256()
    : _handles(new Handles) {
    // Fetched once, not looked up by name for every message.
    _handles->digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    _handles->context = EVP_MD_CTX_new();
    // Either may have failed alone; OpenSSL's free functions accept null. A throwing constructor
    // runs no destructor, so everything is freed here.
    if (!_handles->digest || !_handles->context) {
        EVP_MD_CTX_free(_handles->context);
        EVP_MD_free(_handles->digest);
        delete _handles;
        throw std::runtime_error("SHA-256 of libcrypto not available");
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(_handles->context);
    EVP_MD_free(_handles->digest);
    delete _handles;
}

Sha256::Hex Sha256::hexDigest(const char *data, std::size_t size) {
    unsigned char digest[32];
    unsigned int length = 0;
    // Init_ex2 resets the context for each message, so one object serves many calls.
    if (EVP_DigestInit_ex2(_handles->context, _handles->digest, nullptr) != 1 ||
        EVP_DigestUpdate(_handles->context, data, size) != 1 ||
        EVP_DigestFinal_ex(_handles->context, digest, &length) != 1 || length != sizeof digest)
        throw std::runtime_error("SHA-256 of libcrypto failed");
    static constexpr char kDigits[] = "0123456789abcdef";
    Hex hex;
    for (std::size_t i = 0; i < sizeof digest; ++i) {
        // High half first: byte 0xa5 gives 'a' then '5'; the result holds exactly 64 characters
        // and no terminating zero.
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 0x0f];
    }
    return hex;
}
