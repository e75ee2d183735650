// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The "Verlauf" window's bar chart: one bar per bucket over a value axis
// with grid lines at round amounts, labelled as the money text groups digits,
// and the buckets' labels under their bars; a marked bucket has " *" after
// its label. The pointer over a bar shows that bar's tooltip text. The chart
// takes no focus: the window's table holds the same figures for the keyboard.
//
// It is drawn by Qt Charts where Qt has it (incomechart_qtcharts.cpp) and
// painted by the widget itself elsewhere (incomechart_painted.cpp); the build
// compiles one of the two. What they share is here and in incomechart.cpp.
class IncomeChart final : public QWidget {
    Q_OBJECT
  public:
    struct Bar {
        QString label;
        std::int64_t value = 0;
        // Shown with " *" after its label.
        bool marked = false;
        QString toolTip;
    };

    // The value axis: grid lines every `step` from 0 up to `top`.
    struct Axis {
        double step = 1;
        double top = 1;
    };

    explicit IncomeChart(QWidget* parent = nullptr);
    ~IncomeChart() override;

    // The thousands separator of the value axis' labels ("," until set).
    void setSeparator(const std::string& separator);
    void setBars(std::vector<Bar> bars);

    // What the chart shows: the labels under the bars (marked ones with
    // " *"), the bars' values, the value axis' labels from the bottom up and
    // the amount at its top.
    QStringList labels() const;
    QList<qreal> values() const;
    QStringList axisLabels() const;
    double axisTop() const;
    // The area of the bars in this widget's coordinates; empty until the
    // chart has been laid out.
    QRectF plotArea() const;
    // The widget whose paint events draw the chart.
    QWidget* canvas() const;

    // About five grid lines at 1, 2, 2.5 or 5 times a power of ten, the top
    // one at or above `highest` (one step when there is nothing to show).
    static Axis valueAxis(std::int64_t highest);
    // Which of `count` labels to write when one needs `extent` pixels along
    // the axis and a bar has `slot`: every label when they fit; else every
    // n-th counted back from the last (the newest bucket), and the marked
    // ones, each where it leaves room to the next one written.
    static std::vector<bool> shownLabels(double slot, double extent,
                                         const std::vector<bool>& marked);

  private:
    // Shows Bars and the axis anew (per drawing).
    void rebuild();
    QString axisText(double value) const;

    std::vector<Bar> Bars;
    std::string Separator = ",";
    Axis ValueAxis;
    QStringList AxisLabels;

    struct View;
    std::unique_ptr<View> Drawn;
};
