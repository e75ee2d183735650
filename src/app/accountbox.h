// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QComboBox;

// Completes what the user typed into the account box to the first account
// that starts with it and selects that item; the completed part stays
// selected, so typing on replaces it. Only text that grew is completed, so
// deleting the completed part works. `lastEdit` holds the text of the box's
// previous edit and is updated. True when the completion selected another
// item than the one selected before: the account selection follows.
bool completeAccountText(QComboBox* box, const QString& text, QString& lastEdit);
