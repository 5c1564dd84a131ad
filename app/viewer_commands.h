// The commands that look into found files, wired into the main window: View file (104)
// and View extended attributes (105) with their windows following the list's selection,
// Filter (360) with the content search after it, and About (401).
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

namespace nalo {

class FileList;
class MainWindow;
class ViewEADialog;
class ViewINodeDialog;

class ViewerCommands : public QObject {
    Q_OBJECT
public:
    explicit ViewerCommands(MainWindow& window);
    ~ViewerCommands() override;

    void ViewFile();
    void ViewEA();
    void FilterCommand();

    ViewINodeDialog& fileViewer() { return *fileViewer_; }
    ViewEADialog& eaViewer() { return *eaViewer_; }

private:
    void FollowSelection();
    void ForgetFiles();
    void SearchContents();

    MainWindow& window_;
    FileList& list_;
    std::unique_ptr<ViewINodeDialog> fileViewer_;
    std::unique_ptr<ViewEADialog> eaViewer_;
};

}  // namespace nalo
