/*
 * Wraps the language lookup for the save dialogs: each function passes a text key, or a result
 * code, with its values in the order the text expects, and converts the finished text to a
 * QString.
 */
#include "save_texts.h"

#include "qt_text.h"
#include "language.h"
#include "text_format.h"

namespace nalo {

namespace {

// The language files are UTF-8.
QString Formatted(const char* key, std::initializer_list<FormatArg> args) {
    return QString::fromStdString(FormatText(key, args).str());
}

}  // namespace

QString SaveText(const char* key) { return TextOf(key); }

QString SavingLine(std::uint32_t inode, std::uint32_t index, std::uint32_t total) {
    return Formatted("FSP_SAVING", {inode, index, total});
}

QString SummaryLine(std::uint32_t saved, std::uint32_t total) { return Formatted("FSP_SUMMARY", {saved, total}); }

QString CountText(const char* key, std::uint32_t count) { return Formatted(key, {count}); }

// toStdString gives UTF-8, the encoding Formatted decodes, so a name outside ASCII comes through
// unchanged.
QString KeptAsText(const QString& name) { return Formatted("FSP_KEPT_AS", {name.toStdString()}); }

QString AlreadyExistsText(const QString& path) { return Formatted("MM_FILE_ALREADY_EXIST", {path.toStdString()}); }

QString CodeText(std::uint32_t code) { return QString::fromStdString(ErrorBoxText(code).str()); }

}  // namespace nalo
