// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/findbar.h"

#include "app/accessible.h"
#include "app/coremessages.h"
#include "app/logview.h"
#include "shoplog/money.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <exception>

// Searches the log view for a text, tints the lines found, shows their number and sum, and steps
// through them. Typing starts a timer whose timeout runs findNow, which hands the found lines to
// the view; go then reads them back from the view, so the view holds the one copy of the result.
// Opening reserves a strip at the view's top, and closing gives it back and removes the tint. Key
// presses in the field and the view pass through eventFilter first, while the shortcuts belong to
// the window and work with the bar hidden.
FindBar::FindBar(LogView* view, QWidget* window, std::function<std::string()> separator)
    : QFrame(view), View(view), Separator(std::move(separator)) {
    setObjectName(QStringLiteral("FindBar"));
    tarnvik::app::setAccessibleRole(this, QAccessible::Grouping);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    Text = new QLineEdit(this);
    Text->setObjectName(QStringLiteral("findText"));
    Text->setClearButtonEnabled(true);
    Result = new QLabel(this);
    Result->setObjectName(QStringLiteral("findResult"));
    // Must follow the creation of Text and Result, which it uses, and the enabling of the clear
    // button, which it looks up among the field's children.
    retranslateUi();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(Text);
    layout->addWidget(Result);
    hide();

    Debounce = new QTimer(this);
    Debounce->setSingleShot(true);
    Debounce->setInterval(DebounceMs);
    connect(Debounce, &QTimer::timeout, this, &FindBar::findNow);
    // Starting a running timer begins its interval anew, so the search waits until typing has
    // paused for DebounceMs.
    connect(Text, &QLineEdit::textChanged, Debounce, qOverload<>(&QTimer::start));
    // A new or edited text drops the highlights; search it again.
    connect(View, &LogView::contentsChanged, this, [this] {
        if (isVisible())
            Debounce->start();
    });
    Text->installEventFilter(this);
    View->installEventFilter(this);

    const auto shortcut = [&](QKeySequence key, void (FindBar::*slot)()) {
        auto* s = new QShortcut(key, window);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::Find, &FindBar::open);
    shortcut(QKeySequence(Qt::Key_F3), &FindBar::findNext);
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), &FindBar::findPrevious);
}

void FindBar::place() {
    // The bar lies in a strip the view keeps free at its top, inside its
    // frame, so no line of the log is ever under it.
    const int frame = View->frameWidth();
    // At most 360 wide; in a view 300 wide with a frame of 1 the bar gets 298 less a gap on either
    // side.
    const int width = std::min(View->width() - 2 * frame - 2 * Gap, 360);
    const int height = sizeHint().height();
    resize(width, height);
    move(View->width() - frame - width - Gap, frame + Gap);
    View->setTopStrip(height + 2 * Gap);
}

void FindBar::open() {
    place();
    show();
    raise();
    Text->setFocus(Qt::ShortcutFocusReason);
    Text->selectAll();
    // Closing removed the tint but kept the text, so a text left from last time is searched again
    // at once.
    if (!Text->text().isEmpty())
        findNow();
}

void FindBar::close() {
    // A timeout still pending would otherwise run findNow after closing and tint lines with no bar
    // shown.
    Debounce->stop();
    hide();
    View->setTopStrip(0);
    View->setFoundLines({});
    View->setFocus(Qt::OtherFocusReason);
}

void FindBar::findNow() {
    // This may be called ahead of the timeout, which would then repeat the same search.
    Debounce->stop();
    const QString needle = Text->text();
    if (needle.isEmpty()) {
        Result->clear();
        View->setFoundLines({});
        return;
    }
    try {
        tarnvik::shoplog::FindResult found = View->findLines(needle);
        const std::string separator = Separator ? Separator() : ",";
        if (found.count() == 0)
            Result->setText(tr("Keine Treffer"));
        else if (found.count() == 1)
            Result->setText(tr("1 Treffer, Summe %1 Credits")
                                .arg(QString::fromStdString(tarnvik::shoplog::moneyNumber(
                                    static_cast<long double>(found.sum), separator))));
        else
            Result->setText(tr("%1 Treffer, Summe %2 Credits")
                                .arg(QString::fromStdString(tarnvik::shoplog::countText(
                                         static_cast<std::uint64_t>(found.count()), separator)),
                                     QString::fromStdString(tarnvik::shoplog::moneyNumber(
                                         static_cast<long double>(found.sum), separator))));
        // Moved out last, after the count and sum have been read from the result.
        View->setFoundLines(std::move(found.lines));
    } catch (const std::exception& e) {
        // An amount that does not fit: the sum cannot be given, the message says why.
        Result->setText(tarnvik::app::coreErrorText(QString::fromStdString(e.what())));
        // Removes the tint of the previous search, which would not belong to the message now
        // shown.
        View->setFoundLines({});
    }
    tarnvik::app::announce(this, "find", Result->text());
}

void FindBar::go(bool forward) {
    if (!isVisible()) {
        open();
        return;
    }
    // A running timer means the text or the log has changed since the last search, so the found
    // lines are brought up to date before stepping.
    if (Debounce->isActive())
        findNow();
    const std::vector<std::size_t>& lines = View->foundLines();
    if (lines.empty())
        return;
    const std::size_t at = View->caret().line;
    std::size_t line = 0;
    if (forward) {
        const auto it = std::upper_bound(lines.begin(), lines.end(), at);
        line = it == lines.end() ? lines.front() : *it;
    } else {
        const auto it = std::lower_bound(lines.begin(), lines.end(), at);
        line = it == lines.begin() ? lines.back() : *std::prev(it);
    }
    // Moves the caret to the line, from which the next step starts. Lines count from zero here, so
    // the announcement adds one.
    View->selectLine(line);
    // The focus may stay in the search field: the line found is said.
    tarnvik::app::announce(this, "find", tr("Zeile %1: %2").arg(line + 1).arg(View->line(line)));
}

void FindBar::findNext() {
    go(true);
}

void FindBar::findPrevious() {
    go(false);
}

void FindBar::retranslateUi() {
    setAccessibleName(tr("Suchen im Log"));
    Text->setAccessibleName(tr("Suchtext"));
    Text->setAccessibleDescription(
        tr("Markiert die Zeilen mit diesem Text; F3 und Umschalt+F3 gehen zur nächsten und "
           "vorigen, Esc schließt die Suche."));
    Result->setAccessibleDescription(tr("Treffer"));
    // The field's clear button.
    for (QToolButton* clear : Text->findChildren<QToolButton*>())
        clear->setAccessibleName(tr("Suchtext leeren"));
}

void FindBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        // The result line of the open bar is worded again for the text
        // searched; a closed bar tints no lines.
        if (isVisible() && !Result->text().isEmpty())
            findNow();
    }
    QFrame::changeEvent(event);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    // With the bar hidden, keys go on to the view and field untouched.
    if (event->type() == QEvent::KeyPress && isVisible()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            close();
            return true;
        }
        // Return counts in the field alone, so the view keeps its own use of the key. Testing just
        // the Shift bit lets the keypad's Enter, which carries a modifier of its own, work too.
        if (watched == Text && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            go(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    // The bar's width and position depend on the view's width. The event is not consumed here, so
    // the view still handles its resize.
    if (watched == View && event->type() == QEvent::Resize && isVisible())
        place();
    return QFrame::eventFilter(watched, event);
}
