// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/history.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// Books what looks found new in the history on a thread of its own, one log
// after another in the order given, so that a first look at large logs does
// not hold the window back. The window is told on its own thread when a
// booking failed and when all are done.
class HistoryBooker final : public QObject {
    Q_OBJECT
  public:
    explicit HistoryBooker(tarnvik::history::Store& store, QObject* parent = nullptr);
    // Stops as stop() does.
    ~HistoryBooker() override;

    void enqueue(std::vector<tarnvik::history::Booking> bookings);
    // Bookings given and not yet done (the one at work included).
    bool busy() const;
    // Waits for the booking at work and gives back the ones not begun; the
    // thread ends. The logs of those keep their old record in the history.
    std::vector<tarnvik::history::Booking> stop();
    // After failed(): the error and the bookings not done (the failed one
    // and every one after it), taken once.
    std::exception_ptr takeError(std::vector<tarnvik::history::Booking>& notBooked);

  signals:
    void failed();
    void done();

  private:
    void run();

    tarnvik::history::Store& Store;
    mutable std::mutex Mutex;
    std::condition_variable Wake;
    std::deque<tarnvik::history::Booking> Queue;
    std::vector<tarnvik::history::Booking> NotBooked;
    std::exception_ptr Error;
    bool Working = false;
    bool Stopping = false;
    std::thread Thread;
};
