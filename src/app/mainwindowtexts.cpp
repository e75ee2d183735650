// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's texts in the language shown, its language menu and what it
// tells screen readers. The German texts are the window's own; tr() gives
// them in English when English is shown.
#include "app/Unit1.h"

#include "app/accessible.h"
#include "app/characterlist.h"
#include "app/coremessages.h"
#include "app/findbar.h"
#include "app/fittext.h"
#include "app/language.h"
#include "app/listsplitter.h"

#include "app/logview.h"
#include "app/orgspinbox.h"
#include <QSplitterHandle>

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

using tarnvik::settings::Language;

namespace {

// Sets a label's text and sizes it to it from its top-left corner, as the
// window lays its labels out.
void setLabelText(QLabel* label, const QString& text) {
    const QPoint at = label->pos();
    label->setText(text);
    label->adjustSize();
    label->move(at);
}

// A button keeps its size: the label gets the window's font again (a smaller
// one for the text before is dropped) and shrinks only where it does not fit.
void setButtonText(QPushButton* button, const QString& text) {
    button->setText(text);
    button->setFont(QFont());
    tarnvik::app::fitButtonText(button);
}

} // namespace

void TForm1::buildLanguageMenu() {
    // After the items of "Optionen" the window always had; "Verlauf…" stays last.
    auto* optionen = findChild<QMenu*>(QStringLiteral("Optionen1"));
    Sprache1 = new QMenu(tr("&Sprache"), optionen);
    optionen->insertMenu(Verlauf1, Sprache1);
    Sprache1->setObjectName(QStringLiteral("Sprache1"));
    auto* group = new QActionGroup(Sprache1);
    group->setExclusive(true);
    // Each language is named in itself, whichever is shown.
    Deutsch1 = Sprache1->addAction(QStringLiteral("&Deutsch"));
    Deutsch1->setObjectName(QStringLiteral("Deutsch1"));
    English1 = Sprache1->addAction(QStringLiteral("&English"));
    English1->setObjectName(QStringLiteral("English1"));
    for (QAction* a : {Deutsch1, English1}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    Deutsch1->setChecked(tarnvik::app::currentLanguage() == Language::German);
    English1->setChecked(tarnvik::app::currentLanguage() == Language::English);
    connect(Deutsch1, &QAction::triggered, this,
            [this] { runGuarded([this] { chooseLanguage(Language::German); }); });
    connect(English1, &QAction::triggered, this,
            [this] { runGuarded([this] { chooseLanguage(Language::English); }); });
}

void TForm1::applyStoredLanguage() {
    // A language that is already shown changes nothing and sends no event.
    runGuarded([this] { tarnvik::app::setLanguage(tarnvik::settings::readLanguage(*Ini)); });
}

void TForm1::chooseLanguage(Language language) {
    // The window changes at once; the choice is stored at once, like the game folder.
    tarnvik::app::setLanguage(language);
    tarnvik::settings::writeLanguage(*Ini, language);
}

void TForm1::describeControls() {
    // The panel is a group within the window, not a window of its own; the
    // line above the profit is a separator.
    tarnvik::app::setAccessibleRole(Panel1, QAccessible::Grouping);
    tarnvik::app::setAccessibleRole(Bevel1, QAccessible::Separator);
    LAccountText->setBuddy(ComboBox1);
    Label1->setBuddy(SpinOrgsteuer);
    LCharname->setBuddy(edCharname);
    // The amounts are read as what they show; their captions label them.
    LEinnahmenText->setBuddy(LEinnahmen);
    LAndieorgtext->setBuddy(LAndieorg);
    LGewinntext->setBuddy(LGewinn);
    retranslateUi();
}

void TForm1::announceAmounts() {
    // A view without new lines (a character without a log among them) says
    // no count of new sales that a view before it had.
    if (MemoPlayershoplog->markedLines().empty())
        tarnvik::app::announce(this, "new sales", QString());
    const auto pair = [](const QLabel* caption, const QLabel* value) {
        return caption->text() + QLatin1Char(' ') + value->text().simplified();
    };
    tarnvik::app::announce(this, "amounts",
                           QStringList{pair(LEinnahmenText, LEinnahmen),
                                       pair(LAndieorgtext, LAndieorg), pair(LGewinntext, LGewinn)}
                               .join(QStringLiteral(", ")));
}

void TForm1::retranslateUi() {
    setLabelText(LAccountText, tr("&Account"));
    setLabelText(Label1, tr("Or&ggebühr:"));
    setLabelText(LCharname, tr("&Charname:"));
    setLabelText(LEinnahmenText, tr("Einnahmen:"));
    setLabelText(LAndieorgtext, tr("An die Org gehen:"));
    setLabelText(LGewinntext, tr("Gewinn:"));
    setLabelText(LLogGeaendert, tr("Das Log hat sich geändert – „Aktualisieren“ liest es neu."));
    setButtonText(Button1, tr("Acc &verstecken"));
    setButtonText(btnCharname, tr("O&k"));
    setButtonText(btAktualisieren, tr("Ak&tualisieren"));

    findChild<QMenu*>(QStringLiteral("Datei1"))->setTitle(tr("&Datei"));
    findChild<QMenu*>(QStringLiteral("Optionen1"))->setTitle(tr("&Optionen"));
    Beenden2->setText(tr("&Beenden"));
    AnarchyOnlineVerzeichnis2->setText(tr("Anarchy Online &Verzeichnis"));
    AlleAccountsanzeigen1->setText(tr("&Alle Accounts anzeigen"));
    Uebersicht1->setText(tr("Ü&bersicht…"));
    PrefsOrdnerwaehlen1->setText(tr("&Prefs-Ordner wählen…"));
    NachneuenCharssuchen1->setText(tr("&Nach neuen Chars suchen"));
    Automatischaktualisieren1->setText(tr("A&utomatisch aktualisieren"));
    Benachrichtigungen1->setText(tr("B&enachrichtigungen"));
    Verlauf1->setText(tr("Ver&lauf…"));
    Sprache1->setTitle(tr("&Sprache"));
    Deutsch1->setChecked(!tarnvik::app::englishShown());
    English1->setChecked(tarnvik::app::englishShown());

    // For screen readers: what each control is, where its text does not say it.
    ListChars->setAccessibleName(tr("Chars"));
    ListChars->setAccessibleDescription(
        tr("Die Chars des Accounts; „Alle“ zeigt die Logs aller Chars zusammen."));
    MemoPlayershoplog->setAccessibleName(tr("Shop-Log"));
    MemoPlayershoplog->setAccessibleDescription(
        tr("Die Verkäufe des gewählten Chars, eine Zeile je Verkauf; Strg+F sucht darin."));
    Splitter1->setAccessibleName(tr("Trenner zwischen Chars und Shop-Log"));
    for (int i = 0; i < Splitter1->count(); ++i)
        Splitter1->handle(i)->setAccessibleName(Splitter1->accessibleName());
    Panel1->setAccessibleName(tr("Account und Einnahmen"));
    ComboBox1->setAccessibleName(tr("Account"));
    ComboBox1->lineEdit()->setAccessibleName(tr("Account"));
    ComboBox1->view()->setAccessibleName(tr("Accounts"));
    ComboBox1->setAccessibleDescription(tr("Der Account, dessen Chars die Liste zeigt."));
    SpinOrgsteuer->setAccessibleName(tr("Orggebühr"));
    SpinOrgsteuer->setAccessibleDescription(
        tr("Der Anteil der Einnahmen in Prozent, der an die Org geht."));
    edCharname->setAccessibleName(tr("Charname"));
    edCharname->setAccessibleDescription(
        tr("Der Name, unter dem die Liste den gewählten Char zeigt; „Ok“ übernimmt ihn."));
    Button1->setAccessibleDescription(
        tr("Nimmt den gewählten Account aus der Liste; „Alle Accounts anzeigen“ holt ihn zurück."));
    btAktualisieren->setAccessibleDescription(tr("Liest das Log neu."));
    LEinnahmen->setAccessibleDescription(tr("Einnahmen"));
    LAndieorg->setAccessibleDescription(tr("An die Org"));
    LGewinn->setAccessibleDescription(tr("Gewinn"));

    // The texts the window wrote from figures follow the language too.
    if (NothingSold && !MemoPlayershoplog->isModified())
        MemoPlayershoplog->setPlainText(tarnvik::app::nothingSoldText(*NothingSold));
    if (!MemoPlayershoplog->markNote().isEmpty())
        MemoPlayershoplog->setMarkNote(
            tarnvik::app::newSalesNoteText(ShownNewLines, tarnvik::app::textSeparator(Separator)));
    placeRightAnchored();
}
