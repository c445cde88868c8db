// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtl/filenames.h"

#include "platform/rtl/textcodec.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>

#include <cerrno>
#include <vector>

namespace {

int g_argc = 0;
char** g_argv = nullptr;

// The stat of `path` with symbolic links followed; false when there is nothing to stat.
bool StatFollowing(const QString& path, struct stat* info) {
    if (path.isEmpty()) {
        return false;
    }
    return ::stat(ToOsPath(path).constData(), info) == 0;
}

// The working directory as text; empty when it cannot be found.
QString WorkingDirectory() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    return FromOsPath(buffer.data());
}

}  // namespace

void SetProcessArguments(int argc, char** argv) {
    g_argc = argc;
    g_argv = argv;
}

// NOTE: argument bytes that are not UTF-8 come out as replacement characters; a path like that
// then names a different file, which only touches the settings file's location.
QString ParamStr(int index) {
    if (g_argv == nullptr || index < 0 || index >= g_argc || g_argv[index] == nullptr) {
        return {};
    }
    return FromOsPath(g_argv[index]);
}

QString ChangeFileExt(const QString& path, const QString& ext) {
    qsizetype cut = path.size();
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path.at(i);
        if (c == u'/') {
            break;
        }
        if (c == u'.') {
            // A name that only starts with "." (a hidden file) has no extension to replace.
            if (i > 0) {
                cut = i;
            }
            break;
        }
    }
    return path.left(cut) + ext;
}

QString ExtractFilePath(const QString& path) {
    return path.left(path.lastIndexOf(u'/') + 1);
}

QString ExtractFileName(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool FileExists(const QString& path) {
    struct stat info {};
    return StatFollowing(path, &info) && !S_ISDIR(info.st_mode);
}

// An absolute path stays as given; a relative one is joined to the working directory and the
// "." and ".." steps that joining leaves are folded, so messages read naturally.
QString ExpandFileName(const QString& path) {
    if (path.isEmpty() || path.startsWith(u'/')) {
        return path;
    }
    return QDir::cleanPath(WorkingDirectory() + u'/' + path);
}

QByteArray ToOsPath(const QString& path) {
    return path.toUtf8();
}

QString FromOsPath(const char* path) {
    return Utf8ToText(path);
}
