// SPDX-License-Identifier: MIT
// The five operations of the caller-ID box as the form calls them.
//
// Form1Logic talks to this interface only: LateBoundBox binds the real
// library by name at run time, the tests put a fake in its place. Each
// method is named after the function it stands for (receiveCID: BX_ReceiveCID).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace lineview {

class Box {
public:
    virtual ~Box() = default;
    virtual std::int32_t init() = 0;
    virtual std::int32_t setType(std::int32_t type) = 0;
    virtual std::int32_t getCount() = 0;
    // buffer: the caller's bytes; the library writes a number and a zero.
    virtual std::int32_t receiveCID(std::int32_t line, char* buffer) = 0;
    virtual std::int32_t free() = 0;
};

// Thrown at the first call of an operation that cannot be bound: the library
// cannot be loaded (function() is empty) or lacks the function.
class BindingError : public std::runtime_error {
public:
    BindingError(std::string library, std::string function, std::string detail);

    const std::string& library() const { return library_; }
    const std::string& function() const { return function_; }
    const std::string& detail() const { return detail_; }

private:
    std::string library_;
    std::string function_;
    std::string detail_;
};

} // namespace lineview
