// Start-up of the application's services: the environment record, the language
// tables, the national settings and the diagnostic log. Needs a QApplication.
#pragma once

#include <QLocale>
#include <QString>

#include "diagnostic_log.h"
#include "language.h"
#include "national.h"
#include "profile_blocks.h"

namespace nalo {

// Program directory from the running executable; screen and icon metrics from Qt.
AppEnvironment MakeAppEnvironment();

// Where the language files are looked for (the program directory, then the installed
// data folder), the LANG value and the message for a missing default file.
LanguageSetup ApplicationLanguageSetup(const AppEnvironment& environment);

// The country information of a locale as the national settings take it.
bool CountryInfoFromLocale(const QLocale& locale, NationalSettings& settings);
// The system locale, with the "PM_National" keys of the profile over it.
NationalSource SystemNationalSource(const QString& profileFile = {});

// The file the diagnostic log is kept in: Nalo/nalo.log in the user's data folder.
QString DiagnosticLogPath();

// Builds the environment record, loads the languages (a missing default file ends the
// process with exit code 1 after its message), installs the national source and the
// diagnostic log. Once per process.
void InitializeServices();

}  // namespace nalo
