// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/coretext.h"

#include "platform/text.h"
#include "shoplog/shoplog.h"

#include <QByteArray>
#include <QComboBox>
#include <QCoreApplication>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace {

// The role under which an item keeps its bytes, as a QByteArray.
constexpr int BytesRole = Qt::UserRole;

} // namespace

QString displayText(std::string_view bytes) {
    if (tarnvik::isValidUtf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return logText(bytes);
}

QString logText(std::string_view cp1252) {
    // Windows-1252 has one byte per character, so the string gets one UTF-16 unit for each byte
    // and the decoder writes straight into it, replacing the uninitialised contents.
    QString text(static_cast<qsizetype>(cp1252.size()), Qt::Uninitialized);
    tarnvik::shoplog::decodeCp1252(cp1252, reinterpret_cast<char16_t*>(text.data()));
    return text;
}

void addAccountItem(QComboBox* box, const std::string& name) {
    // The bytes go in as the item's user data, which addItem files under Qt::UserRole; BytesRole
    // must stay the same role or accountItemBytes finds nothing.
    box->addItem(displayText(name), QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

std::string accountItemBytes(const QComboBox* box, int index) {
    if (index < 0 || index >= box->count())
        return {};
    return box->itemData(index, BytesRole).toByteArray().toStdString();
}

QString EditedName::show(std::string bytes) {
    bytes_ = std::move(bytes);
    shown_ = displayText(bytes_);
    return shown_;
}

std::string EditedName::bytesFor(const QString& text) const {
    // A name with the single byte E4 shows as "ä" and, left unchanged, comes back as E4; typing
    // "ö" gives the UTF-8 bytes C3 B6.
    return text == shown_ ? bytes_ : text.toStdString();
}

QString listedNames(const std::vector<std::string>& names, std::size_t shown) {
    const std::size_t listed = std::min(names.size(), shown);
    QStringList parts;
    for (std::size_t i = 0; i < listed; ++i)
        parts << displayText(names[i]);
    QString text = parts.join(QStringLiteral(", "));
    // With 23 names and a limit of 20 this adds "… und 3 weitere"; with exactly 20 nothing is
    // added.
    if (names.size() > listed)
        text +=
            QCoreApplication::translate("TForm1", " … und %1 weitere").arg(names.size() - listed);
    return text;
}
