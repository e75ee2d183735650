// SPDX-License-Identifier: GPL-3.0-or-later
// The income chart painted by the widget itself, for builds whose Qt has no
// Qt Charts: the Windows program's Qt kit is built from the Qt sources of the
// package archive this project builds from, and that archive does not carry
// Qt Charts' sources. It draws what the Qt Charts build shows: the value axis
// with its grid lines and money labels, the bars in one colour, the buckets'
// labels under them (upright when they do not fit beside each other, and
// only every n-th when even upright ones would overlap), and each bar's
// tooltip under the pointer.
#include "app/incomechart.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The bars' colour, the axes' and the grid's.
const QColor IncomeColour(0x3a, 0x6e, 0xa5);
const QColor AxisColour(0x60, 0x60, 0x60);
const QColor GridColour(0xd8, 0xd8, 0xd8);
// Around the chart, between the labels and their axis, and between labels side by side.
constexpr qreal Margin = 8;
constexpr qreal LabelGap = 5;
constexpr qreal LabelSpace = 6;
// A bar's width in its slot.
constexpr qreal BarWidth = 0.75;

// Where everything goes at the widget's present size and font.
struct Layout {
    QRectF plot;
    bool upright = false;
    std::vector<bool> shown;
};

class Canvas final : public QWidget {
  public:
    Canvas(const std::vector<IncomeChart::Bar>& bars, const QStringList& labels,
           const QStringList& axisLabels, const IncomeChart::Axis& axis, QWidget* parent)
        : QWidget(parent), Bars(bars), Labels(labels), AxisLabels(axisLabels), ValueAxis(axis) {
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    Layout placement() const {
        const QFontMetricsF fm(font());
        Layout l;
        qreal axisWidth = 0;
        for (const QString& text : AxisLabels)
            axisWidth = std::max(axisWidth, fm.horizontalAdvance(text));
        qreal labelWidth = 0;
        for (const QString& text : Labels)
            labelWidth = std::max(labelWidth, fm.horizontalAdvance(text));
        // Half a line above the plot for the top label, which stands on its grid line.
        const qreal left = Margin + axisWidth + LabelGap;
        const qreal top = Margin + fm.height() / 2;
        const qreal right = width() - Margin;
        const qreal count = static_cast<qreal>(std::max<std::size_t>(Bars.size(), 1));
        const qreal slot = std::max<qreal>(right - left, 0) / count;
        l.upright = labelWidth + LabelSpace > slot;
        const qreal below = LabelGap + (l.upright ? labelWidth : fm.height());
        const qreal bottom = std::max(top, height() - Margin - below);
        l.plot = QRectF(QPointF(left, top), QPointF(std::max(left, right), bottom));
        std::vector<bool> marked;
        for (const IncomeChart::Bar& b : Bars)
            marked.push_back(b.marked);
        l.shown = IncomeChart::shownLabels(
            slot, l.upright ? fm.height() + LabelSpace / 2 : labelWidth + LabelSpace, marked);
        return l;
    }

    QRectF barRect(const QRectF& plot, std::size_t i) const {
        const qreal slot = plot.width() / static_cast<qreal>(Bars.size());
        const qreal h = plot.height() * static_cast<qreal>(Bars[i].value) / ValueAxis.top;
        return QRectF(plot.left() + slot * (static_cast<qreal>(i) + (1 - BarWidth) / 2),
                      plot.bottom() - h, slot * BarWidth, h);
    }

    // The bar under `pos`; -1 for none. A bar of nothing is a line on the axis.
    int barAt(const QPointF& pos) const {
        const QRectF plot = placement().plot;
        for (std::size_t i = 0; i < Bars.size(); ++i)
            if (barRect(plot, i).adjusted(0, -2, 0, 0).contains(pos))
                return static_cast<int>(i);
        return -1;
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().base());
        const Layout l = placement();
        const QRectF& plot = l.plot;
        const QFontMetricsF fm(font());
        p.setPen(palette().text().color());

        // Grid lines with their amounts to the left, at the middle of the line.
        for (qsizetype i = 0; i < AxisLabels.size(); ++i) {
            const qreal y = plot.bottom() -
                            plot.height() * static_cast<qreal>(i) * ValueAxis.step / ValueAxis.top;
            if (i > 0) {
                p.setPen(GridColour);
                p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            }
            p.setPen(palette().text().color());
            const QRectF text(Margin, y - fm.height() / 2, plot.left() - LabelGap - Margin,
                              fm.height());
            p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, AxisLabels[i]);
        }

        p.setRenderHint(QPainter::Antialiasing);
        for (std::size_t i = 0; i < Bars.size(); ++i)
            p.fillRect(barRect(plot, i), IncomeColour);
        p.setRenderHint(QPainter::Antialiasing, false);

        p.setPen(AxisColour);
        p.drawLine(plot.bottomLeft(), plot.bottomRight());
        p.drawLine(plot.bottomLeft(), plot.topLeft());

        // The buckets' labels, centred under their bars or upright, ending at the axis.
        p.setPen(palette().text().color());
        const qreal slot = Bars.empty() ? 0 : plot.width() / static_cast<qreal>(Bars.size());
        for (std::size_t i = 0; i < Bars.size(); ++i) {
            if (!l.shown[i])
                continue;
            const qreal centre = plot.left() + slot * (static_cast<qreal>(i) + 0.5);
            const QString& text = Labels[static_cast<qsizetype>(i)];
            if (l.upright) {
                p.save();
                p.translate(centre, plot.bottom() + LabelGap);
                p.rotate(-90);
                const qreal w = fm.horizontalAdvance(text);
                p.drawText(QRectF(-w, -fm.height() / 2, w, fm.height()),
                           Qt::AlignRight | Qt::AlignVCenter, text);
                p.restore();
            } else {
                p.drawText(QRectF(centre - slot, plot.bottom() + LabelGap, 2 * slot, fm.height()),
                           Qt::AlignHCenter | Qt::AlignTop, text);
            }
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        showTip(event->position(), event->globalPosition().toPoint());
    }

    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(event);
            showTip(help->pos(), help->globalPos());
            return true;
        }
        if (event->type() == QEvent::Leave) {
            Hovered = -1;
            QToolTip::hideText();
        }
        return QWidget::event(event);
    }

  private:
    void showTip(const QPointF& pos, const QPoint& global) {
        const int index = barAt(pos);
        if (index == Hovered && (index < 0 || QToolTip::isVisible()))
            return;
        Hovered = index;
        if (index < 0) {
            QToolTip::hideText();
            return;
        }
        const QRect bar = barRect(placement().plot, static_cast<std::size_t>(index))
                              .adjusted(0, -2, 0, 0)
                              .toAlignedRect();
        QToolTip::showText(global, Bars[static_cast<std::size_t>(index)].toolTip, this, bar);
    }

    const std::vector<IncomeChart::Bar>& Bars;
    const QStringList& Labels;
    const QStringList& AxisLabels;
    const IncomeChart::Axis& ValueAxis;
    int Hovered = -1;
};

} // namespace

struct IncomeChart::View {
    QStringList Labels;
    Canvas* Painted = nullptr;
};

IncomeChart::IncomeChart(QWidget* parent) : QWidget(parent), Drawn(std::make_unique<View>()) {
    Drawn->Painted = new Canvas(Bars, Drawn->Labels, AxisLabels, ValueAxis, this);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Drawn->Painted);
}

IncomeChart::~IncomeChart() = default;

QRectF IncomeChart::plotArea() const {
    if (Bars.empty() || !Drawn->Painted->isVisible())
        return {};
    return Drawn->Painted->placement().plot.translated(Drawn->Painted->pos());
}

QWidget* IncomeChart::canvas() const {
    return Drawn->Painted;
}

void IncomeChart::rebuild() {
    Drawn->Labels = labels();
    Drawn->Painted->update();
}
