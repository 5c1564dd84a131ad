/*
 * Formats diagnostic lines and passes each to the installed sink or, without one, to the standard
 * stream chosen by the public function called. The sink is one atomic pointer shared by all
 * threads.
 */
#include "diagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace platform {
namespace {
std::atomic<DiagnosticSink> currentSink{nullptr};
}

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink) { return currentSink.exchange(sink); }
DiagnosticSink CurrentDiagnosticSink() { return currentSink.load(); }

namespace {

void Emit(std::FILE* fallback, const char* format, va_list args) {
    if (currentSink.load() == kDiscardDiagnostics) return;
    // The first vsnprintf only measures and uses up its argument list, so it works on a copy and
    // args stays fresh for the real formatting.
    va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) return;
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    if (DiagnosticSink sink = currentSink.load()) {
        sink(text.data());
    } else {
        std::fputs(text.data(), fallback);
        // Flushed so that the line is out even if the process dies next.
        std::fflush(fallback);
    }
}

}  // namespace

void Diagnostic(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Emit(stdout, format, args);
    va_end(args);
}

void ErrorDiagnostic(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Emit(stderr, format, args);
    va_end(args);
}

}  // namespace platform
