// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QPushButton;

namespace tarnvik::app {

// The window's buttons keep the sizes they were laid out for. A face whose
// letters run wider than the one they were measured with (a substitute font,
// another renderer) would cut the label at both ends; the button's label then
// gets a smaller pixel size, at most two pixels smaller, so that every letter
// shows. A label that fits is left as it is.
void fitButtonText(QPushButton* button);

// Whether the button's label fits inside the part of the button its style
// draws the label in.
bool buttonTextFits(const QPushButton* button);

} // namespace tarnvik::app
