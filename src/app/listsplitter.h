// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSplitter>
#include <QSplitterHandle>

// The splitter between the character list and the log view. While dragged it
// only marks the new edge with a line; the list's width changes when the mouse
// button is released, and Esc cancels the drag. The log view keeps at least
// `minimumViewWidth` pixels; a list narrower than `collapseWidth` + 1 collapses
// to width 0.
class ListSplitter : public QSplitter {
    Q_OBJECT
  public:
    static constexpr int minimumViewWidth = 30;
    static constexpr int collapseWidth = 30;

    explicit ListSplitter(QWidget* parent = nullptr);

    // The list width a drag to `pos` gives, after the limits above.
    int limitedListWidth(int pos) const;
    // Gives the list this width; the log view takes the rest.
    void setListWidth(int width);
    void showDragLine(int pos) { setRubberBand(pos); }

  protected:
    QSplitterHandle* createHandle() override;
};

class ListSplitterHandle : public QSplitterHandle {
    Q_OBJECT
  public:
    explicit ListSplitterHandle(ListSplitter* parent);
    bool dragging() const { return dragging_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int positionFor(QMouseEvent* event) const;
    ListSplitter* owner_;
    bool dragging_ = false;
    int grabOffset_ = 0;
};
