// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>

// SHA-256 through OpenSSL's libcrypto, which uses the processor's SHA instructions where there
// are any: the audit trail's check hashes a million rows, several times faster than with
// QCryptographicHash. One object hashes one message at a time; keep it for the next one.
class Sha256 {
public:
    // 64 lower-case hexadecimal digits.
    using Hex = std::array<char, 64>;

    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    // The digest of the `size` bytes at `data`. Raises std::runtime_error if libcrypto fails.
    Hex hexDigest(const char *data, std::size_t size);

private:
    struct Handles;
    Handles *_handles;
};
