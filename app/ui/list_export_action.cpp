/*
 * Collects the rows from the list's proxy, so filtering and order are already applied, formats
 * them as CSV text and writes that text in one piece. Undelete mode gives a flat list of names;
 * recovery mode walks the tree and builds paths. The command adds the file picker and the warning
 * box around this.
 */
#include "list_export_action.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>

#include "file_list.h"
#include "file_list_proxy.h"
#include "qt_text.h"

namespace nalo {

namespace {

// Walks depth first, adding a folder before its contents. Its path with the closing slash becomes
// the children's prefix: "docs/" and "a.txt" give "docs/a.txt".
void AddShownChildren(const FileListProxy& proxy, const QModelIndex& parent, const std::string& prefix,
                      std::vector<ListedFile>& files) {
    for (int row = 0; row < proxy.rowCount(parent); ++row) {
        QModelIndex index = proxy.index(row, 0, parent);
        const FileRecord* record = proxy.record(index);
        // A row without a record is left out together with everything below it.
        if (record == nullptr) continue;
        std::string path = prefix + record->fileName + (record->isDirectory() ? "/" : "");
        files.push_back({record, path, false});
        AddShownChildren(proxy, index, path, files);
    }
}

}  // namespace

std::vector<ListedFile> ShownFiles(const FileList& list) {
    const FileListProxy& proxy = *list.proxy();
    std::vector<ListedFile> files;
    if (!list.undeleteMode()) {
        // The one top row is the volume itself; the paths start below it.
        for (int row = 0; row < proxy.rowCount(); ++row) AddShownChildren(proxy, proxy.index(row, 0), {}, files);
        return files;
    }
    for (int row = 0; row < proxy.rowCount(); ++row)
        if (const FileRecord* record = proxy.record(proxy.index(row, 0)))
            files.push_back({record, record->fileName, true});
    return files;
}

bool ExportShownList(const FileList& list, const QString& path, QString& error) {
    std::string text = FormatList(ListFormat::Csv, ShownFiles(list));
    QSaveFile file(path);
    // The steps stop at the first failure, and commit is reached only when every byte was taken;
    // until then the target file keeps its old contents.
    bool written = file.open(QIODevice::WriteOnly) &&
                   file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
                   file.commit();
    if (!written) error = file.errorString();
    return written;
}

void ExportListCommand(QWidget* owner, const FileList& list) {
    QString title = TextOf("MENU_EXPORT_LIST").remove(QLatin1Char('~'));
    QString path =
        QFileDialog::getSaveFileName(owner, title, QStringLiteral("nalo-list.csv"), QStringLiteral("CSV (*.csv)"));
    // An empty path means the picker was cancelled, which is no error.
    if (path.isEmpty()) return;
    QString error;
    if (!ExportShownList(list, path, error)) {
        QMessageBox box(QMessageBox::Warning, TextOf("MM_WARNING"), TextOf("MM_CANT_WRITE_LIST"), QMessageBox::Ok,
                        owner);
        box.setInformativeText(path + QStringLiteral(": ") + error);
        box.exec();
    }
}

}  // namespace nalo
