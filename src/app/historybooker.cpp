// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/historybooker.h"

#include <QMetaObject>

using tarnvik::history::Booking;

// Books on a worker thread and reports back through queued signals. enqueue() fills the queue and
// wakes run(), which takes the front booking, books it with the mutex released, then locks again
// to record the outcome; stop() and takeError() hand back what was not booked. The mutex guards
// queue, flags and error. The thread is the last member declared, so these exist before run()
// starts.
HistoryBooker::HistoryBooker(tarnvik::history::Store& store, QObject* parent)
    : QObject(parent), Store(store), Thread([this] { run(); }) {}

HistoryBooker::~HistoryBooker() {
    stop();
}

void HistoryBooker::enqueue(std::vector<Booking> bookings) {
    {
        const std::lock_guard lock(Mutex);
        for (Booking& b : bookings)
            Queue.push_back(std::move(b));
    }
    Wake.notify_one();
}

bool HistoryBooker::busy() const {
    const std::lock_guard lock(Mutex);
    return Working || !Queue.empty();
}

std::vector<Booking> HistoryBooker::stop() {
    {
        const std::lock_guard lock(Mutex);
        Stopping = true;
    }
    Wake.notify_one();
    if (Thread.joinable())
        Thread.join();
    const std::lock_guard lock(Mutex);
    std::vector<Booking> left(std::make_move_iterator(Queue.begin()),
                              std::make_move_iterator(Queue.end()));
    Queue.clear();
    return left;
}

std::exception_ptr HistoryBooker::takeError(std::vector<Booking>& notBooked) {
    const std::lock_guard lock(Mutex);
    notBooked = std::move(NotBooked);
    NotBooked.clear();
    return std::exchange(Error, nullptr);
}

void HistoryBooker::run() {
    std::unique_lock lock(Mutex);
    for (;;) {
        // Stopping is tested before the queue: with three bookings waiting, none is begun and
        // stop() returns all three.
        Wake.wait(lock, [this] { return Stopping || !Queue.empty(); });
        if (Stopping)
            return;
        Booking booking = std::move(Queue.front());
        Queue.pop_front();
        Working = true;
        lock.unlock();
        // One log in one transaction: a close waits for this one alone.
        std::exception_ptr error;
        try {
            Store.book({booking});
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        Working = false;
        if (error) {
            // What follows would fail the same way; the window gives the logs
            // back their records, so a later look finds their sales again.
            NotBooked.push_back(std::move(booking));
            for (Booking& b : Queue)
                NotBooked.push_back(std::move(b));
            Queue.clear();
            Error = error;
            // Queued because this is the worker: the signal is emitted later in the thread this
            // object lives in. A failure empties the queue, so done follows failed.
            QMetaObject::invokeMethod(this, &HistoryBooker::failed, Qt::QueuedConnection);
        }
        if (Queue.empty())
            QMetaObject::invokeMethod(this, &HistoryBooker::done, Qt::QueuedConnection);
    }
}
