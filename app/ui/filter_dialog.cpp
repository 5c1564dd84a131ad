/*
 * Lets the user edit a FilterData that the caller owns. The constructor builds the widgets with
 * text keys, has them translated and then loads the filter's values, after which a timer watches
 * the content search lock. On OK the raw entries are gathered by Values and handed to
 * ConfirmFilter together with the filter; a refusal shows its message, moves the focus to the
 * field concerned and leaves the dialog open. Fields are known by the numbers in control, and the
 * date buttons use theirs as button group ids too.
 */
#include "filter_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <ctime>

#include "qt_text.h"
#include "translate.h"
#include "window_texts.h"

namespace nalo {
namespace {

constexpr int kLockPollMs = 500;
constexpr int kSearchTextLimit = 100;

// Reads the text in the box, not its value: an emptied field gives no value here, where value()
// would still return a number.
std::optional<int> SpinValue(const QSpinBox* spin) {
    bool ok = false;
    const int value = spin->cleanText().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Day and month are padded to two digits and the year to four: 5 March 2024 becomes 05.03.2024.
QString DateText(const DateTime& date) {
    return QString::asprintf("%02d.%02d.%04d", date.day, date.month, date.year);
}

}  // namespace

FilterDialog::FilterDialog(QWidget* owner, FilterData& filter, std::function<std::uint32_t()> contentSearchLock)
    : QDialog(owner), filter_(filter), lock_(std::move(contentSearchLock)), units_(LookUpFilterUnitTexts()) {
    // Without a lock function the filter's own field is asked. The filter is held by reference, so
    // a later change of the field is seen.
    if (!lock_) lock_ = [this] { return filter_.contentSearchLock; };
    setObjectName("FilterDialog");
    Build();
    TranslateDialog(this);
    Load();
    // The lock can change while the dialog is open, so it is polled. Load has already set
    // lastLock_, and the group is touched only when the answer differs from it.
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (lock_() != lastLock_) UpdateContentGroup();
    });
    timer_.start(kLockPollMs);
}

FilterDialog::~FilterDialog() { timer_.stop(); }

namespace {

QSpinBox* SpinBox(QWidget* parent, int low, int high) {
    auto* box = new QSpinBox(parent);
    box->setRange(low, high);
    return box;
}

}  // namespace

void FilterDialog::Build() {
    setWindowTitle("FD_FILTER");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildDates());
    layout->addWidget(BuildSizes());
    layout->addWidget(BuildTypes());
    layout->addWidget(BuildContents());
    layout->addWidget(BuildButtons());
    // idClicked comes from the user's clicks only, so code that checks a date button has to call
    // ApplyDateMode itself, as Load does. toggled also follows setChecked.
    connect(dateModes_, &QButtonGroup::idClicked, this, &FilterDialog::ApplyDateMode);
    connect(anySize_, &QRadioButton::toggled, this, &FilterDialog::ApplySizeMode);
    connect(betweenSizes_, &QRadioButton::toggled, this, &FilterDialog::ApplySizeMode);
}

QGroupBox* FilterDialog::BuildDates() {
    auto* dates = new QGroupBox("FD_LAST_MODIFIED", this);
    auto* dateGrid = new QGridLayout(dates);
    anyTime_ = new QRadioButton("FD_ANYTIME", dates);
    inTheLast_ = new QRadioButton("FD_IN_THE_LAST", dates);
    betweenDates_ = new QRadioButton("FD_BETWEEN", dates);
    dateModes_ = new QButtonGroup(this);
    // These ids are the ones control uses, and ApplyDateMode decides by them.
    dateModes_->addButton(anyTime_, 101);
    dateModes_->addButton(inTheLast_, 102);
    dateModes_->addButton(betweenDates_, 103);
    // The box is made under the dialog; adding it to the grid below makes the group box its
    // parent.
    lastCount_ = SpinBox(this, 1, 1000);
    timeUnit_ = new QComboBox(dates);
    fromDate_ = new QLineEdit(dates);
    toDate_ = new QLineEdit(dates);
    for (QLineEdit* date : {fromDate_, toDate_}) date->setMaxLength(20);
    dateGrid->addWidget(anyTime_, 0, 0);
    dateGrid->addWidget(inTheLast_, 1, 0);
    dateGrid->addWidget(lastCount_, 1, 1);
    dateGrid->addWidget(timeUnit_, 1, 2);
    dateGrid->addWidget(betweenDates_, 2, 0);
    dateGrid->addWidget(fromDate_, 2, 1);
    dateGrid->addWidget(new QLabel("FD_AND", dates), 2, 2, Qt::AlignCenter);
    dateGrid->addWidget(toDate_, 2, 3);
    dateGrid->addWidget(new QLabel("FD_DATE_MASK", dates), 3, 1, 1, 3);
    return dates;
}

QGroupBox* FilterDialog::BuildSizes() {
    auto* sizes = new QGroupBox("FD_SIZE", this);
    auto* sizeGrid = new QGridLayout(sizes);
    // The two size buttons need no button group: radio buttons with the same parent exclude each
    // other.
    anySize_ = new QRadioButton("FD_ANY_SIZE", sizes);
    betweenSizes_ = new QRadioButton("FD_BETWEEN", sizes);
    // The number and its unit are entered separately, so this range limits the count of units, not
    // of bytes.
    sizeFrom_ = SpinBox(this, 0, 10000000);
    sizeTo_ = SpinBox(this, 0, 10000000);
    sizeFromUnit_ = new QComboBox(sizes);
    sizeToUnit_ = new QComboBox(sizes);
    sizeGrid->addWidget(anySize_, 0, 0);
    sizeGrid->addWidget(betweenSizes_, 1, 0);
    sizeGrid->addWidget(sizeFrom_, 1, 1);
    sizeGrid->addWidget(sizeFromUnit_, 1, 2);
    sizeGrid->addWidget(new QLabel("FD_AND", sizes), 1, 3, Qt::AlignCenter);
    sizeGrid->addWidget(sizeTo_, 1, 4);
    sizeGrid->addWidget(sizeToUnit_, 1, 5);
    return sizes;
}

QGroupBox* FilterDialog::BuildTypes() {
    auto* types = new QGroupBox("FD_TYPE", this);
    auto* typeRow = new QHBoxLayout(types);
    type_ = new QComboBox(types);
    type_->setMinimumContentsLength(24);
    auto* typeLabel = new QLabel("FD_TYPE_LABEL", types);
    typeLabel->setBuddy(type_);
    typeRow->addWidget(typeLabel);
    typeRow->addWidget(type_, 1);
    return types;
}

QGroupBox* FilterDialog::BuildContents() {
    // The group is kept as a member because UpdateContentGroup enables or disables it, and
    // everything in it, as a whole.
    contents_ = new QGroupBox("FD_CONTENTS", this);
    auto* contentGrid = new QGridLayout(contents_);
    searchContents_ = new QCheckBox("FD_SEARCH_FOR_CONTENTS", contents_);
    searchText_ = new QLineEdit(contents_);
    searchText_->setMaxLength(kSearchTextLimit);
    auto* textLabel = new QLabel("FD_SERACH_STRING", contents_);
    textLabel->setBuddy(searchText_);
    matchCase_ = new QCheckBox("FD_MATCH_CASE", contents_);
    contentGrid->addWidget(searchContents_, 0, 0, 1, 2);
    contentGrid->addWidget(textLabel, 1, 0);
    contentGrid->addWidget(searchText_, 1, 1);
    contentGrid->addWidget(matchCase_, 2, 0, 1, 2);
    return contents_;
}

QDialogButtonBox* FilterDialog::BuildButtons() {
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("FD_OK", QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton("FD_CANCEL", QDialogButtonBox::RejectRole);
    // OK leads to the overridden accept, which closes the dialog only when the entries are
    // confirmed.
    connect(buttons, &QDialogButtonBox::accepted, this, &FilterDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FilterDialog::reject);
    return buttons;
}

void FilterDialog::Load() {
    // The spin boxes hold the values to their ranges: a lastCount of 0 shows as 1, one of 5000 as
    // 1000.
    lastCount_->setValue(static_cast<int>(filter_.lastCount));
    sizeFrom_->setValue(filter_.sizeFromValue);
    sizeTo_->setValue(filter_.sizeToValue);
    // The lists must be filled before an index is chosen below, since an empty combo box has
    // nothing to select.
    for (const std::string& unit : units_.time) timeUnit_->addItem(QString::fromUtf8(unit));
    for (const std::string& unit : units_.size) {
        sizeFromUnit_->addItem(QString::fromUtf8(unit));
        sizeToUnit_->addItem(QString::fromUtf8(unit));
    }
    timeUnit_->setCurrentIndex(static_cast<int>(filter_.timeUnit));
    sizeFromUnit_->setCurrentIndex(static_cast<int>(filter_.sizeFromUnit));
    sizeToUnit_->setCurrentIndex(static_cast<int>(filter_.sizeToUnit));

    // A mode other than the two named ones selects the first button, for any time.
    const int dateButton = filter_.dateMode == FilterData::kInTheLast      ? 102
                           : filter_.dateMode == FilterData::kBetweenDates ? 103
                                                                           : 101;
    dateModes_->button(dateButton)->setChecked(true);
    ApplyDateMode(dateButton);
    (filter_.sizeMode == FilterData::kBetweenSizes ? betweenSizes_ : anySize_)->setChecked(true);
    ApplySizeMode();
    // Day 0 stands for no date, and the field then stays empty.
    if (filter_.fromDate.day != 0) fromDate_->setText(DateText(filter_.fromDate));
    if (filter_.toDate.day != 0) toDate_->setText(DateText(filter_.toDate));

    // One copy serves both for the items and for the range check, so the index is tested against
    // the list that is shown.
    const std::vector<t_string> types = filter_.typeList.snapshot();
    for (const t_string& type : types) type_->addItem(QString::fromUtf8(type.str()));
    // An index past the end, such as 5 with three types, becomes 0. This is written to the
    // caller's filter at once, whether or not the dialog is confirmed.
    if (filter_.typeIndex >= types.size()) filter_.typeIndex = 0;
    type_->setCurrentIndex(static_cast<int>(filter_.typeIndex));

    // The search in contents starts unchecked each time, although its text and case setting are
    // brought back.
    searchContents_->setChecked(false);
    searchText_->setText(QString::fromUtf8(filter_.searchText));
    matchCase_->setChecked(filter_.matchCase != 0);
    UpdateContentGroup();
    anyTime_->setFocus();
}

// accept uses this to find the field that a refusal names. A number without a control, such as
// 117, gives null, and the focus then stays where it is.
QWidget* FilterDialog::control(int id) const {
    switch (id) {
    case 101: return anyTime_;
    case 102: return inTheLast_;
    case 103: return betweenDates_;
    case 104: return lastCount_;
    case 105: return timeUnit_;
    case 106: return fromDate_;
    case 107: return toDate_;
    case 108: return anySize_;
    case 109: return betweenSizes_;
    case 110: return sizeFrom_;
    case 111: return sizeFromUnit_;
    case 112: return sizeTo_;
    case 113: return sizeToUnit_;
    case 114: return type_;
    case 115: return contents_;
    case 116: return searchContents_;
    case 118: return searchText_;
    case 119: return matchCase_;
    default: return nullptr;
    }
}

// The id must belong to the group, as its button is used without a check for null. 102 enables the
// count and its unit, 103 the two dates, and 101 none of the four.
void FilterDialog::ApplyDateMode(int checkedId) {
    if (!dateModes_->button(checkedId)->isChecked()) return;
    lastCount_->setEnabled(checkedId == 102);
    timeUnit_->setEnabled(checkedId == 102);
    fromDate_->setEnabled(checkedId == 103);
    toDate_->setEnabled(checkedId == 103);
}

void FilterDialog::ApplySizeMode() {
    // Switching raises toggled on both buttons, so this runs twice; it reads the button's state
    // instead of the signal's argument, which makes the order of the two calls irrelevant.
    const bool between = betweenSizes_->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(sizeFrom_), static_cast<QWidget*>(sizeFromUnit_),
                             static_cast<QWidget*>(sizeTo_), static_cast<QWidget*>(sizeToUnit_)})
        control->setEnabled(between);
}

void FilterDialog::UpdateContentGroup() {
    // The answer is kept for the timer to compare with. Any value but 0 disables the group; what
    // was entered in it stays and is there again when the lock is gone.
    lastLock_ = lock_();
    contents_->setEnabled(lastLock_ == 0);
}

// Disabled fields are read as well; the checked flags tell which of them count. Units and type are
// passed as the texts shown, and accept hands over the unit texts that the combo boxes were filled
// from.
FilterDialogValues FilterDialog::Values() const {
    FilterDialogValues values;
    values.inTheLastChecked = inTheLast_->isChecked();
    values.betweenChecked = betweenDates_->isChecked();
    values.lastCount = SpinValue(lastCount_);
    values.timeUnitText = timeUnit_->currentText().toStdString();
    values.fromDateText = fromDate_->text().toStdString();
    values.toDateText = toDate_->text().toStdString();
    values.sizeBetweenChecked = betweenSizes_->isChecked();
    values.sizeFromValue = SpinValue(sizeFrom_);
    values.sizeFromUnitText = sizeFromUnit_->currentText().toStdString();
    values.sizeToValue = SpinValue(sizeTo_);
    values.sizeToUnitText = sizeToUnit_->currentText().toStdString();
    values.typeText = type_->currentText().toStdString();
    values.searchContents = searchContents_->isChecked();
    // The field takes 100 characters but 99 are passed on. They are counted before the conversion,
    // so the UTF-8 text may have more bytes.
    values.searchText = searchText_->text().left(kSearchTextLimit - 1).toStdString();
    values.matchCase = matchCase_->isChecked();
    return values;
}

void FilterDialog::accept() {
    // The current time goes along with the entries, taken when OK is pressed and not when the
    // dialog opened.
    const FilterConfirmation confirmation = ConfirmFilter(Values(), units_, std::time(nullptr), filter_);
    if (confirmation.accepted) {
        // Run recognises a confirmed dialog by this 1.
        done(1);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString(), TextOf(confirmation.messageKey), QMessageBox::Ok,
                    parentWidget() ? parentWidget() : this);
    box.exec();
    if (QWidget* focus = control(confirmation.focusId)) focus->setFocus();
}

int FilterDialog::Run() {
    if (QWidget* owner = parentWidget()) {
        // The size must be settled before the dialog is centred, as it has not been shown yet.
        // With an owner at x 100 that is 800 wide, a dialog 500 wide goes to x 250.
        adjustSize();
        const QRect frame = owner->frameGeometry();
        move(frame.x() + (frame.width() - width()) / 2, frame.y() + (frame.height() - height()) / 2);
    }
    const int result = exec();
    // Cancel, Escape and the close button make exec return 0, which the caller gets as 2.
    return result == 1 ? 1 : 2;
}

}  // namespace nalo
