// The commands that look into found files: View file (104) and View extended attributes
// (105) with their windows following the list's selection, and Filter (360) with the
// content search after it.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>

#include <QString>

namespace nalo {

class FileList;
class JobThread;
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

    // Selects the shown record of that file name and opens both viewers on it (the
    // attribute viewer on its ".ICON", else its first attribute). False when none is shown.
    bool ShowInViewers(const std::string& fileName);
    // Pictures of the viewers that are shown, beside `picture`: NAME-file.png, NAME-ea.png.
    bool SaveViewerPictures(const QString& picture) const;

    ViewINodeDialog& fileViewer() { return *fileViewer_; }
    ViewEADialog& eaViewer() { return *eaViewer_; }
    // The thread every read of the viewers and the content search runs on, in order.
    JobThread& reader() { return *reader_; }
    // The line the last content search left: how many files an abort left unsearched.
    const QString& searchNotice() const { return searchNotice_; }

private:
    // The main window's close: the viewers close with it (and keep their settings).
    void CloseWithWindow();

    void FollowSelection();
    void ForgetFiles();
    void SearchContents();

    MainWindow& window_;
    FileList& list_;
    std::unique_ptr<JobThread> reader_;  // outlives the viewers, whose reads it runs
    std::unique_ptr<ViewINodeDialog> fileViewer_;
    std::unique_ptr<ViewEADialog> eaViewer_;
    QString searchNotice_;
};

}  // namespace nalo
