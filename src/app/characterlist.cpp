// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/characterlist.h"

#include "app/coretext.h"

#include <QByteArray>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace {

// The role under which an entry keeps its label's bytes, as a QByteArray.
constexpr int BytesRole = Qt::UserRole;

} // namespace

// Hands out the bytes stored with an entry rather than its visible text, so rewording the last
// entry for another language does not change what it is found by. setEntries rebuilds the items,
// and showAllEntryText rewords the last one after a rebuild or a language change. The event
// overrides drop input that would leave no entry chosen.
CharacterList::CharacterList(QWidget* parent) : QListWidget(parent) {}

void CharacterList::setEntries(const std::vector<std::string>& labels) {
    // Without the blocker, clear() and the selection calls below would signal changes while the
    // list is half built.
    const QSignalBlocker block(this);
    clear();
    for (const std::string& label : labels) {
        auto* item = new QListWidgetItem(displayText(label));
        // The explicit size keeps a zero byte inside a label.
        item->setData(BytesRole, QByteArray(label.data(), static_cast<qsizetype>(label.size())));
        addItem(item);
    }
    showAllEntryText();
    // Qt keeps the current entry apart from the selection, so both are reset.
    setCurrentRow(-1);
    clearSelection();
}

void CharacterList::showAllEntryText() {
    if (count() == 0)
        return;
    QListWidgetItem* all = item(count() - 1);
    // Compares the bytes, not the text, so the entry is still recognised once it shows "All".
    if (all->data(BytesRole).toByteArray() == "Alle")
        all->setText(tr("Alle"));
}

void CharacterList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (hasFocus())
        QListWidget::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current,
                                          previous); // what the list view adds is that event
}

void CharacterList::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        showAllEntryText();
    QListWidget::changeEvent(event);
}

const std::string* CharacterList::selectedEntry(std::string& storage) const {
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return nullptr;
    // The result points into the caller's `storage` and holds only as long as that string is left
    // alone.
    storage = selected.front()->data(BytesRole).toByteArray().toStdString();
    return &storage;
}

bool CharacterList::onNoEntry(const QMouseEvent* event) const {
    return !indexAt(event->position().toPoint()).isValid();
}

void CharacterList::mousePressEvent(QMouseEvent* event) {
    if (onNoEntry(event)) {
        // Accepted, so the press does not go on to the parent widget.
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void CharacterList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (onNoEntry(event)) {
        event->accept();
        return;
    }
    QListWidget::mouseDoubleClickEvent(event);
}

QItemSelectionModel::SelectionFlags CharacterList::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
    // Only an entry already selected is held back below; Ctrl+click on another one keeps the list
    // widget's flags.
    const QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, event);
    // Toggling or deselecting the chosen entry would leave no entry chosen.
    if (index.isValid() && selectionModel()->isSelected(index) &&
        (flags & (QItemSelectionModel::Toggle | QItemSelectionModel::Deselect)))
        return QItemSelectionModel::NoUpdate;
    return flags;
}
