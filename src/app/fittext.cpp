// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/fittext.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace tarnvik::app {

namespace {

// The width the style leaves for the label of a button drawn with `font`.
int labelRoom(const QPushButton* button, const QFont& font) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.fontMetrics = QFontMetrics(font);
    option.text = button->text();
    option.rect = QRect(QPoint(0, 0), button->size());
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
}

bool fitsWith(const QPushButton* button, const QFont& font) {
    // A mnemonic's "&" takes no room; the letters are measured as shown.
    const QString shown = QString(button->text()).remove(QLatin1Char('&'));
    return QFontMetrics(font).horizontalAdvance(shown) <= labelRoom(button, font);
}

} // namespace

bool buttonTextFits(const QPushButton* button) {
    return fitsWith(button, button->font());
}

void fitButtonText(QPushButton* button) {
    QFont font = button->font();
    if (fitsWith(button, font) || font.pixelSize() <= 0)
        return;
    const int smallest = font.pixelSize() - 2;
    while (font.pixelSize() > smallest && !fitsWith(button, font))
        font.setPixelSize(font.pixelSize() - 1);
    button->setFont(font);
}

} // namespace tarnvik::app
