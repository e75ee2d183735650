// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/orgspinbox.h"

#include "platform/text.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QProxyStyle>

#include <algorithm>

namespace {

// A held arrow button repeats after 400 ms, then every 100 ms.
class RepeatTimingStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_SpinBox_ClickAutoRepeatThreshold)
            return 400;
        if (hint == SH_SpinBox_ClickAutoRepeatRate)
            return 100;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

OrgSpinBox::OrgSpinBox(QWidget* parent) : QAbstractSpinBox(parent) {
    auto* style = new RepeatTimingStyle;
    // QWidget::setStyle does not take ownership of the style, so the box becomes its parent and
    // deletes it.
    style->setParent(this);
    setStyle(style);
    setKeyboardTracking(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    connect(lineEdit(), &QLineEdit::textChanged, this, &OrgSpinBox::textChanged);
    // Set before the accessibility connection below exists, so the starting 0 is not told as a
    // change.
    lineEdit()->setText(QStringLiteral("0"));
    // Every new value is told to screen readers, as QSpinBox tells its own.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        QAccessibleValueChangeEvent changed(this, value());
        QAccessible::updateAccessibility(&changed);
    });
}

// A maximum below the minimum is raised to it, as std::clamp needs that order: setRange(10, 5)
// gives 10 to 10. The shown text is not adapted here.
void OrgSpinBox::setRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
}

int OrgSpinBox::value() const {
    // The result may lie outside the range: with 0 to 100, a typed "250" gives 250 until the focus
    // is lost.
    if (const auto v = tarnvik::tryStrToInt(text().toStdString()))
        return *v;
    return minimum_;
}

void OrgSpinBox::setValue(int value) {
    lineEdit()->setText(QString::number(std::clamp(value, minimum_, maximum_)));
}

void OrgSpinBox::stepBy(int steps) {
    // Added as long long, so a step up from a typed 2147483647 cannot overflow. With 0 to 100, a
    // step up from 250 gives 251, shown as 100.
    const long long next = static_cast<long long>(value()) + steps;
    setValue(static_cast<int>(std::clamp<long long>(next, minimum_, maximum_)));
    selectAll();
}

QAbstractSpinBox::StepEnabled OrgSpinBox::stepEnabled() const {
    return StepUpEnabled | StepDownEnabled;
}

QValidator::State OrgSpinBox::validate(QString&, int&) const {
    // Keys are filtered as they are typed; pasted text is taken as it is.
    return QValidator::Acceptable;
}

void OrgSpinBox::fixup(QString&) const {}

void OrgSpinBox::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    const bool command =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Only a single printable character is filtered. Backspace, arrow keys and shortcuts with
    // Ctrl, Alt or Meta go on to the base class.
    if (!command && typed.size() == 1 && typed.front().isPrint()) {
        const QChar c = typed.front();
        const QString decimal = locale().decimalPoint();
        const bool accepted = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                              c == QLatin1Char('+') || c == QLatin1Char('-') ||
                              (!decimal.isEmpty() && c == decimal.front());
        if (!accepted) {
            QApplication::beep();
            event->accept();
            return;
        }
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void OrgSpinBox::focusOutEvent(QFocusEvent* event) {
    QAbstractSpinBox::focusOutEvent(event);
    // Writing the value back limits the text: with 0 to 100, "250" becomes "100", and text that is
    // not an integer becomes the minimum.
    setValue(value());
}
