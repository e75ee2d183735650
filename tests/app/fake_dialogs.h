#pragma once

#include "app/dialogs.h"

#include <QList>
#include <QString>

#include <deque>
#include <optional>

// Answers the window's dialogs in tests: file dialogs and questions take their
// answers from queues filled beforehand; every dialog shown is recorded. A
// file dialog or question with no answer queued is recorded as unexpected,
// which the test checks.
class FakeDialogs final : public DialogSeam {
  public:
    struct Shown {
        QString kind; // "message", "error", "question" or "open"
        QString text;
    };

    void answerOpen(std::optional<QString> fileName) { answers.push_back(std::move(fileName)); }

    void answerQuestion(bool yes) { questionAnswers.push_back(yes); }

    void message(QWidget*, const QString& text) override { shown.push_back({"message", text}); }
    bool question(QWidget*, const QString& text) override {
        shown.push_back({"question", text});
        if (questionAnswers.empty()) {
            unexpected = true;
            return false;
        }
        const bool answer = questionAnswers.front();
        questionAnswers.pop_front();
        return answer;
    }
    void error(QWidget*, const QString& text) override { shown.push_back({"error", text}); }
    std::optional<QString> openFile(QWidget*, const OpenDialogOptions& options) override {
        lastOptions = options;
        shown.push_back({"open", options.filterName});
        if (answers.empty()) {
            unexpected = true;
            return std::nullopt;
        }
        // Taken apart, as GCC misreads a moved std::optional<QString> as uninitialised.
        const bool cancelled = !answers.front().has_value();
        const QString fileName = cancelled ? QString() : *answers.front();
        answers.pop_front();
        if (cancelled)
            return std::nullopt;
        return fileName;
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
    std::deque<bool> questionAnswers;
    OpenDialogOptions lastOptions;
    bool unexpected = false;
};
