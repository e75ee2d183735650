// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/dialogs.h"
#include "gamedata/prefs_search.h"

#include <QDialog>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QTreeWidget;

// Lists several folders that hold the game's accounts (path, number of
// accounts, last change) for the user to choose one.
class PrefsChoiceDialog : public QDialog {
    Q_OBJECT
  public:
    explicit PrefsChoiceDialog(const std::vector<tarnvik::PrefsCandidate>& candidates,
                               QWidget* parent = nullptr);

    // The row chosen; nothing while no row is selected.
    std::optional<std::size_t> chosen() const;

    QTreeWidget* Folders = nullptr;

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void retranslateUi();

    std::vector<std::int64_t> LastChanges; // of the rows, for their dates
    QLabel* Text = nullptr;
    QDialogButtonBox* Buttons = nullptr;
};

// The text that says which folder was taken when the search found exactly one.
QString prefsFolderTakenText(const std::string& gameDir);

// The game folder for a chosen Anarchy.Exe. The folder of the file when its
// "Prefs" holds accounts; otherwise what the search (findGameFolders) finds:
// one folder is taken and named in a message, among several the user chooses
// through the dialog seam. With none found it is the folder of the file, so
// the scan reports the missing accounts as always. Nothing when the user
// cancelled the choice.
std::optional<std::string> locateGameFolder(QWidget* parent, DialogSeam& dialogs,
                                            const std::string& chosenFile,
                                            const tarnvik::PrefsSearchPlaces& places);
