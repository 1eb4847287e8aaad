// SPDX-License-Identifier: MIT
#include "uniform_rows.h"

#include <algorithm>

namespace tester {

// Turns row numbers into pixels and scroll values by integer arithmetic alone, with no state
// beyond the three public fields. EnsureVisible is first settled into one of the other places or
// into no move at all; the paging functions keep their result inside the list.
int UniformRows::rowAt(int y) const
{
    if (rowHeight <= 0 || y < 0 || y >= count * rowHeight)
        return -1;
    return y / rowHeight;
}

int UniformRows::rowsEndingAt(int row) const
{
    // The upper bound needs row to be 0 or more. With 10 rows in view, row 14 gives 10 and row 3
    // gives 4, so AtBottom yields 5 and 0, never a negative value.
    return std::clamp(rowsInView(), 1, row + 1);
}

int UniformRows::scrollValueFor(int row, Place place, int value) const
{
    if (place == Place::EnsureVisible && rowHeight > 0) {
        const int top = (row - value) * rowHeight;
        if (top < 0)
            place = Place::AtTop;
        else if (top + rowHeight > viewHeight)
            place = Place::AtBottom;
        else
            return value;
    }
    switch (place) {
    case Place::AtTop:
        return row;
    case Place::AtBottom:
        return row - rowsEndingAt(row) + 1;
    case Place::AtCenter:
        return row - rowsEndingAt(row) / 2;
    case Place::EnsureVisible:
        break;
    }
    return value;
}

int UniformRows::pageUp(int row) const
{
    return std::max(0, row - std::max(1, rowsInView() - 1));
}

int UniformRows::pageDown(int row) const
{
    return std::min(count - 1, row + std::max(1, rowsInView() - 1));
}

} // namespace tester
