#include "name_conversion.h"

#include <mutex>
#include <string>

#include "code_page_tables.h"
#include "diagnostics.h"
#include "unicode_conversion.h"

namespace readers {
namespace {

constexpr std::uint32_t kAlreadyPrepared = 85;

// What the process prepared: the code page and its conversion name. The conversion
// objects themselves are per thread, since one object carries its conversion state
// through every call and cannot serve two threads at once.
struct ConversionState {
    std::mutex lock;
    bool prepared = false;
    std::uint32_t codePage = 0;
    std::string name;
};

ConversionState& State() {
    static ConversionState state;
    return state;
}

// The calling thread's object, made on first use and freed when the thread ends.
class ThreadConversion {
public:
    ThreadConversion() = default;
    ThreadConversion(const ThreadConversion&) = delete;
    ThreadConversion& operator=(const ThreadConversion&) = delete;
    ~ThreadConversion() { release(); }

    platform::ConversionObject objectFor(const std::string& name) {
        if (object_ != nullptr && name == name_) return object_;
        release();
        if (platform::CreateConversionObject(name, object_) == 0) name_ = name;
        return object_;
    }

private:
    void release() {
        if (object_ != nullptr) platform::FreeConversionObject(object_);
        object_ = nullptr;
        name_.clear();
    }
    platform::ConversionObject object_ = nullptr;
    std::string name_;
};

// In the static TLS block: a plug-in's dynamic TLS stays unallocated in threads that never
// touch it, and the leak checker of the sanitizer builds crashes at exit walking such a slot.
thread_local ThreadConversion threadConversion __attribute__((tls_model("initial-exec")));

std::size_t LengthOf(const std::uint16_t* name) {
    std::size_t length = 0;
    while (name[length] != 0) ++length;
    return length;
}

// Every code page the conversions are made for keeps printable ASCII as itself, so such
// a name that fits needs no conversion: a listing converts one name per entry.
bool CopiedAsPrintableAscii(const std::uint16_t* name, std::size_t length, char* buffer) {
    if (length >= kNameBufferSize) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (name[i] < 0x20 || name[i] > 0x7E) return false;
    for (std::size_t i = 0; i < length; ++i) buffer[i] = static_cast<char>(name[i]);
    buffer[length] = '\0';
    return true;
}

// UTF-8 of one UTF-16 code unit sequence at `at`: a surrogate pair as one letter, a lone
// surrogate as U+FFFD. Advances `at`.
std::string Utf8Letter(const std::uint16_t* name, std::size_t length, std::size_t& at) {
    std::uint32_t c = name[at++];
    if (c >= 0xD800 && c <= 0xDBFF && at < length && name[at] >= 0xDC00 && name[at] <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (name[at++] - 0xDC00);
    else if (c >= 0xD800 && c <= 0xDFFF)
        c = 0xFFFD;
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace

std::uint32_t WriteAsUtf8(const std::uint16_t* name, std::size_t length, char* buffer, std::size_t room) {
    std::size_t written = 0;
    for (std::size_t at = 0; at < length;) {
        std::string letter = Utf8Letter(name, length, at);
        if (written + letter.size() + 1 > room) {
            buffer[written] = '\0';
            platform::Diagnostic("Name of %zu characters cut to %zu bytes\n", length, written);
            return kNameCut;
        }
        letter.copy(buffer + written, letter.size());
        written += letter.size();
    }
    buffer[written] = '\0';
    return 0;
}

std::uint32_t PrepareConversion() {
    ConversionState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.prepared) return kAlreadyPrepared;
    std::uint32_t codePage = platform::QueryProcessCodePage();
    std::string name;
    if (std::uint32_t code = platform::ConversionNameOf(codePage, name)) {
        // A code set the code page numbers do not cover: the conversion may still know it
        // by name, and without it every name would end at its first letter beyond ASCII.
        name = platform::QueryProcessCodeset();
        if (name.empty()) {
            state.codePage = codePage;
            return code;
        }
    }
    // One object made here proves the conversion exists; each thread then makes its own.
    platform::ConversionObject probe = nullptr;
    if (std::uint32_t code = platform::CreateConversionObject(name, probe)) {
        state.codePage = codePage;
        return code;
    }
    platform::FreeConversionObject(probe);
    state.codePage = codePage;
    state.name = name;
    state.prepared = true;
    return 0;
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
    std::string conversion;
    std::uint32_t codePage;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        conversion = state.name;
        codePage = state.codePage;
        if (!state.prepared) conversion.clear();
    }
    if (CopiedAsPrintableAscii(name, length, buffer)) return 0;
    if (!conversion.empty()) {
        platform::ConversionObject object = threadConversion.objectFor(conversion);
        if (object != nullptr && platform::ConvertFromUcs(object, name, length, buffer, kNameBufferSize) == 0) return 0;
    }
    const std::uint16_t* table = FallbackTableOf(codePage);
    if (table != nullptr && ConvertWithTable(name, length, table, buffer, kNameBufferSize) == 0) return 0;
    // A name the code page cannot show is written whole in UTF-8, never cut at its first
    // letter beyond it.
    return WriteAsUtf8(name, length, buffer, kNameBufferSize);
}

}  // namespace readers
