// Qt's own texts (the buttons of message boxes, the file dialog) in the language the
// application's own texts are in.
#pragma once

class QCoreApplication;

namespace nalo {

// Installs Qt's translation for the language LANG names (`lang`, as the language files
// take it), when Qt ships one; English needs none. Returns whether one was installed.
bool InstallQtTranslations(QCoreApplication& application, const char* lang);

}  // namespace nalo
