// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/accountbox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

// Finds the item by prefix, ignoring case, selects it with the box's signals blocked and writes
// its full text into the line edit.
bool completeAccountText(QComboBox* box, const QString& text, QString& lastEdit) {
    const bool grew = text.size() > lastEdit.size();
    lastEdit = text;
    if (!grew || text.isEmpty())
        return false;
    const int index = box->findText(text, Qt::MatchStartsWith);
    if (index < 0)
        return false;
    const bool changed = index != box->currentIndex();
    {
        const QSignalBlocker block(box);
        box->setCurrentIndex(index);
    }
    const QString full = box->itemText(index);
    box->lineEdit()->setText(full);
    const int typed = static_cast<int>(text.size());
    // The negative length selects backwards, leaving the cursor after the typed part: "ab"
    // completed to "abcd" selects from 4 by -2.
    box->lineEdit()->setSelection(static_cast<int>(full.size()),
                                  typed - static_cast<int>(full.size()));
    return changed;
}
