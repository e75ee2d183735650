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

// Enters (or leaves) the menu bar's keyboard mode the way a lone Alt press
// does: the bar watches its window for the Alt key's shortcut check and
// switches on the release that follows.
void toggleKeyboardMode(QMenuBar* menuBar) {
    QWidget* window = menuBar->window();
    QKeyEvent check(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(window, &check);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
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
