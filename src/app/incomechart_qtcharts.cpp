// SPDX-License-Identifier: GPL-3.0-or-later
// The income chart drawn by Qt Charts.
#include "app/incomechart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The bars' colour.
const QColor IncomeColour(0x3a, 0x6e, 0xa5);

// More bars than this (the thirty days) stand their labels upright.
constexpr int LevelLabels = 12;

} // namespace

struct IncomeChart::View {
    QChart* Chart = nullptr;
    QChartView* ChartView = nullptr;
};

IncomeChart::IncomeChart(QWidget* parent) : QWidget(parent), Drawn(std::make_unique<View>()) {
    Drawn->Chart = new QChart;
    Drawn->Chart->setAnimationOptions(QChart::NoAnimation);
    // One set of bars: the window's own legend says what "*" means.
    Drawn->Chart->legend()->hide();
    Drawn->Chart->setMargins(QMargins(4, 4, 4, 4));
    Drawn->Chart->setBackgroundRoundness(0);
    Drawn->ChartView = new QChartView(Drawn->Chart, this);
    Drawn->ChartView->setRenderHint(QPainter::Antialiasing);
    Drawn->ChartView->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Drawn->ChartView);
}

IncomeChart::~IncomeChart() = default;

QRectF IncomeChart::plotArea() const {
    const QRectF inView = Drawn->ChartView->mapFromScene(Drawn->Chart->plotArea()).boundingRect();
    return inView.translated(Drawn->ChartView->viewport()->mapTo(this, QPoint(0, 0)));
}

QWidget* IncomeChart::canvas() const {
    return Drawn->ChartView->viewport();
}

void IncomeChart::rebuild() {
    QChart* chart = Drawn->Chart;
    chart->removeAllSeries();
    // Taken out of the chart, the axes are ours to delete.
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }

    auto* set = new QBarSet(QStringLiteral("Einnahmen"));
    set->setColor(IncomeColour);
    set->setBorderColor(IncomeColour);
    set->append(values());

    auto* series = new QBarSeries;
    series->setBarWidth(0.75);
    series->append(set);
    chart->addSeries(series);

    auto* x = new QBarCategoryAxis;
    x->append(labels());
    // Thirty days stand upright under their bars; Qt would cut them short otherwise.
    x->setLabelsAngle(static_cast<int>(Bars.size()) > LevelLabels ? -90 : 0);
    x->setTruncateLabels(false);
    x->setGridLineVisible(false);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);

    // Grid lines at round amounts, labelled as the money text groups digits.
    auto* y = new QCategoryAxis;
    y->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    y->setRange(0, ValueAxis.top);
    y->setStartValue(0);
    for (qsizetype i = 0; i < AxisLabels.size(); ++i)
        y->append(AxisLabels[i], static_cast<double>(i) * ValueAxis.step);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);

    connect(series, &QBarSeries::hovered, this, [this](bool status, int index, QBarSet*) {
        if (!status || index < 0 || index >= static_cast<int>(Bars.size())) {
            QToolTip::hideText();
            return;
        }
        QToolTip::showText(QCursor::pos(), Bars[static_cast<std::size_t>(index)].toolTip,
                           Drawn->ChartView);
    });
}
