/*
 * Shows the extended attributes of the selected file in a window with a formatted and a raw page.
 * SetEaTarget takes a new inode, drops the older read, empties the pages and, if the window is
 * shown, has LoadEaList post a read to the reader's thread. The answer comes back to ShowEaList,
 * which fills both pages; choosing a name then leads to ShowSelectedValue, which draws an icon or
 * writes text according to the value's type. inode_ and visible_ decide whether a read starts, so
 * ShowEaViewer has to come before the SetEaTarget that should load something.
 */
#include "ea_viewer.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "ea_list.h"
#include "file_record.h"
#include "latest_read.h"
#include "os2_image.h"
#include "view_text.h"
#include "viewer_reads.h"
#include "qt_text.h"
#include "translate.h"
#include "window_texts.h"

namespace nalo {
namespace {

using platform::ByteView;

// The formatted page shows at most this much of a multi-valued value.
constexpr std::size_t kMultiValueTextLimit = 61440;

// Takes the bytes by value because they are sanitized in place; the caller's data stays as it was.
QString CleanedText(std::vector<std::uint8_t> bytes) {
    SanitizeViewText(bytes.data(), bytes.size());
    return VolumeText(bytes);
}

QString CleanedText(ByteView data) { return CleanedText(std::vector<std::uint8_t>(data.data(), data.data() + data.size())); }

// Each entry's data on a line of its own, until an entry of unknown size.
QString MultiValueText(ByteView value) {
    std::vector<std::uint8_t> text;
    std::optional<MultiValueLayout> layout = MultiValueLayoutOf(value);
    // Without a layout the loop does not run and the text stays empty.
    std::size_t at = layout ? layout->firstEntry : value.size();
    for (std::uint16_t i = 0; layout && i < layout->count && at <= value.size(); ++i) {
        ByteView entry = *value.sub(at, value.size() - at);
        const std::uint16_t size = EaValueSize(entry);
        if (size == kEaUnknownSize) break;
        ByteView data = LengthLedData(*entry.sub(0, size));
        // Cannot wrap below zero, as the text never grows past the limit. With 61430 bytes held
        // and an entry of 20, room is 10; the text is then full, and the loop ends before adding a
        // newline.
        const std::size_t room = kMultiValueTextLimit - text.size();
        text.insert(text.end(), data.data(), data.data() + std::min(data.size(), room));
        if (text.size() + 1 > kMultiValueTextLimit) break;
        text.push_back('\n');
        at += size;
    }
    return CleanedText(std::move(text));
}

}  // namespace

EaIconArea::EaIconArea(QWidget* parent) : QWidget(parent) {
    setObjectName("ea_icon_area");
    setMinimumSize(sizeHint());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void EaIconArea::setIcon(const QImage& icon) {
    icon_ = icon;
    update();
}

// Room for an icon at twice the system size plus a margin: a system size of 32 gives 72 by 72.
QSize EaIconArea::sizeHint() const {
    const int icon = style()->pixelMetric(QStyle::PM_LargeIconSize);
    return {icon * 2 + 8, icon * 2 + 8};
}

void EaIconArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Mid));
    painter.fillRect(rect().adjusted(1, 1, -1, -1), palette().color(QPalette::Base));
    if (icon_.isNull()) return;
    // Icons keep their pixels: scaled by whole steps up to twice the system icon size.
    const int target = style()->pixelMetric(QStyle::PM_LargeIconSize) * 2;
    // With a system size of 32 the target is 64: a 20-pixel icon is drawn three times as large, at
    // 60, while a 40-pixel one keeps its size. The lower bound of 1 keeps an icon larger than the
    // target from getting a factor of 0.
    const int factor = std::max(1, target / std::max(icon_.width(), icon_.height()));
    QSize size = icon_.size() * factor;
    // Only an icon too big for the area loses the whole-step scale; it is shrunk to fit with its
    // proportions kept.
    if (size.width() > width() - 4 || size.height() > height() - 4) size.scale(width() - 4, height() - 4, Qt::KeepAspectRatio);
    QRect place(QPoint(0, 0), size);
    place.moveCenter(rect().center());
    painter.drawImage(place, icon_);
}

ViewEADialog::ViewEADialog(QWidget* parent, JobThread* reader) : QWidget(parent, Qt::Window) {
    read_ = new LatestRead(reader, this);
    setObjectName("ViewEADialog");
    setWindowTitle(QString());
    IconScreenSize();  // remembered here, on the main thread, before any scan asks for it
    auto* layout = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    layout->addWidget(pages_);
    statusLine_ = new QLabel(this);
    statusLine_->setObjectName("ea_status_line");
    layout->addWidget(statusLine_);

    auto* formatted = new QWidget(pages_);
    auto* grid = new QGridLayout(formatted);
    grid->addWidget(new QLabel("VED_EA_LIST", formatted), 0, 0);
    names_ = new QListWidget(formatted);
    names_->setObjectName("ea_names");
    names_->setSortingEnabled(true);
    grid->addWidget(names_, 1, 0, 2, 1);
    grid->addWidget(new QLabel("VED_EA_CONTENT", formatted), 0, 1);
    iconArea_ = new EaIconArea(formatted);
    grid->addWidget(iconArea_, 1, 1);
    value_ = ReadOnlyTextField(formatted, "ea_value");
    grid->addWidget(value_, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 3);
    pages_->addTab(formatted, "VED_FORMATTED");

    raw_ = ReadOnlyTextField(pages_, "ea_raw");
    pages_->addTab(raw_, "VED_RAW");
    TranslateDialog(this);
    // The tab titles still hold their language keys at this point, so each is read back as a key
    // and replaced by its text.
    for (int page = 0; page < pages_->count(); ++page)
        pages_->setTabText(page, MnemonicTextOf(pages_->tabText(page).toLatin1().constData()));

    auto showStatus = [this](int page) {
        statusLine_->setText(TextOf(page == 0 ? "VED_FORMATTED_STAT" : "VED_RAW_STAT"));
    };
    connect(pages_, &QTabWidget::currentChanged, this, showStatus);
    // Called by hand because the first page became current before the signal was connected.
    showStatus(0);
    connect(names_, &QListWidget::currentItemChanged, this, [this] { ShowSelectedValue(); });

    resize(560, 380);
    // Centres the window on the usable part of the primary screen: in an area 1920 wide, a width
    // of 560 leaves 680 on each side.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

// The pending answer's handler holds this dialog. It is dropped while the dialog is still whole,
// since read_, a child object, is destroyed only later by the base class.
ViewEADialog::~ViewEADialog() { read_->drop(); }

void ViewEADialog::Hide() {
    hide();
    visible_ = false;
}

bool ViewEADialog::reading() const { return read_->reading(); }

bool ViewEADialog::waitForRead() {
    return read_->wait();
}

void ViewEADialog::ShowEaViewer() {
    show();
    raise();
    activateWindow();
    visible_ = true;
    // While hidden, SetEaTarget stores the inode without reading it. Resetting it here lets the
    // next call with that same inode get past the equality check and load.
    inode_ = 0;
}

// Closing only hides the window; ignoring the event keeps Qt from handling the close itself, and
// ShowEaViewer can bring the same object back.
void ViewEADialog::closeEvent(QCloseEvent* event) {
    Hide();
    event->ignore();
}

void ViewEADialog::SetEaTarget(VolumeContext* volume, std::uint64_t inode, std::uint32_t expectedSize) {
    // Naming the same inode again neither restarts a read nor clears what is shown.
    if (inode == inode_) return;
    inode_ = inode;
    read_->drop();  // a newer selection: the older answer is not wanted
    setWindowTitle(QString());
    ClearPages();
    rawList_.clear();
    convertedList_.clear();
    haveConverted_ = false;
    // Checked after the clearing, so a hidden window or an empty selection still loses the old
    // file's data.
    if (!visible_ || inode == 0 || volume == nullptr) return;
    volume_ = volume;
    expectedSize_ = expectedSize;
    LoadEaList();
}

// The read goes to the reader's thread; the window says "reading…" until the answer is here.
void ViewEADialog::LoadEaList() {
    setWindowTitle(TitleOfInode() + QStringLiteral(" - ") + TextOf("FL_READING"));
    // The job writes the answer and the handler moves it out afterwards, so both share its
    // ownership. The job gets copies of the volume pointer, inode and size, because a newer
    // selection may change the members while it runs.
    auto answer = std::make_shared<EaViewRead>();
    read_->post([volume = volume_, inode = inode_, size = expectedSize_, answer](const CancelRequest&) {
        *answer = ReadEaView(volume, inode, size);
    }, [this, answer] {
        ShowEaList(std::move(*answer));
    });
}

QString ViewEADialog::TitleOfInode() const {
    return WindowTextFormatted("VED_VIEW_EA", {static_cast<long long>(inode_ & 0xFFFFFFFFu),
                                               static_cast<long long>(inode_ >> 32)});
}

void ViewEADialog::ShowEaList(EaViewRead read) {
    // The pages were already cleared when the target was set, so they stay empty on an error.
    // inode_ keeps its value, so the same file is not read again until another is selected or the
    // viewer is reopened.
    if (read.code != 0) {
        setWindowTitle(QString());
        ShowVolumeErrorBox(read.code);
        return;
    }
    rawList_ = std::move(read.raw);
    convertedList_ = std::move(read.converted);
    haveConverted_ = read.haveConverted;
    QString title = TitleOfInode();
    // The creation stamp the volume keeps, named as such: the list's "Creation" column
    // of a JFS volume may show another moment.
    if ((read.info.kept & INODE_INFO_CREATION) != 0) {
        std::string created = IsoTime(read.info.creation);
        // Index 10 is the place right after a date such as 2024-05-01, where ISO time puts its T;
        // a space reads better in the title.
        if (!created.empty()) created[10] = ' ';
        if (!created.empty()) title += QStringLiteral(" - ") + WindowTextFormatted("VED_CREATED", {created});
    }
    setWindowTitle(title);
    FillRawPage();
    FillFormattedPage();
}

void ViewEADialog::ClearPages() {
    names_->setUpdatesEnabled(false);
    names_->clear();
    names_->setUpdatesEnabled(true);
    value_->clear();
    iconArea_->setIcon({});
    raw_->clear();
}

void ViewEADialog::FillFormattedPage() {
    if (!haveConverted_) return;
    for (const EaEntry& entry : PaddedEntries(convertedList_)) {
        auto* item = new QListWidgetItem(VolumeText(std::span(reinterpret_cast<const std::uint8_t*>(entry.name.data()),
                                                              entry.name.size())));
        // The item carries its own copy of the value. The list sorts its rows, so a row number
        // would not lead back to the entry.
        item->setData(Qt::UserRole, QByteArray(reinterpret_cast<const char*>(entry.value.data()),
                                               static_cast<qsizetype>(entry.value.size())));
        names_->addItem(item);
    }
}

void ViewEADialog::FillRawPage() {
    if (rawList_.empty()) return;
    // The list's first four bytes give its total size; a list shorter than that counts as 0 and
    // shows nothing.
    const std::size_t total = ByteView(rawList_.data(), rawList_.size()).u32(0).value_or(0);
    // The smallest of the three sizes wins, so the copy never runs past the bytes read: a total of
    // 200, an expected size of 180 and 4096 bytes read show 180.
    const std::size_t shown = std::min({total, std::size_t{expectedSize_}, rawList_.size()});
    raw_->setPlainText(CleanedText(std::vector<std::uint8_t>(rawList_.begin(), rawList_.begin() + shown)));
}

void ViewEADialog::ShowSelectedValue() {
    value_->clear();
    iconArea_->setIcon({});
    // There is no current item once the names are cleared; both value areas are already empty by
    // then.
    QListWidgetItem* item = names_->currentItem();
    if (!item) return;
    const QByteArray bytes = item->data(Qt::UserRole).toByteArray();
    // Only a view into bytes, which therefore has to live until the switch is done.
    ByteView value(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // The first two bytes hold the type, and a value too short for them counts as type 0. Types
    // without a case of their own are shown as cleaned text.
    switch (value.u16(0).value_or(0)) {
    case kEaIcon: {
        ByteView image = LengthLedData(value);
        iconArea_->setIcon(IconFromImage(std::span(image.data(), image.size())));
        break;
    }
    case kEaMultiValue:
        value_->setPlainText(MultiValueText(value));
        break;
    default:
        value_->setPlainText(CleanedText(LengthLedData(value)));
        break;
    }
}

}  // namespace nalo
