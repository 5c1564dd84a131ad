/*
 * Keeps byte blocks and strings in INI-format QSettings and carries window positions, colours,
 * fonts and column choices between that storage and Qt widgets. A read or write builds a
 * short-lived Profile, which either owns a new QSettings or borrows one from the thread's batch
 * state. The restore functions query, decode and check a block before they touch the widget; the
 * save functions fill a block from the widget, encode it and write it. Vertical positions and
 * colour bytes change their convention on the way.
 */
#include "profile.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <map>
#include <memory>

namespace nalo {
namespace {

std::unique_ptr<QSettings> NewSettings(const QString& profileFile) {
    if (profileFile.isEmpty())
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kProfileApp, kProfileApp);
    return std::make_unique<QSettings>(profileFile, QSettings::IniFormat);
}

// The batch of this thread: how many ProfileBatch objects live, the files they hold open.
struct HeldProfiles {
    // Counts nested batches, so files stay open until the outermost one ends.
    int depth = 0;
    // Keyed by the file name as passed in; the empty name is a key like the others and stands for
    // the user profile.
    std::map<QString, std::unique_ptr<QSettings>> files;
};
// One per thread, so a batch changes nothing for other threads and no lock is needed; a
// ProfileBatch must therefore end on the thread that created it.
thread_local HeldProfiles held;

// The profile to read or write: the batch's own while one lives, else a new one that
// writes through when it is dropped.
class Profile {
public:
    // Outside a batch the object owns its QSettings. Inside one it borrows the held one, opened on
    // first use of that name, so later reads in the batch see earlier writes. A borrowing Profile
    // must not outlive the batch.
    explicit Profile(const QString& profileFile) {
        if (held.depth == 0) {
            own_ = NewSettings(profileFile);
            settings_ = own_.get();
            return;
        }
        auto& kept = held.files[profileFile];
        if (!kept) kept = NewSettings(profileFile);
        settings_ = kept.get();
    }
    QSettings* operator->() const { return settings_; }
    // Written through now, unless a batch writes it at its end.
    bool commit() {
        // Only an owned QSettings is synced here. Inside a batch the status covers just the errors
        // met so far, so true does not yet mean that the value is on disk.
        if (own_) own_->sync();
        return settings_->status() == QSettings::NoError;
    }

private:
    std::unique_ptr<QSettings> own_;
    QSettings* settings_ = nullptr;
};

// QSettings takes the part before the slash as the group: "Nalo" and "ViewPos" give
// "Nalo/ViewPos".
QString KeyPath(const char* app, const char* key) { return QString::fromLatin1(app) + '/' + QString::fromLatin1(key); }

// A view, not a copy: the array must stay alive and unchanged while the span is used.
std::span<const std::uint8_t> Bytes(const QByteArray& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())};
}

template <std::size_t N>
QByteArray ToByteArray(const std::array<std::uint8_t, N>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(N));
}

// The platform stores y as the bottom edge counted from the bottom of the screen.
std::int32_t FlipY(std::int32_t y, std::int32_t height, std::int32_t screenHeight) { return screenHeight - (y + height); }

// Clamps before narrowing, so 40000 is stored as 32767 instead of wrapping round to a negative
// number.
std::int16_t Word(int value) { return static_cast<std::int16_t>(std::clamp(value, -32768, 32767)); }

// The stored order is blue, green, red, while QColor takes red first; StoreColor is the inverse.
QColor ColorOf(const std::uint8_t bgr[3]) { return QColor(bgr[2], bgr[1], bgr[0]); }

void StoreColor(const QColor& color, std::uint8_t bgr[3]) {
    bgr[0] = static_cast<std::uint8_t>(color.blue());
    bgr[1] = static_cast<std::uint8_t>(color.green());
    bgr[2] = static_cast<std::uint8_t>(color.red());
}

}  // namespace

ProfileBatch::ProfileBatch() { ++held.depth; }

// An inner batch only lowers the count. A write failure during the final clearing reaches no
// caller, as a destructor returns nothing.
ProfileBatch::~ProfileBatch() {
    if (--held.depth == 0) held.files.clear();  // each QSettings writes its changes as it goes
}

// A missing key gives nothing rather than an empty array, so callers can tell it from a stored
// value.
std::optional<QByteArray> QueryProfileData(const QString& profileFile, const char* app, const char* key) {
    Profile settings(profileFile);
    QVariant value = settings->value(KeyPath(app, key));
    if (!value.isValid()) return std::nullopt;
    return value.toByteArray();
}

bool WriteProfileData(const QString& profileFile, const char* app, const char* key, const QByteArray& data) {
    Profile settings(profileFile);
    settings->setValue(KeyPath(app, key), data);
    return settings.commit();
}

std::optional<std::string> QueryProfileString(const QString& profileFile, const char* app, const char* key) {
    Profile settings(profileFile);
    QVariant value = settings->value(KeyPath(app, key));
    if (!value.isValid()) return std::nullopt;
    return value.toString().toStdString();
}

bool WriteProfileString(const QString& profileFile, const char* app, const char* key, const std::string& text) {
    Profile settings(profileFile);
    settings->setValue(KeyPath(app, key), QString::fromStdString(text));
    return settings.commit();
}

// Only the size is used, not the screen's origin. Without a primary screen 1024 by 768 stands in,
// so the y conversion still has a height to work with.
QSize ScreenSize() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

// Every check that can fail comes before the first call on the window, which is what keeps it
// unchanged when the result is false.
bool RestoreWindowPos(const QString& profileFile, const char* app, const char* key, QWidget* window,
                      bool activate, bool clampToScreen, bool forceMinimize, bool forceMaximize, bool hidden) {
    std::optional<QByteArray> stored = QueryProfileData(profileFile, app, key);
    if (!stored) return false;
    std::optional<WindowPosBlock> block = WindowPosBlock::decode(Bytes(*stored));
    if (!block || block->cx <= 0 || block->cy <= 0) return false;
    QSize screen = ScreenSize();
    WindowPlacement placement = ComputeRestore(*block, {activate, clampToScreen, forceMinimize, forceMaximize, hidden},
                                               screen.width(), screen.height());
    // The placement still counts y from the bottom. On a 768 high screen, y 468 with height 200
    // becomes a top edge of 768 - (468 + 200) = 100.
    QRect rectangle(placement.x, FlipY(placement.y, placement.cy, screen.height()), placement.cx, placement.cy);
    const std::int16_t* words = block->frameWords;
    // Frame words without a positive width and height hold no normal rectangle; the placement's
    // own is used then.
    bool hasNormal = words[2] > 0 && words[3] > 0;
    QRect normal = hasNormal ? QRect(words[0], FlipY(words[1], words[3], screen.height()), words[2], words[3]) : rectangle;
    if (placement.flags & (SWP_MAXIMIZE | SWP_MINIMIZE)) {
        window->setGeometry(normal);  // the rectangle the window returns to
        // Maximizing wins when both flags are set.
        window->setWindowState(placement.flags & SWP_MAXIMIZE ? Qt::WindowMaximized : Qt::WindowMinimized);
    } else {
        // The state is cleared first, so that the rectangle applies to a normal window and not to
        // a maximized or minimized one.
        window->setWindowState(Qt::WindowNoState);
        window->setGeometry(rectangle);
    }
    if (placement.flags & SWP_HIDE) {
        window->hide();
    } else {
        window->show();
        // Activation is looked at only for a shown window; hiding overrides it.
        if (placement.flags & SWP_ACTIVATE) {
            window->raise();
            window->activateWindow();
        }
    }
    return true;
}

// The block's main fields take the geometry as it is now, even maximized, and the frame words take
// the rectangle to return to. RestoreWindowPos needs both.
void SaveWindowPos(const QString& profileFile, const char* app, const char* key, QWidget* window) {
    QSize screen = ScreenSize();
    WindowPosBlock block;
    if (window->isMaximized()) block.fl |= SWP_MAXIMIZE;
    if (window->isMinimized()) block.fl |= SWP_MINIMIZE;
    if (window->isVisible()) block.fl |= SWP_SHOW;
    QRect current = window->geometry();
    block.cx = current.width();
    block.cy = current.height();
    block.x = current.x();
    // The same formula converts both ways: top edge 100 with height 200 on a 768 high screen is
    // stored as 468, and restoring gives 100 again.
    block.y = FlipY(current.y(), current.height(), screen.height());
    QRect normal = window->normalGeometry().isValid() ? window->normalGeometry() : current;
    block.frameWords[0] = Word(normal.x());
    block.frameWords[1] = Word(FlipY(normal.y(), normal.height(), screen.height()));
    block.frameWords[2] = Word(normal.width());
    block.frameWords[3] = Word(normal.height());
    WriteProfileData(profileFile, app, key, ToByteArray(block.encode()));
}

bool RestorePresParams(const QString& profileFile, const char* app, const char* key, QWidget* widget) {
    std::optional<QByteArray> stored = QueryProfileData(profileFile, app, key);
    if (!stored) return false;
    std::optional<PresParamBlock> block = PresParamBlock::decode(Bytes(*stored));
    if (!block) return false;
    if (block->hasForeground || block->hasBackground) {
        // Works on a copy of the current palette, so roles without a stored colour keep theirs.
        QPalette palette = widget->palette();
        if (block->hasForeground) {
            // Each stored colour fills two roles, one for text-entry and list areas and one for
            // general window areas.
            palette.setColor(QPalette::Text, ColorOf(block->foreground));
            palette.setColor(QPalette::WindowText, ColorOf(block->foreground));
        }
        if (block->hasBackground) {
            palette.setColor(QPalette::Base, ColorOf(block->background));
            palette.setColor(QPalette::Window, ColorOf(block->background));
        }
        widget->setPalette(palette);
    }
    // A font text that cannot be parsed is skipped; the colours stay applied and the result is
    // still true.
    if (block->hasFont)
        if (std::optional<QFont> font = FontFromPresParam(block->font)) widget->setFont(*font);
    return true;
}

void SavePresParams(const QString& profileFile, const char* app, const char* key, QWidget* widget) {
    PresParamBlock block;
    const QPalette& palette = widget->palette();
    // Colours count only if set on this widget itself. Inherited ones are left out, so that a
    // later restore does not pin the widget to an old desktop scheme.
    block.hasForeground = widget->testAttribute(Qt::WA_SetPalette) && palette.isBrushSet(QPalette::Active, QPalette::Text);
    block.hasBackground = widget->testAttribute(Qt::WA_SetPalette) && palette.isBrushSet(QPalette::Active, QPalette::Base);
    if (block.hasForeground) StoreColor(palette.color(QPalette::Text), block.foreground);
    if (block.hasBackground) StoreColor(palette.color(QPalette::Base), block.background);
    // The same rule for the font: an inherited one is not stored.
    block.hasFont = widget->testAttribute(Qt::WA_SetFont);
    if (block.hasFont) block.font = PresParamOfFont(widget->font());
    WriteProfileData(profileFile, app, key, ToByteArray(block.encode()));
}

std::optional<QFont> FontFromPresParam(const std::string& text) {
    std::optional<FontSpec> spec = ParseFontNameSize(text);
    if (!spec) return std::nullopt;
    QString face = QString::fromStdString(spec->face);
    QFont font;
    // Face names are compared exactly, including case; a face outside both groups is requested by
    // its own name. "12.Courier" gives the desktop's fixed font at 12 points.
    if (face == "Courier" || face == "System VIO" || face == "System Monospaced") font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    else if (face == "WarpSans" || face == "Helv" || face == "Helvetica" || face == "System Proportional") font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    else font.setFamily(face);
    // Set after the face is chosen, because the system fonts bring a size and style of their own.
    font.setPointSize(spec->pointSize);
    font.setBold(spec->bold);
    font.setItalic(spec->italic);
    return font;
}

std::string PresParamOfFont(const QFont& font) {
    FontSpec spec;
    // Qt reports -1 for a font sized in pixels; 9 points is written then, as the text needs a
    // size.
    spec.pointSize = font.pointSize() > 0 ? font.pointSize() : 9;
    spec.face = font.family().toStdString();
    spec.bold = font.bold();
    spec.italic = font.italic();
    // Cut to 63 bytes, one less than the block's font field.
    return FontNameSize(spec).substr(0, PresParamBlock::kFontSize - 1);
}

void ApplyMenuFont(QMenu* menu, const QString& profileFile) {
    std::string text = QueryProfileString(profileFile, "PM_SystemFonts", "Menus").value_or("9.WarpSans Bold");
    // A text that does not parse leaves the menu's font as it was.
    if (std::optional<QFont> font = FontFromPresParam(text.substr(0, 254))) menu->setFont(*font);
}

std::array<bool, kColumnCount> ReadVisibleColumns(const QString& profileFile) {
    std::optional<QByteArray> stored = QueryProfileData(profileFile, kProfileApp, kVisibleColumnsKey);
    // Absence is passed on as such, which leaves the choice of defaults to DecodeVisibleColumns
    // alone.
    if (!stored) return DecodeVisibleColumns(std::nullopt);
    return DecodeVisibleColumns(Bytes(*stored));
}

void WriteVisibleColumns(const std::array<bool, kColumnCount>& visible, const QString& profileFile) {
    WriteProfileData(profileFile, kProfileApp, kVisibleColumnsKey, ToByteArray(EncodeVisibleColumns(visible)));
}

}  // namespace nalo
