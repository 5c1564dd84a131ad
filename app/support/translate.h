// Language texts on Qt widgets, and the application's error box.
#pragma once

#include <cstdint>
#include <string>

class QMenu;
class QMenuBar;
class QWidget;

namespace nalo {

// Replaces every action text that is a key with a translation by its text, submenus
// included. Texts without a translation keep the key.
void TranslateMenu(QMenu* menu);
void TranslateMenu(QMenuBar* menuBar);

// Replaces the key texts of a dialog's labels, buttons and group boxes and of its
// window title. Translated labels wrap at word boundaries. Widgets inside
// group boxes and frames count as the dialog's own; child windows are left to their
// own translation.
void TranslateDialog(QWidget* dialog);

// The window that owns every error box (the main frame).
void SetErrorBoxOwner(QWidget* owner);
// Shows the error box for a library result code or a system error code and returns
// when the user has closed it. May be called from any thread; a worker returns early
// when it is asked to stop (its QThread's interruption).
void ShowErrorBox(std::uint32_t code);
// The same about a volume: the box's first line names it (its path).
void ShowErrorBox(std::uint32_t code, const std::string& volume);

// The volume that the window's reads are about now (set when it is opened), and the
// error box about it. Set on the window thread; the box may be asked for from any.
void SetErrorBoxVolume(const std::string& volume);
void ShowVolumeErrorBox(std::uint32_t code);
// A warning about that volume that does not stop its use (a copy cut short).
void ShowVolumeNotice(const std::string& text);

// The message of a missing default language file; the caller ends the process.
void ShowDefaultLanguageFileMissing(const std::string& path);

}  // namespace nalo
