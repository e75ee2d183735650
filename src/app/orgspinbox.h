// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractSpinBox>

// The org percentage box. Unlike QSpinBox it keeps whatever integer the user
// types, also outside its range, until it loses the focus; only then is the
// text limited to the range. Its value is its text read as an integer, or the
// minimum when the text is not one.
class OrgSpinBox : public QAbstractSpinBox {
    Q_OBJECT
    // Read by Qt's accessibility interface of spin boxes: a screen reader
    // hears the value and its range as a QSpinBox gives them.
    Q_PROPERTY(int minimum READ minimum)
    Q_PROPERTY(int maximum READ maximum)
    Q_PROPERTY(int value READ value WRITE setValue USER true)
  public:
    explicit OrgSpinBox(QWidget* parent = nullptr);

    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    void setRange(int minimum, int maximum);

    int value() const;
    // Shows `value` limited to the range. Fires textChanged only when the
    // shown text changes.
    void setValue(int value);

    void stepBy(int steps) override;

  signals:
    // Fires whenever the text changes, by the user or by the program, and only then.
    void textChanged(const QString& text);

  protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    int minimum_ = 0;
    int maximum_ = 100;
};
