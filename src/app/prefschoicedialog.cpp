// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/prefschoicedialog.h"
#include "app/coretext.h"
#include "app/language.h"

#include "platform/text.h"

#include <algorithm>

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A game folder as the user reads it: without the trailing separator.
QString shownFolder(const std::string& gameDir) {
    std::string folder = gameDir;
    // A path of a single character, such as a lone "/", keeps its separator, or nothing would be
    // left to show; "/games/x/" becomes "/games/x".
    if (folder.size() > 1 && folder.back() == tarnvik::PathDelim)
        folder.pop_back();
    return pathText(folder);
}

QString shownTime(std::int64_t secondsSinceEpoch) {
    // Zero and negative times count as not known, so the row shows a word instead of a date around
    // 1970.
    if (secondsSinceEpoch <= 0)
        return PrefsChoiceDialog::tr("unbekannt");
    return tarnvik::app::shownDateTime(secondsSinceEpoch);
}

} // namespace

// Rows are added in the order of `candidates`, so a row's index is also its index in that vector.
// chosen() and LastChanges both rest on this: sorting the tree would break the match.
PrefsChoiceDialog::PrefsChoiceDialog(const std::vector<tarnvik::PrefsCandidate>& candidates,
                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("PrefsChoiceDialog"));
    setWindowTitle(QApplication::applicationName());
    auto* layout = new QVBoxLayout(this);

    Text = new QLabel(this);
    Text->setWordWrap(true);
    layout->addWidget(Text);

    Folders = new QTreeWidget(this);
    Folders->setObjectName(QStringLiteral("Folders"));
    Folders->setRootIsDecorated(false);
    Folders->setSelectionMode(QAbstractItemView::SingleSelection);
    // Found folders often differ only deep inside their paths (the hash folder
    // of a launcher's copy): a path too long for its column loses its middle,
    // not its end, and the whole path is the row's tooltip.
    Folders->setTextElideMode(Qt::ElideMiddle);
    // The labels also create the three columns, which must exist before the resize modes for
    // columns 1 and 2 are set below.
    Folders->setHeaderLabels({tr("Ordner"), tr("Accounts"), tr("Letzte Änderung")});
    Text->setBuddy(Folders);
    for (const tarnvik::PrefsCandidate& c : candidates) {
        // The raw seconds are kept because a row holds finished text, from which retranslateUi()
        // could not build the date again.
        LastChanges.push_back(c.lastChange);
        auto* row = new QTreeWidgetItem(
            {shownFolder(c.gameDir), QString::number(c.accounts), shownTime(c.lastChange)});
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        row->setToolTip(0, row->text(0));
        Folders->addTopLevelItem(row);
    }
    Folders->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    Folders->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    Folders->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // A tree view stretches its last column by default; with that off, the spare width goes to the
    // path column.
    Folders->header()->setStretchLastSection(false);
    // The first row starts out selected, so Enter works at once and chosen() has a value without a
    // click.
    if (Folders->topLevelItemCount() > 0)
        Folders->setCurrentItem(Folders->topLevelItem(0));
    layout->addWidget(Folders);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons = buttons;
    // Enter takes the chosen folder, Esc cancels.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);
    // The box would give its buttons Qt's texts again at a change of language.
    buttons->installEventFilter(this);
    // Needs Text, Folders and Buttons, so it comes after they are made, and before the widths are
    // measured, since it sets texts that count towards them.
    retranslateUi();

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Folders, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    // Ctrl and a click can clear a single selection; OK is then disabled until a row is selected
    // again.
    connect(Folders, &QTreeWidget::itemSelectionChanged, this, [this, buttons] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(chosen().has_value());
    });
    // Wide enough for the longest path where the screen allows; the path
    // column takes all the width the other columns leave.
    const auto widest = [this](int column) {
        // Starts from the header's own width, so a column of short values still fits its title;
        // cell texts get 16 pixels to spare.
        int width = Folders->header()->sectionSizeHint(column);
        for (int i = 0; i < Folders->topLevelItemCount(); ++i)
            width = std::max(width, Folders->fontMetrics().horizontalAdvance(
                                        Folders->topLevelItem(i)->text(column)) +
                                        16);
        return width;
    };
    const int pathWidth = widest(0);
    const int others = widest(1) + widest(2);
    const int chrome = layout->contentsMargins().left() + layout->contentsMargins().right() +
                       2 * Folders->frameWidth() + Folders->indentation() + 24;
    // With a path of 700, other columns of 200 and 60 around them, the sum is 960; a screen 1000
    // wide cuts that to 900. The floor of 640 yields to the screen too, but the layout's minimum
    // width in resize() does not.
    int width = std::max(640, pathWidth + others + chrome);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width() * 9 / 10);
    resize(std::max(width, minimumSizeHint().width()), 260);
}

void PrefsChoiceDialog::retranslateUi() {
    Text->setText(tr("Tarnvik hat mehrere Ordner mit Accounts gefunden. "
                     "Bitte wählen Sie den Ordner aus, den Tarnvik "
                     "nehmen soll:"));
    Folders->setHeaderLabels({tr("Ordner"), tr("Accounts"), tr("Letzte Änderung")});
    Folders->setAccessibleName(tr("Ordner mit Accounts"));
    // The date column is written again because its word for an unknown time is translated; paths
    // and account counts stay as they are.
    for (int i = 0; i < Folders->topLevelItemCount(); ++i)
        Folders->topLevelItem(i)->setText(2, shownTime(LastChanges[static_cast<std::size_t>(i)]));
    Buttons->button(QDialogButtonBox::Ok)->setText(tr("&OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(tr("&Abbrechen"));
}

void PrefsChoiceDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

bool PrefsChoiceDialog::eventFilter(QObject* watched, QEvent* event) {
    // Returning true ends the event here, before the box handles it; the button texts come from
    // retranslateUi() instead.
    if (watched == Buttons && event->type() == QEvent::LanguageChange)
        return true;
    return QDialog::eventFilter(watched, event);
}

// Reads the selection alone, not how the dialog ended: a row is still reported after Cancel, so
// the caller has to check the dialog's result first.
std::optional<std::size_t> PrefsChoiceDialog::chosen() const {
    const QList<QTreeWidgetItem*> selected = Folders->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return static_cast<std::size_t>(Folders->indexOfTopLevelItem(selected.front()));
}

QString prefsFolderTakenText(const std::string& gameDir) {
    // A free function has no translation context of its own, so it borrows the dialog's.
    return PrefsChoiceDialog::tr("Die Accounts liegen in %1; Tarnvik nimmt diesen Ordner.")
        .arg(shownFolder(gameDir));
}

std::optional<std::string> locateGameFolder(QWidget* parent, DialogSeam& dialogs,
                                            const std::string& chosenFile,
                                            const tarnvik::PrefsSearchPlaces& places) {
    const std::string chosenDir = tarnvik::ExtractFileDir(chosenFile) + tarnvik::PathDelim;
    const std::vector<tarnvik::PrefsCandidate> found = tarnvik::findGameFolders(chosenFile, places);
    if (found.empty())
        return chosenDir;
    if (found.size() == 1) {
        // Compared as plain text, which is why chosenDir was given a separator at its end. When
        // the chosen file's own folder is the one found, no message appears.
        if (found.front().gameDir != chosenDir)
            dialogs.message(parent, prefsFolderTakenText(found.front().gameDir));
        return found.front().gameDir;
    }
    const std::optional<std::size_t> picked = dialogs.chooseGameFolder(parent, found);
    // The index comes from the dialog seam, so it is checked before use: with three folders found,
    // an answer of 3 counts as a cancelled choice.
    if (!picked || *picked >= found.size())
        return std::nullopt;
    return found[*picked].gameDir;
}
