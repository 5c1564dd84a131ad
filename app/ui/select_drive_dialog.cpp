#include "select_drive_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "disk_partitions.h"
#include "disks.h"
#include "image_folder.h"
#include "partition_name.h"
#include "qt_text.h"
#include "result_codes.h"
#include "save_texts.h"
#include "translate.h"
#include "tessel.h"

namespace nalo {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kPartitionRole = Qt::UserRole + 1;
constexpr std::size_t kLongestPartitionText = 29;

// The volume images added through "image file...", offered again for the whole run.
std::vector<std::string>& AddedImages() {
    static std::vector<std::string> images;
    return images;
}


QRadioButton* NewChoice(QWidget* parent, const char* key, int item, QButtonGroup* group) {
    auto* button = new QRadioButton(QString::fromLatin1(key), parent);
    button->setObjectName(QStringLiteral("item%1").arg(item));
    group->addButton(button, item);
    return button;
}

}  // namespace

std::string PartitionText(const PartitionEntry& entry) {
    char name[sizeof entry.fileSystemName + 1] = {};
    std::memcpy(name, entry.fileSystemName, sizeof entry.fileSystemName);
    const std::string text = PartitionFallbackName(entry) + " (" + name + ")";
    return text.substr(0, kLongestPartitionText);
}

SelectDriveDialog::SelectDriveDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("SelectDriveDialog"));
    setWindowTitle(QStringLiteral("SDD_SELECT_JFS_DRIVE"));
    auto* group = new QGroupBox(QStringLiteral("SDD_DRIVES_VIEW"), this);
    views_ = new QButtonGroup(this);
    QRadioButton* logical = NewChoice(group, "SDD_LOGICAL", kLogical, views_);
    NewChoice(group, "SDD_PHYSICAL", kPhysical, views_);
    auto* groupLayout = new QHBoxLayout(group);
    for (QAbstractButton* button : views_->buttons()) groupLayout->addWidget(button);

    auto* driveLabel = new QLabel(QStringLiteral("SDD_DRIVE"), this);
    drives_ = new QComboBox(this);
    drives_->setObjectName(QStringLiteral("item%1").arg(kDriveList));
    drives_->setEditable(false);
    drives_->setMinimumWidth(320);
    driveLabel->setBuddy(drives_);

    modes_ = new QButtonGroup(this);
    QRadioButton* undelete = NewChoice(this, "SDD_UNDELETE_MODE", kUndeleteMode, modes_);
    QRadioButton* recovery = NewChoice(this, "SDD_RECOVERY_MODE", kRecoveryMode, modes_);
    QRadioButton* deep = NewChoice(this, "SDD_DEEP_MODE", kDeepMode, modes_);
    auto* ok = ok_ = new QPushButton(QStringLiteral("SDD_OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("SDD_CANCEL"), this);
    ok->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    auto* driveRow = new QHBoxLayout;
    driveRow->addWidget(driveLabel);
    driveRow->addWidget(drives_, 1);
    layout->addLayout(driveRow);
    layout->addWidget(undelete);
    layout->addWidget(recovery);
    layout->addWidget(deep);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    TranslateDialog(this);

    logical->setChecked(true);
    undelete->setChecked(true);
    connect(views_, &QButtonGroup::idClicked, this, [this] { FillDriveList(); });
    connect(drives_, &QComboBox::activated, this, &SelectDriveDialog::driveActivated);
    connect(ok, &QPushButton::clicked, this, [this] {
        // OK on "image file..." asks for the image first.
        if (views_->checkedId() == kLogical && drives_->currentIndex() >= 0 &&
            drives_->currentData(kPathRole).isNull()) {
            driveActivated(drives_->currentIndex());
            if (drives_->currentData(kPathRole).isNull()) return;
        }
        takeChoice();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    FillDriveList();
    logical->setFocus();
}

QRadioButton* SelectDriveDialog::choiceButton(Item item) const {
    QAbstractButton* button = item == kLogical || item == kPhysical ? views_->button(item) : modes_->button(item);
    return qobject_cast<QRadioButton*>(button);
}

void SelectDriveDialog::FillDriveList() {
    drives_->clear();
    lastVolume_ = -1;
    if (views_->checkedId() == kLogical) FillLogicalDrives();
    else FillPartitions();
}

void SelectDriveDialog::FillLogicalDrives() {
    std::vector<std::string> volumes;
    for (const std::string& path : platform::VolumePaths())
        if (JFSDrive(path.c_str()) == 1) volumes.push_back(path);
    for (const std::string& image : AddedImages()) volumes.push_back(image);
    for (const std::string& path : volumes) drives_->addItem(Local8Bit(path), Local8Bit(path));
    drives_->addItem(SaveText("SDD_IMAGE_FILE"));  // no path: asks for one
    lastVolume_ = volumes.empty() ? -1 : 0;
    drives_->setCurrentIndex(0);
}

// Each partition by its device name (or image and number), file system, size and label.
// A disk that could not be opened is reported, and the partitions of the others listed.
void SelectDriveDialog::FillPartitions() {
    partitions_.assign(JFSSCAN_MAX_ENTRIES, PartitionEntry{});
    std::uint32_t count = 0;
    std::uint32_t code = JFSScan(partitions_.data(), &count);
    partitions_.resize(std::min<std::uint32_t>(count, JFSSCAN_MAX_ENTRIES));
    const std::vector<std::string> disks = platform::PhysicalDiskPaths();
    std::map<std::uint32_t, partitions::DiskLayout> layouts;
    for (std::size_t i = 0; i < partitions_.size(); ++i) {
        const PartitionEntry& entry = partitions_[i];
        std::string text = PartitionText(entry);
        if (entry.diskNumber >= 1 && entry.diskNumber <= disks.size()) {
            const std::string& disk = disks[entry.diskNumber - 1];
            if (!layouts.contains(entry.diskNumber)) partitions::ReadDiskLayout(disk, layouts[entry.diskNumber]);
            if (const auto* numbered = partitions::PartitionAt(layouts[entry.diskNumber], entry.partitionStart))
                text = partitions::PartitionSummary(disk, *numbered);
            drives_->addItem(Local8Bit(text));
            drives_->setItemData(static_cast<int>(i), Local8Bit(disk), Qt::ToolTipRole);
        } else {
            drives_->addItem(Local8Bit(text));
        }
        drives_->setItemData(static_cast<int>(i), static_cast<int>(i), kPartitionRole);
    }
    if (code != 0) reportError(code);
}

// The "image file..." entry asks for an image and adds it to the list.
void SelectDriveDialog::driveActivated(int index) {
    if (views_->checkedId() != kLogical) return;
    if (!drives_->itemData(index, kPathRole).isNull()) {
        lastVolume_ = index;
        return;
    }
    QString path = chooseImage_ ? chooseImage_()
                                : QFileDialog::getOpenFileName(this, SaveText("SDD_IMAGE_FILE").remove(QLatin1Char('.')),
                                                               LastImageFolder());
    std::string image = path.toLocal8Bit().toStdString();
    if (path.isEmpty()) {
        drives_->setCurrentIndex(lastVolume_ >= 0 ? lastVolume_ : index);
        return;
    }
    if (JFSDrive(image.c_str()) != 1) {
        reportError(ERROR_NOT_DOS_DISK);
        drives_->setCurrentIndex(lastVolume_ >= 0 ? lastVolume_ : index);
        return;
    }
    RememberImageFolder(path);
    if (std::find(AddedImages().begin(), AddedImages().end(), image) == AddedImages().end())
        AddedImages().push_back(image);
    FillDriveList();
    int at = drives_->findData(path, kPathRole);
    drives_->setCurrentIndex(at);
    lastVolume_ = at;
}

void SelectDriveDialog::takeChoice() {
    choice_.reset();
    bool recovery = modes_->checkedId() == kRecoveryMode;
    bool deep = modes_->checkedId() == kDeepMode;
    int index = drives_->currentIndex();
    if (index < 0) return;
    if (views_->checkedId() == kPhysical) {
        QVariant entry = drives_->itemData(index, kPartitionRole);
        if (entry.isNull()) return;
        choice_ = VolumeChoice{std::string(), partitions_[static_cast<std::size_t>(entry.toInt())], recovery, deep};
        return;
    }
    QVariant path = drives_->itemData(index, kPathRole);
    if (!path.isNull())
        choice_ = VolumeChoice{path.toString().toLocal8Bit().toStdString(), std::nullopt, recovery, deep};
}

void SelectDriveDialog::reportError(std::uint32_t code) {
    if (reportError_) reportError_(code);
    else ShowErrorBox(code);
}

std::optional<VolumeChoice> RunDriveDialog(QWidget* owner) {
    SelectDriveDialog dialog(owner);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.choice();
}

}  // namespace nalo
