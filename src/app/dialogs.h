// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include "gamedata/prefs_search.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

// How the folder dialog is set up: one filter entry that shows only the
// game's executable, a proposed file name and a default extension.
struct OpenDialogOptions {
    QString filterName;
    QStringList fileNames; // names the filter shows, matched without regard to letter case
    QString fileName;
    QString defaultExt;
    QString folder; // where the dialog starts; the platform's choice when empty
};

// How a file-save dialog is set up: the filter shown ("CSV-Dateien
// (*.csv)"), a proposed file name and the extension added to a name typed without one.
struct SaveDialogOptions {
    QString filter;
    QString fileName;
    QString defaultExt;
    QString folder; // where the dialog starts; the platform's choice when empty
};

// Every modal dialog of the program goes through this seam, so that tests can
// answer them in advance and check what was shown.
class DialogSeam {
  public:
    virtual ~DialogSeam() = default;

    // The program's own message: caption = application title, no icon, one OK.
    virtual void message(QWidget* parent, const QString& text) = 0;
    // An error: caption = application title, stop icon, one OK. `text` is shown as given.
    virtual void error(QWidget* parent, const QString& text) = 0;
    // A yes/no question: caption = application title, buttons "Ja" and "Nein"
    // ("Nein" is the default and Esc's answer). True for "Ja".
    virtual bool question(QWidget* parent, const QString& text) = 0;
    // The file-open dialog; nothing when it was cancelled. The chosen file need not exist.
    virtual std::optional<QString> openFile(QWidget* parent, const OpenDialogOptions& options) = 0;

    // Finding the game's "Prefs" folder.
    // A folder dialog with the given caption, opening in `startFolder` (the
    // platform's choice when empty); nothing when it was cancelled.
    virtual std::optional<QString> chooseDirectory(QWidget* parent, const QString& caption,
                                                   const QString& startFolder) = 0;
    // Lets the user pick one of several game folders (PrefsChoiceDialog);
    // the index of the one picked, nothing when the dialog was cancelled.
    virtual std::optional<std::size_t>
    chooseGameFolder(QWidget* parent, const std::vector<tarnvik::PrefsCandidate>& candidates) = 0;
    // The file-save dialog; nothing when it was cancelled. The dialog asks
    // before an existing file is replaced.
    virtual std::optional<QString> saveFile(QWidget* parent, const SaveDialogOptions& options) = 0;
};

// Runs `action` and shows an exception it raises in the error box: its
// message as errorBoxMessage words it, or "Out of memory" when memory ran out.
// The top of every event handler of the windows.
void runShowingErrors(DialogSeam& dialogs, QWidget* parent, const std::function<void()>& action);

// The real dialogs.
class QtDialogs final : public DialogSeam {
  public:
    void message(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    bool question(QWidget* parent, const QString& text) override;
    std::optional<QString> openFile(QWidget* parent, const OpenDialogOptions& options) override;

    std::optional<QString> chooseDirectory(QWidget* parent, const QString& caption,
                                           const QString& startFolder) override;
    std::optional<std::size_t>
    chooseGameFolder(QWidget* parent,
                     const std::vector<tarnvik::PrefsCandidate>& candidates) override;
    std::optional<QString> saveFile(QWidget* parent, const SaveDialogOptions& options) override;
};
