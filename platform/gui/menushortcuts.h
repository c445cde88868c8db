// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QAction;
class QKeySequence;
class QWidget;

// A separator shows neither caption nor shortcut, yet its shortcut is still matched: it is kept
// aside from the action's own, which menus would display.
void HideSeparatorShortcut(QAction* separator);

// Matches key presses in `window` against the shortcuts of its menu items before the focused
// control sees them, also while one of its menus is open: a match runs the item once and the
// key goes no further. The one place where the menu's shortcuts are matched.
class TMenuShortcuts : public QObject {
    Q_OBJECT
  public:
    explicit TMenuShortcuts(QWidget* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
};
