// The library with built-in readers: no module is loaded, the built-in JFS reader opens
// quietly, and a volume whose file system cannot be learnt is "path not found".
#include <gtest/gtest.h>

#include "tessel.h"
#include "test_support.h"

using testing_support::SmallVolume;

TEST(BuiltInReaders, OpenAnswers) {
    struct Case {
        std::string drive;
        uint32_t expected;
    } cases[] = {
        {"/nonexistent/volume.img", ERROR_PATH_NOT_FOUND},
        {SmallVolume("ext4.img"), JTE_FILE_UNKNOWNFS},
        {SmallVolume("jfs.img"), 0},
        {SmallVolume("ntfs.img"), 0},
    };
    for (const Case& c : cases) {
        VolumeContext volume {};
        testing::internal::CaptureStdout();
        EXPECT_EQ(JFSOpen(c.drive.c_str(), &volume), c.expected) << c.drive;
        std::string printed = testing::internal::GetCapturedStdout();
        if (c.drive.find("jfs") != std::string::npos) {
            EXPECT_EQ(printed, "") << "the built-in JFS reader opens quietly";
        }
        if (c.expected == 0) {
            FileEntry entries[4];
            uint32_t count = 4;
            EXPECT_EQ(JFSReadDir(&volume, entries, 2, 0, &count, 0, 1), 0u);
            EXPECT_EQ(volume.blockSize, 4096u);
            // The share query is bound too: a live file of the root is its own whole.
            for (uint32_t i = 0; i < count; ++i) {
                if ((entries[i].attributes & FILE_ATTR_DIRECTORY) != 0) continue;
                RecoverableShare share{};
                EXPECT_EQ(JFSQueryRecoverable(&volume, entries[i].inode, 0, &share), 0u) << entries[i].name;
                EXPECT_EQ(share.percent, 100u) << entries[i].name;
            }
        }
        JFSClose(&volume);
        EXPECT_EQ(volume.binding, nullptr);
    }
    int32_t major = 0, minor = 0;
    JFSGetVersion(&major, &minor);
    EXPECT_EQ(major * 100 + minor, 106);
}
