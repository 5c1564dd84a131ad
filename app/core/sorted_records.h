// Records put in order without holding them all: up to a bound they stay in memory;
// beyond it each full share is sorted and written to a temporary file as a run, and the
// runs are merged as the records are taken out. The order is that of a stable sort of
// everything added, so a folder of a million entries comes out exactly as a small one
// would, in memory flat in its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "file_record.h"

namespace nalo {

// Negative, 0 or positive, as CompareRecords.
using RecordCompare = std::function<int(const FileRecord&, const FileRecord&)>;

class SortedRecords {
public:
    // `held`: how many records stay in memory before a run goes to the temporary file.
    explicit SortedRecords(RecordCompare compare, std::size_t held = kDefaultHeld);
    ~SortedRecords();
    SortedRecords(const SortedRecords&) = delete;
    SortedRecords& operator=(const SortedRecords&) = delete;

    // Empty again for another set of records, keeping the room it had (a walk reuses one
    // per level of folders rather than growing a new one for each folder).
    void reset();
    void add(FileRecord&& record);
    // After the last add: the records are ready to be taken in order.
    void finish();
    // The next record in order, to use (or move from) before the call after; null after
    // the last.
    FileRecord* next();

    // Records sent to the temporary file so far (0 while everything fits in memory).
    std::size_t spilled() const { return spilled_; }
    // Not 0 when a run could not be read back whole: the records after it were lost.
    std::uint32_t failure() const;

    static constexpr std::size_t kDefaultHeld = 4096;

private:
    class Run;
    void spill();
    bool spillAvailable();
    bool later(std::size_t a, std::size_t b) const;
    std::vector<std::uint32_t> order() const;

    RecordCompare compare_;
    std::size_t held_;
    // The records in memory: the first count_; the slots after them keep what an earlier
    // folder left, to be assigned over.
    std::vector<FileRecord> records_;
    std::size_t count_ = 0;
    std::vector<std::uint8_t> spillBytes_;  // a run's bytes on their way to the file
    std::vector<std::uint32_t> order_;  // of records_, once finished without runs
    std::size_t taken_ = 0;             // of order_
    std::FILE* file_ = nullptr;
    bool fileFailed_ = false;
    std::uint64_t written_ = 0;
    std::size_t spilled_ = 0;
    std::vector<std::unique_ptr<Run>> runs_;
    FileRecord current_;  // the record next() gave from a run
    std::vector<std::size_t> heap_;  // indexes of the runs that still hold records, smallest head first
    bool finished_ = false;
};

// A record as bytes and back, for the temporary file; true when `bytes` held one whole.
void AppendRecordBytes(const FileRecord& record, std::vector<std::uint8_t>& bytes);
bool RecordFromBytes(const std::uint8_t* bytes, std::size_t size, FileRecord& record);

}  // namespace nalo
