/*
 * Awaits a network reply and condenses it into an HttpReply.
 */
#include "Ecosystem/HttpReply.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

void DeleteLater::operator()(QObject* object) const
{
    object->deleteLater();
}

QCoro::Task<HttpReply> finished(QNetworkReply* sent)
{
    // Owned before the first suspension, so the reply is released even if the coroutine is
    // destroyed while waiting.
    std::unique_ptr<QNetworkReply, DeleteLater> reply(sent);
    co_await reply.get();
    HttpReply result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status is tested before error(), because Qt also reports an error for replies such as
    // 404, which here keep their status and body.
    if (status.isValid()) {
        result.status = status.toInt();
        result.body = reply->readAll();
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        result.failure = "The request timed out.";
        result.timedOut = true;
    } else if (reply->error() != QNetworkReply::NoError) {
        result.failure = reply->errorString().toStdString();
        result.connectionRefused = reply->error() == QNetworkReply::ConnectionRefusedError;
    }
    co_return result;
}
