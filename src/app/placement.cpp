// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/placement.h"

#include <QLayout>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

QMargins frameOf(const QWidget* window) {
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// A layout keeps a window at least as large as its contents' minimum; on a
// small or scaled screen that minimum may be larger than the screen, so it is
// cut to the room there is and the contents share what fits.
void fitMinimum(QWidget* window, QSize room) {
    const QSize least =
        window->layout() ? window->layout()->totalMinimumSize() : window->minimumSizeHint();
    window->setMinimumSize(least.boundedTo(room));
}

// The top left corner that keeps a frame of `outer`'s size inside `area`.
QPoint clampedInto(QRect outer, const QRect& area) {
    outer.moveLeft(std::max(area.left(), std::min(outer.left(), area.right() - outer.width() + 1)));
    outer.moveTop(std::max(area.top(), std::min(outer.top(), area.bottom() - outer.height() + 1)));
    return outer.topLeft();
}

} // namespace

void placeOverOpenerWhenFramed(QWidget* window, QSize wanted) {
    if (window->frameGeometry() != window->geometry())
        return;
    // The frame comes after the window is shown, on some desktops after the
    // first turns of the event loop and without an event Qt passes on; a
    // window placed without it reaches past the screen by its frame. So the
    // window looks for its frame for a while. Without a window manager no
    // frame comes and the looking ends.
    constexpr int IntervalMs = 25;
    constexpr int Looks = 80;
    auto* timer = new QTimer(window);
    timer->setInterval(IntervalMs);
    QObject::connect(timer, &QTimer::timeout, window,
                     [window, wanted, timer, left = Looks]() mutable {
                         const bool framed = window->frameGeometry() != window->geometry();
                         if (framed && window->isVisible())
                             placeOverOpener(window, wanted);
                         if (framed || --left == 0) {
                             timer->stop();
                             timer->deleteLater();
                         }
                     });
    timer->start();
}

void placeOverOpener(QWidget* window, QSize wanted) {
    const QWidget* opener = window->parentWidget();
    const QScreen* screen = opener ? opener->screen() : window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameOf(window);
    const QSize room = area.size().shrunkBy(frame);
    fitMinimum(window, room);
    window->resize(wanted.boundedTo(room).expandedTo(window->minimumSize()));
    QRect outer(QPoint(0, 0), window->size().grownBy(frame));
    outer.moveCenter(opener ? opener->frameGeometry().center() : area.center());
    window->move(clampedInto(outer, area));
}

void keepOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect outer = window->frameGeometry();
    if (area.contains(outer))
        return;
    const QMargins frame = frameOf(window);
    const QSize room = area.size().shrunkBy(frame);
    fitMinimum(window, room);
    window->resize(window->size().boundedTo(room));
    window->move(clampedInto(QRect(outer.topLeft(), window->size().grownBy(frame)), area));
}
