// SPDX-License-Identifier: MIT
// The about box of Test.
//
// Controls and handlers keep the names of the window's design
// (`SpeedButton2`, `SpeedButton2Click`), so that the code reads side by side
// with it; everything else has this project's own names.
#pragma once

#include "modal_form.h"
#include "widgets/bevel_panel.h"
#include "widgets/skin_button_label.h"
#include "widgets/skin_panel.h"
#include "widgets/speed_button.h"

#include <QLabel>

namespace tester {

class TFormAbout : public ModalForm {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);

    BevelPanel* Panel1;
    SpeedButton* SpeedButton2;
    SkinPanel* bsSkinPanel2;
    QLabel* Image1;
    SkinButtonLabel* bsSkinButtonLabel31;
    SkinButtonLabel* bsSkinButtonLabel32;

    void SpeedButton2Click();
};

extern TFormAbout* FormAbout;

} // namespace tester
