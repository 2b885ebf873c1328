/*
 * Runs the publisher program on root with its log written beside root, and takes the first line it
 * prints as the base URL. On a failed start the URL stays empty, which callers test. The
 * destructor asks it to end and kills it after 5 s.
 */
#include "PublisherServer.h"

#include <QDebug>

PublisherServer::PublisherServer(const QString& root) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(PUBLISHER_PROGRAM),
                   {"--root", root, "--log", root + ".log", "--die-with-parent"});
    if (!process_.waitForStarted() || !process_.waitForReadyRead(30000)) {
        qWarning("the publisher did not start: %s", qPrintable(process_.errorString()));
        return;
    }
    baseUrl_ = QString::fromLatin1(process_.readLine()).trimmed();
}

PublisherServer::~PublisherServer() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished();
    }
}
