// SPDX-License-Identifier: GPL-3.0-or-later
// What screen readers get from the window beyond Qt's own interfaces: the
// log view as a multi-line text, and roles for plain containers.
#include "app/accessible.h"

#include "app/logview.h"

#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using Position = tarnvik::logtext::Position;

const char* const RoleProperty = "tarnvikAccessibleRole";

class RoleAccessible : public QAccessibleWidget {
  public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
};

int toInt(std::size_t n) {
    return static_cast<int>(std::min<std::size_t>(n, std::numeric_limits<int>::max()));
}

// The log view's text, as Qt's own text edits give theirs: offsets run over
// the lines joined by '\n'. Every question is answered from the lines it
// touches, through the text's line-start index, so a million lines are never
// joined for a caret move or a line read.
class LogViewAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
  public:
    explicit LogViewAccessible(LogView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    LogView* view() const { return static_cast<LogView*>(widget()); }
    const tarnvik::logtext::LineText& lines() const { return view()->lineText(); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        s.editable = true;
        s.selectableText = true;
        return s;
    }

    // The text's own children are the bars lying over it (the find bar);
    // the viewport it is drawn in and the hidden scroll bars are no objects
    // of their own.
    QList<QWidget*> shownChildren() const {
        QList<QWidget*> out;
        for (QObject* o : view()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && !w->isWindow() && w->isVisible() && w != view()->viewport())
                out << w;
        }
        return out;
    }
    int childCount() const override { return static_cast<int>(shownChildren().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = shownChildren();
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return static_cast<int>(shownChildren().indexOf(static_cast<QWidget*>(child->object())));
    }

    // --- Text

    Position at(int offset) const {
        return lines().positionAt(static_cast<std::size_t>(std::max(offset, 0)));
    }
    int offsetOf(Position p) const { return toInt(lines().offsetOf(p)); }

    int characterCount() const override { return toInt(lines().length()); }
    QString text(int startOffset, int endOffset) const override {
        if (endOffset < 0 || endOffset > characterCount())
            endOffset = characterCount();
        if (startOffset < 0 || startOffset >= endOffset)
            return QString();
        const std::u16string part = lines().text(at(startOffset), at(endOffset));
        return QString(reinterpret_cast<const QChar*>(part.data()),
                       static_cast<qsizetype>(part.size()));
    }

    int cursorPosition() const override { return offsetOf(view()->caret()); }
    void setCursorPosition(int position) override { view()->setCaret(at(position)); }

    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    void selection(int index, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (index != 0 || !view()->hasSelection())
            return;
        const int a = offsetOf(view()->anchor());
        const int c = offsetOf(view()->caret());
        *startOffset = std::min(a, c);
        *endOffset = std::max(a, c);
    }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int index) override {
        if (index == 0)
            view()->setCaret(view()->caret());
    }
    void setSelection(int index, int startOffset, int endOffset) override {
        if (index != 0)
            return;
        view()->setSelection(at(startOffset), at(endOffset));
    }

    // A span of the text: [start, end) offsets.
    struct Span {
        int start = 0;
        int end = 0;
    };
    // The line of `line` with its '\n' (the last line has none).
    Span lineSpan(std::size_t line) const {
        const int start = offsetOf(Position{line, 0});
        const int end =
            start + toInt(lines().lineLength(line)) + (line + 1 < lines().lineCount() ? 1 : 0);
        return {start, end};
    }
    // The words of a line from one word's start to the next's, the first
    // from the line's start, the last to the line's end with its '\n'.
    std::vector<Span> wordSpans(std::size_t line) const {
        const Span whole = lineSpan(line);
        const QString text = view()->line(line);
        std::vector<int> starts{0};
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
        for (qsizetype b = finder.toNextBoundary(); b > 0 && b < text.size();
             b = finder.toNextBoundary())
            if (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                starts.push_back(static_cast<int>(b));
        std::vector<Span> out;
        for (std::size_t i = 0; i < starts.size(); ++i)
            out.push_back({whole.start + starts[i],
                           i + 1 < starts.size() ? whole.start + starts[i + 1] : whole.end});
        return out;
    }
    // The unit of `boundary` that holds `offset`, with the one before and after.
    // `step` -1, 0, +1 chooses among them.
    QString unitAt(int offset, QAccessible::TextBoundaryType boundary, int step, int* startOffset,
                   int* endOffset) const {
        const int count = characterCount();
        *startOffset = *endOffset = -1;
        if (offset < 0 || offset > count)
            return QString();
        Span span;
        switch (boundary) {
        case QAccessible::CharBoundary: {
            const int o = offset + step;
            if (o < 0 || o >= count) {
                *startOffset = *endOffset = std::clamp(o, 0, count);
                return QString();
            }
            span = {o, o + 1};
            break;
        }
        case QAccessible::WordBoundary: {
            std::size_t line = at(offset).line;
            std::vector<Span> words = wordSpans(line);
            auto it = std::find_if(words.begin(), words.end(),
                                   [offset](const Span& w) { return offset < w.end; });
            if (it == words.end())
                it = std::prev(words.end());
            if (step < 0 && it == words.begin()) {
                if (line == 0) {
                    *startOffset = *endOffset = 0;
                    return QString();
                }
                words = wordSpans(--line);
                it = std::prev(words.end());
            } else if (step < 0) {
                --it;
            } else if (step > 0 && std::next(it) == words.end()) {
                if (line + 1 >= lines().lineCount()) {
                    *startOffset = *endOffset = count;
                    return QString();
                }
                words = wordSpans(++line);
                it = words.begin();
            } else if (step > 0) {
                ++it;
            }
            span = *it;
            break;
        }
        case QAccessible::NoBoundary:
            span = {0, count};
            break;
        default: { // sentences, paragraphs and lines are the log's lines
            std::size_t line = at(offset).line;
            if (step < 0 && line == 0) {
                *startOffset = *endOffset = 0;
                return QString();
            }
            if (step > 0 && line + 1 >= lines().lineCount()) {
                *startOffset = *endOffset = count;
                return QString();
            }
            span = lineSpan(static_cast<std::size_t>(static_cast<long long>(line) + step));
            break;
        }
        }
        *startOffset = span.start;
        *endOffset = span.end;
        return text(span.start, span.end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        return unitAt(offset, boundary, -1, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        return unitAt(offset, boundary, 0, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        return unitAt(offset, boundary, 1, startOffset, endOffset);
    }

    QRect characterRect(int offset) const override { return view()->characterRect(at(offset)); }
    int offsetAtPoint(const QPoint& point) const override {
        return offsetOf(view()->positionAtGlobal(point));
    }
    void scrollToSubstring(int startIndex, int) override { view()->showPosition(at(startIndex)); }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        // Plain text: one run without attributes.
        *startOffset = 0;
        *endOffset = characterCount();
        Q_UNUSED(offset);
        return QString();
    }

    // --- Editing

    void deleteText(int startOffset, int endOffset) override {
        view()->replaceText(at(startOffset), at(endOffset), QString());
    }
    void insertText(int offset, const QString& text) override {
        view()->replaceText(at(offset), at(offset), text);
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        view()->replaceText(at(startOffset), at(endOffset), text);
    }
};

// The object that announcements are shown in: a label that no one sees, as
// it lies left of and above its window's client area.
class Announcement : public QLabel {
  public:
    explicit Announcement(QWidget* owner) : QLabel(owner) {
        setObjectName(QStringLiteral("Announcement"));
        setGeometry(-10000, -10000, 1, 1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        tarnvik::app::setAccessibleRole(this, QAccessible::Notification);
        hide();
        owner->window()->installEventFilter(this);
        Delay.setSingleShot(true);
        Delay.setInterval(250);
        QObject::connect(&Delay, &QTimer::timeout, this, [this] {
            hide();
            // A window that is about to become active (one just opened) is
            // waited for a little; later, what it had to say is dropped.
            if (!this->window()->isActiveWindow() && Given.isValid() && Given.elapsed() < 2000) {
                Delay.start();
                return;
            }
            // Orca drops what a window says while it takes in the window's
            // activation; a window that has just become active waits.
            if (this->window()->isActiveWindow() && Activated.isValid() &&
                Activated.elapsed() < 700) {
                Delay.start();
                return;
            }
            QStringList texts;
            for (const auto& [topic, text] : Pending)
                if (!text.isEmpty())
                    texts << text;
            Pending.clear();
            if (!this->window()->isActiveWindow() || texts.isEmpty())
                return;
            // The interface of a role of its own reads the name, not the text.
            const QString text = texts.join(QStringLiteral(" – "));
            setText(text);
            setAccessibleName(text);
            show();
        });
    }
    void say(const char* topic, const QString& text) {
        const auto same = std::find_if(Pending.begin(), Pending.end(),
                                       [topic](const auto& p) { return p.first == topic; });
        if (same != Pending.end())
            same->second = text;
        else
            Pending.emplace_back(topic, text);
        Given.start();
        Delay.start();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate)
            Activated.start();
        return QLabel::eventFilter(watched, event);
    }

  private:
    std::vector<std::pair<std::string, QString>> Pending;
    QElapsedTimer Given;     // since the last text was given
    QElapsedTimer Activated; // since the window became active
    QTimer Delay;
};

QAccessibleInterface* factory(const QString& key, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (key == QLatin1String("LogView"))
        return new LogViewAccessible(static_cast<LogView*>(widget));
    const QVariant role = object->property(RoleProperty);
    if (role.isValid() && key == QLatin1String(object->metaObject()->className()))
        return new RoleAccessible(widget, static_cast<QAccessible::Role>(role.toInt()));
    return nullptr;
}

} // namespace

namespace tarnvik::app {

void installAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    installAccessibleInterfaces();
    widget->setProperty(RoleProperty, static_cast<int>(role));
}

void announce(QWidget* window, const char* topic, const QString& text) {
    window = window->window();
    // The window's one announcement object (a class without a meta-object of
    // its own, so found by its name).
    auto* found =
        window->findChild<QLabel*>(QStringLiteral("Announcement"), Qt::FindDirectChildrenOnly);
    auto* announcement = found ? static_cast<Announcement*>(found) : new Announcement(window);
    announcement->say(topic, text);
}

} // namespace tarnvik::app
