/*
 * Hashes the whole vector in one OpenSSL call and writes each digest byte as two hex digits, high
 * half first, so 0x0A becomes "0a".
 */
#include "digest.h"

#include <openssl/evp.h>

namespace testing_support {

std::string Sha256Hex(const std::vector<std::uint8_t>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

}  // namespace testing_support
