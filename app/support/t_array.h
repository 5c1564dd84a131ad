// A list of owned elements under its own mutex: every operation, reads included, holds
// the lock for its whole duration, so one thread may append while another reads (the
// filter's type list is appended to by the scan and read by the dialog).
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace nalo {

template <typename T>
class t_array {
public:
    t_array() = default;
    t_array(const t_array&) = delete;
    t_array& operator=(const t_array&) = delete;

    // Appends a copy and returns its index.
    std::size_t add(const T& element) {
        std::lock_guard lock(mutex_);
        elements_.push_back(element);
        return elements_.size() - 1;
    }
    // Appends a copy unless `same` holds for an element already there, in one locked step.
    // Returns whether it was added.
    bool addUnless(const T& element, const std::function<bool(const T&, const T&)>& same) {
        std::lock_guard lock(mutex_);
        for (const T& existing : elements_)
            if (same(existing, element)) return false;
        elements_.push_back(element);
        return true;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        elements_.clear();
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return elements_.size();
    }
    // A copy of the element, or a default element for an index past the end.
    T at(std::size_t index) const {
        std::lock_guard lock(mutex_);
        return index < elements_.size() ? elements_[index] : T();
    }
    // Walks the elements under the lock; the walk stops when `visit` returns false.
    void forEach(const std::function<bool(std::size_t, const T&)>& visit) const {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < elements_.size(); ++i)
            if (!visit(i, elements_[i])) return;
    }
    std::vector<T> snapshot() const {
        std::lock_guard lock(mutex_);
        return elements_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<T> elements_;
};

}  // namespace nalo
