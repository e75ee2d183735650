// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/listsplitter.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

// Splits list and view so that a drag moves just a line until the button is released. The splitter
// makes its own handle, which turns mouse positions into a list width through limitedListWidth(),
// shows that with showDragLine() and on release applies it with setListWidth(). The handle's
// dragging_ flag gates moves, release and Esc, so a cancelled drag leaves the sizes alone.
ListSplitter::ListSplitter(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
    setOpaqueResize(false);
    setChildrenCollapsible(true);
}

int ListSplitter::limitedListWidth(int pos) const {
    // At width 500 with a handle of 5 the limit is 465: pos 480 gives 465, pos 30 gives 0 and 31
    // stays 31.
    const int largest = width() - handleWidth() - minimumViewWidth;
    int w = std::min(pos, largest);
    if (w <= collapseWidth)
        w = 0;
    return w;
}

void ListSplitter::setListWidth(int width) {
    const int rest = std::max(0, this->width() - handleWidth() - width);
    setSizes({width, rest});
}

QSplitterHandle* ListSplitter::createHandle() {
    return new ListSplitterHandle(this);
}

ListSplitterHandle::ListSplitterHandle(ListSplitter* parent)
    : QSplitterHandle(Qt::Horizontal, parent), owner_(parent) {
    setFocusPolicy(Qt::NoFocus);
}

int ListSplitterHandle::positionFor(QMouseEvent* event) const {
    return mapToParent(event->position().toPoint()).x() - grabOffset_;
}

void ListSplitterHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragging_ = true;
    grabOffset_ = event->position().toPoint().x();
    // The handle takes no focus, so it needs the grab for Esc to reach it.
    grabKeyboard();
    owner_->showDragLine(owner_->limitedListWidth(positionFor(event)));
}

void ListSplitterHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_)
        return;
    owner_->showDragLine(owner_->limitedListWidth(positionFor(event)));
}

void ListSplitterHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton)
        return;
    dragging_ = false;
    releaseKeyboard();
    // A negative position takes the line away.
    owner_->showDragLine(-1);
    owner_->setListWidth(owner_->limitedListWidth(positionFor(event)));
}

void ListSplitterHandle::keyPressEvent(QKeyEvent* event) {
    if (dragging_ && event->key() == Qt::Key_Escape) {
        dragging_ = false;
        releaseKeyboard();
        owner_->showDragLine(-1);
        return;
    }
    QSplitterHandle::keyPressEvent(event);
}
