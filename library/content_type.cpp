// JFSType: a file's kind from its first bytes, for files whose name is lost.
#include <cstring>

#include "tessel.h"

namespace {

struct Signature {
    const char* bytes;
    std::size_t length;
    const char* text;
    uint32_t code;
};

// Tested in this order; the first that matches decides.
constexpr Signature kSignatures[] = {
    {"MZ", 2, "Exe or Dll", 0x10},
    {"Rar!", 4, "Rar", 1},
    {"PK\x03\x04", 4, "Zip", 2},
    {"RIFF", 4, "Video", 0x10000},
    {"\x9A\x98\xB0", 3, "Audio", 0x20000},
};

// A zero byte in the data ends the comparison, so a signature matches only when every
// one of its bytes is there.
bool StartsWith(const unsigned char* data, const Signature& signature) {
    for (std::size_t i = 0; i < signature.length; ++i)
        if (data[i] == 0 || data[i] != static_cast<unsigned char>(signature.bytes[i])) return false;
    return true;
}

}  // namespace

extern "C" TESSEL_EXPORT uint32_t JFSType(const void* data, char* typeText, uint32_t length) {
    if (typeText != nullptr) typeText[0] = '\0';
    if (length < 10 || data == nullptr) return JTE_INTERNAL_ERROR;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (const Signature& signature : kSignatures) {
        if (!StartsWith(bytes, signature)) continue;
        if (typeText != nullptr) std::strcpy(typeText, signature.text);
        return signature.code;
    }
    return 0;
}
