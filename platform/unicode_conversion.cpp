/*
 * Converts text between UTF-16LE and a code page through iconv, and works out which code page the
 * process uses. The usual path is to query the code page number, turn it into a conversion name,
 * create an object for that name, convert with it and free it. When the number is unknown, the
 * codeset name can be used in its place. An object holds two iconv descriptors with their own
 * state, so two threads must not use the same one at once.
 */
#include "unicode_conversion.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

struct CodePageName {
    std::uint32_t number;
    const char* conversionName;
};

// The code pages the suite names by number; any other codeset is used by its name.
constexpr CodePageName kCodePages[] = {
    {437, "IBM437"}, {850, "IBM850"}, {865, "IBM865"}, {866, "IBM866"},
    {1251, "CP1251"}, {1208, "UTF-8"}, {367, "ASCII"}, {819, "ISO-8859-1"},
};

// The comparison is exact, including upper and lower case. Several spellings lead to one number,
// for example "CP850" and "IBM850" to 850. An unlisted codeset gives 0.
std::uint32_t NumberOfCodeset(std::string_view codeset) {
    struct Alias {
        const char* codeset;
        std::uint32_t number;
    };
    static constexpr Alias kAliases[] = {
        {"UTF-8", 1208},  {"IBM437", 437},   {"CP437", 437},   {"IBM850", 850},
        {"CP850", 850},   {"IBM865", 865},   {"CP865", 865},   {"IBM866", 866},
        {"CP866", 866},   {"CP1251", 1251},  {"ANSI_X3.4-1968", 367}, {"ISO-8859-1", 819},
    };
    for (const Alias& alias : kAliases)
        if (codeset == alias.codeset) return alias.number;
    return 0;
}

// One descriptor for each direction. CreateConversionObject builds this only when both are open,
// so the other functions need not check them singly.
struct Converter {
    iconv_t fromUcs;
    iconv_t toUcs;
};

// Only a full output buffer is told apart. Other errors, such as a character missing from the code
// page or input that stops in mid-character, count as an illegal sequence.
std::uint32_t CodeOfIconvFailure(int error) {
    return error == E2BIG ? kConversionBufferFull : kConversionIllegalSequence;
}

}  // namespace

std::uint32_t QueryProcessCodePage() {
    const char* codeset = nl_langinfo(CODESET);
    // A null locale argument only asks for the current setting and changes nothing.
    const char* current = setlocale(LC_CTYPE, nullptr);
    bool programKeptC = current == nullptr || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0;
    if (programKeptC) {
        // The user's code set, even one without a number (0): the "C" locale's ASCII
        // would cut every name at its first other letter.
        if (locale_t environment = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
            // The lookup must come before freelocale, since the string belongs to the locale
            // object.
            std::uint32_t number = NumberOfCodeset(nl_langinfo_l(CODESET, environment));
            freelocale(environment);
            return number;
        }
    }
    return codeset != nullptr ? NumberOfCodeset(codeset) : 0;
}

std::string QueryProcessCodeset() {
    const char* current = setlocale(LC_CTYPE, nullptr);
    bool programKeptC = current == nullptr || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0;
    if (programKeptC) {
        if (locale_t environment = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
            // Copied into a std::string because the returned text may not outlive the locale.
            std::string name = nl_langinfo_l(CODESET, environment);
            freelocale(environment);
            // An empty name falls through to the codeset of the locale in force.
            if (!name.empty()) return name;
        }
    }
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr ? codeset : "";
}

// Leaves name untouched when the number is not listed, so the caller must look at the code first.
std::uint32_t ConversionNameOf(std::uint32_t codePage, std::string& name) {
    for (const CodePageName& entry : kCodePages) {
        if (entry.number == codePage) {
            name = entry.conversionName;
            return 0;
        }
    }
    return kConversionUnknownCodePage;
}

// The object stays null unless both directions open. On success the caller owns it and must pass
// it to FreeConversionObject.
std::uint32_t CreateConversionObject(const std::string& name, ConversionObject& object) {
    object = nullptr;
    iconv_t fromUcs = iconv_open(name.c_str(), "UTF-16LE");
    if (fromUcs == reinterpret_cast<iconv_t>(-1)) return kConversionUnknownCodePage;
    iconv_t toUcs = iconv_open("UTF-16LE", name.c_str());
    if (toUcs == reinterpret_cast<iconv_t>(-1)) {
        // The first descriptor is already open and would leak if only the second one failed.
        iconv_close(fromUcs);
        return kConversionUnknownCodePage;
    }
    object = new Converter{fromUcs, toUcs};
    return 0;
}

std::uint32_t ConvertFromUcs(ConversionObject object, const std::uint16_t* text, std::size_t units, char* output,
                             std::size_t room) {
    if (object == nullptr) return kConversionBadObject;
    if (room == 0) return kConversionBufferFull;
    auto* converter = static_cast<Converter*>(object);
    // A call with no buffers puts the descriptor back into its initial state, so an earlier
    // conversion that failed halfway cannot affect this one.
    iconv(converter->fromUcs, nullptr, nullptr, nullptr, nullptr);
    // Little-endian bytes whatever the host order, as the names lie on disk.
    std::string bytes;
    bytes.reserve(units * 2);
    for (std::size_t i = 0; i < units; ++i) {
        // Low byte first: 0x00E9 becomes E9 00.
        bytes.push_back(static_cast<char>(text[i] & 0xFF));
        bytes.push_back(static_cast<char>(text[i] >> 8));
    }
    char* in = bytes.data();
    std::size_t inLeft = bytes.size();
    char* out = output;
    // With room 1 nothing but the terminator fits, and any non-empty text then reports a full
    // buffer.
    std::size_t outLeft = room - 1;  // keep room for the terminating zero
    std::size_t done = iconv(converter->fromUcs, &in, &inLeft, &out, &outLeft);
    // Saved at once, before another call can change errno. The value is used only when iconv
    // returned -1; other results are successes.
    int error = errno;
    *out = '\0';
    return done == static_cast<std::size_t>(-1) ? CodeOfIconvFailure(error) : 0;
}

std::uint32_t ConvertToUcs(ConversionObject object, const char* text, std::size_t length, std::uint16_t* output,
                           std::size_t roomUnits) {
    if (object == nullptr) return kConversionBadObject;
    if (roomUnits == 0) return kConversionBufferFull;
    auto* converter = static_cast<Converter*>(object);
    iconv(converter->toUcs, nullptr, nullptr, nullptr, nullptr);
    // One unit is held back for the terminator: roomUnits 16 gives a buffer of 30 bytes.
    // Converting into bytes first keeps the result independent of the host's byte order.
    std::string bytes((roomUnits - 1) * 2, '\0');
    char* in = const_cast<char*>(text);
    std::size_t inLeft = length;
    char* out = bytes.data();
    std::size_t outLeft = bytes.size();
    std::size_t done = iconv(converter->toUcs, &in, &inLeft, &out, &outLeft);
    int error = errno;
    // Counts what was written, also after a failure. With 30 bytes of room and 24 left, 3 units
    // are copied.
    std::size_t units = (bytes.size() - outLeft) / 2;
    for (std::size_t i = 0; i < units; ++i)
        output[i] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                               static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    // units is at most roomUnits - 1, so this index is inside the output.
    output[units] = 0;
    return done == static_cast<std::size_t>(-1) ? CodeOfIconvFailure(error) : 0;
}

// The object must come from CreateConversionObject and is invalid afterwards; a second call with
// the same pointer would free it twice.
std::uint32_t FreeConversionObject(ConversionObject object) {
    if (object == nullptr) return kConversionBadObject;
    auto* converter = static_cast<Converter*>(object);
    iconv_close(converter->fromUcs);
    iconv_close(converter->toUcs);
    delete converter;
    return 0;
}

}  // namespace platform
