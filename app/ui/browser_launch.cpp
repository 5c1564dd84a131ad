/*
 * Keeps one process-wide set of browser settings, filled from the profile by FindBrowser and used
 * by OpenInBrowser, which does not look them up itself. A mutex guards the filling and the
 * copying.
 */
#include "browser_launch.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include <mutex>

#include "profile.h"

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
    // Only a found program ends the lookup; while none is named, each call reads the profile
    // again.
    if (!settings.program.isEmpty()) return;
    auto value = [](const char* key) {
        return QString::fromStdString(QueryProfileString({}, "WPURLDEFAULTSETTINGS", key).value_or(std::string())).left(259);
    };
    settings.program = value("DefaultBrowserExe");
    settings.workingDirectory = value("DefaultWorkingDir");
}

const BrowserSettings& Browser() { return Settings(); }

void OpenInBrowser(const QString& address) {
    // Works on a copy so that the lock is not held while the browser starts.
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
