#include "language.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "codes.h"

namespace nalo {
namespace {

bool FileExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Reads one line of at most kLanguageLineLimit characters; the rest of a longer line
// and its LF are consumed. Returns false at the end of the file.
bool ReadLine(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n')
        if (line.size() < kLanguageLineLimit) line.push_back(static_cast<char>(c));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A last line without LF still counts, and an empty line in the middle returns true; only the
    // end of the file with nothing collected returns false.
    return !(c == EOF && line.empty());
}

// The directory is the outer loop, so the second name in the first directory wins over the first
// name in the second directory.
std::string FirstExisting(const std::vector<std::string>& directories, const std::vector<std::string>& names) {
    for (const std::string& directory : directories)
        for (const std::string& name : names)
            if (FileExists(directory + name)) return directory + name;
    return {};
}

bool EqualNoCase(const std::string& a, const char* b) {
    std::size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

struct ProcessLanguages {
    std::once_flag once;
    LanguageTables tables;
};

ProcessLanguages& Process() {
    static ProcessLanguages process;
    return process;
}

}  // namespace

bool LoadLanguageFile(LanguageTable& table, const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "r"), &std::fclose);
    if (!file) return false;
    std::string line;
    while (ReadLine(file.get(), line)) {
        // Empty lines are kept as entries; they can't match a lookup, which needs at least "=".
        if (!line.empty() && (line[0] == '#' || line[0] == ' ')) continue;
        t_string entry(line);
        entry = t_string::replaceAll(entry, "\\t", "\t");
        entry = t_string::replaceAll(entry, "\\r", "\r");
        table.add(entry);
    }
    return true;
}

LanguageCode UserLanguageCode(const char* lang) {
    if (!lang) return {};
    const char* underscore = std::strchr(lang, '_');
    if (!underscore) return {};
    // "de_DE.UTF-8" gives "de" and so the file NALO_de.LNG; the case is kept, which matters on a
    // case-sensitive file system. "C" has no underscore and "ast_ES" has too long a code, so
    // neither loads a user file.
    std::string code(lang, static_cast<std::size_t>(underscore - lang));
    if (code.size() > 2 || EqualNoCase(code, "EN")) return {};
    return {true, code};
}

void LanguageTables::load(const LanguageSetup& setup) {
    defaultPath_ = FirstExisting(setup.directories, {"NALO_EN.LNG", "NALO.LNG"});
    // Nothing was found, but a path is still built so that the message can name the file expected
    // in the first directory.
    if (defaultPath_.empty())
        defaultPath_ = (setup.directories.empty() ? std::string() : setup.directories.front()) + "NALO_EN.LNG";
    if (!LoadLanguageFile(defaultTable_, defaultPath_)) {
        if (setup.defaultFileMissing) setup.defaultFileMissing(defaultPath_);
        // Reached when no handler is set or the handler returns.
        std::exit(1);
    }
    LanguageCode code = UserLanguageCode(setup.lang);
    if (!code.load) return;
    userPath_ = FirstExisting(setup.directories, {"NALO_" + code.code + ".LNG"});
    // The path is cleared on failure, so a non-empty userPath means that the file was opened and
    // read.
    if (!userPath_.empty() && !LoadLanguageFile(userTable_, userPath_)) userPath_.clear();
}

bool FindInTable(const LanguageTable& table, const char* key, t_string& text) {
    // The "=" belongs to the prefix, so the key "FD_ALL" does not match a line starting with
    // "FD_ALL_TYPES=".
    std::string prefix = std::string(key) + "=";
    bool found = false;
    table.forEach([&](std::size_t, const t_string& line) {
        // Returning true goes on to the next line and false ends the walk, so the first of several
        // lines with the same key wins.
        if (line.str().compare(0, prefix.size(), prefix) != 0) return true;
        text = t_string(line.str().substr(prefix.size()));
        found = true;
        return false;
    });
    return found;
}

t_string LanguageTables::findText(const char* key) const {
    t_string text;
    // A user line "KEY=" counts as found: its empty text hides the default's, and GetText then
    // shows the key.
    if (FindInTable(userTable_, key, text) || FindInTable(defaultTable_, key, text)) return text;
    return t_string();
}

void LoadLanguages(const LanguageSetup& setup) {
    ProcessLanguages& process = Process();
    std::call_once(process.once, [&] { process.tables.load(setup); });
}

const LanguageTables& Languages() { return Process().tables; }

t_string FindText(const char* key) { return Languages().findText(key); }

void GetText(const char* key, char* buffer, std::size_t size) {
    t_string text = FindText(key);
    const char* source = text.empty() ? key : text.c_str();
    std::strncpy(buffer, source, size);
}

std::string GetTextCopy(const char* key) {
    char buffer[4096];
    // One byte is held back for the terminator, which GetText does not write for a text of 4095
    // characters or more.
    GetText(key, buffer, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

t_string GetTextString(const char* key) { return t_string(GetTextCopy(key)); }

const char* ErrorKeyOfCode(std::uint32_t code) {
    if (code <= 0xC0000000u) return nullptr;
    switch (code) {
    case 0xC0000001u: return "JTE_INODE_NOT_FOUND";
    case 0xC0000002u: return "JTE_JFS_ERROR";
    case 0xC0000003u: return "JTE_INTERNAL_ERROR";
    case 0xC0000004u: return "JTE_UNABLE";
    case 0xC0000006u: return "JTE_FILE_OVERWRITTEN";
    case 0xC0000007u: return "JTE_FILE_UNKNOWNFS";
    case 0xC0000009u: return "JTE_DIRECTORY_INCOMPLETE";
    case 0xC000000Au: return "JTE_SIZE_IMPOSSIBLE";
    case 0xC000000Bu: return "JTE_VOLUME_SHORT";
    default: return "JTE_UNKNOWN_ERROR";
    }
}

t_string ErrorBoxText(std::uint32_t code) {
    if (const char* key = ErrorKeyOfCode(code)) return GetTextString(key);
    return SystemMessageText(code);
}

t_string SystemMessageText(std::uint32_t code, const MessageLookup& lookup) {
    if (!lookup) return t_string(platform::SystemMessageText(code));
    std::string text;
    // Code 5 without an entry gives "SYS0005".
    if (!lookup(code, text)) return t_string::printf("SYS%04u", static_cast<unsigned>(code));
    t_string line = t_string::translate("\r\n", "  ", t_string(text));
    return line.trimRight();
}

}  // namespace nalo
