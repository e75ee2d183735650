#pragma once

#include "app/dialogs.h"

#include <QList>
#include <QString>

#include <deque>
#include <optional>

// Answers the window's dialogs in tests: file dialogs take their answers from
// a queue filled beforehand; every dialog shown is recorded. A file dialog
// with no answer queued is recorded as unexpected, which the test checks.
class FakeDialogs final : public DialogSeam {
  public:
    struct Shown {
        QString kind; // "message", "error" or "open"
        QString text;
    };

    void answerOpen(std::optional<QString> fileName) { answers.push_back(std::move(fileName)); }

    void message(QWidget*, const QString& text) override { shown.push_back({"message", text}); }
    void error(QWidget*, const QString& text) override { shown.push_back({"error", text}); }
    std::optional<QString> openFile(QWidget*, const OpenDialogOptions& options) override {
        lastOptions = options;
        shown.push_back({"open", options.filterName});
        if (answers.empty()) {
            unexpected = true;
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }

    QStringList texts(const QString& kind) const {
        QStringList out;
        for (const auto& s : shown)
            if (s.kind == kind)
                out << s.text;
        return out;
    }
    void clear() { shown.clear(); }

    QList<Shown> shown;
    std::deque<std::optional<QString>> answers;
    OpenDialogOptions lastOptions;
    bool unexpected = false;
};
