// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gamedata/tables.h"
#include "history/history.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class DialogSeam;
class ExportFolder;
class IncomeChart;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTableWidget;

// "Verlauf": the income per day, week or month as a bar chart over a table
// with the same figures, for all accounts, one account or one character,
// from the sales history. The calendar (bucket starts, week numbers) is the
// store's; the window asks for one period's buckets and shows them.
//
// Sales found at start whose interval spans several days count in the day
// they were found: their buckets are marked with "*" under their bars and in
// the table, and a legend says why.
class HistoryWindow final : public QWidget {
    Q_OBJECT
  public:
    // What the window reads; it never holds the window that opened it.
    struct Sources {
        // The history; null when it could not be opened, and the window says so.
        tarnvik::history::Store* store = nullptr;
        // The accounts and characters the main window knows, for the names of
        // characters in the scope box (ids for the ones it does not know).
        std::function<const tarnvik::GameState&()> state;
        // The thousands separator of the money text.
        std::function<std::string()> separator;
        // The present; the system clock when empty.
        std::function<tarnvik::history::Time()> now;
        // Whether sales a look found are still being booked (a first look
        // at large logs books them after the window is shown).
        std::function<bool()> filling;
        // Where "Als CSV speichern…" starts; the platform's choice when null.
        const ExportFolder* exportFolder = nullptr;
    };

    HistoryWindow(Sources sources, DialogSeam& dialogs, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // Reads the owners again (keeping the chosen scope where it still exists)
    // and shows the chosen period; with `toPresent` the period ends with the
    // current day, week or month.
    void reload(bool toPresent);
    // Moves the period by its length: back, or forward up to the present.
    void goBack();
    void goForward();
    // Shows the period that ends with the current day, week or month.
    void goToPresent();
    void saveCsv();

    tarnvik::history::Period period() const;
    const std::vector<tarnvik::history::Bucket>& buckets() const { return Buckets; }
    // The buckets in view: the last 30 days, 12 weeks or 12 months.
    static int bucketCount(tarnvik::history::Period period);

    QComboBox* cbScope = nullptr;
    QRadioButton* rbTag = nullptr;
    QRadioButton* rbWoche = nullptr;
    QRadioButton* rbMonat = nullptr;
    QPushButton* btZurueck = nullptr;
    QPushButton* btHeute = nullptr;
    QPushButton* btWeiter = nullptr;
    QPushButton* btCsv = nullptr;
    QLabel* LZeitraum = nullptr;
    IncomeChart* Chart = nullptr;
    QTableWidget* Table = nullptr;
    QSplitter* Split = nullptr; // between the chart and the table
    QLabel* Legend = nullptr;
    // Instead of the chart when there is no history.
    QLabel* Unavailable = nullptr;
    // Shown while sales are still being booked; reload() when they are.
    QLabel* LFilling = nullptr;

    // The text of the chart's legend and the table's note for marked buckets.
    static QString legendText();
    static QString unavailableText();
    static QString fillingText();

  signals:
    // The chart and the table show a new period or scope.
    void shown();

  protected:
    void showEvent(QShowEvent* event) override;
    // Back in front after another window was: the figures are read again,
    // since the main window may have recorded sales meanwhile.
    void changeEvent(QEvent* event) override;

  private:
    // The window's texts in the language shown; the figures are worded again.
    void retranslateUi();
    QLabel* ScopeLabel = nullptr;
    void fillScopes();
    tarnvik::history::Scope scope() const;
    tarnvik::history::Time now() const;
    tarnvik::history::Time presentStart() const;
    void showBuckets();
    void fillChart();
    void fillTable();
    void onPeriodToggled();
    QString countText(std::int64_t value) const;
    QString moneyText(std::int64_t value) const;

    Sources Src;
    DialogSeam& Dialogs;
    // The start of the last bucket in view.
    tarnvik::history::Time Anchor = 0;
    tarnvik::history::Period Shown = tarnvik::history::Period::Day;
    std::vector<tarnvik::history::Bucket> Buckets;
    bool Placed = false;
    bool LeftSinceRead = false; // another window was active since the last reading
    bool Rereading = false;     // reading again on activation
};
