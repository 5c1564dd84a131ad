/*
 * Translates errno values into the suite's platform codes, and those codes into one-line texts.
 * CodeFromErrno folds several errno values onto one code; a value it has no case for becomes the
 * general failure and is kept per thread for LastUnmappedErrno. Texts come from a constant table
 * searched from its start, which SystemMessageText flattens to a single line or replaces with a
 * numbered fallback.
 */
#include "codes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "result_codes.h"

namespace platform {
namespace {

// Static TLS, as the readers' (see name_conversion.cpp): this code lives in the plug-ins too.
thread_local int lastUnmappedErrno __attribute__((tls_model("initial-exec"))) = 0;

struct SystemMessage {
    std::uint32_t code;
    const char* text;
};

// The message table the suite ships for the platform codes it reports.
constexpr SystemMessage kSystemMessages[] = {
    {1, "The function is not supported.\r\n"},
    {ERROR_FILE_NOT_FOUND, "The file cannot be found.\r\n"},
    {ERROR_PATH_NOT_FOUND, "The path cannot be found.\r\n"},
    {4, "Too many files are open.\r\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, "The handle is not valid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory to complete the operation.\r\n"},
    {ERROR_INVALID_DRIVE, "The volume or drive named does not exist.\r\n"},
    {19, "The medium is write protected.\r\n"},
    {ERROR_NOT_READY, "The drive is not ready.\r\n"},
    {ERROR_CRC, "A data error occurred while the device was read.\r\n"},
    {ERROR_NOT_DOS_DISK, "The volume does not hold a recognised file system.\r\n"},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning.\r\n"},
    {ERROR_SHARING_VIOLATION, "The file is in use by another process.\r\n"},
    {ERROR_INVALID_PARAMETER, "A parameter is not valid.\r\n"},
    {ERROR_DISK_FULL, "There is not enough space on the disk.\r\n"},
    {ERROR_INVALID_NAME, "The file name or volume label is not valid.\r\n"},
    {640, "The time-out period has elapsed.\r\n"},
    {JTE_DIRECTORY_INCOMPLETE, "The directory could not be read whole; some of its entries are missing.\r\n"},
    {JTE_SIZE_IMPOSSIBLE, "The file's size is larger than its volume can hold.\r\n"},
    {JTE_VOLUME_SHORT, "The volume is shorter than it says; the part past its device's end is missing.\r\n"},
};

}  // namespace

std::uint32_t CodeFromErrno(int error) {
    switch (error) {
    case 0: return NO_ERROR;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOMEDIUM:
    case ENXIO: return ERROR_NOT_READY;
    case EIO: return ERROR_CRC;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EFBIG: return ERROR_DISK_FULL;
    case ENAMETOOLONG:
    case EILSEQ: return ERROR_INVALID_NAME;
    default:
        // This is the one place that sets the value and nothing resets it, so it outlives later
        // calls that map cleanly. It belongs to a result only when that result came from this
        // branch on the same thread.
        lastUnmappedErrno = error;
        return ERROR_GEN_FAILURE;
    }
}

int LastUnmappedErrno() { return lastUnmappedErrno; }

bool LookupSystemMessage(std::uint32_t code, std::string& text) {
    for (const SystemMessage& message : kSystemMessages) {
        if (message.code == code) {
            text = message.text;
            return true;
        }
    }
    // text still holds whatever the caller had in it, so the return value must be tested first.
    return false;
}

std::string SystemMessageText(std::uint32_t code) {
    std::string text;
    if (!LookupSystemMessage(code, text)) {
        // The longest result, SYS4294967295, takes 13 characters and a terminator, so 16 bytes
        // hold any 32-bit code. Code 7 gives SYS0007.
        char fallback[16];
        std::snprintf(fallback, sizeof fallback, "SYS%04u", static_cast<unsigned>(code));
        return fallback;
    }
    // Breaks become spaces before the trimming, so a break inside a text would still part two
    // words, while the CR LF at its end goes with the trailing spaces.
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    while (!text.empty() && std::strchr(" \t\r\n", text.back())) text.pop_back();
    return text;
}

}  // namespace platform
