#include "app_texts.h"

#include <map>
#include <string>

namespace nalo {

namespace {

// Stand-in texts until the language files arrive.
const std::map<std::string, QString>& StandIn() {
    static const std::map<std::string, QString> texts = {
        {"MENU_FILE", "~File"}, {"MENU_START_SCANNING", "~Start scanning..."},
        {"MENU_STOP_SCANNING", "S~top scanning"}, {"MENU_UNDELETE", "~Undelete..."},
        {"MENU_RECOVER", "~Recover..."}, {"MENU_VIEWFILE", "~View file"}, {"MENU_VIEWEA", "View ~EAs"},
        {"MENU_EXIT", "E~xit"}, {"MENU_SORT", "~Sort"}, {"MENU_SORT_INODE", "by ~Inode"},
        {"MENU_SORT_FILENAME", "by ~File name"}, {"MENU_SORT_TYPE", "by ~Type"}, {"MENU_SORT_SIZE", "by Si~ze"},
        {"MENU_SORT_LASTWRITE", "by Last ~write"}, {"MENU_SORT_LASTACCESS", "by Last ~access"},
        {"MENU_SORT_CREATION", "by ~Creation"}, {"MENU_SORT_FLAGS", "by F~lags"}, {"MENU_SORT_EASIZE", "by ~EA size"},
        {"MENU_VIEW", "~View"}, {"MENU_VIEW_VISIBLE_COLUMNS", "Visible ~columns"}, {"MENU_SORT_ICON", "~Icon"},
        {"MENU_FILTER", "~Filter..."}, {"MENU_HIDEUNRECOVERABLE", "~Hide unrecoverable"}, {"MENU_HELP", "~Help"},
        {"MENU_ABOUT", "~About..."}, {"CONTMENU_UNDELETE", "Undelete..."}, {"CONTMENU_RECOVER", "Recover..."},
        {"CONTMENU_VIEWFILE", "View file"}, {"CONTMENU_VIEWEA", "View EAs"}, {"CCT_INODE", "Inode"},
        {"CCT_FILENAME", "File name"}, {"CCT_TYPE", "Type"}, {"CCT_SIZE", "Size"}, {"CCT_LASTWRITE", "Last write"},
        {"CCT_LASTACCESS", "Last access"}, {"CCT_CREATION", "Creation"}, {"CCT_FLAGS", "Flags"},
        {"CCT_EA_SIZE", "EA size"}, {"TT_START_SCANNING", "Start scanning"}, {"TT_STOP_SCANNING", "Stop scanning"},
        {"TT_UNDELETE", "Undelete"}, {"TT_RECOVER", "Recover"}, {"TT_VIEW_FILE", "View file"},
        {"TT_VIEW_EA", "View extended attributes"}, {"TT_FILTER", "Filter"},
        {"SS_SCANNING_DRIVE", "Scanning %s: %d%% done, %d deleted files found"},
        {"SS_STOPPING_SCAN", "Stopping the scan..."}, {"SS_SCANNING_COMPLETED", "Scan completed: %d deleted files found"},
        {"FD_ALL_TYPES", "All types"}, {"FD_NOT_DETECTED_TYPES", "Not detected types"},
    };
    return texts;
}

}  // namespace

QString Text(const char* key) {
    auto found = StandIn().find(key);
    return found != StandIn().end() ? found->second : QString::fromLatin1(key);
}

QString ScanningText(const QString& volumeName, int percent, std::uint32_t found) {
    return QString::asprintf(Text("SS_SCANNING_DRIVE").toUtf8().constData(), volumeName.toLocal8Bit().constData(),
                             percent, static_cast<int>(found));
}

QString CompletedText(std::uint32_t found) {
    return QString::asprintf(Text("SS_SCANNING_COMPLETED").toUtf8().constData(), static_cast<int>(found));
}

}  // namespace nalo
