// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QListWidget>

#include <string>
#include <vector>

// The character list. Its entries show the core's labels decoded for display
// and keep the labels' bytes, which is what the window finds characters by.
//
// A mouse press or double click below the last entry changes nothing: the
// selection stays and no selection event fires, as on the game's platform
// (a plain list view would clear the selection there). Nor does a Ctrl+click
// or Ctrl+Space on the chosen entry take the choice away.
class CharacterList : public QListWidget {
    Q_OBJECT
  public:
    explicit CharacterList(QWidget* parent = nullptr);

    // Replaces the entries; none is selected afterwards. Fires no event. The
    // last entry is the all-characters entry: its bytes are "Alle", and it
    // shows "Alle" in the language shown ("All" in English).
    void setEntries(const std::vector<std::string>& labels);
    // The bytes of the selected entry; null when no entry is selected.
    const std::string* selectedEntry(std::string& storage) const;

  protected:
    void changeEvent(QEvent* event) override;
    // A list view tells screen readers that its current entry has the focus
    // whenever the entry changes, also while the focus is elsewhere (the
    // account box, when an account is chosen); it does so only with the focus.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

  private:
    bool onNoEntry(const QMouseEvent* event) const;
    void showAllEntryText();
};
