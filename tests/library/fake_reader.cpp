// A reader plug-in for the binding tests: exports the entry points by ordinal and
// records every call it gets, with what it saw of the context at that moment.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "reader_plugin.h"
#include "tessel.h"

namespace {

// One line for each recorded call, in call order. It lasts as long as the module stays loaded, so
// a test has to reset it to see just its own calls.
std::string events;

// Declared apart from its definition because GCC does not accept the attribute on a definition in
// this position. It makes the compiler check the arguments against the format.
void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line longer than 511 characters is cut, not overrun.
void Record(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    events += line;
    events += '\n';
}

// Finds out whether the device is open at this moment by really reading its first sector through
// the context's reader. A missing reader is tested first because it could not be called, and any
// failing code counts as "closed".
const char* DeviceState(VolumeContext* volume) {
    unsigned char sector[512];
    if (volume->readSectors == nullptr) return "no-reader";
    return volume->readSectors(volume, 0, sizeof sector, sector, 0) == 0 ? "readable" : "closed";
}

// Has to differ from the 0 that JFSReadEA gives for a real volume, or a self-call could not be
// told from a call that reached another module.
constexpr uint32_t kSelfCallMarker = 0x5E1F;

}  // namespace

extern "C" {

// The pointer is valid until the next recorded call or reset changes the string, so a caller that
// needs the text longer must copy it.
TESSEL_EXPORT const char* FakeReaderEvents() { return events.c_str(); }
TESSEL_EXPORT void FakeReaderReset() { events.clear(); }

TESSEL_EXPORT uint32_t JFSReadEA(VolumeContext* volume, uint32_t inode, uint32_t reserved, void* buffer) {
    if (volume == nullptr) return kSelfCallMarker;  // only this module answers so
    Record("readEA %u %u %p", inode, reserved, buffer);
    return 0;
}

TESSEL_EXPORT uint32_t JFSOpen(const char* drive, VolumeContext* volume) {
    ReaderBinding* binding = volume->binding;
    // The binding must already be filled in when open is called, and its pointers must be this
    // module's own functions.
    bool bound = binding != nullptr && binding->open == &JFSOpen && binding->readEA == &JFSReadEA;
    // A call to another entry point of this module must stay inside it.
    bool selfCall = JFSReadEA(nullptr, 0, 0, nullptr) == kSelfCallMarker;
    Record("open %s %s %s %s", FAKE_READER_NAME, bound ? "bound" : "unbound", DeviceState(volume),
           selfCall ? "self-call-stays" : "self-call-escapes");
    (void)drive;
    // The two fields must agree: 2 to the power of 12 is 4096.
    volume->blockSize = 4096;
    volume->l2BlockSize = 12;
    return 0;
}

TESSEL_EXPORT uint32_t JFSClose(VolumeContext* volume) {
    // The device is probed during the call, so the event shows whether the library still holds it
    // open while the reader closes.
    Record("close %s", DeviceState(volume));
    return 77;  // ignored by the library
}

TESSEL_EXPORT uint32_t JFSRead(VolumeContext*, uint32_t inode, uint32_t reserved, uint64_t offset, void* buffer,
                               uint32_t* length) {
    Record("read %u %u %" PRIu64 " %p %p", inode, reserved, offset, buffer, static_cast<void*>(length));
    // This and the stubs below each return a different code, so a test can tell which entry point
    // answered. The buffers are recorded as addresses and left untouched.
    return 101;
}

TESSEL_EXPORT uint32_t JFSFind(VolumeContext*, FileEntry* entries, uint32_t start, uint32_t reserved,
                               uint32_t* count, uint32_t all) {
    Record("find %p %u %u %p %u", static_cast<void*>(entries), start, reserved, static_cast<void*>(count), all);
    return 103;
}

TESSEL_EXPORT uint32_t JFSReadDir(VolumeContext*, FileEntry* entries, uint32_t directory, uint32_t reserved,
                                  uint32_t* count, uint32_t skip, uint32_t all) {
    Record("readDir %p %u %u %p %u %u", static_cast<void*>(entries), directory, reserved, static_cast<void*>(count),
           skip, all);
    return 106;
}

TESSEL_EXPORT uint32_t JFSReadAll(VolumeContext*, uint32_t semaphore, uint32_t file, uint32_t inode,
                                  uint32_t reserved, uint64_t* blocks) {
    Record("readAll %u %u %u %u %p", semaphore, file, inode, reserved, static_cast<void*>(blocks));
    return 107;
}

TESSEL_EXPORT uint32_t JFSQueryRecoverable(VolumeContext*, uint32_t inode, uint32_t reserved, RecoverableShare* share) {
    Record("recoverable %u %u %p", inode, reserved, static_cast<void*>(share));
    // Written without a null check, so callers must pass a real share. The value shows that the
    // caller's own structure reached the plug-in.
    share->percent = 42;
    return 109;
}

// Brings functions of different signatures to one pointer type for the table. Whoever takes an
// entry out must cast it back to its real type before calling it.
#define ENTRY(f) reinterpret_cast<void (*)()>(&f)
// Ends with a zero ordinal and a null pointer, since the table carries no length. Building with
// FAKE_READER_LACKS_READ_DIR drops one row, though the function itself stays, which gives a
// plug-in that lacks an entry point.
const ModuleOrdinal ModuleOrdinalTable[] = {
    {READER_ORDINAL_OPEN, ENTRY(JFSOpen)},
    {READER_ORDINAL_READ, ENTRY(JFSRead)},
    {READER_ORDINAL_FIND, ENTRY(JFSFind)},
    {READER_ORDINAL_READ_EA, ENTRY(JFSReadEA)},
    {READER_ORDINAL_CLOSE, ENTRY(JFSClose)},
#ifndef FAKE_READER_LACKS_READ_DIR
    {READER_ORDINAL_READ_DIR, ENTRY(JFSReadDir)},
#endif
    {READER_ORDINAL_READ_ALL, ENTRY(JFSReadAll)},
    {READER_ORDINAL_QUERY_RECOVERABLE, ENTRY(JFSQueryRecoverable)},
    {0, nullptr},
};

}  // extern "C"
