// SPDX-License-Identifier: MIT
#include "dialog.h"

#include "cjk_fonts.h"
#include "jpeg_decoder.h"
#include "system_colours.h"

#include <QFile>

namespace tester {

TFormDialog* FormDialog = nullptr;

namespace {

// The dialog picture is kept as the JPEG stream it was drawn as.
QPixmap dialogPicture()
{
    QFile file(QStringLiteral(":/tester/dialog.jpg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QPixmap::fromImage(decodeJpeg(file.readAll()));
}

TransparentButton* makeButton(const QString& name, const QString& text, const QString& glyph,
                              int left, QWidget* parent)
{
    auto* button = new TransparentButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(left, 114, 78, 29);
    button->setFont([] {
        QFont font = songFont(13);
        font.setFixedPitch(true);
        return font;
    }());
    button->setGlyph(loadGlyph(glyph));
    return button;
}

} // namespace

TFormDialog::TFormDialog(QWidget* parent) : ModalForm(parent)
{
    setObjectName(QStringLiteral("FormDialog"));
    setWindowTitle(QStringLiteral("提示信息"));
    resize(298, 154);

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setBevels(Bevel::Lowered, Bevel::Raised);
    Panel1->setColour(colours::menu);
    setFillPanel(Panel1);

    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(124, 16, 161, 97);
    Label1->setTextFormat(Qt::PlainText); // a message is shown as it is
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setFont(songFont(15));
    Label1->setText(QStringLiteral("Label1"));

    Image = new QLabel(Panel1);
    Image->setObjectName(QStringLiteral("Image"));
    // The design size; the picture itself is decoded when the box is first
    // shown (see showEvent).
    Image->setGeometry(12, 12, 100, 75);

    ButtonOk = makeButton(QStringLiteral("ButtonOk"), QStringLiteral("确 认  "),
                          QStringLiteral(":/tester/check.bmp"), 83, Panel1);
    ButtonClose = makeButton(QStringLiteral("ButtonClose"), QStringLiteral("关 闭  "),
                             QStringLiteral(":/tester/cross.bmp"), 139, Panel1);
    ButtonCancel = makeButton(QStringLiteral("ButtonCancel"), QStringLiteral("取 消  "),
                              QStringLiteral(":/tester/prohibition.bmp"), 203, Panel1);
    connect(ButtonOk, &QAbstractButton::clicked, this, &TFormDialog::ButtonOkClick);
    connect(ButtonClose, &QAbstractButton::clicked, this, &TFormDialog::ButtonCloseClick);
    connect(ButtonCancel, &QAbstractButton::clicked, this, &TFormDialog::ButtonCancelClick);
}

void TFormDialog::showEvent(QShowEvent* event)
{
    // The box shows only when something has gone wrong, often never: the
    // picture is kept as its JPEG stream until then, so a run without an
    // error box never decodes it (nor runs the decoder's code).
    if (!pictureShown_) {
        pictureShown_ = true;
        const QPixmap picture = dialogPicture();
        Image->setPixmap(picture);
        // Sized to the picture; a damaged picture leaves the design size, empty.
        if (!picture.isNull())
            Image->resize(picture.size());
    }
    ModalForm::showEvent(event);
}

void TFormDialog::ButtonOkClick()
{
    done(mrYes);
}

void TFormDialog::ButtonCloseClick()
{
    done(mrNo);
}

void TFormDialog::ButtonCancelClick()
{
    done(mrNo);
}

void ShowErrorMessage(const QString& message)
{
    FormDialog->setWindowTitle(QStringLiteral("错误消息"));
    FormDialog->Label1->setText(message);
    FormDialog->ButtonClose->setVisible(true);
    FormDialog->ButtonOk->setVisible(false);
    FormDialog->ButtonCancel->setVisible(false);
    FormDialog->showModal(); // 7 from ButtonClose, 2 from the close box: both ignored
}

} // namespace tester
