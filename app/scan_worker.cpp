#include "scan_worker.h"

#include <QThread>
#include <algorithm>
#include <cstring>

#include "ea_list.h"
#include "os2_image.h"
#include "record_texts.h"

namespace nalo {

namespace {

constexpr std::uint32_t kFirstBlock = 4096;
constexpr std::size_t kTypeBufferSize = 100;

struct DataStart {
    bool readable = false;
    std::string type;
    IconIndex icon = IconIndex::None;
};

DataStart ReadDataStart(VolumeContext* volume, const FileEntry& entry, std::vector<std::uint8_t>& data) {
    DataStart start;
    data.assign(kFirstBlock, 0);
    std::uint32_t length = kFirstBlock;
    if (JFSRead(volume, entry.inode, 0, 0, data.data(), &length) != 0 || length == 0) return start;
    start.readable = true;
    char type[kTypeBufferSize] = {};
    std::uint32_t code = JFSType(data.data(), type, kTypeBufferSize);
    start.type.assign(type, strnlen(type, sizeof type));
    start.icon = IconForTypeCode(code);
    return start;
}

}  // namespace

FileRecord ScannedRecord(VolumeContext* volume, FileEntry& entry, ScanBuffers& buffers) {
    NameTypeIcon fromEa;
    if (entry.eaSize > 0) {
        // The reader copies the file's list of eaSize bytes; only those are looked at, so
        // what an earlier file left in the buffer behind them is never read.
        std::vector<std::uint8_t>& list = buffers.attributes;
        list.resize(kEaBufferSize);
        std::size_t stored = std::min<std::size_t>(entry.eaSize, list.size());
        if (JFSReadEA(volume, entry.inode, 0, list.data()) == 0)
            fromEa = ReadNameTypeIcon(platform::ByteView(list.data(), stored), entry.eaSize);
    }
    // Only an icon that gives a picture counts: a damaged or monochrome one leaves the
    // choice to the file's type.
    const bool eaIcon = !fromEa.iconImage.empty() && !IconFromImage(fromEa.iconImage).isNull();
    bool noData = true;
    IconIndex icon = IconIndex::None;
    // A partly taken file reads no start (its reader refuses), yet has data to save.
    RecoverableShare share{};
    const bool shareKnown = JFSQueryRecoverable(volume, entry.inode, 0, &share) == 0;
    if (entry.size != 0) {
        DataStart start = ReadDataStart(volume, entry, buffers.firstBlock);
        noData = shareKnown ? share.percent == 0 : !start.readable;
        if (start.readable && fromEa.type.empty()) {
            fromEa.type = start.type;
            if (!eaIcon) icon = start.icon;
        }
    }
    // A name stored in the attributes comes first: the reader's name of a deleted file is
    // what its directory entry said, which on OS/2 volumes the long name stands above.
    if (!fromEa.name.empty() || entry.name[0] == '\0') {
        std::string name = !fromEa.name.empty() ? fromEa.name : RecoveryName(entry.inode);
        std::size_t length = std::min<std::size_t>(name.size(), 256);
        std::memcpy(entry.name, name.data(), length);
        entry.name[length] = '\0';
    }
    FileRecord record = RecordOfEntry(entry);
    char folder[1024];
    if (JFSQueryFolder(volume, entry.inode, 0, folder, sizeof folder) == 0) record.originalFolder = folder;
    record.noData = noData;
    record.recoverable = shareKnown ? share.percent : noData ? 0 : 100;
    record.type = std::move(fromEa.type);
    // The no-data picture replaces one of the attributes.
    if (noData) record.icon = IconIndex::NoData;
    else if (icon != IconIndex::None) record.icon = icon;
    if (eaIcon && !noData) record.iconImage = std::move(fromEa.iconImage);
    FillRecordTexts(record);
    return record;
}

ScanWorker::ScanWorker(QObject* parent) : QObject(parent) {
    qRegisterMetaType<nalo::RecordBatch>();
    IconScreenSize();  // remembered on the main thread, before the scan's thread decodes icons
}

void ScanWorker::prepare(VolumeContext* volume, TypeSink typeSink) {
    volume_ = volume;
    typeSink_ = std::move(typeSink);
    found_ = 0;
    stop_ = false;
}

void ScanWorker::requestStop() {
    stop_ = true;
    if (volume_ != nullptr) std::atomic_ref<std::uint32_t>(volume_->scanCancel).store(1);
}

void ScanWorker::run() {
    scanLoop();
    emit finished(found_);
}

void ScanWorker::showProgress(std::uint64_t current) {
    std::uint64_t limit = volume_->inodeLimit;
    double percent = limit == 0 ? 0.0 : static_cast<double>(current) / static_cast<double>(limit) * 100.0;
    emit progress(static_cast<int>(std::clamp(percent, 0.0, 100.0)), found_);
}

void ScanWorker::pause() {
    for (int waited = 0; waited < completionPause_ && !stop_; waited += 50)
        QThread::msleep(static_cast<unsigned long>(std::min(50, completionPause_ - waited)));
}

void ScanWorker::scanLoop() {
    showProgress(0);
    std::uint32_t start = 2;
    std::vector<FileEntry> batch(kBatchSize);
    ScanBuffers buffers;
    bool failed = false;
    while (!stop_) {
        std::uint32_t count = kBatchSize;
        std::uint32_t code = JFSFind(volume_, batch.data(), start, 0, &count, 0);
        if (code != 0 && code != JTE_CANCELLED) {
            emit scanFailed(code);
            failed = true;
            break;
        }
        count = std::min(count, kBatchSize);
        if (count == 0) break;
        showProgress(start);
        std::vector<FileRecord> records;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (batch[i].attributes & FILE_ATTR_DIRECTORY) continue;
            ++found_;
            records.push_back(ScannedRecord(volume_, batch[i], buffers));
            if (typeSink_ && !records.back().type.empty()) typeSink_(records.back().type);
        }
        if (!records.empty()) emit batchFound(std::make_shared<std::vector<FileRecord>>(std::move(records)));
        if (count < kBatchSize || code == JTE_CANCELLED) break;
        // A reader that does not move forward would keep the scan going round.
        if (batch[count - 1].inode < start || batch[count - 1].inode == UINT32_MAX) break;
        start = batch[count - 1].inode + 1;
    }
    if (!failed && std::atomic_ref<std::uint32_t>(volume_->scanCancel).load() == 0) {
        showProgress(volume_->inodeLimit);
        pause();
    }
}

}  // namespace nalo
