/*
 * Holds one volume open in a context of the worker's own and answers each folder request with a
 * signal carrying the entries and a result code. open() comes before read(), and the code it keeps
 * decides whether a read goes to the volume at all.
 */
#include "folder_reader.h"

#include <cstring>

#include "cancel_request.h"
#include "deleted_scan.h"
#include "directory_records.h"
#include "record_texts.h"
#include "result_codes.h"

namespace nalo {

FolderReadWorker::FolderReadWorker(QObject* parent) : QObject(parent), context_(std::make_unique<VolumeContext>()) {
    std::memset(context_.get(), 0, sizeof(VolumeContext));
}

FolderReadWorker::~FolderReadWorker() { close(); }

void FolderReadWorker::open(const std::string& name, const PartitionEntry& partition) {
    close();
    // Nothing of the volume read before may stay in the context the library fills next.
    std::memset(context_.get(), 0, sizeof(VolumeContext));
    context_->partition = partition;
    openCode_ = JFSOpen(name.c_str(), context_.get());
    called_ = true;
    ntfs_ = openCode_ == 0 && IsNtfsVolume(name, partition);
}

// The library wants its close after every open, the failed ones too.
void FolderReadWorker::close() {
    if (called_) JFSClose(context_.get());
    called_ = false;
}

void FolderReadWorker::read(quint64 request, quint32 directory) {
    auto records = std::make_shared<std::vector<FileRecord>>();
    // A read without an open answers ERROR_INVALID_PARAMETER, one after a failed open answers the
    // open's code; both carry an empty list.
    std::uint32_t code = called_ ? openCode_ : ERROR_INVALID_PARAMETER;
    if (called_ && openCode_ == 0) {
        SetVolumeCancel(context_.get(), CancelWords::Scan, false);
        *records = ReadDirectoryRecords(context_.get(), directory, &code, ntfs_);
        for (FileRecord& record : *records) FillRecordTexts(record);  // the tree's size and date columns
    }
    emit folderRead(request, std::move(records), code);
}

}  // namespace nalo
