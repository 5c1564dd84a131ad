/*
 * Keeps a short list of opened paths and mirrors it in the profile and in a menu. The constructor
 * parses the stored text; add() changes the list, writes all of it back and rebuilds the menu.
 * Choosing an entry only emits chosen(): the order changes when add() is called again.
 */
#include "recent_volumes.h"

#include <QMenu>

#include "profile.h"
#include "qt_text.h"

namespace nalo {

namespace {

// Recovery wins over the deep scan: with both set the letter is r, and the choice read back has
// deep false.
char ModeLetter(const VolumeChoice& choice) { return choice.recovery ? 'r' : (choice.deep ? 'd' : 'u'); }

bool SameVolume(const VolumeChoice& a, const VolumeChoice& b) {
    return a.path == b.path && ModeLetter(a) == ModeLetter(b);
}

// A line or tab in a path would break the profile's lines: such a path is not kept.
bool Keepable(const VolumeChoice& choice) {
    return !choice.path.empty() && !choice.partition && choice.path.find_first_of("\t\n") == std::string::npos;
}

QString EntryText(const VolumeChoice& choice) {
    QString text = Local8Bit(choice.path);
    if (choice.recovery) text += QStringLiteral(" (") + TextOf("MENU_RECENT_RECOVERY") + QLatin1Char(')');
    else if (choice.deep) text += QStringLiteral(" (") + TextOf("MENU_RECENT_DEEP") + QLatin1Char(')');
    return text;
}

}  // namespace

std::string RecentText(const std::vector<VolumeChoice>& volumes) {
    std::string text;
    for (const VolumeChoice& choice : volumes)
        if (Keepable(choice)) text += std::string(1, ModeLetter(choice)) + '\t' + choice.path + '\n';
    return text;
}

std::vector<VolumeChoice> ParseRecent(const std::string& text) {
    std::vector<VolumeChoice> volumes;
    std::size_t start = 0;
    while (start < text.size() && volumes.size() < RecentVolumes::kKept) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // The shortest good line has three characters: a mode letter, a tab and one character of
        // path. Other lines are skipped and do not count towards kKept.
        if (line.size() < 3 || line[1] != '\t' || std::string("urd").find(line[0]) == std::string::npos) continue;
        VolumeChoice choice{line.substr(2), std::nullopt, line[0] == 'r', line[0] == 'd'};
        volumes.push_back(std::move(choice));
    }
    return volumes;
}

RecentVolumes::RecentVolumes(QMenu& menu, QObject* parent) : QObject(parent), menu_(menu) {
    volumes_ = ParseRecent(QueryProfileString(QString(), kProfileApp, kRecentVolumesKey).value_or(std::string()));
    fillMenu();
}

void RecentVolumes::add(const VolumeChoice& choice) {
    if (!Keepable(choice)) return;
    // Removing the same volume first turns the insertion into a move: with A, B, C kept, adding C
    // gives C, A, B. The same path in another mode is a different entry and stays.
    std::erase_if(volumes_, [&choice](const VolumeChoice& kept) { return SameVolume(kept, choice); });
    volumes_.insert(volumes_.begin(), VolumeChoice{choice.path, std::nullopt, choice.recovery, choice.deep});
    if (volumes_.size() > kKept) volumes_.resize(kKept);
    WriteProfileString(QString(), kProfileApp, kRecentVolumesKey, RecentText(volumes_));
    fillMenu();
}

// Numbered entries, so that a key picks one.
void RecentVolumes::fillMenu() {
    menu_.clear();
    for (std::size_t i = 0; i < volumes_.size(); ++i) {
        QAction* entry = menu_.addAction(QStringLiteral("&%1 ").arg(i + 1) + EntryText(volumes_[i]));
        // Each entry holds its own copy of the choice, so it does not depend on the volume's later
        // place in volumes_.
        connect(entry, &QAction::triggered, this, [this, choice = volumes_[i]] { emit chosen(choice); });
    }
    menu_.setEnabled(!volumes_.empty());
}

}  // namespace nalo
