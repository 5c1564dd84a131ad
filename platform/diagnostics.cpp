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

void Diagnostic(const char* format, ...) {
    if (currentSink.load() == kDiscardDiagnostics) return;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        va_end(args);
        return;
    }
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    if (DiagnosticSink sink = currentSink.load()) {
        sink(text.data());
    } else {
        std::fputs(text.data(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace platform
