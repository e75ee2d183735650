#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// How the folder dialog is set up: one filter entry that shows only the
// game's executable, a proposed file name and a default extension.
struct OpenDialogOptions {
    QString filterName;
    QStringList fileNames; // names the filter shows, matched without regard to letter case
    QString fileName;
    QString defaultExt;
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
};

// The real dialogs.
class QtDialogs final : public DialogSeam {
  public:
    void message(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    bool question(QWidget* parent, const QString& text) override;
    std::optional<QString> openFile(QWidget* parent, const OpenDialogOptions& options) override;
};
