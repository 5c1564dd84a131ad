// The application's pictures, by the index the records and windows use.
#pragma once

#include <QIcon>
#include <array>

#include "file_record.h"

namespace nalo {

class IconSet {
public:
    IconSet();  // needs a QApplication
    // An empty icon for IconIndex::None and the unused indexes 1 and 2.
    const QIcon& icon(IconIndex index) const;

private:
    std::array<QIcon, 13> icons_;
    QIcon none_;
};

}  // namespace nalo
