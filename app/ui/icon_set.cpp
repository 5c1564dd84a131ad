/*
 * Fills a fixed table of pictures once, in the constructor, partly from the style's standard icons
 * and partly from SVG resources compiled into the library. Lookups afterwards only index that
 * table.
 */
#include "icon_set.h"

#include <QApplication>
#include <QStyle>

#include "qt_text.h"

// Resources of a static library are registered by hand, outside any namespace.
static void InitIconResources() { Q_INIT_RESOURCE(nalo_icons); }

namespace nalo {

namespace {

// Asks the application's style, so a QApplication must exist before an IconSet is built.
QIcon Standard(QStyle::StandardPixmap pixmap) { return QApplication::style()->standardIcon(pixmap); }
QIcon Own(const char* name) { return QIcon(QStringLiteral(":/nalo/icons/%1.svg").arg(QLatin1String(name))); }

}  // namespace

IconSet::IconSet() {
    // Registration comes first because the ":/nalo" paths below resolve only once their resources
    // are registered.
    InitIconResources();
    EnsureSupportResources();
    icons_[static_cast<int>(IconIndex::Application)] = QIcon(QStringLiteral(":/nalo/logo.svg"));
    icons_[static_cast<int>(IconIndex::File)] = Standard(QStyle::SP_FileIcon);
    icons_[static_cast<int>(IconIndex::NoData)] = Own("no-data");
    icons_[static_cast<int>(IconIndex::Directory)] = Standard(QStyle::SP_DirIcon);
    icons_[static_cast<int>(IconIndex::LocalDrive)] = Standard(QStyle::SP_DriveHDIcon);
    icons_[static_cast<int>(IconIndex::RemoteDrive)] = Standard(QStyle::SP_DriveNetIcon);
    icons_[static_cast<int>(IconIndex::Archive)] = Own("archive");
    icons_[static_cast<int>(IconIndex::Video)] = Own("video");
    icons_[static_cast<int>(IconIndex::Executable)] = Own("executable");
    icons_[static_cast<int>(IconIndex::Audio)] = Own("audio");
    icons_[static_cast<int>(IconIndex::NotReadWhole)] = Standard(QStyle::SP_MessageBoxWarning);
}

const QIcon& IconSet::icon(IconIndex index) const {
    // As an unsigned value a negative index becomes huge, so the single upper bound check turns it
    // away too.
    auto at = static_cast<std::size_t>(index);
    return at < icons_.size() ? icons_[at] : none_;
}

}  // namespace nalo
