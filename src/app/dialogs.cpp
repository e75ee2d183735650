// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs.h"

#include "app/coremessages.h"
#include "app/prefschoicedialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <exception>
#include <new>

namespace {

// A pattern that matches `name` whatever the letter case of its letters,
// since the game's platform does not tell "Anarchy.Exe" from "ANARCHY.EXE".
QString caseBlindPattern(const QString& name) {
    // Works letter by letter: "Ab.exe" becomes "[Aa][Bb].[Ee][Xx][Ee]". Wildcard characters in the
    // name are put in brackets too, so "*" becomes "[*]" and matches just itself. Letters without
    // two cases are copied as they are.
    QString pattern;
    for (const QChar c : name) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            pattern += QLatin1Char('[') + c.toUpper() + c.toLower() + QLatin1Char(']');
        else if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
            pattern += QLatin1Char('[') + c + QLatin1Char(']');
        else
            pattern += c;
    }
    return pattern;
}

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    // Without a parent the box centres on the screen; it is application modal.
    Q_UNUSED(parent);
    QMessageBox box(icon, QApplication::applicationName(), text, QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

} // namespace

void runShowingErrors(DialogSeam& dialogs, QWidget* parent, const std::function<void()>& action) {
    try {
        // The handler for bad_alloc has to come before the one for std::exception, its base class,
        // which would otherwise take it. An exception of a type not derived from std::exception
        // passes through to the caller.
        action();
    } catch (const std::bad_alloc&) {
        // The literal's characters are stored in the program itself, so making this text needs no
        // heap memory at a moment when there is none to spare.
        dialogs.error(parent, QStringLiteral("Out of memory"));
    } catch (const std::exception& e) { // tarnvik::Error and the library's own
        dialogs.error(parent, tarnvik::app::errorBoxMessage(e));
    }
}

void QtDialogs::message(QWidget* parent, const QString& text) {
    showBox(parent, QMessageBox::NoIcon, text);
}

void QtDialogs::error(QWidget* parent, const QString& text) {
    showBox(parent, QMessageBox::Critical, text);
}

bool QtDialogs::question(QWidget* parent, const QString& text) {
    Q_UNUSED(parent);
    // The button texts come from Qt's translation: "&Ja", "&Nein" in German,
    // Qt's own "&Yes", "&No" in English.
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                    QMessageBox::Yes | QMessageBox::No);
    // Enter on the untouched box and Esc both answer No, so agreeing takes a deliberate choice;
    // closing the box also counts as the escape button and gives false.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::openFile(QWidget* parent, const OpenDialogOptions& options) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile accepts a typed name even when no such file exists, so callers must check the result
    // themselves.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    QStringList patterns;
    for (const QString& name : options.fileNames)
        patterns << caseBlindPattern(name);
    // Spaces separate the patterns inside the parentheses: a filter "Game" with the name "a.exe"
    // gives "Game ([Aa].[Ee][Xx][Ee])". HideNameFilterDetails keeps the part in parentheses out of
    // the user's sight.
    dialog.setNameFilter(options.filterName + QStringLiteral(" (") +
                         patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    dialog.setDefaultSuffix(options.defaultExt);
    if (!options.folder.isEmpty())
        dialog.setDirectory(options.folder);
    // Comes after setDirectory, since a bare file name is looked up in the folder the dialog is in
    // at that moment.
    dialog.selectFile(options.fileName);
    // The list is tested as well as the result, because constFirst below must not be called on an
    // empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::chooseDirectory(QWidget* parent, const QString& caption,
                                                  const QString& startFolder) {
    QFileDialog dialog(parent, caption, startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Directory mode accepts existing folders, unlike the AnyFile mode of the two file dialogs.
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Wine prefixes usually lie in hidden folders such as ~/.wine.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const SaveDialogOptions& options) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(options.filter);
    // A name typed without an extension gets this one: "sales" with "csv" is returned as
    // "sales.csv", and the overwrite question is asked about that name.
    dialog.setDefaultSuffix(options.defaultExt);
    if (!options.folder.isEmpty())
        dialog.setDirectory(options.folder);
    dialog.selectFile(options.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<std::size_t>
QtDialogs::chooseGameFolder(QWidget* parent,
                            const std::vector<tarnvik::PrefsCandidate>& candidates) {
    PrefsChoiceDialog dialog(candidates, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Read while the dialog still exists and after it was accepted, so a cancelled choice is not
    // mistaken for an index into candidates.
    return dialog.chosen();
}
