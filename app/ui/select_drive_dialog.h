// The drive selection dialog (1000): a volume (the platform's JFS and NTFS volumes and
// the volume images the user added) or a partition of a physical disk, and the mode.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file_list.h"
#include "volume_records.h"

class QButtonGroup;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace nalo {

// "/dev/hd%c%d (%s)" of a partition entry: the disk letter (disk 1 is a), the
// partition index and the file-system name, cut to 29 characters.
std::string PartitionText(const PartitionEntry& entry);

class SelectDriveDialog : public QDialog {
    Q_OBJECT
public:
    enum Item { kLogical = 100, kPhysical = 101, kDriveList = 102, kUndeleteMode = 103, kRecoveryMode = 104,
                kDeepMode = 105 };

    explicit SelectDriveDialog(QWidget* owner);

    // What OK chose; nothing after Cancel or with an empty list.
    const std::optional<VolumeChoice>& choice() const { return choice_; }

    QComboBox* driveList() const { return drives_; }
    QPushButton* okButton() const { return ok_; }
    QRadioButton* choiceButton(Item item) const;
    // Replaces the file dialog of the "image file..." entry (for tests).
    void setImageChooser(std::function<QString()> chooser) { chooseImage_ = std::move(chooser); }
    // Replaces the error box (for tests).
    void setErrorReporter(std::function<void(std::uint32_t)> reporter) { reportError_ = std::move(reporter); }

    void FillDriveList();

private:
    void FillLogicalDrives();
    void FillPartitions();
    void driveActivated(int index);
    void takeChoice();
    void reportError(std::uint32_t code);

    QButtonGroup* views_ = nullptr;
    QButtonGroup* modes_ = nullptr;
    QComboBox* drives_ = nullptr;
    QPushButton* ok_ = nullptr;
    std::vector<PartitionEntry> partitions_;
    std::optional<VolumeChoice> choice_;
    std::function<QString()> chooseImage_;
    std::function<void(std::uint32_t)> reportError_;
    int lastVolume_ = -1;
};

// Runs dialog 1000 over `owner`; the choice, or nothing after Cancel.
std::optional<VolumeChoice> RunDriveDialog(QWidget* owner);

}  // namespace nalo
