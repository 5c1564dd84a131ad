#include "strtokens.h"

#include <cstdint>

namespace nalo {
namespace {
// The thread's scanning position: an offset, never a pointer, so a position left behind
// by an object that is gone cannot be followed into freed memory.
thread_local std::size_t threadPosition = 0;
}  // namespace

strtokens::strtokens(const char* text, const char* separators)
    : text_(text ? text : ""), separators_(separators ? separators : "") {}

t_string strtokens::next() {
    std::size_t position = firstCall_ ? 0 : threadPosition;
    firstCall_ = false;
    if (position > text_.size()) position = text_.size();
    std::size_t begin = text_.find_first_not_of(separators_, position);
    if (begin == std::string::npos) {
        threadPosition = text_.size();
        return t_string();
    }
    std::size_t end = text_.find_first_of(separators_, begin);
    if (end == std::string::npos) end = text_.size();
    threadPosition = end < text_.size() ? end + 1 : end;
    return t_string(text_.substr(begin, end - begin));
}

}  // namespace nalo
