// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/dialogs.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

// Answers the window's dialogs in tests: file dialogs and questions take their
// answers from queues filled beforehand; every dialog shown is recorded. A
// file dialog or question with no answer queued is recorded as unexpected,
// which the test checks.
class FakeDialogs final : public DialogSeam {
  public:
    struct Shown {
        QString
            kind; // "message", "error", "question", "open", "directory", "gamefolders" or "save"
        QString text;
    };

    void answerOpen(std::optional<QString> fileName) { answers.push_back(std::move(fileName)); }
    void answerSave(std::optional<QString> fileName) { saveAnswers.push_back(std::move(fileName)); }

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
        return next(answers);
    }

    // Finding the game's "Prefs" folder: a folder dialog and the choice among
    // several game folders, each with its own queue of answers.
    void answerDirectory(std::optional<QString> folder) {
        directoryAnswers.push_back(std::move(folder));
    }
    void answerGameFolderChoice(std::optional<std::size_t> index) {
        gameFolderAnswers.push_back(index);
    }
    std::optional<QString> chooseDirectory(QWidget*, const QString& caption,
                                           const QString& startFolder) override {
        lastDirectoryStart = startFolder;
        shown.push_back({"directory", caption});
        return next(directoryAnswers);
    }
    std::optional<std::size_t>
    chooseGameFolder(QWidget*, const std::vector<tarnvik::PrefsCandidate>& candidates) override {
        lastCandidates = candidates;
        shown.push_back({"gamefolders", QString::number(candidates.size())});
        return next(gameFolderAnswers);
    }

    std::optional<QString> saveFile(QWidget*, const SaveDialogOptions& options) override {
        lastSaveOptions = options;
        shown.push_back({"save", options.filter});
        return next(saveAnswers);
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
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<bool> questionAnswers;
    OpenDialogOptions lastOptions;
    std::deque<std::optional<QString>> directoryAnswers;
    std::deque<std::optional<std::size_t>> gameFolderAnswers;
    std::vector<tarnvik::PrefsCandidate> lastCandidates;
    QString lastDirectoryStart; // the folder the last folder dialog opened in
    SaveDialogOptions lastSaveOptions;
    bool unexpected = false;

  private:
    template <class T> std::optional<T> next(std::deque<std::optional<T>>& queue) {
        if (queue.empty()) {
            unexpected = true;
            return std::nullopt;
        }
        std::optional<T> answer;
        answer.swap(queue.front());
        queue.pop_front();
        return answer;
    }
};
