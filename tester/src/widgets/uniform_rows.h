// SPDX-License-Identifier: MIT
// The geometry of a list box: rows of one height, each as wide as the list,
// one under the other from the top, and a vertical scroll bar that counts
// rows (its value is the row shown at the top). Everything is worked out
// from the number of rows, the row height and the height of the view, so
// adding rows or emptying the list costs the same for 15 rows as for 400.
#pragma once

namespace tester {

struct UniformRows {
    // Where a row is to show when it is scrolled to (QAbstractItemView's
    // scroll hints).
    enum class Place { EnsureVisible, AtTop, AtBottom, AtCenter };

    int count = 0;      // rows
    int rowHeight = 0;  // pixels
    int viewHeight = 0; // the viewport's height in pixels

    // The rows wholly inside the view.
    int rowsInView() const { return rowHeight > 0 ? viewHeight / rowHeight : 0; }
    // Whether every row fits, so that the list needs no scroll bar.
    bool fits() const { return count * rowHeight <= viewHeight; }
    // The scroll bar's page step and maximum: all rows in one page when they
    // fit, otherwise the rows wholly in view.
    int pageStep() const { return fits() ? count + 1 : rowsInView(); }
    int lastTop() const { return fits() ? 0 : count - rowsInView(); }
    // The row at y (in the list's own coordinates, 0 at the first row's
    // top), or -1 below the last row or above the first.
    int rowAt(int y) const;
    // The scroll bar value that shows row at place, from value: a row that
    // is wholly in view stays where it is for EnsureVisible; one above goes
    // to the top, one below to the bottom.
    int scrollValueFor(int row, Place place, int value) const;
    // The row a page up or down from row: the row wholly in view at the
    // other end of the page, so that one row of the old page stays in view.
    int pageUp(int row) const;
    int pageDown(int row) const;

private:
    // How many rows up to and including row fit in the view (at least one).
    int rowsEndingAt(int row) const;
};

} // namespace tester
