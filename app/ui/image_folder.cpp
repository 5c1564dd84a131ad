/*
 * Reads and writes one profile entry holding the absolute folder of an image path, without the
 * file's name; a missing entry reads as empty text.
 */
#include "image_folder.h"

#include <QFileInfo>

#include "profile.h"
#include "qt_text.h"

namespace nalo {

QString LastImageFolder() {
    return ToQString(QueryProfileString(QString(), kProfileApp, kLastImageFolderKey).value_or(std::string()));
}

void RememberImageFolder(const QString& imagePath) {
    const QString folder = QFileInfo(imagePath).absolutePath();
    WriteProfileString(QString(), kProfileApp, kLastImageFolderKey, FromQString(folder));
}

}  // namespace nalo
