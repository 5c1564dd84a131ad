// Reader binding through real plug-in modules: the fake readers beside this copy of the
// library record what they are called with.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tessel.h"
#include "test_support.h"

using testing_support::SmallVolume;

namespace {

// Opens volumes through the library and checks which reader module it binds, what reaches that
// module and which codes come back to the caller. A test opens the volume first and makes a
// Recorder afterwards, since the Recorder only finds a module that is already loaded.
// Recorder::take() returns the events so far and resets them, which lets a test compare the open,
// the calls and the close separately. The remaining tests cover contexts left without a reader, a
// reader that lacks a query, a device that fails to open, and the version.
std::string ModulePath(const char* name) { return std::string(FAKE_READER_DIR) + "/" + name; }

// The recorder of a fake reader the library has loaded, or nullptr when it is not loaded.
struct Recorder {
    explicit Recorder(const char* module) {
        // RTLD_NOLOAD makes dlopen return a handle only for a module already in the process, so a
        // Recorder never loads the reader itself and loaded() tells what the library did. A handle
        // found this way still counts as a reference.
        handle = dlopen(ModulePath(module).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr) return;
        events = reinterpret_cast<const char* (*)()>(dlsym(handle, "FakeReaderEvents"));
        reset = reinterpret_cast<void (*)()>(dlsym(handle, "FakeReaderReset"));
    }
    // Gives back the reference taken by dlopen. Until then the module stays mapped even after
    // JFSClose, which is why the close event can still be read.
    ~Recorder() {
        if (handle) dlclose(handle);
    }
    bool loaded() const { return handle != nullptr; }
    std::string take() {
        // Copied into a string before the reset, so the result does not depend on the module's
        // buffer. It is empty when the module is not loaded.
        std::string text = events ? events() : "";
        if (reset) reset();
        return text;
    }
    void* handle = nullptr;
    const char* (*events)() = nullptr;
    void (*reset)() = nullptr;
};

std::string Pointer(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

}  // namespace

TEST(Binding, OpensJfsVolumeThroughPluginAfterBindingAndDeviceOpen) {
    VolumeContext volume {};
    ASSERT_EQ(JFSOpen(SmallVolume("jfs.img").c_str(), &volume), 0u);
    Recorder jfs("libjfsnalo.so");
    ASSERT_TRUE(jfs.loaded());
    EXPECT_EQ(jfs.take(), "open jfs bound readable self-call-stays\n");
    EXPECT_EQ(volume.blockSize, 4096u);
    EXPECT_EQ(testing_support::AccessModeOf(static_cast<int>(volume.deviceHandle)), O_RDONLY);

    // Kept before JFSClose so that the descriptor itself can be tested afterwards: fcntl answers
    // -1 for one that is no longer open.
    int handle = static_cast<int>(volume.deviceHandle);
    EXPECT_EQ(JFSClose(&volume), 0u) << "the reader's own close code is not the result";
    EXPECT_EQ(jfs.take(), "close readable\n");
    EXPECT_EQ(volume.binding, nullptr);
    EXPECT_EQ(fcntl(handle, F_GETFD), -1) << "device handle still open after JFSClose";
}

TEST(Binding, ForwardsEveryReaderCallWithItsArgumentsUnchanged) {
    VolumeContext volume {};
    ASSERT_EQ(JFSOpen(SmallVolume("jfs.img").c_str(), &volume), 0u);
    Recorder jfs("libjfsnalo.so");
    // Drops the open event, so the text compared below starts with the read.
    jfs.take();

    FileEntry entries[2];
    uint32_t count = 2;
    uint32_t length = 512;
    uint64_t blocks = 0;
    char buffer[512];
    // The offset needs more than 32 bits: 0x1234567890 is recorded as 78187493520, while a cut to
    // 32 bits would give 878082192. The codes from 101 up differ from call to call, so an answer
    // from the wrong reader function would show.
    EXPECT_EQ(JFSRead(&volume, 7, 3, 0x1234567890ull, buffer, &length), 101u);
    EXPECT_EQ(JFSFind(&volume, entries, 2, 5, &count, 1), 103u);
    EXPECT_EQ(JFSReadEA(&volume, 9, 4, buffer), 0u);
    EXPECT_EQ(JFSReadDir(&volume, entries, 2, 6, &count, 16, 1), 106u);
    EXPECT_EQ(JFSReadAll(&volume, 11, 12, 13, 14, &blocks), 107u);
    RecoverableShare share{};
    // Set to a value other than 0, or the check that the library clears it would pass without any
    // clearing.
    share.blocks = 99;
    EXPECT_EQ(JFSQueryRecoverable(&volume, 15, 16, &share), 109u);
    EXPECT_EQ(share.blocks, 0u) << "the library clears the share before the reader answers";
    EXPECT_EQ(share.percent, 42u);
    std::string e = Pointer(entries), c = Pointer(&count), b = Pointer(buffer);
    // Addresses are compared as text, which shows that the reader gets the caller's own buffers
    // and counters rather than copies. The lines must also come in the order of the calls.
    EXPECT_EQ(jfs.take(), "read 7 3 78187493520 " + b + " " + Pointer(&length) + "\n" +
                              "find " + e + " 2 5 " + c + " 1\n" +
                              "readEA 9 4 " + b + "\n" +
                              "readDir " + e + " 2 6 " + c + " 16 1\n" +
                              "readAll 11 12 13 14 " + Pointer(&blocks) + "\n" +
                              "recoverable 15 16 " + Pointer(&share) + "\n");
    JFSClose(&volume);
}

TEST(Binding, PartitionEntryNamingNtfsLoadsNtfsModuleWithoutQueryingADrive) {
    testing_support::ScopedEnv disks("NALO_DISKS", SmallVolume("ntfs.img"));
    VolumeContext volume {};
    // Disk numbers count from 1 here: 1 picks the single image listed in NALO_DISKS.
    volume.partition.diskNumber = 1;
    std::strcpy(volume.partition.fileSystemName, "NTFS");
    // A drive text that a query would fail on: the partition entry alone decides.
    ASSERT_EQ(JFSOpen("/nonexistent/drive", &volume), 0u);
    Recorder ntfs("libntfsnalo.so");
    ASSERT_TRUE(ntfs.loaded());
    EXPECT_EQ(ntfs.take(), "open ntfs bound readable self-call-stays\n");
    // Still 0 from the initialisation, because no drive query has filled it in.
    EXPECT_EQ(volume.volumeSize, 0u);
    JFSClose(&volume);
}

TEST(Binding, RefusesVolumesWithoutAReader) {
    struct Case {
        const char* what;
        std::string drive;
        uint32_t expected;
    } cases[] = {
        {"ext4", SmallVolume("ext4.img"), JTE_FILE_UNKNOWNFS},
        {"FAT", SmallVolume("fat.img"), JTE_FILE_UNKNOWNFS},
        {"missing path", "/nonexistent/volume.img", ERROR_FILE_NOT_FOUND},
        {"path through a file", SmallVolume("ext4.img") + "/x", ERROR_PATH_NOT_FOUND},
        {"directory", "/", JTE_FILE_UNKNOWNFS},
        {"drive letter", "C:", ERROR_INVALID_DRIVE},
    };
    for (const Case& c : cases) {
        VolumeContext volume {};
        EXPECT_EQ(JFSOpen(c.drive.c_str(), &volume), c.expected) << c.what;
        EXPECT_EQ(volume.binding, nullptr) << c.what;
        uint32_t length = 0;
        // The code of the failed open is not remembered. A missing path opens with
        // ERROR_FILE_NOT_FOUND, yet the read and the close that follow answer JTE_FILE_UNKNOWNFS,
        // as for any context without a binding.
        EXPECT_EQ(JFSRead(&volume, 2, 0, 0, nullptr, &length), JTE_FILE_UNKNOWNFS) << c.what;
        EXPECT_EQ(JFSClose(&volume), JTE_FILE_UNKNOWNFS) << c.what;
    }
}

TEST(Binding, ReaderCallsOnAnUnboundContextAreRefused) {
    VolumeContext volume {};
    uint32_t count = 1;
    uint64_t blocks = 0;
    FileEntry entry;
    EXPECT_EQ(JFSRead(&volume, 2, 0, 0, nullptr, &count), JTE_FILE_UNKNOWNFS);
    EXPECT_EQ(JFSFind(&volume, &entry, 2, 0, &count, 0), JTE_FILE_UNKNOWNFS);
    EXPECT_EQ(JFSReadEA(&volume, 2, 0, nullptr), JTE_FILE_UNKNOWNFS);
    EXPECT_EQ(JFSReadDir(&volume, &entry, 2, 0, &count, 0, 0), JTE_FILE_UNKNOWNFS);
    EXPECT_EQ(JFSReadAll(&volume, 0, 0, 2, 0, &blocks), JTE_FILE_UNKNOWNFS);
    RecoverableShare share{};
    EXPECT_EQ(JFSQueryRecoverable(&volume, 2, 0, &share), JTE_FILE_UNKNOWNFS);
    // The context is unbound here too, so this code shows that the null share is checked before
    // the binding.
    EXPECT_EQ(JFSQueryRecoverable(&volume, 2, 0, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(JFSClose(&volume), JTE_FILE_UNKNOWNFS);
    EXPECT_EQ(JFSRead(nullptr, 2, 0, 0, nullptr, &count), JTE_FILE_UNKNOWNFS);
    InodeInfo info;
    info.kept = 0xFF;
    EXPECT_EQ(JFSQueryInodeInfo(&volume, 2, 0, &info), JTE_FILE_UNKNOWNFS);
    EXPECT_EQ(info.kept, 0u) << "the record is zeroed whatever the answer";
    EXPECT_EQ(JFSQueryInodeInfo(&volume, 2, 0, nullptr), ERROR_INVALID_PARAMETER);
}

// A plug-in without the inode query (ordinal 10) still reads; the query answers that the
// volume keeps nothing beyond the packed dates.
TEST(Binding, APluginWithoutTheInodeQueryAnswersWithNothingKept) {
    VolumeContext volume {};
    ASSERT_EQ(JFSOpen(SmallVolume("jfs.img").c_str(), &volume), 0u);
    InodeInfo info;
    info.kept = 0xFF;
    EXPECT_EQ(JFSQueryInodeInfo(&volume, 2, 0, &info), 0u);
    // Success with kept at 0 means that callers must test the bits of kept before they use a
    // stamp; the return code alone does not say that one is there.
    EXPECT_EQ(info.kept, 0u);
    EXPECT_EQ(info.modification.seconds, 0);
    EXPECT_EQ(JFSClose(&volume), 0u);
}

TEST(Binding, DeviceOpenFailureLeavesABindingThatCloseReleases) {
    testing_support::ScopedEnv disks("NALO_DISKS", SmallVolume("jfs.img"));
    VolumeContext volume {};
    volume.partition.diskNumber = 2;  // only one disk listed
    std::strcpy(volume.partition.fileSystemName, "JFS");
    EXPECT_EQ(JFSOpen(nullptr, &volume), ERROR_INVALID_DRIVE);
    // Unlike a volume without a reader, this one is bound before its device fails to open, so the
    // caller has to call JFSClose even though JFSOpen failed.
    ASSERT_NE(volume.binding, nullptr);
    Recorder jfs("libjfsnalo.so");
    if (jfs.loaded()) jfs.take();
    JFSClose(&volume);
    EXPECT_EQ(volume.binding, nullptr);
}

TEST(Binding, VersionIsOneSix) {
    // Both start at 0, so a call that returned success without writing them would fail the check
    // of the major number.
    int32_t major = 0, minor = 0;
    EXPECT_EQ(JFSGetVersion(&major, &minor), 0u);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 6);
}
