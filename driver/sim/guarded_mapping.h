// SPDX-License-Identifier: MIT
// A shared mapping of a file that survives the file being cut short while
// it is mapped. Touching a page past the end of a file raises SIGBUS,
// which would kill the program. The library's SIGBUS handler puts a page of
// zeros in place of such a page (the access then completes and reads
// zeros) and marks the mapping as faulted; its owner sees that and opens
// the file afresh. Faults outside our mappings go to the handler that was
// there before, so the program's own handling is kept.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace cidbox {

class GuardedMapping {
public:
    // Maps `size` bytes of `fd` shared, read and write. Nothing on failure,
    // with *error set.
    static std::unique_ptr<GuardedMapping> map(int fd, size_t size, std::string* error);
    ~GuardedMapping();
    GuardedMapping(const GuardedMapping&) = delete;
    GuardedMapping& operator=(const GuardedMapping&) = delete;

    void* data() const { return data_; }
    size_t size() const { return size_; }
    // True once an access went past the end of the file; what was read
    // from then on may be zeros, what was written is lost.
    bool faulted() const;

private:
    GuardedMapping(void* data, size_t size, int slot) : data_(data), size_(size), slot_(slot) {}

    void* data_;
    size_t size_;
    int slot_;
};

} // namespace cidbox
