// The filter dialog (template 1006): edits the list's filter criteria. The rules of the
// confirmation are the filter's own (ConfirmFilter); the dialog gathers the controls'
// values, shows the refusals and keeps the content group disabled while a scan runs,
// enabling it within half a second of the scan's end.
#pragma once

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <functional>

#include "filter.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace nalo {

class FilterDialog : public QDialog {
    Q_OBJECT
public:
    // `contentSearchLock` reads the lock (the filter's own field unless given).
    FilterDialog(QWidget* owner, FilterData& filter, std::function<std::uint32_t()> contentSearchLock = {});
    ~FilterDialog() override;

    // Modal; 1 after a successful confirmation, 2 after cancel.
    int Run();

    // The controls by their template ids, for the window's users and tests.
    QWidget* control(int id) const;

public slots:
    void accept() override;

private:
    void Build();
    QGroupBox* BuildDates();
    QGroupBox* BuildSizes();
    QGroupBox* BuildTypes();
    QGroupBox* BuildContents();
    QDialogButtonBox* BuildButtons();
    void Load();
    void ApplyDateMode(int checkedId);
    void ApplySizeMode();
    void UpdateContentGroup();
    FilterDialogValues Values() const;

    FilterData& filter_;
    std::function<std::uint32_t()> lock_;
    std::uint32_t lastLock_ = 1;
    FilterUnitTexts units_;
    QTimer timer_;

    QButtonGroup* dateModes_ = nullptr;
    QRadioButton* anyTime_ = nullptr;      // 101
    QRadioButton* inTheLast_ = nullptr;    // 102
    QRadioButton* betweenDates_ = nullptr; // 103
    QSpinBox* lastCount_ = nullptr;        // 104
    QComboBox* timeUnit_ = nullptr;        // 105
    QLineEdit* fromDate_ = nullptr;        // 106
    QLineEdit* toDate_ = nullptr;          // 107
    QRadioButton* anySize_ = nullptr;      // 108
    QRadioButton* betweenSizes_ = nullptr; // 109
    QSpinBox* sizeFrom_ = nullptr;         // 110
    QComboBox* sizeFromUnit_ = nullptr;    // 111
    QSpinBox* sizeTo_ = nullptr;           // 112
    QComboBox* sizeToUnit_ = nullptr;      // 113
    QComboBox* type_ = nullptr;            // 114
    QGroupBox* contents_ = nullptr;        // 115
    QCheckBox* searchContents_ = nullptr;  // 116
    QLineEdit* searchText_ = nullptr;      // 118
    QCheckBox* matchCase_ = nullptr;       // 119
};

}  // namespace nalo
