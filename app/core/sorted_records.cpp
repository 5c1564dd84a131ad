#include "sorted_records.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "device_file.h"
#include "result_codes.h"

namespace nalo {
namespace {

// Each run reads the temporary file this much at a time while the runs are merged; a
// folder so large that its runs' buffers would pass kRunsBuffers reads less at a time,
// down to kLeastRunBuffer, so that its memory grows far slower than its size.
constexpr std::size_t kRunBuffer = 32 * 1024;
constexpr std::size_t kLeastRunBuffer = 4 * 1024;
constexpr std::size_t kRunsBuffers = 8 * 1024 * 1024;

}  // namespace

// One sorted share of the records: a stretch of the temporary file read a buffer at a
// time, or the records still in memory. `head` is the next record it gives.
class SortedRecords::Run {
public:
    Run(int fd, std::uint64_t begin, std::uint64_t end) : fd_(fd), position_(begin), end_(end) {}
    // How much to read from the file at a time: before the first advance.
    void readBy(std::size_t bytes) { readBy_ = bytes; }
    // The records of `records` at the positions of `order`, moved out one by one.
    Run(std::vector<FileRecord>& records, std::vector<std::uint32_t> order)
        : records_(&records), order_(std::move(order)) {}

    // The next record into head; false when the run is through (or could not be read,
    // which `failure` then tells).
    bool advance() {
        if (records_ != nullptr) {
            if (taken_ == order_.size()) return false;
            head = std::move((*records_)[order_[taken_++]]);
            return true;
        }
        std::uint32_t length = 0;
        if (!ensure(sizeof length)) return false;
        std::memcpy(&length, buffer_.data() + used_, sizeof length);
        if (!ensure(sizeof length + length)) return false;
        head = FileRecord{};
        if (!RecordFromBytes(buffer_.data() + used_ + sizeof length, length, head)) {
            failure = JTE_INTERNAL_ERROR;
            return false;
        }
        used_ += sizeof length + length;
        return true;
    }

    FileRecord head;
    std::uint32_t failure = 0;

private:
    // At least `size` unread bytes in the buffer, reading on where needed.
    bool ensure(std::size_t size) {
        if (filled_ - used_ >= size) return true;
        buffer_.resize(std::max({buffer_.size(), readBy_, size}));
        std::memmove(buffer_.data(), buffer_.data() + used_, filled_ - used_);
        filled_ -= used_;
        used_ = 0;
        while (filled_ < size && position_ < end_) {
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - filled_, end_ - position_));
            platform::ReadResult read = platform::ReadAt(fd_, position_, buffer_.data() + filled_, want);
            if (read.code != 0 || read.bytes == 0) {
                failure = read.code != 0 ? read.code : JTE_INTERNAL_ERROR;
                return false;
            }
            filled_ += read.bytes;
            position_ += read.bytes;
        }
        return filled_ >= size;
    }

    int fd_ = -1;
    std::uint64_t position_ = 0;
    std::uint64_t end_ = 0;
    std::size_t readBy_ = kRunBuffer;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    std::size_t filled_ = 0;
    std::vector<FileRecord>* records_ = nullptr;
    std::vector<std::uint32_t> order_;
    std::size_t taken_ = 0;  // of order_
};

SortedRecords::SortedRecords(RecordCompare compare, std::size_t held)
    : compare_(std::move(compare)), held_(std::max<std::size_t>(held, 1)) {
    // Room for every record held, made once: memory the system gives only as it is
    // used, where growing by steps would copy the records and fault in fresh pages.
    records_.reserve(held_);
}

SortedRecords::~SortedRecords() {
    if (file_ != nullptr) std::fclose(file_);
}

void SortedRecords::reset() {
    count_ = 0;
    order_.clear();
    taken_ = 0;
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    fileFailed_ = false;
    written_ = 0;
    spilled_ = 0;
    runs_.clear();
    heap_.clear();
    finished_ = false;
}

void SortedRecords::add(FileRecord&& record) {
    // A slot of an earlier folder takes the record by assignment, which copies fewer
    // bytes than making a new one.
    if (count_ < records_.size()) records_[count_] = std::move(record);
    else records_.push_back(std::move(record));
    ++count_;
    if (count_ >= held_ && spillAvailable()) spill();
}

bool SortedRecords::spillAvailable() {
    if (file_ == nullptr && !fileFailed_) {
        file_ = std::tmpfile();
        fileFailed_ = file_ == nullptr;
    }
    return !fileFailed_;
}

// The positions of `records` in order: a stable sort of positions, not of the records
// themselves; none at all for records that came in order, as a reader's mostly do.
std::vector<std::uint32_t> SortedRecords::order() const {
    std::vector<std::uint32_t> positions(count_);
    for (std::uint32_t i = 0; i < positions.size(); ++i) positions[i] = i;
    for (std::size_t i = 1; i < count_; ++i) {
        if (compare_(records_[i - 1], records_[i]) <= 0) continue;
        std::stable_sort(positions.begin(), positions.end(), [this](std::uint32_t a, std::uint32_t b) {
            return compare_(records_[a], records_[b]) < 0;
        });
        break;
    }
    return positions;
}

// The records in memory, sorted, as one more run at the end of the file; kept in memory
// when the file takes no more (the folder is then listed from memory, as it always was).
void SortedRecords::spill() {
    std::vector<std::uint8_t>& bytes = spillBytes_;
    bytes.clear();
    for (std::uint32_t position : order()) {
        const std::size_t at = bytes.size();
        bytes.resize(at + sizeof(std::uint32_t));
        AppendRecordBytes(records_[position], bytes);
        const auto length = static_cast<std::uint32_t>(bytes.size() - at - sizeof(std::uint32_t));
        std::memcpy(bytes.data() + at, &length, sizeof length);
    }
    const int fd = fileno(file_);
    if (lseek(fd, static_cast<off_t>(written_), SEEK_SET) < 0 || platform::WriteAll(fd, bytes.data(), bytes.size()) != 0) {
        fileFailed_ = true;
        return;
    }
    runs_.push_back(std::make_unique<Run>(fd, written_, written_ + bytes.size()));
    written_ += bytes.size();
    spilled_ += count_;
    count_ = 0;
}

void SortedRecords::finish() {
    finished_ = true;
    if (runs_.empty()) {
        order_ = order();
        return;
    }
    // The last share, held within the bound, is merged from memory: the file is not
    // needed for it.
    if (count_ != 0) {
        runs_.push_back(std::make_unique<Run>(records_, order()));
        count_ = 0;
    }
    const std::size_t readBy = std::clamp(kRunsBuffers / runs_.size(), kLeastRunBuffer, kRunBuffer);
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        runs_[i]->readBy(readBy);
        if (!runs_[i]->advance()) continue;
        heap_.push_back(i);
    }
    std::make_heap(heap_.begin(), heap_.end(), [this](std::size_t a, std::size_t b) { return later(a, b); });
}

bool SortedRecords::later(std::size_t a, std::size_t b) const {
    // Equal records come out in the order they were added: an earlier run first.
    int order = compare_(runs_[a]->head, runs_[b]->head);
    return order > 0 || (order == 0 && a > b);
}

FileRecord* SortedRecords::next() {
    if (!finished_) return nullptr;
    if (runs_.empty()) return taken_ == order_.size() ? nullptr : &records_[order_[taken_++]];
    if (heap_.empty()) return nullptr;
    auto later = [this](std::size_t a, std::size_t b) { return this->later(a, b); };
    std::pop_heap(heap_.begin(), heap_.end(), later);
    const std::size_t run = heap_.back();
    current_ = std::move(runs_[run]->head);
    if (runs_[run]->advance()) std::push_heap(heap_.begin(), heap_.end(), later);
    else heap_.pop_back();
    return &current_;
}

std::uint32_t SortedRecords::failure() const {
    for (const auto& run : runs_)
        if (run->failure != 0) return run->failure;
    return 0;
}

}  // namespace nalo
