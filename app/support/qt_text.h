// Language texts as Qt strings. The files are UTF-8; a '~' marks a mnemonic, as '&'
// does in Qt.
#pragma once

#include <QString>
#include <string>

namespace nalo {

QString ToQString(const std::string& text);
std::string FromQString(const QString& text);
// Paths and names as the system spells them (its locale's encoding), up to a NUL.
QString Local8Bit(const std::string& text);
std::string Local8Bit(const QString& text);
// "~File" becomes "&File"; a literal '&' is doubled so that it stays visible.
QString MnemonicText(const std::string& text);
// GetTextCopy of `key` as a Qt string, as it stands or with its mnemonic marker.
QString TextOf(const char* key);
QString MnemonicTextOf(const char* key);

// Makes the pictures compiled into the support library known to Qt (once).
void EnsureSupportResources();

}  // namespace nalo
