// The application's owning string: a thin type over std::string with the operations the
// language loader, the filter and the national formatting use.
#pragma once

#include <cstddef>
#include <string>

namespace nalo {

class t_string {
public:
    t_string() = default;
    t_string(const char* text) : text_(text ? text : "") {}  // NOLINT: converts like the C strings it replaces
    t_string(const char* text, std::size_t count);
    t_string(std::string text) : text_(std::move(text)) {}  // NOLINT

    // printf-style construction through a 256-byte buffer: at most 255 characters.
    static t_string printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

    const char* c_str() const { return text_.c_str(); }
    const std::string& str() const { return text_; }
    bool empty() const { return text_.empty(); }
    // A copy without trailing white space.
    t_string trimRight() const;

    // A copy of `text` in which each character found in `from` becomes the character at
    // the same position in `to`.
    static t_string translate(const char* from, const char* to, const t_string& text);
    // Every occurrence of `what`, left to right without overlap, replaced by `with`.
    static t_string replaceAll(const t_string& text, const char* what, const char* with);

    friend bool operator==(const t_string& a, const t_string& b) { return a.text_ == b.text_; }
    friend bool operator==(const t_string& a, const char* b) { return a.text_ == (b ? b : ""); }


private:
    std::string text_;
};

}  // namespace nalo
