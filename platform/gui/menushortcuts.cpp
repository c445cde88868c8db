// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/menushortcuts.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

TMenuShortcuts::TMenuShortcuts(QWidget* window) : QObject(window), window_(window) {
    qApp->installEventFilter(this);
}

namespace {

constexpr char kHiddenShortcut[] = "hiddenShortcut";

QKeySequence ItemShortcut(const QAction* item) {
    return item->isSeparator() ? item->property(kHiddenShortcut).value<QKeySequence>()
                               : item->shortcut();
}

QAction* MatchingItem(QWidget* window, const QKeyEvent* key) {
    if (key->key() == 0 || key->key() == Qt::Key_unknown)
        return nullptr;
    const QKeyCombination pressed(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
    for (QAction* item : window->findChildren<QAction*>()) {
        const QKeySequence shortcut = ItemShortcut(item);
        if (!shortcut.isEmpty() && shortcut[0] == pressed)
            return item;
    }
    return nullptr;
}

}  // namespace

void HideSeparatorShortcut(QAction* separator) {
    separator->setProperty(kHiddenShortcut, separator->shortcut());
    separator->setShortcut(QKeySequence());
    separator->setText(QString());
}

// NOTE: a focused widget may claim any key in ShortcutOverride, which keeps Qt's own shortcut
// handling from firing the menu item (the text engine does so for the keys it binds). Claiming
// the override here turns the press into an ordinary key event, which is then consumed here
// before the focused control sees it. While a menu is open Qt matches no shortcut of the
// window, but the menu hands the keys it does not use to the menu bar, where they are caught.
// Separators take part: their shortcut is consumed without effect.
bool TMenuShortcuts::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_)
        return false;
    QAction* item = MatchingItem(window_, static_cast<QKeyEvent*>(event));
    if (!item)
        return false;
    event->accept();
    if (type == QEvent::KeyPress && !item->isSeparator())
        item->trigger();
    return true;
}
