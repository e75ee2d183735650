// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

#include <cstddef>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QTimer;
class LogView;

// The find bar of the log view: a small bar in the view's top right corner,
// in a strip the view keeps free above its lines while the bar is open, so no
// control of the window moves or changes size and no line is under the bar.
// Typing highlights the lines that hold the text (letter case ignored) and
// shows "N Treffer, Summe X Credits" for their amounts ("Keine Treffer" for
// none); the money labels of the window keep showing the whole view. Ctrl+F opens it, F3 and
// Shift+F3 go to the next and previous matching line (scrolled to and selected), Esc closes it.
//
// The search runs a short while after the last keystroke, so a fast typist
// does not search a million lines for every letter.
class FindBar : public QFrame {
    Q_OBJECT
  public:
    // Lies over `view`; the keys work anywhere in `window`. `separator` gives
    // the thousands separator of the money text when a sum is shown.
    FindBar(LogView* view, QWidget* window, std::function<std::string()> separator);

    // Shows the bar with the focus in its text field, all of it selected.
    void open();
    // Hides the bar and takes the highlights away.
    void close();
    // The next or previous matching line after or before the caret's line,
    // going round at the end; searches first when the text is still pending.
    void findNext();
    void findPrevious();
    // Searches now for the text typed, without waiting.
    void findNow();

    // How long typing waits before it searches.
    static constexpr int DebounceMs = 30;
    // Space around the bar in the view's strip.
    static constexpr int Gap = 2;

    QLineEdit* text() const { return Text; }
    QLabel* result() const { return Result; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void place();
    void retranslateUi();
    void go(bool forward);

    LogView* View;
    std::function<std::string()> Separator;
    QLineEdit* Text = nullptr;
    QLabel* Result = nullptr;
    QTimer* Debounce = nullptr;
};
