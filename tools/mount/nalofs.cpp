// Runs the mount from the command line to the exit code. RunNalofs opens the volume and reads its
// whole tree before anything is mounted, then moves the context into a pool and serves requests
// until an unmount or a signal. The FUSE callbacks are free functions that find the MountedVolume
// through FUSE's private data; an open file or directory carries its node in its handle, and calls
// that would change something get EROFS. While the tree is being read, two atomics connect the
// SIGTERM handler to the scan.
#define FUSE_USE_VERSION 312
#include "nalofs.h"

#include <fuse.h>
#include <fuse_lowlevel.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "deleted_scan.h"
#include "mounted_volume.h"
#include "path_volume.h"
#include "result_codes.h"
#include "tessel.h"

namespace nalofs {

namespace {

// How many contexts of the volume reads may hold at once.
constexpr std::size_t kMostContexts = 16;
// The tree never changes while mounted: the kernel may keep what it learnt.
constexpr double kCacheSeconds = 86400.0;

// Works only inside a FUSE callback, where the context belongs to the current request. The pointer
// is the one Serve gave to fuse_new and Init handed back.
MountedVolume& Mounted() { return *static_cast<MountedVolume*>(fuse_get_context()->private_data); }

// A handle holds the node plus one, so that 0 can mean "no handle": the root, node 0, is kept as
// 1. The handle is tried first because, with nullpath_ok, the path of an open file may be null.
long NodeOf(const char* path, const fuse_file_info* file) {
    if (file != nullptr && file->fh != 0) return static_cast<long>(file->fh - 1);
    return Mounted().lookup(path);
}

void* Init(fuse_conn_info*, fuse_config* config) {
    config->kernel_cache = 1;
    config->use_ino = 1;
    // Reads of an open file go by its node, kept in the file handle: FUSE need not make
    // the path of every request.
    config->nullpath_ok = 1;
    // Names that were not found are remembered too, as none can appear later.
    config->entry_timeout = config->attr_timeout = config->negative_timeout = kCacheSeconds;
    // FUSE replaces its private data with what init returns, so Mounted() depends on the same
    // pointer going back.
    return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* status, fuse_file_info* file) {
    long node = NodeOf(path, file);
    if (node < 0) return static_cast<int>(node);
    Mounted().attributes(static_cast<std::size_t>(node), *status);
    return 0;
}

int Open(const char* path, fuse_file_info* file) {
    // O_TRUNC is tested apart from the access mode: combined with O_RDONLY it would still ask for
    // a change.
    if ((file->flags & O_ACCMODE) != O_RDONLY || (file->flags & O_TRUNC) != 0) return -EROFS;
    long node = Mounted().lookup(path);
    if (node < 0) return static_cast<int>(node);
    if (Mounted().tree().node(static_cast<std::size_t>(node)).directory) return -EISDIR;
    file->fh = static_cast<std::uint64_t>(node) + 1;
    // Pages the kernel holds from an earlier open stay valid, since the contents do not change
    // while mounted.
    file->keep_cache = 1;
    return 0;
}

int Read(const char* path, char* buffer, std::size_t size, off_t offset, fuse_file_info* file) {
    long node = NodeOf(path, file);
    if (node < 0) return static_cast<int>(node);
    // The byte count goes back as an int; a larger one would not fit and could look like an error.
    if (size > INT_MAX) size = INT_MAX;
    return static_cast<int>(Mounted().read(static_cast<std::size_t>(node), buffer, size, offset));
}

int ReadLink(const char* path, char* buffer, std::size_t size) {
    long node = Mounted().lookup(path);
    if (node < 0) return static_cast<int>(node);
    return Mounted().linkTarget(static_cast<std::size_t>(node), buffer, size);
}

int OpenDir(const char* path, fuse_file_info* file) {
    long node = Mounted().lookup(path);
    if (node < 0) return static_cast<int>(node);
    if (!Mounted().tree().node(static_cast<std::size_t>(node)).directory) return -ENOTDIR;
    // Lets ReadDir go by node, through NodeOf, on each of its calls.
    file->fh = static_cast<std::uint64_t>(node) + 1;
    return 0;
}

// Entries carry their position, so a listing too long for one answer goes on where it
// stopped. A directory the volume could not list whole answers EIO after its entries,
// in a call of its own, so that the entries reach the reader first.
int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info* file,
            fuse_readdir_flags) {
    long node = NodeOf(path, file);
    if (node < 0) return static_cast<int>(node);
    std::vector<std::size_t> children;
    int listed = Mounted().listing(static_cast<std::size_t>(node), children);
    // Only -ENOTDIR ends the call here. An -EIO waits in `listed` until the entries have been
    // given out.
    if (listed == -ENOTDIR) return listed;
    // Two more than the children, for "." and "..". With three children the positions run from 0
    // to 4, and the first child is at 2.
    const auto total = static_cast<off_t>(children.size() + 2);
    // The call after the last entry: 0 tells the reader the listing is over, -EIO that it is
    // incomplete. With three children this is the call at offset 5.
    if (offset >= total) return listed;
    for (off_t at = offset; at < total; ++at) {
        const char* name = at == 0 ? "." : at == 1 ? ".." : nullptr;
        if (name == nullptr) name = Mounted().tree().node(children[static_cast<std::size_t>(at - 2)]).name.c_str();
        // The offset passed with an entry is where to go on after it, hence `at + 1`. A result
        // other than 0 means the buffer had no room for this entry, so the next call starts with
        // it again.
        if (fill(buffer, name, nullptr, at + 1, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
    }
    return 0;
}

int GetXattr(const char* path, const char* name, char* value, std::size_t size) {
    long node = Mounted().lookup(path);
    if (node < 0) return static_cast<int>(node);
    return static_cast<int>(Mounted().attribute(static_cast<std::size_t>(node), name, value, size));
}

int ListXattr(const char* path, char* names, std::size_t size) {
    long node = Mounted().lookup(path);
    if (node < 0) return static_cast<int>(node);
    return static_cast<int>(Mounted().attributeNames(static_cast<std::size_t>(node), names, size));
}

// Every change is refused: nothing is ever written to the volume.
int RefusePath(const char*) { return -EROFS; }
// Serves symlink and link, and also removexattr, whose path and attribute name have the same
// types.
int RefuseTwoPaths(const char*, const char*) { return -EROFS; }
int RefuseMode(const char*, mode_t) { return -EROFS; }
int RefuseRename(const char*, const char*, unsigned int) { return -EROFS; }
int RefuseMknod(const char*, mode_t, dev_t) { return -EROFS; }
int RefuseChmod(const char*, mode_t, fuse_file_info*) { return -EROFS; }
int RefuseChown(const char*, uid_t, gid_t, fuse_file_info*) { return -EROFS; }
int RefuseTruncate(const char*, off_t, fuse_file_info*) { return -EROFS; }
int RefuseWrite(const char*, const char*, std::size_t, off_t, fuse_file_info*) { return -EROFS; }
int RefuseSetXattr(const char*, const char*, const char*, std::size_t, int) { return -EROFS; }
int RefuseCreate(const char*, mode_t, fuse_file_info*) { return -EROFS; }
int RefuseUtimens(const char*, const timespec[2], fuse_file_info*) { return -EROFS; }
int RefuseFallocate(const char*, int, off_t, off_t, fuse_file_info*) { return -EROFS; }
ssize_t RefuseCopyRange(const char*, fuse_file_info*, off_t, const char*, fuse_file_info*, off_t, std::size_t, int) {
    return -EROFS;
}
// FUSE prefers write_buf to write when both are set, so both have to refuse.
int RefuseWriteBuf(const char*, fuse_bufvec*, off_t, fuse_file_info*) { return -EROFS; }

// There is no release, because a handle is a plain number and owns nothing to free. There is no
// access either: default_permissions in FuseArguments has the kernel check the rights that GetAttr
// shows.
fuse_operations Operations() {
    fuse_operations operations{};
    operations.init = Init;
    operations.getattr = GetAttr;
    operations.open = Open;
    operations.read = Read;
    operations.readlink = ReadLink;
    operations.opendir = OpenDir;
    operations.readdir = ReadDir;
    operations.getxattr = GetXattr;
    operations.listxattr = ListXattr;
    operations.mknod = RefuseMknod;
    operations.mkdir = RefuseMode;
    operations.unlink = RefusePath;
    operations.rmdir = RefusePath;
    operations.symlink = RefuseTwoPaths;
    operations.rename = RefuseRename;
    operations.link = RefuseTwoPaths;
    operations.chmod = RefuseChmod;
    operations.chown = RefuseChown;
    operations.truncate = RefuseTruncate;
    operations.write = RefuseWrite;
    operations.write_buf = RefuseWriteBuf;
    operations.setxattr = RefuseSetXattr;
    operations.removexattr = RefuseTwoPaths;
    operations.create = RefuseCreate;
    operations.utimens = RefuseUtimens;
    operations.fallocate = RefuseFallocate;
    operations.copy_file_range = RefuseCopyRange;
    return operations;
}

// SIGTERM while the volume is still being read for the tree stops that reading.
std::atomic<VolumeContext*> buildingVolume{nullptr};
// Kept apart from the scan's code, so BuildStoppable can tell a requested stop from a scan that
// ended early by itself and still yields a usable tree.
std::atomic<bool> stopBuilding{false};

// Runs as a signal handler, so it touches nothing but atomics. The flag is set even when no volume
// is registered, and BuildStoppable looks at it after the reading.
void StopBuilding(int) {
    stopBuilding.store(true);
    if (VolumeContext* volume = buildingVolume.load())
        std::atomic_ref<std::uint32_t>(volume->scanCancel).store(1);
}

// Gives the exit code 1, so a caller can print and return in one step; a wrong command line ends
// with 2 instead.
int Fail(const std::string& text) {
    std::fprintf(stderr, "nalofs: %s\n", text.c_str());
    return 1;
}

std::string CodeText(std::uint32_t code) {
    // The longest text, "code 4294967295 (0xFFFFFFFF)", takes 29 bytes with its zero.
    char text[32];
    std::snprintf(text, sizeof text, "code %u (0x%X)", code, code);
    return text;
}

// The returned pointers lead into the strings of `storage`, which must outlive them and stay
// unchanged.
std::vector<char*> FuseArguments(const NalofsCommandLine& line, std::vector<std::string>& storage) {
    storage = {"nalofs", line.mountPoint, "-o", "ro,default_permissions,fsname=nalofs,subtype=nalofs"};
    storage.insert(storage.end(), line.fuseOptions.begin(), line.fuseOptions.end());
    std::vector<char*> argv;
    // Taken only after the last insert, since a growing vector moves its strings. The null added
    // at the end is not an argument: without user options there are 5 entries and Serve counts 4.
    for (std::string& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// What ended the loop: an unmount (0) or a signal asking the program to end is a clean
// end; anything else a failure.
bool CleanEnd(int loopResult) {
    // The loop gives a signal as its positive number and an error as a negative errno, so an error
    // does not match here.
    return loopResult == 0 || loopResult == SIGTERM || loopResult == SIGINT || loopResult == SIGHUP;
}

int RunLoop(fuse* session, const fuse_cmdline_opts& options) {
    // With -s, requests come one after another on this thread; otherwise FUSE runs several
    // callbacks at once, and they share one MountedVolume.
    if (options.singlethread) return fuse_loop(session);
    fuse_loop_config* config = fuse_loop_cfg_create();
    fuse_loop_cfg_set_clone_fd(config, static_cast<unsigned>(options.clone_fd));
    fuse_loop_cfg_set_max_threads(config, options.max_threads);
    int result = fuse_loop_mt(session, config);
    fuse_loop_cfg_destroy(config);
    return result;
}

// Mounts, answers until unmounted (fusermount3 -u) or asked to end (SIGTERM, SIGINT,
// SIGHUP), and unmounts.
int Serve(const NalofsCommandLine& line, MountedVolume& mounted) {
    std::vector<std::string> storage;
    std::vector<char*> argv = FuseArguments(line, storage);
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size() - 1), argv.data());
    fuse_cmdline_opts options{};
    // Takes the mount point and the options it knows out of `args`; what is left is for fuse_new.
    if (fuse_parse_cmdline(&args, &options) != 0) return 2;
    // The parser allocated this string and leaves freeing it to the caller.
    std::unique_ptr<char, decltype(&std::free)> point(options.mountpoint, &std::free);
    fuse_operations operations = Operations();
    fuse* session = fuse_new(&args, &operations, sizeof operations, &mounted);
    fuse_opt_free_args(&args);
    if (session == nullptr) return 1;
    // Stays 1 unless the loop is reached and ends cleanly, so each failed step below gives a
    // failure.
    int result = 1;
    if (fuse_mount(session, point.get()) == 0) {
        // Going into the background forks, and threads do not survive a fork, so the worker
        // threads start only afterwards, in RunLoop. Mounting comes first so that its failure is
        // still reported in the foreground.
        if (fuse_daemonize(options.foreground) == 0 && fuse_set_signal_handlers(fuse_get_session(session)) == 0) {
            result = CleanEnd(RunLoop(session, options)) ? 0 : 1;
            fuse_remove_signal_handlers(fuse_get_session(session));
        }
        fuse_unmount(session);
    }
    fuse_destroy(session);
    return result;
}

// A volume whose device ends before the volume's own size still mounts; the user is told
// once, so that the files whose reads fail are not taken for lost by the mount.
void WarnIfShort(const std::string& name, VolumeContext* volume) {
    std::uint64_t present = 0, claimed = 0;
    // Any other result, a failed query included, passes without a word and does not stop the
    // mount.
    if (JFSQueryVolumeExtent(volume, &present, &claimed) != JTE_VOLUME_SHORT) return;
    std::fprintf(stderr,
                 "nalofs: %s: the volume is shorter than it says: %llu of %llu bytes are there; files whose data "
                 "lay in the missing part give EIO\n",
                 name.c_str(), static_cast<unsigned long long>(present), static_cast<unsigned long long>(claimed));
}

// The volume (or the chosen partition of a whole disk) opened for the tree; 0, or the
// exit code after the message.
int OpenForMount(const NalofsCommandLine& line, const std::string& path, PartitionEntry& partition, OpenVolume& volume) {
    tessel::PathVolumeResult chosen = tessel::ChoosePathVolume(path, line.partition, partition);
    // Looked at before the code, because this case ends with 2 while the other failures here end
    // with 1.
    if (chosen.wholeDisk) {
        std::fprintf(stderr, "nalofs: %s", chosen.message.c_str());
        return 2;
    }
    if (chosen.code != 0)
        return Fail(chosen.message.empty() ? "cannot open " + line.volume + ": " + CodeText(chosen.code) : chosen.message);
    // `path` is the resolved name used for opening; messages show `line.volume`, as the user typed
    // it.
    if (std::uint32_t code = OpenVolumeContext(path, partition, volume))
        return Fail("cannot open " + line.volume + ": " + CodeText(code));
    WarnIfShort(line.volume, volume.get());
    return 0;
}

// The tree, read before anything is mounted; SIGTERM meanwhile stops the reading.
std::optional<MountTree> BuildStoppable(VolumeContext* volume, std::uint32_t all, bool ntfs) {
    // Stored before the handler is installed, so that a signal arriving at once finds the volume
    // to stop.
    buildingVolume.store(volume);
    signal(SIGTERM, StopBuilding);
    std::uint32_t scanCode = 0;
    MountTree tree = BuildMountTree(volume, all, std::time(nullptr), scanCode, ntfs);
    // Cleared while the handler is still in place: a signal between these two lines only sets the
    // flag, which is read next.
    buildingVolume.store(nullptr);
    signal(SIGTERM, SIG_DFL);
    if (stopBuilding.load()) return std::nullopt;
    // The context goes on to serve reads from the pool, so it must start there with no request to
    // cancel.
    std::atomic_ref<std::uint32_t>(volume->scanCancel).store(0);
    if (scanCode != 0) {
        std::fprintf(stderr, "nalofs: the scan for deleted files stopped early: %s\n", CodeText(scanCode).c_str());
        // Makes MountedVolume::listing answer -EIO after the entries of this folder, so programs
        // learn that it is incomplete. The tree may still be changed here, as nothing is mounted
        // yet.
        if (auto deleted = tree.find(std::string("/") + kDeletedFolder)) tree.at(*deleted).listCode = scanCode;
    }
    return tree;
}

}  // namespace

int RunNalofs(const std::vector<std::string>& arguments) {
    NalofsCommandLine line = ParseNalofsCommandLine(arguments);
    if (line.help) return std::fputs(NalofsUsageText().c_str(), stdout) >= 0 ? 0 : 1;
    if (line.version) return std::fputs(NalofsVersionText().c_str(), stdout) >= 0 ? 0 : 1;
    if (!line.error.empty()) {
        std::fprintf(stderr, "nalofs: %s\n%s", line.error.c_str(), NalofsUsageText().c_str());
        return 2;
    }
    std::setlocale(LC_ALL, "");  // names in the locale's code page
    TesselSetDiagnosticSink(TESSEL_DIAGNOSTICS_DISCARD);
    // FUSE leaves the working directory when it goes into the background.
    std::unique_ptr<char, decltype(&std::free)> absolute(realpath(line.volume.c_str(), nullptr), &std::free);
    // realpath gives null for a path it cannot resolve, and errno holds the reason.
    if (!absolute) return Fail("cannot open " + line.volume + ": " + std::strerror(errno));
    const std::string path = absolute.get();
    PartitionEntry partition{};
    OpenVolume volume;
    if (int code = OpenForMount(line, path, partition, volume)) return code;
    // Read with the context just opened, which then moves into the pool instead of being opened a
    // second time.
    std::optional<MountTree> tree = BuildStoppable(volume.get(), nalo::DeletedScanMode(path, partition, line.deep),
                                                   nalo::IsNtfsVolume(path, partition));
    if (!tree) return Fail("stopped before the volume was mounted");
    // Declared before `mounted`, which keeps a reference to it: locals are destroyed in reverse
    // order, so the pool outlasts its user.
    VolumePool pool(path, partition, kMostContexts, std::move(volume));
    // Files appear as owned by the user who runs the mount, so the owner's rights in the tree
    // apply to that user.
    MountedVolume mounted(std::move(*tree), pool, getuid(), getgid());
    int result = Serve(line, mounted);
    pool.cancelAll();
    return result;
}

}  // namespace nalofs
