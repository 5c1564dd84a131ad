// Records gathered from the scan until they enter the list, kept as the batches they came
// in: taking a batch in costs one move of its vector, however many records it holds, so
// a window thread that meets thousands of queued batches at once gets through them fast.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <iterator>
#include <vector>

#include "file_record.h"

namespace nalo {

class RecordQueue {
public:
    void push(std::vector<FileRecord> batch) {
        size_ += batch.size();
        if (!batch.empty()) batches_.push_back(std::move(batch));
    }

    // The oldest `count` records (all when fewer), in the order they came.
    std::vector<FileRecord> take(std::size_t count) {
        std::vector<FileRecord> taken;
        taken.reserve(std::min(count, size_));
        while (taken.size() < count && !batches_.empty()) {
            std::vector<FileRecord>& front = batches_.front();
            const std::size_t moved = std::min(count - taken.size(), front.size() - used_);
            const auto from = front.begin() + static_cast<std::ptrdiff_t>(used_);
            taken.insert(taken.end(), std::make_move_iterator(from), std::make_move_iterator(from + static_cast<std::ptrdiff_t>(moved)));
            used_ += moved;
            if (used_ == front.size()) {
                batches_.pop_front();
                used_ = 0;
            }
        }
        size_ -= taken.size();
        return taken;
    }

    // The same records as take(count), as the batches they came in (the last one cut
    // where count ends): whole batches move without a move of each record.
    std::vector<std::vector<FileRecord>> takeBatches(std::size_t count) {
        std::vector<std::vector<FileRecord>> taken;
        std::size_t left = std::min(count, size_);
        size_ -= left;
        while (left > 0) {
            std::vector<FileRecord>& front = batches_.front();
            const std::size_t rest = front.size() - used_;
            if (used_ == 0 && rest <= left) {
                left -= rest;
                taken.push_back(std::move(front));
                batches_.pop_front();
                continue;
            }
            const std::size_t moved = std::min(left, rest);
            const auto from = front.begin() + static_cast<std::ptrdiff_t>(used_);
            taken.emplace_back(std::make_move_iterator(from), std::make_move_iterator(from + static_cast<std::ptrdiff_t>(moved)));
            used_ += moved;
            left -= moved;
            if (used_ == front.size()) {
                batches_.pop_front();
                used_ = 0;
            }
        }
        return taken;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() {
        batches_.clear();
        used_ = 0;
        size_ = 0;
    }

private:
    std::deque<std::vector<FileRecord>> batches_;
    std::size_t used_ = 0;  // the records of the front batch already taken
    std::size_t size_ = 0;
};

}  // namespace nalo
