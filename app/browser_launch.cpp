/*
 * Opens web addresses in the browser named in Nalo's settings, or through the desktop when none is
 * named; FindBrowser fills the shared settings, which OpenInBrowser copies under settingsMutex.
 */
#include "browser_launch.h"

#include <QDesktopServices>
#include <QProcess>
#include <QSettings>
#include <QUrl>

#include <mutex>

namespace nalo {
namespace {

BrowserSettings& Settings() {
    static BrowserSettings settings;
    return settings;
}
std::mutex settingsMutex;

}  // namespace

void FindBrowser() {
    std::lock_guard lock(settingsMutex);
    BrowserSettings& settings = Settings();
    // A program once found is kept; while it is empty, each call reads the profile again.
    if (!settings.program.isEmpty()) return;
    QSettings profile(QStringLiteral("Nalo"), QStringLiteral("Nalo"));
    profile.beginGroup(QStringLiteral("WPURLDEFAULTSETTINGS"));
    settings.program = profile.value(QStringLiteral("DefaultBrowserExe")).toString().left(259);
    settings.workingDirectory = profile.value(QStringLiteral("DefaultWorkingDir")).toString().left(259);
}

const BrowserSettings& Browser() { return Settings(); }

void OpenInBrowser(const QString& address) {
    // Working on a copy lets the lock go before a process is started.
    BrowserSettings settings;
    {
        std::lock_guard lock(settingsMutex);
        settings = Settings();
    }
    if (settings.program.isEmpty()) {
        QDesktopServices::openUrl(QUrl(address));
        return;
    }
    QProcess::startDetached(settings.program, {address}, settings.workingDirectory);
}

}  // namespace nalo
