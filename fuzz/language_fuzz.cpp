// The language-file parser and the formatting of its texts: an input is a language file
// (a hand-edited one may hold anything). The first lines are looked up by their keys,
// and each text is formatted with the arguments its conversions ask for and with ones
// they do not.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "language.h"
#include "text_format.h"

namespace {

int file = -1;
std::string filePath;

// Arguments of the kinds `kinds` names, up to three ("d" integer, "s" text).
bool FormatWith(const std::string& format, const std::string& kinds, std::string& result) {
    auto arg = [&kinds](std::size_t i) -> nalo::FormatArg {
        if (i < kinds.size() && kinds[i] == 'd') return nalo::FormatArg(-1234567890123LL);
        return nalo::FormatArg(std::string(300, 'x'));
    };
    switch (kinds.size()) {
    case 0: return nalo::FormatChecked(format, {}, result);
    case 1: return nalo::FormatChecked(format, {arg(0)}, result);
    case 2: return nalo::FormatChecked(format, {arg(0), arg(1)}, result);
    default: return nalo::FormatChecked(format, {arg(0), arg(1), arg(2)}, result);
    }
}

void FormatLine(const std::string& line) {
    const std::size_t equals = line.find('=');
    const std::string text = equals == std::string::npos ? line : line.substr(equals + 1);
    std::string kinds, result;
    if (nalo::FormatConversions(text, kinds) && kinds.size() <= 3 && !FormatWith(text, kinds, result)) std::abort();
    nalo::FormatChecked(text, {1, "text"}, result);
    nalo::FormatChecked(text, {"text"}, result);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    file = memfd_create("fuzz-language", MFD_CLOEXEC);
    filePath = "/proc/self/fd/" + std::to_string(file);
    return file < 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(file, 0) != 0 || pwrite(file, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    nalo::LanguageTable table;
    if (!nalo::LoadLanguageFile(table, filePath)) return 0;
    // Each lookup walks the table: a few of them, or a long file would cost its square.
    constexpr std::size_t kLookups = 16;
    for (std::size_t i = 0; i < table.count(); ++i) {
        const std::string text = table.at(i).str();
        if (i < kLookups) {
            nalo::t_string found;
            nalo::FindInTable(table, text.substr(0, text.find('=')).c_str(), found);
        }
        FormatLine(text);
    }
    return 0;
}
