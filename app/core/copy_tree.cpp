// The tree part of a save: the count before the copy, the walk that copies a tree, and
// the names and folders files get on the way.
#include "copy_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <utility>

#include "new_names.h"
#include "result_codes.h"
#include "tessel.h"

namespace nalo {
namespace {

// Entries of the counted tree kept for the copy (a few hundred bytes each).
constexpr std::size_t kMostKeptEntries = 400000;

// The target a link holds: its data, as the volume keeps it. None that a link could not
// hold: empty, too long for a path, or with a zero inside.
bool LinkTarget(VolumeContext* volume, const SaveItem& item, std::string& target) {
    if (item.size == 0 || item.size >= PATH_MAX) return false;
    target.assign(static_cast<std::size_t>(item.size), '\0');
    auto length = static_cast<std::uint32_t>(item.size);
    if (JFSRead(volume, item.inode, 0, 0, target.data(), &length) != NO_ERROR || length != item.size) return false;
    return target.find('\0') == std::string::npos;
}

// A folder of the copy, open while the walk is inside it, so that its files are made in it
// without its path being looked up for each.
class OpenFolder {
public:
    explicit OpenFolder(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {}
    OpenFolder(OpenFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    OpenFolder& operator=(OpenFolder&&) = delete;
    ~OpenFolder() {
        if (fd_ >= 0) close(fd_);
    }
    // AT_FDCWD when it could not be opened: its files are then made by path.
    int descriptor() const { return fd_ >= 0 ? fd_ : AT_FDCWD; }

private:
    int fd_;
};

}  // namespace

// The count before a tree is copied: its files and their sizes, with the listings kept
// for the copy so that each directory is read once (up to a bound; the rest is read again).
class CopyJob::Count : public TreeVisitor {
public:
    explicit Count(CopyJob& job) : job_(job) {}
    bool visit(TreeRecord& entry) override {
        if (entry.record.isDirectory()) return true;
        if (!IsSymbolicLink(entry.record)) job_.progress_.plan(entry.record.size);
        return false;
    }
    bool stopping() const override { return job_.stopping(); }

private:
    CopyJob& job_;
};

// The copy of a tree into a folder: the folders made as the walk enters them, each
// file written into the folder it is in, what was not reached noted after an abort.
class CopyJob::TreeCopy : public TreeVisitor {
public:
    TreeCopy(CopyJob& job, const Place& top) : job_(job) { places_.emplace_back(top); }

    bool visit(TreeRecord& entry) override {
        const SaveItem item = ItemOfRecord(entry.record);
        const Place& here = places_.back().place;
        if (item.link) {
            job_.passLink(here, item);
            return false;
        }
        if (!item.directory) {
            job_.copyToNewFile(here, item);
            return false;
        }
        Place made;
        if (!job_.copyDirectoryFolder(here, item, made)) return false;
        places_.emplace_back(made);
        times_.push_back(item.times);
        return true;
    }
    void left(const TreeRecord&) override {
        endFolder();
        job_.settle();  // a file that failed at its end is renamed in this folder
        ApplyTimes(places_.back().place.folder, times_.back());  // last: every file written inside changed them
        places_.pop_back();
        times_.pop_back();
    }
    void refused(TreeRecord& folder) override {
        job_.fail(JoinRelative(places_.back().place.relative, SafeComponentName(folder.record.fileName)), JTE_JFS_ERROR);
    }
    void unread(const UnreadFolder& folder) override { places_.back().code = folder.code; }
    void passed(const TreeRecord& entry) override {
        const std::string name = SafeComponentName(entry.record.fileName);
        job_.noteNotStarted(JoinRelative(places_.back().place.relative, name) + (entry.record.isDirectory() ? "/" : ""));
    }
    bool stopping() const override { return job_.stopping(); }
    // The top folder's listing code, once its entries are copied.
    void end() { endFolder(); }

private:
    struct Level {
        explicit Level(const Place& at) : place(at), open(at.folder) { place.descriptor = open.descriptor(); }
        Place place;
        std::uint32_t code = NO_ERROR;  // the code its listing ended with
        OpenFolder open;
    };
    void endFolder() {
        const Level& level = places_.back();
        if (level.code == NO_ERROR || level.code == JTE_CANCELLED || job_.stopping()) return;
        job_.fail(level.place.relative.empty() ? SafeComponentName(job_.items_.front().name) : level.place.relative,
                  level.code);
    }

    CopyJob& job_;
    std::vector<Level> places_;
    std::vector<FileTimes> times_;
};

DirectoryListing CopyJob::readListing(std::uint32_t directory) {
    std::uint32_t code = 0;
    std::vector<FileRecord> records = ReadDirectoryRecords(volume_, directory, &code, ntfs_);
    return DirectoryListing(std::move(records), code);
}

DirectoryListing CopyJob::takeListing(std::uint32_t directory) {
    auto kept = listings_.find(directory);
    if (kept == listings_.end()) return readListing(directory);
    DirectoryListing listing = std::move(kept->second);
    listings_.erase(kept);
    return listing;
}

void CopyJob::countTree(std::uint32_t directory) {
    Count count(*this);
    VisitTree(
        [this](std::uint32_t folder) {
            DirectoryListing listing = readListing(folder);
            if (listedEntries_ + listing.records.size() <= kMostKeptEntries) {
                listedEntries_ += listing.records.size();
                listings_[folder] = listing;
            }
            return listing;
        },
        directory, count);
}

void CopyJob::copyTree(const Place& place, std::uint32_t directory) {
    TreeCopy copy(*this, place);
    VisitTree([this](std::uint32_t folder) { return takeListing(folder); }, directory, copy);
    copy.end();
}

bool CopyJob::copyDirectoryFolder(const Place& place, const SaveItem& item, Place& made) {
    const std::string name = SafeComponentName(item.name);
    std::string path;
    if (std::uint32_t code = CreateNewFolder(place.folder, name, path)) {
        fail(JoinRelative(place.relative, name), code);
        return false;
    }
    noteName(place, item, name, LastComponent(path));
    made = {path, JoinRelative(place.relative, LastComponent(path))};
    return true;
}

void CopyJob::copyToNewFile(const Place& place, const SaveItem& item) {
    const std::string safe = SafeComponentName(item.name);
    const std::string name = item.partial ? PartialName(safe) : safe;
    int fd = -1;
    std::string path;
    beginFile(item);
    if (std::uint32_t code = platform::CreateNewFileAt(place.descriptor, place.folder, name, fd, path)) {
        fail(JoinRelative(place.relative, name), code);
        endFile(item, false);
        return;
    }
    noteName(place, item, name, LastComponent(path));
    copyInto(fd, path, JoinRelative(place.relative, LastComponent(path)), item);
}

void CopyJob::passLink(const Place& place, const SaveItem& item) {
    const std::string name = SafeComponentName(item.name);
    std::string target, path;
    if (LinkTarget(volume_, item, target) && platform::CreateNewLink(place.folder, name, target, path) == NO_ERROR) {
        noteName(place, item, name, LastComponent(path));
        ApplyTimes(path, item.times);  // the link's own
        outcome_.linksMade += 1;
        return;
    }
    outcome_.links.push_back(JoinRelative(place.relative, name));
}

void CopyJob::noteNotStarted(const std::string& path) {
    if (outcome_.notStarted.size() < kMostNotStarted) outcome_.notStarted.push_back(path);
    else outcome_.notStartedUnlisted += 1;
}

void CopyJob::noteName(const Place& place, const SaveItem& item, const std::string& wanted, const std::string& made) {
    const std::string stored = item.partial ? PartialName(item.name) : item.name;
    if (made == stored) return;
    RenamedSave renamed{JoinRelative(place.relative, item.name), made, false, made != wanted};
    // Replacing a character keeps a name's length; only a cut makes it shorter than the
    // stored name with its marks (".partial", " (n)").
    constexpr std::size_t kPartialMark = 8, kShortestNumber = 4;
    const std::size_t uncut = item.name.size() + (item.partial ? kPartialMark : 0) + (renamed.taken ? kShortestNumber : 0);
    renamed.shortened = made.size() < uncut;
    outcome_.renamed.push_back(std::move(renamed));
}

}  // namespace nalo
