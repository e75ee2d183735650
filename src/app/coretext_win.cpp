// SPDX-License-Identifier: GPL-3.0-or-later
// Paths between Qt and the core on Windows: UTF-8 with "\\" between the
// names, whichever separator Qt gave.
#include "app/coretext.h"

#include <QDir>

std::string corePath(const QString& path) {
    return QDir::toNativeSeparators(path).toStdString();
}

QString pathText(std::string_view path) {
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}
