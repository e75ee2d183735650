// SPDX-License-Identifier: GPL-3.0-or-later
// Paths between Qt and the core on Linux: the file system's bytes, in the
// encoding Qt uses for file names.
#include "app/coretext.h"

#include <QByteArray>
#include <QFile>

std::string corePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString pathText(std::string_view path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}
