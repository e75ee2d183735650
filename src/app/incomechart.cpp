// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/incomechart.h"

#include "shoplog/money.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Works out what the income chart shows, apart from drawing it: a value axis with round steps,
// which bar labels are written, and the texts and numbers the drawing reads. setBars() is the
// entry: it stores the bars, derives the axis and its labels from the highest one, and calls
// rebuild() last, because that reads them. setSeparator() runs the same path again.
IncomeChart::Axis IncomeChart::valueAxis(std::int64_t highest) {
    const double top = static_cast<double>(std::max<std::int64_t>(highest, 0));
    double step = 1;
    if (top > 0) {
        const double raw = top / 5;
        const double power = std::pow(10.0, std::floor(std::log10(raw)));
        // Stays when raw is above 5 times the power. Highest 730 gives raw 146 and power 100, so
        // 200 is the first fit and the axis ends at 800.
        step = 10 * power;
        for (const double f : {1.0, 2.0, 2.5, 5.0}) {
            if (raw <= f * power) {
                step = f * power;
                break;
            }
        }
        step = std::max(1.0, step);
    }
    return {step, std::max(step, std::ceil(top / step) * step)};
}

std::vector<bool> IncomeChart::shownLabels(double slot, double extent,
                                           const std::vector<bool>& marked) {
    const int count = static_cast<int>(marked.size());
    std::vector<bool> shown(marked.size(), false);
    if (slot <= 0)
        return shown;
    // The 1e-9 keeps an exact fit from being rounded up: extent 30 in slots of 10 gives 3, not 4.
    const int stride = std::max(1, static_cast<int>(std::ceil(extent / slot - 1e-9)));
    std::vector<int> kept;
    const auto take = [&](int i) {
        for (const int k : kept)
            if (std::abs(k - i) < stride)
                return;
        kept.push_back(i);
        shown[static_cast<std::size_t>(i)] = true;
    };
    // Marked bars choose first, newest first, so an unmarked neighbour can't take their room.
    for (int i = count - 1; i >= 0; --i)
        if (marked[static_cast<std::size_t>(i)])
            take(i);
    for (int i = count - 1; i >= 0; --i)
        take(i);
    return shown;
}

void IncomeChart::setSeparator(const std::string& separator) {
    if (separator == Separator)
        return;
    Separator = separator;
    setBars(std::move(Bars));
}

void IncomeChart::setBars(std::vector<Bar> bars) {
    Bars = std::move(bars);
    std::int64_t highest = 0;
    for (const Bar& b : Bars)
        highest = std::max(highest, b.value);
    ValueAxis = valueAxis(highest);
    AxisLabels = QStringList{QStringLiteral("0")};
    // Half a step of slack keeps the top label despite rounding in the sum.
    for (double v = ValueAxis.step; v <= ValueAxis.top + ValueAxis.step / 2; v += ValueAxis.step)
        AxisLabels << axisText(v);
    rebuild();
}

QString IncomeChart::axisText(double value) const {
    return QString::fromStdString(
        tarnvik::shoplog::moneyNumber(static_cast<long double>(std::llround(value)), Separator));
}

QStringList IncomeChart::labels() const {
    QStringList result;
    for (const Bar& b : Bars)
        result << (b.marked ? b.label + QStringLiteral(" *") : b.label);
    return result;
}

QList<qreal> IncomeChart::values() const {
    QList<qreal> result;
    for (const Bar& b : Bars)
        result << static_cast<qreal>(b.value);
    return result;
}

QStringList IncomeChart::axisLabels() const {
    return AxisLabels;
}

double IncomeChart::axisTop() const {
    return ValueAxis.top;
}
