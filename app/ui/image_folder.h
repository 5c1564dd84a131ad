// The folder of the image file opened last, where the drive dialog's file picker starts.
#pragma once

#include <QString>

namespace nalo {

// The folder kept in the profile, or nothing (the picker's own start).
QString LastImageFolder();
// Keeps the folder of `imagePath`.
void RememberImageFolder(const QString& imagePath);

}  // namespace nalo
