#pragma once

#include <QString>

// Base URL of the publisher's information server (ends with "/"): a setting
// of the build; test and demo builds take TAVRO_INFO_SERVER_URL from the
// environment when it is set.
QString InformationServerUrl();
