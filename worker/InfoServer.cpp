/*
 * Returns the build's information server URL; builds with TAVRO_TEST_BUILD let a non-empty
 * environment value replace it.
 */
#include "worker/InfoServer.h"

#include <QtGlobal>

QString InformationServerUrl() {
#ifdef TAVRO_TEST_BUILD
    const QString fromEnvironment = qEnvironmentVariable("TAVRO_INFO_SERVER_URL");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
#endif
    return QStringLiteral(TAVRO_INFO_SERVER_URL);
}
