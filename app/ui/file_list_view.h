// The list's view: a tree view whose type-ahead finds files by their names, whichever
// column holds the focus.
#pragma once

#include <QTreeView>

namespace nalo {

class FileListView : public QTreeView {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

    // The column whose texts type-ahead matches.
    void setNameColumn(int column) { nameColumn_ = column; }
    void keyboardSearch(const QString& search) override;

private:
    int nameColumn_ = 0;
};

}  // namespace nalo
