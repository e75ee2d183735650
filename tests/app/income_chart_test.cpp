// SPDX-License-Identifier: GPL-3.0-or-later
// The income chart's own arithmetic, the same whichever way the build draws
// it: the value axis' round steps and labels, and which bucket labels are
// written when they do not all fit under their bars.
#include "app/incomechart.h"

#include <QTest>

#include <vector>

namespace {

// "..*." → marked flags; a label per character.
std::vector<bool> flags(const QString& pattern, QChar on) {
    std::vector<bool> result;
    for (const QChar c : pattern)
        result.push_back(c == on);
    return result;
}

// Turns the result back into text, so that a failed comparison prints two patterns that can be
// read against each other, label by label.
QString pattern(const std::vector<bool>& shown) {
    QString result;
    for (const bool s : shown)
        result += s ? QLatin1Char('x') : QLatin1Char('.');
    return result;
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot with the same name plus "_data"
// first; the test then runs once per row of that table.
class IncomeChartTest : public QObject {
    Q_OBJECT

  private slots:
    void valueAxis_data() {
        // Column names and types must match the QFETCH lines of the test. The rows are checked
        // against them at run time, hence the qint64(...) around plain literals.
        QTest::addColumn<qint64>("highest");
        QTest::addColumn<QStringList>("axis");

        // With no income at all the axis still runs from 0 to 1, so its height is never zero.
        QTest::newRow("nothing") << qint64(0) << QStringList{"0", "1"};
        QTest::newRow("below five") << qint64(3) << QStringList{"0", "1", "2", "3"};
        QTest::newRow("steps of 2") << qint64(7) << QStringList{"0", "2", "4", "6", "8"};
        // A highest bar that lies exactly on a step gets no further step above it: 100 ends at
        // 100.
        QTest::newRow("on a step")
            << qint64(100) << QStringList{"0", "20", "40", "60", "80", "100"};
        QTest::newRow("steps of 2.5")
            << qint64(12000) << QStringList{"0", "2.500", "5.000", "7.500", "10.000", "12.500"};
        QTest::newRow("steps of 5")
            << qint64(1600) << QStringList{"0", "500", "1.000", "1.500", "2.000"};
        QTest::newRow("millions") << qint64(1237567)
                                  << QStringList{"0",       "250.000",   "500.000",
                                                 "750.000", "1.000.000", "1.250.000"};
        // Needs more than 32 bits, and one credit over 9,000,000,000 has to push the top to the
        // next step of 2,000,000,000.
        QTest::newRow("billions") << qint64(9'000'000'001) << QStringList{"0",
                                                                          "2.000.000.000",
                                                                          "4.000.000.000",
                                                                          "6.000.000.000",
                                                                          "8.000.000.000",
                                                                          "10.000.000.000"};
    }

    // The chart's axis from the highest bar: round steps up to at least the
    // highest bar, labelled with the separator it was given.
    void valueAxis() {
        QFETCH(qint64, highest);
        QFETCH(QStringList, axis);
        IncomeChart chart;
        chart.setSeparator(".");
        // Integer division: 7 gives bars of 3 and 7. The second bar is the marked one, which the
        // label "b *" shows below.
        chart.setBars({{QStringLiteral("a"), highest / 2, false, {}},
                       {QStringLiteral("b"), highest, true, {}}});
        QCOMPARE(chart.axisLabels(), axis);
        const IncomeChart::Axis a = IncomeChart::valueAxis(highest);
        QCOMPARE(chart.axisTop(), a.top);
        // The zero is a label but not a step: for 12,000 there are six labels, so five steps of
        // 2,500 make the top 12,500.
        QCOMPARE(a.top, a.step * static_cast<double>(axis.size() - 1));
        QVERIFY(a.top >= static_cast<double>(highest));
        QCOMPARE(chart.labels(), (QStringList{"a", "b *"}));
        QCOMPARE(chart.values(),
                 (QList<qreal>{static_cast<qreal>(highest / 2), static_cast<qreal>(highest)}));
    }

    void shownLabels_data() {
        QTest::addColumn<double>("slot");
        QTest::addColumn<double>("extent");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("shown");

        QTest::newRow("all fit") << 30.0 << 25.0 << "....."
                                 << "xxxxx";
        // A label exactly as wide as its slot still fits.
        QTest::newRow("just fit") << 25.0 << 25.0 << "....."
                                  << "xxxxx";
        // A label of 15 needs two slots of 10. Counting back from the last label keeps 5, 3 and 1,
        // so the newest bucket stays labelled.
        QTest::newRow("every second from the last") << 10.0 << 15.0 << "......"
                                                    << ".x.x.x";
        QTest::newRow("every third") << 10.0 << 25.0 << "......."
                                     << "x..x..x";
        // The marked label 1 takes precedence: label 3 would be kept by the count from 6, but is
        // only 20 away from 1 where 25 are needed.
        QTest::newRow("a marked one is written") << 10.0 << 25.0 << ".*....."
                                                 << ".x....x";
        // Labels 3 and 4 are 10 apart and need 15, so 4 wins; 2 and 0 then follow at two slots
        // each.
        QTest::newRow("marked ones too close: the later") << 10.0 << 15.0 << "...**"
                                                          << "x.x.x";
        // A slot without width shows nothing, even with no neighbour to collide with.
        QTest::newRow("one label in no room") << 0.0 << 10.0 << "."
                                              << ".";
        QTest::newRow("no labels") << 10.0 << 10.0 << ""
                                   << "";
    }

    void shownLabels() {
        QFETCH(double, slot);
        QFETCH(double, extent);
        QFETCH(QString, marked);
        QFETCH(QString, shown);
        QCOMPARE(pattern(IncomeChart::shownLabels(slot, extent, flags(marked, QLatin1Char('*')))),
                 shown);
    }
};

// Creates the application object before the tests run, which the chart needs as a widget.
QTEST_MAIN(IncomeChartTest)
#include "income_chart_test.moc"
