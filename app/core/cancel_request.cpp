/*
 * Carries a stop request in two forms, a flag for polling code and the cancel words inside the
 * volume, and keeps the two in step when a request races with the start of the work.
 */
#include "cancel_request.h"

namespace nalo {

void SetCancelWord(std::uint32_t& word, bool raised) { std::atomic_ref<std::uint32_t>(word).store(raised ? 1u : 0u); }

bool CancelWordRaised(const std::uint32_t& word) {
    return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(word)).load() != 0;
}

void SetVolumeCancel(VolumeContext* volume, CancelWords words, bool raised) {
    if (volume == nullptr) return;
    const auto bits = static_cast<std::uint8_t>(words);
    if ((bits & static_cast<std::uint8_t>(CancelWords::Copy)) != 0) SetCancelWord(volume->copyCancel, raised);
    if ((bits & static_cast<std::uint8_t>(CancelWords::Scan)) != 0) SetCancelWord(volume->scanCancel, raised);
}

void CancelRequest::request() {
    // The flag goes up before the words. begin() clears the words and then reads the flag, so it
    // either sees this request and raises them again, or has cleared them before they are raised
    // here.
    flag_ = true;
    SetVolumeCancel(volume_, words_, true);
}

void CancelRequest::rearm(VolumeContext* volume, CancelWords words) {
    volume_ = volume;
    words_ = words;
    flag_ = false;
}

void CancelRequest::begin() {
    SetVolumeCancel(volume_, words_, false);
    if (flag_.load()) SetVolumeCancel(volume_, words_, true);  // asked to stop before the work began
}

}  // namespace nalo
