// The application's owning string: a thin type over std::string with the operations the
// dialogs, the list and the language loader use. Comparisons order by unsigned bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nalo {

class t_string {
public:
    t_string() = default;
    t_string(const char* text) : text_(text ? text : "") {}  // NOLINT: converts like the C strings it replaces
    t_string(const char* text, std::size_t count);
    t_string(std::string text) : text_(std::move(text)) {}  // NOLINT
    t_string(std::string_view text) : text_(text) {}         // NOLINT

    // printf-style construction through a 256-byte buffer: at most 255 characters.
    static t_string printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

    const char* c_str() const { return text_.c_str(); }
    const std::string& str() const { return text_; }
    std::size_t length() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    void assign(const char* text) { text_ = text ? text : ""; }

    t_string& operator+=(const char* text);
    t_string& operator+=(const t_string& text);
    friend t_string operator+(const t_string& left, const char* right);

    // A new string of the last `count` characters (all of them when shorter).
    t_string right(std::size_t count) const;
    t_string trimRight() const;
    t_string trimLeft() const;
    bool isBlank() const;

    // A copy of `text` in which each character found in `from` becomes the character at
    // the same position in `to`.
    static t_string translate(const char* from, const char* to, const t_string& text);
    // Every occurrence of `what`, left to right without overlap, replaced by `with`.
    static t_string replaceAll(const t_string& text, const char* what, const char* with);

    friend int Compare(const t_string& left, const char* right);
    friend bool operator==(const t_string& a, const t_string& b) { return a.text_ == b.text_; }
    friend bool operator==(const t_string& a, const char* b) { return Compare(a, b) == 0; }
    friend bool operator!=(const t_string& a, const t_string& b) { return !(a == b); }
    friend bool operator!=(const t_string& a, const char* b) { return !(a == b); }
    friend bool operator<(const t_string& a, const t_string& b) { return Compare(a, b.c_str()) < 0; }
    friend bool operator<(const t_string& a, const char* b) { return Compare(a, b) < 0; }
    friend bool operator>(const t_string& a, const t_string& b) { return Compare(a, b.c_str()) > 0; }
    friend bool operator>(const t_string& a, const char* b) { return Compare(a, b) > 0; }
    friend bool operator<=(const t_string& a, const t_string& b) { return Compare(a, b.c_str()) <= 0; }
    friend bool operator<=(const t_string& a, const char* b) { return Compare(a, b) <= 0; }
    friend bool operator>=(const t_string& a, const t_string& b) { return Compare(a, b.c_str()) >= 0; }
    friend bool operator>=(const t_string& a, const char* b) { return Compare(a, b) >= 0; }

private:
    std::string text_;
};

}  // namespace nalo
