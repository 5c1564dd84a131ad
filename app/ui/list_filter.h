// Which records the list shows: the filter's criteria, the hiding of files with nothing
// left to save, and the files a content search did not find until the filter runs again.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "file_record.h"
#include "filter.h"

namespace nalo {

class ListFilter {
public:
    FilterData& data() { return data_; }
    const FilterData& data() const { return data_; }
    bool hideUnrecoverable() const { return hideUnrecoverable_; }
    void setHideUnrecoverable(bool hide) { hideUnrecoverable_ = hide; }

    // Hides these records until forgetHidden.
    void hide(const std::vector<std::uint64_t>& inodes) { hidden_.insert(inodes.begin(), inodes.end()); }
    void forgetHidden() { hidden_.clear(); }

    bool shows(const FileRecord& record) const {
        return hidden_.count(record.inode) == 0 && FilterRecord(data_, hideUnrecoverable_, record);
    }

private:
    FilterData data_;
    bool hideUnrecoverable_ = false;
    std::set<std::uint64_t> hidden_;
};

}  // namespace nalo
