// File > Recent: the last few volumes opened by a path (an image file or a device), each
// in the mode it was opened in, newest first, kept in the profile. Choosing one opens it
// again.
#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "opened_volume.h"

class QMenu;

namespace nalo {

// The remembered volumes as the profile keeps them: one a line, the mode's letter (u, r
// or d), a tab, the path. Plain logic.
std::string RecentText(const std::vector<VolumeChoice>& volumes);
std::vector<VolumeChoice> ParseRecent(const std::string& text);

class RecentVolumes : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kKept = 5;

    explicit RecentVolumes(QMenu& menu, QObject* parent = nullptr);

    // A volume just opened goes first; a partition of a physical disk is not kept, its
    // disk's number may name another disk next time.
    void add(const VolumeChoice& choice);
    const std::vector<VolumeChoice>& volumes() const { return volumes_; }

signals:
    void chosen(const VolumeChoice& choice);

private:
    void fillMenu();

    QMenu& menu_;
    std::vector<VolumeChoice> volumes_;
};

}  // namespace nalo
