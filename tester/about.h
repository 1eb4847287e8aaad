// The about box of Test.
#pragma once

#include "widgets/bevel_panel.h"
#include "widgets/skin_button_label.h"
#include "widgets/skin_panel.h"
#include "widgets/speed_button.h"

#include <QDialog>
#include <QLabel>

namespace tester {

class TFormAbout : public QDialog {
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

    // Shows the box modally; the caller's timers go on in its nested loop.
    int showModal();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

extern TFormAbout* FormAbout;

} // namespace tester
