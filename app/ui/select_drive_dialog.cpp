/*
 * Lets the user pick a volume or a partition and a scan mode, and hands the pick back as a
 * VolumeChoice. Slow reads of devices run on pool threads, and their results come back to the
 * window thread, where the list and the dialog's fields are changed. The list can be rebuilt while
 * reads are under way, so a volume's answer finds its row by path and a partition listing is
 * matched by a running number. Probe results are kept in probed_, so switching views shows known
 * volumes at once. Pressing OK copies the current row into choice_, which RunDriveDialog returns.
 */
#include "select_drive_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QThreadPool>
#include <QVBoxLayout>
#include <algorithm>
#include <sys/stat.h>

#include "disks.h"
#include "image_folder.h"
#include "qt_text.h"
#include "result_codes.h"
#include "save_texts.h"
#include "translate.h"
#include "tessel.h"

namespace nalo {

namespace {

// Holds the path of a volume row. The "image file..." row has none, and a null value here is how
// the other methods recognise it. It must stay Qt::UserRole, because addItem stores its data
// argument under that role.
constexpr int kPathRole = Qt::UserRole;
// Holds the index of a row's partition in partitions_.
constexpr int kPartitionRole = Qt::UserRole + 1;

// The volume images added through "image file...", offered again for the whole run.
std::vector<std::string>& AddedImages() {
    // Being static, the list outlives each dialog, so an image added in one is offered in the
    // next.
    static std::vector<std::string> images;
    return images;
}

// "PATH (remark)".
QString WithRemark(const std::string& path, const char* key) {
    return Local8Bit(path) + QStringLiteral(" (") + SaveText(key) + QLatin1Char(')');
}

// stat follows symbolic links, so a link to a regular file counts, while a block device or a path
// that cannot be read does not.
bool IsImageFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Runs `read` on a pool thread and hands its result to `take` on the window thread, as
// long as `guard` is there; nothing is read once `closed` is set.
template <typename Result>
void OffWindowThread(QPointer<QObject> guard, std::shared_ptr<std::atomic<bool>> closed,
                     std::function<Result()> read, std::function<void(const Result&)> take) {
    // The task owns a share of `closed`, so it can still read the flag after the dialog is gone.
    // The flag only spares reads that have not begun; one under way runs to its end.
    QThreadPool::globalInstance()->start([guard, closed, read, take] {
        if (closed->load()) return;
        Result result = read();
        // The result is posted to qApp, which outlives the dialog, and `guard` is tested on the
        // window thread. The dialog is destroyed on that same thread, so it cannot vanish between
        // the test and the call of `take`.
        QMetaObject::invokeMethod(qApp, [guard, take, result] {
            if (guard) take(result);
        }, Qt::QueuedConnection);
    });
}

// The label is the text key itself, so these buttons must exist before the constructor calls
// TranslateDialog. The item number serves both as the object name and as the button's id in its
// group, which checkedId gives back.
QRadioButton* NewChoice(QWidget* parent, const char* key, int item, QButtonGroup* group) {
    auto* button = new QRadioButton(QString::fromLatin1(key), parent);
    button->setObjectName(QStringLiteral("item%1").arg(item));
    group->addButton(button, item);
    return button;
}

}  // namespace

SelectDriveDialog::SelectDriveDialog(QWidget* owner, const std::string& preferred)
    : QDialog(owner), preferred_(preferred) {
    // A preferred path that is a regular file joins the added images, since the machine's own
    // volumes need not include it; a device path is left to the machine's listing.
    if (!preferred_.empty() && IsImageFile(preferred_) &&
        std::find(AddedImages().begin(), AddedImages().end(), preferred_) == AddedImages().end())
        AddedImages().push_back(preferred_);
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
    // idClicked comes from the user's clicks and not from setChecked, which is why the constructor
    // fills the list itself further down.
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

// Tells reads still waiting in the pool not to start.
SelectDriveDialog::~SelectDriveDialog() { closed_->store(true); }

// The two groups number their buttons with the same Item values, so the item decides which group
// to ask.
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

// Every volume the platform and the user's images offer, each read on a worker thread:
// "reading…" until its probe answers, then its file system, size and label, or why
// it cannot be opened.
void SelectDriveDialog::FillLogicalDrives() {
    // The machine's volumes are not known on the first call, so the list opens with the added
    // images alone and is filled again when takeMachineVolumes gets the answer.
    if (!machineVolumes_) listMachineVolumes();
    std::vector<std::string> volumes = machineVolumes_.value_or(std::vector<std::string>());
    for (const std::string& image : AddedImages())
        if (std::find(volumes.begin(), volumes.end(), image) == volumes.end()) volumes.push_back(image);
    // Paths without a stored probe; they are probed once all the rows are in place.
    std::vector<std::string> unknown;
    for (const std::string& path : volumes) {
        drives_->addItem(WithRemark(path, "FL_READING"), Local8Bit(path));
        if (auto known = probed_.find(path); known != probed_.end()) showProbed(path, known->second);
        else unknown.push_back(path);
    }
    drives_->addItem(SaveText("SDD_IMAGE_FILE"));  // no path: asks for one
    const int preferred = preferred_.empty() ? -1 : drives_->findData(Local8Bit(preferred_), kPathRole);
    // The preferred volume wins if it is listed, otherwise the first one. With no volumes
    // lastVolume_ stays -1, while the combo box shows row 0, the "image file..." entry.
    lastVolume_ = preferred >= 0 ? preferred : (volumes.empty() ? -1 : 0);
    drives_->setCurrentIndex(std::max(lastVolume_, 0));
    probeVolumes(unknown);
}

// Which block devices hold a file system takes a probe of each: on a worker thread too.
void SelectDriveDialog::listMachineVolumes() {
    // The flag stays set after the answer, so one dialog asks for the machine's volumes once,
    // however often the view changes.
    if (listingMachine_) return;
    listingMachine_ = true;
    OffWindowThread<std::vector<std::string>>(this, closed_, [] { return platform::VolumePaths(); },
                                              [this](const auto& volumes) { takeMachineVolumes(volumes); });
}

// The list again with the machine's volumes first, the entry in hand still chosen.
void SelectDriveDialog::takeMachineVolumes(const std::vector<std::string>& volumes) {
    machineVolumes_ = volumes;
    // In the partition view the volumes are only stored, and the next FillLogicalDrives uses them.
    // An empty answer would change nothing in the list.
    if (views_->checkedId() != kLogical || volumes.empty()) return;
    const QVariant current = drives_->currentData(kPathRole);
    // FillDriveList selects preferred_, so the current path is put there before the rows are
    // cleared. On the "image file..." entry the earlier preference stays.
    if (!current.isNull()) preferred_ = current.toString().toLocal8Bit().toStdString();
    FillDriveList();
}

// Each volume gets a task of its own, so a slow device does not hold back the rows of the others.
// The path is copied into both functions because `paths` is gone by the time they run.
void SelectDriveDialog::probeVolumes(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        OffWindowThread<VolumeProbe>(this, closed_, [path] { return ProbeVolume(path); },
                                     [this, path](const VolumeProbe& probe) { showProbed(path, probe); });
}

void SelectDriveDialog::showProbed(const std::string& path, const VolumeProbe& probe) {
    // Stored before the view is checked, so an answer that arrives in the partition view is not
    // lost.
    probed_[path] = probe;
    if (views_->checkedId() != kLogical) return;
    const int index = drives_->findData(Local8Bit(path), kPathRole);
    if (index < 0) return;
    if (!probe.readable) drives_->setItemText(index, WithRemark(path, "SDD_NOT_READABLE"));
    else drives_->setItemText(index, Local8Bit(probe.summary.empty() ? path : probe.summary));
    // A disabled row stays visible with its remark but cannot be picked from the list.
    if (auto* items = qobject_cast<QStandardItemModel*>(drives_->model()))
        if (QStandardItem* item = items->item(index)) item->setEnabled(probe.readable);
}

// The partitions are read anew each time the view is chosen, on a worker thread:
// "reading…" until they are there. A disk that could not be opened is reported, and
// the partitions of the others listed.
void SelectDriveDialog::FillPartitions() {
    // This row carries no partition index, so takeChoice makes no choice from it.
    drives_->addItem(SaveText("FL_READING"));
    readingPartitions_ = true;
    // Changing to the logical view and back starts a second read while the first may still run.
    // The counter is then 2, so the answer numbered 1 is dropped and cannot replace the newer one.
    const int reading = ++partitionReads_;
    OffWindowThread<PartitionListing>(this, closed_, [] { return ReadPartitionListing(); },
                                      [this, reading](const PartitionListing& listing) {
                                          if (reading == partitionReads_) showPartitions(listing);
                                      });
}

void SelectDriveDialog::showPartitions(const PartitionListing& listing) {
    readingPartitions_ = false;
    // Rows refer to partitions_ by index, so it is replaced together with the rows. The entries,
    // texts and disks of a listing run in parallel: index i is the same partition in all three.
    partitions_ = listing.entries;
    if (views_->checkedId() != kPhysical) return;
    drives_->clear();
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        const int row = static_cast<int>(i);
        drives_->addItem(Local8Bit(listing.texts[i]));
        if (!listing.disks[i].empty()) drives_->setItemData(row, Local8Bit(listing.disks[i]), Qt::ToolTipRole);
        drives_->setItemData(row, row, kPartitionRole);
    }
    // Reported last, so the partitions that could be read are already listed behind the message.
    if (listing.code != 0) reportError(listing.code);
}

// The "image file..." entry asks for an image and adds it to the list.
void SelectDriveDialog::driveActivated(int index) {
    if (views_->checkedId() != kLogical) return;
    // An entry with a path is an ordinary volume; it is remembered as the row to return to when
    // choosing an image comes to nothing.
    if (!drives_->itemData(index, kPathRole).isNull()) {
        lastVolume_ = index;
        return;
    }
    // chooseImage_, when set, answers in place of the file dialog.
    QString path = chooseImage_ ? chooseImage_()
                                : QFileDialog::getOpenFileName(this, SaveText("SDD_IMAGE_FILE").remove(QLatin1Char('.')),
                                                               LastImageFolder());
    std::string image = path.toLocal8Bit().toStdString();
    if (path.isEmpty()) {
        drives_->setCurrentIndex(lastVolume_ >= 0 ? lastVolume_ : index);
        return;
    }
    // Only a result of 1 accepts the image. Anything else is reported, and the selection goes back
    // to the last volume, or stays on this entry if there was none.
    if (JFSDrive(image.c_str()) != 1) {
        reportError(ERROR_NOT_DOS_DISK, image);
        drives_->setCurrentIndex(lastVolume_ >= 0 ? lastVolume_ : index);
        return;
    }
    RememberImageFolder(path);
    if (std::find(AddedImages().begin(), AddedImages().end(), image) == AddedImages().end())
        AddedImages().push_back(image);
    // Set before the refill, which selects the preferred path and starts the probe of the new
    // image.
    preferred_ = image;
    FillDriveList();
    int at = drives_->findData(path, kPathRole);
    drives_->setCurrentIndex(at);
    lastVolume_ = at;
}

void SelectDriveDialog::takeChoice() {
    // Cleared first, so a row without a path or partition leaves no choice instead of an older
    // one.
    choice_.reset();
    bool recovery = modes_->checkedId() == kRecoveryMode;
    bool deep = modes_->checkedId() == kDeepMode;
    int index = drives_->currentIndex();
    if (index < 0) return;
    if (views_->checkedId() == kPhysical) {
        QVariant entry = drives_->itemData(index, kPartitionRole);
        if (entry.isNull()) return;
        // A partition choice has an empty path, and a volume choice has no partition, so the
        // receiver can tell the two apart. With neither `recovery` nor `deep` set, the undelete
        // mode was chosen.
        choice_ = VolumeChoice{std::string(), partitions_[static_cast<std::size_t>(entry.toInt())], recovery, deep};
        return;
    }
    QVariant path = drives_->itemData(index, kPathRole);
    if (!path.isNull())
        choice_ = VolumeChoice{path.toString().toLocal8Bit().toStdString(), std::nullopt, recovery, deep};
}

// reportError_, when set, takes the code instead of the error box; it is not given the volume.
void SelectDriveDialog::reportError(std::uint32_t code, const std::string& volume) {
    if (reportError_) reportError_(code);
    else ShowErrorBox(code, volume);
}

// Cancelling gives nothing, and so does an accepted dialog whose current row offered no volume or
// partition.
std::optional<VolumeChoice> RunDriveDialog(QWidget* owner, const std::string& preferred) {
    SelectDriveDialog dialog(owner, preferred);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.choice();
}

}  // namespace nalo
