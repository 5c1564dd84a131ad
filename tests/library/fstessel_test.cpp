// The library with built-in readers: no module is loaded, and a volume whose file
// system cannot be learnt is "path not found".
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
        {SmallVolume("jfs.img"), JTE_FILE_UNKNOWNFS},
        {SmallVolume("ntfs.img"), JTE_FILE_UNKNOWNFS},
    };
    for (const Case& c : cases) {
        VolumeContext volume {};
        EXPECT_EQ(JFSOpen(c.drive.c_str(), &volume), c.expected) << c.drive;
        JFSClose(&volume);
        EXPECT_EQ(volume.binding, nullptr);
    }
    int32_t major = 0, minor = 0;
    JFSGetVersion(&major, &minor);
    EXPECT_EQ(major * 100 + minor, 106);
}
