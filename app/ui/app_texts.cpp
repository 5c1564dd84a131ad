/*
 * Each function passes its values to FormatText and converts the result for Qt.
 */
#include "app_texts.h"

#include "qt_text.h"
#include "text_format.h"

namespace nalo {

QString ScanningText(const QString& volumeName, int percent, std::uint32_t found) {
    // The order of the arguments is part of the contract with the language text: it must take one
    // text, then two integers, or FormatText passes it over and finally returns the key.
    return ToQString(FormatText("SS_SCANNING_DRIVE", {FromQString(volumeName), percent, static_cast<unsigned>(found)}).str());
}

QString CompletedText(std::uint32_t found) {
    return ToQString(FormatText("SS_SCANNING_COMPLETED", {static_cast<unsigned>(found)}).str());
}

QString StoppedText(std::uint32_t found) {
    return ToQString(FormatText("SS_SCAN_STOPPED", {static_cast<unsigned>(found)}).str());
}

QString ShownText(std::uint32_t shown, std::uint32_t found) {
    return ToQString(
        FormatText("SS_SHOWN_OF_FOUND", {static_cast<unsigned>(shown), static_cast<unsigned>(found)}).str());
}

}  // namespace nalo
