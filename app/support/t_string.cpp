/*
 * Builds and transforms strings by value: the static and const operations leave their input alone
 * and return a new t_string. Lengths come from the stored text, so translate and replaceAll carry
 * zero bytes inside it through.
 */
#include "t_string.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace nalo {
namespace {
// Bytes of 0x80 and above never count, whether char is signed or not, so trimming cannot cut into
// a UTF-8 sequence.
bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

t_string::t_string(const char* text, std::size_t count) {
    // Stops at the first zero byte or after `count` bytes, so the text needs no terminator within
    // `count`.
    if (text) text_.assign(text, strnlen(text, count));
}

t_string t_string::printf(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (written < 0) buffer[0] = '\0';
    return t_string(buffer);
}

t_string t_string::trimRight() const {
    std::size_t end = text_.size();
    while (end > 0 && IsWhite(text_[end - 1])) --end;
    return t_string(text_.substr(0, end));
}

t_string t_string::translate(const char* from, const char* to, const t_string& text) {
    std::string result = text.text_;
    // Surplus characters of the longer list are ignored: from "ab" to "x" changes only 'a'.
    std::size_t pairs = std::min(std::strlen(from), std::strlen(to));
    for (char& c : result) {
        const void* found = c == '\0' ? nullptr : std::memchr(from, c, pairs);
        if (found) c = to[static_cast<const char*>(found) - from];
    }
    return t_string(std::move(result));
}

t_string t_string::replaceAll(const t_string& text, const char* what, const char* with) {
    std::size_t whatLength = std::strlen(what);
    // An empty `what` would match without advancing, and the loop below would never end.
    if (whatLength == 0 || text.text_.find(what) == std::string::npos) return text;
    std::string result;
    std::size_t position = 0;
    // The search resumes behind the match in the source, so inserted text is not searched: "aaa"
    // with "aa" to "b" gives "ba".
    for (std::size_t hit; (hit = text.text_.find(what, position)) != std::string::npos; position = hit + whatLength)
        result.append(text.text_, position, hit - position).append(with);
    result.append(text.text_, position, std::string::npos);
    return t_string(std::move(result));
}

}  // namespace nalo
