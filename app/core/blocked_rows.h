// A long ordered sequence kept in blocks of a few hundred entries, so that a run inserted
// in its middle moves one block's entries and the blocks' first rows, not the whole
// sequence. Each entry weighs 0 or 1 (Traits::weight); rank and select count the weighed
// ones, so the same sequence serves as a list's level and as the marks of its filter.
// Traits::placed(entry, block) tells an entry the block that now holds it, which
// rowIn() takes to find its row again without a search of the whole sequence.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace nalo {

template <typename T, typename Traits>
class BlockedRows {
public:
    static constexpr std::size_t kLargestBlock = 1024;
    static constexpr std::size_t kBlock = kLargestBlock / 2;  // what a split leaves in each

    BlockedRows() = default;

    std::size_t size() const { return starts_.empty() ? 0 : starts_.back(); }
    std::size_t weight() const { return ranks_.empty() ? 0 : ranks_.back(); }
    bool empty() const { return size() == 0; }

    T& operator[](std::size_t row) { return entry(row); }
    const T& operator[](std::size_t row) const { return const_cast<BlockedRows&>(*this).entry(row); }
    T& back() { return entry(size() - 1); }

    // An empty sequence holds no block: a list's every record has a level of its own.
    void clear() {
        blocks_.clear();
        starts_.clear();
        ranks_.clear();
    }

    // Inserts the entries [first, last) before `row` (at the end when it is size()).
    template <typename It>
    void insert(std::size_t row, It first, It last) {
        if (first == last) return;
        if (blocks_.empty()) {
            blocks_.push_back(std::make_unique<Block>());
            starts_.assign(2, 0);
            ranks_.assign(2, 0);
        }
        const std::size_t at = blockOf(row);
        Block& block = *blocks_[at];
        const std::size_t offset = row - starts_[at];
        const std::size_t before = block.entries.size();
        block.entries.insert(block.entries.begin() + static_cast<std::ptrdiff_t>(offset), first, last);
        const std::size_t count = block.entries.size() - before;
        std::size_t weighed = 0;
        for (std::size_t i = offset; i < offset + count; ++i) {
            weighed += Traits::weight(block.entries[i]);
            Traits::placed(block.entries[i], &block);
        }
        shiftAfter(at, count, weighed);
        if (block.entries.size() > kLargestBlock) split(at);
    }

    // Gives the entries from `row` on the values [first, last), in place.
    template <typename It>
    void replace(std::size_t row, It first, It last) {
        if (first == last) return;
        std::size_t at = blockOf(row);
        for (std::size_t offset = row - starts_[at]; first != last; ++at, offset = 0) {
            Block& block = *blocks_[at];
            std::size_t weighed = 0, was = 0;
            for (; offset < block.entries.size() && first != last; ++offset, ++first) {
                was += Traits::weight(block.entries[offset]);
                block.entries[offset] = *first;
                weighed += Traits::weight(block.entries[offset]);
            }
            for (std::size_t next = at + 1; next < ranks_.size(); ++next) ranks_[next] = ranks_[next] + weighed - was;
        }
    }

    // Every entry, in order; the sequence is left empty.
    std::vector<T> takeAll() {
        std::vector<T> all;
        all.reserve(size());
        for (auto& block : blocks_) std::move(block->entries.begin(), block->entries.end(), std::back_inserter(all));
        clear();
        return all;
    }

    // The weighed entries before `row`.
    std::size_t rank(std::size_t row) const {
        if (blocks_.empty()) return 0;
        const std::size_t at = blockOf(row);
        const std::size_t offset = row - starts_[at];
        if (full(at)) return ranks_[at] + offset;
        const auto& entries = blocks_[at]->entries;
        std::size_t weighed = ranks_[at];
        for (std::size_t i = 0; i < offset; ++i) weighed += Traits::weight(entries[i]);
        return weighed;
    }

    // The row of the weighed entry with `rank` weighed ones before it (rank < weight()).
    std::size_t select(std::size_t rank) const {
        const std::size_t count = blocks_.size();
        const std::size_t at =
            static_cast<std::size_t>(std::upper_bound(ranks_.begin(), ranks_.begin() + static_cast<std::ptrdiff_t>(count), rank) -
                                     ranks_.begin()) - 1;
        if (full(at)) return starts_[at] + (rank - ranks_[at]);
        const auto& entries = blocks_[at]->entries;
        std::size_t left = rank - ranks_[at];
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (Traits::weight(entries[i]) == 0) continue;
            if (left-- == 0) return starts_[at] + i;
        }
        return size();
    }

    // The first row whose entry fails `holds`, which holds for a leading run of entries.
    template <typename Holds>
    std::size_t partitionPoint(Holds holds) const {
        std::size_t low = 0, high = blocks_.size();  // the first block whose last entry fails
        while (low < high) {
            const std::size_t middle = (low + high) / 2;
            const auto& entries = blocks_[middle]->entries;
            if (!entries.empty() && holds(entries.back())) low = middle + 1;
            else high = middle;
        }
        if (low == blocks_.size()) return size();
        const auto& entries = blocks_[low]->entries;
        return starts_[low] + static_cast<std::size_t>(std::partition_point(entries.begin(), entries.end(), holds) -
                                                       entries.begin());
    }

    // The row of the entry `is` picks out of the block Traits::placed gave it.
    template <typename Is>
    std::size_t rowIn(const void* block, Is is) const {
        const Block& holder = *static_cast<const Block*>(block);
        const auto found = std::find_if(holder.entries.begin(), holder.entries.end(), is);
        return starts_[holder.index] + static_cast<std::size_t>(found - holder.entries.begin());
    }

private:
    struct Block {
        std::vector<T> entries;
        std::size_t index = 0;  // its place among the blocks
    };

    bool full(std::size_t at) const { return ranks_[at + 1] - ranks_[at] == starts_[at + 1] - starts_[at]; }

    // The block that holds `row`, or the last one for the end.
    std::size_t blockOf(std::size_t row) const {
        const std::size_t count = blocks_.size();
        if (row >= size()) return count - 1;
        return static_cast<std::size_t>(
                   std::upper_bound(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(count), row) -
                   starts_.begin()) - 1;
    }

    T& entry(std::size_t row) {
        const std::size_t at = blockOf(row);
        return blocks_[at]->entries[row - starts_[at]];
    }

    void shiftAfter(std::size_t at, std::size_t count, std::size_t weighed) {
        for (std::size_t next = at + 1; next < starts_.size(); ++next) {
            starts_[next] += count;
            ranks_[next] += weighed;
        }
    }

    // Leaves the first kBlock entries where they are and moves the rest into new blocks.
    void split(std::size_t at) {
        std::vector<T>& entries = blocks_[at]->entries;
        std::vector<std::unique_ptr<Block>> made;
        for (std::size_t from = kBlock; from < entries.size(); from += kBlock) {
            auto block = std::make_unique<Block>();
            const auto end = entries.begin() + static_cast<std::ptrdiff_t>(std::min(from + kBlock, entries.size()));
            block->entries.assign(std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(from)),
                                  std::make_move_iterator(end));
            for (T& moved : block->entries) Traits::placed(moved, block.get());
            made.push_back(std::move(block));
        }
        entries.resize(kBlock);
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at + 1), std::make_move_iterator(made.begin()),
                       std::make_move_iterator(made.end()));
        recount(at);
    }

    // The first rows, first ranks and places of the blocks from `at` on.
    void recount(std::size_t at) {
        starts_.resize(blocks_.size() + 1);
        ranks_.resize(blocks_.size() + 1);
        for (std::size_t i = at; i < blocks_.size(); ++i) {
            const auto& entries = blocks_[i]->entries;
            blocks_[i]->index = i;
            std::size_t weighed = 0;
            for (const T& value : entries) weighed += Traits::weight(value);
            starts_[i + 1] = starts_[i] + entries.size();
            ranks_[i + 1] = ranks_[i] + weighed;
        }
    }

    std::vector<std::unique_ptr<Block>> blocks_;
    std::vector<std::size_t> starts_;  // the first row of each block, and the size at the end
    std::vector<std::size_t> ranks_;   // the weighed entries before each block, and the weight
};

}  // namespace nalo
