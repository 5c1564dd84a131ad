#include "name_conversion.h"

#include <mutex>
#include <string>

#include "code_page_tables.h"
#include "unicode_conversion.h"

namespace readers {
namespace {

constexpr std::uint32_t kAlreadyPrepared = 85;

struct ConversionState {
    std::mutex lock;
    platform::ConversionObject object = nullptr;
    std::uint32_t codePage = 0;
};

ConversionState& State() {
    static ConversionState state;
    return state;
}

std::size_t LengthOf(const std::uint16_t* name) {
    std::size_t length = 0;
    while (name[length] != 0) ++length;
    return length;
}

}  // namespace

std::uint32_t PrepareConversion() {
    ConversionState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.object != nullptr) return kAlreadyPrepared;
    state.codePage = platform::QueryProcessCodePage();
    std::string name;
    if (std::uint32_t code = platform::ConversionNameOf(state.codePage, name)) return code;
    return platform::CreateConversionObject(name, state.object);
}

std::uint32_t ConversionCodePage() {
    ConversionState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.codePage;
}

std::uint32_t ConvertWithTable(const std::uint16_t* name, std::size_t length, const std::uint16_t* table,
                               char* buffer, std::size_t room) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < length && written + 1 < room; ++i) {
        std::uint16_t c = name[i];
        int byte = -1;
        if (c < 0x80) {
            byte = c;
        } else {
            for (int k = 0; k < 128; ++k)
                if (table[k] == c) byte = 0x80 + k;
        }
        if (byte < 0) {
            buffer[written] = '\0';
            return platform::kConversionIllegalSequence;
        }
        buffer[written++] = static_cast<char>(byte);
    }
    buffer[written] = '\0';
    return 0;
}

std::uint32_t ConvertName(const std::uint16_t* name, char* buffer) {
    ConversionState& state = State();
    std::size_t length = LengthOf(name);
    platform::ConversionObject object;
    std::uint32_t codePage;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        object = state.object;
        codePage = state.codePage;
    }
    if (object == nullptr) return platform::kConversionBadObject;
    std::uint32_t code = platform::ConvertFromUcs(object, name, length, buffer, kNameBufferSize);
    if (code == 0) return 0;
    const std::uint16_t* table = FallbackTableOf(codePage);
    if (table == nullptr) return code;
    return ConvertWithTable(name, length, table, buffer, kNameBufferSize);
}

}  // namespace readers
