/*
 * Shows the start of one file as text, hex dump or picture in a window that is hidden, not
 * destroyed, when closed. SetFile notes the selection, drops the read in hand and, while the
 * window is shown, has Load post a new read; its answer comes back to ShowRead, which fills the
 * three pages and picks one. The numbers in View serve as button ids and as page indexes of the
 * stack, so the three must keep the same order. Show has to come before the SetFile that is meant
 * to read.
 */
#include "file_viewer.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "file_record.h"
#include "latest_read.h"
#include "view_text.h"
#include "viewer_reads.h"
#include "profile.h"
#include "qt_text.h"
#include "translate.h"
#include "window_texts.h"

namespace nalo {
namespace {

constexpr std::uint32_t kReadSize = 32768;  // each read buffer is cleaned on its own

// A moment of the inode as the title shows it: to the second, or to the nanosecond.
std::string TitleMoment(const InodeTime& time) {
    // The separator follows the ten characters of the date, hence index 10. An empty text, for a
    // moment that cannot be shown, stays empty.
    std::string moment = IsoTime(time);
    if (!moment.empty()) moment[10] = ' ';
    return moment;
}

}  // namespace

ViewINodeDialog::ViewINodeDialog(QWidget* parent, JobThread* reader) : QWidget(parent, Qt::Window) {
    read_ = new LatestRead(reader, this);
    setObjectName("ViewINodeDialog");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* switches = new QHBoxLayout;
    buttons_ = new QButtonGroup(this);
    const char* keys[] = {"VDF_SHOW_TEXT", "VDF_SHOW_HEX", "VDF_SHOW_PICTURE"};
    for (int view = 0; view < 3; ++view) {
        auto* button = new QToolButton(this);
        // The buttons carry text keys until TranslateDialog replaces them, so it has to run after
        // they are made.
        button->setText(keys[view]);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons_->addButton(button, view);
        switches->addWidget(button);
    }
    buttons_->setExclusive(true);
    switches->addStretch();
    layout->addLayout(switches);

    stack_ = new QStackedWidget(this);
    text_ = ReadOnlyTextField(stack_, "file_text");
    hex_ = ReadOnlyTextField(stack_, "file_hex");
    pictureArea_ = new QScrollArea(stack_);
    pictureArea_->setAlignment(Qt::AlignCenter);
    pictureArea_->setBackgroundRole(QPalette::Dark);
    pictureLabel_ = new QLabel(pictureArea_);
    pictureLabel_->setObjectName("file_picture");
    pictureArea_->setWidget(pictureLabel_);
    // The order of these calls gives the pages their indexes: text 0, hex 1, picture 2, as in
    // View.
    stack_->addWidget(text_);
    stack_->addWidget(hex_);
    stack_->addWidget(pictureArea_);
    layout->addWidget(stack_);
    connect(buttons_, &QButtonGroup::idClicked, this, [this](int view) { setCurrentView(static_cast<View>(view)); });
    TranslateDialog(this);

    RestorePresParams({}, kProfileApp, kViewFcKey, text_);
    // The hex page copies the text page's font and colours, so only those of text_ are kept in the
    // profile.
    hex_->setFont(text_->font());
    hex_->setPalette(text_->palette());
    if (!RestoreWindowPos({}, kProfileApp, kViewPosKey, this, false, true, false, false, true)) {
        // Without a restored place the window is centred: on a free area 1920 wide and 1040 high,
        // 600 by 400 lands at 660, 320 from its corner.
        resize(600, 400);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
        }
    }
    Clear();
}

ViewINodeDialog::~ViewINodeDialog() {
    // The answer would call ShowRead on this window, so the read is dropped before anything else
    // goes.
    read_->drop();
    SaveSettings();
}

// Once per run, when the viewer was shown: its place and its font.
void ViewINodeDialog::SaveSettings() {
    // The call at the end of the run and the destructor's both arrive here; the first one writes,
    // and a viewer that was never shown writes nothing.
    if (!shownOnce_ || settingsSaved_) return;
    settingsSaved_ = true;
    hide();
    SaveWindowPos({}, kProfileApp, kViewPosKey, this);
    SavePresParams({}, kProfileApp, kViewFcKey, text_);
}

void ViewINodeDialog::Hide() {
    hide();
    visible_ = false;
}

bool ViewINodeDialog::reading() const { return read_->reading(); }

bool ViewINodeDialog::waitForRead() {
    return read_->wait();
}

QToolButton* ViewINodeDialog::viewButton(View view) const {
    return static_cast<QToolButton*>(buttons_->button(static_cast<int>(view)));
}

ViewINodeDialog::View ViewINodeDialog::currentView() const { return static_cast<View>(stack_->currentIndex()); }

void ViewINodeDialog::setCurrentView(View view) {
    // Without a picture the request falls back to text. Checking the button below does not raise
    // idClicked, so this method is not called again.
    if (view == View::Picture && picture_.isNull()) view = View::Text;
    stack_->setCurrentIndex(static_cast<int>(view));
    viewButton(view)->setChecked(true);
}

void ViewINodeDialog::Show() {
    show();
    raise();
    activateWindow();
    shownOnce_ = true;
    visible_ = true;
    // SetFile notes the selection even while the window is hidden. Forgetting it here keeps the
    // same file from being taken as already handled.
    inodeLow_ = inodeHigh_ = stream_ = 0;
}

// Ignoring the event keeps the window and its contents; SetFile stops reading because visible_ is
// now false.
void ViewINodeDialog::closeEvent(QCloseEvent* event) {
    Hide();
    event->ignore();
}

void ViewINodeDialog::Clear() {
    bytes_.clear();
    picture_ = QImage();
    text_->clear();
    hex_->clear();
    pictureLabel_->clear();
    // The scroll area does not size the label, so the last picture's size would otherwise remain.
    pictureLabel_->resize(0, 0);
    viewButton(View::Picture)->setEnabled(false);
    setWindowTitle(QString());
}

void ViewINodeDialog::SetFile(VolumeContext* volume, std::uint32_t inodeLow, std::uint32_t inodeHigh,
                              std::uint32_t stream) {
    // The same file again leaves the contents, or the read in hand, alone.
    if (inodeLow == inodeLow_ && inodeHigh == inodeHigh_ && stream == stream_) return;
    inodeLow_ = inodeLow;
    inodeHigh_ = inodeHigh;
    stream_ = stream;
    read_->drop();  // a newer selection: the older answer is not wanted
    Clear();
    if (!visible_ || (inodeLow == 0 && inodeHigh == 0) || volume == nullptr) return;
    Load(volume);
}

// " - modified 2026-12-22 14:34:35.309414300, created ..., -rw-r--r--, owner 0:0": the
// inode's own moments to the nanosecond, its rights and owner where the volume keeps them.
QString ViewINodeDialog::InodeDetails(const InodeInfo& info) const {
    // Without a modification moment there are no details at all, even if the rights or owner are
    // known.
    if ((info.kept & INODE_INFO_TIMES) == 0) return QString();
    const std::string moment = TitleMoment(info.modification);
    if (moment.empty()) return QString();
    QString details = QStringLiteral(" - ") + WindowTextFormatted("VDF_MODIFIED", {moment});
    // The creation stamp the volume keeps, named as such: the list's "Creation" column
    // of a JFS volume may show another moment.
    const std::string created = (info.kept & INODE_INFO_CREATION) != 0 ? TitleMoment(info.creation) : std::string();
    if (!created.empty()) details += QStringLiteral(", ") + WindowTextFormatted("VDF_CREATED", {created});
    if ((info.kept & INODE_INFO_MODE) != 0 && (info.kept & INODE_INFO_OWNER) != 0) {
        // The mask keeps the file type bits: 0040755 gives 0040000 and so 'd', while 0100644 gives
        // 0100000 and so '-', as does any other type.
        const char type = (info.mode & 0170000u) == 0040000u ? 'd' : '-';
        details += QStringLiteral(", ") + WindowTextFormatted("VDF_MODE_OWNER", {type + RightsText(info.mode),
                                                                                  static_cast<long long>(info.uid),
                                                                                  static_cast<long long>(info.gid)});
    }
    return details;
}

// The reads go to the reader's thread; the window says "reading…" until the answer is here.
void ViewINodeDialog::Load(VolumeContext* volume) {
    setWindowTitle(WindowTextFormatted("VDF_VIEW_DELETED_FILE", {inodeLow_, inodeHigh_}) + QStringLiteral(" - ") +
                   TextOf("FL_READING"));
    // Both functions below share this answer: the first fills it on the reader's thread from its
    // own copies of the numbers, the second moves it into the window. The volume is held by plain
    // pointer and must outlive the read.
    auto answer = std::make_shared<FileViewRead>();
    const std::uint32_t inode = inodeLow_, stream = stream_;
    read_->post([volume, inode, stream, answer](const CancelRequest& cancel) {
        *answer = ReadFileView(volume, inode, stream, cancel);
    }, [this, answer] {
        ShowRead(std::move(*answer));
    });
}

void ViewINodeDialog::ShowRead(FileViewRead read) {
    const QString title = WindowTextFormatted("VDF_VIEW_DELETED_FILE", {inodeLow_, inodeHigh_}) + InodeDetails(read.info);
    if (read.code != 0) {
        // The title loses its reading note before the error is shown; the pages stay empty, as
        // SetFile left them.
        setWindowTitle(title);
        ShowVolumeErrorBox(read.code);
        return;
    }
    bytes_ = std::move(read.bytes);
    setWindowTitle(read.complete ? title : title + "  " + WindowTextFormatted("VDF_FIRST_KB", {64}));
    // Only this copy is cleaned for display; the hex dump and the choice of page below use the
    // bytes as read. 40000 bytes are cleaned as 32768 and then 7232.
    std::vector<std::uint8_t> text = bytes_;
    for (std::size_t at = 0; at < text.size(); at += kReadSize)
        SanitizeViewText(text.data() + at, std::min<std::size_t>(kReadSize, text.size() - at));
    text_->setPlainText(VolumeText(text));
    hex_->setPlainText(QString::fromLatin1(HexDump(bytes_)));
    picture_ = std::move(read.picture);
    if (!picture_.isNull()) {
        // The picture arrives as a QImage, which may be made on another thread; the pixmap is made
        // here, on the window's own.
        pictureLabel_->setPixmap(QPixmap::fromImage(picture_));
        pictureLabel_->adjustSize();
        viewButton(View::Picture)->setEnabled(true);
    }
    // A picture goes before text, and text before hex. picture_ has to be set by now, or
    // setCurrentView would turn to the text page.
    setCurrentView(!picture_.isNull() ? View::Picture : LooksLikeText(bytes_) ? View::Text : View::Hex);
}

}  // namespace nalo
