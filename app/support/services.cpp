#include "services.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <cstdlib>
#include <memory>

#include "profile.h"
#include "translate.h"

#ifndef NALO_DATA_DIR
#define NALO_DATA_DIR "/usr/share/nalo"
#endif
#ifndef NALO_DATA_DIR_FROM_PROGRAM
#define NALO_DATA_DIR_FROM_PROGRAM "../share/nalo"
#endif

namespace nalo {
namespace {

// Never destroyed: a worker may still hand the library's lines over while the process ends.
DiagnosticLog* processLog = nullptr;

std::int16_t Metric(int value) { return static_cast<std::int16_t>(std::clamp(value, 0, 32767)); }

// A separator character the byte-wide settings can hold: ASCII as it is, the
// non-breaking spaces of many locales as a space.
bool SeparatorOf(const QString& text, char& separator) {
    if (text.size() != 1) return false;
    QChar c = text.at(0);
    if (c.unicode() < 0x80) separator = static_cast<char>(c.unicode());
    else if (c.isSpace()) separator = ' ';
    else return false;
    return true;
}

bool IsPatternLetter(QChar c) { return c.isLetter() || c == '\''; }

}  // namespace

AppEnvironment MakeAppEnvironment() {
    AppEnvironment environment;
    environment.programDirectory = RunningProgramDirectory();
    QSize screen = ScreenSize();
    environment.screenWidth = Metric(screen.width());
    environment.screenHeight = Metric(screen.height());
    if (QStyle* style = QApplication::style()) {
        int icon = style->pixelMetric(QStyle::PM_LargeIconSize);
        environment.iconWidth = environment.iconHeight = Metric(icon);
    }
    return environment;
}

LanguageSetup ApplicationLanguageSetup(const AppEnvironment& environment) {
    LanguageSetup setup;
    // Installed, the data folder lies at the same place relative to the program in
    // every prefix; the configured prefix's folder comes last.
    setup.directories = {environment.programDirectory,
                         environment.programDirectory + NALO_DATA_DIR_FROM_PROGRAM "/",
                         std::string(NALO_DATA_DIR) + "/"};
    setup.lang = std::getenv("LANG");
    setup.defaultFileMissing = [](const std::string& path) {
        ShowDefaultLanguageFileMissing(path);
        std::exit(1);
    };
    return setup;
}

bool CountryInfoFromLocale(const QLocale& locale, NationalSettings& settings) {
    // The C locale names no country: its date pattern ("d MMM yyyy") would make the
    // numeric dates read "22 12 2026", so the defaults stand as for a missing country.
    if (locale.language() == QLocale::C) return false;
    QString date = locale.dateFormat(QLocale::ShortFormat);
    qsizetype day = date.indexOf('d'), month = date.indexOf('M'), year = date.indexOf('y');
    if (day >= 0 && month >= 0 && year >= 0) {
        if (day < month && month < year) settings.dateOrder = 1;
        else if (month < day && day < year) settings.dateOrder = 0;
        else if (year < month && month < day) settings.dateOrder = 2;
        else if (year < day && day < month) settings.dateOrder = 3;
    }
    for (QChar c : date)
        if (!IsPatternLetter(c)) {
            SeparatorOf(QString(c), settings.dateSeparator);
            break;
        }
    QString time = locale.timeFormat(QLocale::ShortFormat);
    settings.timeFormat = time.contains('a', Qt::CaseInsensitive) ? 0 : 1;
    for (QChar c : time)
        if (!IsPatternLetter(c) && c != ' ') {
            SeparatorOf(QString(c), settings.timeSeparator);
            break;
        }
    SeparatorOf(locale.groupSeparator(), settings.thousandsSeparator);
    SeparatorOf(locale.decimalPoint(), settings.decimalSeparator);
    return true;
}

NationalSource SystemNationalSource(const QString& profileFile) {
    NationalSource source;
    source.countryInfo = [](NationalSettings& settings) { return CountryInfoFromLocale(QLocale::system(), settings); };
    source.profileString = [profileFile](const char* key) { return QueryProfileString(profileFile, "PM_National", key); };
    return source;
}

QString DiagnosticLogPath() {
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return {};
    QString folder = data + "/Nalo";
    QDir().mkpath(folder);
    return folder + "/nalo.log";
}

void InitializeServices() {
    static bool initialized = false;
    if (initialized) return;
    initialized = true;
    LoadLanguages(ApplicationLanguageSetup(MakeAppEnvironment()));
    InstallNationalSource(SystemNationalSource());
    processLog = new DiagnosticLog(DiagnosticLogPath().toStdString());
    InstallDiagnosticLog(processLog);
}

}  // namespace nalo
