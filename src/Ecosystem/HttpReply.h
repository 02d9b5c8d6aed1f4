#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

class QNetworkReply;
class QObject;

// Deletes a QObject once control is back in the event loop: a coroutine resumed from one of
// its signals must not delete it (or its parent) in that signal's emission.
struct DeleteLater {
    void operator()(QObject* object) const;
};

// How a request ended: an HTTP status and body, or no HTTP reply at all.
struct HttpReply {
    std::optional<int> status;
    QByteArray body;
    std::optional<std::string> failure;  // the request did not complete
    bool timedOut = false;                // the failure is the transfer time-out
    bool connectionRefused = false;       // nothing listens at the address

    bool isSuccess() const { return status && *status >= 200 && *status <= 299; }
};

// Waits for `sent` to finish and takes it over (it is deleted later). A cancelled request
// counts as timed out: apart from the transfer time-out, only a caller's own stop cancels
// the requests of this area, and that caller knows it stopped.
QCoro::Task<HttpReply> finished(QNetworkReply* sent);
