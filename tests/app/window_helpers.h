// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the window tests read off the controls: the texts of a list or box,
// the selected entries, the log view's lines and a money label's amount.

#include "app/logview.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QStringList>

#include <cstddef>

inline QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

inline QStringList items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

inline QStringList selected(const QListWidget* list) {
    QStringList out;
    for (const auto* item : list->selectedItems())
        out << item->text();
    return out;
}

// The view's lines, not its wrapped display rows.
inline QStringList lines(const LogView* view) {
    QStringList out;
    for (std::size_t i = 0; i < view->lineCount(); ++i)
        out << view->line(i);
    return out;
}

// A menu item's text as the menu shows it: without the "&" in front of its
// underlined letter ("&&" stands for one "&").
inline QString shownText(const QAction* action) {
    QString text = action->text();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('&'))
            text.remove(i, 1);
    return text;
}

// A money label's text without the padding in front.
inline QString money(const QLabel* label) {
    return label->text().trimmed();
}
