/*
 * Turns the arguments into a NalofsCommandLine in one pass, and holds the help and version texts.
 * Options and the two names may come in any order, and options meant for FUSE are gathered for
 * FuseArguments to append. The first mistake ends the pass and is only recorded in `error`;
 * RunNalofs prints it and picks the exit code. --help and --version end the pass too once reached,
 * so a mistake earlier in the line wins over them.
 */
#include <cstdlib>
#include <string_view>

#include "nalofs.h"
#include "suite_version.h"

namespace nalofs {

namespace {

// FUSE's own options that nalofs passes on; "-o" takes the next argument.
bool IsFuseFlag(std::string_view argument) { return argument == "-f" || argument == "-d" || argument == "-s"; }

// A mount option that would let the volume be written is refused, as nothing may be.
bool AsksForWriting(const std::string& options) {
    std::size_t at = 0;
    // Each piece between commas is compared whole: in "allow_other,rw" the second starts at 12 and
    // matches, while "fsname=rw" does not. An empty text or a comma at the end gives one empty
    // piece, after which `at` passes the size and the loop ends.
    while (at <= options.size()) {
        std::size_t end = options.find(',', at);
        if (end == std::string::npos) end = options.size();
        if (options.compare(at, end - at, "rw") == 0) return true;
        at = end + 1;
    }
    return false;
}

// A partition number as lsblk numbers them: 1, 2, ...
std::optional<std::uint32_t> PartitionNumber(const std::string& text) {
    char* end = nullptr;
    unsigned long number = std::strtoul(text.c_str(), &end, 10);
    // strtoul stops at the first character that is no digit, so "3a" leaves `end` on the "a" and
    // is refused. It also accepts a sign, hence the tests of the first character. A number too
    // large for it comes back as the greatest unsigned long and fails the upper limit.
    if (text.empty() || *end != '\0' || text[0] == '-' || text[0] == '+' || number == 0 || number > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

}  // namespace

NalofsCommandLine ParseNalofsCommandLine(const std::vector<std::string>& arguments) {
    NalofsCommandLine line;
    // Gives back a copy of `line` with what was read so far; callers have to look at `error`
    // before using the rest.
    auto fail = [&line](std::string error) {
        line.error = std::move(error);
        return line;
    };
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") return line.help = true, line;
        if (argument == "--version" || argument == "-V") return line.version = true, line;
        if (argument == "--deep") {
            line.deep = true;
        } else if (argument == "--partition" || argument.rfind("--partition=", 0) == 0) {
            // "--partition=" has 12 characters, so "--partition=2" gives "2" and "--partition=" an
            // empty text, which PartitionNumber refuses. The bare option has 11 and takes its
            // number from the next argument.
            std::string number = argument.size() > 11 ? argument.substr(12) : std::string();
            if (argument == "--partition") {
                if (i + 1 == arguments.size()) return fail("--partition needs a partition number");
                // Moving `i` on keeps the number from being read again as a volume or mount point.
                number = arguments[++i];
            }
            line.partition = PartitionNumber(number);
            if (!line.partition)
                return fail("--partition needs a partition number (1, 2, ... as lsblk numbers them), not \"" + number + "\"");
        } else if (IsFuseFlag(argument)) {
            line.fuseOptions.push_back(argument);
        } else if (argument == "-o" || argument.rfind("-o", 0) == 0) {
            // "-oallow_other" gives "allow_other". Both spellings are stored below as two
            // arguments, so FUSE gets the same form either way.
            std::string options = argument.size() > 2 ? argument.substr(2) : std::string();
            if (argument == "-o") {
                if (i + 1 == arguments.size()) return fail("-o needs mount options");
                options = arguments[++i];
            }
            // Tested before storing, because user options come after the mount's own "ro" in
            // FuseArguments.
            if (AsksForWriting(options)) return fail("the mount is read-only: -o rw is refused");
            line.fuseOptions.push_back("-o");
            line.fuseOptions.push_back(options);
        } else if (argument.size() > 1 && argument[0] == '-') {
            return fail("unknown option " + argument);
        } else {
            // A lone "-" comes here too, as does an empty argument.
            positional.push_back(argument);
        }
    }
    // Counted after the pass, so that options may stand after the names; a third name is refused
    // like a missing one.
    if (positional.size() != 2) return fail("nalofs needs a volume and a mount point");
    line.volume = positional[0];
    line.mountPoint = positional[1];
    return line;
}

// Printed to stdout for --help, and to stderr below the message when the line was wrong. An option
// added to the parser needs its line here as well.
std::string NalofsUsageText() {
    return "Usage: nalofs VOLUME MOUNTPOINT [--partition N] [--deep] [options]\n"
           "Mounts a JFS or NTFS volume read-only: its directory tree at the top of\n"
           "MOUNTPOINT, and every deleted file found on it under MOUNTPOINT/.deleted/, in\n"
           "the folder it was in when the volume still tells it, else at the top of\n"
           ".deleted/ under its name or a numbered one. A deleted file nothing can be read\n"
           "of any more is shown with size 0 and a note in its extended attribute\n"
           "user.nalo.state. Unmount with: fusermount3 -u MOUNTPOINT\n"
           "\n"
           "  VOLUME        a block device (/dev/sdb1) or an image file of one volume\n"
           "  MOUNTPOINT    an empty directory\n"
           "  --partition N mount partition N of a whole disk (/dev/sdb, a disk image),\n"
           "                numbered as lsblk numbers them\n"
           "  --deep        look for deleted files with the deep scan (JFS volumes)\n"
           "  -f            stay in the foreground\n"
           "  -d            stay in the foreground and print every FUSE request\n"
           "  -s            answer one request at a time\n"
           "  -o OPTIONS    FUSE mount options, for example allow_other (rw is refused)\n"
           "  --version     the suite's version\n"
           "  --help        this text\n"
           "\n"
           "Needs /dev/fuse. Nothing is ever written to the volume that is read: every\n"
           "change asked of the mount is refused (read-only file system). Reading a block\n"
           "device usually needs root rights.\n";
}

std::string NalofsVersionText() { return std::string("nalofs ") + NALO_SUITE_VERSION + "\n"; }

}  // namespace nalofs
