// The drive selection dialog (1000): a volume (the platform's volumes and the volume
// images the user added, each with its file system, size and label as a worker thread
// reads them) or a partition of a physical disk, and the mode.
#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drive_probes.h"
#include "file_list.h"
#include "volume_records.h"

class QButtonGroup;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace nalo {

class SelectDriveDialog : public QDialog {
    Q_OBJECT
public:
    enum Item { kLogical = 100, kPhysical = 101, kDriveList = 102, kUndeleteMode = 103, kRecoveryMode = 104,
                kDeepMode = 105 };

    // `preferred`: the volume to preselect (the one opened last, or given on the command
    // line); an image file not yet offered is added.
    explicit SelectDriveDialog(QWidget* owner, const std::string& preferred = std::string());
    ~SelectDriveDialog() override;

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
    // Whether the partitions of the physical view are still being read.
    bool readingPartitions() const { return readingPartitions_; }

private:
    void listMachineVolumes();
    void takeMachineVolumes(const std::vector<std::string>& volumes);
    void probeVolumes(const std::vector<std::string>& paths);
    void showProbed(const std::string& path, const VolumeProbe& probe);
    void showPartitions(const PartitionListing& listing);
    void FillLogicalDrives();
    void FillPartitions();
    void driveActivated(int index);
    void takeChoice();
    // The error box, naming the volume when the error is about one.
    void reportError(std::uint32_t code, const std::string& volume = std::string());

    QButtonGroup* views_ = nullptr;
    QButtonGroup* modes_ = nullptr;
    QComboBox* drives_ = nullptr;
    QPushButton* ok_ = nullptr;
    std::vector<PartitionEntry> partitions_;
    std::optional<VolumeChoice> choice_;
    std::function<QString()> chooseImage_;
    std::function<void(std::uint32_t)> reportError_;
    int lastVolume_ = -1;
    std::string preferred_;
    std::map<std::string, VolumeProbe> probed_;
    int partitionReads_ = 0;  // the latest read's number: only its answer is shown
    bool readingPartitions_ = false;
    // The machine's volumes, once a worker thread has looked for them.
    std::optional<std::vector<std::string>> machineVolumes_;
    bool listingMachine_ = false;
    // Set when the dialog goes, so that probes not yet begun are left out.
    std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
};

// Runs dialog 1000 over `owner`, `preferred` preselected; the choice, or nothing after
// Cancel.
std::optional<VolumeChoice> RunDriveDialog(QWidget* owner, const std::string& preferred = std::string());

}  // namespace nalo
