/*
 * Turns the 16-bit names of directory entries into local file names and creates the output files
 * under them. For a listed entry, ret_file assembles and prints the name and leaves a usable form
 * in nameBuffer; CreateOutputFile then opens a file under whatever nameBuffer holds, and
 * OutputPath tells where it lies. nameBuffer is the state these steps share: set it before
 * creating the file and read it again afterwards, since creation may change it.
 */
#include "names.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "codes.h"
#include "new_names.h"
#include "unicode_conversion.h"

namespace rescue {
namespace {

constexpr std::size_t kNameBuffer = 512;

// A new file for `name` in the output folder: the name itself or, when something is
// there already, its first free variant, which becomes nameBuffer. Never an existing
// file (so never the volume being read), never through a link.
int OpenNewFile(Rescue& r, const std::string& name) {
    int fd = -1;
    std::string path;
    if (platform::CreateNewFile(r.outputFolder, name, fd, path) != 0) return -1;
    // Drops the folder part: with output folder "a/b", the path "a/b/x (1).txt" leaves "x
    // (1).txt".
    const std::string made = path.substr(r.outputFolder.empty() ? 0 : path.rfind('/') + 1);
    if (made != name) std::printf("%s is in the output already: written as %s\n", name.c_str(), made.c_str());
    r.nameBuffer = made;
    return fd;
}

bool IsAscii(const std::vector<std::uint16_t>& name, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (name[i] == 0 || name[i] >= 0x80) return false;
    // At most 511 characters, so that ret_file can copy the name into its buffer with the closing
    // zero. An empty name passes too.
    return length < kNameBuffer;
}

// "IBM-866" as iconv knows it.
std::string IconvName(const std::string& codepage) {
    if (codepage.rfind("IBM-", 0) == 0) return "CP" + codepage.substr(4);
    return codepage;
}

std::optional<std::string> Recode(const std::string& name, const std::string& from, const std::string& to) {
    iconv_t conversion = iconv_open(IconvName(to).c_str(), IconvName(from).c_str());
    if (conversion == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Four output bytes for each input byte and four spare: a 3-byte name gets 16. Should that run
    // out, iconv fails and no name is returned.
    std::string output(name.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(name.data());
    std::size_t inLeft = name.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    std::size_t done = iconv(conversion, &in, &inLeft, &out, &outLeft);
    iconv_close(conversion);
    if (done == static_cast<std::size_t>(-1)) return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}

}  // namespace

std::optional<std::string> ConvertedName(Rescue& r, const std::vector<std::uint16_t>& name) {
    std::size_t length = 0;
    while (length < name.size() && name[length] != 0) ++length;
    // Every code set of a locale keeps ASCII as itself: a path lookup meets many such names.
    if (IsAscii(name, length)) return std::string(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length));
    char buffer[kNameBuffer] = {};
    if (platform::ConvertFromUcs(r.conversion, name.data(), length, buffer, sizeof buffer) != 0) return std::nullopt;
    return std::string(buffer);
}

std::string SafeComponent(const std::string& name, std::uint32_t inode) {
    if (name.empty() || name == "." || name == "..") return "NC-Inode" + std::to_string(inode);
    std::string safe = name;
    for (char& c : safe)
        if (c == '/') c = '_';
    return safe;
}

std::optional<std::uint32_t> ret_file(Rescue& r, const jfs::DtreeNode& node, int slot) {
    auto entry = jfs::AssembleName(node, slot, jfs::LeafLayoutOf(r.geometry.superblockFlags));
    if (!entry) return std::nullopt;
    std::printf("%d\t", static_cast<int>(entry->inode));
    std::size_t length = 0;
    while (length < entry->name.size() && entry->name[length] != 0) ++length;
    char buffer[kNameBuffer] = {};
    // A missing conversion becomes an ordinary error code, so the ASCII fallback below covers it
    // as well.
    std::uint32_t code = r.conversion == nullptr
                             ? platform::kConversionBadObject
                             : platform::ConvertFromUcs(r.conversion, entry->name.data(), length, buffer, sizeof buffer);
    if (code != 0 && IsAscii(entry->name, length)) {
        // Without a conversion, a plain ASCII name is still itself.
        for (std::size_t i = 0; i < length; ++i) buffer[i] = static_cast<char>(entry->name[i]);
        buffer[length] = '\0';
        code = 0;
    }
    if (code == 0) {
        std::fwrite(buffer, 1, std::strlen(buffer), stdout);
        // The listing shows the name as converted, but the file gets the safe form: "a/b" is
        // printed and "a_b" stored.
        r.nameBuffer = SafeComponent(buffer, entry->inode);
    } else {
        std::printf("NotConventions rc=%d ", static_cast<int>(code));
        // Only the low byte of each unit is printed, so 0x0416 comes out as byte 0x16.
        for (std::size_t i = 0; i < length; ++i) std::printf("%c ", static_cast<char>(entry->name[i] & 0xFF));
        r.nameBuffer = "NC-Inode" + std::to_string(entry->inode);
    }
    std::printf("\t");
    return entry->inode;
}

int CreateOutputFile(Rescue& r, const char* failureFormat) {
    int fd = OpenNewFile(r, r.nameBuffer);
    // Only code 123 leads to the other names; after any other failure a new name is not tried.
    if (fd >= 0 || platform::CodeFromErrno(errno) != 123) {
        if (fd < 0) std::printf(failureFormat, r.nameBuffer.c_str(), platform::CodeFromErrno(errno), 0u);
        return fd;
    }
    std::printf("Decode from:%s to %s\n", r.settings.extraCodepage.c_str(), r.localCodepage.c_str());
    std::optional<std::string> recoded = Recode(r.nameBuffer, r.settings.extraCodepage, r.localCodepage);
    if (recoded) {
        std::printf("GetXtree: Try open file %s with %s codepage\n", r.nameBuffer.c_str(),
                    r.settings.extraCodepage.c_str());
        // The inode is not known here, so a recoded name that is empty, "." or ".." becomes
        // "NC-Inode0".
        fd = OpenNewFile(r, SafeComponent(*recoded, 0));
    }
    // Reached when recoding failed or its name could not be created either. The counter rises with
    // each attempt: "DamageName.0", then "DamageName.1".
    if (fd < 0) fd = OpenNewFile(r, "DamageName." + std::to_string(r.damageCounter++));
    // nameBuffer changes only on success, so this reports the name first asked for.
    if (fd < 0) std::printf(failureFormat, r.nameBuffer.c_str(), platform::CodeFromErrno(errno), 0u);
    return fd;
}

std::string OutputPath(const Rescue& r) { return platform::JoinPath(r.outputFolder, r.nameBuffer); }

}  // namespace rescue
