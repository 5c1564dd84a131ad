/*
 * Collects diagnostic text in memory and optionally in a file, and routes the library's output
 * there. The library calls a plain function, which finds the current log through an atomic
 * pointer; a mutex in each log guards its lines.
 */
#include "diagnostic_log.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>

#include "tessel.h"

namespace nalo {

struct DiagnosticLog::State {
    mutable std::mutex mutex;
    std::deque<std::string> lines;
    std::string pending;  // a line the library has not ended yet
};

DiagnosticLog::DiagnosticLog(std::string path, std::size_t lineLimit, std::size_t fileLimit)
    : path_(std::move(path)), lineLimit_(lineLimit ? lineLimit : 1), state_(std::make_unique<State>()) {
    std::error_code error;
    // On failure file_size returns the largest value, so !error must be tested after it. A failed
    // rename is ignored and the old file grows on.
    if (!path_.empty() && std::filesystem::file_size(path_, error) > fileLimit && !error)
        std::filesystem::rename(path_, path_ + ".old", error);
}

// Defined here because unique_ptr needs the complete State to delete it.
DiagnosticLog::~DiagnosticLog() = default;

void DiagnosticLog::append(const char* text) {
    if (!text) return;
    std::lock_guard lock(state_->mutex);
    if (!path_.empty()) {
        if (std::FILE* file = std::fopen(path_.c_str(), "a")) {
            std::fputs(text, file);
            std::fclose(file);
        }
    }
    // Text may arrive in pieces: "a\nb" then "c\n" gives the lines "a" and "bc".
    state_->pending += text;
    for (std::size_t end; (end = state_->pending.find('\n')) != std::string::npos;) {
        state_->lines.push_back(state_->pending.substr(0, end));
        state_->pending.erase(0, end + 1);
        if (state_->lines.size() > lineLimit_) state_->lines.pop_front();
    }
}

std::vector<std::string> DiagnosticLog::lines() const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> result(state_->lines.begin(), state_->lines.end());
    // The unfinished line comes on top of lineLimit_.
    if (!state_->pending.empty()) result.push_back(state_->pending);
    return result;
}

namespace {
std::atomic<DiagnosticLog*> installedLog{nullptr};
void Sink(const char* text) {
    if (DiagnosticLog* log = installedLog.load()) log->append(text);
}
}  // namespace

void InstallDiagnosticLog(DiagnosticLog* log) {
    installedLog = log;
    TesselSetDiagnosticSink(log ? &Sink : TESSEL_DIAGNOSTICS_DISCARD);
}

DiagnosticLog* InstalledDiagnosticLog() { return installedLog.load(); }

}  // namespace nalo
