// Opening a web address in the user's browser: the program the profile names
// ("WPURLDEFAULTSETTINGS" / "DefaultBrowserExe", with its "DefaultWorkingDir"), or else
// the desktop's default browser.
#pragma once

#include <QString>

namespace nalo {

struct BrowserSettings {
    QString program;           // empty: the desktop's default
    QString workingDirectory;  // empty: none
};

// Fills the process-wide browser settings from the profile while they are empty.
void FindBrowser();
const BrowserSettings& Browser();
// Starts the browser with the address as its only parameter; a failing start is not reported.
void OpenInBrowser(const QString& address);

}  // namespace nalo
