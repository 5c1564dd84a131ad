// The language tables: every text the application shows comes from a language file of
// "KEY=text" lines. A default (English) file is mandatory; the file named by LANG is
// optional and its texts override the default's.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "t_array.h"
#include "t_string.h"

namespace nalo {

using LanguageTable = t_array<t_string>;

// The longest line a language file holds; the rest of a longer line is dropped.
inline constexpr std::size_t kLanguageLineLimit = 4095;

// Appends the lines of one file to `table`: comment lines (first character '#' or a
// space) are skipped, "\t" becomes TAB and then "\r" becomes CR, a trailing CR of a
// CR LF line is dropped. Returns false when the file cannot be opened.
bool LoadLanguageFile(LanguageTable& table, const std::string& path);

// The language code LANG names, or an empty result when no user file is to be loaded:
// LANG absent, without '_', a code longer than 2, or "EN" in any case. A LANG that
// starts with '_' gives the empty code (and so the file NALO_.LNG).
struct LanguageCode {
    bool load = false;
    std::string code;
};
LanguageCode UserLanguageCode(const char* lang);

struct LanguageSetup {
    // Folders searched in order: the program directory, then the installed data folder.
    // Each ends in '/'.
    std::vector<std::string> directories;
    const char* lang = nullptr;  // the value of LANG (nullptr when absent)
    // Called with the default file's path when it cannot be read; shows the message and
    // ends the process (exit code 1). Must not return.
    std::function<void(const std::string& path)> defaultFileMissing;
};

class LanguageTables {
public:
    // Fills both tables (user table empty when there is none); see LoadLanguages.
    void load(const LanguageSetup& setup);
    // The text of `key` (user table first, then default), or the empty string.
    t_string findText(const char* key) const;
    const LanguageTable& defaults() const { return defaultTable_; }
    const LanguageTable& user() const { return userTable_; }
    std::string userPath() const { return userPath_; }

private:
    LanguageTable defaultTable_;
    LanguageTable userTable_;
    std::string defaultPath_;
    std::string userPath_;
};

// Looks `key` up in one table: the text after "key=" of the first line that starts
// with it. Returns false when no line matches.
bool FindInTable(const LanguageTable& table, const char* key, t_string& text);

// The process-wide tables. LoadLanguages works once; a second call does nothing.
void LoadLanguages(const LanguageSetup& setup);
const LanguageTables& Languages();

t_string FindText(const char* key);
// Copies the text of `key`, or `key` itself when it has none, into `buffer`: at most
// `size` characters, the rest zero-filled (a text of `size` or more is left without
// a terminating zero).
void GetText(const char* key, char* buffer, std::size_t size);
// The text of `key` (or the key) through a 4096-byte buffer, as an owned copy.
std::string GetTextCopy(const char* key);
t_string GetTextString(const char* key);

// The library's own result codes (above 0xC0000000) by key, any other code as the
// system message text.
t_string ErrorBoxText(std::uint32_t code);
const char* ErrorKeyOfCode(std::uint32_t code);  // nullptr for a system code

// One-line text of a system error code from the shipped message table; "SYS%04u" when
// the table lacks it. `lookup` replaces the table (for tests).
using MessageLookup = std::function<bool(std::uint32_t code, std::string& text)>;
t_string SystemMessageText(std::uint32_t code, const MessageLookup& lookup = {});

}  // namespace nalo
