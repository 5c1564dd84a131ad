// The one way the application stops work in progress: a request any thread may raise
// once, that the work polls between its steps, and that reaches the library's own
// cancel words of the volume (a long JFSFind watches scanCancel, a JFSReadAll
// copyCancel) with the plain store of 1 the library asks for. Plain C++.
#pragma once

#include <atomic>
#include <cstdint>

#include "volume_records.h"

namespace nalo {

// Which of the volume's cancel words a request reaches.
enum class CancelWords : std::uint8_t {
    None = 0,
    Copy = 1,         // copyCancel: a running JFSReadAll or JFSRead stops
    Scan = 2,         // scanCancel: a running JFSFind stops
    CopyAndScan = 3,  // a save in recovery mode stops its directory reads as well
};

// One store to a cancel word of a volume, seen by the library's thread at once.
void SetCancelWord(std::uint32_t& word, bool raised);
bool CancelWordRaised(const std::uint32_t& word);
// Raises (or clears) the words `words` names of `volume`; nothing for a null volume.
void SetVolumeCancel(VolumeContext* volume, CancelWords words, bool raised);

class CancelRequest {
public:
    CancelRequest() = default;
    CancelRequest(VolumeContext* volume, CancelWords words) : volume_(volume), words_(words) {}
    CancelRequest(const CancelRequest&) = delete;
    CancelRequest& operator=(const CancelRequest&) = delete;

    // From any thread: the work stops at its next step, a library call in hand at its next block.
    void request();
    bool requested() const { return flag_.load(); }
    // Before the work begins: no request, and the volume's words cleared (a request made
    // already stays, and is passed on to the words again).
    void begin();
    // For a worker that runs again: a new volume, no request.
    void rearm(VolumeContext* volume, CancelWords words);
    // For the code that polls a plain flag.
    const std::atomic<bool>& flag() const { return flag_; }

private:
    std::atomic<bool> flag_{false};
    VolumeContext* volume_ = nullptr;
    CancelWords words_ = CancelWords::None;
};

}  // namespace nalo
