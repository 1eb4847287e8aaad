// SPDX-License-Identifier: MIT
// A panel in the look of a skinned control with no skin loaded and no
// caption bar: the face colour inside a raised three-dimensional frame.
#pragma once

#include <QWidget>

namespace tester {

class SkinPanel : public QWidget {
    Q_OBJECT
public:
    explicit SkinPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tester
