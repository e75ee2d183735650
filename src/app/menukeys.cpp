// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/menukeys.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QProxyStyle>

namespace {

// Qt's menu bar has the platform's menu-bar keyboard mode built in, but only
// switches it on where the style asks for it (the Windows styles do, Fusion
// does not). This style asks for it whatever the style of the desktop is, and
// otherwise draws as that style does.
class MenuKeyStyle final : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// F10 does what a lone Alt press does. Qt keeps the bar's keyboard mode to
// itself, so F10 reaches it the public way: it opens the first menu and
// closes it with Esc, which leaves the bar in that mode with the menu
// highlighted. Pressed again, F10 leaves the bar as Esc does.
void toggleKeyboardMode(QMenuBar* menuBar) {
    if (menuBar->hasFocus()) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(menuBar, &esc);
        return;
    }
    for (QAction* action : menuBar->actions()) {
        if (!action->isVisible() || !action->isEnabled() || !action->menu())
            continue;
        menuBar->setActiveAction(action);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(action->menu(), &esc);
        return;
    }
}

} // namespace

void enableMenuKeys(QMenuBar* menuBar) {
    // The bar is made before the style, so the window deletes it first.
    auto* style = new MenuKeyStyle;
    style->setParent(menuBar->window());
    menuBar->setStyle(style);

    auto* f10 = new QAction(menuBar->window());
    f10->setObjectName(QStringLiteral("MenuKeyF10"));
    f10->setShortcut(Qt::Key_F10);
    f10->setShortcutContext(Qt::WindowShortcut);
    menuBar->window()->addAction(f10);
    QObject::connect(f10, &QAction::triggered, menuBar, [menuBar] { toggleKeyboardMode(menuBar); });
}
