// SPDX-License-Identifier: GPL-3.0-or-later
// The process's working folder changed for one scope and set back however the scope ends, so
// that a failed check cannot leave the following tests in another folder.
#pragma once

#include <QDir>
#include <QString>

class WorkingFolderScope {
  public:
    explicit WorkingFolderScope(const QString& folder)
        : old_(QDir::currentPath()), entered_(QDir::setCurrent(folder)) {}
    ~WorkingFolderScope() { QDir::setCurrent(old_); }
    WorkingFolderScope(const WorkingFolderScope&) = delete;
    WorkingFolderScope& operator=(const WorkingFolderScope&) = delete;

    // False when the folder could not be entered (the working folder is then unchanged).
    bool Entered() const { return entered_; }

  private:
    QString old_;
    bool entered_;
};
