// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's controls and menu: made, named and placed as the window
// first shows them, and placed again as the panel is resized. What they do is
// wired in Unit1.cpp.
#include "app/Unit1.h"

#include "app/characterlist.h"
#include "app/fittext.h"
#include "app/listsplitter.h"
#include "app/logview.h"
#include "app/menukeys.h"
#include "app/orgspinbox.h"
#include "shoplog/money.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The panel's width at the window's initial size; controls anchored to the
// right keep their distance to the panel's right edge from there.
constexpr int InitialPanelWidth = 572;
constexpr int InitialClientHeight = 477; // below the menu bar
constexpr int MinimumOuterWidth = 580;
constexpr int MinimumOuterHeight = 240;
constexpr int FrameWidth = 8;   // left and right border together
constexpr int FrameHeight = 46; // caption, menu bar and borders
constexpr int MoneyRightEdge = 531;

QString ZeroCredits() {
    return QString::fromUtf8(tarnvik::shoplog::InitialMoneyText);
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    // Labels are sized to their text from their top-left corner. They lie
    // beneath the other controls and let clicks through: the money labels
    // are padded far to the left, over the naming controls.
    label->adjustSize();
    label->move(geometry.topLeft());
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->lower();
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    tarnvik::app::fitButtonText(button);
    return button;
}

} // namespace

void TForm1::buildWindow() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Splitter1 = new ListSplitter(central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(2);

    ListChars = new CharacterList(Splitter1);
    ListChars->setObjectName(QStringLiteral("ListChars"));
    ListChars->setSelectionMode(QAbstractItemView::SingleSelection);
    // The splitter alone decides the list's width, down to 0.
    ListChars->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    ListChars->setMinimumWidth(0);

    // Wraps at its width for display only and has no scroll bars.
    MemoPlayershoplog = new LogView(Splitter1);
    MemoPlayershoplog->setObjectName(QStringLiteral("MemoPlayershoplog"));
    MemoPlayershoplog->setMinimumWidth(ListSplitter::minimumViewWidth);
    MemoPlayershoplog->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);

    Splitter1->addWidget(ListChars);
    Splitter1->addWidget(MemoPlayershoplog);
    Splitter1->setCollapsible(0, true);
    Splitter1->setCollapsible(1, false);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({137, 433});

    Panel1 = new QFrame(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setFixedHeight(144);

    layout->addWidget(Splitter1, 1);
    layout->addWidget(Panel1, 0);
    setCentralWidget(central);

    LAccountText = makeLabel(Panel1, "LAccountText", tr("&Account"), {16, 8, 39, 13});

    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setCompleter(nullptr); // completion is done below, as the account selection needs it
    ComboBox1->setGeometry(16, 24, 129, 21);

    Button1 = makeButton(Panel1, "Button1", tr("Acc &verstecken"), {32, 48, 81, 25});
    Label1 = makeLabel(Panel1, "Label1", tr("Or&ggebühr:"), {24, 83, 56, 13});

    SpinOrgsteuer = new OrgSpinBox(Panel1);
    SpinOrgsteuer->setObjectName(QStringLiteral("SpinOrgsteuer"));
    SpinOrgsteuer->setRange(0, 100);
    SpinOrgsteuer->setGeometry(80, 82, 41, 22);

    Label2 = makeLabel(Panel1, "Label2", QStringLiteral("%"), {128, 83, 11, 13});
    LCharname = makeLabel(Panel1, "LCharname", tr("&Charname:"), {160, 11, 53, 13});
    edCharname = new QLineEdit(Panel1);
    edCharname->setObjectName(QStringLiteral("edCharname"));
    edCharname->setGeometry(160, 27, 89, 21);
    btnCharname = makeButton(Panel1, "btnCharname", tr("O&k"), {256, 23, 33, 25});
    btnCharname->setDefault(true);
    showNamingControls(false);

    LEinnahmenText = makeLabel(Panel1, "LEinnahmenText", tr("Einnahmen:"), {298, 19, 56, 13});
    LEinnahmen = makeLabel(Panel1, "LEinnahmen", ZeroCredits(), {0, 19, 0, 13});
    LAndieorgtext = makeLabel(Panel1, "LAndieorgtext", tr("An die Org gehen:"), {298, 35, 88, 13});
    LAndieorg = makeLabel(Panel1, "LAndieorg", ZeroCredits(), {0, 35, 0, 13});
    QPalette red = LAndieorg->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    LAndieorg->setPalette(red);
    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(298, 47, 233, 1);
    Bevel1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Bevel1->lower();
    LGewinntext = makeLabel(Panel1, "LGewinntext", tr("Gewinn:"), {298, 51, 39, 13});
    LGewinn = makeLabel(Panel1, "LGewinn", ZeroCredits(), {0, 51, 0, 13});
    for (QLabel* money : {LEinnahmen, LAndieorg, LGewinn})
        money->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btAktualisieren =
        makeButton(Panel1, "btAktualisieren", tr("Ak&tualisieren"), {456, 80, 75, 25});
    LLogGeaendert = makeLabel(Panel1, "LLogGeaendert",
                              tr("Das Log hat sich geändert – „Aktualisieren“ liest es neu."),
                              {16, 118, 0, 13});
    LLogGeaendert->hide();

    // Keyboard focus order: the panel's controls, then the list, then the log view.
    QWidget* order[] = {SpinOrgsteuer, btnCharname,     edCharname, ComboBox1,
                        Button1,       btAktualisieren, ListChars,  MemoPlayershoplog};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    // The window opens with the focus in the first of them. Left alone, Qt
    // would give it to the widget that follows the window in the chain, the
    // list, which was created first.
    SpinOrgsteuer->setFocus();

    centralWidget()->setMinimumSize(MinimumOuterWidth - FrameWidth,
                                    MinimumOuterHeight - FrameHeight);
}

void TForm1::buildMenu() {
    // The underlined letters open the menus with Alt+D and Alt+O; inside an open
    // menu each item has a letter of its own.
    QMenu* datei = menuBar()->addMenu(tr("&Datei"));
    datei->setObjectName(QStringLiteral("Datei1"));
    Beenden2 = datei->addAction(tr("&Beenden"));
    Beenden2->setObjectName(QStringLiteral("Beenden2"));
    QMenu* optionen = menuBar()->addMenu(tr("&Optionen"));
    optionen->setObjectName(QStringLiteral("Optionen1"));
    AnarchyOnlineVerzeichnis2 = optionen->addAction(tr("Anarchy Online &Verzeichnis"));
    AnarchyOnlineVerzeichnis2->setObjectName(QStringLiteral("AnarchyOnlineVerzeichnis2"));
    AlleAccountsanzeigen1 = optionen->addAction(tr("&Alle Accounts anzeigen"));
    AlleAccountsanzeigen1->setObjectName(QStringLiteral("AlleAccountsanzeigen1"));
    Uebersicht1 = optionen->addAction(tr("Ü&bersicht…"));
    Uebersicht1->setObjectName(QStringLiteral("Uebersicht1"));
    Uebersicht1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));

    PrefsOrdnerwaehlen1 = optionen->addAction(tr("&Prefs-Ordner wählen…"));
    PrefsOrdnerwaehlen1->setObjectName(QStringLiteral("PrefsOrdnerwaehlen1"));

    enableMenuKeys(menuBar());

    NachneuenCharssuchen1 = optionen->addAction(tr("&Nach neuen Chars suchen"));
    NachneuenCharssuchen1->setObjectName(QStringLiteral("NachneuenCharssuchen1"));
    Automatischaktualisieren1 = optionen->addAction(tr("A&utomatisch aktualisieren"));
    Automatischaktualisieren1->setObjectName(QStringLiteral("Automatischaktualisieren1"));
    Automatischaktualisieren1->setCheckable(true);
    Automatischaktualisieren1->setChecked(true);
    Benachrichtigungen1 = optionen->addAction(tr("B&enachrichtigungen"));
    Benachrichtigungen1->setObjectName(QStringLiteral("Benachrichtigungen1"));
    Benachrichtigungen1->setCheckable(true);
    Benachrichtigungen1->setChecked(true);
    Verlauf1 = optionen->addAction(tr("Ver&lauf…"));
    Verlauf1->setObjectName(QStringLiteral("Verlauf1"));

    // The client area starts at 572 x 477 below the menu bar.
    resize(InitialPanelWidth, InitialClientHeight + menuBar()->sizeHint().height());
    placeRightAnchored();
}

void TForm1::placeRightAnchored() {
    const int shift = Panel1->width() - InitialPanelWidth;
    struct Anchored {
        QWidget* widget;
        int left;
    };
    for (const Anchored& a :
         {Anchored{LEinnahmenText, 298}, Anchored{LAndieorgtext, 298}, Anchored{Bevel1, 298},
          Anchored{LGewinntext, 298}, Anchored{btAktualisieren, 456}})
        a.widget->move(a.left + shift, a.widget->y());
    for (QLabel* money : {LEinnahmen, LAndieorg, LGewinn})
        placeMoneyLabel(money);
}

void TForm1::placeMoneyLabel(QLabel* label) {
    // Sized to its text, with its right edge kept at the same distance to the
    // panel's right edge.
    label->adjustSize();
    const int shift = Panel1->width() - InitialPanelWidth;
    label->move(MoneyRightEdge + shift - label->width(), label->y());
}

void TForm1::setMoneyLabel(QLabel* label, const QString& text) {
    label->setText(text);
    placeMoneyLabel(label);
}
