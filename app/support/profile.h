// The user profile over QSettings: an INI file (organisation and application "Nalo")
// whose groups are the profile's applications ("Nalo", "PM_National", ...). Binary
// values keep their block layouts byte for byte. Every operation takes an optional
// profile file; empty means the user profile.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>
#include <array>
#include <optional>
#include <string>

#include "profile_blocks.h"

class QMenu;
class QWidget;

namespace nalo {

// While one lives, the profile writes of its thread go to the file once, when it ends:
// each write of its own waits for the disk (the file is synced), and a window that keeps
// many values as it closes would wait for it each time.
class ProfileBatch {
public:
    ProfileBatch();
    ~ProfileBatch();
    ProfileBatch(const ProfileBatch&) = delete;
    ProfileBatch& operator=(const ProfileBatch&) = delete;
};

std::optional<QByteArray> QueryProfileData(const QString& profileFile, const char* app, const char* key);
bool WriteProfileData(const QString& profileFile, const char* app, const char* key, const QByteArray& data);
std::optional<std::string> QueryProfileString(const QString& profileFile, const char* app, const char* key);
bool WriteProfileString(const QString& profileFile, const char* app, const char* key, const std::string& text);

// Applies a stored window position. False (nothing changed) when the key is missing
// or its value is shorter than the block or holds no usable size.
bool RestoreWindowPos(const QString& profileFile, const char* app, const char* key, QWidget* window,
                      bool activate, bool clampToScreen = false, bool forceMinimize = false,
                      bool forceMaximize = false, bool hidden = false);
void SaveWindowPos(const QString& profileFile, const char* app, const char* key, QWidget* window);

// Colours and font: foreground is the text colour, background the base colour.
bool RestorePresParams(const QString& profileFile, const char* app, const char* key, QWidget* widget);
void SavePresParams(const QString& profileFile, const char* app, const char* key, QWidget* widget);

// The font of "PM_SystemFonts"/"Menus" ("9.WarpSans Bold" when absent) on a menu.
void ApplyMenuFont(QMenu* menu, const QString& profileFile = {});

// "visibleColumns" of the deleted-file list.
std::array<bool, kColumnCount> ReadVisibleColumns(const QString& profileFile = {});
void WriteVisibleColumns(const std::array<bool, kColumnCount>& visible, const QString& profileFile = {});

// A font text "9.WarpSans" as a Qt font: the platform's own faces map onto the
// desktop's general and fixed fonts. Nothing for a text without size and face.
std::optional<QFont> FontFromPresParam(const std::string& text);
std::string PresParamOfFont(const QFont& font);

// The screen size windows are placed on (SV_CXSCREEN, SV_CYSCREEN).
QSize ScreenSize();

}  // namespace nalo
