#include "jfs/names_pass.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "deleted_names.h"
#include "inode.h"
#include "jfs/inode_scanner.h"
#include "name_conversion.h"
#include "result_codes.h"
#include "volume_access.h"

namespace jfs {
namespace {

// What one names pass found, for the fileset its scan reports.
struct NamesTable {
    std::map<std::uint32_t, DeletedName> names;
    std::uint32_t fileset = 0;
};

// The result of each open volume's last names pass, and the folder paths asked of it
// so far (each directory's path is found once, however many files it held). Contexts
// of several threads meet here, so the map is guarded; a table, once made, is only read.
struct VolumeNames {
    std::shared_ptr<const NamesTable> table;
    std::map<std::uint32_t, std::string> folders;  // directory inode -> path, "" when unknown
    std::set<std::uint32_t> confirmed;             // named by the scan: its inode was checked then
};

std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}
std::map<const VolumeContext*, VolumeNames>& Registry() {
    static std::map<const VolumeContext*, VolumeNames> volumes;
    return volumes;
}

std::shared_ptr<const NamesTable> TableOf(const VolumeContext* volume) {
    std::lock_guard<std::mutex> hold(RegistryLock());
    auto found = Registry().find(volume);
    return found == Registry().end() ? nullptr : found->second.table;
}

std::optional<std::string> KnownFolder(const VolumeContext* volume, std::uint32_t directory) {
    std::lock_guard<std::mutex> hold(RegistryLock());
    auto found = Registry().find(volume);
    if (found == Registry().end()) return std::nullopt;
    auto folder = found->second.folders.find(directory);
    if (folder == found->second.folders.end()) return std::nullopt;
    return folder->second;
}

// What a pass's table learnt, used and kept only while `table` is still the volume's:
// a new pass may have replaced it meanwhile.
template <typename Use>
void WithNames(const VolumeContext* volume, const std::shared_ptr<const NamesTable>& table, Use use) {
    std::lock_guard<std::mutex> hold(RegistryLock());
    auto found = Registry().find(volume);
    if (found != Registry().end() && found->second.table == table) use(found->second);
}

void RememberFolder(const VolumeContext* volume, const std::shared_ptr<const NamesTable>& table,
                    std::uint32_t directory, const std::string& folder) {
    WithNames(volume, table, [&](VolumeNames& names) { names.folders[directory] = folder; });
}

bool Confirmed(const VolumeContext* volume, const std::shared_ptr<const NamesTable>& table, std::uint32_t inode) {
    bool confirmed = false;
    WithNames(volume, table, [&](VolumeNames& names) { confirmed = names.confirmed.count(inode) != 0; });
    return confirmed;
}

// Log pages the volume's inline log holds, 0 when there is none to read.
std::uint32_t InlineLogPages(VolumeContext* volume, std::uint64_t& base) {
    const Extent log = LoadReaderState(volume).inlineLog;
    auto at = BlockAddress(volume, log.address);
    if (!log.present() || !at || volume->blockSize == 0) return 0;
    base = *at;
    std::vector<std::uint8_t> page(kPageSize);
    if (ReadAligned(volume, base + kPageSize, kPageSize, page.data()) != NO_ERROR) return 0;
    auto superblock = DecodeLogSuperblock(platform::ByteView(page.data(), page.size()));
    if (!superblock) return 0;
    const std::uint64_t room = std::uint64_t{log.length} * volume->blockSize / kPageSize;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(superblock->pages, room));
}

NamesSource SourceOf(VolumeContext* volume) {
    NamesSource source;
    source.layout = LeafLayoutOf(volume);
    std::uint64_t base = 0;
    source.logPages = InlineLogPages(volume, base);
    source.readLogPage = [volume, base](std::uint32_t index, std::uint32_t count, std::uint8_t* pages) {
        return ReadAligned(volume, base + std::uint64_t{index} * kPageSize, count * kPageSize, pages);
    };
    source.readBlock = [volume](std::uint64_t block, std::uint8_t* page) { return ReadPageAt(volume, block, page); };
    // The pass reads only directories' inodes, which lie together near the root's.
    auto scanner = std::make_shared<InodeScanner>(volume);
    source.readInode = [scanner](std::uint32_t inode, std::uint8_t* image) {
        const std::uint8_t* found = nullptr;
        if (!scanner->ok() || scanner->read(inode, found) != InodeScanner::Outcome::Found) return false;
        std::memcpy(image, found, kInodeSize);
        return true;
    };
    return source;
}

std::optional<std::uint32_t> FilesetOf(VolumeContext* volume) {
    std::vector<std::uint8_t> image(kInodeSize);
    if (ReadInode(volume, kRootDirectory, image.data()) != NO_ERROR) return std::nullopt;
    return DecodeDinode(platform::ByteView(image.data(), image.size()))->fileset;
}

std::string Converted(const Name& name) {
    std::vector<std::uint16_t> terminated(name.begin(), name.end());
    terminated.push_back(0);
    char buffer[readers::kNameBufferSize] = {};
    readers::ConvertName(terminated.data(), buffer);
    return buffer;
}

// A folder path in the process code page, "" when unknown. Each part is converted alone:
// the whole path may be longer than one name's buffer.
std::string FolderText(const std::optional<Name>& path) {
    if (!path) return "";
    if (path->size() == 1) return "/";
    std::string text;
    Name part;
    for (std::size_t i = 1; i <= path->size(); ++i) {
        if (i == path->size() || (*path)[i] == '/') {
            text += "/" + Converted(part);
            part.clear();
        } else {
            part.push_back((*path)[i]);
        }
    }
    return text;
}

std::optional<std::string> PathOf(VolumeContext* volume, const std::shared_ptr<const NamesTable>& table,
                                  std::uint32_t directory) {
    std::optional<std::string> text = KnownFolder(volume, directory);
    if (!text) {
        text = FolderText(FolderPath(directory, table->names, SourceOf(volume)));
        RememberFolder(volume, table, directory, *text);
    }
    return text;
}

}  // namespace

std::optional<DeletedName> PassNameOf(const VolumeContext* volume, std::uint32_t inode) {
    auto table = TableOf(volume);
    if (!table) return std::nullopt;
    auto found = table->names.find(inode);
    if (found == table->names.end()) return std::nullopt;
    return found->second;
}

std::shared_ptr<const std::map<std::uint32_t, DeletedName>> PassNamesOf(const VolumeContext* volume) {
    auto table = TableOf(volume);
    if (!table) return nullptr;
    return std::shared_ptr<const std::map<std::uint32_t, DeletedName>>(table, &table->names);
}

std::string ConvertedName(const Name& name) { return Converted(name); }

std::string FolderPathText(const std::optional<Name>& path) { return FolderText(path); }

NamesSource NamesSourceOf(VolumeContext* volume) { return SourceOf(volume); }

bool ReportedDeleted(const platform::ByteView& image, std::uint32_t fileset) {
    auto d = DecodeDinode(image);
    return d && d->fileset == fileset && d->linkCount == 0 && (d->size != 0 || d->ea.size != 0);
}

void PrepareDeletedNames(VolumeContext* volume, std::uint32_t fileset) {
    auto table = std::make_shared<const NamesTable>(NamesTable{CollectDeletedNames(SourceOf(volume)), fileset});
    std::lock_guard<std::mutex> hold(RegistryLock());
    Registry()[volume] = VolumeNames{std::move(table), {}, {}};
}

std::optional<std::string> DeletedNameOf(const VolumeContext* volume, std::uint32_t inode,
                                         const platform::ByteView& image) {
    auto table = TableOf(volume);
    if (!table) return std::nullopt;
    auto found = table->names.find(inode);
    if (found == table->names.end() || !NameFitsInode(found->second, image)) return std::nullopt;
    WithNames(volume, table, [inode](VolumeNames& names) { names.confirmed.insert(inode); });
    return Converted(found->second.name);
}

void ReleaseDeletedNames(const VolumeContext* volume) {
    std::lock_guard<std::mutex> hold(RegistryLock());
    Registry().erase(volume);
}

std::uint32_t QueryFolder(VolumeContext* volume, std::uint32_t inode, char* folder, std::uint32_t size) {
    if (volume == nullptr || folder == nullptr || size == 0) return ERROR_INVALID_PARAMETER;
    folder[0] = '\0';
    auto table = TableOf(volume);
    if (!table) {
        auto fileset = FilesetOf(volume);
        if (!fileset) return NO_ERROR;
        PrepareDeletedNames(volume, *fileset);
        table = TableOf(volume);
        if (!table) return NO_ERROR;  // closed meanwhile
    }
    auto found = table->names.find(inode);
    if (found == table->names.end()) return NO_ERROR;
    // The inode decides as the scan does: only a file it reports deleted was in a folder.
    // The scan asked the inode already when it gave the name.
    if (!Confirmed(volume, table, inode)) {
        std::vector<std::uint8_t> image(kInodeSize);
        if (ReadInode(volume, inode, image.data()) != NO_ERROR) return NO_ERROR;
        platform::ByteView view(image.data(), image.size());
        if (!ReportedDeleted(view, table->fileset) || !NameFitsInode(found->second, view)) return NO_ERROR;
    }
    std::optional<std::string> text = PathOf(volume, table, found->second.directory);
    if (text->size() >= size) return ERROR_BUFFER_OVERFLOW;
    std::memcpy(folder, text->c_str(), text->size() + 1);
    return NO_ERROR;
}

}  // namespace jfs
